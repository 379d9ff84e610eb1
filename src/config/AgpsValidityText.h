#pragma once
// The assisted-GPS validity as the assisted-GPS dialog reads it from a drive and shows it. Times are
// seconds since 1970, UTC; they become local time only for display.
#include <cstdint>
#include <string>
#include <string_view>

namespace btd {

struct AgpsDriveValidity {
  bool supported = false;  // false when CONFIG/DEVICE.SYS is there but has no "AGPS:" line
  bool hasData = false;
  int64_t start = 0;
  int64_t end = 0;  // seven days after the start
};

// Reads the "AGPS:" line of the drive's CONFIG/DEVICE.SYS: "<GPS week>,<seconds of week>" of the data's
// start, "0000,000000" for none. A drive without the file is supported and has no data.
AgpsDriveValidity ReadDriveAgpsValidity(std::u16string_view driveRoot);
// The validity of one "AGPS:" value; a week outside 0 to 65535 or seconds outside 0 to 999999 count as
// no data.
AgpsDriveValidity ParseAgpsValue(std::u16string_view value);

struct AgpsValidityLines {
  std::u16string start;  // "Start Time: 2022/3/10 01:00"
  std::u16string end;
  std::u16string state;  // strings 396, 397 or 398
};

// The dialog's three lines at the time now (UTC seconds); the start and end shown in local time.
AgpsValidityLines FormatAgpsValidity(bool hasData, int64_t start, int64_t end, int64_t now);

}  // namespace btd
