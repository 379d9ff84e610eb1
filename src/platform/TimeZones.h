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

// The TZI block of the row of GetMachineTimeZones() whose standard name is the given one, made without
// the whole list where it can be; false when no row has that name.
bool FindMachineTimeZoneTzi(const std::u16string& standardName, uint8_t* tzi);

// The zone id in force (TZ, else the system's setting), e.g. "America/Los_Angeles".
std::string GetCurrentTimeZoneId();

// The standard name of the current zone, as it appears in GetMachineTimeZones().
std::u16string GetCurrentTimeZoneStandardName();

}  // namespace btd
