#include "config/FirmwareUpdate.h"

#include <cstdio>
#include <fstream>

#include "base/ConvertUtf.h"
#include "base/NativePath.h"
#include "config/MakerFiles.h"
#include "config/VersionNumber.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "web/Md5Context.h"
#include "web/WebReplies.h"
#include "web/WebServiceCalls.h"

namespace btd {
namespace {

constexpr FirmwareModelRow kRows[] = {
    {u"RK-5200KR", u"FW.BNV", u"FW.bnv", u"BL.BNV", u"BL.bnv", u"BE.BNV", u"BE.bnv"},
    {u"RK-5200MV", u"FW.BNV", u"FW.bnv", u"BL.BNV", u"BL.bnv", u"BE.BNV", u"BE.bnv"},
    {u"RK-640KR", u"FWF.BNV", u"FWF.bnv", u"BLF.BNV", u"BLF.bnv", u"BE.BNV", u"BE.bnv"},
};

// The service's reply; false when it is not a JSON object. The call's own result is not judged: an
// error text simply does not parse.
bool QueryVersions(const DeviceVersions& versions, std::u16string_view model, DeviceVersionReply* reply) {
  WideString text;
  QueryDeviceVersion(text, WideString(model), WideString(std::u16string_view(versions.serialNumber)),
                     WideString(std::u16string_view(versions.bootloader)),
                     WideString(std::u16string_view(versions.bluetooth)),
                     WideString(std::u16string_view(versions.firmware)));
  return ReadDeviceVersionReply(text, reply);
}

// An image the reply does not describe is never newer.
bool IsNewer(const RemoteImageVersion& remote, const std::u16string& local) {
  return remote.known && ParseVersionNumber(remote.version.str()) > ParseVersionNumber(local);
}

void DeleteDriveFile(const std::u16string& path) { std::remove(NativePath(path).c_str()); }

// One image onto the drive; true when a file with the right digest was saved.
bool FetchImage(std::u16string_view driveRoot, std::u16string_view model, const char16_t* serverFile,
                const char16_t* driveFile, const RemoteImageVersion& remote) {
  const std::u16string urlPath = FirmwareImagePath(model, serverFile);
  const std::u16string target = DriveRootFile(driveRoot, driveFile);
  if (!DownloadMakerFile(urlPath, driveRoot, target, kFirmwareImageLimitBytes)) {
    return false;
  }
  while (!CheckFileMd5(target, remote.checksum.str())) {
    DeleteDriveFile(target);
    if (ShowMessageBox(LoadUiText(510), MB_RETRYCANCEL) != IDRETRY) {
      return false;
    }
    // A failed repeated download leaves no file, which the check then refuses.
    DownloadMakerFile(urlPath, driveRoot, target, kFirmwareImageLimitBytes);
  }
  return true;
}

}  // namespace

const FirmwareModelRow* FindFirmwareModelRow(std::u16string_view model) {
  for (const FirmwareModelRow& row : kRows) {
    if (model == row.model) {
      return &row;
    }
  }
  return nullptr;
}

std::u16string FirmwareImagePath(std::u16string_view model, std::u16string_view serverFile) {
  std::u16string path = u"/public/";
  path.append(model);
  path.append(u"/firmware/");
  path.append(serverFile);
  return path;
}

bool CheckFileMd5(const std::u16string& path, std::u16string_view expectedChecksum) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) {
    return false;
  }
  Md5Context md5;
  md5.Init();
  char buffer[4096];
  size_t total = 0;
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<size_t>(in.gcount());
    md5.Update(buffer, got);
    total += got;
  }
  if (in.bad() || total == 0) {
    return false;
  }
  md5.Finalize();
  const std::string digest = md5.HexDigest();
  if (digest.size() != expectedChecksum.size()) {
    return false;
  }
  for (size_t i = 0; i < digest.size(); ++i) {
    char16_t expected = expectedChecksum[i];
    if (expected >= u'A' && expected <= u'Z') {
      expected = static_cast<char16_t>(expected - u'A' + u'a');
    }
    if (expected != static_cast<char16_t>(digest[i])) {
      return false;
    }
  }
  return true;
}

bool CheckFirmwareVersions(const DeviceVersions& versions, std::u16string_view model) {
  DeviceVersionReply reply;
  if (!QueryVersions(versions, model, &reply)) {
    return false;
  }
  if (IsNewer(reply.firmware, versions.firmware) || IsNewer(reply.bootloader, versions.bootloader) ||
      IsNewer(reply.bluetooth, versions.bluetooth)) {
    ShowMessageBox(LoadUiText(512), MB_OK);
  }
  return true;
}

bool UpdateFirmware(std::u16string_view driveRoot, const DeviceVersions& versions, std::u16string_view model) {
  const FirmwareModelRow* row = FindFirmwareModelRow(model);
  DeviceVersionReply reply;
  bool updated = false;
  if (row != nullptr && QueryVersions(versions, model, &reply)) {
    if (IsNewer(reply.firmware, versions.firmware) &&
        FetchImage(driveRoot, model, row->fwServer, row->fwDrive, reply.firmware)) {
      updated = true;
    }
    if (IsNewer(reply.bootloader, versions.bootloader) &&
        FetchImage(driveRoot, model, row->blServer, row->blDrive, reply.bootloader)) {
      updated = true;
    }
    if (IsNewer(reply.bluetooth, versions.bluetooth) &&
        FetchImage(driveRoot, model, row->beServer, row->beDrive, reply.bluetooth)) {
      updated = true;
    }
  }
  ShowMessageBox(LoadUiText(updated ? 511 : 509), MB_OK);
  return updated;
}

}  // namespace btd
