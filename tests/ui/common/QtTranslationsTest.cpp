// Qt's own texts follow the UI language: the buttons of a message box read German once German is
// chosen, in the Options as at start, and English again after English is chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "fakes/ExternalTool.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "ui/GridTestUtil.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"
#include "ui/main/COptionsDlg.h"

namespace btd {
namespace {

using testing::N;

// Debian's qt6-translations-l10n; a developer's machine may lack it, CI may not.
bool HaveQtTranslation(const char* name) {
  const QString file = QDir(QtTranslationsFolder()).filePath(QStringLiteral("qtbase_%1.qm").arg(QLatin1String(name)));
  if (QFileInfo::exists(file)) {
    return true;
  }
  if (testing::UnderCi()) {
    ADD_FAILURE() << N(file) << " is missing: CI needs qt6-translations-l10n (scripts/install-deps)";
  }
  return false;
}

// The texts of the buttons of a Yes/No box as the Qt prompter shows it, the accelerator marks removed.
QStringList YesNoButtonTexts() {
  QStringList texts;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(nullptr, box);
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No}) {
      texts << box->button(b)->text().remove(QLatin1Char('&'));
    }
    box->button(QMessageBox::No)->click();
  });
  QtPrompter prompter;
  MessageBoxRequest request;
  request.text = u"?";
  request.style = MB_YESNO;
  EXPECT_EQ(IDNO, prompter.MessageBox(request));
  return texts;
}

class QtTranslationsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SwitchUiLanguage(kLangEnglishUs);
    UiResourceManager::Get().Clear();
  }
  TempSettingsRoot settings_;
};

TEST_F(QtTranslationsTest, MessageBoxButtonsFollowTheUiLanguage) {
  if (!HaveQtTranslation("de")) {
    GTEST_SKIP() << "Qt's translations are not installed (a developer machine)";
  }
  EXPECT_EQ(QStringList({QStringLiteral("Yes"), QStringLiteral("No")}), YesNoButtonTexts());
  SwitchUiLanguage(1031);
  EXPECT_EQ(1031, UiResourceManager::Get().GetDesiredLanguage());
  EXPECT_EQ(QStringList({QStringLiteral("Ja"), QStringLiteral("Nein")}), YesNoButtonTexts());
  SwitchUiLanguage(1040);  // one translation replaces the other
  EXPECT_EQ(QStringList({QStringLiteral("Sì"), QStringLiteral("No")}), YesNoButtonTexts());
  SwitchUiLanguage(kLangEnglishUs);
  EXPECT_EQ(QStringList({QStringLiteral("Yes"), QStringLiteral("No")}), YesNoButtonTexts());
}

TEST_F(QtTranslationsTest, PickingGermanInTheOptionsTranslatesQtsTexts) {
  if (!HaveQtTranslation("de")) {
    GTEST_SKIP() << "Qt's translations are not installed (a developer machine)";
  }
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  COptionsDlg dlg;
  dlg.EnsureInitialized();
  auto* language = dlg.Control<QComboBox>(1232);
  language->setCurrentIndex(language->findData(kLangEnglishUs));  // a German system preselects German
  EXPECT_EQ(QStringList({QStringLiteral("Yes"), QStringLiteral("No")}), YesNoButtonTexts());
  language->setCurrentIndex(language->findData(1031));
  EXPECT_EQ(QStringList({QStringLiteral("Ja"), QStringLiteral("Nein")}), YesNoButtonTexts());
}

// Each UI language names a file that Qt ships, except English (built in) and Thai (none shipped).
TEST_F(QtTranslationsTest, EveryUiLanguageFindsQtsFile) {
  const std::pair<uint16_t, const char*> expected[] = {
      {1028, "zh_TW"}, {1029, "cs"}, {1031, "de"},    {1036, "fr"}, {1040, "it"},    {1041, "ja"}, {1042, "ko"},
      {1043, "nl"},    {1045, "pl"}, {1046, "pt_BR"}, {1049, "ru"}, {2052, "zh_CN"}, {3082, "es"},
  };
  EXPECT_TRUE(QtTranslationName(kLangEnglishUs).isEmpty());
  EXPECT_FALSE(InstallQtTranslations(kLangEnglishUs));
  EXPECT_FALSE(InstallQtTranslations(1032));  // no UI language
  for (const auto& [langId, name] : expected) {
    SCOPED_TRACE(langId);
    EXPECT_EQ(QLatin1String(name), QtTranslationName(langId));
    if (HaveQtTranslation(name)) {
      EXPECT_TRUE(InstallQtTranslations(langId));
    }
  }
  int covered = 0;
  for (const UiLanguage& l : UiLanguages()) {
    covered += !QtTranslationName(l.langId).isEmpty() ? 1 : 0;
  }
  EXPECT_EQ(14, covered);  // Thai has a name, though Qt ships no file for it
}

}  // namespace
}  // namespace btd
