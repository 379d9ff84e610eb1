#pragma once
// The machine's time-zone list, read from the registry's "Time Zones" key into rows.
#include <cstdint>
#include <vector>

namespace btd {

struct SYSTEMTIME {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// The 44-byte "TZI" value: biases in minutes, UTC = local time + bias.
struct REG_TZI_FORMAT {
  int32_t Bias = 0;
  int32_t StandardBias = 0;
  int32_t DaylightBias = 0;
  SYSTEMTIME StandardDate;
  SYSTEMTIME DaylightDate;
};

constexpr int kTziBytes = 44;
// Decodes the stored block field by field; false when it is shorter than 44 bytes.
bool DecodeTzi(const uint8_t* data, uint32_t size, REG_TZI_FORMAT* out);

struct TimeZoneEntry {
  char16_t display[255] = {};
  char16_t keyName[255] = {};
  char16_t standardName[256] = {};
  REG_TZI_FORMAT tzi;
};

extern const char16_t kTimeZonesKey[];  // under HKEY_LOCAL_MACHINE

class TimeZoneList {
 public:
  // Replaces the rows with the machine's list, in the registry's order; false (and no rows) when the
  // list cannot be opened. A zone without "Std" or a whole "TZI" block is left out.
  bool Load();
  // The first row whose standard name equals the text exactly (letter case counts); *tzi then points at
  // that row's block inside the list, else it is null.
  bool FindByStandardName(const char16_t* name, const REG_TZI_FORMAT** tzi) const;

  int GetSize() const { return static_cast<int>(rows.size()); }
  const TimeZoneEntry& operator[](int i) const { return rows[i]; }

  std::vector<TimeZoneEntry> rows;
};

}  // namespace btd
