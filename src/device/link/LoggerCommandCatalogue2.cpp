/*
 * Holds the second logger command set in a table with the same rows, order and row type as the
 * first, so code can switch sets without changing how it names commands. A command this set does
 * not use keeps its body text but has zero for its pending number, time-out and sends. Lookups go
 * by command through an array index, or by pending number through the search shared with the first
 * set. Pending numbers belong to one set only: 29 is kLoginCheckSet here but kCriteriaDistanceSet
 * in the first table, so a number must be looked up in the table its command came from.
 */
#include "device/link/LoggerCommandCatalogue2.h"

namespace btd {

namespace {

using C = LoggerCommand;
using S = ReplyShape;

// In the order of the enumeration. The log-in commands keep 29 to 37 and PMTK127 105, the numbers
// the device job waits for on this set.
const LoggerCommandRow kCatalogue2[] = {
    {C::kW5300Query, "PWQOW5300B,0", 1, 3000, 5, 3, "PWQOW5300B,0", S::kAtLeast, 13, 0, 0},
    {C::kW5300Set1, "PWQOW5300B,1,%d", 3, 2000, 5, 3, "PWQOW5300B,1", S::kAtLeast, 3, 0, 0},
    {C::kW5300Set2, "PWQOW5300B,2,%d", 5, 2000, 5, 3, "PWQOW5300B,2", S::kAtLeast, 3, 0, 0},
    {C::kW5300Set3, "PWQOW5300B,3,%d", 7, 2000, 5, 3, "PWQOW5300B,3", S::kAtLeast, 3, 0, 0},
    {C::kW5300Alarm4, "PWQOW5300B,4,%s,%d", 9, 2000, 5, 3, "PWQOW5300B,4", S::kAtLeast, 4, 0, 0},
    {C::kW5300Alarm5, "PWQOW5300B,5,%s,%d", 11, 2000, 5, 3, "PWQOW5300B,5", S::kAtLeast, 4, 0, 0},
    {C::kW5300Alarm6, "PWQOW5300B,6,%s,%d", 13, 2000, 5, 3, "PWQOW5300B,6", S::kAtLeast, 4, 0, 0},
    {C::kW5300Alarm7, "PWQOW5300B,7,%s,%d", 15, 2000, 5, 3, "PWQOW5300B,7", S::kAtLeast, 4, 0, 0},
    // Answered by PWQOW5300B,9 on this set.
    {C::kW5300VibrationQuery, "PWQOW5300B,8,0", 17, 2000, 5, 3, "PWQOW5300B,9", S::kAnything, 0, 0, 0},
    {C::kW5300VibrationSet, "PWQOW5300B,8,1,%d,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kW5300Apply, "PWQOW5300B,9", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kModeQuery, "PWQO000,MODE", 23, 2000, 5, 3, "PWQO001", S::kExactly, 3, 3, 0},
    {C::kModelCriteriaQuery, "PWQO000,W5200DN", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kCriteriaTimeSet, "PWQO182,SEC,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kCriteriaDistanceSet, "PWQO182,DIS,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kCriteriaSpeedSet, "PWQO182,SPD,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLoginCheckSet, "PWQO182,10,5,%s,%s,%d", 29, 4000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginCheckQuery, "PWQO182,10,6", 31, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginVerify, "PWQO182,10,1,%s,%s", 33, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginChange, "PWQO182,10,2,%s,%s,%s,%s", 35, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kLoginClearLog, "PWQO182,10,4", 37, 50000, 6, 3, "PWQO182", S::kAnything, 0, 0, 0},
    {C::kK41Query, "PWQOK41,0", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kK41Set, "PWQOK41,2,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kPy290Query7, "PWQO290,0,7", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kPy290Set7, "PWQO290,7,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kPy290Query11, "PWQO290,0,11", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kPy290Set11, "PWQO290,11,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kDeviceNameQuery, "PWQO002,2", 63, 2000, 5, 3, "PWQO002,0", S::kExactly, 3, 3, 0},
    {C::kDeviceNameSet, "PWQO002,1,%s", 65, 2000, 5, 3, "PWQO002,3", S::kAnything, 0, 0, 0},
    {C::kBuzzerQuery, "PWQO003,0", 67, 2000, 5, 3, "PWQO003", S::kExactly, 3, 3, 0},
    {C::kBuzzerSet, "PWQO003,2,%d", 69, 2000, 5, 3, "PWQO003", S::kAnything, 0, 0, 0},
    {C::kVibrationQuery, "PWQO004,0", 71, 2000, 5, 3, "PWQO004", S::kExactly, 3, 3, 0},
    {C::kVibrationSet, "PWQO004,2,%d", 73, 2000, 5, 3, "PWQO004", S::kAnything, 0, 0, 0},
    {C::kPwqo020Query, "PWQO020,0", 75, 2000, 5, 3, "PWQO020", S::kExactly, 4, 4, 0},
    {C::kPwqo020Set, "PWQO020,1,%d,%d", 77, 2000, 5, 3, "PWQO020", S::kAnything, 0, 0, 0},
    {C::kSmartLogQuery, "PWQO011,1", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kSmartLogSet2, "PWQO011,2", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kSmartLogSet3, "PWQO011,3,%d,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kEntryList14Query, "PWQO014", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kEntryList12Set, "PWQO012,%s", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kEntryList15Query, "PWQO015", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kEntryList13Set, "PWQO013,%s", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kSetLogging, "PWQO182,LOG,1,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kPoiButtonQuery, "PWQO005,1", 95, 2000, 5, 3, "PWQO005", S::kExactly, 3, 3, 0},
    {C::kPoiButtonSet, "PWQO005,2,%d", 97, 2000, 5, 3, "PWQO005", S::kAnything, 0, 0, 0},
    {C::kCriteriaProfilesQuery, "PWQOR27,0", 99, 3000, 5, 3, "PWQOR27", S::kAtLeast, 3, 0, 0},
    {C::kWriteLogCriteria, "PWQOR27,1%s", 101, 3000, 5, 3, "PWQOR27", S::kAnything, 0, 0, 0},
    {C::kRestoreDefaults, "PWQO999", 103, 5000, 6, 3, "PWQO999", S::kAnything, 0, 0, 0},
    {C::kReadFirmwareRelease, "PMTK605", 107, 1000, 5, 3, "PMTK705", S::kAtLeast, 2, 0, 0},
    {C::kFixIntervalQuery, "PMTK400", 109, 1000, 5, 3, "PMTK500", S::kAtLeast, 6, 0, 0},
    {C::kFixIntervalSet, "PMTK300,%d,0,0,0,0", 111, 1000, 5, 3, "PMTK001,300", S::kAnything, 0, 0, 0},
    {C::kDgpsModeQuery, "PMTK401", 113, 1000, 20, 3, "PMTK501", S::kAtLeast, 2, 0, 0},
    {C::kDgpsModeSet, "PMTK301,%d", 115, 1000, 5, 3, "PMTK001,301", S::kAnything, 0, 0, 0},
    {C::kOutputRatesQuery, "PMTK414", 117, 1000, 20, 3, "PMTK514", S::kAtLeast, 20, 0, 0},
    {C::kOutputRatesSet, "PMTK314,%s", 119, 1000, 5, 3, "PMTK001,314", S::kAnything, 0, 0, 0},
    {C::kQueryEpoStatus, "PMTK607", 121, 1000, 5, 3, "PMTK707", S::kAtLeast, 6, 0, 0},
    {C::kClearEpo, "PMTK127", 105, 10000, 400, 1, "PMTK001,127", S::kAnything, 0, 0, 0},
    {C::kLogByTimeSet, "PMTK182,1,3,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLogByDistanceSet, "PMTK182,1,4,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLogBySpeedSet, "PMTK182,1,5,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kRecordingMethodSet, "PMTK182,1,6,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kWriteLogFormat, "PMTK182,1,2,%s", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLogByTimeQuery, "PMTK182,2,3", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLogByDistanceQuery, "PMTK182,2,4", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLogBySpeedQuery, "PMTK182,2,5", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kRecordingMethodQuery, "PMTK182,2,6", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kReadLogFormat, "PMTK182,2,2", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kMemoryUsedQuery, "PWQO182,2,8", 27, 1000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kRecordCountQuery, "PWQO182,2,10", 39, 1000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kDetectFlashSize, "PWQO182,2,9", 25, 3000, 5, 3, "PWQO182", S::kExactly, 4, 4, 0},
    {C::kSetDeviceBaud, "PMTK182,14,%d", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    // Watched for 80 s in 400 ms steps.
    {C::kEraseLog, "PWQO182,6,1", 41, 80000, 400, 1, "PWQO001,182,3", S::kAnything, 0, 0, 0},
    {C::kResetLog, "PMTK182,9", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    // Completed at 44 (window full), 45 acknowledged with chunks missing.
    {C::kReadLogBlock, "PWQO182,7,%X,%X", 43, 12000, 5, 0, "PMTK001,182,7,3", S::kAnything, 0, 0, 0},
    // No restart or reset commands on this set.
    {C::kHotStart, "PMTK101", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kRestart, "PMTK103", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
    {C::kLogStatusQuery, "PMTK182,2,7", 0, 0, 0, 0, "", S::kAnything, 0, 0, 0},
};

// Both tables are measured against the same last enumerator, so a command added to the enumeration
// needs a row in each before the build passes. A command this set lacks still needs its row of
// zeros; leaving it out would move every later row one place down and break the index lookup. The
// order of the rows is not checked here, so a new row has to be placed by hand where its
// enumerator stands.
static_assert(sizeof kCatalogue2 / sizeof kCatalogue2[0] == static_cast<size_t>(C::kLogStatusQuery) + 1);

}  // namespace

// The span includes the zero rows, so code that walks it must test pending before treating a row
// as a usable command. ReplyFits is no help there: zero rows have the shape kAnything and accept
// whatever count they are given. sends is no test either, since kReadLogBlock also has 0 and is in
// use at pending 43.
std::span<const LoggerCommandRow> GetLoggerCommandCatalogue2() { return kCatalogue2; }

// A row comes back for each declared command, including those this set does not use, so a caller
// must look at pending before sending. kHotStart, for example, still returns the body "PMTK101",
// but with pending 0 and no sends, where the first set gives it one send and a 1000 ms wait. As in
// the first set, the index is not range-checked and the reference stays valid.
const LoggerCommandRow& GetLoggerCommand2(LoggerCommand command) { return kCatalogue2[static_cast<size_t>(command)]; }

// Finds the row by its waiting number, so 43 gives kReadLogBlock while its two outcomes, 44 and
// 45, give nullptr. Because 45 is taken as an outcome, it must not be given to a new row even
// though it is odd like the waiting numbers.
const LoggerCommandRow* FindLoggerCommand2ByPending(int pending) {
  // Zero is refused here as well as negative numbers, unlike in the first set, where no row has 0.
  // In this table many rows share it, and the search would return the first of them,
  // kW5300VibrationSet, for a link that is waiting for nothing.
  if (pending <= 0) {
    return nullptr;
  }
  // Nonzero numbers occur once in this table, so the first match is the only one. They do not rise
  // with the rows: kMemoryUsedQuery has 27 yet stands far below kLoginClearLog with 37, so the
  // search cannot stop early at a larger number.
  return FindRowByPending(kCatalogue2, pending);
}

}  // namespace btd
