// Settings that cannot be stored (a full volume, a folder where the copy of a damaged file goes) leave
// the settings file as it was, and the user is told once in the run, in the program's language, which
// file could not be written and why.
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/ConvertUtf.h"
#include "base/SettingsStore.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Registry.h"
#include "ui/GridTestUtil.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiStrings.h"
#include "ui/main/CroamFolio_prjApp.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::N;

constexpr uint16_t kNotSavedGerman = 1031;

std::string NotSavedReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The notice that the program installs at its start, for one test.
class NoticeInstalled {
 public:
  NoticeInstalled() {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    InstallSettingsNotSavedNotice();
  }
  ~NoticeInstalled() {
    SetSettingsSaveFailureHook(nullptr);
    SwitchUiLanguage(kLangEnglishUs);
  }
};

// The system's reason in German: the C library's own text where it has the German locale and a
// translation of it, else the program's.
std::string GermanReason(int error) {
  std::string text;
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string english = strerror_l(error, c);
  freelocale(c);
  if (locale_t de = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "de_DE.UTF-8", nullptr)) {
    text = strerror_l(error, de);
    freelocale(de);
  }
  if (!text.empty() && text != english) {
    return text;
  }
  return error == EFBIG ? "Datei zu groß" : error == EISDIR ? "Ist ein Verzeichnis" : english;
}

std::string GermanNotice(const std::string& path, int error) {
  return "Die Einstellungen können nicht gespeichert werden: " + path + " kann nicht geschrieben werden (" +
         GermanReason(error) +
         "). Die Einstellungsdatei behält ihren bisherigen Inhalt; die Änderungen werden nicht übernommen.";
}

// Two settings written that cannot be stored: one message, told when the message loop runs, and the
// file as it was. 0 when all held, else the number of the first check that failed.
int WriteTwiceAndCheck(testing::ScriptedPrompter& prompter, const std::string& file, const std::string& expected) {
  const std::string before = NotSavedReadBytes(file);
  if (SetTimeZoneBias(-60)) {
    return 10;  // the write must fail
  }
  if (!prompter.messages.empty()) {
    return 11;  // not while the settings are being written
  }
  QCoreApplication::processEvents();
  if (SetTimeZoneBias(-120)) {
    return 12;
  }
  QCoreApplication::processEvents();
  if (prompter.messages.size() != 1) {
    std::fprintf(stderr, "%zu messages\n", prompter.messages.size());
    return 13;
  }
  if (N(prompter.messages[0].text) != expected) {
    std::fprintf(stderr, "said: %s\n", N(prompter.messages[0].text).c_str());
    return 14;
  }
  if (NotSavedReadBytes(file) != before || GetTimeZoneBias() != 0) {
    return 15;
  }
  return 0;
}

TEST(SettingsNotSaved, AFailedWriteIsToldOnceInTheUsersLanguage) {
  NoticeInstalled notice;
  SwitchUiLanguage(kNotSavedGerman);
  const std::string header =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Halvex-Tech Applications\\lumaTrove\\OptionsSetting]\n"
      "\"DistanceUnit\"=\"1\"\n";
  {
    SCOPED_TRACE("a full volume");
    TempSettingsRoot root;
    ASSERT_TRUE(SetDistanceUnit(1));
    const size_t size = fs::file_size(root.HiveFile());
    const int code = testing::RunUnderFileSizeLimit(size + 8, [&] {
      testing::ScriptedPrompter prompter;
      prompter.AnswerMessage(IDOK);
      return WriteTwiceAndCheck(prompter, root.HiveFile(), GermanNotice(root.HiveFile(), EFBIG));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(GetTimeZoneBias(), 0);
  }
  {
    SCOPED_TRACE("a folder where the copy of the damaged file goes");
    TempSettingsRoot root;
    { std::ofstream(root.HiveFile(), std::ios::binary) << header << "\"DocumentsFolder\"=\"/mnt/log"; }
    fs::create_directory(root.HiveFile() + ".bad");
    testing::ScriptedPrompter prompter;
    prompter.AnswerMessage(IDOK);
    EXPECT_EQ(WriteTwiceAndCheck(prompter, root.HiveFile(), GermanNotice(root.HiveFile() + ".bad", EISDIR)), 0);
    EXPECT_TRUE(fs::is_directory(root.HiveFile() + ".bad"));
    EXPECT_TRUE(fs::is_empty(root.HiveFile() + ".bad"));
    TellSettingsNotSaved();  // as at the end of the run: told already
    EXPECT_EQ(prompter.messages.size(), 1u);
  }
  {
    SCOPED_TRACE("writes that succeed");
    TempSettingsRoot root;
    testing::ScriptedPrompter prompter;
    ASSERT_TRUE(SetTimeZoneBias(-60));
    QCoreApplication::processEvents();
    TellSettingsNotSaved();
    EXPECT_TRUE(prompter.messages.empty());
  }
}

}  // namespace
}  // namespace btd
