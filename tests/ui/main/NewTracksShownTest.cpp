// After Read from file the first track that came in is the focused, selected row of the track grid,
// scrolled into view, and its points fill the point grid; a read that brings nothing leaves both.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "fakes/ScriptedPrompter.h"
#include "log/MsdBinRecord.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {
namespace {

// A drive logger's session of count fixes, one a second.
std::string ShownSessionBytes(int count) {
  std::string s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    MsdBinRecord r;
    r.reason = 'T';
    r.latitude = 4807.038 + i * 0.01;
    r.longitude = 1131.0;
    r.utc = static_cast<uint32_t>(MakeTime64Utc(2023, 3, 4, 9, 0, i));
    r.speed = 20.0f;
    r.height = 300.0f;
    r.fixMode = 3;
    r.Encode(reinterpret_cast<uint8_t*>(&s[i * MsdBinRecord::kSize]));
  }
  return s;
}

class NewTracksShownTest : public testing::UiProjectFixture {
 protected:
  // Tracks enough that a new last row is out of the grid's view.
  void AddEarlierTracks(int count) {
    for (int i = 0; i < count; ++i) {
      const std::u16string name = u"earlier " + std::u16string(1, static_cast<char16_t>(u'A' + i));
      krnLine_C* line = CreateLine(mgr_->project, name.c_str(), GetRouteType(), nullptr, nullptr);
      ASSERT_NE(nullptr, line);
      const GpsTime t = testing::UtcTime(2022, 1, 1, 8, i, 0);
      CreateWaypointWithLog(mgr_->project, line, GridPoint(), GeoPoint(8 + i * 0.01, 47, 100), nullptr, t.high, t.low,
                            5, nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
    }
  }
  // A track of count points, one a second, more than the point grid shows at once.
  krnLine_C* AddLongTrack(int count) {
    krnLine_C* line = CreateLine(mgr_->project, u"long ride", GetRouteType(), nullptr, nullptr);
    for (int i = 0; line && i < count; ++i) {
      const GpsTime t = testing::UtcTime(2022, 2, 1, 8, i / 60, i % 60);
      CreateWaypointWithLog(mgr_->project, line, GridPoint(), GeoPoint(8 + i * 0.001, 47, 100), nullptr, t.high, t.low,
                            5, nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
    }
    return line;
  }
  void ReadThroughTheButton(CroamFolio_prjDlg& dlg, const std::u16string& path) {
    prompter_.AnswerFile({path});
    dlg.Button(1008)->click();
  }
  // A read of a session whose one track the user leaves out of the project: the grids are filled
  // again with no new track.
  void ReadWithoutTakingTheTrack(CroamFolio_prjDlg& dlg) {
    root_.WriteFile("in/ride.BIN", ShownSessionBytes(12));
    prompter_.AnswerDialog([](BtdDialog& d) {
      EXPECT_NE(nullptr, dynamic_cast<CSelectTrackDlg*>(&d));
      return IDCANCEL;
    });
    ReadThroughTheButton(dlg, In("ride.BIN"));
  }
  // OK in Options after another summer-time box: both grids are filled again.
  void ToggleSummerTimeInOptions(CroamFolio_prjDlg& dlg) {
    prompter_.AnswerDialog([](BtdDialog& d) {
      auto* daylight = d.Control<QCheckBox>(1425);
      daylight->setChecked(!daylight->isChecked());
      d.Control<QPushButton>(1)->click();
      return IDOK;
    });
    dlg.Button(1017)->click();
  }
  static bool RowInView(CTrackObjGridListWnd* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    return cell.isValid() && grid->viewport()->rect().contains(cell);
  }

  testing::ScriptedPrompter prompter_;
};

TEST_F(NewTracksShownTest, TheFirstNewTrackIsSelectedScrolledIntoViewAndShown) {
  AddEarlierTracks(25);
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  CTrackObjGridListWnd* tracks = dlg.TrackGrid();
  ASSERT_EQ(25, tracks->model()->rowCount());
  const std::vector<krnLine_C*> before = testing::ProjectLinesOf(mgr_->project);
  EXPECT_EQ(before.front(), tracks->GetFocusedTrack());
  ASSERT_FALSE(RowInView(tracks, 24)) << "the grid shows every row: no scrolling to test";

  root_.WriteFile("in/ride.BIN", ShownSessionBytes(12));
  prompter_.AnswerDialog([](BtdDialog&) { return IDOK; });  // the track selection: keep it
  ReadThroughTheButton(dlg, In("ride.BIN"));
  EXPECT_TRUE(prompter_.messages.empty());

  const std::vector<krnLine_C*> after = testing::ProjectLinesOf(mgr_->project);
  ASSERT_EQ(26u, after.size());
  krnLine_C* added = nullptr;
  int addedRow = -1;
  for (size_t i = 0; i < after.size(); ++i) {
    if (std::find(before.begin(), before.end(), after[i]) == before.end()) {
      added = after[i];
      addedRow = static_cast<int>(i);
      break;
    }
  }
  ASSERT_NE(nullptr, added);
  QTest::qWait(20);
  EXPECT_EQ(added, tracks->GetFocusedTrack());
  EXPECT_EQ(addedRow, tracks->currentIndex().row());
  EXPECT_TRUE(tracks->selectionModel()->isRowSelected(addedRow, QModelIndex()));
  EXPECT_TRUE(RowInView(tracks, addedRow));
  EXPECT_EQ(added, dlg.PointGrid()->shownTrack);
  EXPECT_EQ(12, dlg.PointGrid()->model()->rowCount());
}

TEST_F(NewTracksShownTest, AReadThatBringsNothingLeavesTheSelection) {
  AddEarlierTracks(3);
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  krnLine_C* first = dlg.TrackGrid()->GetFocusedTrack();
  ASSERT_NE(nullptr, first);
  root_.WriteFile("in/noise.bin", std::string(4096, '\x5a'));
  prompter_.AnswerMessage(IDOK);  // the file is of no known kind
  ReadThroughTheButton(dlg, In("noise.bin"));
  EXPECT_EQ(3u, testing::ProjectLinesOf(mgr_->project).size());
  EXPECT_EQ(first, dlg.TrackGrid()->GetFocusedTrack());
  EXPECT_EQ(first, dlg.PointGrid()->shownTrack);
}

// A read that adds nothing and OK in Options keep the row the user was on and the grid's scroll.
TEST_F(NewTracksShownTest, NoNewTrackKeepsTheFocusedRowAndTheScroll) {
  AddEarlierTracks(25);
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  CTrackObjGridListWnd* tracks = dlg.TrackGrid();
  const std::vector<krnLine_C*> lines = testing::ProjectLinesOf(mgr_->project);
  ASSERT_EQ(25u, lines.size());
  krnLine_C* chosen = lines[20];
  // The user scrolls down and clicks the row's name.
  tracks->FocusTrackRow(chosen);
  QTest::mouseClick(tracks->viewport(), Qt::LeftButton, {}, tracks->visualRect(tracks->model()->index(20, 2)).center());
  QTest::qWait(20);
  ASSERT_EQ(chosen, tracks->GetFocusedTrack());
  const int scroll = tracks->verticalScrollBar()->value();
  ASSERT_GT(scroll, 0) << "the grid shows every row: no scrolling to test";
  ASSERT_EQ(chosen, dlg.PointGrid()->shownTrack);

  auto expectKept = [&](const char* after) {
    QTest::qWait(20);
    EXPECT_EQ(chosen, tracks->GetFocusedTrack()) << after;
    EXPECT_EQ(20, tracks->currentIndex().row()) << after;
    EXPECT_EQ(scroll, tracks->verticalScrollBar()->value()) << after;
    EXPECT_TRUE(RowInView(tracks, 20)) << after;
    EXPECT_EQ(chosen, dlg.PointGrid()->shownTrack) << after;
  };
  ReadWithoutTakingTheTrack(dlg);
  ASSERT_EQ(25u, testing::ProjectLinesOf(mgr_->project).size());
  expectKept("a read that kept nothing");
  ToggleSummerTimeInOptions(dlg);
  expectKept("OK in Options");
}

// The point grid keeps the row the user selected and where it was scrolled, down and across, when the
// same track is filled again: after a read of a file of no known kind or without a fix, after a read
// whose track the user does not take, and after OK in Options.
TEST_F(NewTracksShownTest, NoNewTrackKeepsThePointGridsRowAndScroll) {
  AddEarlierTracks(2);
  krnLine_C* chosen = AddLongTrack(300);
  ASSERT_NE(nullptr, chosen);
  // Every column shown: wider than the grid.
  ASSERT_TRUE(SaveWpGridListTerms(std::vector<bool>(kPointColumnCount, true)));
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  CTrackObjGridListWnd* tracks = dlg.TrackGrid();
  tracks->FocusTrackRow(chosen);
  const int trackRow = tracks->currentIndex().row();
  QTest::mouseClick(tracks->viewport(), Qt::LeftButton, {},
                    tracks->visualRect(tracks->model()->index(trackRow, 2)).center());
  QTest::qWait(20);
  CWpGridListWnd* points = dlg.PointGrid();
  ASSERT_EQ(chosen, points->shownTrack);
  ASSERT_EQ(300, points->model()->rowCount());

  // The user scrolls down, clicks a row, then scrolls to the right.
  constexpr int kRow = 211;
  points->scrollTo(points->model()->index(kRow, 0), QAbstractItemView::PositionAtCenter);
  QTest::mouseClick(points->viewport(), Qt::LeftButton, {},
                    points->visualRect(points->model()->index(kRow, 1)).center());
  ASSERT_EQ(kRow, points->currentIndex().row());
  QScrollBar* down = points->verticalScrollBar();
  QScrollBar* across = points->horizontalScrollBar();
  ASSERT_GT(across->maximum(), 0) << "the grid shows every column: no scrolling across to test";
  across->setValue(across->maximum() * 2 / 3);
  const int vertical = down->value();
  const int horizontal = across->value();
  ASSERT_GT(vertical, 0);
  ASSERT_GT(horizontal, 0);

  root_.WriteFile("in/noise.bin", std::string(4096, '\x5a'));
  root_.WriteFile("in/noise.nmea", "no sentence here\r\n$GPXXX,junk*00\r\n");
  struct Road {
    const char* name;
    std::function<void()> walk;
  } roads[] = {
      {"a read of a file of no known kind",
       [&] {
         prompter_.AnswerMessage(IDOK);
         ReadThroughTheButton(dlg, In("noise.bin"));
       }},
      {"a read of an NMEA file without a fix",
       [&] {
         prompter_.AnswerMessage(IDOK);  // the file holds no fix
         ReadThroughTheButton(dlg, In("noise.nmea"));
       }},
      {"a read whose track the user does not take", [&] { ReadWithoutTakingTheTrack(dlg); }},
      {"OK in Options", [&] { ToggleSummerTimeInOptions(dlg); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    road.walk();
    QTest::qWait(20);
    ASSERT_EQ(3u, testing::ProjectLinesOf(mgr_->project).size());
    EXPECT_EQ(chosen, points->shownTrack);
    EXPECT_EQ(300, points->model()->rowCount());
    EXPECT_EQ(kRow, points->currentIndex().row());
    EXPECT_TRUE(points->selectionModel()->isRowSelected(kRow, QModelIndex()));
    EXPECT_EQ(vertical, down->value());
    EXPECT_EQ(horizontal, across->value());
  }
}

}  // namespace
}  // namespace btd
