// Logger bytes during a log block read, through the receive machine and the reply dispatch of either
// command set into the block window: the first byte picks the set (bit 0) and how many bytes each
// read delivers. Whatever arrives, the window holds exactly the chunks it took, in address order,
// never more than the block, and the dispatch moves the pending state only to "complete" or "short".
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemoryByteSource.h"
#include "base/NarrowString.h"
#include "device/link/LogBlockWindow.h"
#include "device/link/LoggerReplyDispatch.h"
#include "device/port/SentenceReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool variant2 = (data[0] & 1) != 0;
  const size_t piece = static_cast<size_t>(data[0] >> 1) * 67 + 1;
  const int chunkSize = variant2 ? 128 : 2048;
  const int pending = variant2 ? 43 : 159;
  // A small block keeps the window's end within reach of short inputs.
  const uint32_t start = variant2 ? 0x10000 : 0;
  const uint32_t length = static_cast<uint32_t>(chunkSize) * 4;

  btd::fuzz::MemoryByteSource source(data + 1, size - 1, piece);
  static btd::SentenceReceiver receiver;  // 8.7 KB of buffers: not on the stack
  receiver.Reset();
  btd::LogBlockWindow window(chunkSize);
  window.Open(start, length);
  int idle = 0;
  while (idle < 2) {
    const int n = receiver.ReadSentence(source);
    if (n > 0) {
      const std::vector<btd::NarrowString>& fields = receiver.Fields();
      const btd::ReplyDispatch d = variant2 ? btd::DispatchLoggerSentence2(fields, pending, window.Complete())
                                            : btd::DispatchLoggerSentence(fields, pending, window.Complete());
      if (d.accepted && d.logChunk) {
        const uint32_t before = window.NextExpected();
        const bool taken = window.AcceptChunk(fields);
        if (taken != (window.NextExpected() == before + static_cast<uint32_t>(chunkSize))) {
          __builtin_trap();
        }
      } else if (d.accepted && d.newPending != pending + 1 && d.newPending != pending + 2) {
        __builtin_trap();
      } else if (d.accepted && (d.newPending == pending + 1) != window.Complete()) {
        __builtin_trap();
      }
      if (static_cast<uint32_t>(window.SinkSize()) != window.NextExpected() - start ||
          window.SinkSize() % chunkSize != 0 || static_cast<uint32_t>(window.SinkSize()) > length) {
        __builtin_trap();
      }
    }
    idle = (n == 0 && source.Done()) ? idle + 1 : 0;
  }
  std::unique_ptr<btd::ByteBuffer> sink = window.Close();
  if (window.Active() || window.SinkSize() != 0) {
    __builtin_trap();
  }
  return 0;
}
