/*
 * Drives the main dialog through its real widgets and checks captions, visibility, layout, keys,
 * focus and how both grids follow the project. The dialog takes its texts from the
 * UiResourceManager singleton and its tracks from the project that GetProjectMgr() holds, so the
 * fixtures fill both before a test builds a dialog and empty them afterwards. Tracks created
 * before EnsureInitialized() or show() appear in the grids by themselves. Tracks added later stay
 * unseen until RefreshGrids() or a project event from another sender, and several tests use that
 * gap to tell whether a refill took place.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {
namespace {

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  }
  // The string tables live in a singleton, so anything a test adds, such as the German table,
  // would otherwise reach the next test.
  void TearDown() override { UiResourceManager::Get().Clear(); }
};

TEST_F(MainDialogTest, CaptionsAndHiddenButtons) {
  CroamFolio_prjDlg dlg;
  dlg.show();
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
  for (const Case& c : cases) {
    ASSERT_NE(nullptr, dlg.Button(c.id)) << c.id;
    EXPECT_EQ(QString::fromLatin1(c.caption), dlg.Button(c.id)->text()) << c.id;
  }
  // isVisible() is false for every child of an unshown window, so these checks mean something only
  // after show(); the last one proves that the window's other buttons do show.
  EXPECT_FALSE(dlg.Button(1019)->isVisible());
  EXPECT_FALSE(dlg.Button(1009)->isVisible());
  EXPECT_FALSE(dlg.Button(1021)->isVisible());
  EXPECT_TRUE(dlg.Button(1014)->isVisible());
}

TEST_F(MainDialogTest, EscAndEnterKeepItOpenTheCloseBoxEndsIt) {
  CroamFolio_prjDlg dlg;
  int code = -1;
  // exec() blocks until the dialog ends, so the keys are queued beforehand and run once its event
  // loop starts.
  QTimer::singleShot(0, &dlg, [&] {
    // Enter presses a button that holds the focus, and whether one does depends on the window that
    // earlier tests left active; the keys are judged on the dialog's own handling alone.
    for (QPushButton* button : dlg.findChildren<QPushButton*>()) {
      button->setAutoDefault(false);
      button->setDefault(false);
    }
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
  // Returns the rectangle by value, so the ones taken before the resize stay as the baseline.
  auto geo = [&](int id) { return dlg.Control<QWidget>(id)->geometry(); };
  QRect tracks = geo(1233), points = geo(1234), save = geo(1018), read = geo(1014), options = geo(1017),
        about = geo(1020), poi = geo(1010), highlight = geo(1150);
  dlg.resize(dlg.size() + QSize(200, 100));
  // Of the 100 added pixels of height the track grid takes 30. The point grid's top moves down by
  // those 30 and its bottom by 100, so it grows by 70. Controls that sit with the point grid's top
  // edge, such as 1010 and 1150, also move down by 30.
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
  StringTable german;
  // A table line is the string id, a tab and the UTF-8 text. This table holds one string, so
  // button 1014 turns German while 1015, which has no German text, falls back to English.
  german.Parse("230\tVom Ger\xC3\xA4t lesen\n");
  UiResourceManager::Get().SetTable(1031, german);
  UiResourceManager::Get().SetDesiredLanguage(1031);
  RefreshMainWindowTexts();
  EXPECT_EQ(QStringLiteral("Vom Ger\u00E4t lesen"), dlg.Button(1014)->text());
  EXPECT_EQ(QStringLiteral("Erase device"), dlg.Button(1015)->text());
  // The registered pointer refers to a local dialog, so it has to be withdrawn before the dialog
  // goes out of scope.
  SetMainWindow(nullptr);
  RefreshMainWindowTexts();  // no main window: nothing happens
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
}

// Opened, the window has its focus on the track grid: Enter and Space start no command, least of
// all one that talks to a logger.
TEST_F(MainDialogTest, FirstFocusIsOnTheTracksAndEnterStartsNoCommand) {
  testing::ScriptedPrompter prompter;  // any question or dialog a command asked would fail the test
  CroamFolio_prjDlg dlg;
  int clicks = 0;
  // Counting on every push button catches a command started by any of them, not just by a default
  // button.
  for (QPushButton* button : dlg.findChildren<QPushButton*>()) {
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  }
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QApplication::setActiveWindow(&dlg);
  QWidget* focus = dlg.focusWidget();
  ASSERT_NE(nullptr, focus);
  EXPECT_EQ(static_cast<QWidget*>(dlg.TrackGrid()), focus) << testing::N(focus->objectName());
  QTest::keyClick(focus, Qt::Key_Return);
  QTest::keyClick(focus, Qt::Key_Space);
  EXPECT_EQ(0, clicks);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_TRUE(prompter.dialogClasses.empty());
}

TEST_F(MainDialogTest, AboutButtonRunsTheAboutDialog) {
  testing::ScriptedPrompter prompter;
  // The answer is queued before the click because the dialog is run inside click(); the callback
  // inspects it and supplies its result.
  prompter.AnswerDialog([](BtdDialog& d) {
    EXPECT_EQ(QStringLiteral("About"), d.windowTitle());
    return IDOK;
  });
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  dlg.Button(1020)->click();
  EXPECT_EQ(std::vector<std::string>{"btd::CAboutBrenkoDlg"}, prompter.dialogClasses);
}

// The dialog over a project of the fixture, made the active one.
class MainDialogProjectTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
  }
  void TearDown() override {
    // Runs before fx_ is destroyed, so the manager is not left pointing at a project that is gone.
    GetProjectMgr()->project = nullptr;
    MainDialogTest::TearDown();
  }
  // Adds a track of the given number of points, one second apart. The point at index firstButton
  // gets the value 8 in temperature, which makes it a POI row; the default -1 matches no index, so
  // such a track has none.
  krnLine_C* Track(const char16_t* name, int points, int firstButton = -1) {
    std::vector<testing::PointSpec> specs;
    for (int i = 0; i < points; ++i) {
      testing::PointSpec s{8 + i * 0.001, 47, 400, testing::UtcTime(2022, 1, 1, 8, 0, i)};
      s.temperature = i == firstButton ? 8 : 1;
      specs.push_back(s);
    }
    return testing::MakeTrack(fx_, name, specs);
  }

  // Declared before fx_, so the settings root exists before the project fixture is built and
  // outlives it.
  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
};

TEST_F(MainDialogProjectTest, SaveNeedsATrackAndTheHiddenButtonsNeverShow) {
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_FALSE(dlg.Button(1018)->isEnabled());
  EXPECT_EQ(0, dlg.TrackGrid()->model()->rowCount());
  EXPECT_EQ(0, dlg.PointGrid()->model()->rowCount());
  dlg.Button(1024)->click();  // the POI buttons act on an empty list
  dlg.Button(1010)->click();
  EXPECT_EQ(-1, dlg.PointGrid()->CurrentPoi());

  // Creating a track tells the dialog nothing, hence the explicit RefreshGrids() after it.
  Track(u"One", 3);
  dlg.RefreshGrids();
  EXPECT_TRUE(dlg.Button(1018)->isEnabled());
  EXPECT_FALSE(dlg.Button(1021)->isEnabled());  // merging needs two
  EXPECT_TRUE(dlg.Button(1009)->isEnabled());
  Track(u"Two", 3);
  dlg.RefreshGrids();
  EXPECT_TRUE(dlg.Button(1021)->isEnabled());
  // By now 1009 and 1021 are enabled, which shows that enabling a hidden button does not reveal
  // it.
  for (int id : {1009, 1019, 1021}) {
    EXPECT_FALSE(dlg.Button(id)->isVisible()) << id;
  }
}

TEST_F(MainDialogProjectTest, RefreshShowsTheFirstTrackAndEvent2FromAnotherSenderRefreshes) {
  krnLine_C* first = Track(u"One", 4);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(1, dlg.TrackGrid()->model()->rowCount());
  EXPECT_EQ(first, dlg.TrackGrid()->GetFocusedTrack());
  EXPECT_EQ(first, dlg.PointGrid()->shownTrack);
  EXPECT_EQ(4, dlg.PointGrid()->model()->rowCount());

  Track(u"Two", 2);
  void* none = nullptr;
  // Two tracks exist here, yet the grid stays at one row because the dialog skips events that
  // carry its own listener id.
  NotifyProjectListeners(dlg.GetListenerId(), PEV_TRACKS_ADDED, &none);  // its own event: nothing
  EXPECT_EQ(1, dlg.TrackGrid()->model()->rowCount());
  // The empty callback is there just to obtain a sender id that differs from the dialog's.
  const int other = RegisterProjectListener([](int, int, void*, void*) {}, nullptr);
  NotifyProjectListeners(other, PEV_TRACKS_ADDED, &none);
  EXPECT_EQ(2, dlg.TrackGrid()->model()->rowCount());
  EXPECT_TRUE(dlg.Button(1018)->isEnabled());
  for (int code : {PEV_OBJECTS_CHANGED, PEV_UNITS_CHANGED, PEV_TIMEZONE_CHANGED}) {
    // A fresh track per code makes the refill measurable: the rows go from 2 to 3, 4 and 5, one
    // step for each event.
    Track(u"More", 1);
    const int before = dlg.TrackGrid()->model()->rowCount();
    NotifyProjectListeners(other, code, nullptr);
    EXPECT_EQ(before + 1, dlg.TrackGrid()->model()->rowCount()) << code;
  }
  // A sixth track is waiting, so a refill by either of the next two events would show as 6 rows
  // instead of 5.
  Track(u"Unseen", 1);
  const int rows = dlg.TrackGrid()->model()->rowCount();
  NotifyProjectListeners(other, PEV_TRACK_CHECKS_CHANGED, nullptr);
  NotifyProjectListeners(other, PEV_PHOTO_VALUE, nullptr);
  EXPECT_EQ(rows, dlg.TrackGrid()->model()->rowCount());
  UnregisterProjectListener(other);
}

TEST_F(MainDialogProjectTest, Event9ShowsTheTrackWithoutRefillingTheTrackGrid) {
  Track(u"One", 4);
  krnLine_C* second = Track(u"Two", 2);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  // Added after the grid was filled with two tracks; a refill would give three rows, so two rows
  // prove there was none.
  Track(u"Three", 1);
  ShowTrackPayload payload{second, true};
  NotifyProjectListeners(-1, PEV_SHOW_TRACK, &payload);
  EXPECT_EQ(second, dlg.PointGrid()->shownTrack);
  EXPECT_EQ(2, dlg.PointGrid()->model()->rowCount());
  EXPECT_EQ(2, dlg.TrackGrid()->model()->rowCount());  // not refilled
}

TEST_F(MainDialogProjectTest, ClickingATrackRowShowsItsPoints) {
  Track(u"One", 4);
  Track(u"Two", 2);
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  CTrackObjGridListWnd* grid = dlg.TrackGrid();
  // Item views take mouse input on their viewport, and visualRect() is in viewport coordinates. It
  // needs a laid-out grid, which is why the dialog is shown first.
  QRect cell = grid->visualRect(grid->model()->index(1, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(2, dlg.PointGrid()->model()->rowCount());
  cell = grid->visualRect(grid->model()->index(0, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(4, dlg.PointGrid()->model()->rowCount());
}

TEST_F(MainDialogProjectTest, PoiControlsDriveThePointGrid) {
  Track(u"One", 6, 3);
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  CWpGridListWnd* points = dlg.PointGrid();
  ASSERT_EQ(std::vector<int>{3}, points->PoiRows());
  dlg.Button(1010)->click();
  // CurrentPoi() is an index into PoiRows(), not a grid row: index 0 stands for row 3 here.
  EXPECT_EQ(0, points->CurrentPoi());
  EXPECT_EQ(3, points->currentIndex().row());
  dlg.Button(1013)->click();
  // With a single POI there is nowhere to step, so back, last and first all stay at index 0.
  EXPECT_EQ(0, points->CurrentPoi());
  dlg.Button(1012)->click();
  dlg.Button(1024)->click();
  EXPECT_EQ(0, points->CurrentPoi());
  // An invalid value means the cell has no colour of its own; checkbox 1150 switches the POI
  // highlight on, and a second click removes it.
  EXPECT_FALSE(points->GetCellBackColor(3).isValid());
  dlg.Control<QCheckBox>(1150)->click();
  EXPECT_EQ(QColor(255, 215, 0), points->GetCellBackColor(3).value<QColor>());
  dlg.Control<QCheckBox>(1150)->click();
  EXPECT_FALSE(points->GetCellBackColor(3).isValid());
}

TEST_F(MainDialogProjectTest, ProjectClosedEmptiesTheGrids) {
  Track(u"One", 3);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  ASSERT_EQ(1, dlg.TrackGrid()->model()->rowCount());
  // The project and its track still exist at this point, so the empty grids come from the event
  // itself and not from a refill that found nothing.
  NotifyProjectListeners(0, PEV_PROJECT_CLOSED, nullptr);
  EXPECT_EQ(0, dlg.TrackGrid()->model()->rowCount());
  EXPECT_EQ(0, dlg.PointGrid()->model()->rowCount());
  EXPECT_EQ(nullptr, dlg.PointGrid()->shownTrack);
}

}  // namespace
}  // namespace btd
