// The settings, status and maintenance operations of the variant-1 logger link.
#include <cmath>

#include "base/Format.h"
#include "device/link/LoggerReplyDispatch.h"
#include "device/link/LoggerReplyValues.h"
#include "device/link/LoggerSession.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/GpsReceiverSettings.h"
#include "device/records/HexField.h"
#include "device/records/LogCriteria.h"
#include "platform/UiYield.h"

namespace btd {
namespace {

using C = LoggerCommand;

int Int(const NarrowString& field) { return static_cast<int>(ParseInt64(field.GetBuffer())); }

// Gives only 0 or 1, so a negative field counts as off. The third state, kFlagUnknown, is set by
// the callers where a command fails.
uint8_t FlagAbove0(const NarrowString& field) { return Int(field) > 0 ? 1 : 0; }

// Undoes the split of a reply for parsers that want one text: fields a, b, c from 1 give "b,c". A
// start past the last field gives an empty text.
std::string Join(const std::vector<NarrowString>& fields, size_t from) {
  std::string text;
  for (size_t i = from; i < fields.size(); ++i) {
    if (i > from) {
      text += ',';
    }
    text += fields[i].str();
  }
  return text;
}

}  // namespace

// A logger that answers "0" has no name: the name is left empty but the flag is still 1, since the
// question was answered. A failed query only marks the flag unknown and does not fail the device
// read.
void LoggerSession::ReadDeviceName(DeviceInfo& info) {
  if (!Has(kCapDeviceName)) {
    return;
  }
  std::vector<NarrowString> reply;
  if (RunCommand(C::kDeviceNameQuery, &reply) == 0) {
    NarrowString name = reply[2];
    name.Trim();
    info.deviceName = name.str() == "0" ? NarrowString() : name;
    info.deviceNameFlag = 1;
  } else {
    info.deviceNameFlag = DeviceInfo::kFlagUnknown;
  }
}

// A failed query becomes kFlagUnknown instead of an error, so one unanswered flag does not end
// ReadDeviceInfo.
uint8_t LoggerSession::ReadFlag(LoggerCommand command, size_t field) {
  std::vector<NarrowString> reply;
  return RunCommand(command, &reply) == 0 ? FlagAbove0(reply[field]) : DeviceInfo::kFlagUnknown;
}

// Own-dialog models are passed over because their buzzer and vibration settings travel with the
// criteria profiles; WriteBuzzerAndVibration has the same exception.
void LoggerSession::ReadBuzzerAndVibration(DeviceInfo& info) {
  if (Has(kCapOwnDialog)) {
    return;
  }
  if (Has(kCapBuzzer)) {
    info.buzzerFlag = ReadFlag(C::kBuzzerQuery, 2);
  }
  if (Has(kCapVibration)) {
    info.vibrationFlag = ReadFlag(C::kVibrationQuery, 2);
  }
}

// Must run before the criteria are read: ReadDeviceInfo takes a rateSwitchFlag of 1 as a sign of
// fast logging.
void LoggerSession::ReadPwqo020ModeAndPoi(DeviceInfo& info) {
  if (Has(kCapPwqo020)) {
    std::vector<NarrowString> reply;
    if (RunCommand(C::kPwqo020Query, &reply) == 0) {
      info.pwqo020Values[0] = Int(reply[2]);
      info.pwqo020Values[1] = Int(reply[3]);
      // The reply has no on/off field, so the setting counts as on only when both values are
      // non-zero: 300 and 60 give 1, 300 and 0 give 0. WritePwqo020 switches it off by sending two
      // zeros.
      info.pwqo020Flag = info.pwqo020Values[0] != 0 && info.pwqo020Values[1] != 0 ? 1 : 0;
    } else {
      info.pwqo020Flag = DeviceInfo::kFlagUnknown;
    }
  }
  if (Has(kCapModeSwitch)) {
    info.rateSwitchFlag = ReadFlag(C::kModeQuery, 2);
  }
  if (Has(kCapPwqo005)) {
    info.poiButtonFlag = ReadFlag(C::kPoiButtonQuery, 2);
  }
}

// The old profiles are cleared only once a reply has come, so a failed query leaves them as they
// were. WriteDeviceConfig sends new profiles only if `present` was set here.
int LoggerSession::ReadCriteriaProfiles(DeviceInfo& info) {
  std::vector<NarrowString> reply;
  const int result = RunCommand(C::kCriteriaProfilesQuery, &reply);
  if (result == 0) {
    info.criteria.Clear();
    for (size_t i = 2; i < reply.size(); ++i) {
      ParseLogCriteria(info.criteria, reply[i].str());
    }
    info.criteria.present = 1;
  }
  return result;
}

// Needs flashSize_, so DetectFlashSize has to run first. DownloadLog builds its end address from
// the memory used and skips the whole read when the record count is 0. If only the count fails,
// the memory values stay filled in and the error is returned.
int LoggerSession::ReadMemoryUse(DeviceInfo& info) {
  std::vector<NarrowString> reply;
  int result = RunCommand(C::kMemoryUsedQuery, &reply);
  if (result == 0) {
    const uint32_t used = static_cast<uint32_t>(HexFieldToInt(reply[3]));
    info.memoryUsed = static_cast<int>(used);
    info.memoryUsedPercent = MemoryUsedPercent(used, flashSize_);
    result = RunCommand(C::kRecordCountQuery, &reply);
  }
  if (result == 0) {
    info.recordCount = HexFieldToInt(reply[3]);
  }
  return result;
}

// Checks everything that can be checked without the logger, then reads its present state for the
// callers to compare with. On failure it has already finished the progress, so a caller just
// returns; on success the caller has to finish it.
int LoggerSession::ReadBeforeWrite(const DeviceInfo& wanted, DeviceInfo& current, DeviceProgress& progress) {
  progress.Report(kProgressConfigure);
  int result = 0;
  if (Port() == nullptr || ModelRow() == nullptr) {
    result = 1;
  } else if (Has(kCapDeviceName) && !IsSafeSentenceValue(wanted.deviceName)) {
    // A name that could add fields or end the sentence never reaches the logger.
    result = kUnsafeText;
  } else {
    // The read reports to a progress of its own, so the bar of the write does not move with it.
    DeviceProgress silent;
    result = ReadDeviceInfo(current, silent);
  }
  if (result != 0) {
    Finish(progress, kProgressConfigure);
  }
  return result;
}

void LoggerSession::WriteBuzzerAndVibration(const DeviceInfo& wanted, const DeviceInfo& current) {
  if (Has(kCapOwnDialog)) {
    return;
  }
  // An unknown wish leaves the logger's setting alone. An unknown present state differs from any
  // known wish, so after a failed read the wanted value is sent.
  auto changed = [](uint8_t want, uint8_t have) { return want != DeviceInfo::kFlagUnknown && want != have; };
  if (Has(kCapBuzzer) && changed(wanted.buzzerFlag, current.buzzerFlag)) {
    RunCommand(C::kBuzzerSet, Body(C::kBuzzerSet, wanted.buzzerFlag == 1 ? 1 : 0));
  }
  if (Has(kCapVibration) && changed(wanted.vibrationFlag, current.vibrationFlag)) {
    RunCommand(C::kVibrationSet, Body(C::kVibrationSet, wanted.vibrationFlag == 1 ? 1 : 0));
  }
}

// Switched off, it sends 0,0 whatever values the settings hold, which ReadPwqo020ModeAndPoi reads
// back as off.
int LoggerSession::WritePwqo020(const DeviceInfo& wanted) {
  const bool on = wanted.pwqo020Flag == 1;
  return RunCommand(C::kPwqo020Set,
                    Body(C::kPwqo020Set, on ? wanted.pwqo020Values[0] : 0, on ? wanted.pwqo020Values[1] : 0));
}

// Sent whenever the wish is known, without a look at the present state; a failure does not show in
// the result of the configuration write.
void LoggerSession::WritePoiButton(const DeviceInfo& wanted) {
  if (Has(kCapPwqo005) && wanted.poiButtonFlag != DeviceInfo::kFlagUnknown) {
    RunCommand(C::kPoiButtonSet, Body(C::kPoiButtonSet, wanted.poiButtonFlag == 1 ? 1 : 0));
  }
}

// Returns whether a name was sent, not whether the logger took it: the caller uses this to decide
// if a hot start is still needed. The text has to have passed IsSafeSentenceValue, which
// ReadBeforeWrite sees to.
bool LoggerSession::WriteDeviceName(const DeviceInfo& wanted, const DeviceInfo& current, int waitMs) {
  if (!Has(kCapDeviceName) || wanted.deviceName.str() == current.deviceName.str()) {
    return false;
  }
  const std::string& text = wanted.deviceName.str();
  // An empty name goes out as one space, which ReadDeviceName trims back to empty. A longer one is
  // cut to its first 31 bytes, so of 40 characters in plain ASCII the last 9 are dropped.
  const std::string name = text.empty() ? std::string(" ") : text.substr(0, 31);
  SleepScaled(waitMs);
  RunCommand(C::kDeviceNameSet, Body(C::kDeviceNameSet, name.c_str()));
  return true;
}

// The name and most flags are optional: a failed query marks them unknown or leaves them, and the
// read goes on. From the flash size on, the steps build on each other and a failure skips those
// that follow, except for the fast-log flags. Each way out finishes the progress.
int LoggerSession::ReadDeviceInfo(DeviceInfo& info, DeviceProgress& progress) {
  progress.Report(kProgressReadStatus);
  const int start = progress.pos;
  const DeviceModelRow* row = ModelRow();
  if (Port() == nullptr || row == nullptr) {
    Finish(progress, kProgressReadStatus);
    return 1;
  }
  info.comPort = comPort_;
  info.modelId = modelId_;
  // WriteDeviceConfig and ResetDevice make the same test for these models; the three have to stay
  // alike.
  const bool dmW5300 = family_ == 5 && modelId_ >= 10 && modelId_ <= 12;
  std::vector<NarrowString> reply;
  int result = 0;

  ReadDeviceName(info);
  if (dmW5300) {
    if (QueryModelStatus(&reply) == 0) {
      info.statusFlag = FlagAbove0(reply[2]);
      info.buzzerFlag = FlagAbove0(reply[3]);
      info.w5300Flags[0] = FlagAbove0(reply[4]);
      // Each alarm takes two fields from field 5 on: alarm 0 has its threshold in 5 and its value
      // in 6, alarm 3 in 11 and 12. Its flag sits one place further in w5300Flags, since index 0
      // belongs to field 4.
      for (int i = 0; i < DeviceInfo::kAlarmCount; ++i) {
        info.alarms[i].threshold = ParseDouble(reply[5 + 2 * i].GetBuffer());
        info.alarms[i].value = Int(reply[6 + 2 * i]);
        // The reply has no on/off field for an alarm, so a threshold above 0 means on. The write
        // matches this by sending a threshold of "0" for an alarm that is off.
        info.w5300Flags[1 + i] = info.alarms[i].threshold > 0.0 ? 1 : 0;
      }
    } else {
      info.statusFlag = DeviceInfo::kFlagUnknown;
      info.buzzerFlag = DeviceInfo::kFlagUnknown;
      // WriteDeviceConfig passes over an alarm whose flag is unknown, so thresholds that were
      // never read are not written back.
      for (uint8_t& f : info.w5300Flags) {
        f = DeviceInfo::kFlagUnknown;
      }
      info.alarms[3].threshold = -1;
    }
    // One reply carries both flags here, and any non-zero value counts as on. Without an answer
    // both keep what they held.
    if (Has(kCapVibration) && RunCommand(C::kW5300VibrationQuery, &reply) == 0) {
      info.vibrationFlag = Int(reply[3]) != 0 ? 1 : 0;
      info.chargingVibrationFlag = Int(reply[4]) != 0 ? 1 : 0;
    }
  }
  ReadBuzzerAndVibration(info);
  if (modelId_ == 20) {
    // Unlike the other flag queries this one is required: without its answer the read ends with 2
    // and the steps below are skipped.
    if (RunCommand(C::kPy290Query11, &reply) == 0) {
      info.statusFlag = FlagAbove0(reply[3]);
    } else {
      result = 2;
    }
  }
  if (result == 0) {
    ReadPwqo020ModeAndPoi(info);
    if (Has(kCapEntryLists)) {
      info.entries.Clear();
      info.entries.present = 1;
      if (RunCommand(C::kEntryList14Query, &reply) == 0) {
        // Field 0 is left out and the rest put back into one comma-separated text, because the
        // entries span several fields.
        ParseDatedEntries(Join(reply, 1), info.entries);
      }
      if (RunCommand(C::kEntryList15Query, &reply) == 0) {
        ParseWeeklyEntries(Join(reply, 1), info.entries);
      }
    }
  }
  // Half of the span left at the start: from 10 with a maximum of 110 the bar goes to 60.
  progress.pos = start + (progress.max - start) / 2;
  progress.Report(kProgressReadStatus);

  if (result == 0) {
    // Has to come before ReadMemoryUse, which works out the percentage from the size found here;
    // the download also bounds its range with it.
    result = DetectFlashSize();
    if (result == 0) {
      int mask = 0;
      result = ReadLogFormat(&mask);
      if (result == 0) {
        info.logFormatMask = mask;
        // Bits 4, 5 and 17 are the 0x10, 0x20 and 0x20000 that WriteDeviceConfig always sets. A
        // mask of 0x3F gives height 1, speed 1 and rcr 0.
        info.heightFlag = (mask >> 4) & 1;
        info.speedFlag = (mask >> 5) & 1;
        info.rcrFlag = (mask >> 17) & 1;
      }
    }
  }
  if (result == 0) {
    result = ReadFirmwareRelease(&info.firmware);
  }
  // These models log by profiles, so the single time, distance and speed values below are neither
  // asked for nor filled in.
  if (result == 0 && Has(kCapOwnDialog)) {
    result = ReadCriteriaProfiles(info);
    if (result == 0) {
      if (modelId_ == 18) {
        info.fastLogFlag = RunCommand(C::kK41Query, &reply) == 0 ? FlagAbove0(reply[2]) : DeviceInfo::kFlagUnknown;
      }
    }
  } else if (result == 0) {
    if (Has(kCapAutoGear)) {
      result = RunCommand(C::kSmartLogQuery, &reply);
      if (result == 0) {
        info.smartLogFlag = FlagAbove0(reply[2]);
        info.smartLowSpeed = Int(reply[6]);
        info.smartHighSpeed = Int(reply[7]);
      }
    }
    // Kept as the logger sends them, in tenths of the units shown, because the fast-log test below
    // needs the value before it is divided.
    unsigned t = 0;
    unsigned d = 0;
    unsigned s = 0;
    if (result == 0) {
      // These models answer one query with all three values. WriteDeviceConfig picks the same
      // models for their own set commands.
      if (family_ == 5 && modelId_ >= 4 && modelId_ <= 6) {
        int ti = 0;
        int di = 0;
        int si = 0;
        result = QueryModelCriteria(&ti, &di, &si);
        t = static_cast<unsigned>(ti);
        d = static_cast<unsigned>(di);
        s = static_cast<unsigned>(si);
      } else {
        const C queries[] = {C::kLogByTimeQuery, C::kLogByDistanceQuery, C::kLogBySpeedQuery};
        unsigned* values[] = {&t, &d, &s};
        // Stops at the first failure; the conversion below is then skipped too, so info never gets
        // a partly read set of criteria.
        for (int i = 0; i < 3 && result == 0; ++i) {
          result = RunCommand(queries[i], &reply);
          if (result == 0) {
            *values[i] = static_cast<unsigned>(Int(reply[3]));
          }
        }
      }
    }
    if (result == 0) {
      // A raw time of 1 to 9 is less than one whole unit and would become 0 when divided by ten,
      // so it is taken as fast logging. WriteDeviceConfig switches fast logging on with a raw 2,
      // which lands here, while 50 is an ordinary 5.
      if ((t != 0 && t < 10) || info.rateSwitchFlag == 1) {
        info.logByTime = modelId_ == 20 ? static_cast<int>(t) : 0;
        info.fastLogFlag = 1;
      } else if (Has(kCapFastLog)) {
        if (modelId_ == 20) {
          if (RunCommand(C::kPy290Query7, &reply) == 0) {
            info.fastLogFlag = FlagAbove0(reply[3]);
          }
          info.logByTime = static_cast<int>(t);
        } else {
          info.fastLogFlag = 0;
          info.logByTime = static_cast<int>(t / 10);
        }
      } else {
        info.fastLogFlag = DeviceInfo::kFlagUnknown;
        info.logByTime = static_cast<int>(t / 10);
      }
      // Whole units only: a raw 105 becomes 10.
      info.logByDistance = static_cast<int>(d / 10);
      info.logBySpeed = static_cast<int>(s / 10);
    }
  }
  if (result == 0) {
    result = ReadMemoryUse(info);
    if (result == 0) {
      result = RunCommand(C::kRecordingMethodQuery, &reply);
    }
    if (result == 0) {
      // Only 1 means that the oldest records are overwritten; any other answer counts as stopping
      // when full. DownloadLog relies on this to decide whether an older lap may lie past the
      // write position.
      info.overwriteFlag = Int(reply[3]) == 1 ? 1 : 0;
    }
  }
  Finish(progress, kProgressReadStatus);
  return result;
}

// Reads the logger first and returns before anything is written if that fails. The log settings go
// first, then the flags, alarms and lists, and the device name or a hot start last, so that a
// restart comes after all the other writes.
int LoggerSession::WriteDeviceConfig(const DeviceInfo& wanted, DeviceProgress& progress) {
  DeviceInfo current;
  int result = ReadBeforeWrite(wanted, current, progress);
  if (result != 0) {
    return result;
  }
  constexpr uint8_t kUnknown = DeviceInfo::kFlagUnknown;
  auto changed = [](uint8_t want, uint8_t have) { return want != kUnknown && want != have; };
  // The models whose criteria ReadDeviceInfo gets through QueryModelCriteria; they are also
  // written through commands of their own.
  const bool criteriaByPwqo = family_ == 5 && modelId_ >= 4 && modelId_ <= 6;
  bool restart = false;

  // Steps that stop at the first failure; the model-specific writes below run in any case.
  auto settings = [&]() -> int {
    if (changed(wanted.overwriteFlag, current.overwriteFlag)) {
      int r = RunCommand(C::kRecordingMethodSet, Body(C::kRecordingMethodSet, wanted.overwriteFlag == 1 ? 1 : 2));
      if (r != 0) {
        return r;
      }
    }
    // A negative mask means no log format was chosen and leaves the logger's own. A wish of 0
    // still becomes 0x2003F, or 0x6003F with fast logging.
    if (wanted.logFormatMask >= 0) {
      // Time, fix, position, height, speed and the record reason are always logged; milliseconds too
      // where the model logs at 5 Hz.
      uint32_t mask =
          static_cast<uint32_t>(wanted.logFormatMask) | 0x1u | 0x2u | 0x4u | 0x8u | 0x10u | 0x20u | 0x20000u;
      if (Has(kCapFastLog)) {
        mask |= 0x40000u;
      }
      if (static_cast<int>(mask) != current.logFormatMask) {
        // The three bits of 0x1C000 go only together with 0x2000: 0x2403F is sent as 0x2003F.
        if ((mask & 0x2000u) == 0) {
          mask &= ~0x1C000u;
        }
        int r = WriteLogFormat(mask);
        if (r != 0) {
          return r;
        }
      }
    }
    // Each path through this block returns, so the profile write further down is reached by
    // own-dialog models only.
    if (!Has(kCapOwnDialog)) {
      if (Has(kCapAutoGear)) {
        if (wanted.smartLogFlag == kUnknown || wanted.smartLogFlag != current.smartLogFlag) {
          int r = RunCommand(C::kSmartLogSet2);
          if (r != 0) {
            return r;
          }
        }
        if (wanted.smartLogFlag == 1 &&
            (wanted.smartLowSpeed != current.smartLowSpeed || wanted.smartHighSpeed != current.smartHighSpeed)) {
          // New speeds end the settings here: the time, distance and speed criteria are not sent
          // in the same write.
          return RunCommand(C::kSmartLogSet3, Body(C::kSmartLogSet3, wanted.smartLowSpeed, wanted.smartHighSpeed));
        }
      }
      int t = wanted.logByTime;
      int d = wanted.logByDistance;
      int sp = wanted.logBySpeed;
      // Takes t, d and sp when it is called, not here, so the default times put into t further
      // down are the ones written.
      auto writeCriteria = [&]() -> int {
        const C pmtk[] = {C::kLogByTimeSet, C::kLogByDistanceSet, C::kLogBySpeedSet};
        const C pwqo[] = {C::kCriteriaTimeSet, C::kCriteriaDistanceSet, C::kCriteriaSpeedSet};
        const int values[] = {t, d, sp};
        const int have[] = {current.logByTime, current.logByDistance, current.logBySpeed};
        const int clamp[] = {999, 9999, 999};
        for (int i = 0; i < 3; ++i) {
          int v = values[i];
          // -1 leaves a criterion alone, and so does a value the logger already has. A 0 is sent
          // even when unchanged, because a time read as 0 can stand for a raw fast-log value.
          if (v == -1 || (v == have[i] && v != 0)) {
            continue;
          }
          // Other negative values and those too large become the limit: a time of 1200 turns into
          // 999 and goes out as 9990, while 5 goes out as 50.
          if (v < 0 || v > clamp[i]) {
            v = clamp[i];
          }
          const C c = criteriaByPwqo ? pwqo[i] : pmtk[i];
          int r = RunCommand(c, Body(c, v * 10));
          if (r != 0) {
            return r;
          }
        }
        return 0;
      };
      if (Has(kCapFastLog) && wanted.fastLogFlag == 1) {
        std::vector<std::pair<C, int>> chain;
        if (criteriaByPwqo) {
          if (!(modelId_ == 4 && current.rateSwitchFlag == 1)) {
            chain.emplace_back(C::kCriteriaTimeSet, 2);
          }
          chain.emplace_back(C::kCriteriaDistanceSet, 0);
          chain.emplace_back(C::kCriteriaSpeedSet, 0);
        } else if (modelId_ == 20) {
          chain = {{C::kPy290Set7, 1}, {C::kLogByTimeSet, 2}, {C::kLogByDistanceSet, 0}, {C::kLogBySpeedSet, 0}};
        }
        // A failure ends only this chain, not the write: the fix interval and the log time below
        // are still set.
        for (const auto& [c, v] : chain) {
          if (RunCommand(c, Body(c, v)) != 0) {
            break;
          }
        }
        std::vector<NarrowString> reply;
        int r = RunCommand(C::kFixIntervalQuery, &reply);
        if (r != 0) {
          return r;
        }
        // Five records a second need a fix at least each 200 ms, so a slower interval such as 1000
        // is brought down to 200 and a shorter one is kept.
        if (Int(reply[1]) > 200) {
          r = RunCommand(C::kFixIntervalSet, Body(C::kFixIntervalSet, 200));
          if (r != 0) {
            return r;
          }
        }
        // A raw 2, not multiplied by ten: being below 10, it is what ReadDeviceInfo recognises as
        // fast logging.
        return RunCommand(C::kLogByTimeSet, Body(C::kLogByTimeSet, 2));
      }
      if (Has(kCapFastLog)) {
        if (modelId_ == 20) {
          int r = RunCommand(C::kPy290Set7, Body(C::kPy290Set7, 0));
          // With fast logging off, all three are sent without a comparison, up to the first
          // failure. A time of 0 goes out as 50, the same as a time of 5.
          const std::pair<C, int> chain[] = {
              {C::kLogByTimeSet, t == 0 ? 50 : t * 10}, {C::kLogByDistanceSet, d * 10}, {C::kLogBySpeedSet, sp * 10}};
          for (const auto& [c, v] : chain) {
            if (r != 0) {
              break;
            }
            r = RunCommand(c, Body(c, v));
          }
          return r;
        }
        if (modelId_ == 21) {
          RunCommand(C::kFixIntervalSet, Body(C::kFixIntervalSet, 1000));
        }
        // With no criterion above 0 the logger would have nothing to log by, so a time of 5 is put
        // in, or 1 on models without fast logging. If the logger already has that time,
        // writeCriteria does not send it again.
        if (t <= 0 && d <= 0 && sp <= 0) {
          t = 5;
        }
        return writeCriteria();
      }
      if (t <= 0 && d <= 0 && sp <= 0) {
        t = 1;
      }
      return writeCriteria();
    }
    if (current.criteria.present == 1 && wanted.criteria.present == 1) {
      int r = WriteLogCriteria(wanted.criteria, Has(kCapBuzzer), Has(kCapVibration));
      // Set before the result is looked at, so the hot start follows even if the profiles were
      // only partly accepted.
      restart = true;
      if (r != 0) {
        return r;
      }
      if (modelId_ == 18 && changed(wanted.fastLogFlag, current.fastLogFlag)) {
        RunCommand(C::kK41Set, Body(C::kK41Set, wanted.fastLogFlag == 1 ? 1 : 0));
      }
    }
    return 0;
  };
  result = settings();

  if (family_ == 5 && modelId_ >= 10 && modelId_ <= 12) {
    const std::pair<C, std::pair<uint8_t, uint8_t>> flags[] = {
        {C::kW5300Set1, {wanted.statusFlag, current.statusFlag}},
        {C::kW5300Set2, {wanted.buzzerFlag, current.buzzerFlag}},
        {C::kW5300Set3, {wanted.w5300Flags[0], current.w5300Flags[0]}}};
    for (const auto& [c, f] : flags) {
      if (changed(f.first, f.second)) {
        RunCommand(c, Body(c, f.first == 1 ? 1 : 0));
      }
    }
    const C alarms[] = {C::kW5300Alarm4, C::kW5300Alarm5, C::kW5300Alarm6, C::kW5300Alarm7};
    // Alarms with a known flag are sent each time, changed or not. The command, the alarm and flag
    // 1 + i belong together by position, so their order has to match the one in ReadDeviceInfo.
    for (int i = 0; i < DeviceInfo::kAlarmCount; ++i) {
      const uint8_t flag = wanted.w5300Flags[1 + i];
      if (flag == kUnknown) {
        continue;
      }
      const DeviceInfo::Alarm& a = wanted.alarms[i];
      const std::string threshold =
          flag == 1 && a.threshold > 0.0 ? FormatNarrow("%.1f", a.threshold) : std::string("0");
      RunCommand(alarms[i], Body(alarms[i], threshold.c_str(), a.value));
    }
    // One command carries both flags, so it goes as soon as either is known, and an unknown one is
    // then sent as off.
    if (Has(kCapVibration) && !(wanted.vibrationFlag == kUnknown && wanted.chargingVibrationFlag == kUnknown)) {
      RunCommand(C::kW5300VibrationSet, Body(C::kW5300VibrationSet, wanted.vibrationFlag == 1 ? 1 : 0,
                                             wanted.chargingVibrationFlag == 1 ? 1 : 0));
    }
  } else {
    WriteBuzzerAndVibration(wanted, current);
    if (Has(kCapPwqo020) && wanted.pwqo020Flag != kUnknown) {
      result = WritePwqo020(wanted);
    }
    if (modelId_ == 20) {
      RunCommand(C::kPy290Set11, Body(C::kPy290Set11, wanted.statusFlag == 1 ? 1 : 0));
    }
  }
  WritePoiButton(wanted);
  if (Has(kCapEntryLists) && wanted.entries.present == 1) {
    RunCommand(C::kEntryList12Set, Body(C::kEntryList12Set, FormatDatedEntries(wanted.entries).c_str()));
    RunCommand(C::kEntryList13Set, Body(C::kEntryList13Set, FormatWeeklyEntries(wanted.entries).c_str()));
  }
  if (WriteDeviceName(wanted, current, 1000)) {
    // The name write restarts the logger's settings itself.
  } else if (restart) {
    // Needed only when profiles were sent and the name was not.
    RunCommand(C::kHotStart);
  }
  Finish(progress, kProgressConfigure);
  return result;
}

// The shared path of the three log-in operations. Nothing is sent if a text is empty or could
// break the sentence. An answer alone is not success: its field 3 has to hold the value the caller
// expects, otherwise the result is 2.
int LoggerSession::RunLogInCommand(LoggerCommand command, std::initializer_list<const NarrowString*> texts, int flag,
                                   int wantedField3, DeviceProgress& progress) {
  progress.Report(kProgressConfigure);
  int result = Port() != nullptr ? 0 : 1;
  std::vector<const char*> values;
  for (const NarrowString* text : texts) {
    if (text->IsEmpty()) {
      result = 1;
    } else if (result == 0 && !IsSafeSentenceValue(*text)) {
      // A comma or a line end in a name would add fields or whole commands to the sentence.
      result = kUnsafeText;
    }
    values.push_back(text->GetBuffer());
  }
  if (result == 0) {
    std::string body;
    // The default case reads four texts, so a new command with fewer needs a case of its own.
    switch (command) {
      case C::kLoginCheckSet:
        body = Body(command, values[0], values[1], flag);
        break;
      case C::kLoginVerify:
        body = Body(command, values[0], values[1]);
        break;
      default:
        body = Body(command, values[0], values[1], values[2], values[3]);
        break;
    }
    std::vector<NarrowString> reply;
    result = RunCommand(command, body, &reply);
    // The check command's field is reduced to 0 or 1 to compare with the wanted switch; the other
    // commands need the exact value, so a 2 does not count as 1.
    const int field3 =
        command == C::kLoginCheckSet ? (result == 0 ? FlagAbove0(reply[3]) : -1) : (result == 0 ? Int(reply[3]) : -1);
    if (result == 0 && field3 != wantedField3) {
      result = 2;
    }
  }
  Finish(progress, kProgressConfigure);
  return result;
}

int LoggerSession::SetPasswordCheck(const NarrowString& user, const NarrowString& password, bool on,
                                    DeviceProgress& progress) {
  // The logger has to answer with the state asked for: 1 after switching on, 0 after switching
  // off.
  return RunLogInCommand(C::kLoginCheckSet, {&user, &password}, on ? 1 : 0, on ? 1 : 0, progress);
}

int LoggerSession::VerifyPassword(const NarrowString& user, const NarrowString& password, DeviceProgress& progress) {
  return RunLogInCommand(C::kLoginVerify, {&user, &password}, 0, 1, progress);
}

int LoggerSession::ChangePassword(const NarrowString& oldUser, const NarrowString& oldPassword,
                                  const NarrowString& newUser, const NarrowString& newPassword,
                                  DeviceProgress& progress) {
  // The old pair comes before the new one; the sentence takes the four texts in this order.
  return RunLogInCommand(C::kLoginChange, {&oldUser, &oldPassword, &newUser, &newPassword}, 0, 1, progress);
}

// Waits in its own loop instead of through RunCommand, because an erase takes long: the bar moves,
// Cancel is read, and a refusal ends the wait early. Returns 0 when acknowledged, kEraseRefused,
// 12 after a Cancel and 2 at the time-out.
int LoggerSession::EraseLog(DeviceProgress& progress) {
  progress.Report(kProgressErase);
  if (Port() == nullptr) {
    Finish(progress, kProgressErase);
    return 1;
  }
  const LoggerCommandRow& row = CommandRow(C::kEraseLog);
  const std::string frame = BuildSentence(row.body);
  // The pending number is set before the sentence goes out, so that even an immediate answer finds
  // the command waiting for it.
  BeginCommand(row.pending);
  SendSentence(frame.c_str());
  const int64_t end = NowMs() + ScaledMs(row.timeoutMs);
  bool cancelled = false;
  // Ends on the acknowledgement, on a refusal, on Cancel (the logger then goes on erasing on its own)
  // or at the time-out.
  auto waiting = [&] {
    const int state = PendingState();
    return state != row.pending + 1 && state != kEraseFailedPending && NowMs() < end;
  };
  while (waiting()) {
    if (progress.pos < progress.max) {
      ++progress.pos;
    }
    if (!progress.Report(kProgressErase)) {
      cancelled = true;
      break;
    }
    // Progress is reported once per poll period, but the state is looked at about every 5 ms, so
    // an answer does not wait for the period to end.
    const int64_t stepEnd = NowMs() + ScaledMs(row.pollMs);
    while (waiting() && NowMs() < stepEnd) {
      UiYieldFor(ScaledMs(5));
    }
  }
  // Both are read before EndCommand closes the command. An acknowledgement that arrives together
  // with a Cancel still counts as a finished erase.
  const bool answered = PendingState() == row.pending + 1;
  const bool refused = PendingState() == kEraseFailedPending;
  EndCommand(nullptr);
  Finish(progress, kProgressErase);
  if (answered) {
    return 0;
  }
  if (refused) {
    return kEraseRefused;
  }
  return cancelled ? 12 : 2;
}

int LoggerSession::ResetDevice(DeviceProgress& progress) {
  progress.Report(kProgressErase);
  if (Port() == nullptr) {
    Finish(progress, kProgressErase);
    return 1;
  }
  int result = RunCommand(C::kResetLog);
  if (result == 0) {
    const bool dmW5300 = family_ == 5 && modelId_ >= 10 && modelId_ <= 12;
    // Sends the raw 99999 directly, without the limits and the factor of ten that
    // WriteDeviceConfig applies.
    auto fourDefaults = [this]() {
      int r = WriteLogFormat(0);
      for (C c : {C::kLogByTimeSet, C::kLogByDistanceSet, C::kLogBySpeedSet}) {
        r = RunCommand(c, Body(c, 99999));
      }
      return r;
    };
    // The order of the tests matters: the W5300 models and the own-dialog ones are taken out
    // first, and only the rest is sorted by family and model.
    if (dmW5300) {
      result = RunCommand(C::kW5300Apply);
    } else if (Has(kCapOwnDialog)) {
      result = RestoreDefaults();
    } else if (family_ == 3) {
      if (modelId_ >= 7 && modelId_ <= 9) {
        // These models keep their settings over a reset.
      } else if (modelId_ == 20) {
        result = RestoreDefaults();
      } else {
        result = fourDefaults();
      }
    } else if (family_ != 5) {
      result = fourDefaults();
    } else if (modelId_ == 4) {
      result = RestoreDefaults();
    } else {
      // The remaining family 5 models get the three criteria only; their log format is not
      // written.
      for (C c : {C::kLogByTimeSet, C::kLogByDistanceSet, C::kLogBySpeedSet}) {
        result = RunCommand(c, Body(c, 99999));
      }
    }
  }
  // Goes out even when the reset or the defaults failed, and its own outcome does not change the
  // result.
  RunCommand(C::kRestart);
  Finish(progress, kProgressErase);
  return result;
}

int LoggerSession::ReadReceiverSettings(GpsReceiverSettings& settings, DeviceProgress& progress) {
  progress.Report(kProgressReadStatus);
  if (Port() == nullptr) {
    Finish(progress, kProgressReadStatus);
    return 1;
  }
  NarrowString release;
  int result = ReadFirmwareRelease(&release);
  if (result == 0) {
    settings.firmwareRelease = release;
  }
  // This model is not asked: four sentence rates are filled in as 1, and the interval, the DGPS
  // mode and the other rates keep what the caller passed in.
  if (modelId_ == 20) {
    settings.rateRmc = 1;
    settings.rateGga = 1;
    settings.rateGsa = 1;
    settings.rateGsv = 1;
  } else {
    std::vector<NarrowString> reply;
    if (result == 0 && RunCommand(C::kFixIntervalQuery, &reply) == 0) {
      settings.fixIntervalMs = Int(reply[1]);
    }
    // Optional, like the fix interval: without an answer the setting keeps its old value.
    if (RunCommand(C::kDgpsModeQuery, &reply) == 0) {
      settings.dgpsMode = Int(reply[1]);
    }
    result = RunCommand(C::kOutputRatesQuery, &reply);
    // A reply that came but cannot be parsed is reported like a missing one.
    if (result == 0 && !ParseOutputRatesReply(reply, &settings)) {
      result = 2;
    }
  }
  Finish(progress, kProgressReadStatus);
  return result;
}

int LoggerSession::WriteReceiverSettings(const GpsReceiverSettings& settings, DeviceProgress& progress) {
  progress.Report(kProgressConfigure);
  if (Port() == nullptr) {
    Finish(progress, kProgressConfigure);
    return 1;
  }
  int result = 0;
  // Model 20 takes none of these settings, so for it the call succeeds without sending anything.
  // For the others the first failure stops the rest, and whatever its code, it is returned as 2.
  if (modelId_ != 20) {
    result = RunCommand(C::kFixIntervalSet, Body(C::kFixIntervalSet, settings.fixIntervalMs));
    if (result == 0) {
      result = RunCommand(C::kDgpsModeSet, Body(C::kDgpsModeSet, settings.dgpsMode));
    }
    if (result == 0) {
      // A single -1 asks for the default output. Otherwise the position of a field tells the
      // sentence it belongs to, so the eleven zeros have to stay: they keep ZDA and MCHN at
      // positions 17 and 18, counted from 0.
      const std::string rates =
          settings.restoreDefaultOutput == 1
              ? std::string("-1")
              : FormatNarrow("%d,%d,%d,%d,%d,%d,0,0,0,0,0,0,0,0,0,0,0,%d,%d", settings.rateGll, settings.rateRmc,
                             settings.rateVtg, settings.rateGga, settings.rateGsa, settings.rateGsv, settings.rateZda,
                             settings.rateMchn);
      result = RunCommand(C::kOutputRatesSet, Body(C::kOutputRatesSet, rates.c_str()));
    }
    if (result != 0) {
      result = 2;
    }
  }
  Finish(progress, kProgressConfigure);
  return result;
}

}  // namespace btd
