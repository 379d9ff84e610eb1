#pragma once
// Growable byte array that assembles the assisted-GPS upload; grows by multiples of its capacity
// (64 bytes to start with), so it roughly doubles.
#include <cstddef>

namespace btd {

class BlockBuffer {
 public:
  BlockBuffer() = default;
  ~BlockBuffer();
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  void Free();
  // False for n = 0 or when no storage could be had (the old bytes are kept).
  bool Append(int n, const void* bytes);
  void Clear();
  // Capacity becomes n rounded up to the next multiple of the block (the current capacity, 64 when
  // empty) strictly above n.
  bool Grow(int n);

  int GetSize() const { return size_; }
  int GetCapacity() const { return capacity_; }
  const unsigned char* GetData() const { return data_; }
  unsigned char* GetData() { return data_; }

 private:
  int capacity_ = 0;
  int size_ = 0;
  unsigned char* data_ = nullptr;
};

}  // namespace btd
