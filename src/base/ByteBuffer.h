#pragma once
// Growable byte array for log bytes downloaded from a serial logger; at least 20480 bytes once allocated.
#include <cstddef>

namespace btd {

class ByteBuffer {
 public:
  static constexpr int kMinCapacity = 20480;

  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // False for n = 0 or when the storage cannot grow (the old bytes are kept).
  bool Append(int n, const void* bytes);
  void Clear();
  // New capacity max(n, 20480), exactly; n = 0 doubles. Never drops bytes held. False when out of memory.
  bool Grow(int n);
  void Free();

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
