/*
 * Tests the dialog that lists tracks with a tick box each and returns the ticked ones. The fixture
 * prepares three rows, each test builds a dialog on them, and the checks read the grid, the
 * header's tick box, the OK button and GetCheckedTracks. The controls are filled by
 * EnsureInitialized or by showing the dialog, so one of the two comes before any look at them.
 * Ticks drive the OK button, while the header's box sets the rows but does not follow them.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "platform/Prompter.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"

namespace btd {
namespace {

GpsTime Utc(int y, int mo, int d, int h, int mi, int s) {
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(y, mo, d, h, mi, s), 0);
  return t;
}

// The rows are rebuilt for each test, and the dialogs receive a pointer to rows_, which therefore
// has to outlive them; as a fixture member it does.
class SelectTrackDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    for (int i = 0; i < 3; ++i) {
      SelectTrackRow row;
      row.name = u"Track " + std::u16string(1, static_cast<char16_t>(u'1' + i));
      row.hasStart = true;
      row.start = Utc(2022, 8, 25, 10 + i, 15, 30);
      // An end time is stored for this row all the same, so the empty cell expected later proves
      // that the flag decides and not the time value.
      row.hasEnd = i != 2;  // the third track has no end time
      row.end = Utc(2022, 8, 25, 11 + i, 0, 5);
      row.distance = u"12.3 km";
      // The dialog hands these pointers back as void*, so the address of any object will do as an
      // identity; the integers themselves are not read.
      row.track = &tracks_[i];
      rows_.rows.push_back(row);
    }
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }

  QString Cell(CSelectTrackDlg& dlg, int row, int column) {
    return dlg.Grid()->model()->index(row, column).data().toString();
  }

  int tracks_[3] = {};
  SelectTrackRowList rows_;
};

TEST_F(SelectTrackDlgTest, FillsRowsTickedWithTextsAndLocalTimes) {
  CSelectTrackDlg dlg(&rows_, nullptr, DisplayClock(-120));  // local = UTC + 2 h
  // Picks the text of label 1260 before the controls are set up: 257 gives the export wording,
  // while the default of 238 gives the one for adding to a project.
  dlg.m_promptId = 257;
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("Select Track"), dlg.windowTitle());
  EXPECT_EQ(QStringLiteral("Please select tracks to export:"), dlg.Control<QLabel>(1260)->text());
  EXPECT_EQ(QStringLiteral("OK"), dlg.Control<QPushButton>(IDOK)->text());
  EXPECT_EQ(QStringLiteral("Cancel"), dlg.Control<QPushButton>(IDCANCEL)->text());
  CSelTrackGridListWnd* grid = dlg.Grid();
  ASSERT_EQ(3, grid->RowCount());
  ASSERT_EQ(5, grid->model()->columnCount());
  EXPECT_EQ(QStringLiteral("Track Name"), grid->model()->headerData(1, Qt::Horizontal).toString());
  EXPECT_EQ(QStringLiteral("Start Time"), grid->model()->headerData(2, Qt::Horizontal).toString());
  EXPECT_EQ(QStringLiteral("End Time"), grid->model()->headerData(3, Qt::Horizontal).toString());
  EXPECT_EQ(QStringLiteral("Total Distance"), grid->model()->headerData(4, Qt::Horizontal).toString());
  // The first column holds only the tick box and keeps its exact width, unlike the columns checked
  // below, which may grow.
  EXPECT_EQ(22, grid->horizontalHeader()->sectionSize(0));
  // The given widths at least; the names take the room the grid has beyond them.
  EXPECT_LT(170, grid->horizontalHeader()->sectionSize(1));
  EXPECT_LE(140, grid->horizontalHeader()->sectionSize(2));
  EXPECT_LE(100, grid->horizontalHeader()->sectionSize(4));
  EXPECT_EQ(QStringLiteral("Track 1"), Cell(dlg, 0, 1));
  EXPECT_EQ(QStringLiteral("2022/08/25 12:15:30"), Cell(dlg, 0, 2));
  EXPECT_EQ(QStringLiteral("2022/08/25 13:00:05"), Cell(dlg, 0, 3));
  EXPECT_EQ(QStringLiteral("12.3 km"), Cell(dlg, 0, 4));
  EXPECT_TRUE(Cell(dlg, 2, 3).isEmpty());  // no end time: empty cell
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(grid->IsRowChecked(row));
  }
  EXPECT_TRUE(grid->CheckHeader()->IsChecked());
  EXPECT_TRUE(dlg.Control<QPushButton>(IDOK)->isEnabled());
  EXPECT_EQ((std::vector<void*>{&tracks_[0], &tracks_[1], &tracks_[2]}), dlg.GetCheckedTracks());
}

TEST_F(SelectTrackDlgTest, DefaultPromptIs238) {
  CSelectTrackDlg dlg(&rows_, nullptr);
  EXPECT_EQ(238u, dlg.m_promptId);
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("Please select tracks to add to current project:"), dlg.Control<QLabel>(1260)->text());
}

// Uses real mouse clicks, so the dialog must be on screen first: the box and cell rectangles
// depend on the finished layout.
TEST_F(SelectTrackDlgTest, HeaderBoxTicksAndUnticksAllAndOkFollowsTheTicks) {
  CSelectTrackDlg dlg(&rows_, nullptr);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  CSelTrackGridListWnd* grid = dlg.Grid();
  QPushButton* ok = dlg.Control<QPushButton>(IDOK);
  SelTrackCheckHeader* header = grid->CheckHeader();
  QPoint headerBox = header->CheckRect().center();

  // All rows start ticked and so does the header, which makes the first click an untick of
  // everything.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerBox);
  EXPECT_FALSE(header->IsChecked());
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(grid->IsRowChecked(row));
  }
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(dlg.GetCheckedTracks().empty());

  // Ticking one row enables OK; the header stays clear.
  QRect cell = grid->visualRect(grid->model()->index(1, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(grid->IsRowChecked(1));
  // One ticked row out of three does not change the header's box, and so the next click on it
  // ticks all rows instead of clearing them.
  EXPECT_FALSE(header->IsChecked());
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ((std::vector<void*>{&tracks_[1]}), dlg.GetCheckedTracks());

  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerBox);
  EXPECT_TRUE(header->IsChecked());
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(grid->IsRowChecked(row));
  }
  EXPECT_TRUE(ok->isEnabled());

  // Clicking a row's text cell does not toggle it.
  QRect nameCell = grid->visualRect(grid->model()->index(0, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, nameCell.center());
  EXPECT_TRUE(grid->IsRowChecked(0));
}

// OK is checked before each untick, with three, two and one rows still ticked, and must go off
// only when none is left. The header's box stays ticked to the end, because SetRowChecked does not
// write back to it.
TEST_F(SelectTrackDlgTest, UntickingEveryRowDisablesOk) {
  CSelectTrackDlg dlg(&rows_, nullptr);
  dlg.EnsureInitialized();
  QPushButton* ok = dlg.Control<QPushButton>(IDOK);
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(ok->isEnabled());
    dlg.Grid()->SetRowChecked(row, false);
  }
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(dlg.Grid()->CheckHeader()->IsChecked());
}

// With no rows nothing can be ticked, so OK starts disabled, although the five columns are built
// as usual.
TEST_F(SelectTrackDlgTest, EmptyListGivesHeadersOnlyAndDisabledOk) {
  SelectTrackRowList none;
  CSelectTrackDlg dlg(&none, nullptr);
  dlg.EnsureInitialized();
  EXPECT_EQ(0, dlg.Grid()->RowCount());
  EXPECT_EQ(5, dlg.Grid()->model()->columnCount());
  EXPECT_FALSE(dlg.Control<QPushButton>(IDOK)->isEnabled());
}

// DoModal would wait for a user; the scripted prompter runs the lambda in that place and its
// return value becomes the result of DoModal. The answer must be queued before the call.
TEST_F(SelectTrackDlgTest, RunsThroughThePrompterAndResizesAnchored) {
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([&](BtdDialog& d) {
    auto& dlg = static_cast<CSelectTrackDlg&>(d);
    dlg.Grid()->SetRowChecked(0, false);
    dlg.show();
    QRect grid = dlg.Grid()->geometry();
    QRect ok = dlg.Control<QPushButton>(IDOK)->geometry();
    QRect line = dlg.Control<QWidget>(1079)->geometry();
    dlg.resize(dlg.size() + QSize(100, 60));
    EXPECT_EQ(grid.size() + QSize(100, 60), dlg.Grid()->geometry().size());
    EXPECT_EQ(ok.topLeft() + QPoint(100, 60), dlg.Control<QPushButton>(IDOK)->geometry().topLeft());
    EXPECT_EQ(line.width() + 100, dlg.Control<QWidget>(1079)->width());
    EXPECT_EQ(line.top() + 60, dlg.Control<QWidget>(1079)->y());
    QTest::mouseClick(dlg.Control<QPushButton>(IDOK), Qt::LeftButton);
    return dlg.result();
  });
  CSelectTrackDlg dlg(&rows_, nullptr);
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<void*>{&tracks_[1], &tracks_[2]}), dlg.GetCheckedTracks());
  // Confirms which class the prompter was given, which is also what the static_cast in the lambda
  // relies on.
  EXPECT_EQ(std::vector<std::string>{"btd::CSelectTrackDlg"}, prompter.dialogClasses);
}

// The bias is subtracted in minutes: 480 takes 8 hours off 10:15:30, and -900 adds 15 hours, which
// passes midnight and must advance the date too. No strings are loaded, so the format does not
// depend on the language.
TEST(FormatTrackTime, BiasShiftsAndOutOfRangeGivesEmpty) {
  EXPECT_EQ(u"2022/08/25 10:15:30", FormatTrackTime(Utc(2022, 8, 25, 10, 15, 30), DisplayClock(0)));
  EXPECT_EQ(u"2022/08/25 02:15:30", FormatTrackTime(Utc(2022, 8, 25, 10, 15, 30), DisplayClock(480)));
  EXPECT_EQ(u"2022/08/26 01:15:30", FormatTrackTime(Utc(2022, 8, 25, 10, 15, 30), DisplayClock(-900)));
  EXPECT_EQ(u"", FormatTrackTime(GpsTime(), DisplayClock(0)));  // 1601 lies before what can be converted
}

}  // namespace
}  // namespace btd
