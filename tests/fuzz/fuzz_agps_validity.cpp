// CONFIG/DEVICE.SYS bytes from a drive, read as the assisted-GPS dialog reads them: the "AGPS:" line's
// validity and the three lines the dialog shows for it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "config/AgpsValidityText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::create_directories(btd::fuzz::Scratch() / "drive/CONFIG");
  btd::fuzz::WriteInput("drive/CONFIG/Device.sys", data, size);
  const btd::AgpsDriveValidity v = btd::ReadDriveAgpsValidity(btd::fuzz::Wide(btd::fuzz::Scratch() / "drive") + u"/");
  if (v.hasData && v.end - v.start != 604800) {
    abort();
  }
  const btd::AgpsValidityLines lines = btd::FormatAgpsValidity(v.hasData, v.start, v.end, 1700000000);
  volatile size_t sink = lines.start.size() + lines.end.size() + lines.state.size();
  (void)sink;
  return 0;
}
