#include "base/SettingsStore.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/CRegistry.h"
#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "platform/TimeZones.h"

namespace btd {

const char16_t kOptionsSettingKey[] = u"Software\\Halvex-Tech Applications\\lumaTrove\\OptionsSetting";

namespace {

constexpr REGSAM kOptionAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

std::u16string OptionsPath(const char16_t* sub) {
  std::u16string path = kOptionsSettingKey;
  if (sub) {
    path += u"\\";
    path += sub;
  }
  return path;
}

std::u16string ProfilePath(int n) { return OptionsPath(u"GPSLogOptions") + u"\\" + FormatWide(u"%d", n); }

// The grid's key path ends with a backslash: the settings files name the key that way.
std::u16string GridTermsPath() { return OptionsPath(u"WpGridListTerm") + u"\\"; }

std::u16string GridTermName(int n) { return FormatWide(u"%s%d", u"WpGridListTerm_", n); }

// Decimal text as the options store it: leading white space, a sign, digits up to the first other
// character; no digits give 0.
int DecimalOf(const char16_t* text) {
  long long v = ParseInt64(text);
  if (v > INT32_MAX) {
    return INT32_MAX;
  }
  if (v < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int>(v);
}

// The number of an entry without looking at whether it exists: texts and binary texts as decimal, a
// DWORD as its number, anything else 0.
int EntryNumber(CRegEntry* entry) {
  switch (entry->type) {
    case REG_SZ:
    case REG_BINARY:
      return DecimalOf(entry->GetString());
    case REG_DWORD:
      return static_cast<int>(entry->GetNumber());
    default:
      return 0;
  }
}

int ReadOption(const char16_t* name, int defaultValue) {
  CRegistry reg(0);
  reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, kOptionAccess);
  CRegEntry* entry = reg[name];
  if (!entry->exists) {
    return defaultValue;
  }
  return EntryNumber(entry);
}

bool OptionStored(const char16_t* name) {
  CRegistry reg(0);
  reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, kOptionAccess);
  return reg[name]->exists;
}

void ReportLost(const std::u16string& path, const char16_t* name) {
  std::fprintf(stderr, "brenko-trail-desk: could not store the setting %s in %s\n", Utf16ToUtf8(name).c_str(),
               Utf16ToUtf8(path).c_str());
}

bool WriteStoreText(const std::u16string& path, const char16_t* name, const char16_t* text) {
  CRegistry reg(RegCreate);
  if (!reg.Open(path.c_str(), HKEY_CURRENT_USER, kOptionAccess) || !reg[name]->SetString(text)) {
    ReportLost(path, name);
    return false;
  }
  return true;
}

bool WriteOption(const char16_t* name, int value) {
  return WriteStoreText(kOptionsSettingKey, name, FormatWide(u"%d", value).c_str());
}

std::vector<DataLogOption_S>& InitDataLogOptionArray() {
  static std::vector<DataLogOption_S> profiles;
  return profiles;
}

}  // namespace

WideString GetPresetDispTimeZone() {
  CRegistry reg(0);
  reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, kOptionAccess);
  WideString name(reg[u"PresetDispTimeZone"]->GetString());
  if (name.IsEmpty()) {
    name = WideString(GetCurrentTimeZoneStandardName());
  }
  return name;
}

bool SetPresetDispTimeZone(const WideString& name) {
  return WriteStoreText(kOptionsSettingKey, u"PresetDispTimeZone", name.GetBuffer());
}

bool GetDaylightSaving() {
  // Until the user chooses, the box follows the system's zone: ticked where it keeps summer time.
  if (!OptionStored(u"DaylightSaving")) {
    return CurrentTimeZoneHasDaylightRule();
  }
  return ReadOption(u"DaylightSaving", 0) != 0;
}
bool SetDaylightSaving(bool on) { return WriteOption(u"DaylightSaving", on ? 1 : 0); }
int GetTimeZoneBias() { return ReadOption(u"TimeZoneBias", 0); }
bool SetTimeZoneBias(int minutes) { return WriteOption(u"TimeZoneBias", minutes); }
int GetDistanceUnit() { return ReadOption(u"DistanceUnit", 0); }
bool SetDistanceUnit(int unit) { return WriteOption(u"DistanceUnit", unit); }
int GetLatLongUnit() { return ReadOption(u"LatLongUnit", 0); }
bool SetLatLongUnit(int unit) { return WriteOption(u"LatLongUnit", unit); }
bool GetGPSAutoScan() { return ReadOption(u"GPSAutoScan", 1) != 0; }
bool SetGPSAutoScan(bool on) { return WriteOption(u"GPSAutoScan", on ? 1 : 0); }
int GetGPSComPort() { return ReadOption(u"GPSComPort", 2); }
bool SetGPSComPort(int port) { return WriteOption(u"GPSComPort", port); }
int GetGPSBaudRate() { return ReadOption(u"GPSBaudRate", 115200); }
bool SetGPSBaudRate(int baud) { return WriteOption(u"GPSBaudRate", baud); }
int GetGPSLogMode() { return ReadOption(u"GPSLogMode", 0); }
bool SetGPSLogMode(int mode) { return WriteOption(u"GPSLogMode", mode); }
uint16_t GetDisplayLanguage() { return static_cast<uint16_t>(ReadOption(u"DisplayLanguage", 0)); }
bool SetDisplayLanguage(uint16_t langId) { return WriteOption(u"DisplayLanguage", langId); }
int GetSeparateTrackMinute() { return ReadOption(u"SeparateTrackMinute", 60); }
bool SetSeparateTrackMinute(int minutes) { return WriteOption(u"SeparateTrackMinute", minutes); }
bool GetUseChinaGoogleMap() { return ReadOption(u"UseChinaGoogleMap", 0) != 0; }
bool GetUseKoreaGoogleMap() { return ReadOption(u"UseKoreaGoogleMap", 0) != 0; }

namespace {

int ReadPositiveOption(const char16_t* name, int defaultValue) {
  int v = ReadOption(name, defaultValue);
  return v < 1 ? defaultValue : v;
}

}  // namespace

int GetHttpConnectTimeout() { return ReadPositiveOption(u"HttpConnectTimeout", 15); }
bool SetHttpConnectTimeout(int seconds) { return WriteOption(u"HttpConnectTimeout", seconds); }
int GetHttpLowSpeedTimeout() { return ReadPositiveOption(u"HttpLowSpeedTimeout", 30); }
bool SetHttpLowSpeedTimeout(int seconds) { return WriteOption(u"HttpLowSpeedTimeout", seconds); }

void SetDefaultDataLogOptions() {
  struct Default {
    bool periodChecked, distanceChecked, speedChecked;
    int32_t period, distance, speed;
  };
  static const Default defaults[kDataLogProfileCount] = {{true, false, false, 5, 0, 0},
                                                         {true, true, true, 3, 10, 5},
                                                         {true, true, false, 5, 5, 0},
                                                         {true, true, false, 10, 1, 0}};
  std::vector<DataLogOption_S>& profiles = InitDataLogOptionArray();
  if (profiles.size() < kDataLogProfileCount) {
    profiles.resize(kDataLogProfileCount);
  }
  for (int n = 0; n < kDataLogProfileCount; ++n) {
    DataLogOption_S& p = profiles[n];
    p.periodChecked = defaults[n].periodChecked;
    p.distanceChecked = defaults[n].distanceChecked;
    p.speedChecked = defaults[n].speedChecked;
    p.period = defaults[n].period;
    p.distance = defaults[n].distance;
    p.speed = defaults[n].speed;
  }
}

std::vector<DataLogOption_S>& GetDataLogOptions() {
  std::vector<DataLogOption_S>& profiles = InitDataLogOptionArray();
  profiles.clear();
  profiles.resize(kDataLogProfileCount);
  SetDefaultDataLogOptions();
  for (int n = 0; n < kDataLogProfileCount; ++n) {
    CRegistry reg(0);
    if (!reg.Open(ProfilePath(n).c_str(), HKEY_CURRENT_USER, kOptionAccess)) {
      continue;
    }
    // A subkey that exists is read as it stands: a value missing from it reads 0.
    DataLogOption_S& p = profiles[n];
    p.periodChecked = EntryNumber(reg[u"GPSLogPeriodChecked"]) != 0;
    p.distanceChecked = EntryNumber(reg[u"GPSLogDistanceChecked"]) != 0;
    p.speedChecked = EntryNumber(reg[u"GPSLogSpeedChecked"]) != 0;
    p.period = EntryNumber(reg[u"GPSLogPeriod"]);
    p.distance = EntryNumber(reg[u"GPSLogDistance"]);
    p.speed = EntryNumber(reg[u"GPSLogSpeed"]);
  }
  return profiles;
}

bool SetDataLogOptions(const std::vector<DataLogOption_S>& options) {
  (void)options.at(kDataLogProfileCount - 1);  // a short array throws before anything is written
  bool ok = true;
  for (int n = 0; n < kDataLogProfileCount; ++n) {
    const DataLogOption_S& p = options.at(n);
    std::u16string path = ProfilePath(n);
    CRegistry reg(RegCreate);
    if (!reg.Open(path.c_str(), HKEY_CURRENT_USER, kOptionAccess)) {
      ReportLost(path, u"GPSLogOptions");
      ok = false;
      continue;
    }
    const struct {
      const char16_t* name;
      int value;
    } values[] = {{u"GPSLogPeriodChecked", p.periodChecked ? 1 : 0},
                  {u"GPSLogDistanceChecked", p.distanceChecked ? 1 : 0},
                  {u"GPSLogSpeedChecked", p.speedChecked ? 1 : 0},
                  {u"GPSLogPeriod", p.period},
                  {u"GPSLogDistance", p.distance},
                  {u"GPSLogSpeed", p.speed}};
    for (const auto& v : values) {
      if (!reg[v.name]->SetString(FormatWide(u"%d", v.value).c_str())) {
        ReportLost(path, v.name);
        ok = false;
      }
    }
  }
  return ok;
}

void SetDefaultWpGridListTerms(std::vector<bool>& terms) {
  for (int n = 0; n < kWpGridListTermCount; ++n) {
    terms.at(n) = n <= 5 || (n >= 7 && n <= 12);
  }
}

void LoadWpGridListTerms(std::vector<bool>& terms) {
  CRegistry reg(0);
  reg.Open(GridTermsPath().c_str(), HKEY_CURRENT_USER, kOptionAccess);
  SetDefaultWpGridListTerms(terms);
  for (int n = 0; n < kWpGridListTermCount; ++n) {
    CRegEntry* entry = reg[GridTermName(n).c_str()];
    if (entry->exists) {
      terms.at(n) = EntryNumber(entry) != 0;
    }
  }
}

bool SaveWpGridListTerms(const std::vector<bool>& terms) {
  (void)terms.at(kWpGridListTermCount - 1);  // a short array throws before anything is written
  std::u16string path = GridTermsPath();
  CRegistry reg(RegCreate);
  if (!reg.Open(path.c_str(), HKEY_CURRENT_USER, kOptionAccess)) {
    ReportLost(path, u"WpGridListTerm");
    return false;
  }
  bool ok = true;
  for (int n = 0; n < kWpGridListTermCount; ++n) {
    std::u16string name = GridTermName(n);
    if (!reg[name.c_str()]->SetString(terms.at(n) ? u"1" : u"0")) {
      ReportLost(path, name.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace btd
