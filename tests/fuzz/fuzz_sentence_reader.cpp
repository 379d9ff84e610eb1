// The logger link's receive machine on arbitrary bytes: the first byte picks how many bytes each read
// delivers, the rest is the line. Every completed sentence must keep its fields within the field
// buffer, and the machine must only ever rest in one of its states.
#include <cstdint>
#include <cstring>

#include "MemoryByteSource.h"
#include "device/port/SentenceReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  size_t piece = static_cast<size_t>(data[0]) * 37 + 1;  // 1 to 9436 bytes per read
  btd::fuzz::MemoryByteSource source(data + 1, size - 1, piece);
  static btd::SentenceReceiver receiver;  // 8.7 KB of buffers: not on the stack
  receiver.Reset();
  int idle = 0;
  while (idle < 2) {
    int n = receiver.ReadSentence(source);
    if (n > 0) {
      if (static_cast<size_t>(n) != receiver.Fields().size()) {
        __builtin_trap();
      }
      for (const btd::NarrowString& f : receiver.Fields()) {
        if (f.GetLength() > btd::SentenceReceiver::kMaxFieldLength) {
          __builtin_trap();
        }
      }
    }
    int s = receiver.State();
    if (s < 0 || s == 5 || s == 7 || s > 8) {
      __builtin_trap();
    }
    idle = (n == 0 && source.Done()) ? idle + 1 : 0;
  }
  return 0;
}
