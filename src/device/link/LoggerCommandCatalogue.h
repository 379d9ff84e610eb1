#pragma once
// The commands of the variant-1 logger command set: body, the pending number that waits for the
// reply (answered at pending + 1), time-out, poll step, sends, the reply that completes the command
// and the shape that reply must have. The command link and the logger emulator both read it.
#include <span>
#include <string>

namespace btd {

enum class LoggerCommand {
  kW5300Query,
  kW5300Set1,
  kW5300Set2,
  kW5300Set3,
  kW5300Alarm4,
  kW5300Alarm5,
  kW5300Alarm6,
  kW5300Alarm7,
  kW5300VibrationQuery,
  kW5300VibrationSet,
  kW5300Apply,
  kModeQuery,
  kModelCriteriaQuery,
  kCriteriaTimeSet,
  kCriteriaDistanceSet,
  kCriteriaSpeedSet,
  kLoginCheckSet,
  kLoginCheckQuery,
  kLoginVerify,
  kLoginChange,
  kLoginClearLog,
  kK41Query,
  kK41Set,
  kPy290Query7,
  kPy290Set7,
  kPy290Query11,
  kPy290Set11,
  kDeviceNameQuery,
  kDeviceNameSet,
  kBuzzerQuery,
  kBuzzerSet,
  kVibrationQuery,
  kVibrationSet,
  kPwqo020Query,
  kPwqo020Set,
  kSmartLogQuery,
  kSmartLogSet2,
  kSmartLogSet3,
  kEntryList14Query,
  kEntryList12Set,
  kEntryList15Query,
  kEntryList13Set,
  kSetLogging,
  kPoiButtonQuery,
  kPoiButtonSet,
  kCriteriaProfilesQuery,
  kWriteLogCriteria,
  kRestoreDefaults,
  kReadFirmwareRelease,
  kFixIntervalQuery,
  kFixIntervalSet,
  kDgpsModeQuery,
  kDgpsModeSet,
  kOutputRatesQuery,
  kOutputRatesSet,
  kQueryEpoStatus,
  kClearEpo,
  kLogByTimeSet,
  kLogByDistanceSet,
  kLogBySpeedSet,
  kRecordingMethodSet,
  kWriteLogFormat,
  kLogByTimeQuery,
  kLogByDistanceQuery,
  kLogBySpeedQuery,
  kRecordingMethodQuery,
  kReadLogFormat,
  kMemoryUsedQuery,
  kRecordCountQuery,
  kDetectFlashSize,
  kSetDeviceBaud,
  kEraseLog,
  kResetLog,
  kReadLogBlock,
  kHotStart,
  kRestart,
  kLogStatusQuery,
};

// What the saved reply must hold (field 0 is the sentence name).
enum class ReplyShape { kAnything, kExactly, kAtLeast, kBetween };

struct LoggerCommandRow {
  LoggerCommand command;
  // Body as a Format.h format; "%s" takes a value the caller has formatted already.
  const char* body;
  int pending;    // N, answered at N + 1; -1 for a command without a reply
  int timeoutMs;  // per send; 0 when no reply is awaited
  int pollMs;
  int sends;                // at most; 0 when the command has a retry rule of its own (block read)
  const char* completedBy;  // fields of the completing reply, "" for none
  ReplyShape shape;
  int minFields;
  int maxFields;
  int sleepAfterMs;  // fixed wait after sending a command that gets no reply
  // True when the saved reply has the shape the command takes its values from.
  bool ReplyFits(int fieldCount) const;
};

std::span<const LoggerCommandRow> GetLoggerCommandCatalogue();
const LoggerCommandRow& GetLoggerCommand(LoggerCommand command);
// The row waiting at that pending number; nullptr when none does.
const LoggerCommandRow* FindLoggerCommandByPending(int pending);
// The first row of the table with that pending number; nullptr when none has it.
const LoggerCommandRow* FindRowByPending(std::span<const LoggerCommandRow> rows, int pending);

// The log-format mask as the logger reads it: four upper-case hexadecimal digits, the text "00000"
// for 0.
std::string FormatLogFormatMask(unsigned mask);

}  // namespace btd
