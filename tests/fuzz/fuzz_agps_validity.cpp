// CONFIG/DEVICE.SYS bytes from a drive, read as the assisted-GPS dialog reads them: the "AGPS:" line's
// validity and the three lines the dialog shows for it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/AgpsValidityText.h"

namespace {

const std::string& DriveRoot() {
  static const std::string root = [] {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/btd-fuzz-agps-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      abort();
    }
    std::string config = tmpl + "/CONFIG";
    if (mkdir(config.c_str(), 0700) != 0) {
      abort();
    }
    return tmpl + "/";
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = DriveRoot();
  const std::string path = root + "CONFIG/Device.sys";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, file) != size) {
    abort();
  }
  std::fclose(file);
  const std::u16string wideRoot(root.begin(), root.end());  // the folder name is ASCII
  const btd::AgpsDriveValidity v = btd::ReadDriveAgpsValidity(wideRoot);
  if (v.hasData && v.end - v.start != 604800) {
    abort();
  }
  const btd::AgpsValidityLines lines = btd::FormatAgpsValidity(v.hasData, v.start, v.end, 1700000000);
  volatile size_t sink = lines.start.size() + lines.end.size() + lines.state.size();
  (void)sink;
  return 0;
}
