#include "config/AutoUpdateEpo.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "config/MakerFiles.h"
#include "config/SerialEpoJobs.h"
#include "config/VersionNumber.h"
#include "device/progress/CommandUi.h"
#include "device/records/EpoFile.h"
#include "web/CPostMethod.h"
#include "web/HttpClient.h"
#include "web/WebReplies.h"
#include "web/WebServiceCalls.h"

namespace btd {
namespace {

bool FileExists(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(FsPath(path), ec);
}

void RunSerialUpdate() {
  std::unique_ptr<CommandProgress> window = GetCommandUi().MakeProgress();
  StartAgpsProgress(*window);
  GPSDeviceJob job = MakeAgpsJob(window.get());
  EpoValidity validity;
  GetSerialEpoJobs().UpdateEpo(job, validity);
  window->EndAndWait();
}

}  // namespace

bool QueryEpoAlive() {
  WideString url = ServiceOrigin(u"https", GetEpoStatusHost());
  if (url.IsEmpty()) {
    return false;
  }
  url.AppendText(kEpoStatusPath);
  CPostMethod post(url, 1);
  HttpClient client;
  if (client.Execute(post) != 0) {
    return false;
  }
  return ReadEpoStatusReply(post.GetResponseText());
}

EpoUpdateAction DecideEpoUpdate(std::u16string_view modelName, std::u16string_view firmwareVersion, bool epoFileExists,
                                bool ubloxFileExists, const std::function<bool()>& alive) {
  const bool mtkDrive = modelName == u"RK-5200MV" || modelName == u"RK-5200KR" || modelName == u"RK-640KR";
  const bool w3600 = modelName == u"HW-W3600" || modelName == u"HW-W3600C" || modelName == u"HW-W3600C2";
  if (mtkDrive || w3600) {
    if (epoFileExists) {
      return EpoUpdateAction::kNone;
    }
    const uint32_t v = ParseVersionNumber(firmwareVersion);
    const bool secondGeneration =
        mtkDrive ? (modelName == u"RK-640KR" ? v > 86 : v > 88) : (modelName == u"HW-W3600C2" && v > 10507);
    if (secondGeneration) {
      return EpoUpdateAction::kSecondGenerationFile;
    }
    return alive() ? EpoUpdateAction::kStandardFile : EpoUpdateAction::kNone;
  }
  if (modelName == u"HW-7400KR") {
    return ubloxFileExists ? EpoUpdateAction::kNone : EpoUpdateAction::kUbloxOfflineFile;
  }
  return alive() ? EpoUpdateAction::kSerialUpload : EpoUpdateAction::kNone;
}

void AutoUpdateEpo(std::u16string_view firmwareVersion, std::u16string_view modelName, std::u16string_view driveRoot) {
  const std::u16string epoPath = DriveRootFile(driveRoot, kEpoFileName);
  const std::u16string ubloxPath = DriveRootFile(driveRoot, kUbloxOfflineFileName);
  const bool onDrive = !driveRoot.empty();
  const EpoUpdateAction action = DecideEpoUpdate(modelName, firmwareVersion, onDrive && FileExists(epoPath),
                                                 onDrive && FileExists(ubloxPath), [] { return QueryEpoAlive(); });
  // Without a drive root there is no folder to put a drive logger's file in.
  if (!onDrive && action != EpoUpdateAction::kSerialUpload) {
    return;
  }
  switch (action) {
    case EpoUpdateAction::kNone:
      break;
    case EpoUpdateAction::kStandardFile:
      DownloadMakerFile(kEpoStandardPath, driveRoot, epoPath, kEpoMaxFileSize);
      break;
    case EpoUpdateAction::kSecondGenerationFile:
      DownloadMakerFile(kEpoSecondGenerationPath, driveRoot, epoPath, kEpoMaxFileSize);
      break;
    case EpoUpdateAction::kUbloxOfflineFile:
      DownloadMakerFile(kUbloxOfflinePath, driveRoot, ubloxPath, kUbloxOfflineLimitBytes);
      break;
    case EpoUpdateAction::kSerialUpload:
      RunSerialUpdate();
      break;
  }
}

}  // namespace btd
