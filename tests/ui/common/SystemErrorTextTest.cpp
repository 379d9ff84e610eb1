// The system's reason of a failed write, as the messages quote it, is in the UI language: the C
// library's own text where it has that language, else the program's text of a common error, else
// the English one; and English for the English UI whatever the process's locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <cerrno>
#include <string>

#include "fakes/ShippedFiles.h"
#include "platform/FolderWrite.h"
#include "platform/UiText.h"
#include "ui/common/QtText.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"

namespace btd {
namespace {

std::string TextIn(int error, const char* localeName, int mask) {
  locale_t locale = newlocale(mask, localeName, nullptr);
  if (!locale) {
    return std::string();
  }
  std::string text = strerror_l(error, locale);
  freelocale(locale);
  return text;
}

std::string English(int error) { return TextIn(error, "C", LC_ALL_MASK); }

// The C library's text in the locale, when it has one other than the English.
std::string SystemsOwn(int error, const char* localeName) {
  const std::string text = TextIn(error, localeName, LC_MESSAGES_MASK | LC_CTYPE_MASK);
  return text == English(error) ? std::string() : text;
}

class SystemErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    previous_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
  }
  void TearDown() override {
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    SetUiTextLoader(previous_);
    UiResourceManager::Get().Clear();
  }
  UiTextLoader previous_;
};

TEST_F(SystemErrorTextTest, TheReasonIsInTheUiLanguage) {
  struct Case {
    uint16_t langId;
    int error;
    const char* own;  // the program's text, taken where the system has none
  };
  const Case cases[] = {
      {1031, ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
      {1031, EFBIG, "Datei zu groß"},
      {1029, ENOSPC, "Na zařízení není volné místo"},
      {1029, EDQUOT, "Překročena disková kvóta"},
      {1041, EROFS, "読み込み専用のファイルシステムです"},
      {1049, EACCES, "Отказано в доступе"},
      {2052, ENOENT, "没有那个文件或目录"},
      {3082, EIO, "Error de entrada/salida"},
      {1036, ENOTDIR, "N'est pas un dossier"},
      {1054, EISDIR, "เป็นไดเรกทอรี"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.langId) + " " + English(c.error));
    UiResourceManager::Get().SetDesiredLanguage(c.langId);
    const std::string systems = SystemsOwn(c.error, SystemLocaleOf(c.langId));
    EXPECT_EQ(SystemErrorText(c.error), systems.empty() ? std::string(c.own) : systems);
    EXPECT_NE(SystemErrorText(c.error), English(c.error));
  }
}

TEST_F(SystemErrorTextTest, EnglishAndErrorsWithoutAnOwnTextStayTheSystems) {
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  for (int error : {ENOSPC, EFBIG, EACCES, EXDEV, ELOOP}) {
    EXPECT_EQ(SystemErrorText(error), English(error));
  }
  // Czech: the system's text where it has it, else English (no text of the program's own).
  UiResourceManager::Get().SetDesiredLanguage(1029);
  for (int error : {EXDEV, ELOOP}) {
    const std::string systems = SystemsOwn(error, "cs_CZ.UTF-8");
    EXPECT_EQ(SystemErrorText(error), systems.empty() ? English(error) : systems);
  }
  // errno stays as the caller left it.
  errno = EAGAIN;
  SystemErrorText(ENOSPC);
  EXPECT_EQ(errno, EAGAIN);
}

// Every UI language but English has each common error's own text in its table.
TEST_F(SystemErrorTextTest, EveryLanguageHasTheCommonTexts) {
  for (const UiLanguage& language : UiLanguages()) {
    for (unsigned id = 4581; id <= 4589; ++id) {
      std::u16string text;
      ASSERT_TRUE(UiResourceManager::Get().LoadString(id, language.langId, &text)) << language.langId << " " << id;
      EXPECT_FALSE(text.empty()) << language.langId << " " << id;
    }
  }
}

}  // namespace
}  // namespace btd
