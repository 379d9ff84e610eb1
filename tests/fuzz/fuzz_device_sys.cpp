// CONFIG/DEVICE.SYS bytes from a drive, read as the settings dialogs read them: the file through the text
// reader (UTF-16LE with its mark, else 8-bit), every key of every line, and the version numbers kept.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "config/DeviceSys.h"
#include "config/VersionNumber.h"

namespace {

// One drive folder for the whole run, in the run's scratch folder (removed at exit).
const std::string& DriveRoot() {
  static const std::string root = [] {
    const std::string drive = (btd::fuzz::Scratch() / "drive").string();
    if (!btd::fuzz::Scratch().ok() || mkdir(drive.c_str(), 0700) != 0 ||
        mkdir((drive + "/CONFIG").c_str(), 0700) != 0) {
      abort();
    }
    return drive + "/";
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = DriveRoot();
  std::string path = root + "CONFIG/DEVICE.SYS";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, file) != size) {
    abort();
  }
  std::fclose(file);

  std::u16string wideRoot(root.begin(), root.end());  // the folder name is ASCII
  btd::DeviceVersions versions = btd::ReadDeviceVersions(wideRoot);
  volatile uint32_t sink = btd::ParseVersionNumber(versions.bootloader) + btd::ParseVersionNumber(versions.firmware) +
                           btd::ParseVersionNumber(versions.bluetooth) + btd::ParseVersionNumber(versions.serialNumber);
  (void)sink;
  if (auto lines = btd::ReadDeviceSysLines(wideRoot)) {
    for (const std::u16string& line : *lines) {
      btd::DeviceSysAgpsValue(line);
      btd::DeviceSysVersionValue(line);
      btd::DeviceSysModelName(line);
    }
  } else {
    abort();  // the file was just written
  }
  return 0;
}
