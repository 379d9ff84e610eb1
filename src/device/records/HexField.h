#pragma once
// Hexadecimal fields of logger replies. Every character outside 0-9, A-F, a-f counts as the digit 0,
// as the loggers' own replies are read that way.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace btd {

// value = value * 16 + digit for every character; wraps modulo 2^32 on long texts.
int HexFieldToInt(std::string_view text);
// Appends one byte per pair of characters (high nibble first); an odd last character is dropped.
// Returns the number of characters used.
int HexFieldToBytes(std::string_view text, std::vector<uint8_t>& buffer);
// The same into a fixed buffer: at most capacity bytes are written; returns the characters used.
int HexFieldToBytes(std::string_view text, uint8_t* buffer, size_t capacity);

}  // namespace btd
