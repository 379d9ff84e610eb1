/*
 * Converts between the texts of logger sentences and the values the program works with. Replies
 * come in as split fields or as one comma-joined text, which SplitItems cuts up again; the entry
 * lists and criteria profiles go out as text to be put into a command. Bad input is met in three
 * ways: a false result, an assumed flash size, or an entry left out while the rest is read.
 * Nothing is kept between calls, but dated entries depend on the local time zone.
 */
#include "device/link/LoggerReplyValues.h"

#include <ctime>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "device/records/DeviceEntryLists.h"
#include "device/records/EpoFile.h"
#include "device/records/EpoValidity.h"
#include "device/records/GpsReceiverSettings.h"
#include "device/records/LogCriteria.h"

namespace btd {

namespace {

// The result has at least one item, even for an empty text, so callers may read items[0]
// unchecked. Empty items are kept: "1,,2" gives three, which keeps the positions of the later
// ones.
std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    items.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) {
      return items;
    }
    start = comma + 1;
  }
}

long long IntOf(const std::string& s) { return ParseInt64(s.c_str()); }

// Seconds since 1970 of a local date and time; false when the C library cannot place it.
bool LocalToTime64(int year, int month, int day, int hour, int minute, int second, int64_t* out) {
  std::tm tm{};
  // The C library counts years from 1900 and months from 0.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out itself whether summer time applies on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime reports failure as -1. It carries values out of range over instead of failing, so month
  // 13 becomes January of the next year.
  if (t == static_cast<std::time_t>(-1)) {
    return false;
  }
  *out = static_cast<int64_t>(t);
  return true;
}

// A text that ends right after the firmware name gives 0.0 and so fails each version test.
double LeadingNumber(std::string_view text, size_t at) {
  if (at >= text.size()) {
    return 0.0;
  }
  return ParseDouble(std::string(text.substr(at)).c_str());
}

}  // namespace

bool ParseEpoStatusReply(const std::vector<NarrowString>& fields, EpoValidity* validity) {
  if (fields.size() < 6) {
    return false;
  }
  const long long sets = fields[1].ToInt();
  // A week has 604800 seconds. The week is widened before multiplying, because from week 3551 on
  // the product exceeds a signed 32-bit number.
  const int64_t start = kGpsEpochUnix + static_cast<int64_t>(fields[2].ToInt()) * 604800 + fields[3].ToInt();
  const int64_t end = kGpsEpochUnix + static_cast<int64_t>(fields[4].ToInt()) * 604800 + fields[5].ToInt();
  // The division drops an incomplete group of four: 30 sets give 7.
  validity->Set(static_cast<int>(sets / 4), start, end);
  return true;
}

int MemoryUsedPercent(uint32_t memoryUsed, uint32_t flashSize) {
  // A 4 MB flash has 64 sectors and so 4161536 usable bytes; 0x200000 bytes used are then 50
  // percent.
  const double space = static_cast<double>(flashSize / 0x10000) * 0xFE00;
  // A flash size below one sector leaves no space; it counts as full, which also avoids dividing
  // by zero.
  if (space <= 0.0) {
    return 100;
  }
  const double percent = static_cast<double>(memoryUsed) * 100.0 / space;
  // 99.2 becomes 100, while lower values are cut, so 50.4 becomes 50.
  return percent > 99.0 ? 100 : static_cast<int>(percent);
}

uint32_t FlashSizeFromId(std::string_view id) {
  // Characters 4-5 are the JEDEC capacity byte: 2^n bytes. Outside the sizes a logger carries the
  // 4 MB of the common part is assumed.
  if (id.size() < 6) {
    return kFlash4MB;
  }
  int n = 0;
  // Reads two hex digits in either case: "17" gives 23, and 2^23 is 8 MB. One character that is no
  // hex digit gives the assumed size.
  for (char c : id.substr(4, 2)) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    }
    if (digit < 0) {
      return kFlash4MB;
    }
    n = n * 16 + digit;
  }
  // The range runs from 64 KB to 16 MB and also keeps the shift within 32 bits.
  return n >= 0x10 && n <= 0x18 ? (1u << n) : kFlash4MB;
}

uint32_t FlashSizeFromIdVariant2(std::string_view id) {
  // The marks may stand anywhere in the text, unlike the fixed position FlashSizeFromId reads.
  return id.find("1C2017") != std::string_view::npos || id.find("20201710") != std::string_view::npos ? kFlash8MB
                                                                                                      : kFlash4MB;
}

uint32_t DownloadEndAddress(uint32_t memoryUsed, uint32_t flashSize) {
  // 0x12345 bytes used give sector 0x20000 and end 0x2FFFF. With 0x3F1234 used on 4 MB the sector
  // is 0x400000, so the end falls back to 0x3FFFFF, the last address of the flash.
  const uint32_t sector = (memoryUsed + 0xFFFEu) & 0xFFFF0000u;
  const uint32_t end = sector + 0xFFFFu;
  return end >= flashSize ? sector - 1u : end;
}

bool SupportsFastDownload(std::string_view firmware) {
  if (firmware.empty()) {
    return false;
  }
  // The first name found decides: a B-core_ below 1.1 is refused without trying the other names.
  // The offsets 7 and 6 are the lengths of the names.
  if (firmware.find("B-core_") != std::string_view::npos) {
    return LeadingNumber(firmware, 7) >= 1.1;
  }
  if (firmware.find("M-core_") != std::string_view::npos) {
    return LeadingNumber(firmware, 7) >= 2.0;
  }
  if (firmware.find("Mcore_") != std::string_view::npos) {
    return LeadingNumber(firmware, 6) >= 2.0;
  }
  return firmware.find("PY-290") != std::string_view::npos;
}

void ParseDatedEntries(std::string_view text, DeviceEntryLists& lists) {
  const std::vector<std::string> items = SplitItems(text);
  const long long count = IntOf(items[0]);
  // Reading stops at the stated count or at the last complete group of three, whichever comes
  // first: count 3 with seven items gives two entries.
  for (long long k = 0; k < count && static_cast<size_t>(3 * k + 3) < items.size(); ++k) {
    const long long date = IntOf(items[static_cast<size_t>(3 * k + 1)]);
    const long long time = IntOf(items[static_cast<size_t>(3 * k + 2)]);
    const long long value = IntOf(items[static_cast<size_t>(3 * k + 3)]);
    const long long year = date / 10000;
    if (year <= 2000 || year > 3000) {
      continue;
    }
    int64_t at = 0;
    // 20240315 splits into 2024, 3 and 15, and time 083000 into 8 and 30; the seconds are dropped.
    if (LocalToTime64(static_cast<int>(year), static_cast<int>(date % 10000 / 100), static_cast<int>(date % 100),
                      static_cast<int>(time / 10000 % 100), static_cast<int>(time % 10000 / 100), 0, &at)) {
      lists.AddDated(at, static_cast<int>(value));
    }
  }
}

void ParseWeeklyEntries(std::string_view text, DeviceEntryLists& lists) {
  const std::vector<std::string> items = SplitItems(text);
  // The leading number is not used here; the complete groups of three alone set how many entries
  // are read.
  for (size_t k = 0; 3 * k + 3 < items.size(); ++k) {
    uint8_t mask = 0;
    for (char c : items[3 * k + 1]) {
      if (c >= '0' && c <= '6') {
        // Each digit sets the bit of its day, so "135" gives 0x2A; a repeated digit changes
        // nothing.
        mask = static_cast<uint8_t>(mask | (1u << (c - '0')));
      }
    }
    if (mask == 0) {
      continue;
    }
    const long long hhmm = IntOf(items[3 * k + 2]);
    lists.AddWeekly(mask, static_cast<uint8_t>(hhmm / 100 % 256), static_cast<uint8_t>(hhmm % 100),
                    static_cast<int>(IntOf(items[3 * k + 3])));
  }
}

std::string FormatDatedEntries(const DeviceEntryLists& lists) {
  std::string out = FormatNarrow("%d", lists.GetDatedCount());
  for (const DatedEntry& e : lists.GetDated()) {
    TimeFields f{};
    if (!LocalTime64(e.time, &f)) {
      // An entry whose time cannot be converted is written with zeros, not skipped, so the count
      // already written stays right.
      f = TimeFields{};
    }
    out += FormatNarrow(",%4d%02d%02d,%02d%02d%02d,%d", f.year, f.month, f.day, f.hour, f.minute, f.second, e.value);
  }
  return out;
}

// The leading number is the sum of the days over the entries, not the number of entries: days
// "135" and "0" give 4. It is known only after the loop, so the entries are collected first.
std::string FormatWeeklyEntries(const DeviceEntryLists& lists) {
  std::string entries;
  int digits = 0;
  for (const WeeklyEntry& e : lists.GetWeekly()) {
    std::string days;
    for (int bit = 0; bit < 7; ++bit) {
      if (e.dayMask & (1u << bit)) {
        days.push_back(static_cast<char>('0' + bit));
      }
    }
    if (days.empty()) {
      continue;
    }
    digits += static_cast<int>(days.size());
    entries += FormatNarrow(",%s,%02d%02d,%d", days.c_str(), e.hour, e.minute, e.value);
  }
  return FormatNarrow("%d", digits) + entries;
}

std::string FormatLogCriteriaGroups(const LogCriteriaList& list, bool buzzerGroup, bool vibrationGroup) {
  std::string out;
  for (const LogCriteria& p : list.GetProfiles()) {
    out += ',';
    auto item = [&out](const char* letter, int value) {
      // -1 means not set, and the item is left out entirely, letter included.
      if (value != -1) {
        out += FormatNarrow("%s%d", letter, value);
      }
    };
    item("T", p.time);
    item("D", p.distance);
    item("S", p.speed);
    out += p.autoFlag == 1 ? "A1" : "A0";
    // -1 has to be tested before dividing, since -1 / 10 is 0 and would be written as L0. A value
    // of 125 is written as L12.
    item("L", p.lowSpeed == -1 ? -1 : p.lowSpeed / 10);
    item("H", p.highSpeed == -1 ? -1 : p.highSpeed / 10);
    item("LT", p.intervalLow);
    item("MT", p.intervalMid);
    item("HT", p.intervalHigh);
    if (buzzerGroup) {
      out += p.buzzerFlag == 1 ? "B1" : "B0";
    }
    if (vibrationGroup) {
      out += p.vibrationFlag == 1 ? "V1" : "V0";
    }
  }
  return out;
}

bool IsSafeSentenceValue(std::string_view text) {
  for (char c : text) {
    // Bytes from 0x80 up are allowed; without the unsigned cast they could be negative and fail
    // the test for control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ',' || c == '*' || c == '$' || u < 0x20 || u == 0x7F) {
      return false;
    }
  }
  return true;
}

bool ParseOutputRatesReply(const std::vector<NarrowString>& fields, GpsReceiverSettings* settings) {
  if (fields.size() < 20) {
    return false;
  }
  auto rate = [&](size_t i) { return static_cast<int>(ParseInt64(fields[i].GetBuffer())); };
  settings->rateGll = rate(1);
  settings->rateRmc = rate(2);
  settings->rateVtg = rate(3);
  settings->rateGga = rate(4);
  settings->rateGsa = rate(5);
  settings->rateGsv = rate(6);
  // Fields 7 to 17 are not read.
  settings->rateZda = rate(18);
  settings->rateMchn = rate(19);
  return true;
}

}  // namespace btd
