#include "base/TimeZoneList.h"

#include <iterator>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace btd {

const char16_t kTimeZonesKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int32_t Long(const uint8_t* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(u);
}

SYSTEMTIME DecodeSystemTime(const uint8_t* p) {
  SYSTEMTIME t;
  t.wYear = Word(p);
  t.wMonth = Word(p + 2);
  t.wDayOfWeek = Word(p + 4);
  t.wDay = Word(p + 6);
  t.wHour = Word(p + 8);
  t.wMinute = Word(p + 10);
  t.wSecond = Word(p + 12);
  t.wMilliseconds = Word(p + 14);
  return t;
}

// Reads a text value into a fixed field, cut to fit and always terminated.
bool ReadZoneText(HKEY key, const char16_t* name, char16_t* field, size_t fieldChars) {
  uint32_t type = 0;
  uint32_t size = 0;
  if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  std::vector<uint8_t> data(size);
  if (RegQueryValueEx(key, name, &type, data.data(), &size) != ERROR_SUCCESS) {
    return false;
  }
  size_t n = 0;
  for (size_t i = 0; i + 1 < size && n + 1 < fieldChars; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      break;
    }
    field[n++] = c;
  }
  field[n] = 0;
  return true;
}

}  // namespace

bool DecodeTzi(const uint8_t* data, uint32_t size, REG_TZI_FORMAT* out) {
  if (!data || size < kTziBytes) {
    return false;
  }
  out->Bias = Long(data);
  out->StandardBias = Long(data + 4);
  out->DaylightBias = Long(data + 8);
  out->StandardDate = DecodeSystemTime(data + 12);
  out->DaylightDate = DecodeSystemTime(data + 28);
  return true;
}

bool TimeZoneList::Load() {
  rows.clear();
  HKEY zones = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTimeZonesKey, 0, KEY_ENUMERATE_SUB_KEYS, &zones) != ERROR_SUCCESS) {
    return false;
  }
  for (uint32_t index = 0;; ++index) {
    TimeZoneEntry row;
    uint32_t n = static_cast<uint32_t>(std::size(row.keyName));
    if (RegEnumKeyEx(zones, index, row.keyName, &n) != ERROR_SUCCESS) {
      break;
    }
    HKEY zone = nullptr;
    if (RegOpenKeyEx(zones, row.keyName, 0, KEY_QUERY_VALUE, &zone) != ERROR_SUCCESS) {
      continue;
    }
    ReadZoneText(zone, u"Display", row.display, std::size(row.display));
    bool hasStd = ReadZoneText(zone, u"Std", row.standardName, std::size(row.standardName));
    uint8_t tzi[kTziBytes];
    uint32_t type = 0;
    uint32_t size = sizeof tzi;
    bool hasTzi = RegQueryValueEx(zone, u"TZI", &type, tzi, &size) == ERROR_SUCCESS && type == REG_BINARY &&
                  DecodeTzi(tzi, size, &row.tzi);
    RegCloseKey(zone);
    if (hasStd && hasTzi) {
      rows.push_back(row);
    }
  }
  RegCloseKey(zones);
  return true;
}

bool TimeZoneList::FindByStandardName(const char16_t* name, const REG_TZI_FORMAT** tzi) const {
  if (tzi) {
    *tzi = nullptr;
  }
  if (!name) {
    return false;
  }
  for (const TimeZoneEntry& row : rows) {
    if (std::u16string_view(row.standardName) == std::u16string_view(name)) {
      if (tzi) {
        *tzi = &row.tzi;
      }
      return true;
    }
  }
  return false;
}

}  // namespace btd
