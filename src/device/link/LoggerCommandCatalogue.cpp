/*
 * Holds the first logger command set as one constant table and answers lookups on it. A caller
 * gets a row by command, which is a plain array index, or by pending number, which is a linear
 * search. The row then supplies the body to format, the waiting times and number of sends, and
 * ReplyFits judges the field count of the reply that came back. Nothing here changes after
 * start-up, so the lookups share no mutable state and need no order of calls. The row search is
 * shared with the second command set, which has a table of its own.
 */
#include "device/link/LoggerCommandCatalogue.h"

#include "base/Format.h"

namespace btd {

namespace {

using C = LoggerCommand;
using S = ReplyShape;

// Stands in the time-out column of rows that await no reply. Those rows also have an empty
// completedBy, and any waiting they need is in sleepAfterMs, as with the 3000 ms after
// kSetDeviceBaud.
constexpr int kNone = 0;

// Pending numbers that wait for a reply are odd and used once, which leaves the even number above
// each free for "answered": kModeQuery waits at 23 and is answered at 24. A new row must keep to
// this, or two commands would share a state. The completing text alone does not identify a
// command: the five PMTK182,1 set commands all complete on "PMTK001,182,1,3", so the pending
// number has to tell them apart. Time-outs count per send, so kLogByTimeSet with 1000 ms and 3
// sends can wait about 3 s in all. kWriteLogCriteria has no comma before its %s, so the value must
// bring its own.
const LoggerCommandRow kCatalogue[] = {
    {C::kW5300Query, "PWQOW5300B,0", 1, 3000, 5, 3, "PWQOW5300B,0", S::kAtLeast, 13, 0, 0},
    {C::kW5300Set1, "PWQOW5300B,1,%d", 3, 2000, 5, 3, "PWQOW5300B,1", S::kAtLeast, 3, 0, 0},
    {C::kW5300Set2, "PWQOW5300B,2,%d", 5, 2000, 5, 3, "PWQOW5300B,2", S::kAtLeast, 3, 0, 0},
    {C::kW5300Set3, "PWQOW5300B,3,%d", 7, 2000, 5, 3, "PWQOW5300B,3", S::kAtLeast, 3, 0, 0},
    {C::kW5300Alarm4, "PWQOW5300B,4,%s,%d", 9, 2000, 5, 3, "PWQOW5300B,4", S::kAtLeast, 4, 0, 0},
    {C::kW5300Alarm5, "PWQOW5300B,5,%s,%d", 11, 2000, 5, 3, "PWQOW5300B,5", S::kAtLeast, 4, 0, 0},
    {C::kW5300Alarm6, "PWQOW5300B,6,%s,%d", 13, 2000, 5, 3, "PWQOW5300B,6", S::kAtLeast, 4, 0, 0},
    {C::kW5300Alarm7, "PWQOW5300B,7,%s,%d", 15, 2000, 5, 3, "PWQOW5300B,7", S::kAtLeast, 4, 0, 0},
    {C::kW5300VibrationQuery, "PWQOW5300B,8,0", 17, 2000, 5, 3, "PWQOW5300B,8", S::kExactly, 5, 5, 0},
    {C::kW5300VibrationSet, "PWQOW5300B,8,1,%d,%d", 19, 2000, 5, 3, "PWQOW5300B,8", S::kAnything, 0, 0, 0},
    {C::kW5300Apply, "PWQOW5300B,9", 21, 3000, 5, 3, "PWQOW5300B,9", S::kAnything, 0, 0, 0},
    {C::kModeQuery, "PWQO000,MODE", 23, 2000, 5, 3, "PWQO001", S::kExactly, 3, 3, 0},
    {C::kModelCriteriaQuery, "PWQO000,W5200DN", 25, 2000, 100, 3, "PWQO001", S::kExactly, 8, 8, 0},
    {C::kCriteriaTimeSet, "PWQO182,SEC,%d", 27, 2000, 5, 3, "PWQO182", S::kAnything, 0, 0, 0},
    {C::kCriteriaDistanceSet, "PWQO182,DIS,%d", 29, 2000, 5, 3, "PWQO182", S::kAnything, 0, 0, 0},
    {C::kCriteriaSpeedSet, "PWQO182,SPD,%d", 31, 2000, 5, 3, "PWQO182", S::kAnything, 0, 0, 0},
    {C::kLoginCheckSet, "PWQO182,10,5,%s,%s,%d", 33, 4000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginCheckQuery, "PWQO182,10,6", 35, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginVerify, "PWQO182,10,1,%s,%s", 37, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginChange, "PWQO182,10,2,%s,%s,%s,%s", 39, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginClearLog, "PWQO182,10,4", 41, 60000, 6, 3, "PWQO182", S::kAnything, 0, 0, 0},
    {C::kK41Query, "PWQOK41,0", 43, 2000, 5, 3, "PWQOK41", S::kExactly, 3, 3, 0},
    {C::kK41Set, "PWQOK41,2,%d", 45, 2000, 5, 3, "PWQOK41", S::kAnything, 0, 0, 0},
    {C::kPy290Query7, "PWQO290,0,7", 51, 2000, 5, 3, "PWQO290", S::kExactly, 4, 4, 0},
    {C::kPy290Set7, "PWQO290,7,%d", 53, 2000, 5, 3, "PWQO290", S::kAnything, 0, 0, 0},
    {C::kPy290Query11, "PWQO290,0,11", 55, 2000, 5, 3, "PWQO290", S::kExactly, 4, 4, 0},
    {C::kPy290Set11, "PWQO290,11,%d", 57, 2000, 5, 3, "PWQO290", S::kAnything, 0, 0, 0},
    {C::kDeviceNameQuery, "PWQO002,2", 63, 2000, 5, 3, "PWQO002,0", S::kExactly, 3, 3, 0},
    {C::kDeviceNameSet, "PWQO002,1,%s", 65, 2000, 5, 3, "PWQO002,3", S::kAnything, 0, 0, 0},
    {C::kBuzzerQuery, "PWQO003,0", 67, 2000, 5, 3, "PWQO003", S::kExactly, 3, 3, 0},
    {C::kBuzzerSet, "PWQO003,2,%d", 69, 2000, 5, 3, "PWQO003", S::kAnything, 0, 0, 0},
    {C::kVibrationQuery, "PWQO004,0", 71, 2000, 5, 3, "PWQO004", S::kExactly, 3, 3, 0},
    {C::kVibrationSet, "PWQO004,2,%d", 73, 2000, 5, 3, "PWQO004", S::kAnything, 0, 0, 0},
    {C::kPwqo020Query, "PWQO020,0", 75, 2000, 5, 3, "PWQO020", S::kExactly, 4, 4, 0},
    {C::kPwqo020Set, "PWQO020,1,%d,%d", 77, 2000, 5, 3, "PWQO020", S::kAnything, 0, 0, 0},
    {C::kSmartLogQuery, "PWQO011,1", 79, 2000, 5, 3, "PWQO011,1", S::kAtLeast, 8, 0, 0},
    {C::kSmartLogSet2, "PWQO011,2", 81, 2000, 5, 3, "PWQO011,2", S::kAnything, 0, 0, 0},
    {C::kSmartLogSet3, "PWQO011,3,%d,%d", 83, 2000, 5, 3, "PWQO011,3", S::kAnything, 0, 0, 0},
    {C::kEntryList14Query, "PWQO014", 85, 4000, 5, 3, "PWQO014", S::kBetween, 2, 11, 0},
    {C::kEntryList12Set, "PWQO012,%s", 87, 2000, 5, 3, "PWQO012", S::kAnything, 0, 0, 0},
    {C::kEntryList15Query, "PWQO015", 89, 4000, 5, 3, "PWQO015", S::kAtLeast, 2, 0, 0},
    {C::kEntryList13Set, "PWQO013,%s", 91, 2000, 5, 3, "PWQO013", S::kAnything, 0, 0, 0},
    {C::kSetLogging, "PWQO182,LOG,1,%d", 93, 2000, 5, 3, "PWQO182", S::kAnything, 0, 0, 0},
    {C::kPoiButtonQuery, "PWQO005,1", 95, 2000, 5, 3, "PWQO005", S::kExactly, 3, 3, 0},
    {C::kPoiButtonSet, "PWQO005,2,%d", 97, 2000, 5, 3, "PWQO005", S::kAnything, 0, 0, 0},
    {C::kCriteriaProfilesQuery, "PWQOR27,0", 99, 3000, 5, 3, "PWQOR27", S::kAtLeast, 3, 0, 0},
    {C::kWriteLogCriteria, "PWQOR27,1%s", 101, 3000, 5, 3, "PWQOR27", S::kAnything, 0, 0, 0},
    {C::kRestoreDefaults, "PWQO999", 103, 5000, 6, 3, "PWQO999", S::kAnything, 0, 0, 0},
    {C::kReadFirmwareRelease, "PMTK605", 105, 5000, 5, 3, "PMTK705", S::kAtLeast, 2, 0, 0},
    {C::kFixIntervalQuery, "PMTK400", 107, 1000, 5, 3, "PMTK500", S::kAtLeast, 6, 0, 0},
    {C::kFixIntervalSet, "PMTK300,%d,0,0,0,0", 109, 1000, 5, 3, "PMTK001,300", S::kAnything, 0, 0, 0},
    {C::kDgpsModeQuery, "PMTK401", 111, 1000, 20, 3, "PMTK501", S::kAtLeast, 2, 0, 0},
    {C::kDgpsModeSet, "PMTK301,%d", 113, 1000, 5, 3, "PMTK001,301", S::kAnything, 0, 0, 0},
    {C::kOutputRatesQuery, "PMTK414", 115, 1000, 20, 3, "PMTK514", S::kAtLeast, 20, 0, 0},
    {C::kOutputRatesSet, "PMTK314,%s", 117, 1000, 5, 3, "PMTK001,314", S::kAnything, 0, 0, 0},
    {C::kQueryEpoStatus, "PMTK607", 119, 1000, 5, 3, "PMTK707", S::kAtLeast, 6, 0, 0},
    // Sent once and watched for 10 s in 400 ms steps.
    {C::kClearEpo, "PMTK127", 121, 10000, 400, 1, "PMTK001,127", S::kAnything, 0, 0, 0},
    {C::kLogByTimeSet, "PMTK182,1,3,%d", 125, 1000, 5, 3, "PMTK001,182,1,3", S::kAnything, 0, 0, 0},
    {C::kLogByDistanceSet, "PMTK182,1,4,%d", 127, 1000, 5, 3, "PMTK001,182,1,3", S::kAnything, 0, 0, 0},
    {C::kLogBySpeedSet, "PMTK182,1,5,%d", 129, 1000, 5, 3, "PMTK001,182,1,3", S::kAnything, 0, 0, 0},
    {C::kRecordingMethodSet, "PMTK182,1,6,%d", 131, 1000, 5, 3, "PMTK001,182,1,3", S::kAnything, 0, 0, 0},
    {C::kWriteLogFormat, "PMTK182,1,2,%s", 133, 1000, 5, 3, "PMTK001,182,1,3", S::kAnything, 0, 0, 0},
    {C::kLogByTimeQuery, "PMTK182,2,3", 135, 1000, 5, 3, "PMTK182,3,3", S::kExactly, 4, 4, 0},
    {C::kLogByDistanceQuery, "PMTK182,2,4", 137, 1000, 5, 3, "PMTK182,3,4", S::kExactly, 4, 4, 0},
    {C::kLogBySpeedQuery, "PMTK182,2,5", 139, 1000, 5, 3, "PMTK182,3,5", S::kExactly, 4, 4, 0},
    {C::kRecordingMethodQuery, "PMTK182,2,6", 141, 1000, 5, 3, "PMTK182,3,6", S::kExactly, 4, 4, 0},
    {C::kReadLogFormat, "PMTK182,2,2", 143, 1000, 5, 3, "PMTK182,3,2", S::kExactly, 4, 4, 0},
    {C::kMemoryUsedQuery, "PMTK182,2,8", 145, 1000, 5, 3, "PMTK182,3,8", S::kExactly, 4, 4, 0},
    {C::kRecordCountQuery, "PMTK182,2,10", 147, 1000, 5, 3, "PMTK182,3,10", S::kExactly, 4, 4, 0},
    {C::kDetectFlashSize, "PMTK182,2,9", 149, 1000, 5, 3, "PMTK182,3,9", S::kExactly, 4, 4, 0},
    {C::kSetDeviceBaud, "PMTK182,14,%d", 153, kNone, 0, 1, "", S::kAnything, 0, 0, 3000},
    {C::kEraseLog, "PMTK182,6,1", 155, 100000, 800, 1, "PMTK001,182,6,3", S::kAnything, 0, 0, 0},
    {C::kResetLog, "PMTK182,9", 157, 100000, 20, 1, "PMTK001,182,9,3", S::kAnything, 0, 0, 0},
    // Addresses and lengths in upper-case hexadecimal; resends follow the block read's own rule.
    {C::kReadLogBlock, "PMTK182,7,%X,%X", 159, 12000, 5, 0, "PMTK001,182,7,3", S::kAnything, 0, 0, 0},
    {C::kHotStart, "PMTK101", -1, kNone, 0, 1, "", S::kAnything, 0, 0, 1000},
    {C::kRestart, "PMTK103", -1, kNone, 0, 1, "", S::kAnything, 0, 0, 0},
    // The logging state (bit 1: logging), read back after a download has resumed logging.
    {C::kLogStatusQuery, "PMTK182,2,7", 151, 1000, 5, 3, "PMTK182,3,7", S::kExactly, 4, 4, 0},
};

// Stops the build when a row is missing or surplus, which would shift the index lookup or run it
// past the end. It compares counts only: two swapped rows still compile and would send the wrong
// command. An enumerator added after kLogStatusQuery must also replace it here.
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == static_cast<size_t>(C::kLogStatusQuery) + 1);

}  // namespace

// The count includes the sentence name as field 0, so "PMTK182,3,3" plus one value makes the 4
// that kLogByTimeQuery demands. Callers that read values by index depend on this check, since a
// shorter reply lacks the later fields.
bool LoggerCommandRow::ReplyFits(int fieldCount) const {
  switch (shape) {
    case ReplyShape::kAnything:
      return true;
    case ReplyShape::kExactly:
      // maxFields is not consulted here or for kAtLeast, where the table leaves it at 0; it counts
      // for kBetween alone.
      return fieldCount == minFields;
    case ReplyShape::kAtLeast:
      return fieldCount >= minFields;
    case ReplyShape::kBetween:
      // Both ends are included: kEntryList14Query takes 2 to 11 fields, so 11 fits and 12 does
      // not.
      return fieldCount >= minFields && fieldCount <= maxFields;
  }
  // Reached only when shape holds a value outside the four enumerators; such a row accepts no
  // reply.
  return false;
}

// The span covers the static table, so it stays valid for the life of the program, and its
// positions equal the enumerator values.
std::span<const LoggerCommandRow> GetLoggerCommandCatalogue() { return kCatalogue; }

// The command must be a declared enumerator, since the index is not range-checked. The reference
// points into the static table and may be kept.
const LoggerCommandRow& GetLoggerCommand(LoggerCommand command) {
  // The rows are in the order of the enumeration.
  return kCatalogue[static_cast<size_t>(command)];
}

const LoggerCommandRow* FindLoggerCommandByPending(int pending) {
  // kHotStart and kRestart carry -1 because they await no reply. Without this test a search for -1
  // would return kHotStart as if it were waiting.
  if (pending < 0) {
    return nullptr;
  }
  return FindRowByPending(kCatalogue, pending);
}

// Returns a pointer into the caller's table, so it lives as long as that table does. The match is
// on the waiting number itself: looking up 24 in the first table gives nullptr although 23 is
// kModeQuery. An empty span gives nullptr too.
const LoggerCommandRow* FindRowByPending(std::span<const LoggerCommandRow> rows, int pending) {
  for (const LoggerCommandRow& row : rows) {
    if (row.pending == pending) {
      return &row;
    }
  }
  return nullptr;
}

// The result is text, ready for a %s such as the one in kWriteLogFormat. Zero needs its own branch
// because the format would give four zeros and the logger's form has five.
std::string FormatLogFormatMask(unsigned mask) {
  if (mask == 0) {
    return "00000";
  }
  // Four is the minimum width, not a limit: 0x3F gives "003F", while 0x12345 keeps all five
  // digits.
  return FormatNarrow("%04X", mask);
}

}  // namespace btd
