#include "base/BlockBuffer.h"

#include <climits>

#include "base/CStr.h"

namespace btd {

BlockBuffer::~BlockBuffer() { Free(); }

void BlockBuffer::Free() {
  MemFree(data_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

bool BlockBuffer::Grow(int n) {
  if (n < size_) {
    n = size_;
  }
  long long block = capacity_ > 0 ? capacity_ : 64;
  long long capacity = n + block - n % block;
  if (capacity > INT_MAX) {
    return false;
  }
  size_t bytes = static_cast<size_t>(capacity);
  unsigned char* p = data_ == nullptr ? static_cast<unsigned char*>(MemAlloc(bytes, true))
                                      : static_cast<unsigned char*>(MemRealloc(data_, bytes, false));
  if (p == nullptr) {
    return false;
  }
  data_ = p;
  capacity_ = static_cast<int>(capacity);
  return true;
}

bool BlockBuffer::Append(int n, const void* bytes) {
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

void BlockBuffer::Clear() {
  size_ = 0;
  if (data_ != nullptr) {
    MemSet(data_, 0, static_cast<size_t>(capacity_));
  }
}

}  // namespace btd
