#pragma once
// The logger link's byte source over fuzz input: each queue query offers at most `piece` bytes, so
// that one input also varies how the bytes are split over reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/port/SentenceReceiver.h"

namespace btd::fuzz {

class MemoryByteSource : public btd::SentenceByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size, size_t piece) : data_(data), size_(size), piece_(piece) {}
  int InQueueCount() override {
    const size_t left = size_ - at_;
    return static_cast<int>(left < piece_ ? left : piece_);
  }
  uint32_t Read(void* buffer, uint32_t count) override {
    const size_t left = size_ - at_;
    const size_t n = count < left ? count : left;
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<uint32_t>(n);
  }
  bool Done() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace btd::fuzz
