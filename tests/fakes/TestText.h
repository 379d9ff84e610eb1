#pragma once
// UTF-16 text of the program as UTF-8 for assertions and messages, and back: one pair of converters for
// every test. The UTF-8 side is the program's own encoder (a lone surrogate becomes U+FFFD); the
// tests only narrow actual output with it and compare against literals.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ConvertUtf.h"

namespace btd::testing {

inline std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

// Well-formed UTF-8 (the tests' own literals) as UTF-16.
inline std::u16string Utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += 1 + extra;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace btd::testing
