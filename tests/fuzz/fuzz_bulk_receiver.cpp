// Raw bytes of the bulk-read logger through its receiver: the first two bytes give the count a
// block expects (1 to 65536), the third how many bytes each delivery carries; the receiver is armed
// again whenever a block is collected. It never takes more than expected, counts down exactly what
// it took and moves from collecting to collected only when the count reaches 0.
#include <cstdint>
#include <cstring>

#include "device/transfer/BulkReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const int expect = (data[0] | (data[1] << 8)) + 1;
  const size_t piece = static_cast<size_t>(data[2]) * 257 + 1;
  btd::BulkReceiver receiver;
  receiver.Feed(data, size);  // nothing expected: nothing taken
  if (receiver.SinkSize() != 0) {
    __builtin_trap();
  }
  receiver.Expect(btd::BulkReceiver::kCollecting, expect);
  size_t at = 3;
  while (at < size) {
    const size_t n = size - at < piece ? size - at : piece;
    const int before = receiver.SinkSize();
    const size_t taken = receiver.Feed(data + at, n);
    if (taken > n || receiver.SinkSize() != before + static_cast<int>(taken) ||
        receiver.SinkSize() + receiver.Expected() != expect) {
      __builtin_trap();
    }
    if ((receiver.Mode() == btd::BulkReceiver::kCollected) != (receiver.Expected() == 0)) {
      __builtin_trap();
    }
    if (taken > 0 && std::memcmp(receiver.SinkData() + before, data + at, taken) != 0) {
      __builtin_trap();
    }
    at += n;
    if (receiver.Mode() == btd::BulkReceiver::kCollected) {
      receiver.Expect(btd::BulkReceiver::kCollecting, expect);
    }
  }
  return 0;
}
