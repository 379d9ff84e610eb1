// The six-part colon record on any bytes taken as Latin-1 text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/GMap2Page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    text.push_back(static_cast<char16_t>(data[i]));
  }
  btd::ColonRecord6 record;
  if (record.Parse(text)) {
    // Exactly five separators in an accepted record.
    size_t colons = 0;
    for (char16_t c : text) {
      colons += c == u':' ? 1 : 0;
    }
    if (colons != 5) {
      __builtin_trap();
    }
  }
  return 0;
}
