/*
 * Runs the logger link on the second command set: it routes incoming sentences through that set's
 * dispatchers and does the status read, configuration write and log download in its own order. The
 * reader thread enters through the dispatch overrides, while the other operations run on the
 * command thread and meet it only at the base class's pending number and mutex-guarded reply. A
 * download depends on the information read that comes first, since the record count, memory use
 * and flash size from it decide which range is read.
 */
#include "device/link/LoggerSession2.h"

#include <algorithm>

#include "base/Format.h"
#include "device/link/LoggerReplyValues.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/DumpSink.h"
#include "device/records/HexField.h"
#include "device/records/LogCriteria.h"

namespace btd {
namespace {

using C = LoggerCommand;

}  // namespace

LoggerSession2::LoggerSession2(int family, int comPort, int baud) : LoggerSession(family, comPort, baud, kChunkSize2) {}

// The reader calls this link's dispatchers: it must stop before they go.
LoggerSession2::~LoggerSession2() { Close(); }

uint32_t LoggerSession2::FlashSizeOfId(const std::string& id) const { return FlashSizeFromIdVariant2(id); }

// The mutex is taken before the pending number is read, and the same number goes to the dispatcher
// and to Take. If the command thread has moved on in between, the compare-and-swap fails and the
// reply is not credited to the wrong command.
bool LoggerSession2::DispatchModelSentence() {
  std::lock_guard<std::mutex> lock(Mutex());
  const int seen = PendingState();
  return Take(DispatchModelSentence2(CurrentFields(), seen), seen);
}

bool LoggerSession2::DispatchPwqoSentence() {
  std::lock_guard<std::mutex> lock(Mutex());
  const int seen = PendingState();
  return Take(DispatchPwqoSentence2(CurrentFields(), seen), seen);
}

bool LoggerSession2::DispatchPmtkSentence() {
  std::lock_guard<std::mutex> lock(Mutex());
  const int seen = PendingState();
  // BlockComplete reads the block window, so it must be evaluated while the lock is held.
  return Take(DispatchPmtkSentence2(CurrentFields(), seen, BlockComplete()), seen);
}

int LoggerSession2::ReadDeviceInfo(DeviceInfo& info, DeviceProgress& progress) {
  progress.Report(kProgressReadStatus);
  const int start = progress.pos;
  if (Port() == nullptr || ModelRow() == nullptr) {
    Finish(progress, kProgressReadStatus);
    return 1;
  }
  info.comPort = ComPort();
  info.modelId = ModelId();
  ReadDeviceName(info);
  ReadBuzzerAndVibration(info);
  ReadPwqo020ModeAndPoi(info);
  // The bar goes to the midpoint of what was left: from 20 with a maximum of 100 it moves to 60.
  progress.pos = start + (progress.max - start) / 2;
  progress.Report(kProgressReadStatus);

  // From here a failure skips the remaining reads and becomes the result; the name and flag reads
  // above do not affect it.
  int result = DetectFlashSize();
  if (result == 0 && Has(kCapOwnDialog)) {
    result = ReadCriteriaProfiles(info);
  }
  if (result == 0) {
    result = ReadMemoryUse(info);
  }
  Finish(progress, kProgressReadStatus);
  return result;
}

int LoggerSession2::WriteDeviceConfig(const DeviceInfo& wanted, DeviceProgress& progress) {
  DeviceInfo current;
  int result = ReadBeforeWrite(wanted, current, progress);
  // ReadBeforeWrite has already reported the end on failure, so Finish must not run again here.
  if (result != 0) {
    return result;
  }
  if (Has(kCapOwnDialog)) {
    // Criteria are written only when both the logger and the wanted settings have them. Buzzer and
    // vibration then travel inside each profile instead of as separate commands.
    if (current.criteria.present == 1 && wanted.criteria.present == 1) {
      result = WriteLogCriteria(wanted.criteria, Has(kCapBuzzer), Has(kCapVibration));
    }
  } else {
    WriteBuzzerAndVibration(wanted, current);
  }
  if (Has(kCapPwqo020) && wanted.pwqo020Flag != DeviceInfo::kFlagUnknown) {
    const int r = WritePwqo020(wanted);
    // The first failure is kept, yet the later writes still go out.
    if (result == 0) {
      result = r;
    }
  }
  WritePoiButton(wanted);
  // This set takes the name at once.
  WriteDeviceName(wanted, current, 0);
  Finish(progress, kProgressConfigure);
  return result;
}

// Joins all profiles into one command, each group starting with its own comma. Time 5, distance
// 100, speed 0 with the buzzer on and no vibration group gives ",T5D100S0A0B1".
int LoggerSession2::WriteLogCriteria(const LogCriteriaList& profiles, bool buzzerGroup, bool vibrationGroup) {
  std::string groups;
  for (const LogCriteria& p : profiles.GetProfiles()) {
    if (p.autoFlag == 1) {
      // Integer division drops the last digit of the speeds: 125 is sent as 12.
      groups += FormatNarrow(",A1L%dH%dLT%dMT%dHT%d", p.lowSpeed / 10, p.highSpeed / 10, p.intervalLow, p.intervalMid,
                             p.intervalHigh);
    } else {
      groups += FormatNarrow(",T%dD%dS%dA0", p.time, p.distance, p.speed);
    }
    if (buzzerGroup) {
      groups += p.buzzerFlag == 1 ? "B1" : "B0";
    }
    if (vibrationGroup) {
      groups += p.vibrationFlag == 1 ? "V1" : "V0";
    }
  }
  return RunCommand(C::kWriteLogCriteria, Body(C::kWriteLogCriteria, groups.c_str()));
}

// Gives the last address to read, inclusive, or 0 when there is nothing past the first log
// address. A use of 0x12345 becomes 0x22343, is masked to 0x20000 and returns 0x1FFFF if the flash
// is larger; a use of 0x10001 still rounds to 0x10000.
uint32_t LoggerSession2::DownloadEnd(uint32_t memoryUsed, uint32_t flashSize) {
  // In 64 bits: a memory use near 4 GB must not wrap, and a logger that reports more than its flash
  // holds is read to the end of the flash only.
  const uint64_t sectors = (static_cast<uint64_t>(memoryUsed) + 0xFFFE) & ~static_cast<uint64_t>(0xFFFF);
  const uint64_t limit = std::min<uint64_t>(sectors, flashSize);
  return limit <= kFirstLogAddress ? 0 : static_cast<uint32_t>(limit - 1);
}

int LoggerSession2::DownloadLog(DumpSink& sink, DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName,
                                DownloadProgressNote* note) {
  DownloadProgressNote localNote;
  DownloadProgressNote& out = note != nullptr ? *note : localNote;
  const int start = progress.pos;
  const int range = progress.max - start;
  int result = BeginDownload(info, progress, deviceName, out);
  if (result != 0) {
    return result;
  }
  if (info.recordCount > 0) {
    const uint32_t end = DownloadEnd(static_cast<uint32_t>(info.memoryUsed), FlashSize());
    if (end > kFirstLogAddress) {
      // The end is inclusive, so 0x2FFFF gives a total of 0x20000.
      const uint32_t total = end - 0xFFFF;
      out.bytesPlanned = total;
      result = ReadBlocks(kFirstLogAddress, end,
                          {kFirstLogAddress, total, kFirstLogAddress, kFirstLogAddress + total, start, range}, sink,
                          progress);
      // Set after a failed read too, so the note shows how far it got. A cancel (12) is never
      // counted as a lost port.
      out.bytesWritten = static_cast<uint32_t>(sink.Length());
      out.portLost = result != 0 && result != 12 && PortLost();
    }
  }
  Finish(progress, kProgressReadDevice);
  return result;
}

}  // namespace btd
