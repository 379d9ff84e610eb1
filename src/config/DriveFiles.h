#pragma once
// The files of a drive logger that its settings dialogs read and write, besides the version file: the
// settings record CONFIG/SYSTEM.CFG, the device name CONFIG/DeviceName.txt, the drive's memory use, and
// the default settings files shipped with the program. Paths on the drive are resolved without regard to
// letter case; every file written there replaces the old one atomically and is flushed, since the user is
// told to unplug the logger right afterwards. A file whose real path (links followed) leaves the drive is
// never written: the write fails as a refused one (StaysOnDrive).
#include <memory>
#include <string>
#include <string_view>

#include "config/SystemCfg.h"

namespace btd {

inline constexpr char16_t kSystemCfgPath[] = u"CONFIG\\SYSTEM.CFG";
inline constexpr char16_t kDeviceNamePath[] = u"CONFIG\\DeviceName.txt";
inline constexpr char16_t kDefaultConfig5200KR[] = u"5200KR-Default.CFG";
inline constexpr char16_t kDefaultConfig5300C[] = u"5300C-Default.CFG";

// The settings record of one drive as a settings dialog holds it.
class DriveSystemCfg {
 public:
  enum class LoadState {
    kNotLoaded,   // no drive given yet
    kLoaded,      // read from the file (a short file reads with a zero tail)
    kMissing,     // no file: an all-zero record, which Save creates
    kUnreadable,  // the file is there but could not be read: an all-zero record that Save refuses to write
  };
  enum class SaveResult { kWritten, kFailed, kRefused };

  DriveSystemCfg() : record_(std::make_unique<SystemCfg>()) {}

  // Keeps the drive root and reads CONFIG/SYSTEM.CFG into the record.
  void SetDriveAndLoadConfig(std::u16string_view driveRoot);
  // Keeps the drive root only, for a drive without a settings record: the record stays all zero and
  // Save refuses to write it.
  void SetDriveRoot(std::u16string_view driveRoot);
  // Reads the file again, as after a default settings file was copied over it.
  void Reload();
  // Writes the whole record with its check byte. kRefused when the file could not be read, so that a
  // record of zeros never replaces settings that are only unreadable for now; kFailed when the drive
  // refused the write (the old file is then untouched).
  SaveResult Save();

  SystemCfg& Record() { return *record_; }
  const SystemCfg& Record() const { return *record_; }
  LoadState State() const { return state_; }
  const std::u16string& DriveRoot() const { return driveRoot_; }
  // The settings file's path on the drive, in the spelling found there.
  std::u16string FilePath() const;

 private:
  std::u16string driveRoot_;
  std::unique_ptr<SystemCfg> record_;
  LoadState state_ = LoadState::kNotLoaded;
};

// The name is the last line of CONFIG/DeviceName.txt; empty when the file is missing or empty.
std::u16string ReadDeviceName(std::u16string_view driveRoot);

enum class DeviceNameWrite { kUnchanged, kWritten, kFailed };
// Compares the names case-sensitively; when they differ, replaces the file with the byte-order mark FF FE
// and the edited name in UTF-16LE, without a line end.
DeviceNameWrite WriteDeviceNameIfChanged(std::u16string_view driveRoot, std::u16string_view nameAsRead,
                                         std::u16string_view nameEdited);

// The drive's memory use from the free bytes available to the user and the volume's total bytes.
struct MemoryUse {
  bool known = false;        // false when the volume could not be asked or reports no size
  double usedPercent = 0.0;  // (total - free) / total * 100, within 0 to 100
  int barPosition = 0;       // usedPercent * 10 truncated, for a bar of 0 to 1000
};
MemoryUse QueryMemoryUse(std::u16string_view driveRoot);
// The percent through a format with one "%f"-style conversion, such as string 529
// "Used Memory:   %3.0f %%".
std::u16string FormatMemoryUse(std::u16string_view format, double usedPercent);

// The folder of the default settings files: the one set here, else "DevDefaultConfig/" beside the program,
// else "res/DevDefaultConfig/" beside it, else "../share/brenko-trail-desk/DevDefaultConfig/" from it.
// An empty folder returns to that search.
void SetDefaultSettingsFolder(std::u16string folder);
// The path of a default settings file by its name (kDefaultConfig5200KR, kDefaultConfig5300C); empty
// when no folder holds it.
std::u16string DefaultSettingsFilePath(std::u16string_view fileName);
// The program's own copy of a default settings file, made from its record (config/DefaultSettings.h),
// byte for byte the file that ships; false for a name that is none of them.
bool BuiltInDefaultSettings(std::u16string_view fileName, std::string* bytes);
// Copies the default settings file over the drive's CONFIG/SYSTEM.CFG: the file the search above finds,
// else (no folder set) the program's own copy, so that a program moved away from its files still
// restores. False, with the drive's file untouched, when a set folder lacks the file, the file is
// unreadable or the drive refused the write.
bool RestoreDefaultSettingsFile(std::u16string_view driveRoot, std::u16string_view defaultFileName);

}  // namespace btd
