/*
 * Turns hexadecimal text into an integer or bytes; each character used goes through HexDigit, so
 * bad characters become zeros instead of errors.
 */
#include "device/records/HexField.h"

namespace btd {

namespace {

uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<uint32_t>(c - '0');
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<uint32_t>(c - 'A' + 10);
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<uint32_t>(c - 'a' + 10);
  }
  return 0;
}

uint8_t HexPair(std::string_view text, size_t i) {
  return static_cast<uint8_t>((HexDigit(text[i]) << 4) | HexDigit(text[i + 1]));
}

}  // namespace

int HexFieldToInt(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    // "1F" gives 1 * 16 + 15 = 31; unsigned arithmetic keeps the wrap on long texts well defined.
    value = value * 16u + HexDigit(c);
  }
  return static_cast<int>(value);
}

int HexFieldToBytes(std::string_view text, std::vector<uint8_t>& buffer) {
  // Bytes already in the buffer are kept: "1A2" adds 0x1A and returns 2.
  const size_t pairs = text.size() / 2;
  buffer.reserve(buffer.size() + pairs);
  for (size_t i = 0; i < pairs; ++i) {
    buffer.push_back(HexPair(text, 2 * i));
  }
  return static_cast<int>(pairs * 2);
}

int HexFieldToBytes(std::string_view text, uint8_t* buffer, size_t capacity) {
  size_t pairs = text.size() / 2;
  // Cutting before the loop also limits the return value: six digits into two bytes return 4.
  if (pairs > capacity) {
    pairs = capacity;
  }
  for (size_t i = 0; i < pairs; ++i) {
    buffer[i] = HexPair(text, 2 * i);
  }
  return static_cast<int>(pairs * 2);
}

}  // namespace btd
