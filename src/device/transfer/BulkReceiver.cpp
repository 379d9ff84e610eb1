/*
 * Collects a fixed number of raw bytes: Expect empties the sink and sets the count, and Feed
 * appends until the count is used up.
 */
#include "device/transfer/BulkReceiver.h"

#include <algorithm>

namespace btd {

void BulkReceiver::Expect(int mode, int bytes) {
  if (!sink_) {
    sink_ = std::make_unique<ByteBuffer>();
  }
  sink_->Clear();
  expected_ = std::max(bytes, 0);
  mode_ = mode;
}

size_t BulkReceiver::Feed(const uint8_t* data, size_t size) {
  const bool collecting = mode_ == 1 || mode_ == 3 || mode_ == 5 || mode_ == 7;
  if (!collecting || expected_ <= 0 || size == 0 || !sink_) {
    return 0;
  }
  const size_t take = std::min(size, static_cast<size_t>(expected_));
  if (!sink_->Append(static_cast<int>(take), data)) {
    return 0;
  }
  expected_ -= static_cast<int>(take);
  if (expected_ == 0) {
    // Collecting 5 becomes collected 6, a mode in which Feed takes nothing more.
    ++mode_;
  }
  return take;
}

}  // namespace btd
