// The name of a session file on a drive logger, as the session picker titles it: the bytes are taken
// as UTF-16LE code units of a base name, titled by both rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/DriveSessionFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string name;
  for (size_t i = 0; i + 1 < size; i += 2) {
    name.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  for (bool racing : {false, true}) {
    // A name of a real time is shown on the clock: east and west of UTC, across a date line.
    const std::u16string title = btd::SessionFileTitle(name, racing, btd::DisplayClock(racing ? 720 : -840));
    // Every character of the title comes from the name or the fixed parts of the rule.
    if (title.size() > name.size() + 16) {
      abort();
    }
  }
  return 0;
}
