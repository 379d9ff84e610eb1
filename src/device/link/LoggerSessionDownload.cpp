// The log download of the variant-1 logger link: block reads of 0x8000 bytes in 2048-byte chunks,
// the wrap test and the fast line rate.
#include <algorithm>
#include <cstring>

#include "base/Format.h"
#include "device/link/LoggerReplyValues.h"
#include "device/link/LoggerSession.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DumpSink.h"
#include "platform/UiYield.h"

namespace btd {
using C = LoggerCommand;

namespace {
// How often a block read looks whether the port is still there.
constexpr int kLostCheckMs = 200;
}  // namespace

int LoggerSession::ReadLogBlock(uint32_t address, DumpSink& sink) { return ReadLogRange(address, kBlockSize, sink); }

int LoggerSession::ReadLogRange(uint32_t address, uint32_t length, DumpSink& sink) {
  if (!PortUsable()) {
    return 1;
  }
  const LoggerCommandRow& row = CommandRow(C::kReadLogBlock);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    window_.Open(address, length);
    ClearSavedReply();
    pending_.store(row.pending);
  }
  blockSilent_ = false;
  auto request = [&](uint32_t from, bool afterTimeout) {
    const std::string body = FormatNarrow(row.body, from, address - from + length);
    const std::string frame = BuildSentence(body.c_str());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunkSinceRequest_ = false;
    }
    if (afterTimeout) {
      // What went unanswered may be stuck half-sent behind a stray XOFF: it goes, and this one
      // starts on a line of its own.
      ResendSentence(frame.c_str());
    } else {
      SendSentence(frame.c_str());
    }
    ++sendCount_;
  };
  auto expected = [&]() {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_.NextExpected();
  };
  request(address, false);
  int64_t sentAt = NowMs();
  uint32_t mark = address;
  int tries = kBlockTries;
  bool complete = false;
  bool cancelled = false;
  // While the logger does not answer: the number of the request that waits for it (0 while it
  // answers), and the next expected address when its request went out.
  int silentRequest = 0;
  uint32_t silentAt = address;
  int64_t drainSince = 0;
  const int timeout = ScaledMs(row.timeoutMs);
  int64_t lostCheckAt = NowMs();
  int64_t goOnAskedAt = NowMs();
  for (;;) {
    const int state = pending_.load(std::memory_order_acquire);
    if (cancelled) {
      // A logger reads nothing while it sends a block: what it is told now it reads once the block
      // is out. The rest of the block is let in and nothing is asked for until its acknowledgement,
      // its last chunk or a quiet line says it is out.
      bool full = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        full = window_.Complete();
      }
      const int64_t quietSince = std::max(LastInputMs(), drainSince);
      if (state != row.pending || full || NowMs() - quietSince >= ScaledMs(kDrainQuietMs) ||
          NowMs() - drainSince > timeout || PortLost()) {
        break;
      }
      WaitForSentence(ScaledMs(row.pollMs));
      continue;
    }
    if (state == row.pending + 1) {
      complete = true;
      break;
    }
    if (state == row.pending + 2) {
      // Acknowledged with chunks missing: ask again from the first one missing.
      silentRequest = 0;
      const uint32_t e = expected();
      if (e < mark) {
        break;
      }
      if (e == mark) {
        if (tries == 0) {
          break;
        }
        --tries;
      } else {
        mark = e;
        tries = kBlockTries;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        int seen = row.pending + 2;
        pending_.compare_exchange_strong(seen, row.pending);
      }
      RestartOutput();
      request(e, false);
      sentAt = NowMs();
    } else if (NowMs() - sentAt > timeout) {
      // A logger that is gone does not answer a re-request either.
      if (tries == 0 || PortLost()) {
        blockSilent_ = !PortLost();
        break;
      }
      const uint32_t l = expected();
      // Counted from the request after which nothing more came.
      if (silentRequest == 0 || l != silentAt) {
        silentRequest = 1;
      }
      ++silentRequest;
      silentAt = l;
      request(l, true);
      sentAt = NowMs();
      if (l == mark) {
        --tries;
      } else {
        tries = kBlockTries;
      }
      mark = l;
    }
    // A pulled cable ends the read at once, not after the reply's time-out.
    if (NowMs() - lostCheckAt >= kLostCheckMs) {
      lostCheckAt = NowMs();
      if (PortLost()) {
        break;
      }
    }
    // Cancel is seen while the block comes, not only between blocks (a block takes seconds at the
    // slow rate). A block whose bytes have all come is past asking: it is kept, and the next block's
    // report asks.
    if (blockGoOn_ && NowMs() - goOnAskedAt >= kGoOnAskMs) {
      goOnAskedAt = NowMs();
      const uint32_t next = expected();
      if (silentRequest > 0 && next != silentAt) {
        silentRequest = 0;  // it answers again
      }
      const uint32_t received = next - address;
      const bool silent = silentRequest > 0;
      if (received < length && !blockGoOn_(received, silent ? silentRequest : 0, silent ? silentRequest + tries : 0)) {
        cancelled = true;
        blockSilent_ = silent;
        if (blockCancelled_) {
          blockCancelled_();
        }
        if (silent) {
          break;  // nothing is on its way
        }
        drainSince = NowMs();
        continue;
      }
    }
    WaitForSentence(ScaledMs(row.pollMs));
  }
  int result = cancelled ? 12 : 2;
  std::unique_ptr<ByteBuffer> block;
  {
    // The sink goes only once no chunk can be taken any more.
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.store(0);
    block = window_.Close();
  }
  if (!cancelled && complete && block && block->GetSize() == static_cast<int>(length) &&
      sink.Write(block->GetData(), length)) {
    result = 0;
  }
  return result;
}

int LoggerSession::BeginDownload(DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName,
                                 DownloadProgressNote& out) {
  out = DownloadProgressNote();
  progress.Report(kProgressReadDevice);
  DeviceProgress silent;
  const int result = ReadDeviceInfo(info, silent);
  if (result != 0) {
    out.portLost = PortLost();
    return result;
  }
  if (info.deviceNameFlag == 1 && !info.deviceName.IsEmpty() && deviceName != nullptr) {
    *deviceName = info.deviceName;
  }
  return 0;
}

int LoggerSession::ReadBlocks(uint32_t from, uint32_t end, uint32_t reportBase, uint32_t reportTotal,
                              uint32_t positionDivisor, int start, int range, DumpSink& sink,
                              DeviceProgress& progress) {
  for (uint32_t a = from; a < end; a += kBlockSize) {
    if (range != 0 && positionDivisor != 0) {
      int pos = start + static_cast<int>(static_cast<double>(a - reportBase) / positionDivisor * range);
      progress.pos = std::min(pos, progress.max - 1);
    }
    if (!progress.Report(kProgressBytesRead,
                         {static_cast<int>(a - reportBase), static_cast<int>(reportTotal), nullptr})) {
      return 12;
    }
    // While the block comes, the bytes so far are reported, and while the logger does not answer,
    // the requests that wait for it; the answer is the Cancel.
    blockGoOn_ = [&, a](uint32_t received, int request, int requests) {
      if (request > 0) {
        return progress.Report(kProgressNoAnswer, {request, requests, nullptr});
      }
      const uint32_t done = a - reportBase + received;
      if (range != 0 && positionDivisor != 0) {
        int pos = start + static_cast<int>(static_cast<double>(done) / positionDivisor * range);
        progress.pos = std::min(pos, progress.max - 1);
      }
      return progress.Report(kProgressBytesRead, {static_cast<int>(done), static_cast<int>(reportTotal), nullptr});
    };
    const int result = ReadLogBlock(a, sink);
    blockGoOn_ = nullptr;
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

int LoggerSession::ReturnToLinkRate(int baud) {
  // Told again in case the logger took the fast rate late; a logger still at this rate reads it as
  // noise.
  SetDeviceBaud(baud);
  SetFastMode(false);
  if (SetHostBaud(baud) != 0) {
    return 1;
  }
  return AskLoggerOnce() ? 0 : 2;
}

int LoggerSession::DownloadLog(DumpSink& sink, DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName,
                               DownloadProgressNote* note) {
  DownloadProgressNote localNote;
  DownloadProgressNote& out = note != nullptr ? *note : localNote;
  int start = progress.pos;
  int range = progress.max - start;
  int result = BeginDownload(info, progress, deviceName, out);
  if (result != 0) {
    return result;
  }
  if (info.recordCount != 0) {
    SetLogging(0);
    out.loggingPaused = true;
    const uint32_t end = DownloadEndAddress(static_cast<uint32_t>(info.memoryUsed), flashSize_);
    const bool py290 = info.firmware.str().find("PY-290") != std::string::npos;
    const bool fast = SupportsFastDownload(info.firmware.str());
    const int back = py290 ? 115200 : baud_;
    SetFastMode(fast);
    if (fast) {
      const int fastBaud = py290 ? 921600 : 460800;
      SetDeviceBaud(fastBaud);
      if (SetHostBaud(fastBaud) != 0) {
        // The logger has been told the fast rate already and stays there.
        result = 1;
        out.hostBaudFailed = true;
        SetFastMode(false);
      } else if (!AwaitLogger()) {
        // The logger ignored the switch or stayed at its rate: both sides go back, and the download
        // runs at that rate once the logger answers there.
        result = ReturnToLinkRate(back);
        out.hostBaudFailed = result == 1;
      }
    }
    // The sector after the write position only tells whether the log has wrapped, and its first two
    // bytes decide that: a short read of its start, the rest of it only when they are not FF FF.
    const uint32_t after = end + 1 - kSectorSize;
    const bool probeAfter = after > 0 && end + 1 < flashSize_ && (end + 1) % kSectorSize == 0;
    const uint32_t mainEnd = probeAfter ? after - 1 : end;
    // The total shown is what will be read: the used sectors and the probe of the one after them.
    out.bytesPlanned = probeAfter ? after + kWrapProbeSize : end + 1;
    // A Cancel within a block tells the logger its rate at once: it reads that behind the block, and
    // the host follows as soon as the block is out.
    bool rateSent = false;
    blockCancelled_ = [&] {
      if (FastMode()) {
        SendDeviceBaud(back);
        rateSent = true;
      }
    };
    if (result == 0) {
      result = ReadBlocks(0, mainEnd, 0, out.bytesPlanned, out.bytesPlanned, start, range, sink, progress);
    }
    bool wrapped = false;
    if (result == 0 && probeAfter) {
      MemoryDumpSink first;
      result = ReadLogRange(after, kWrapProbeSize, first);
      wrapped = result == 0 && !(first.Bytes()[0] == 0xFF && first.Bytes()[1] == 0xFF);
      if (wrapped) {
        sink.Write(first.Bytes().data(), first.Bytes().size());
        result = ReadLogRange(after + kWrapProbeSize, kBlockSize - kWrapProbeSize, sink);
        if (result == 0) {
          result = ReadLogRange(after + kBlockSize, kBlockSize, sink);
        }
      }
    }
    if (result == 0 && wrapped) {
      // The write position has wrapped: the older records lie behind it, up to the end of the flash.
      int pos = start + static_cast<int>(static_cast<double>(progress.max - start) * end / flashSize_);
      pos = std::clamp(pos, 0, 100);
      progress.max = std::min(100, std::max(progress.max, pos));
      progress.pos = pos;
      progress.Report(kProgressReadDevice);
      start = pos;
      range = progress.max - start;
      out.bytesPlanned = flashSize_;
      result = ReadBlocks(end + 1, flashSize_ - 1, 0, flashSize_, flashSize_ - 1, start, range, sink, progress);
    }
    blockCancelled_ = nullptr;
    out.bytesWritten = static_cast<uint32_t>(sink.Length());
    out.portLost = result != 0 && result != 12 && PortLost();
    out.loggerSilent = result != 0 && blockSilent_ && !out.portLost;
    // A logger that stopped answering is still asked back to its rate and to logging, with the
    // commands' time-outs and resends; the window says so, and a Cancel ends each wait at once (each
    // command has gone out once).
    int resumeTry = 1;
    if (out.loggerSilent) {
      waitGoOn_ = [&] { return progress.Report(kProgressNoAnswerResume, {resumeTry, kResumeTries, nullptr}); };
    }
    if (FastMode()) {
      if (!out.portLost) {
        SetDeviceBaud(back, rateSent);
      }
      SetHostBaud(back);
      SetFastMode(false);
      if (!out.portLost) {
        AwaitLogger();
      }
    }
    if (!out.portLost) {
      out.loggingNotResumed = !ResumeLogging([&](int attempt, int) {
        resumeTry = attempt;
        return attempt == 1 || !waitGoOn_ || waitGoOn_();
      });
    }
    waitGoOn_ = nullptr;
  }
  progress.pos = progress.max;
  progress.Report(kProgressReadDevice);
  return result;
}

}  // namespace btd
