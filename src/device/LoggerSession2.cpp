#include "device/LoggerSession2.h"

#include <algorithm>

#include "base/Format.h"
#include "device/DeviceInfo.h"
#include "device/DeviceModelRow.h"
#include "device/DumpSink.h"
#include "device/HexField.h"
#include "device/LogCriteria.h"
#include "device/LoggerReplyValues.h"

namespace btd {
namespace {

using C = LoggerCommand;

int Int(const NarrowString& field) { return static_cast<int>(ParseInt64(field.GetBuffer())); }

uint8_t FlagAbove0(const NarrowString& field) { return Int(field) > 0 ? 1 : 0; }

}  // namespace

LoggerSession2::LoggerSession2(int family, int comPort, int baud) : LoggerSession(family, comPort, baud, kChunkSize2) {}

// The reader calls this link's dispatchers: it must stop before they go.
LoggerSession2::~LoggerSession2() { Close(); }

uint32_t LoggerSession2::FlashSizeOfId(const std::string& id) const { return FlashSizeFromIdVariant2(id); }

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
  std::vector<NarrowString> reply;
  // A flag query that fails marks its item unknown; the read goes on.
  auto flag = [&](C command, size_t field) {
    return RunCommand(command, &reply) == 0 ? FlagAbove0(reply[field]) : DeviceInfo::kFlagUnknown;
  };
  if (Has(kCapDeviceName)) {
    if (RunCommand(C::kDeviceNameQuery, &reply) == 0) {
      NarrowString name = reply[2];
      name.Trim();
      info.deviceName = name.str() == "0" ? NarrowString() : name;
      info.deviceNameFlag = 1;
    } else {
      info.deviceNameFlag = DeviceInfo::kFlagUnknown;
    }
  }
  if (!Has(kCapOwnDialog)) {
    if (Has(kCapBuzzer)) {
      info.buzzerFlag = flag(C::kBuzzerQuery, 2);
    }
    if (Has(kCapVibration)) {
      info.vibrationFlag = flag(C::kVibrationQuery, 2);
    }
  }
  if (Has(kCapPwqo020)) {
    if (RunCommand(C::kPwqo020Query, &reply) == 0) {
      info.pwqo020Values[0] = Int(reply[2]);
      info.pwqo020Values[1] = Int(reply[3]);
      info.pwqo020Flag = info.pwqo020Values[0] != 0 && info.pwqo020Values[1] != 0 ? 1 : 0;
    } else {
      info.pwqo020Flag = DeviceInfo::kFlagUnknown;
    }
  }
  if (Has(kCapModeSwitch)) {
    info.rateSwitchFlag = flag(C::kModeQuery, 2);
  }
  if (Has(kCapPwqo005)) {
    info.poiButtonFlag = flag(C::kPoiButtonQuery, 2);
  }
  progress.pos = start + (progress.max - start) / 2;
  progress.Report(kProgressReadStatus);

  int result = DetectFlashSize();
  if (result == 0 && Has(kCapOwnDialog)) {
    result = RunCommand(C::kCriteriaProfilesQuery, &reply);
    if (result == 0) {
      info.criteria.Clear();
      for (size_t i = 2; i < reply.size(); ++i) {
        ParseLogCriteria(info.criteria, reply[i].str());
      }
      info.criteria.present = 1;
    }
  }
  if (result == 0) {
    result = RunCommand(C::kMemoryUsedQuery, &reply);
    if (result == 0) {
      const uint32_t used = static_cast<uint32_t>(HexFieldToInt(reply[3].str()));
      info.memoryUsed = static_cast<int>(used);
      info.memoryUsedPercent = MemoryUsedPercent(used, FlashSize());
      result = RunCommand(C::kRecordCountQuery, &reply);
    }
    if (result == 0) {
      info.recordCount = HexFieldToInt(reply[3].str());
    }
  }
  Finish(progress, kProgressReadStatus);
  return result;
}

int LoggerSession2::WriteDeviceConfig(const DeviceInfo& wanted, DeviceProgress& progress) {
  progress.Report(kProgressConfigure);
  if (Port() == nullptr || ModelRow() == nullptr) {
    Finish(progress, kProgressConfigure);
    return 1;
  }
  // A name that could add fields or end the sentence never reaches the logger.
  if (Has(kCapDeviceName) && !IsSafeSentenceValue(wanted.deviceName.str())) {
    Finish(progress, kProgressConfigure);
    return kUnsafeText;
  }
  DeviceInfo current;
  DeviceProgress silent;
  int result = ReadDeviceInfo(current, silent);
  if (result != 0) {
    Finish(progress, kProgressConfigure);
    return result;
  }
  constexpr uint8_t kUnknown = DeviceInfo::kFlagUnknown;
  auto changed = [](uint8_t want, uint8_t have) { return want != kUnknown && want != have; };
  if (Has(kCapOwnDialog)) {
    if (current.criteria.present == 1 && wanted.criteria.present == 1) {
      result = WriteLogCriteria(wanted.criteria, Has(kCapBuzzer), Has(kCapVibration));
    }
  } else {
    if (Has(kCapBuzzer) && changed(wanted.buzzerFlag, current.buzzerFlag)) {
      RunCommand(C::kBuzzerSet, Body(C::kBuzzerSet, wanted.buzzerFlag == 1 ? 1 : 0));
    }
    if (Has(kCapVibration) && changed(wanted.vibrationFlag, current.vibrationFlag)) {
      RunCommand(C::kVibrationSet, Body(C::kVibrationSet, wanted.vibrationFlag == 1 ? 1 : 0));
    }
  }
  if (Has(kCapPwqo020) && wanted.pwqo020Flag != kUnknown) {
    const bool on = wanted.pwqo020Flag == 1;
    const int r = RunCommand(C::kPwqo020Set,
                             Body(C::kPwqo020Set, on ? wanted.pwqo020Values[0] : 0, on ? wanted.pwqo020Values[1] : 0));
    if (result == 0) {
      result = r;
    }
  }
  if (Has(kCapPwqo005) && wanted.poiButtonFlag != kUnknown) {
    RunCommand(C::kPoiButtonSet, Body(C::kPoiButtonSet, wanted.poiButtonFlag == 1 ? 1 : 0));
  }
  if (Has(kCapDeviceName) && wanted.deviceName.str() != current.deviceName.str()) {
    std::string name = wanted.deviceName.str().substr(0, 31);
    if (name.empty()) {
      name = " ";
    }
    RunCommand(C::kDeviceNameSet, Body(C::kDeviceNameSet, name.c_str()));
  }
  Finish(progress, kProgressConfigure);
  return result;
}

int LoggerSession2::WriteLogCriteria(const LogCriteriaList& profiles, bool buzzerGroup, bool vibrationGroup) {
  std::string groups;
  for (const LogCriteria& p : profiles.GetProfiles()) {
    if (p.autoFlag == 1) {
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
  out = DownloadProgressNote();
  progress.Report(kProgressReadDevice);
  const int start = progress.pos;
  const int range = progress.max - start;

  DeviceProgress silent;
  int result = ReadDeviceInfo(info, silent);
  if (result != 0) {
    out.portLost = PortLost();
    return result;
  }
  if (info.deviceNameFlag == 1 && !info.deviceName.IsEmpty() && deviceName != nullptr) {
    *deviceName = info.deviceName;
  }
  if (info.recordCount > 0) {
    const uint32_t end = DownloadEnd(static_cast<uint32_t>(info.memoryUsed), FlashSize());
    if (end > kFirstLogAddress) {
      const uint32_t total = end - 0xFFFF;
      out.bytesPlanned = total;
      result = ReadBlocks(kFirstLogAddress, end, kFirstLogAddress, total, total, start, range, sink, progress);
      out.bytesWritten = static_cast<uint32_t>(sink.Length());
      out.portLost = result != 0 && result != 12 && PortLost();
    }
  }
  Finish(progress, kProgressReadDevice);
  return result;
}

}  // namespace btd
