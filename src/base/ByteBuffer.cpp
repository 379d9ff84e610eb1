#include "base/ByteBuffer.h"

#include <climits>

#include "base/CStr.h"

namespace btd {

ByteBuffer::~ByteBuffer() { Free(); }

void ByteBuffer::Free() {
  MemFree(data_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

bool ByteBuffer::Grow(int n) {
  if (n < 0) {
    return false;
  }
  if (n == 0) {
    if (capacity_ > INT_MAX / 2) {
      return false;
    }
    n = capacity_ * 2;
  }
  if (n < kMinCapacity) {
    n = kMinCapacity;
  }
  if (n < size_) {
    n = size_;
  }
  unsigned char* p = data_ == nullptr ? static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(n), true))
                                      : static_cast<unsigned char*>(MemRealloc(data_, static_cast<size_t>(n), false));
  if (p == nullptr) {
    return false;
  }
  data_ = p;
  capacity_ = n;
  return true;
}

bool ByteBuffer::Append(int n, const void* bytes) {
  if (n <= 0 || bytes == nullptr || n > INT_MAX - size_) {
    return false;
  }
  if (size_ + n >= capacity_ && !Grow(size_ + n)) {
    return false;
  }
  MemCopy(data_ + size_, bytes, static_cast<size_t>(n));
  size_ += n;
  return true;
}

void ByteBuffer::Clear() {
  size_ = 0;
  if (data_ != nullptr) {
    MemSet(data_, 0, static_cast<size_t>(capacity_));
  }
}

}  // namespace btd
