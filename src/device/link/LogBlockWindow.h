#pragma once
// The window of one log block read: the addresses a block covers, the next address a chunk must
// carry, and the sink its chunks collect in. A chunk counts only at the next expected address and
// with exactly one chunk of data (a hex field of exactly twice the chunk length, or of what is left
// of the window when that is less); repeats, gaps, short or long chunks are left for the block read
// to ask for again. Not locked: the link guards it.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/NarrowString.h"

namespace btd {

class LogBlockWindow {
 public:
  // The largest chunk any logger sends (2048 bytes); a smaller chunk size serves the 128-byte one.
  static constexpr int kMaxChunkSize = 2048;

  explicit LogBlockWindow(int chunkSize) : chunkSize_(chunkSize > 0 && chunkSize <= kMaxChunkSize ? chunkSize : 1) {}

  // A fresh sink for the block [start, start + length - 1].
  void Open(uint32_t start, uint32_t length);
  // Ends the block read: the window is cleared and its sink handed over (null when none was open).
  std::unique_ptr<ByteBuffer> Close();

  // A data chunk sentence: name, 8, address (hex), data (hex). True when it was appended.
  bool AcceptChunk(const std::vector<NarrowString>& fields);

  bool Active() const { return active_; }
  // The next expected address has passed the window's end.
  bool Complete() const { return active_ && nextExpected_ > windowEnd_; }
  uint32_t NextExpected() const { return nextExpected_; }
  uint32_t WindowStart() const { return windowStart_; }
  uint32_t WindowEnd() const { return windowEnd_; }
  int ChunkSize() const { return chunkSize_; }
  int SinkSize() const { return sink_ ? sink_->GetSize() : 0; }

 private:
  int chunkSize_;
  bool active_ = false;
  uint32_t windowStart_ = 0;
  uint32_t windowEnd_ = 0;
  uint32_t nextExpected_ = 0;
  std::unique_ptr<ByteBuffer> sink_;
};

}  // namespace btd
