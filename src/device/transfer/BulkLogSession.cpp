/*
 * Downloads the logger's memory as 32 separately requested blocks, with two threads meeting at one
 * receiver. DownloadLog arms the receiver, sends a request and polls the mode, while PumpInput
 * feeds in whatever the port delivers. The mutex covers access to the receiver but not the port
 * reads or the polling pauses. Attach has to succeed first; without an open port DownloadLog
 * returns 1 and asks for nothing.
 */
#include "device/transfer/BulkLogSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/Format.h"
#include "device/records/DumpSink.h"
#include "platform/UiYield.h"

namespace btd {

BulkLogSession::BulkLogSession(int family, int comPort, int baud)
    : family_(family), comPort_(comPort), baud_(baud), readBuffer_(kBlockReplyBytes) {}

BulkLogSession::~BulkLogSession() { Close(); }

int BulkLogSession::Attach(std::unique_ptr<CSerialPort> port, int modelId) {
  if (!port || !port->IsOpen() || modelId != kModelId) {
    return 1;
  }
  modelId_ = modelId;
  {
    // Done before AttachPort brings in the port, so bytes that come ahead of the first request are
    // dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_.Idle();
  }
  return AttachPort(std::move(port)) ? 0 : 1;
}

void BulkLogSession::Close() { ClosePort(); }

int BulkLogSession::ReceiveMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiver_.Mode();
}

void BulkLogSession::SendRaw(const char* bytes, size_t count) {
  if (bytes == nullptr || count == 0 || Port() == nullptr || !Port()->IsOpen()) {
    return;
  }
  try {
    Port()->Write(bytes, static_cast<uint32_t>(count));
  } catch (const CSerialException&) {
    // The block's time-out covers a lost request.
  }
}

void BulkLogSession::PumpInput() {
  CSerialPort* port = Port();
  if (StopFlag() != 0 || port == nullptr || !port->IsOpen()) {
    return;
  }
  try {
    int waiting = port->InQueueCount();
    if (waiting <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      waiting = port->InQueueCount();
    }
    if (waiting <= 0) {
      return;
    }
    // The buffer holds exactly one block reply, so a longer queue is read in parts and the rest
    // waits for the next call.
    const uint32_t want = static_cast<uint32_t>(std::min(waiting, kBlockReplyBytes));
    const uint32_t got = port->Read(readBuffer_.data(), want);
    // Taken after the read, so a slow port does not hold up the download thread's look at the
    // mode.
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_.Feed(readBuffer_.data(), got);
  } catch (const CSerialException&) {
    // Tried again after the reader's pause.
  }
}

int BulkLogSession::DownloadLog(DumpSink& sink, DeviceProgress& progress, DownloadProgressNote* note) {
  DownloadProgressNote localNote;
  DownloadProgressNote& out = note != nullptr ? *note : localNote;
  out = DownloadProgressNote();
  out.bytesPlanned = static_cast<uint32_t>(kBlockCount) * kDumpBlockSize;
  progress.Report(kProgressReadDevice);
  const int start = progress.pos;
  const int range = progress.max - start;
  int result = Port() != nullptr && Port()->IsOpen() ? 0 : 1;
  for (int i = 0; i < kBlockCount && result == 0; ++i) {
    // With start 0 and max 100, block 1 gives 3 and block 32 would give 100 but is held at 99; the
    // end position is set once the loop is over. The inner max keeps an empty range from moving
    // the position below start.
    progress.pos = std::min(start + static_cast<int>(static_cast<double>(i + 1) / kBlockCount * range),
                            std::max(progress.max - 1, start));
    if (!progress.Report(kProgressBytesRead, {i + 1, kBlockCount, nullptr})) {
      result = 12;
      break;
    }
    {
      // Armed before the request goes out: an idle receiver would drop the first bytes of the
      // reply.
      std::lock_guard<std::mutex> lock(mutex_);
      receiver_.Expect(BulkReceiver::kCollecting, kBlockReplyBytes);
    }
    const std::string request = FormatNarrow("$LOG_DATA_READ,%d,%d\r\n", i, i);
    SendRaw(request.data(), request.size());
    const int64_t deadline = NowMs() + ScaledMs(kBlockTimeoutMs);
    bool collected = false;
    bool cancelled = false;
    int64_t askedAt = NowMs();
    for (;;) {
      {
        // The mode is read before the clock, so a block that completes just as the time runs out
        // still counts.
        std::lock_guard<std::mutex> lock(mutex_);
        collected = receiver_.Mode() == BulkReceiver::kCollected;
      }
      if (collected || NowMs() > deadline) {
        break;
      }
      // A block takes seconds at the link's rate: Cancel is read while it comes, and there is
      // nothing the logger must be told afterwards.
      if (NowMs() - askedAt >= kGoOnAskMs) {
        askedAt = NowMs();
        if (!progress.Report(kProgressBytesRead, {i + 1, kBlockCount, nullptr})) {
          cancelled = true;
          break;
        }
      }
      UiYieldFor(kPollMs);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled) {
      receiver_.Idle();
      result = 12;
      break;
    }
    if (!collected) {
      // A late remainder of this block must not be taken for the next one.
      receiver_.Idle();
    }
    // All 65540 bytes must have come although only the first 65536 are written. A sink that
    // refuses the write ends the download with the same code 2.
    if (!collected || receiver_.SinkSize() != kBlockReplyBytes || !sink.Write(receiver_.SinkData(), kDumpBlockSize)) {
      result = 2;
    }
    receiver_.Idle();
  }
  out.bytesWritten = static_cast<uint32_t>(sink.Length());
  out.portLost = result != 0 && result != 12 && PortLost();
  progress.pos = progress.max;
  progress.Report(kProgressReadDevice);
  return result;
}

}  // namespace btd
