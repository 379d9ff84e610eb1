// Bytes a logger sends while in binary mode, through the packet receiver of the assisted-GPS upload.
#include <cstddef>
#include <cstdint>

#include "device/transfer/EpoBinaryReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  btd::EpoBinaryReceiver receiver;
  for (size_t i = 0; i < size; ++i) {
    if (receiver.Feed(data[i]) && receiver.Payload().size() > btd::EpoBinaryReceiver::kMaxPayload) {
      __builtin_trap();
    }
    receiver.IsAck();
  }
  return 0;
}
