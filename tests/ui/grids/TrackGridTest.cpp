/*
 * Tests the grid that lists a project's tracks with their times, distance, style and tick boxes.
 * Fill copies the tracks into rows; later edits of colour and width go from the row straight into
 * the track's own style in the project. Clicks and keys on the grid, and changes to its tick
 * boxes, leave as project events, which the tests catch with a recorder. The recorder is created
 * after Fill and show, so that only the action under test is counted. Tests that use the mouse or
 * keyboard also wait until the window is exposed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTest>

#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/SqliteCli.h"
#include "fakes/TempSettingsRoot.h"
#include "store/ProjectTables.h"
#include "store/VStyle.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"

namespace btd {
namespace {

using testing::EventRecorder;
using testing::N;
using testing::PointSpec;
using testing::UtcTime;

// One degree of latitude as the great-circle distance counts it.
constexpr double kKmPerDegree = 60 * 1.1515 * 1.609344;

// Opens a fresh project with English strings for each test, and empties the shared string manager
// afterwards because one test adds a second language to it.
class TrackGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }

  // A track of two points 12.345 km apart, from 10:00:00 to 10:20:34 UTC, with its own style.
  krnLine_C* MakeStyledTrack(const char16_t* name, int width) {
    const GpsTime start = UtcTime(2020, 1, 1, 10, 0, 0);
    const GpsTime end = UtcTime(2020, 1, 1, 10, 20, 34);
    PointSpec a{8.0, 47.0};
    a.time = start;
    // Both points share one longitude, so the distance depends on latitude alone: 12.345 divided
    // by about 111.19 km per degree is 0.111 degrees north.
    PointSpec b{8.0, 47.0 + 12.345 / kKmPerDegree};
    b.time = end;
    krnLine_C* line = testing::MakeTrack(fx_, name, {a, b});
    // Tracks made without this call have no style of their own, a case the colour test depends on.
    VStyle* style = CreateOwnStyle(fx_.project(), line);
    style->SetFillColour(10, 20, 30, 255);
    style->StoreWidth(width);
    return line;
  }

  QString Cell(CTrackObjGridListWnd& grid, int row, int column) {
    return grid.model()->index(row, column).data().toString();
  }

  // A click near the cell's left end, where a check box sits.
  void Click(CTrackObjGridListWnd& grid, int row, int column) {
    QRect cell = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
};

// Checks one row column by column. The Select and Track boxes start ticked and the Waypoint Icon
// box clear, and the empty first title belongs to the tick box column.
TEST_F(TrackGridTest, RowsShowNameLocalTimesDurationDistanceAndStyle) {
  SetTimeZoneBias(-480);
  SetDistanceUnit(0);
  krnLine_C* line = MakeStyledTrack(u"Morning", 5);
  CTrackObjGridListWnd grid;
  testing::ModelCheck check(grid.model());
  grid.Fill(fx_.project());
  ASSERT_EQ(1, grid.model()->rowCount());
  ASSERT_EQ(11, grid.model()->columnCount());
  const char* titles[] = {"",          "Track Name", "Start Time", "End Time",   "Duration",     "Total Distance",
                          "POI Count", "Track",      "Color",      "Line Width", "Waypoint Icon"};
  for (int c = 0; c < 11; ++c) {
    EXPECT_EQ(titles[c], N(grid.model()->headerData(c, Qt::Horizontal).toString())) << c;
  }
  EXPECT_EQ(22, grid.horizontalHeader()->sectionSize(0));
  EXPECT_EQ(170, grid.horizontalHeader()->sectionSize(1));
  EXPECT_EQ(80, grid.horizontalHeader()->sectionSize(9));
  EXPECT_EQ("Morning", N(Cell(grid, 0, 1)));
  EXPECT_EQ("2020/01/01 18:00:00", N(Cell(grid, 0, 2)));  // bias -480: UTC + 8 h
  EXPECT_EQ("2020/01/01 18:20:34", N(Cell(grid, 0, 3)));
  EXPECT_EQ("0:20:34", N(Cell(grid, 0, 4)));
  EXPECT_EQ("12.3 km", N(Cell(grid, 0, 5)));
  EXPECT_EQ("0", N(Cell(grid, 0, 6)));
  EXPECT_EQ(QColor(10, 20, 30), grid.model()->index(0, 8).data(Qt::BackgroundRole).value<QColor>());
  EXPECT_EQ("5", N(Cell(grid, 0, 9)));
  EXPECT_EQ(Qt::Checked, grid.model()->index(0, 0).data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(Qt::Checked, grid.model()->index(0, 7).data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(Qt::Unchecked, grid.model()->index(0, 10).data(Qt::CheckStateRole).toInt());
  EXPECT_TRUE(grid.CheckHeader()->IsChecked());

  // Filled again because the distance is checked as row text. 12.345 km divided by 1.609344 is
  // 7.67, shown as 7.7 mi.
  SetDistanceUnit(1);
  grid.Fill(fx_.project());
  EXPECT_EQ("7.7 mi", N(Cell(grid, 0, 5)));

  PtrList checked;
  EXPECT_EQ(1, grid.CollectCheckedTracks(checked));
  // The list holds the project's own track object, not a copy, so comparing pointers is right
  // here.
  EXPECT_EQ(line, checked.GetHead());
  EXPECT_EQ(0, check.Failures());
}

// Each text of a column is measured once; the width is the view's own measure of the column, with
// and without grid lines and where the view measures only some of the rows.
TEST_F(TrackGridTest, ColumnsAreAsWideAsTheViewMeasuresTheirTexts) {
  // ColumnContentWidth has to equal what the view would measure, although it skips repeated texts.
  // "Morning" occurs three times so that there is something to skip.
  SetTimeZoneBias(0);
  const char16_t* names[] = {u"A", u"Morning", u"Morning", u"A much longer name of a track, WWW", u"iii", u"Morning"};
  int width = 1;
  for (const char16_t* name : names) {
    MakeStyledTrack(name, width);
    // Cycles through 1, 2 and 3, so the line width column has repeated texts as well.
    width = width % 3 + 1;
  }
  CTrackObjGridListWnd grid;
  grid.resize(900, 300);
  grid.show();
  grid.Fill(fx_.project());
  ASSERT_EQ(6, grid.model()->rowCount());
  for (const bool lines : {true, false}) {
    // The view takes from this setting how many rows it measures: up to 1000, only about 2, or
    // with -1 all of them. With 2, a long name further down may be left out, and the grid's own
    // measure must leave it out too.
    for (const int precision : {1000, 2, -1}) {
      SCOPED_TRACE(::testing::Message() << "grid lines " << lines << ", precision " << precision);
      grid.setShowGrid(lines);
      grid.verticalHeader()->setResizeContentsPrecision(precision);
      const QAbstractItemView& view = grid;  // the view's own measure, public there
      // Starts at 1 because column 0 has a fixed width for its tick box and no text to measure.
      for (int c = 1; c < grid.model()->columnCount(); ++c) {
        EXPECT_EQ(grid.ColumnContentWidth(c), view.sizeHintForColumn(c)) << "column " << c;
        // Only a lower bound: a section may be wider than its content, but never so narrow that a
        // measured text is cut.
        EXPECT_GE(grid.horizontalHeader()->sectionSize(c), view.sizeHintForColumn(c)) << "column " << c;
      }
    }
  }
  EXPECT_GT(grid.ColumnContentWidth(1), grid.ColumnContentWidth(6));  // the long name against a count
}

TEST_F(TrackGridTest, EmptyProjectShowsOnlyTheHeaderAndTheEmptyText) {
  CTrackObjGridListWnd grid;
  grid.Fill(fx_.project());
  EXPECT_EQ(0, grid.model()->rowCount());
  EXPECT_EQ(11, grid.model()->columnCount());
  std::u16string text;
  grid.GetEmptyText(text);
  EXPECT_EQ("There are no items to show in this view.", N(text));
  // With the string tables gone the same sentence must still come back, so the empty text does not
  // depend on loaded strings.
  UiResourceManager::Get().Clear();
  grid.GetEmptyText(text);
  EXPECT_EQ("There are no items to show in this view.", N(text));
  EXPECT_EQ(nullptr, grid.GetFocusedTrack());
}

// Separates the tick that is remembered from those that are not: the Select box of a known track
// survives a refill, while the Track box starts ticked again. The other boxes of a row can be used
// only while its Select box is ticked.
TEST_F(TrackGridTest, SelectStatesSurviveARefillAndNewTracksComeTicked) {
  krnLine_C* first = MakeStyledTrack(u"One", 3);
  krnLine_C* second = MakeStyledTrack(u"Two", 3);
  CTrackObjGridListWnd grid;
  testing::ModelCheck check(grid.model());
  grid.Fill(fx_.project());
  ASSERT_EQ(2, grid.model()->rowCount());
  ASSERT_TRUE(grid.model()->setData(grid.model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  grid.model()->setData(grid.model()->index(0, 10), Qt::Checked, Qt::CheckStateRole);  // refused: row not selected
  EXPECT_EQ(Qt::Unchecked, grid.model()->index(0, 10).data(Qt::CheckStateRole).toInt());
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 7)) & Qt::ItemIsUserCheckable);
  EXPECT_TRUE(grid.model()->flags(grid.model()->index(1, 7)) & Qt::ItemIsUserCheckable);
  // Unticked only to show that the next fill undoes it; the row's Select box is left ticked, so
  // the change is accepted.
  grid.model()->setData(grid.model()->index(1, 7), Qt::Unchecked, Qt::CheckStateRole);

  krnLine_C* third = MakeStyledTrack(u"Three", 3);
  grid.Fill(fx_.project());
  ASSERT_EQ(3, grid.model()->rowCount());
  EXPECT_EQ(Qt::Unchecked, grid.model()->index(0, 0).data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(Qt::Checked, grid.model()->index(1, 0).data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(Qt::Checked, grid.model()->index(2, 0).data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(Qt::Checked, grid.model()->index(1, 7).data(Qt::CheckStateRole).toInt());  // reset at every fill
  PtrList checked;
  // The first track is collected even though its Select box is clear, so that box does not decide
  // what goes into the list.
  EXPECT_EQ(3, grid.CollectCheckedTracks(checked));
  // Head, the node after it and tail cover all three entries, which shows that tracks are
  // collected in row order.
  EXPECT_EQ((std::vector<void*>{first, second, third}),
            (std::vector<void*>{checked.GetHead(), checked.GetHeadPosition()->next->value, checked.GetTail()}));
  EXPECT_EQ(0, check.Failures());
}

TEST_F(TrackGridTest, HeaderBoxSetsEverySelectBoxAndSendsEvent23) {
  MakeStyledTrack(u"One", 3);
  MakeStyledTrack(u"Two", 3);
  CTrackObjGridListWnd grid;
  grid.resize(900, 300);
  grid.Fill(fx_.project());
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EventRecorder events;
  // One click changes two rows but may send only one event, since a listener would otherwise
  // refresh once per track.
  QTest::mouseClick(grid.CheckHeader()->viewport(), Qt::LeftButton, {}, grid.CheckHeader()->CheckRect().center());
  EXPECT_FALSE(grid.CheckHeader()->IsChecked());
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(Qt::Unchecked, grid.model()->index(r, 0).data(Qt::CheckStateRole).toInt());
  }
  ASSERT_EQ(1u, events.events.size());
  EXPECT_EQ(PEV_TRACK_CHECKS_CHANGED, events.events[0].code);
  EXPECT_EQ(-1, events.events[0].sender);

  // Setting the header from code goes the same way as a click: the rows follow and a second event
  // is sent.
  grid.SetHeaderChecked(true);
  EXPECT_EQ(Qt::Checked, grid.model()->index(1, 0).data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(2, events.Count(PEV_TRACK_CHECKS_CHANGED));
}

TEST_F(TrackGridTest, ClickingARowCheckBoxSendsEvent23AndKeepsTheIconFlag) {
  MakeStyledTrack(u"One", 3);
  CTrackObjGridListWnd grid;
  grid.resize(900, 300);
  grid.Fill(fx_.project());
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EventRecorder events;
  // The row is selected, so its icon box accepts the click. The grid also remembers the choice,
  // which GetWaypointIconFlag returns.
  Click(grid, 0, 10);
  EXPECT_EQ(Qt::Checked, grid.model()->index(0, 10).data(Qt::CheckStateRole).toInt());
  EXPECT_TRUE(grid.GetWaypointIconFlag());
  EXPECT_EQ(1, events.Count(PEV_TRACK_CHECKS_CHANGED));
  EXPECT_EQ(0, events.Count(PEV_SHOW_TRACK));  // the focused track is the first one, already shown
}

// The shown track changes when the button is released, and only if the focused row holds another
// track than the one already shown. Press and release are therefore sent separately in the last
// part.
TEST_F(TrackGridTest, MouseReleaseOnAnotherRowSendsOneEvent9) {
  MakeStyledTrack(u"One", 3);
  krnLine_C* second = MakeStyledTrack(u"Two", 3);
  CTrackObjGridListWnd grid;
  grid.resize(900, 300);
  grid.Fill(fx_.project());
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EventRecorder events;

  Click(grid, 1, 1);
  ASSERT_EQ(1, events.Count(PEV_SHOW_TRACK));
  EXPECT_EQ(second, events.events.back().track);
  EXPECT_EQ(-1, events.events.back().sender);
  EXPECT_EQ(second, grid.GetFocusedTrack());

  Click(grid, 1, 2);  // the track already shown: nothing
  EXPECT_EQ(1, events.Count(PEV_SHOW_TRACK));

  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 1)).center());
  EXPECT_EQ(1, events.Count(PEV_SHOW_TRACK));  // not on the press
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 1)).center());
  EXPECT_EQ(2, events.Count(PEV_SHOW_TRACK));
}

TEST_F(TrackGridTest, KeyReleaseAnnouncesTheFocusedTrack) {
  MakeStyledTrack(u"One", 3);
  krnLine_C* second = MakeStyledTrack(u"Two", 3);
  CTrackObjGridListWnd grid;
  grid.resize(900, 300);
  grid.Fill(fx_.project());
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // The first track is found through the id just below the second's, which holds because the two
  // were created one after the other.
  grid.FocusTrackRow(fx_.project()->Get<krnLine_C>(kObjLine, second->GetId() - 1));
  grid.setFocus();
  EventRecorder events;
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(second, grid.GetFocusedTrack());
  ASSERT_EQ(1, events.Count(PEV_SHOW_TRACK));
  EXPECT_EQ(second, events.events.back().track);
  // Unlike a mouse release, a key release announces the focused track even when it has not
  // changed, so the count goes up again.
  QTest::keyClick(&grid, Qt::Key_Down);  // no row below: the same track again
  EXPECT_EQ(2, events.Count(PEV_SHOW_TRACK));
}

// Each step in the width list is stored at once, without closing the editor. The style object is
// checked first, then the database file through a separate program.
TEST_F(TrackGridTest, WidthChoiceIsWrittenToTheStoreAtOnce) {
  testing::SqliteCli cli;
  krnLine_C* line = MakeStyledTrack(u"One", 5);
  VStyle* style = GetOwnStyle(line);
  CTrackObjGridListWnd grid;
  grid.resize(900, 300);
  grid.Fill(fx_.project());
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  const QModelIndex width = grid.model()->index(0, 9);
  grid.setCurrentIndex(width);
  grid.edit(width);
  // The view creates the editor as a child of its viewport, and only once edit has been called, so
  // it cannot be looked up earlier.
  auto* box = grid.viewport()->findChild<QComboBox*>();
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(8, box->count());
  EXPECT_EQ("5", N(box->currentText()));
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(box, Qt::Key_Up);  // 4, 3, 2
  }
  EXPECT_EQ(2, style->GetWidth());
  EXPECT_EQ("2", N(Cell(grid, 0, 9)));
  // Skips only the check of the file; the checks on the style and the cell above have already run.
  if (!cli.Available()) {
    GTEST_SKIP() << "no sqlite3 program";
  }
  // The other program reads the file through its own connection and sees only what has been
  // committed.
  fx_.lib()->Commit();
  const std::string table = N(std::u16string(fx_.lib()->GetTableName(kObjVStyle)));
  bool ok = false;
  std::string out =
      cli.Query(fx_.file(), "SELECT fVSWidth FROM " + table + " WHERE fID=" + std::to_string(style->GetId()), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ("2\n", out);
}

// Covers both ways to a new colour, the dialog and a direct setData, and both kinds of track, with
// and without a style of its own.
TEST_F(TrackGridTest, ColourEditGoesIntoTheStyleAndMakesOneWhenMissing) {
  testing::ScriptedPrompter prompter;
  krnLine_C* styled = MakeStyledTrack(u"One", 4);
  PointSpec p{8.0, 47.0};
  p.time = UtcTime(2020, 1, 1, 9, 0, 0);
  krnLine_C* bare = testing::MakeTrack(fx_, u"Bare", {p});
  CTrackObjGridListWnd grid;
  grid.Fill(fx_.project());
  ASSERT_EQ(2, grid.model()->rowCount());

  prompter.AnswerDialog([](BtdDialog& d) {
    static_cast<CTrackColorDlg&>(d).SetColor(QColor(200, 100, 50));
    return IDOK;
  });
  grid.EditColor(0);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  GetOwnStyle(styled)->GetFillColour(&r, &g, &b, &a);
  EXPECT_EQ(200, r);
  EXPECT_EQ(100, g);
  EXPECT_EQ(50, b);
  EXPECT_EQ(QColor(200, 100, 50), grid.model()->index(0, 8).data(Qt::BackgroundRole).value<QColor>());

  // A cancelled dialog must leave the stored colour alone, so red is still 200 from the edit
  // before.
  prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  grid.EditColor(0);
  GetOwnStyle(styled)->GetFillColour(&r, &g, &b, &a);
  EXPECT_EQ(200, r);

  // Without a style: the palette colour of its row, and the edit makes the style.
  ASSERT_EQ(nullptr, GetOwnStyle(bare));
  // The argument is the row number: a track without a style takes the palette colour of its place
  // in the list, and its width cell stays empty.
  GetDefaultLineColour(1, &r, &g, &b, &a);
  EXPECT_EQ(QColor(r, g, b), grid.model()->index(1, 8).data(Qt::BackgroundRole).value<QColor>());
  EXPECT_EQ("", N(Cell(grid, 1, 9)));
  // Writing the edit role sets the colour without a dialog. As the track has no style, one is
  // created, and its width of 5 appears in the row without a new fill.
  ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 8), QColor(1, 2, 3), Qt::EditRole));
  VStyle* made = GetOwnStyle(bare);
  ASSERT_NE(nullptr, made);
  made->GetFillColour(&r, &g, &b, &a);
  EXPECT_EQ(1, r);
  EXPECT_EQ(3, b);
  EXPECT_EQ(5, made->GetWidth());
  EXPECT_EQ("5", N(Cell(grid, 1, 9)));
}

// Rows can outlive their tracks, so the grid has to check that a track still exists before it
// hands out a pointer. The text left in the row is a copy and can still be read.
TEST_F(TrackGridTest, DeletedTrackIsNeitherFocusedNorCollected) {
  krnLine_C* line = MakeStyledTrack(u"One", 3);
  CTrackObjGridListWnd grid;
  grid.Fill(fx_.project());
  grid.FocusTrackRow(line);
  EXPECT_EQ(line, grid.GetFocusedTrack());
  ASSERT_TRUE(line->Delete(true));
  EXPECT_EQ(nullptr, grid.GetFocusedTrack());
  PtrList checked;
  EXPECT_EQ(0, grid.CollectCheckedTracks(checked));
  EXPECT_EQ("One", N(Cell(grid, 0, 1)));  // the row stays until the next fill
  grid.Fill(fx_.project());
  EXPECT_EQ(0, grid.model()->rowCount());
}

TEST_F(TrackGridTest, ColumnTitlesFollowTheLanguage) {
  MakeStyledTrack(u"One", 3);
  CTrackObjGridListWnd grid;
  grid.Fill(fx_.project());
  StringTable german;
  // The table holds a single entry, id 234 for the name column. Titles it lacks, such as "Start
  // Time", come from the English strings instead of turning blank.
  german.Parse("234\tTrackname\n");
  UiResourceManager::Get().SetTable(1031, german);
  UiResourceManager::Get().SetDesiredLanguage(1031);
  // Renames the columns in place; the rows are not filled again.
  grid.SetColumnTitles();
  EXPECT_EQ("Trackname", N(grid.model()->headerData(1, Qt::Horizontal).toString()));
  EXPECT_EQ("Start Time", N(grid.model()->headerData(2, Qt::Horizontal).toString()));
}

}  // namespace
}  // namespace btd
