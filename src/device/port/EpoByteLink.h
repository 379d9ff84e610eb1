#pragma once
// The raw byte side of a logger port as the assisted-GPS upload needs it; the serial port stands
// behind it in the program, a scripted logger in tests.
#include <cstddef>
#include <cstdint>

namespace btd {

class EpoByteLink {
 public:
  virtual ~EpoByteLink();
  // Writes all bytes; false when the write failed.
  virtual bool WriteBytes(const uint8_t* data, size_t size) = 0;
  // What has arrived, waiting at most waitMs for it: the count, 0 when nothing came, -1 when the
  // port failed.
  virtual int ReadBytes(uint8_t* buffer, size_t capacity, int waitMs) = 0;
};

}  // namespace btd
