#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/CRegistry.h"
#include "base/CRegistryEx.h"
#include "base/TimeZoneList.h"
#include "fakes/TempSettingsRoot.h"

namespace btd {
namespace {

constexpr const char16_t* kKey = u"Software\\Brenko\\Test";

std::vector<uint8_t> Utf16Data(std::u16string_view s) {
  std::vector<uint8_t> d;
  for (char16_t c : s) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(static_cast<uint8_t>(c >> 8));
  }
  d.push_back(0);
  d.push_back(0);
  return d;
}

// Writes values straight through the registry API, as another program would.
void PutRaw(const char16_t* name, uint32_t type, const std::vector<uint8_t>& data, const char16_t* path = kKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<uint32_t>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

uint32_t RawSize(const char16_t* name, const char16_t* path = kKey) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return 0;
  }
  uint32_t size = 0;
  LSTATUS status = RegQueryValueEx(key, name, nullptr, nullptr, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? size : 0;
}

class CRegistryTest : public ::testing::Test {
 protected:
  TempSettingsRoot root_;
};

TEST_F(CRegistryTest, LoadsEveryKeptTypeAndLooksNamesUpWithoutCase) {
  PutRaw(u"GPSAutoScan", REG_SZ, Utf16Data(u"1"));
  PutRaw(u"Number", REG_DWORD, {7, 0, 0, 0});
  PutRaw(u"Hex", REG_SZ, Utf16Data(u"0x1F"));
  PutRaw(u"Octal", REG_SZ, Utf16Data(u"010"));
  PutRaw(u"Bytes", REG_BINARY, Utf16Data(u"42"));
  PutRaw(u"List", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0});
  PutRaw(u"Expand", REG_EXPAND_SZ, Utf16Data(u"%HOME%"));

  CRegistry reg(0);
  ASSERT_TRUE(reg.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
  CRegEntry* scan = reg[u"gpsautoscan"];
  EXPECT_TRUE(scan->exists);
  EXPECT_EQ(scan->name, u"GPSAutoScan");
  EXPECT_EQ(std::u16string(scan->GetString()), u"1");

  CRegEntry* missing = reg[u"NotThere"];
  EXPECT_EQ(missing->type, 0u);
  EXPECT_FALSE(missing->exists);
  EXPECT_EQ(std::u16string(missing->GetString()), u"");

  EXPECT_EQ(std::u16string(reg[u"Number"]->GetString()), u"7");
  EXPECT_EQ(reg[u"Hex"]->GetNumber(), 31u);
  EXPECT_EQ(reg[u"Octal"]->GetNumber(), 8u);
  EXPECT_EQ(std::u16string(reg[u"Bytes"]->GetString()), u"42");
  EXPECT_EQ(reg[u"Bytes"]->GetNumber(), 42u);
  EXPECT_EQ(reg[u"Bytes"]->GetBinaryLength(), 6u);
  EXPECT_FALSE(reg[u"Expand"]->exists);

  CRegEntry* list = reg[u"List"];
  EXPECT_EQ(list->type, REG_MULTI_SZ);
  EXPECT_EQ(list->MultiCount(), 2);
  EXPECT_EQ(std::u16string(list->MultiGetAt(1)), u"bc");
  EXPECT_EQ(list->MultiLength(), 6u);  // "a\0bc\0\0"
  EXPECT_EQ(std::u16string(list->GetString()), u"a");
  char16_t buffer[16];
  list->GetMultiString(buffer, 16);
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"a\0bc\0\0", 6));
}

TEST_F(CRegistryTest, OversizedDataAndOverlongNamesAreNotLoaded) {
  PutRaw(u"Big", REG_BINARY, std::vector<uint8_t>(2049, 0x31));
  PutRaw(u"Edge", REG_BINARY, std::vector<uint8_t>(2048, 0x31));
  std::u16string name259(259, u'n');
  std::u16string name260(260, u'n');
  PutRaw(name259.c_str(), REG_SZ, Utf16Data(u"kept"));
  PutRaw(name260.c_str(), REG_SZ, Utf16Data(u"lost"));
  CRegistry reg(0);
  ASSERT_TRUE(reg.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  EXPECT_FALSE(reg[u"Big"]->exists);
  EXPECT_TRUE(reg[u"Edge"]->exists);
  EXPECT_TRUE(reg[name259.c_str()]->exists);
  EXPECT_FALSE(reg[name260.c_str()]->exists);
}

TEST_F(CRegistryTest, ReopeningKeepsTheCacheAnotherPathDropsIt) {
  PutRaw(u"A", REG_SZ, Utf16Data(u"1"));
  PutRaw(u"B", REG_SZ, Utf16Data(u"2"), u"Software\\Brenko\\Other");
  CRegistry reg(0);
  ASSERT_TRUE(reg.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  CRegEntry* a = reg[u"A"];
  reg[u"Scratch"];
  ASSERT_EQ(reg.entries.size(), 2u);
  ASSERT_TRUE(reg.Open(u"SOFTWARE\\brenko\\TEST", HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  EXPECT_EQ(reg.entries.size(), 2u);
  EXPECT_EQ(reg[u"A"], a);
  ASSERT_TRUE(reg.Open(u"Software\\Brenko\\Other", HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  EXPECT_EQ(reg.entries.size(), 1u);
  EXPECT_FALSE(reg[u"A"]->exists);
  EXPECT_TRUE(reg[u"B"]->exists);
}

TEST_F(CRegistryTest, WritesGoThroughAtOnceAndLongTextsStayWhole) {
  CRegistry reg(RegCreate);
  ASSERT_TRUE(reg.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
  std::u16string long3000(3000, u'x');
  EXPECT_TRUE(reg[u"Long"]->SetString(long3000.c_str()));
  EXPECT_EQ(RawSize(u"Long"), 6002u);
  EXPECT_EQ(reg[u"Long"]->text.size(), 2047u);

  EXPECT_TRUE(reg[u"Number"]->SetNumber(0xDEADBEEF));
  uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(reg[u"Bytes"]->SetBinary(bytes, 3));
  CRegEntry* list = reg[u"List"];
  EXPECT_TRUE(list->MultiSetAt(0, u"one"));
  EXPECT_TRUE(list->MultiSetAt(1, u"two"));
  EXPECT_TRUE(list->MultiSetAt(0, u"first"));
  EXPECT_EQ(RawSize(u"List"), (6 + 4 + 1) * 2u);
  EXPECT_TRUE(list->MultiRemoveAt(0));
  EXPECT_EQ(RawSize(u"List"), (4 + 1) * 2u);

  // A second object reads what the first wrote.
  CRegistry other(0);
  ASSERT_TRUE(other.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  EXPECT_FALSE(other[u"Long"]->exists);  // 6002 bytes are more than a load takes
  EXPECT_EQ(other[u"Number"]->GetNumber(), 0xDEADBEEFu);
  uint8_t back[8] = {};
  EXPECT_EQ(other[u"Bytes"]->GetBinary(back, sizeof back), 3u);
  EXPECT_EQ(back[2], 3);
  EXPECT_EQ(other[u"List"]->MultiCount(), 1);
  EXPECT_EQ(std::u16string(other[u"List"]->MultiGetAt(0)), u"two");

  // Assignment copies the value under this entry's own name.
  CRegEntry* copy = reg[u"Copy"];
  *copy = *other[u"Number"];
  EXPECT_EQ(copy->name, u"Copy");
  EXPECT_EQ(RawSize(u"Copy"), 4u);
}

TEST_F(CRegistryTest, AutoOpenHoldsTheKeyOnlyDuringAnAccess) {
  PutRaw(u"Gone", REG_SZ, Utf16Data(u"x"));
  CRegistry reg(RegAutoOpen | RegCreate);
  ASSERT_TRUE(reg.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
  EXPECT_EQ(reg.key, nullptr);
  EXPECT_TRUE(reg[u"Gone"]->exists);
  EXPECT_TRUE(reg[u"Gone"]->Delete());
  EXPECT_FALSE(reg[u"Gone"]->exists);
  EXPECT_EQ(reg.key, nullptr);
  EXPECT_EQ(RawSize(u"Gone"), 0u);
  EXPECT_TRUE(reg[u"New"]->SetString(u"v"));
  EXPECT_EQ(reg.key, nullptr);
  EXPECT_EQ(RawSize(u"New"), 4u);
}

TEST_F(CRegistryTest, NoCacheSeesChangesMadeElsewhere) {
  PutRaw(u"V", REG_SZ, Utf16Data(u"old"));
  CRegistry cached(0);
  CRegistry live(RegNoCache);
  ASSERT_TRUE(cached.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  ASSERT_TRUE(live.Open(kKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  PutRaw(u"V", REG_SZ, Utf16Data(u"new"));
  EXPECT_EQ(std::u16string(cached[u"V"]->GetString()), u"old");
  EXPECT_EQ(std::u16string(live[u"V"]->GetString()), u"new");
}

TEST_F(CRegistryTest, KeysAreTestedAndDeletedWithTheirSubKeys) {
  PutRaw(u"X", REG_SZ, Utf16Data(u"1"), u"Software\\Brenko\\Tree\\A\\Deep");
  PutRaw(u"X", REG_SZ, Utf16Data(u"1"), u"Software\\Brenko\\Tree\\B");
  EXPECT_TRUE(CRegistry::KeyExists(u"Software\\Brenko\\Tree\\A", HKEY_CURRENT_USER));
  EXPECT_FALSE(CRegistry::KeyExists(u"Software\\Brenko\\Tree\\C", HKEY_CURRENT_USER));
  CRegistry reg(0);
  ASSERT_TRUE(reg.Open(u"Software\\Brenko\\Tree", HKEY_CURRENT_USER, KEY_QUERY_VALUE));
  EXPECT_TRUE(reg.SubKeyExists(u"b"));
  EXPECT_FALSE(reg.SubKeyExists(u"c"));
  EXPECT_TRUE(reg.DeleteKey());
  EXPECT_EQ(reg.key, nullptr);
  EXPECT_FALSE(CRegistry::KeyExists(u"Software\\Brenko\\Tree", HKEY_CURRENT_USER));
  EXPECT_TRUE(CRegistry::KeyExists(u"Software\\Brenko", HKEY_CURRENT_USER));
  EXPECT_FALSE(CRegistry::DeleteKeyRecursive(HKEY_CURRENT_USER, u""));
}

TEST_F(CRegistryTest, FailedOpenLeavesAnEmptyCacheAndWritesReportFailure) {
  CRegistry reg(0);
  EXPECT_FALSE(reg.Open(u"Software\\Missing", HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
  EXPECT_FALSE(reg[u"A"]->exists);
  EXPECT_FALSE(reg[u"A"]->SetString(u"x"));
  EXPECT_TRUE(reg[u"A"]->exists);  // the cache is updated all the same
  EXPECT_FALSE(CRegistry::KeyExists(u"Software\\Missing", HKEY_CURRENT_USER));
}

class CRegistryExTest : public ::testing::Test {
 protected:
  TempSettingsRoot root_;
};

TEST_F(CRegistryExTest, NumbersStringsAndSizes) {
  CRegistryEx reg(HKEY_CURRENT_USER);
  HKEY made = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &made, nullptr), ERROR_SUCCESS);
  RegCloseKey(made);
  ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, kKey));
  EXPECT_EQ(reg.keyPath, WideString(kKey));
  EXPECT_TRUE(reg.WriteString(u"Four", u"abcd"));
  EXPECT_EQ(reg.lastSize, 10u);
  EXPECT_EQ(RawSize(u"Four"), 10u);
  EXPECT_TRUE(reg.WriteNumber(u"N", 42));
  EXPECT_EQ(reg.lastType, REG_DWORD);
  uint32_t n = 0;
  EXPECT_TRUE(reg.ReadNumber(u"N", &n));
  EXPECT_EQ(n, 42u);
  WideString s;
  EXPECT_TRUE(reg.ReadString(u"Four", &s));
  EXPECT_EQ(s, WideString(u"abcd"));
  EXPECT_TRUE(reg.ValueExists(u"four"));
  EXPECT_FALSE(reg.ValueExists(u"five"));
  EXPECT_EQ(reg.lastError, ERROR_FILE_NOT_FOUND);

  // Reads are bounded: a text of more than 100 characters and binary data over 256 bytes fail.
  std::u16string text100(99, u't');
  std::u16string text100plus(100, u't');
  EXPECT_TRUE(reg.WriteString(u"T99", text100.c_str()));
  EXPECT_TRUE(reg.WriteString(u"T100", text100plus.c_str()));
  EXPECT_TRUE(reg.ReadString(u"T99", &s));
  EXPECT_FALSE(reg.ReadString(u"T100", &s));
  EXPECT_EQ(reg.lastError, ERROR_MORE_DATA);
  PutRaw(u"B300", REG_BINARY, std::vector<uint8_t>(300, 1));
  uint8_t buffer[512];
  EXPECT_FALSE(reg.ReadBinary(u"B300", buffer, sizeof buffer));
  EXPECT_TRUE(reg.ReadBinary(u"Four", buffer, 4) == false);
  EXPECT_TRUE(reg.ReadBinary(u"Four", buffer, sizeof buffer));
  EXPECT_EQ(reg.lastSize, 10u);

  EXPECT_TRUE(reg.DeleteValue(u"N"));
  EXPECT_FALSE(reg.DeleteValue(u"N"));
}

TEST_F(CRegistryExTest, RectanglesAndPairsUseTheStoredArrayForm) {
  CRegistryEx reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.CreateVolatileKey(HKEY_CURRENT_USER, u"Software\\BrenkoRun"));
  RegRect rect{10, 20, 30, 40};
  ASSERT_TRUE(reg.WriteRect(u"Window", rect));
  EXPECT_EQ(reg.lastType, 1u);
  EXPECT_EQ(reg.lastSize, 22u);
  uint8_t raw[64];
  ASSERT_TRUE(reg.ReadBinary(u"Window", raw, sizeof raw));
  ASSERT_EQ(reg.lastSize, 22u);
  EXPECT_EQ(raw[0], 5);
  EXPECT_EQ(raw[1], 0);
  const uint8_t order[] = {20, 40, 10, 30, 0};  // top, bottom, left, right
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(raw[2 + 4 * i], order[i]);
  }
  RegRect back;
  ASSERT_TRUE(reg.ReadRect(u"Window", &back));
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 20);
  EXPECT_EQ(back.right, 30);
  EXPECT_EQ(back.bottom, 40);
  EXPECT_EQ(reg.lastSize, 16u);
  ASSERT_TRUE(reg.WritePair(u"Size", -5, 7));
  EXPECT_EQ(reg.lastType, 2u);
  int32_t a = 0;
  int32_t b = 0;
  ASSERT_TRUE(reg.ReadPair(u"Size", &a, &b));
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, 7);
  uint8_t bad[] = {9, 0, 1, 0, 0, 0};  // claims nine values, holds one
  HKEY key = reg.key;
  ASSERT_EQ(RegSetValueEx(key, u"Bad", REG_BINARY, bad, sizeof bad), ERROR_SUCCESS);
  EXPECT_FALSE(reg.ReadPair(u"Bad", &a, &b));
}

TEST_F(CRegistryExTest, EnumeratesAndFindsTheMachineTimeZoneByItsStandardName) {
  CRegistryEx machine(HKEY_LOCAL_MACHINE);
  std::vector<WideString> zones;
  ASSERT_TRUE(machine.EnumSubKeys(kTimeZonesKey, &zones));
  EXPECT_GT(zones.size(), 100u);
  std::vector<WideString> values;
  std::u16string pacific = std::u16string(kTimeZonesKey) + u"\\Pacific Standard Time";
  ASSERT_TRUE(machine.EnumValueNames(pacific.c_str(), &values));
  EXPECT_EQ(values, (std::vector<WideString>{WideString(u"Display"), WideString(u"Std"), WideString(u"TZI")}));
  EXPECT_EQ(machine.FindKeyWithValue(kTimeZonesKey, u"Std", u"PACIFIC standard time"), WideString(pacific));
  EXPECT_TRUE(machine.FindKeyWithValue(kTimeZonesKey, u"Std", u"No Such Zone").IsEmpty());
  // The machine list is read-only.
  EXPECT_FALSE(machine.Open(HKEY_LOCAL_MACHINE, pacific.c_str()));
  EXPECT_EQ(machine.lastError, ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace btd
