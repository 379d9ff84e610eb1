#pragma once
// Values the logger link reads from replies and writes into sentences, as pure functions: the EPO
// status, memory use, flash size, the download's end address and fast-download test, the entry
// lists' text forms, the criteria profiles' write form and the check of texts sent in a sentence.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/NarrowString.h"

namespace btd {

class DeviceEntryLists;
class EpoValidity;
class LogCriteriaList;
struct GpsReceiverSettings;

inline constexpr uint32_t kFlash4MB = 0x400000;
inline constexpr uint32_t kFlash8MB = 0x800000;

// PMTK707: sets, then week and seconds of week of the first and of the last set. False (validity
// untouched) with fewer than 6 fields. Times count from the GPS epoch in UTC.
bool ParseEpoStatusReply(const std::vector<NarrowString>& fields, EpoValidity* validity);

// PMTK514: the output rates of GLL, RMC, VTG, GGA, GSA, GSV (fields 1 to 6), ZDA (18) and MCHN (19).
// False (settings untouched) with fewer than 20 fields.
bool ParseOutputRatesReply(const std::vector<NarrowString>& fields, GpsReceiverSettings* settings);

// Percent of the flash's record space in use: 0xFE00 usable bytes per 64 KB sector; above 99 is 100.
int MemoryUsedPercent(uint32_t memoryUsed, uint32_t flashSize);
// The flash identification of PMTK182,3,9: its characters 4 and 5 are the JEDEC capacity byte n,
// 2^n bytes for n from 0x10 to 0x18; 4 MB for any other text.
uint32_t FlashSizeFromId(std::string_view id);
// The variant-2 identification of PWQO182,2,9: 8 MB when it holds "1C2017" or "20201710".
uint32_t FlashSizeFromIdVariant2(std::string_view id);
// Last address a download reads: memory used + 0xFFFE rounded down to a sector, plus one more sector
// unless that reaches the end of the flash.
uint32_t DownloadEndAddress(uint32_t memoryUsed, uint32_t flashSize);
// Whether the firmware downloads at a raised line rate (B-core_ from 1.1, M-core_ / Mcore_ from 2.0,
// the PY-290).
bool SupportsFastDownload(std::string_view firmware);

// PWQO014, fields 1 onward joined with ",": the count, then date yyyymmdd, time hhmmss and value per
// entry; entries not after 2000 are dropped. Times are local.
void ParseDatedEntries(std::string_view text, DeviceEntryLists& lists);
// PWQO015, fields 1 onward: weekday digits 0 to 6, time hhmm and value per entry; empty day masks
// are dropped.
void ParseWeeklyEntries(std::string_view text, DeviceEntryLists& lists);
// The PWQO012 and PWQO013 value texts.
std::string FormatDatedEntries(const DeviceEntryLists& lists);
std::string FormatWeeklyEntries(const DeviceEntryLists& lists);

// The profiles after PWQOR27,1: ",T..D..S..A.L..H..LT..MT..HT.." per profile, with the B and V items
// only for the groups the model has.
std::string FormatLogCriteriaGroups(const LogCriteriaList& list, bool buzzerGroup, bool vibrationGroup);

// A text that may go into a sentence as one value: no ',', '*', '$' and no control characters, so it
// can neither add fields nor end the sentence.
bool IsSafeSentenceValue(std::string_view text);

}  // namespace btd
