#pragma once
// The raw receiver of the bulk-read logger link: while a block is expected it collects the bytes the
// logger sends, up to the expected count, and then moves its mode from collecting (odd) to collected
// (the next even number). Bytes that arrive while nothing is expected are dropped. Not locked: the
// link guards it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/ByteBuffer.h"

namespace btd {

class BulkReceiver {
 public:
  // The mode of a block download: collecting, then collected.
  static constexpr int kCollecting = 5;
  static constexpr int kCollected = 6;

  // A fresh (empty) sink; `bytes` are collected in `mode` (1, 3, 5 or 7).
  void Expect(int mode, int bytes);
  // Stops collecting (mode 0); the sink keeps what came.
  void Idle() { mode_ = 0; }
  // Takes what the expected count still allows of these bytes; drops the rest. Returns the number taken.
  size_t Feed(const uint8_t* data, size_t size);

  int Mode() const { return mode_; }
  int Expected() const { return expected_; }
  int SinkSize() const { return sink_ ? sink_->GetSize() : 0; }
  const uint8_t* SinkData() const { return sink_ ? sink_->GetData() : nullptr; }

 private:
  int mode_ = 0;
  int expected_ = 0;
  std::unique_ptr<ByteBuffer> sink_;
};

}  // namespace btd
