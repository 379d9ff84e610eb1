#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace btd
