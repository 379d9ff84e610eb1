/*
 * Checks a yes/cancel question dialog in two steps: its German texts, then the result code for
 * each way of leaving it. The text test loads the shipped strings, selects the language and builds
 * the dialog without showing it. The other test calls DoModal, and the scripted prompter hands the
 * dialog to a callback that plays the user and returns the dialog's result. Only a click on the
 * Yes button may give IDOK.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "platform/Prompter.h"
#include "ui/common/CDlgDoubleCinfirm.h"
#include "ui/common/UiStrings.h"

namespace btd {
namespace {

TEST(CDlgDoubleCinfirm, TextsInTheUiLanguageUnderTheProgramsName) {
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  UiResourceManager::Get().SetDesiredLanguage(1031);
  CDlgDoubleCinfirm dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("Brenko Trail Desk"), dlg.windowTitle());  // titled like every question
  QList<QLabel*> labels = dlg.findChildren<QLabel*>();
  ASSERT_EQ(1, labels.size());
  EXPECT_EQ(QString::fromUtf8("Möchten Sie die Konfigurationseinstellungen wirklich wiederherstellen?"),
            labels[0]->text());
  EXPECT_EQ(QStringLiteral("Ja"), dlg.Control<QPushButton>(IDOK)->text());
  EXPECT_EQ(QStringLiteral("Abbrechen"), dlg.Control<QPushButton>(IDCANCEL)->text());
  // The manager is one shared object, so German left selected here would carry over into tests
  // that run later.
  UiResourceManager::Get().Clear();
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
}

TEST(CDlgDoubleCinfirm, AnswersOfEachWayOut) {
  enum Way { kYes, kEnter, kCancel, kEscape, kClose };
  struct {
    Way way;
    int code;
  } cases[] = {{kYes, IDOK}, {kEnter, IDCANCEL}, {kCancel, IDCANCEL}, {kEscape, IDCANCEL}, {kClose, IDCANCEL}};
  for (const auto& c : cases) {
    // The answer is queued before DoModal asks for it, and a new prompter per case keeps the cases
    // apart.
    testing::ScriptedPrompter prompter;
    prompter.AnswerDialog([&](BtdDialog& dialog) {
      dialog.show();
      switch (c.way) {
        case kYes:
          QTest::mouseClick(dialog.Control<QPushButton>(IDOK), Qt::LeftButton);
          break;
        case kEnter:  // it overwrites the settings: Enter keeps them, wherever the focus is
          // Focus is settled only once the window is up; with no focus widget, the key goes to the
          // dialog itself.
          EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return);
          break;
        case kCancel:
          QTest::mouseClick(dialog.Control<QPushButton>(IDCANCEL), Qt::LeftButton);
          break;
        case kEscape:
          QTest::keyClick(&dialog, Qt::Key_Escape);
          break;
        case kClose:
          dialog.close();
          break;
      }
      EXPECT_FALSE(dialog.isVisible());
      return dialog.result();
    });
    CDlgDoubleCinfirm dlg;
    EXPECT_EQ(c.code, dlg.DoModal()) << c.way;
  }
}

}  // namespace
}  // namespace btd
