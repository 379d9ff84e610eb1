#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/TempSettingsRoot.h"
#include "platform/Registry.h"
#include "platform/TimeZones.h"

namespace btd {
namespace {

constexpr const char16_t* kZonesKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";

// Sets TZ for one test and puts UTC back afterwards.
class ScopedTz {
 public:
  explicit ScopedTz(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTz() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

struct Rule {
  int month, weekday, week, hour, minute;
};

struct Tzi {
  int32_t bias = 0, standardBias = 0, daylightBias = 0;
  Rule standard{}, daylight{};
};

int32_t Long(const uint8_t* p) {
  uint32_t u = 0;
  std::memcpy(&u, p, 4);
  return static_cast<int32_t>(u);
}

int Word(const uint8_t* p, int offset) { return p[offset] | (p[offset + 1] << 8); }

Tzi Decode(const uint8_t* tzi) {
  Tzi t;
  t.bias = Long(tzi);
  t.standardBias = Long(tzi + 4);
  t.daylightBias = Long(tzi + 8);
  t.standard = {Word(tzi, 14), Word(tzi, 16), Word(tzi, 18), Word(tzi, 20), Word(tzi, 22)};
  t.daylight = {Word(tzi, 30), Word(tzi, 32), Word(tzi, 34), Word(tzi, 36), Word(tzi, 38)};
  return t;
}

std::u16string Text(const std::vector<uint8_t>& d) {
  std::u16string s;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    char16_t c = static_cast<char16_t>(d[i] | (d[i + 1] << 8));
    if (c == 0) {
      break;
    }
    s.push_back(c);
  }
  return s;
}

std::vector<uint8_t> Value(HKEY key, const char16_t* name, uint32_t* type) {
  uint32_t size = 0;
  if (RegQueryValueEx(key, name, type, nullptr, &size) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<uint8_t> d(size);
  RegQueryValueEx(key, name, type, d.data(), &size);
  return d;
}

class TimeZonesTest : public ::testing::Test {
 protected:
  TempSettingsRoot root_;
};

TEST_F(TimeZonesTest, RowsCarryWindowsNamesAndBiases) {
  struct Case {
    const char16_t* key;
    const char16_t* displayStart;
    int32_t bias, daylightBias;
    Rule standard, daylight;
  } cases[] = {
      {u"Pacific Standard Time", u"(UTC-08:00) ", 480, -60, {11, 0, 1, 2, 0}, {3, 0, 2, 2, 0}},
      {u"W. Europe Standard Time", u"(UTC+01:00) ", -60, -60, {10, 0, 5, 3, 0}, {3, 0, 5, 2, 0}},
      {u"China Standard Time", u"(UTC+08:00) ", -480, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {u"India Standard Time", u"(UTC+05:30) ", -330, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {u"UTC", u"(UTC) Coordinated Universal Time", 0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  HKEY zones = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kZonesKey, 0, KEY_ENUMERATE_SUB_KEYS, &zones), ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    HKEY row = nullptr;
    ASSERT_EQ(RegOpenKeyEx(zones, c.key, 0, KEY_QUERY_VALUE, &row), ERROR_SUCCESS);
    uint32_t type = 0;
    EXPECT_EQ(Text(Value(row, u"Std", &type)), c.key);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(Text(Value(row, u"Display", &type)).rfind(c.displayStart, 0), 0u);
    std::vector<uint8_t> tzi = Value(row, u"TZI", &type);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(tzi.size(), 44u);
    Tzi t = Decode(tzi.data());
    EXPECT_EQ(t.bias, c.bias);
    EXPECT_EQ(t.standardBias, 0);
    EXPECT_EQ(t.daylightBias, c.daylightBias);
    const Rule* want[] = {&c.standard, &c.daylight};
    const Rule* got[] = {&t.standard, &t.daylight};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(got[i]->month, want[i]->month);
      EXPECT_EQ(got[i]->weekday, want[i]->weekday);
      EXPECT_EQ(got[i]->week, want[i]->week);
      EXPECT_EQ(got[i]->hour, want[i]->hour);
      EXPECT_EQ(got[i]->minute, want[i]->minute);
    }
    RegCloseKey(row);
  }
  // Enumeration is in name order, as on Windows.
  char16_t name[256];
  std::u16string previous;
  int count = 0;
  for (uint32_t i = 0;; ++i) {
    uint32_t n = 256;
    if (RegEnumKeyEx(zones, i, name, &n) != ERROR_SUCCESS) {
      break;
    }
    std::u16string current(name, n);
    std::u16string upper = current;
    for (char16_t& ch : upper) {
      ch = (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
    }
    EXPECT_LT(previous, upper);
    current = upper;
    previous = current;
    ++count;
  }
  EXPECT_GT(count, 100);
  RegCloseKey(zones);
}

TEST_F(TimeZonesTest, TheListIsReadOnlyAndNeverStored) {
  HKEY zones = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kZonesKey, 0, KEY_ALL_ACCESS, &zones), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\Mine", 0,
                           KEY_ALL_ACCESS, &zones, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\UTC"),
            ERROR_ACCESS_DENIED);
  // A machine key of our own beside it is stored; the list is not.
  HKEY own = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brenko", 0, KEY_ALL_ACCESS, &own, nullptr), ERROR_SUCCESS);
  RegCloseKey(own);
  std::ifstream in(root_.HiveFile());
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenko]"), std::string::npos) << ss.str();
  EXPECT_EQ(ss.str().find("Time Zones"), std::string::npos) << ss.str();
}

TEST_F(TimeZonesTest, TheCurrentZoneIsAlwaysARowOfTheList) {
  struct Case {
    const char* tz;
    const char16_t* standardName;
  } cases[] = {
      {"America/Los_Angeles", u"Pacific Standard Time"},
      {"Asia/Shanghai", u"China Standard Time"},
      {"UTC", u"UTC"},
      {"Asia/Kolkata", u"India Standard Time"},  // an alias the mapping table lacks
      {"Europe/Berlin", u"W. Europe Standard Time"},
      // Links to a zone the table names, under names it lacks.
      {"Zulu", u"UTC"},
      {"US/Pacific", u"Pacific Standard Time"},
      {"Etc/UTC", u"UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedTz tz(c.tz);
    EXPECT_EQ(GetCurrentTimeZoneStandardName(), c.standardName);
    HKEY row = nullptr;
    std::u16string path = std::u16string(kZonesKey) + u"\\" + c.standardName;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &row), ERROR_SUCCESS);
    RegCloseKey(row);
  }
}

TEST_F(TimeZonesTest, EveryZoneFileOfTheSystemNamesARowOfTheList) {
  const std::filesystem::path dir = "/usr/share/zoneinfo";
  std::vector<std::string> ids;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_directory(ec)) {
      if (rel == "posix" || rel == "right") {
        it.disable_recursion_pending();
      }
      continue;
    }
    char magic[4] = {};
    std::ifstream(it->path(), std::ios::binary).read(magic, sizeof magic);
    if (std::memcmp(magic, "TZif", 4) == 0) {
      ids.push_back(rel);
    }
  }
  ASSERT_GT(ids.size(), 300u) << "the system's zone data (tzdata) is missing";
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    ScopedTz tz(id.c_str());
    const std::u16string name = GetCurrentTimeZoneStandardName();
    bool found = false;
    for (const MachineTimeZone& row : GetMachineTimeZones()) {
      found = found || row.standardName == name;
    }
    EXPECT_TRUE(found) << std::string(name.begin(), name.end());
  }
}

TEST_F(TimeZonesTest, AZoneWithoutWindowsNameGetsARowOfItsOwn) {
  ScopedTz tz("<+0330>-3:30");
  std::u16string name = GetCurrentTimeZoneStandardName();
  ASSERT_FALSE(name.empty());
  bool found = false;
  for (const MachineTimeZone& row : GetMachineTimeZones()) {
    if (row.standardName == name) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(TimeZonesTest, OneZonesBlockIsTheSameAsItsRowOfTheList) {
  // The current zone decides whether an extra row exists; one zone with and one without a Windows name.
  for (const char* zone : {"Europe/Berlin", "<+0330>-3:30"}) {
    SCOPED_TRACE(zone);
    ScopedTz tz(zone);
    const std::vector<MachineTimeZone> rows = GetMachineTimeZones();
    ASSERT_GT(rows.size(), 100u);
    for (const MachineTimeZone& row : rows) {
      SCOPED_TRACE(std::string(row.standardName.begin(), row.standardName.end()));
      uint8_t tzi[kTziSize];
      std::memset(tzi, 0xAA, sizeof tzi);
      ASSERT_TRUE(FindMachineTimeZoneTzi(row.standardName, tzi));
      EXPECT_EQ(0, std::memcmp(tzi, row.tzi, kTziSize));
    }
    uint8_t tzi[kTziSize] = {};
    EXPECT_FALSE(FindMachineTimeZoneTzi(u"Nowhere Standard Time", tzi));
    EXPECT_FALSE(FindMachineTimeZoneTzi(u"", tzi));
  }
}

// ---- The zones' names in the UI languages

// What the system's ICU data itself says of a zone in a language, asked directly.
struct IcuSays {
  std::u16string city, generic, standard, country;
};

std::u16string U16(const icu::UnicodeString& s) { return std::u16string(s.getBuffer(), s.getBuffer() + s.length()); }

IcuSays AskIcu(const char* iana, const char* language) {
  IcuSays says;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(language);
  std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(locale, status));
  icu::UnicodeString id;
  UBool system = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString(iana), id, system, status);
  if (U_FAILURE(status)) {
    return says;
  }
  icu::UnicodeString text;
  says.city = U16(names->getExemplarLocationName(id, text));
  says.generic = U16(names->getDisplayName(id, UTZNM_LONG_GENERIC, icu::Calendar::getNow(), text.remove()));
  says.standard = U16(names->getDisplayName(id, UTZNM_LONG_STANDARD, icu::Calendar::getNow(), text.remove()));
  char region[8] = {};
  icu::TimeZone::getRegion(id, region, sizeof region, status);
  says.country = U16(icu::Locale("und", region).getDisplayCountry(locale, text.remove()));
  return says;
}

std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

bool Contains(const std::u16string& text, const std::u16string& part) {
  return !part.empty() && text.find(part) != std::u16string::npos;
}

// The name between the offset and the city's brackets: "(UTC+01:00) Name (City)" gives "Name"; empty
// when the text does not end with that city in brackets.
std::u16string NameBesideCity(const std::u16string& display, const std::u16string& city) {
  const std::u16string tail = u" (" + city + u")";
  const size_t start = display.find(u") ");
  if (city.empty() || start == std::u16string::npos || display.size() < tail.size() + start + 2 ||
      display.compare(display.size() - tail.size(), tail.size(), tail) != 0) {
    return std::u16string();
  }
  return display.substr(start + 2, display.size() - tail.size() - start - 2);
}

// Each zone wholly in the language: the city as the language writes it, never the English exonym
// beside it, and a name of the zone before it; the zones the data gives no name of their own are
// named by their country.
TEST_F(TimeZonesTest, ZonesAreNamedWhollyInTheLanguage) {
  const char* languages[] = {"de", "ru", "ja", "fr", "pl", "zh_TW"};
  struct Zone {
    const char16_t* windowsName;
    const char* iana;
    const char16_t* englishCity;
    bool namedByCountry;  // ICU has no zone name of its own for it
  } zones[] = {
      {u"Central European Standard Time", "Europe/Warsaw", u"Warsaw", false},
      {u"Russian Standard Time", "Europe/Moscow", u"Moscow", false},
      {u"Egypt Standard Time", "Africa/Cairo", u"Cairo", false},
      {u"GTB Standard Time", "Europe/Bucharest", u"Bucharest", false},
      {u"Central Standard Time (Mexico)", "America/Mexico_City", u"Mexico City", false},
      {u"Tokyo Standard Time", "Asia/Tokyo", u"Tokyo", false},
      {u"Morocco Standard Time", "Africa/Casablanca", u"Casablanca", true},
      {u"Jordan Standard Time", "Asia/Amman", u"Amman", true},
      {u"Syria Standard Time", "Asia/Damascus", u"Damascus", true},
      {u"Turkey Standard Time", "Europe/Istanbul", u"Istanbul", true},
      {u"Astrakhan Standard Time", "Europe/Astrakhan", u"Astrakhan", true},
      {u"Saratov Standard Time", "Europe/Saratov", u"Saratov", true},
      {u"Altai Standard Time", "Asia/Barnaul", u"Barnaul", true},
      {u"Tomsk Standard Time", "Asia/Tomsk", u"Tomsk", true},
      {u"Magallanes Standard Time", "America/Punta_Arenas", u"Punta Arenas", true},
      {u"Bougainville Standard Time", "Pacific/Bougainville", u"Bougainville", true},
      {u"Russia Time Zone 10", "Asia/Srednekolymsk", u"Srednekolymsk", true},
  };
  for (const char* language : languages) {
    for (const Zone& zone : zones) {
      const std::u16string display = LocalizedTimeZoneDisplay(zone.windowsName, language);
      SCOPED_TRACE(std::string(language) + " " + zone.iana + ": " + Utf8(display));
      ASSERT_FALSE(display.empty());
      const IcuSays icu = AskIcu(zone.iana, language);
      ASSERT_FALSE(icu.city.empty());
      const std::u16string name = NameBesideCity(display, icu.city);
      EXPECT_FALSE(name.empty());
      if (!Contains(icu.city, zone.englishCity)) {
        EXPECT_FALSE(Contains(display, zone.englishCity));
      }
      EXPECT_NE(icu.city, name);
      if (zone.namedByCountry) {
        EXPECT_TRUE(icu.generic.empty() && icu.standard.empty()) << "the data names the zone now";
        EXPECT_TRUE(Contains(name, icu.country));
      } else {
        EXPECT_TRUE(name == icu.generic || name == icu.standard);
      }
    }
  }
}

// No zone of the list is named by its city alone, in English or in any UI language; only the fixed
// offsets, which have no city, go without one.
TEST_F(TimeZonesTest, NoZoneIsNamedByItsCityAlone) {
  const char* languages[] = {"",   "zh_CN", "zh_TW", "th", "cs",    "nl", "fr", "de",
                             "it", "ja",    "ko",    "pl", "pt_BR", "ru", "es"};
  const std::vector<MachineTimeZone> rows = GetMachineTimeZones();
  ASSERT_GT(rows.size(), 100u);
  for (const MachineTimeZone& row : rows) {
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(QString::fromStdU16String(row.keyName).toUtf8());
    if (iana.isEmpty() || iana.startsWith("Etc/")) {
      continue;
    }
    for (const char* language : languages) {
      const std::u16string display = *language ? LocalizedTimeZoneDisplay(row.standardName, language) : row.display;
      SCOPED_TRACE(std::string(language) + " " + Utf8(row.keyName) + ": " + Utf8(display));
      const std::u16string city = AskIcu(iana.constData(), *language ? language : "en_US").city;
      const std::u16string name = NameBesideCity(display, city);
      EXPECT_FALSE(name.empty());
      EXPECT_NE(city, name);
    }
  }
}

// Where a language's data names a zone, the list takes the language's words and never the English name,
// also where the language names the zone by its city alone (Russian "Сингапур"): that zone is named by the
// standard time of its place in the language.
TEST_F(TimeZonesTest, NoZoneFallsBackToEnglishWhereTheLanguageNamesIt) {
  const char* languages[] = {"zh_CN", "zh_TW", "th", "cs", "nl",    "fr", "de",
                             "it",    "ja",    "ko", "pl", "pt_BR", "ru", "es"};
  int namedByCityAlone = 0;
  for (const MachineTimeZone& row : GetMachineTimeZones()) {
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(QString::fromStdU16String(row.keyName).toUtf8());
    if (iana.isEmpty() || iana.startsWith("Etc/")) {
      continue;
    }
    const std::u16string english = NameBesideCity(row.display, AskIcu(iana.constData(), "en_US").city);
    ASSERT_FALSE(english.empty()) << Utf8(row.display);
    for (const char* language : languages) {
      const IcuSays icu = AskIcu(iana.constData(), language);
      // Some languages write a zone's name as English does ("Greenwich Mean Time" in Dutch).
      if ((icu.generic.empty() && icu.standard.empty()) || english == icu.generic || english == icu.standard) {
        continue;
      }
      const std::u16string display = LocalizedTimeZoneDisplay(row.standardName, language);
      SCOPED_TRACE(std::string(language) + " " + Utf8(row.keyName) + ": " + Utf8(display));
      EXPECT_FALSE(Contains(display, english));
      if (icu.generic.empty() && icu.standard == icu.city) {
        ++namedByCityAlone;
        const std::u16string name = NameBesideCity(display, icu.city);
        EXPECT_TRUE(Contains(name, icu.country.empty() ? icu.city : icu.country));
        EXPECT_NE(icu.city, name);
      }
    }
  }
  EXPECT_GT(namedByCityAlone, 0) << "no language names a zone by its city alone any more";
}

}  // namespace
}  // namespace btd
