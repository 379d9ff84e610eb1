#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/TempSettingsRoot.h"
#include "platform/Registry.h"

namespace btd {
namespace {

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

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
  }
  std::filesystem::rename(tmp, path);
}

struct Query {
  LSTATUS status;
  uint32_t type;
  std::vector<uint8_t> data;
};

Query QueryValue(HKEY key, const char16_t* name) {
  Query q{};
  uint32_t size = 0;
  q.status = RegQueryValueEx(key, name, &q.type, nullptr, &size);
  if (q.status != ERROR_SUCCESS) {
    return q;
  }
  q.data.resize(size);
  q.status = RegQueryValueEx(key, name, &q.type, q.data.data(), &size);
  return q;
}

std::u16string EnumKeyName(HKEY key, uint32_t index) {
  char16_t name[256];
  uint32_t n = 256;
  if (RegEnumKeyEx(key, index, name, &n) != ERROR_SUCCESS) {
    return u"<none>";
  }
  return std::u16string(name, n);
}

class RegistryTest : public ::testing::Test {
 protected:
  TempSettingsRoot root_;

  HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, access, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
};

TEST_F(RegistryTest, EveryValueTypeSurvivesTheFileAndAnotherHandle) {
  HKEY key = Create(u"Software\\Test\\Types");
  ASSERT_NE(key, nullptr);
  std::vector<uint8_t> sz = Utf16Data(u"C:\\Path \"quoted\" \u00e9\u4e2d");
  std::vector<uint8_t> dword = {7, 0, 0, 0};
  std::vector<uint8_t> binary = {0x00, 0xff, 0x10, 0x20};
  std::vector<uint8_t> multi = {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0};
  std::vector<uint8_t> expand = Utf16Data(u"%HOME%\\x");
  std::vector<uint8_t> lines = Utf16Data(u"two\nlines");
  std::vector<uint8_t> big(300);
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(RegSetValueEx(key, u"Text", REG_SZ, sz.data(), sz.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, u"Number", REG_DWORD, dword.data(), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, u"Bytes", REG_BINARY, binary.data(), binary.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, u"Items", REG_MULTI_SZ, multi.data(), multi.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, u"Expand", REG_EXPAND_SZ, expand.data(), expand.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, u"Lines", REG_SZ, lines.data(), lines.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, u"Big", REG_BINARY, big.data(), big.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, nullptr, REG_SZ, sz.data(), sz.size()), ERROR_SUCCESS);
  RegCloseKey(key);

  std::string text = ReadFileText(root_.HiveFile());
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << text;
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Test\\Types]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Text\"=\"C:\\\\Path \\\"quoted\\\" \xc3\xa9\xe4\xb8\xad\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Number\"=dword:00000007\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Bytes\"=hex:00,ff,10,20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Items\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Lines\"=hex(1):74,00,"), std::string::npos) << text;
  EXPECT_NE(text.find("@=\""), std::string::npos) << text;

  // A fresh read of the file (another handle, after the in-memory copy is dropped) gives the same bytes.
  SetRegistryRoot(root_.Folder());
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\test\\TYPES", 0, KEY_READ, &again), ERROR_SUCCESS);
  struct Expect {
    const char16_t* name;
    uint32_t type;
    const std::vector<uint8_t>* data;
  } expected[] = {{u"Text", REG_SZ, &sz},
                  {u"Number", REG_DWORD, &dword},
                  {u"Bytes", REG_BINARY, &binary},
                  {u"Items", REG_MULTI_SZ, &multi},
                  {u"Expand", REG_EXPAND_SZ, &expand},
                  {u"Lines", REG_SZ, &lines},
                  {u"Big", REG_BINARY, &big},
                  {u"", REG_SZ, &sz}};
  for (const Expect& e : expected) {
    Query q = QueryValue(again, e.name);
    EXPECT_EQ(q.status, ERROR_SUCCESS);
    EXPECT_EQ(q.type, e.type);
    EXPECT_EQ(q.data, *e.data);
  }
  RegCloseKey(again);
}

TEST_F(RegistryTest, NamesIgnoreLetterCaseAndKeepTheirOwn) {
  HKEY key = Create(u"Software\\MixedCase");
  std::vector<uint8_t> one = Utf16Data(u"1");
  std::vector<uint8_t> two = Utf16Data(u"2");
  ASSERT_EQ(RegSetValueEx(key, u"GPSAutoScan", REG_SZ, one.data(), one.size()), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, u"GPSAUTOSCAN", REG_SZ, two.data(), two.size()), ERROR_SUCCESS);
  uint32_t values = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  char16_t name[64];
  uint32_t n = 64;
  ASSERT_EQ(RegEnumValue(key, 0, name, &n, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, n), u"GPSAutoScan");
  EXPECT_EQ(QueryValue(key, u"gpsautoscan").data, two);
  RegCloseKey(key);

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_EQ(EnumKeyName(parent, 0), u"MixedCase");
  RegCloseKey(parent);
  EXPECT_NE(ReadFileText(root_.HiveFile()).find("[HKEY_CURRENT_USER\\Software\\MixedCase]"), std::string::npos);
}

TEST_F(RegistryTest, AnEmptyValueReadsAsNoBytes) {
  HKEY key = Create(u"Software\\Test\\Empty");
  ASSERT_EQ(RegSetValueEx(key, u"Nothing", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  uint8_t data[4] = {9, 9, 9, 9};
  uint32_t size = sizeof data;
  uint32_t type = 0;
  EXPECT_EQ(RegQueryValueEx(key, u"Nothing", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 0u);
  char16_t name[16];
  uint32_t nameChars = 16;
  size = sizeof data;
  EXPECT_EQ(RegEnumValue(key, 0, name, &nameChars, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, nameChars), u"Nothing");
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data[0], 9);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ADeeplyNestedHiveIsReadAgainAndRewrittenWithoutRecursion) {
  std::string path = "Software";
  for (int i = 0; i < 200000; ++i) {
    path += "\\k";
  }
  const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + path + "]\n";
  WriteFileText(root_.HiveFile(), head + "\"v\"=\"1\"\n");
  HKEY volatileKey = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Fleeting", REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &volatileKey,
                           nullptr),
            ERROR_SUCCESS);
  RegCloseKey(volatileKey);
  // Changed from outside: the next call reads the file again and carries the volatile key over.
  WriteFileText(root_.HiveFile(), head + "\"v\"=\"2\"\n");
  HKEY key = Create(u"Software\\Other");
  ASSERT_EQ(RegSetValueEx(key, u"x", REG_DWORD, reinterpret_cast<const uint8_t*>("\1\0\0\0"), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  HKEY fleeting = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Fleeting", 0, KEY_READ, &fleeting), ERROR_SUCCESS);
  RegCloseKey(fleeting);
  const std::string text = ReadFileText(root_.HiveFile());
  EXPECT_NE(text.find(path + "]\n\"v\"=\"2\"\n"), std::string::npos);
  EXPECT_LT(text.size(), head.size() + 200);
}

TEST_F(RegistryTest, ChangesFromOutsideAreSeenOnTheNextCall) {
  WriteFileText(
      root_.HiveFile(),
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ext]\r\n\"A\"=\"first\"\r\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Ext", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(key, u"A").data, Utf16Data(u"first"));
  WriteFileText(root_.HiveFile(),
                "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Ext]\n\"A\"=\"second\"\n");
  EXPECT_EQ(QueryValue(key, u"A").data, Utf16Data(u"second"));
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadsHandWrittenFilesInEveryEncoding) {
  const std::string body =
      "Windows Registry Editor Version 5.00\n"
      "; a comment\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Hand]\n"
      "@=\"default\"\n"
      "\"Esc\"=\"back\\\\slash \\\"q\\\"\"\n"
      "\"Long\"=hex:01,02,\\\n"
      "  03,04,\\\n"
      "  05\n"
      "\"Multi\"=hex(7):41,00,00,00,00,00\n"
      "\"Word\"=dword:0000001f\n"
      "\"Broken\"=dword:xyz\n"
      "garbage line\n"
      "[HKEY_NOWHERE\\Software\\X]\n"
      "\"Lost\"=\"x\"\n"
      "[HKEY_CURRENT_USER\\software\\HAND]\n"
      "\"Later\"=\"same key\"\n";
  std::string utf16 = "\xff\xfe";
  for (char c : body) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  const std::string encodings[] = {body, "\xef\xbb\xbf" + body, utf16};
  for (const std::string& bytes : encodings) {
    SetRegistryRoot(root_.Folder());
    WriteFileText(root_.HiveFile(), bytes);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Hand", 0, KEY_READ, &key), ERROR_SUCCESS);
    uint32_t values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(values, 6u);
    EXPECT_EQ(QueryValue(key, nullptr).data, Utf16Data(u"default"));
    EXPECT_EQ(QueryValue(key, u"Esc").data, Utf16Data(u"back\\slash \"q\""));
    EXPECT_EQ(QueryValue(key, u"Long").data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    Query multi = QueryValue(key, u"Multi");
    EXPECT_EQ(multi.type, REG_MULTI_SZ);
    EXPECT_EQ(multi.data.size(), 6u);
    EXPECT_EQ(QueryValue(key, u"Word").data, (std::vector<uint8_t>{0x1f, 0, 0, 0}));
    EXPECT_EQ(QueryValue(key, u"Broken").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryValue(key, u"Later").data, Utf16Data(u"same key"));
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, RewriteIsAtomicPrivateAndLeavesNoTemporaryFiles) {
  // The temporary file of a writer killed earlier (its process gone) goes at the next write.
  const pid_t dead = fork();
  if (dead == 0) {
    _exit(0);
  }
  int status = 0;
  waitpid(dead, &status, 0);
  std::filesystem::create_directories(root_.Folder());
  std::ofstream(std::filesystem::path(root_.Folder()) / (".registry.reg.tmp-" + std::to_string(dead))) << "cut";
  HKEY key = Create(u"Software\\Atomic");
  std::vector<uint8_t> v = Utf16Data(u"x");
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(RegSetValueEx(key, u"V", REG_SZ, v.data(), v.size()), ERROR_SUCCESS);
  }
  RegCloseKey(key);
  struct stat st {};
  ASSERT_EQ(stat(root_.HiveFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_.Folder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.lock", "registry.reg"}));
}

TEST_F(RegistryTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kChildren = 3;
  constexpr int kWrites = 20;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key = nullptr;
      int failures = 0;
      if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) {
        _exit(2);
      }
      for (int i = 0; i < kWrites; ++i) {
        std::u16string name = u"c";
        name.push_back(static_cast<char16_t>(u'0' + c));
        name += u"_";
        name.push_back(static_cast<char16_t>(u'A' + i));
        std::vector<uint8_t> d = {static_cast<uint8_t>(i), 0, 0, 0};
        failures += RegSetValueEx(key, name.c_str(), REG_DWORD, d.data(), 4) != ERROR_SUCCESS;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  uint32_t values = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<uint32_t>(kChildren * kWrites));
  RegCloseKey(key);
}

TEST_F(RegistryTest, AFailedWriteIsReportedAndForgotten) {
  std::string blocker = root_.Folder() + "/file";
  WriteFileText(blocker, "not a folder");
  SetRegistryRoot(blocker + "/settings");
  HKEY key = nullptr;
  EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Nowhere", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nowhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeysFollowTheWindowsRules) {
  HKEY key = Create(u"Software\\Rules\\Child");
  RegCloseKey(key);
  // A key with sub-keys stays; once empty it goes, and handles to it report that.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Rules"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Rules\\Child\\", 0, KEY_READ, &child), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Rules\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryInfoKey(child, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(child);
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Rules"), ERROR_SUCCESS);

  // Access rights of a handle are checked.
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_QUERY_VALUE, &readOnly), ERROR_SUCCESS);
  std::vector<uint8_t> d = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueEx(readOnly, u"X", REG_DWORD, d.data(), 4), ERROR_ACCESS_DENIED);
  char16_t name[8];
  uint32_t n = 8;
  EXPECT_EQ(RegEnumKeyEx(readOnly, 0, name, &n), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);

  // Buffers that are too small.
  HKEY values = Create(u"Software\\Buffers");
  std::vector<uint8_t> text = Utf16Data(u"abcdef");
  ASSERT_EQ(RegSetValueEx(values, u"LongValueName", REG_SZ, text.data(), text.size()), ERROR_SUCCESS);
  uint8_t small[4];
  uint32_t size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(values, u"LongValueName", nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  n = 5;
  EXPECT_EQ(RegEnumValue(values, 0, name, &n, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  n = 8;
  EXPECT_EQ(RegEnumValue(values, 1, name, &n, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(values);
}

TEST_F(RegistryTest, VolatileKeysStayInThisProcess) {
  RegCloseKey(Create(u"Software"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Run", REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  std::vector<uint8_t> d = {5, 0, 0, 0};
  ASSERT_EQ(RegSetValueEx(key, u"N", REG_DWORD, d.data(), 4), ERROR_SUCCESS);
  HKEY inner = nullptr;
  EXPECT_EQ(RegCreateKeyEx(key, u"Stored", 0, KEY_ALL_ACCESS, &inner, nullptr), ERROR_CHILD_MUST_BE_VOLATILE);
  // Another process rewrites the file; the volatile key outlives the reload.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY other = nullptr;
    bool ok =
        RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Other", 0, KEY_ALL_ACCESS, &other, nullptr) == ERROR_SUCCESS;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(QueryValue(key, u"N").data, d);
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(EnumKeyName(software, 0), u"Other");
  EXPECT_EQ(EnumKeyName(software, 1), u"Run");
  RegCloseKey(software);
  RegCloseKey(key);
  EXPECT_EQ(ReadFileText(root_.HiveFile()).find("Run"), std::string::npos);
}

}  // namespace
}  // namespace btd
