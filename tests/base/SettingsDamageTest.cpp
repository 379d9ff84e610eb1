// A settings file with lines that cannot be read is kept whole beside it before it is first written
// again, and the user is told once where; a value too long for the settings reader stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Registry.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kDamageOptions =
    "[HKEY_CURRENT_USER\\Software\\Halvex-Tech Applications\\lumaTrove\\OptionsSetting]\n";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << bytes;
  }
  fs::rename(tmp, path);
}

class SettingsDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.Folder().empty());
    TakeSettingsBackupNotice();  // nothing of an earlier test
  }
  std::string Backup() const { return root_.HiveFile() + ".bad"; }
  TempSettingsRoot root_;
};

// Each kind of damage: the file is read, then written (a setting changes, as at every start): the
// original bytes are beside it, the user is told once, and the new file holds the change.
TEST_F(SettingsDamageTest, EachKindOfDamageIsKeptBeforeTheFirstRewrite) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a value that is not UTF-8",
       kHeader + kDamageOptions + "\"DocumentsFolder\"=\"/mnt/lo\xe4gger\"\n\"DistanceUnit\"=\"1\"\n"},
      {"NUL bytes in a section header",
       kHeader + "[HKEY_CURRENT_USER\\Software\\Halvex-Tech Applications\\lumaTrove\\Options" + std::string(2, '\0') +
           "Setting]\n\"LatLongUnit\"=\"1\"\n" + kDamageOptions + "\"DistanceUnit\"=\"1\"\n"},
      {"a value cut short", kHeader + kDamageOptions + "\"DistanceUnit\"=\"1\"\n\"DocumentsFolder\"=\"/mnt/log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Backup());
    SetRegistryRoot(root_.Folder());
    WriteBytes(root_.HiveFile(), c.bytes);
    EXPECT_EQ(GetDistanceUnit(), 1);  // what could be read is read
    EXPECT_FALSE(fs::exists(Backup())) << "only a rewrite needs the copy";
    EXPECT_EQ(TakeSettingsBackupNotice(), "");

    ASSERT_TRUE(SetTimeZoneBias(-60));
    ASSERT_TRUE(fs::exists(Backup()));
    EXPECT_EQ(ReadBytes(Backup()), c.bytes);
    EXPECT_EQ(fs::status(Backup()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(TakeSettingsBackupNotice(), Backup());
    EXPECT_EQ(TakeSettingsBackupNotice(), "") << "told once";
    EXPECT_EQ(GetTimeZoneBias(), -60);
    EXPECT_EQ(GetDistanceUnit(), 1);

    // The file is whole now: later writes make no copy and tell nothing.
    fs::remove(Backup());
    ASSERT_TRUE(SetTimeZoneBias(-120));
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(TakeSettingsBackupNotice(), "");
  }
}

// One copy, the newest: a file damaged again replaces the older copy.
TEST_F(SettingsDamageTest, TheCopyIsOfTheNewestDamagedFile) {
  const std::string first = kHeader + kDamageOptions + "\"DocumentsFolder\"=\"/first\xff\"\n";
  const std::string second = kHeader + kDamageOptions + "\"DocumentsFolder\"=\"/second\n";
  WriteBytes(root_.HiveFile(), first);
  ASSERT_TRUE(SetDistanceUnit(1));
  EXPECT_EQ(ReadBytes(Backup()), first);
  WriteBytes(root_.HiveFile(), second);  // an editor, or another run, damages it again
  ASSERT_TRUE(SetDistanceUnit(0));
  EXPECT_EQ(ReadBytes(Backup()), second);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_.Folder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.lock", "registry.reg", "registry.reg.bad"}));
  EXPECT_EQ(TakeSettingsBackupNotice(), Backup());
}

// A well-formed file needs no copy; a value longer than the settings reader takes (it reads as the
// option's default) is no damage and stays in the file as it was, through every rewrite.
TEST_F(SettingsDamageTest, AValueTooLongForTheReaderIsKeptAsItWas) {
  const std::string zone(3000, 'Z');
  const std::string line = "\"PresetDispTimeZone\"=\"" + zone + "\"\n";
  WriteBytes(root_.HiveFile(), kHeader + kDamageOptions + line + "\"DistanceUnit\"=\"1\"\n");
  EXPECT_NE(GetPresetDispTimeZone().GetLength(), 3000);  // too long: the default
  ASSERT_TRUE(SetDistanceUnit(0));
  ASSERT_TRUE(SetTimeZoneBias(30));
  EXPECT_FALSE(fs::exists(Backup()));
  EXPECT_EQ(TakeSettingsBackupNotice(), "");
  const std::string after = ReadBytes(root_.HiveFile());
  EXPECT_NE(after.find(line), std::string::npos) << after.substr(0, 300);
  EXPECT_EQ(GetDistanceUnit(), 0);
}

}  // namespace
}  // namespace btd
