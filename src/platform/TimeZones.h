#pragma once
// The machine's time-zone list as the Windows registry would show it, made from the system's zone data:
// one row per Windows zone name, with a display text and the 44-byte TZI block (Bias, StandardBias,
// DaylightBias, StandardDate, DaylightDate; biases in minutes, UTC = local time + bias).
#include <cstdint>
#include <string>
#include <vector>

namespace btd {

constexpr int kTziSize = 44;

struct MachineTimeZone {
  std::u16string keyName;       // the Windows zone name, e.g. "Pacific Standard Time"
  std::u16string display;       // e.g. "(UTC-08:00) Pacific Time (Los Angeles)"
  std::u16string standardName;  // the name GetCurrentTimeZoneStandardName gives for this zone
  uint8_t tzi[kTziSize] = {};
};

// Rows in key-name order. When the current zone has no Windows name, a row named by its own zone id is
// added so that the current zone is always in the list.
std::vector<MachineTimeZone> GetMachineTimeZones();

// The display text of the machine list's row of a standard name in a language (a locale name such as
// "de" or "pt_BR"; empty for English): its offset, then the zone's name from the system's zone data in
// that language, the fixed offsets' names from the string tables. Empty for a name the list lacks.
std::u16string LocalizedTimeZoneDisplay(const std::u16string& standardName, const std::string& localeName);

// The TZI block of the row of GetMachineTimeZones() whose standard name is the given one, made without
// the whole list where it can be; false when no row has that name.
bool FindMachineTimeZoneTzi(const std::u16string& standardName, uint8_t* tzi);

// A stretch of a zone's time: from fromUtc (seconds since 1970, UTC) on, until the next stretch, the
// zone's clocks run daylightSeconds ahead of its standard time (0 outside summer time).
struct ZoneDaylightSpan {
  int64_t fromUtc = 0;
  int daylightSeconds = 0;
};

// The summer-time stretches of the zone of a standard name from 1970 to 2100, by the system's zone
// data, sorted; the first starts at 1970. False when no row has that name.
bool GetZoneDaylightSpans(const std::u16string& standardName, std::vector<ZoneDaylightSpan>* spans);

// The zone id in force (TZ, else the system's setting), e.g. "America/Los_Angeles".
std::string GetCurrentTimeZoneId();

// True when the current zone keeps summer time by this year's rule (Berlin, New York; not Tokyo, UTC).
bool CurrentTimeZoneHasDaylightRule();

// The standard name of the current zone, as it appears in GetMachineTimeZones().
std::u16string GetCurrentTimeZoneStandardName();

}  // namespace btd
