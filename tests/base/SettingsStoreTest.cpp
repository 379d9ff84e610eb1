#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CRegistry.h"
#include "base/ConvertUtf.h"
#include "base/SettingsStore.h"
#include "base/TimeZoneList.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestPaths.h"
#include "platform/TimeZones.h"

namespace btd {
namespace {

void PutOption(const char16_t* name, uint32_t type, const std::vector<uint8_t>& data,
               const std::u16string& path = kOptionsSettingKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<uint32_t>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

std::vector<uint8_t> StoreSz(std::u16string_view s) {
  std::vector<uint8_t> d;
  for (char16_t c : s) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(static_cast<uint8_t>(c >> 8));
  }
  d.push_back(0);
  d.push_back(0);
  return d;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<bool> DefaultTerms() {
  std::vector<bool> t(kWpGridListTermCount, false);
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}) {
    t[n] = true;
  }
  return t;
}

void ExpectProfile(const DataLogOption_S& p, bool pc, bool dc, bool sc, int period, int distance, int speed) {
  EXPECT_EQ(p.periodChecked, pc);
  EXPECT_EQ(p.distanceChecked, dc);
  EXPECT_EQ(p.speedChecked, sc);
  EXPECT_EQ(p.period, period);
  EXPECT_EQ(p.distance, distance);
  EXPECT_EQ(p.speed, speed);
}

void ExpectDefaultProfile(const DataLogOption_S& p, int n) {
  switch (n) {
    case 0:
      ExpectProfile(p, true, false, false, 5, 0, 0);
      break;
    case 1:
      ExpectProfile(p, true, true, true, 3, 10, 5);
      break;
    case 2:
      ExpectProfile(p, true, true, false, 5, 5, 0);
      break;
    default:
      ExpectProfile(p, true, true, false, 10, 1, 0);
      break;
  }
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  TempSettingsRoot root_;
};

TEST_F(SettingsStoreTest, AnEmptyStoreGivesEveryDefaultAndCreatesNothing) {
  EXPECT_EQ(GetPresetDispTimeZone(), WideString(GetCurrentTimeZoneStandardName()));
  EXPECT_FALSE(GetDaylightSaving());
  EXPECT_EQ(GetTimeZoneBias(), 0);
  EXPECT_EQ(GetDistanceUnit(), 0);
  EXPECT_EQ(GetLatLongUnit(), 0);
  EXPECT_TRUE(GetGPSAutoScan());
  EXPECT_EQ(GetGPSComPort(), 2);
  EXPECT_EQ(GetGPSBaudRate(), 115200);
  EXPECT_EQ(GetGPSLogMode(), 0);
  EXPECT_EQ(GetDisplayLanguage(), 0);
  EXPECT_EQ(GetSeparateTrackMinute(), 60);
  EXPECT_FALSE(GetUseChinaGoogleMap());
  EXPECT_FALSE(GetUseKoreaGoogleMap());
  std::vector<bool> terms(kWpGridListTermCount, false);
  LoadWpGridListTerms(terms);
  EXPECT_EQ(terms, DefaultTerms());
  std::vector<DataLogOption_S>& profiles = GetDataLogOptions();
  ASSERT_EQ(profiles.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    ExpectDefaultProfile(profiles[n], n);
    EXPECT_EQ(profiles[n].periodAux, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(root_.HiveFile()));
}

TEST_F(SettingsStoreTest, StoredTextsReadAsDecimalNumbers) {
  struct Case {
    const char16_t* text;
    int number;
  } cases[] = {{u"70000", 70000}, {u"2", 2}, {u"abc", 0}, {u"  -480", -480}, {u"12xyz", 12}, {u"+7", 7}, {u"", 0}};
  for (const Case& c : cases) {
    PutOption(u"GPSComPort", REG_SZ, StoreSz(c.text));
    PutOption(u"DisplayLanguage", REG_SZ, StoreSz(c.text));
    PutOption(u"GPSAutoScan", REG_SZ, StoreSz(c.text));
    EXPECT_EQ(GetGPSComPort(), c.number);
    EXPECT_EQ(GetDisplayLanguage(), static_cast<uint16_t>(c.number));
    EXPECT_EQ(GetGPSAutoScan(), c.number != 0);
  }
  PutOption(u"DisplayLanguage", REG_SZ, StoreSz(u"70000"));
  EXPECT_EQ(GetDisplayLanguage(), 4464);
  PutOption(u"GPSAutoScan", REG_SZ, StoreSz(u"2"));
  EXPECT_TRUE(GetGPSAutoScan());
  // A DWORD written by another tool reads as its number.
  PutOption(u"GPSBaudRate", REG_DWORD, {0x00, 0x84, 0x03, 0x00});
  EXPECT_EQ(GetGPSBaudRate(), 230400);
}

TEST_F(SettingsStoreTest, SettersStoreDecimalTextThatEveryReaderSees) {
  EXPECT_TRUE(SetTimeZoneBias(-480));
  EXPECT_TRUE(SetGPSComPort(9));
  EXPECT_TRUE(SetGPSAutoScan(false));
  EXPECT_TRUE(SetDisplayLanguage(0x0804));
  EXPECT_TRUE(SetPresetDispTimeZone(WideString(u"Tokyo Standard Time")));
  EXPECT_TRUE(SetSeparateTrackMinute(45));
  EXPECT_TRUE(SetDaylightSaving(true));
  EXPECT_TRUE(SetDistanceUnit(1));
  EXPECT_TRUE(SetLatLongUnit(1));
  EXPECT_TRUE(SetGPSBaudRate(9600));
  EXPECT_TRUE(SetGPSLogMode(3));
  EXPECT_EQ(GetTimeZoneBias(), -480);
  EXPECT_EQ(GetDisplayLanguage(), 0x0804);
  EXPECT_EQ(GetPresetDispTimeZone(), WideString(u"Tokyo Standard Time"));
  EXPECT_TRUE(GetDaylightSaving());
  EXPECT_EQ(GetDistanceUnit(), 1);
  EXPECT_EQ(GetLatLongUnit(), 1);
  EXPECT_EQ(GetGPSBaudRate(), 9600);
  EXPECT_EQ(GetGPSLogMode(), 3);

  std::string text = FileText(root_.HiveFile());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Halvex-Tech Applications\\lumaTrove\\OptionsSetting]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"TimeZoneBias\"=\"-480\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"DisplayLanguage\"=\"2052\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"GPSAutoScan\"=\"0\""), std::string::npos) << text;

  // A new registry object sees the value.
  CRegistry reg(0);
  ASSERT_TRUE(reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  EXPECT_EQ(std::u16string(reg[u"GPSComPort"]->GetString()), u"9");
  EXPECT_EQ(reg[u"GPSComPort"]->type, REG_SZ);
}

TEST_F(SettingsStoreTest, AValueWrittenInOneProcessIsSeenInAnother) {
  ASSERT_TRUE(SetGPSComPort(5));
  // The child starts from the file, not from this process's copy of it, and answers with its reading.
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    SetRegistryRoot(root_.Folder());
    _exit(GetGPSComPort());
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    _exit(SetSeparateTrackMinute(17) ? 0 : 1);
  }
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetSeparateTrackMinute(), 17);
  EXPECT_EQ(GetGPSComPort(), 5);
}

TEST_F(SettingsStoreTest, AFixtureWithEveryValueTypeLoadsAsStored) {
  std::filesystem::path fixture = std::filesystem::path(testing::TestSourcePath("base/fixtures/settings/options.reg"));
  ASSERT_TRUE(std::filesystem::exists(fixture));
  std::filesystem::copy_file(fixture, root_.HiveFile());
  EXPECT_FALSE(GetGPSAutoScan());           // REG_SZ "0"
  EXPECT_EQ(GetGPSComPort(), 7);            // REG_DWORD
  EXPECT_EQ(GetGPSBaudRate(), 9600);        // REG_BINARY holding UTF-16 "9600"
  EXPECT_EQ(GetDisplayLanguage(), 0);       // REG_MULTI_SZ: loaded, but no number
  EXPECT_EQ(GetSeparateTrackMinute(), 60);  // REG_EXPAND_SZ is not loaded: the default
  EXPECT_EQ(GetLatLongUnit(), 0);           // over 2048 bytes: not loaded, the default
  EXPECT_EQ(GetDistanceUnit(), 1);          // REG_SZ "1"
  EXPECT_TRUE(GetDaylightSaving());         // "  -3xyz" is -3
  EXPECT_EQ(GetGPSLogMode(), 0);            // only an overlong name that is not loaded
  EXPECT_EQ(GetPresetDispTimeZone(), WideString(u"Tokyo Standard Time"));

  // Profile 1 holds only its period: the rest of it reads 0, the other profiles keep their defaults.
  std::vector<DataLogOption_S>& profiles = GetDataLogOptions();
  ExpectProfile(profiles[1], false, false, false, 7, 0, 0);
  ExpectDefaultProfile(profiles[0], 0);
  ExpectDefaultProfile(profiles[2], 2);
  ExpectDefaultProfile(profiles[3], 3);

  std::vector<bool> terms(kWpGridListTermCount, false);
  LoadWpGridListTerms(terms);
  std::vector<bool> expected = DefaultTerms();
  expected[6] = true;
  EXPECT_EQ(terms, expected);
}

TEST_F(SettingsStoreTest, HttpTimeOutsAreAlwaysBounded) {
  EXPECT_EQ(GetHttpConnectTimeout(), 15);
  EXPECT_EQ(GetHttpLowSpeedTimeout(), 30);
  struct Case {
    const char16_t* text;
    int connect;
    int idle;
  } cases[] = {{u"5", 5, 5}, {u"1", 1, 1}, {u"0", 15, 30}, {u"-3", 15, 30}, {u"abc", 15, 30}, {u"600", 600, 600}};
  for (const Case& c : cases) {
    PutOption(u"HttpConnectTimeout", REG_SZ, StoreSz(c.text));
    PutOption(u"HttpLowSpeedTimeout", REG_SZ, StoreSz(c.text));
    EXPECT_EQ(GetHttpConnectTimeout(), c.connect) << Utf16ToUtf8(c.text);
    EXPECT_EQ(GetHttpLowSpeedTimeout(), c.idle) << Utf16ToUtf8(c.text);
  }
  EXPECT_TRUE(SetHttpConnectTimeout(7));
  EXPECT_TRUE(SetHttpLowSpeedTimeout(9));
  EXPECT_EQ(GetHttpConnectTimeout(), 7);
  EXPECT_EQ(GetHttpLowSpeedTimeout(), 9);
  const std::string text = FileText(root_.HiveFile());
  EXPECT_NE(text.find("\"HttpConnectTimeout\"=\"7\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"HttpLowSpeedTimeout\"=\"9\""), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, ProfilesAndColumnsRoundTrip) {
  std::vector<DataLogOption_S> profiles(4);
  for (int n = 0; n < 4; ++n) {
    profiles[n].periodChecked = n % 2 == 0;
    profiles[n].distanceChecked = true;
    profiles[n].period = 100 + n;
    profiles[n].distance = -n;
    profiles[n].speed = 7 * n;
    profiles[n].periodAux = 99;
  }
  ASSERT_TRUE(SetDataLogOptions(profiles));
  std::vector<DataLogOption_S>& back = GetDataLogOptions();
  for (int n = 0; n < 4; ++n) {
    ExpectProfile(back[n], n % 2 == 0, true, false, 100 + n, -n, 7 * n);
    EXPECT_EQ(back[n].periodAux, 0);
  }
  EXPECT_NE(FileText(root_.HiveFile()).find("\\OptionsSetting\\GPSLogOptions\\3]"), std::string::npos);

  std::vector<bool> terms(kWpGridListTermCount, true);
  terms[0] = false;
  terms[26] = true;
  ASSERT_TRUE(SaveWpGridListTerms(terms));
  std::vector<bool> loaded(kWpGridListTermCount, false);
  LoadWpGridListTerms(loaded);
  EXPECT_EQ(loaded, terms);
  std::string text = FileText(root_.HiveFile());
  EXPECT_NE(text.find("\"WpGridListTerm_0\"=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"WpGridListTerm_26\"=\"1\""), std::string::npos) << text;

  std::vector<DataLogOption_S> shortProfiles(3);
  EXPECT_THROW(SetDataLogOptions(shortProfiles), std::out_of_range);
  std::vector<bool> shortTerms(26);
  EXPECT_THROW(LoadWpGridListTerms(shortTerms), std::out_of_range);
  EXPECT_THROW(SaveWpGridListTerms(shortTerms), std::out_of_range);
}

TEST_F(SettingsStoreTest, ASetterThatCannotWriteSaysSo) {
  std::string blocker = root_.Folder() + "/plain-file";
  std::ofstream(blocker) << "x";
  SetRegistryRoot(blocker + "/settings");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(SetGPSComPort(4));
  EXPECT_FALSE(SaveWpGridListTerms(DefaultTerms()));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not store the setting GPSComPort"), std::string::npos) << err;
  EXPECT_NE(err.find("WpGridListTerm"), std::string::npos) << err;
  EXPECT_EQ(GetGPSComPort(), 2);
}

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

TEST_F(SettingsStoreTest, TheDefaultDisplayZoneIsARowOfTheTimeZoneList) {
  struct Case {
    const char* tz;
    int32_t bias, daylightBias;
  } cases[] = {{"America/Los_Angeles", 480, -60}, {"Asia/Shanghai", -480, 0}, {"UTC", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedTz tz(c.tz);
    TimeZoneList list;
    ASSERT_TRUE(list.Load());
    EXPECT_GT(list.GetSize(), 100);
    const REG_TZI_FORMAT* tzi = nullptr;
    ASSERT_TRUE(list.FindByStandardName(GetPresetDispTimeZone().GetBuffer(), &tzi));
    ASSERT_NE(tzi, nullptr);
    EXPECT_EQ(tzi->Bias, c.bias);
    EXPECT_EQ(tzi->StandardBias, 0);
    EXPECT_EQ(tzi->DaylightBias, c.daylightBias);
  }
}

TEST_F(SettingsStoreTest, TimeZoneNamesMatchExactly) {
  TimeZoneList list;
  ASSERT_TRUE(list.Load());
  const REG_TZI_FORMAT* tzi = nullptr;
  ASSERT_TRUE(list.FindByStandardName(u"Pacific Standard Time", &tzi));
  const TimeZoneEntry* row = nullptr;
  for (const TimeZoneEntry& r : list.rows) {
    if (&r.tzi == tzi) {
      row = &r;
    }
  }
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row->keyName), u"Pacific Standard Time");
  EXPECT_EQ(std::u16string(row->display).rfind(u"(UTC-08:00) ", 0), 0u);
  EXPECT_EQ(tzi->DaylightDate.wMonth, 3);
  EXPECT_EQ(tzi->DaylightDate.wDay, 2);
  EXPECT_EQ(tzi->StandardDate.wMonth, 11);
  EXPECT_EQ(tzi->StandardDate.wHour, 2);
  EXPECT_FALSE(list.FindByStandardName(u"pacific standard time", &tzi));
  EXPECT_EQ(tzi, nullptr);
  // A second load replaces the rows.
  int size = list.GetSize();
  ASSERT_TRUE(list.Load());
  EXPECT_EQ(list.GetSize(), size);
}

}  // namespace
}  // namespace btd
