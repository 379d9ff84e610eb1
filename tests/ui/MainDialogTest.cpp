/*
 * Drives the real main dialog with the English texts loaded from the source tree and checks its
 * captions, keys, layout, language change and About button. The fixture loads the strings before a
 * test creates its dialog and clears them afterwards. Controls are addressed by their numeric ids,
 * and modal windows are answered by a scripted prompter, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/CroamFolio_prjDlg.h"
#include "ui/UiStrings.h"

namespace btd {
namespace {

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The u"" prefix makes the joined literal UTF-16, although BTD_SOURCE_DIR is a narrow one.
    UiResourceManager::Get().LoadFolder(u"" BTD_SOURCE_DIR "/res/strings");
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }
};

TEST_F(MainDialogTest, CaptionsAndHiddenButtons) {
  CroamFolio_prjDlg dlg;
  dlg.show();
  // isVisible is true only for a child of a shown window, so the checks at the end need the dialog
  // on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(QStringLiteral("Brenko Trail Desk Version 2.00.000"), dlg.windowTitle());
  struct Case {
    int id;
    const char* caption;
  } cases[] = {
      {1014, "Read from device"},
      {1015, "Erase device"},
      {1016, "Configure GPS module ..."},
      {1017, "Options"},
      {1018, "Save to file"},
      {1019, "Exit"},
      {1021, "Merge Tracks ..."},
      {1020, "About ..."},
      {1023, "Log Format Setting ..."},
      {1008, "Read from file..."},
      {1009, "Show on Map..."},
      {1223, "Reset Device"},
      {1024, "<<"},
      {1013, "<"},
      {1010, ">"},
      {1012, ">>"},
  };
  // The null check comes first because the next line dereferences the button.
  for (const Case& c : cases) {
    ASSERT_NE(nullptr, dlg.Button(c.id)) << c.id;
    EXPECT_EQ(QString::fromLatin1(c.caption), dlg.Button(c.id)->text()) << c.id;
  }
  EXPECT_FALSE(dlg.Button(1019)->isVisible());
  EXPECT_FALSE(dlg.Button(1009)->isVisible());
  EXPECT_FALSE(dlg.Button(1021)->isVisible());
  EXPECT_TRUE(dlg.Button(1014)->isVisible());
}

// exec blocks until the dialog ends, so the keys are sent from a timer that fires once its event
// loop runs. Had Esc or Enter closed the dialog, isVisible would fail before close is called.
TEST_F(MainDialogTest, EscAndEnterKeepItOpenTheCloseBoxEndsIt) {
  CroamFolio_prjDlg dlg;
  // A value other than IDCANCEL, so the final check can only pass on what exec returned.
  int code = -1;
  QTimer::singleShot(0, &dlg, [&] {
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible());
    dlg.close();
  });
  code = dlg.exec();
  EXPECT_EQ(IDCANCEL, code);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(MainDialogTest, ResizeMovesControlsByTheirAnchors) {
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto geo = [&](int id) { return dlg.Control<QWidget>(id)->geometry(); };
  // The rectangles are copies taken before the resize and serve as the base of each comparison.
  QRect tracks = geo(1233), points = geo(1234), save = geo(1018), read = geo(1014), options = geo(1017),
        about = geo(1020), poi = geo(1010), highlight = geo(1150);
  // Of the 100 added pixels of height, the upper grid 1233 takes 30. The lower grid 1234 therefore
  // starts 30 lower and ends 100 lower, growing by 70. The controls between them, such as 1010,
  // move down by 30, those at the bottom by the full 100. The added width goes to both grids, and
  // controls at the right edge move by 200.
  dlg.resize(dlg.size() + QSize(200, 100));
  EXPECT_EQ(tracks.adjusted(0, 0, 200, 30), geo(1233));
  EXPECT_EQ(points.adjusted(0, 30, 200, 100), geo(1234));
  EXPECT_EQ(save.translated(200, 0), geo(1018));
  EXPECT_EQ(read, geo(1014));
  EXPECT_EQ(options.translated(0, 100), geo(1017));
  EXPECT_EQ(about.translated(200, 100), geo(1020));
  EXPECT_EQ(poi.translated(200, 30), geo(1010));
  EXPECT_EQ(highlight.translated(200, 30), geo(1150));
}

TEST_F(MainDialogTest, RefreshMainWindowTextsFollowsTheLanguage) {
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  SetMainWindow(&dlg);
  // The German table holds a single text, number 230. Button 1014 thus changes to German, while
  // 1015 has no German text and keeps the English one.
  StringTable german;
  german.Parse("230\tVom Ger\xC3\xA4t lesen\n");
  UiResourceManager::Get().SetTable(1031, german);
  UiResourceManager::Get().SetDesiredLanguage(1031);
  RefreshMainWindowTexts();
  EXPECT_EQ(QStringLiteral("Vom Ger\u00E4t lesen"), dlg.Button(1014)->text());
  EXPECT_EQ(QStringLiteral("Erase device"), dlg.Button(1015)->text());
  // Also needed because dlg is a local: the registered pointer must not outlast it.
  SetMainWindow(nullptr);
  RefreshMainWindowTexts();  // no main window: nothing happens
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
}

TEST_F(MainDialogTest, AboutButtonRunsTheAboutDialog) {
  testing::ScriptedPrompter prompter;
  // The prompter answers the modal dialog in place of a user; the callback sees the dialog object
  // and its result ends the call.
  prompter.AnswerDialog([](BtdDialog& d) {
    EXPECT_EQ(QStringLiteral("About"), d.windowTitle());
    return IDOK;
  });
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  dlg.Button(1020)->click();
  // Comparing the whole list shows that one click opens exactly one dialog, and of this class.
  EXPECT_EQ(std::vector<std::string>{"btd::CAboutBrenkoDlg"}, prompter.dialogClasses);
}

}  // namespace
}  // namespace btd
