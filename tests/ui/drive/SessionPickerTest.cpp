/*
 * Checks how a session's file name becomes its title, and how the session picker lists, filters
 * and returns those files. The title tests call SessionFileTitle directly; the others write files
 * to a scratch drive and build a picker for a model number. The session folder, the erase mode and
 * the output list are set first, then EnsureInitialized fills the controls and the grid. From
 * there the tests change the type lists, tick rows and confirm, and the ticked sessions arrive as
 * full paths in the list the caller passed in.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "base/SettingsStore.h"
#include "config/DriveSessionFiles.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "ui/GridTestUtil.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/grids/CSelectTrackDlg.h"

namespace btd {
namespace {

using testing::N;

// The title is cut from the name by position, with no check of its length. A data log takes pairs
// for date and time around character 6, so "2208" fills only year and month and keeps the bare
// separators. A racing title puts everything from character 6 on after "Run": "22082501" gives
// Run01, and "220825_101530" gives Run_101530.
TEST(SessionFileTitle, DataLogAndRacingRules) {
  struct Case {
    const char16_t* base;
    bool racing;
    const char* title;
  } cases[] = {
      {u"220825X101530", false, "2022-08-25 10:15:30"},  // character 6 is not used
      {u"22082501", true, "2022-08-25 Run01"},
      {u"220825_101530", true, "2022-08-25 Run_101530"},  // a racing model titles data logs by run too
      {u"2208", false, "2022-08- ::"},
      {u"", true, "20-- Run"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.title, N(SessionFileTitle(c.base, c.racing, DisplayClock()))) << N(std::u16string(c.base));
  }
}

// A data log is named by its UTC start; its title shows that start on the display clock, as the track
// made of it is named.
TEST(SessionFileTitle, ADataLogTitleShowsTheDisplayClock) {
  // The bias is in minutes and is subtracted from the UTC start: 10:00 with -120 becomes 12:00,
  // and 00:30 with 300 becomes 19:30 on the day before. Names that hold no valid date and time
  // skip the shift and keep their digits.
  struct Case {
    const char16_t* base;
    bool racing;
    int bias;
    const char* title;
  } cases[] = {
      {u"230601_100000", false, -120, "2023-06-01 12:00:00"},
      {u"231231_231500", false, -60, "2024-01-01 00:15:00"},   // the next day, the next year
      {u"230601_003000", false, 300, "2023-05-31 19:30:00"},   // west of UTC: the day before
      {u"22082501", true, -120, "2022-08-25 Run01"},           // a run has no time
      {u"220825_251530", false, -120, "2022-08-25 25:15:30"},  // no real time: as it stands
      {u"230231_101530", false, -120, "2023-02-31 10:15:30"},  // no such day
      {u"2208", false, -120, "2022-08- ::"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.title, N(SessionFileTitle(c.base, c.racing, DisplayClock(c.bias)))) << N(std::u16string(c.base));
  }
}

// Loads the shipped strings and selects US English, because the tests compare visible text. The
// resource manager is shared by the whole process, so it is cleared again after each test and a
// language chosen in one does not reach the next.
class SessionPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }

  // A session folder as a drive spells it: upper-case folders in a lower-case SESSION.
  void File(const std::string& relative, const std::string& bytes = "data") { drive.WriteFile(relative, bytes); }
  // The trailing slash belongs to the path: the pickers get the folder in this form.
  std::u16string SessionRoot() { return drive.Wide("Session/"); }

  // Read from the top row down, so comparing the result checks the sort order as well as the
  // texts.
  std::vector<std::string> Titles(CDlgMsdReadLog& dlg) {
    std::vector<std::string> titles;
    for (int r = 0; r < dlg.Grid()->RowCount(); ++r) {
      titles.push_back(N(dlg.Grid()->RowTitle(r)));
    }
    return titles;
  }

  TempSettingsRoot settings;
  testing::ScratchFolder drive;
};

TEST_F(SessionPickerTest, TitlesFollowTheOptionsZoneWithItsSummerTime) {
  ASSERT_TRUE(SetPresetDispTimeZone(WideString(u"W. Europe Standard Time")));
  ASSERT_TRUE(SetDaylightSaving(true));
  // The stored bias is the summer one, but each title follows the zone rules for its own date:
  // 10:00 UTC becomes 12:00 in June and 11:00 in January. Using -120 for both would give 12:00
  // twice.
  ASSERT_TRUE(SetTimeZoneBias(-120));
  File("Session/GPSLOG/230601_100000.BIN");
  File("Session/GPSLOG/230105_100000.BIN");
  CDlgMsdReadLog dlg(1);
  dlg.SetSessionFolder(SessionRoot());
  dlg.EnsureInitialized();
  EXPECT_EQ((std::vector<std::string>{"2023-06-01 12:00:00", "2023-01-05 11:00:00"}), Titles(dlg));
}

TEST_F(SessionPickerTest, DataLogModelListsNonEmptyUpperCaseBinFilesNewestFirst) {
  // The folder is lower case here and upper case in other tests; both are found, and the returned
  // path keeps the spelling on the drive.
  File("Session/gpslog/220825_101530.BIN");
  File("Session/gpslog/220826_080000.BIN");
  // Shares its base name with a listed session, so a filter that ignored the extension would show
  // that title twice.
  File("Session/gpslog/220826_080000.DAT");
  File("Session/gpslog/220827_090000.bin");           // lower case: not a session
  File("Session/gpslog/220828_090000.BIN", "");       // empty
  drive.MakeDir("Session/gpslog/220829_090000.BIN");  // a folder
  CDlgMsdReadLog dlg(1);
  std::vector<std::u16string> out;
  dlg.SetSessionFolder(SessionRoot());
  dlg.SetOutputList(&out);
  dlg.EnsureInitialized();

  EXPECT_TRUE(dlg.RacingType()->isHidden());
  EXPECT_TRUE(dlg.Control<QLabel>(1061)->isHidden());
  EXPECT_FALSE(dlg.TrackType()->isHidden());
  ASSERT_EQ(2, dlg.TrackType()->count());
  EXPECT_EQ("Waypoint", N(dlg.TrackType()->itemText(0)));
  EXPECT_EQ("POI", N(dlg.TrackType()->itemText(1)));
  // The hidden list still stands on Data Log. That is index 3 here, but index 4 on model 5, where
  // Rally Racing comes before it, so the index alone does not identify the entry.
  EXPECT_EQ(3, dlg.RacingType()->currentIndex());
  EXPECT_EQ("Data Log", N(dlg.RacingType()->currentText()));
  EXPECT_EQ("Record Name:", N(dlg.Grid()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()));
  EXPECT_EQ((std::vector<std::string>{"2022-08-26 08:00:00", "2022-08-25 10:15:30"}), Titles(dlg));
  EXPECT_FALSE(dlg.Grid()->IsRowChecked(0));

  // Newest first puts the session of 25 August in row 1, so the path returned below shows that the
  // row maps to the right file.
  dlg.Grid()->SetRowChecked(1, true);
  dlg.Control<QPushButton>(1)->click();
  EXPECT_EQ(IDOK, dlg.result());
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(N(drive.Wide("Session/gpslog/220825_101530.BIN")), N(out[0]));
}

TEST_F(SessionPickerTest, PoiTrackTypeReturnsThePoiFileOfTheSameName) {
  File("Session/GPSLOG/220825_101530.BIN");
  CDlgMsdReadLog dlg(1);
  std::vector<std::u16string> out;
  dlg.SetSessionFolder(SessionRoot());
  dlg.SetOutputList(&out);
  dlg.EnsureInitialized();
  dlg.TrackType()->setCurrentIndex(1);
  ASSERT_EQ(1, dlg.Grid()->RowCount());
  // Ticking the header ticks the rows, here the only one.
  dlg.Grid()->SetHeaderChecked(true);
  dlg.OnOK();
  ASSERT_EQ(1u, out.size());
  // Only the .BIN was written, so the .POI path is made by changing the extension and does not
  // depend on that file being present.
  EXPECT_EQ(N(drive.Wide("Session/GPSLOG/220825_101530.POI")), N(out[0]));
}

TEST_F(SessionPickerTest, RacingModelChoosesTheFolderByRacingType) {
  File("Session/CIRCUIT/22082501.BIN");
  File("Session/CIRCUIT/22082502.BIN");
  File("Session/RALLY/22090101.BIN");
  File("Session/GPSLOG/220825_101530.BIN");
  CDlgMsdReadLog dlg(5);
  std::vector<std::u16string> out;
  dlg.SetSessionFolder(SessionRoot());
  dlg.SetOutputList(&out);
  dlg.EnsureInitialized();

  ASSERT_EQ(5, dlg.RacingType()->count());
  EXPECT_EQ("Rally Racing", N(dlg.RacingType()->itemText(3)));
  EXPECT_EQ("Data Log", N(dlg.RacingType()->itemText(4)));
  EXPECT_EQ("Racing Type:", N(dlg.Control<QLabel>(1061)->text()));
  EXPECT_TRUE(dlg.TrackType()->isHidden());
  // The picker opens on the circuit sessions, not on the first entry of the list, which has no
  // files here.
  EXPECT_EQ((std::vector<std::string>{"2022-08-25 Run02", "2022-08-25 Run01"}), Titles(dlg));

  // A change of racing type refills the grid from another folder and sets the OK button again:
  // disabled with no rows, enabled as soon as there is one, ticked or not.
  dlg.RacingType()->setCurrentIndex(0);
  EXPECT_EQ(0, dlg.Grid()->RowCount());
  EXPECT_FALSE(dlg.Control<QPushButton>(1)->isEnabled());
  dlg.RacingType()->setCurrentIndex(3);
  EXPECT_TRUE(dlg.Control<QPushButton>(1)->isEnabled());  // before any tick
  EXPECT_EQ((std::vector<std::string>{"2022-09-01 Run01"}), Titles(dlg));
  dlg.RacingType()->setCurrentIndex(4);
  // The same file that a data log model titles with its time gets a run title here, because the
  // model decides the style, not the folder.
  EXPECT_EQ((std::vector<std::string>{"2022-08-25 Run_101530"}), Titles(dlg));

  dlg.Grid()->SetHeaderChecked(true);
  EXPECT_TRUE(dlg.Grid()->IsRowChecked(0));
  dlg.OnOK();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(N(drive.Wide("Session/GPSLOG/220825_101530.BIN")), N(out[0]));
}

TEST_F(SessionPickerTest, KindFourHasNoRallyAndEraseModeHidesTheTrackType) {
  File("Session/GPSLOG/220825_101530.BIN");
  CDlgMsdReadLog racing(4);
  racing.SetSessionFolder(SessionRoot());
  racing.EnsureInitialized();
  ASSERT_EQ(4, racing.RacingType()->count());
  EXPECT_EQ("Data Log", N(racing.RacingType()->itemText(3)));
  // Without Rally the Data Log entry moves up to index 3, and it must still lead to the GPSLOG
  // folder.
  racing.RacingType()->setCurrentIndex(3);
  EXPECT_EQ(1, racing.Grid()->RowCount());

  CDlgMsdReadLog erase(0);
  std::vector<std::u16string> out;
  erase.SetSessionFolder(SessionRoot());
  // Set before EnsureInitialized, as the checks right after it expect the track type and its label
  // to be hidden already.
  erase.SetEraseMode(true);
  erase.SetOutputList(&out);
  erase.EnsureInitialized();
  EXPECT_TRUE(erase.TrackType()->isHidden());
  EXPECT_TRUE(erase.Control<QLabel>(1148)->isHidden());
  erase.Grid()->SetRowChecked(0, true);
  erase.OnOK();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(N(drive.Wide("Session/GPSLOG/220825_101530.BIN")), N(out[0]));
}

// The two pickers look different: the erase picker's title says that the ticked sessions go, in
// the UI language; the read picker's is empty, so the program's name stands there.
TEST_F(SessionPickerTest, TheErasePickerIsTitledWithWhatItDoes) {
  File("Session/GPSLOG/220825_101530.BIN");
  for (uint16_t language : {kLangEnglishUs, static_cast<uint16_t>(1031)}) {
    // Chosen before either picker is built, so that their texts are taken in this language.
    UiResourceManager::Get().SetDesiredLanguage(language);
    for (int model : {0, 4}) {
      SCOPED_TRACE(std::to_string(language) + " model " + std::to_string(model));
      CDlgMsdReadLog read(model);
      read.SetSessionFolder(SessionRoot());
      read.EnsureInitialized();
      EXPECT_TRUE(read.windowTitle().isEmpty());
      CDlgMsdReadLog erase(model);
      erase.SetSessionFolder(SessionRoot());
      erase.SetEraseMode(true);
      erase.EnsureInitialized();
      EXPECT_EQ(language == kLangEnglishUs ? "The ticked sessions will be deleted"
                                           : "Die angehakten Aufzeichnungen werden gelöscht",
                N(erase.windowTitle()));
    }
  }
}

// The erase picker deletes what is ticked on OK: Enter, wherever the focus is, cancels; the read
// picker's Enter still reads.
TEST_F(SessionPickerTest, EnterCancelsTheErasePickerAndReadsInTheReadPicker) {
  File("Session/GPSLOG/220825_101530.BIN");
  for (bool eraseMode : {true, false}) {
    SCOPED_TRACE(eraseMode);
    CDlgMsdReadLog picker(4);
    std::vector<std::u16string> out;
    picker.SetSessionFolder(SessionRoot());
    picker.SetEraseMode(eraseMode);
    picker.SetOutputList(&out);
    picker.EnsureInitialized();
    // A racing model does not open on Data Log, so the entry is selected first to bring the
    // session into the grid.
    picker.RacingType()->setCurrentIndex(3);
    ASSERT_EQ(1, picker.Grid()->RowCount());
    picker.Grid()->SetRowChecked(0, true);
    picker.show();
    // Focus and key presses need a window that is really on screen, so the test stops here if it
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // Enter goes to the grid first and then to the OK button, the place where it would most
    // naturally confirm. Once a key has closed the picker there is nothing left to press.
    for (QWidget* focus : {static_cast<QWidget*>(picker.Grid()), picker.Control<QWidget>(IDOK)}) {
      if (!picker.isVisible()) {
        break;
      }
      focus->setFocus();
      QTest::keyClick(focus, Qt::Key_Return);
    }
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(eraseMode ? IDCANCEL : IDOK, picker.result());
    // The row is ticked in both rounds, so an empty list after erasing was cancelled shows that
    // Enter passed nothing on.
    EXPECT_EQ(eraseMode ? 0u : 1u, out.size());
  }
}

TEST_F(SessionPickerTest, MissingFolderGivesAnEmptyGridAndOkWithNothingTicked) {
  CDlgMsdReadLog dlg(2);
  std::vector<std::u16string> out{u"kept"};
  dlg.SetSessionFolder(drive.Wide("nowhere/"));
  dlg.SetOutputList(&out);
  dlg.EnsureInitialized();
  EXPECT_EQ(0, dlg.Grid()->RowCount());
  // Called directly, because a click does nothing on a button that is disabled, as OK is for an
  // empty grid.
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_EQ(1u, out.size());  // appended to, never cleared
}

}  // namespace
}  // namespace btd
