// The log download of the variant-1 logger link: block reads of 0x8000 bytes in 2048-byte chunks,
// the wrap test and the fast line rate.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "base/Format.h"
#include "device/link/LoggerReplyValues.h"
#include "device/link/LoggerSession.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DumpSink.h"
#include "log/MTKDumpReader.h"
#include "platform/QuitRequest.h"
#include "platform/UiYield.h"

namespace btd {
using C = LoggerCommand;

namespace {
// How often a block read looks whether the port is still there.
constexpr int kBlockLostCheckMs = 200;

// Moves the bar to where the address reached stands in the span shown; never back.
void ShowBar(uint32_t reached, const LogReadShown& shown, DeviceProgress& progress) {
  if (shown.range == 0 || shown.barTo <= shown.barFrom) {
    return;
  }
  const double part =
      reached <= shown.barFrom ? 0.0 : static_cast<double>(reached - shown.barFrom) / (shown.barTo - shown.barFrom);
  const int pos = std::min(shown.start + static_cast<int>(part * shown.range), progress.max - 1);
  progress.pos = std::max(progress.pos, pos);
}

// The go-on question of a read at address a: while it comes, the bytes so far are reported, and
// while the logger does not answer, the requests that wait for it; the answer is the Cancel.
std::function<bool(uint32_t, int, int)> BlockReports(uint32_t a, const LogReadShown& shown, DeviceProgress& progress) {
  return [&progress, a, shown](uint32_t received, int request, int requests) {
    if (request > 0) {
      return progress.Report(kProgressNoAnswer, {request, requests, nullptr});
    }
    ShowBar(a + received, shown, progress);
    return progress.Report(kProgressBytesRead, {static_cast<int>(a + received - shown.textBase),
                                                static_cast<int>(shown.textTotal), nullptr});
  };
}

// What the bytes read from a sector's start tell: erased when every one is FF; closed when its record
// count (the first two bytes) is written, as the logger writes it once the sector is full; begun when
// only the count is still FF FF and the rest of its header or records are there.
enum class SectorStartSeen { kErased, kBegun, kClosed };

SectorStartSeen SeenAtSectorStart(const MemoryDumpSink& sector) {
  const std::vector<uint8_t>& b = sector.Bytes();
  if (b.size() >= 2 && !(b[0] == 0xFF && b[1] == 0xFF)) {
    return SectorStartSeen::kClosed;
  }
  return std::any_of(b.begin(), b.end(), [](uint8_t v) { return v != 0xFF; }) ? SectorStartSeen::kBegun
                                                                              : SectorStartSeen::kErased;
}

// The point records in the sectors of the dump.
uint32_t LogRecordsIn(const DumpSink& dump) {
  std::vector<uint8_t> bytes(static_cast<size_t>(dump.Length()));
  if (bytes.empty() || !dump.ReadAt(0, bytes.data(), bytes.size())) {
    return 0;
  }
  std::FILE* f = ::fmemopen(bytes.data(), bytes.size(), "rb");
  if (f == nullptr) {
    return 0;
  }
  int decoded = 0;
  int plausible = 0;
  {
    MTKDumpReader reader(f, 0);
    // Every sector is counted, also the ones behind a sector that cannot be read.
    const size_t sectors = (bytes.size() + MTKDumpReader::kSectorSize - 1) / MTKDumpReader::kSectorSize;
    for (size_t n = 0; n < sectors; ++n) {
      reader.CountSectorInOrder(0, &decoded, &plausible);
    }
  }
  std::fclose(f);
  return static_cast<uint32_t>(decoded);
}

}  // namespace

int LoggerSession::ReadLogBlock(uint32_t address, DumpSink& sink) { return ReadLogRange(address, kBlockSize, sink); }

int LoggerSession::ReadLogRange(uint32_t address, uint32_t length, DumpSink& sink, int blockTries) {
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
  // A read after one whose acknowledgement never came starts with the logger known to be silent.
  const bool silentBefore = blockAckMissing_;
  blockSilent_ = false;
  blockStillComing_ = false;
  blockAckMissing_ = false;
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
  auto full = [&]() {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_.Complete();
  };
  request(address, false);
  int64_t sentAt = NowMs();
  uint32_t mark = address;
  int tries = blockTries;
  bool complete = false;
  bool cancelled = false;
  bool quitting = false;
  // While the logger does not answer: the number of the request that waits for it (0 while it
  // answers), and the next expected address when its request went out.
  int silentRequest = silentBefore ? 1 : 0;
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
      // its last chunk or a quiet line says it is out. A line quiet since the request, or for a
      // moment since the last bytes, has nothing on its way. A program told to end waits only so long.
      const int64_t quietSince = std::max(LastInputMs(), sentAt);
      if (PortLost()) {
        break;
      }
      if (NowMs() - quietSince >= ScaledMs(kDrainQuietMs)) {
        blockSilent_ = true;
        break;
      }
      if (state != row.pending || full()) {
        break;
      }
      if (NowMs() - drainSince > (quitting ? ScaledMs(kQuitDrainMs) : timeout)) {
        blockStillComing_ = true;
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
        tries = blockTries;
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
      if (PortLost()) {
        break;
      }
      if (full()) {
        // Every byte of the range came at its address; only the acknowledgement did not. The range
        // is whole, and the logger has fallen silent: the next request says so from the start.
        complete = true;
        blockAckMissing_ = true;
        break;
      }
      if (tries == 0) {
        blockSilent_ = true;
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
        tries = blockTries;
      }
      mark = l;
    }
    // A pulled cable ends the read at once, not after the reply's time-out.
    if (NowMs() - lostCheckAt >= kBlockLostCheckMs) {
      lostCheckAt = NowMs();
      if (PortLost()) {
        break;
      }
    }
    // Cancel is seen in every wait of the read: while the block comes (it takes seconds at the slow
    // rate), while the logger does not answer, and while only the acknowledgement is awaited. That
    // follows the last chunk at once: a block whose bytes have all come is past asking until the
    // line has been quiet for a moment (the next block's report asks).
    if (blockGoOn_ && NowMs() - goOnAskedAt >= kGoOnAskMs) {
      goOnAskedAt = NowMs();
      const uint32_t next = expected();
      if (silentRequest > 0 && next != silentAt) {
        silentRequest = 0;  // it answers again
      }
      const uint32_t received = next - address;
      const bool silent = silentRequest > 0;
      const bool awaited = received < length || silent || NowMs() - LastInputMs() >= ScaledMs(kDrainQuietMs);
      if (awaited && !blockGoOn_(received, silent ? silentRequest : 0, silent ? silentRequest + tries : 0)) {
        cancelled = true;
        quitting = QuitRequested();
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
  // Cancel is read while the logger's answers are awaited too: nothing has been changed on it yet,
  // so the rest of the reads go at once and the download ends cancelled.
  bool cancelled = !progress.Report(kProgressReadDevice);
  waitGoOn_ = [&] {
    cancelled = cancelled || !progress.Report(kProgressReadDevice);
    return !cancelled;
  };
  sendOnce_ = cancelled;
  DeviceProgress silent;
  int result = ReadDeviceInfo(info, silent);
  waitGoOn_ = nullptr;
  sendOnce_ = false;
  if (cancelled) {
    return 12;
  }
  if (result != 0) {
    out.portLost = PortLost();
    return result;
  }
  if (info.deviceNameFlag == 1 && !info.deviceName.IsEmpty() && deviceName != nullptr) {
    *deviceName = info.deviceName;
  }
  return 0;
}

int LoggerSession::ReadBlocks(uint32_t from, uint32_t end, const LogReadShown& shown, DumpSink& sink,
                              DeviceProgress& progress) {
  for (uint32_t a = from; a < end; a += kBlockSize) {
    ShowBar(a, shown, progress);
    if (!progress.Report(kProgressBytesRead,
                         {static_cast<int>(a - shown.textBase), static_cast<int>(shown.textTotal), nullptr})) {
      return 12;
    }
    blockGoOn_ = BlockReports(a, shown, progress);
    const int result = ReadLogBlock(a, sink);
    blockGoOn_ = nullptr;
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

void LoggerSession::SendLoggingOn() {
  const std::string frame = BuildSentence(Body(LoggerCommand::kSetLogging, 1).c_str());
  SendSentence(frame.c_str());
  ++sendCount_;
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
    // A logger that stops when its memory is full cannot have wrapped; one that overwrites its oldest
    // records may have, whatever record count it announces.
    const bool mayWrap = info.overwriteFlag != 0;
    out.overwrites = mayWrap;
    // The range ends with the sector after the write position (or, at a sector's start, the one the
    // logger writes in next). Short looks tell what it holds: nothing (every byte looked at FF),
    // records of a sector the logger began after it told its memory used (only the record count still
    // FF FF, written when the sector closes), or a closed sector of an older lap.
    const uint32_t after = end + 1 - kSectorSize;
    const bool atFlashStart = mayWrap && after == 0 && end + 1 < flashSize_;
    const uint32_t lastSector = flashSize_ - kSectorSize;
    const bool probeAfter = (after > 0 || atFlashStart) && end + 1 < flashSize_ && (end + 1) % kSectorSize == 0;
    const uint32_t mainEnd = probeAfter ? after : end;
    // The total shown is what will be read: the used sectors and the looks past them, each added as it
    // is made.
    out.bytesPlanned = probeAfter ? after + kWrapProbeSize : end + 1;
    // A Cancel within a block tells the logger its rate at once: it reads that behind the block, and
    // the host follows as soon as the block is out. A program told to end cannot wait for a block
    // at the link's rate: the logger is told to log again at once and reads it behind the block.
    bool rateSent = false;
    blockCancelled_ = [&] {
      if (FastMode()) {
        SendDeviceBaud(back);
        rateSent = true;
      } else if (QuitRequested()) {
        SendLoggingOn();
      }
    };
    blockAckMissing_ = false;
    // What the looks found: whether the rest of sector `after` is read, and whether the flash past it
    // is read to its end (an older lap).
    struct PastLogPlan {
      bool answered = false;
      bool readRest = false;
      bool readOn = false;
      std::vector<uint8_t> first;  // what came of sector `after`
    } plan;
    uint32_t looksMade = 0;
    // The logger's answer about the sector at `at`: its start into got; with askAgain, where it goes
    // unanswered, asked for again as a block (with a block's tries). 2 with blockSilent_ when the
    // logger stayed silent. Before the blocks the bar stays and the text counts only the look.
    auto look = [&](uint32_t at, bool askAgain, bool beforeBlocks, MemoryDumpSink& got) {
      if (looksMade > 0) {
        out.bytesPlanned += kWrapProbeSize;
      }
      const uint32_t shownBefore = (beforeBlocks ? 0 : after) + kWrapProbeSize * looksMade;
      ++looksMade;
      const uint32_t textBase = at - shownBefore;
      const LogReadShown shown{textBase, out.bytesPlanned,        textBase, textBase + out.bytesPlanned,
                               start,    beforeBlocks ? 0 : range};
      blockGoOn_ = BlockReports(at, shown, progress);
      int r = ReadLogRange(at, kWrapProbeSize, got, beforeBlocks ? 0 : kProbeTries);
      if (r == 2 && blockSilent_ && !PortLost() && askAgain) {
        if (!progress.Report(kProgressBytesRead,
                             {static_cast<int>(at - textBase), static_cast<int>(flashSize_), nullptr})) {
          r = 12;
        } else {
          blockGoOn_ = BlockReports(at, {textBase, flashSize_, shown.barFrom, shown.barTo, start, range}, progress);
          r = ReadLogRange(at, kBlockSize, got);
        }
      }
      blockGoOn_ = nullptr;
      return r;
    };
    auto lookPast = [&](bool askAgain, bool beforeBlocks) {
      MemoryDumpSink first;
      int r = look(after, askAgain, beforeBlocks, first);
      if (r != 0) {
        return r;
      }
      PastLogPlan found;
      found.first = first.Bytes();
      const SectorStartSeen seen = SeenAtSectorStart(first);
      found.readRest = seen != SectorStartSeen::kErased;
      found.readOn = seen == SectorStartSeen::kClosed;
      if (mayWrap && !found.readOn) {
        // A logger that overwrites when full may hold an older lap past the sector it writes in: the
        // sector after a begun one tells, and past an erased sector the flash's last one, the newest
        // of an older lap wherever the erased sectors end (erased where the log never came round).
        uint32_t past = seen == SectorStartSeen::kBegun ? end + 1 : lastSector;
        SectorStartSeen there = SectorStartSeen::kErased;
        while (past != after) {
          MemoryDumpSink got;
          r = look(past, askAgain, beforeBlocks, got);
          if (r != 0) {
            return r;
          }
          there = SeenAtSectorStart(got);
          if (there != SectorStartSeen::kErased || past == lastSector) {
            break;
          }
          past = lastSector;
        }
        if (there != SectorStartSeen::kErased) {
          found.readRest = true;
          found.readOn = true;
        }
      }
      found.answered = true;
      plan = std::move(found);
      return 0;
    };
    // The log is paused before the fast rate: what lies past it is asked at the link's rate, where a
    // request goes out whole, and its answer used once the blocks have come. A look left unanswered
    // there is made again after them.
    if (result == 0 && fast && probeAfter) {
      const int r = lookPast(false, true);
      if (r == 12 || (r != 0 && PortLost())) {
        result = r == 12 ? 12 : 2;
      } else if (r != 0) {
        looksMade = 0;
        out.bytesPlanned = after + kWrapProbeSize;
      }
    }
    SetFastMode(fast && result == 0);
    if (fast && result == 0) {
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
    const LogReadShown planned{0, out.bytesPlanned, 0, out.bytesPlanned, start, range};
    if (result == 0) {
      result = ReadBlocks(0, mainEnd, planned, sink, progress);
    }
    bool cancelledInLook = false;
    if (result == 0 && probeAfter && !plan.answered) {
      result = lookPast(true, false);
      // A Cancel while the logger is asked about what follows the blocks read: they are kept, as a
      // log that may go on past them.
      cancelledInLook = result == 12;
      if (result == 2 && blockSilent_ && !PortLost()) {
        // Every block came whole; the logger stays silent where more records may lie (older ones of a
        // logger that overwrites, newer ones written after it told its memory used): what came is
        // kept, and the user is told what may be missing, whatever count it announced.
        result = 0;
        out.logCut = true;
        out.recordsRead = LogRecordsIn(sink);
        out.recordsAnnounced = static_cast<uint32_t>(std::max(0, info.recordCount));
      }
    }
    if (result == 0 && plan.answered && plan.readRest) {
      // The rest of sector `after`, then with an older lap the flash up to its end. The planned part
      // filled the bar; it now stands for what is read in all, so it goes back once to what was read
      // of it and moves on over the rest.
      const uint32_t total = plan.readOn ? flashSize_ : end + 1;
      uint32_t at = after + static_cast<uint32_t>(plan.first.size());
      const LogReadShown rest{0, total, 0, total, start, range};
      progress.pos = std::min(progress.pos, start + static_cast<int>(static_cast<double>(at) / total * range));
      sink.Write(plan.first.data(), plan.first.size());
      out.bytesPlanned = total;
      while (result == 0 && at < end + 1) {
        const uint32_t length = kBlockSize - at % kBlockSize;
        blockGoOn_ = BlockReports(at, rest, progress);
        result = ReadLogRange(at, length, sink);
        blockGoOn_ = nullptr;
        at += length;
      }
      if (result == 0 && plan.readOn) {
        progress.Report(kProgressReadDevice);
        result = ReadBlocks(end + 1, flashSize_ - 1, rest, sink, progress);
      }
    }
    blockCancelled_ = nullptr;
    out.bytesWritten = static_cast<uint32_t>(sink.Length());
    out.portLost = result != 0 && result != 12 && PortLost();
    // The logger did not answer the last thing it was asked (or only its acknowledgement was missing).
    const bool silentAtEnd = (blockSilent_ || blockAckMissing_) && !out.portLost && !PortLost();
    out.loggerSilent = result != 0 && silentAtEnd;
    // After a Cancel (or when the program is to end) each clean-up command goes once, and their waits
    // end a moment after the block (a logger that answers does so within it; one that stopped
    // answering may still take its resume): at once when the logger is still sending. A logger
    // that stopped answering is still asked back to its rate and to logging, with the commands'
    // time-outs and resends; the window says so, and a Cancel ends each wait at once (each command
    // has gone out once).
    const bool stopped = result == 12;
    const int64_t cleanUpUntil = NowMs() + (blockStillComing_ ? 0 : kCancelCleanUpMs);
    int resumeTry = 1;
    // A Cancel during the clean-up of a download that went on to its end: the log read stays, and
    // each command goes once from then on. A logger that answers has its answer waited for a moment
    // after the command went out (it confirms within milliseconds): whether it logs again is what it
    // says, not what the press cut off. After a logger that stopped answering the waits end at once.
    bool cancelledInCleanUp = false;
    int sendsSeen = 0;
    int64_t answerBy = 0;
    auto goOn = [&](bool answered) {
      if (!answered) {
        cancelledInCleanUp = true;
        sendOnce_ = true;
        sendsSeen = SendCount();
        answerBy = NowMs() + kCancelCleanUpMs;
      }
      return answered;
    };
    auto answerAwaited = [&] {
      if (SendCount() != sendsSeen) {
        sendsSeen = SendCount();
        answerBy = NowMs() + kCancelCleanUpMs;
      }
      return NowMs() < answerBy;
    };
    if (stopped) {
      sendOnce_ = true;
      waitGoOn_ = [&] { return NowMs() < cleanUpUntil; };
    } else if (silentAtEnd) {
      waitGoOn_ = [&] {
        return !cancelledInCleanUp &&
               goOn(progress.Report(kProgressNoAnswerResume, {resumeTry, kResumeTries, nullptr}));
      };
    } else {
      waitGoOn_ = [&] {
        return cancelledInCleanUp ? answerAwaited() : goOn(progress.Report(kProgressReadDevice)) || answerAwaited();
      };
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
        return attempt == 1 || (!stopped && !cancelledInCleanUp && (!waitGoOn_ || waitGoOn_()));
      });
    }
    waitGoOn_ = nullptr;
    sendOnce_ = false;
    blockAckMissing_ = false;
    // A Cancel after every block came whole ends only the clean-up: nothing of the log is missing.
    // A program on its way out keeps nothing: it offers no tracks.
    if (cancelledInCleanUp && result == 0) {
      if (QuitRequested()) {
        result = 12;
      } else {
        out.cleanUpCancelled = true;
      }
    }
    if (cancelledInLook && !QuitRequested()) {
      result = 0;
      out.loggerSilent = false;
      out.lookCancelled = true;
      out.logCut = true;
      out.recordsRead = LogRecordsIn(sink);
      out.recordsAnnounced = static_cast<uint32_t>(std::max(0, info.recordCount));
    }
  }
  progress.pos = progress.max;
  progress.Report(kProgressReadDevice);
  return result;
}

}  // namespace btd
