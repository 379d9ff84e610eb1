#include "config/DriveFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/DrivePath.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/SystemInfo.h"
#include "config/DefaultSettings.h"
#include "config/DeviceSys.h"
#include "platform/AtomicFile.h"
#include "platform/NamedFile.h"
#include "platform/VolumeSpace.h"

namespace btd {

namespace {

std::string RecordBytes(const SystemCfg& cfg) {
  const auto& bytes = cfg.Bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A default settings file is one record; anything far larger is not one.
bool ReadSmallFile(const std::u16string& path, std::string* bytes) {
  constexpr size_t kLimit = 1 << 20;
  std::FILE* file = OpenNamedFile(NativePath(path));
  if (!file) {
    return false;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes->size() <= kLimit) {
    bytes->append(buffer, n);
  }
  bool ok = !std::ferror(file) && bytes->size() <= kLimit;
  std::fclose(file);
  return ok;
}

std::mutex gDefaultsMutex;
std::u16string gDefaultsFolder;

}  // namespace

// ---- settings record

std::u16string DriveSystemCfg::FilePath() const { return ResolveDrivePath(driveRoot_, kSystemCfgPath); }

void DriveSystemCfg::SetDriveAndLoadConfig(std::u16string_view driveRoot) {
  driveRoot_ = std::u16string(driveRoot);
  Reload();
}

void DriveSystemCfg::SetDriveRoot(std::u16string_view driveRoot) {
  driveRoot_ = std::u16string(driveRoot);
  record_ = std::make_unique<SystemCfg>();
  state_ = LoadState::kNotLoaded;
}

void DriveSystemCfg::Reload() {
  record_ = std::make_unique<SystemCfg>();
  std::FILE* file = OpenNamedFile(NativePath(FilePath()));
  if (!file) {
    state_ = (errno == ENOENT || errno == ENOTDIR) ? LoadState::kMissing : LoadState::kUnreadable;
    return;
  }
  std::unique_ptr<SystemCfg> read = SystemCfg::Read(file);
  std::fclose(file);
  if (!read) {
    state_ = LoadState::kUnreadable;
    return;
  }
  record_ = std::move(read);
  state_ = LoadState::kLoaded;
}

DriveSystemCfg::SaveResult DriveSystemCfg::Save() {
  if (state_ == LoadState::kNotLoaded || state_ == LoadState::kUnreadable) {
    return SaveResult::kRefused;
  }
  record_->UpdateChecksum();
  const std::u16string path = FilePath();
  if (!StaysOnDrive(driveRoot_, path) || !ReplaceFileAtomically(NativePath(path), RecordBytes(*record_))) {
    return SaveResult::kFailed;
  }
  state_ = LoadState::kLoaded;
  return SaveResult::kWritten;
}

// ---- device name

std::u16string ReadDeviceName(std::u16string_view driveRoot) {
  std::u16string name;
  ForEachTextLine(ResolveDrivePath(driveRoot, kDeviceNamePath), [&name](const std::u16string& line) { name = line; });
  return name;
}

DeviceNameWrite WriteDeviceNameIfChanged(std::u16string_view driveRoot, std::u16string_view nameAsRead,
                                         std::u16string_view nameEdited) {
  if (nameAsRead == nameEdited) {
    return DeviceNameWrite::kUnchanged;
  }
  std::string bytes = "\xFF\xFE";
  for (char16_t c : nameEdited) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  std::u16string path = ResolveDrivePath(driveRoot, kDeviceNamePath);
  if (!StaysOnDrive(driveRoot, path)) {
    return DeviceNameWrite::kFailed;
  }
  return ReplaceFileAtomically(NativePath(path), bytes) ? DeviceNameWrite::kWritten : DeviceNameWrite::kFailed;
}

// ---- memory use

MemoryUse QueryMemoryUse(std::u16string_view driveRoot) {
  MemoryUse use;
  VolumeSpace space;
  if (!QueryVolumeSpace(NativePath(driveRoot), &space) || space.total == 0) {
    return use;
  }
  double total = static_cast<double>(space.total);
  double percent = (total - static_cast<double>(space.freeAvailable)) / total * 100.0;
  if (percent < 0.0) {
    percent = 0.0;
  }
  use.known = true;
  use.usedPercent = percent;
  use.barPosition = static_cast<int>(std::trunc(percent * 10.0));
  return use;
}

std::u16string FormatMemoryUse(std::u16string_view format, double usedPercent) {
  return FormatWide(std::u16string(format).c_str(), usedPercent);
}

// ---- default settings files

void SetDefaultSettingsFolder(std::u16string folder) {
  std::lock_guard<std::mutex> lock(gDefaultsMutex);
  gDefaultsFolder = std::move(folder);
}

std::u16string DefaultSettingsFilePath(std::u16string_view fileName) {
  std::u16string chosen;
  {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    chosen = gDefaultsFolder;
  }
  std::vector<std::filesystem::path> folders;
  if (!chosen.empty()) {
    folders.push_back(FsPath(chosen));
  } else if (const char16_t* program = GetModuleDirectory(); program && *program) {
    std::filesystem::path base = FsPath(program);
    folders = {base / "DevDefaultConfig", base / "res" / "DevDefaultConfig",
               base / ".." / "share" / "brenko-trail-desk" / "DevDefaultConfig"};
  }
  for (const auto& folder : folders) {
    std::filesystem::path candidate = folder / FsPath(fileName);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      return WidePath(candidate);
    }
  }
  return std::u16string();
}

bool BuiltInDefaultSettings(std::u16string_view fileName, std::string* bytes) {
  if (fileName == kDefaultConfig5200KR) {
    *bytes = RecordBytes(MakeDefault5200KRRecord());
    return true;
  }
  if (fileName == kDefaultConfig5300C) {
    *bytes = RecordBytes(MakeDefault5300CRecord());
    return true;
  }
  return false;
}

bool RestoreDefaultSettingsFile(std::u16string_view driveRoot, std::u16string_view defaultFileName) {
  std::u16string source = DefaultSettingsFilePath(defaultFileName);
  std::string bytes;
  if (source.empty()) {
    // No folder holds the file: the program's own copy, unless a folder was set on purpose.
    bool folderSet = false;
    {
      std::lock_guard<std::mutex> lock(gDefaultsMutex);
      folderSet = !gDefaultsFolder.empty();
    }
    if (folderSet || !BuiltInDefaultSettings(defaultFileName, &bytes)) {
      return false;
    }
  } else if (!ReadSmallFile(source, &bytes)) {
    return false;
  }
  const std::u16string target = ResolveDrivePath(driveRoot, kSystemCfgPath);
  return StaysOnDrive(driveRoot, target) && ReplaceFileAtomically(NativePath(target), bytes);
}

}  // namespace btd
