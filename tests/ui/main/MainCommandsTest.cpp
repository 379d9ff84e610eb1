/*
 * Drives the main window's commands by clicking its buttons or calling its handlers, then checks
 * the tracks in the project, the grids and the boxes that came up. The window and its commands
 * find the project through the global project manager, so the fixture puts a newly opened project
 * there before a window is built. Tests make their tracks, build and initialise the window, queue
 * answers on a ScriptedPrompter and only then run the command, which meets those answers instead
 * of a user.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <string>
#include <vector>

#include "base/PtrList.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/MergeTracksCommand.h"

namespace btd {
namespace {

class MainCommandsTest : public ::testing::Test {
 protected:
  // The language is fixed because the tests compare literal English messages. If the project does
  // not open, the test body is skipped but TearDown still runs.
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
  }
  // Runs before the members are destroyed, so the manager lets go of the project while it still
  // exists.
  void TearDown() override {
    GetProjectMgr()->project = nullptr;
    UiResourceManager::Get().Clear();
  }
  // points points a second apart from the minute given.
  krnLine_C* Track(const char16_t* name, int minute, int points) {
    std::vector<testing::PointSpec> specs;
    for (int i = 0; i < points; ++i) {
      // The longitude tells track and point apart: minute 20, second 1 gives 8.201. Keep points at
      // ten or fewer, as an eleventh of minute 10 would get 8.11, the same as the first of minute
      // 11.
      specs.push_back({8 + minute * 0.01 + i * 0.001, 47, 400, testing::UtcTime(2022, 1, 1, 8, minute, i)});
    }
    return testing::MakeTrack(fx_, name, specs);
  }
  std::vector<krnLine_C*> Lines() {
    PtrList list;
    fx_.project()->ListLines(list, nullptr, true);
    std::vector<krnLine_C*> out;
    for (PtrListNode* n = list.GetHeadPosition(); n; n = n->next) {
      out.push_back(static_cast<krnLine_C*>(n->value));
    }
    return out;
  }
  // Follows the track's own chain of points, so a comparison checks their order and not just which
  // ones are there.
  static std::vector<double> Longitudes(krnLine_C* line) {
    std::vector<double> out;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      out.push_back(p->GetPosition().lon);
    }
    return out;
  }

  // Declared first, so it is in place before the project fixture is built and goes away after it.
  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
};

// The tracks are made out of time order, 20, 10, 30, so the order of the result can come only from
// the times of the points.
TEST_F(MainCommandsTest, MergeOfThreeTickedTracksLeavesOneInTimeOrderAndShowsIt) {
  Track(u"B", 20, 2);
  krnLine_C* first = Track(u"A", 10, 3);
  Track(u"C", 30, 1);
  Track(u"Unticked", 40, 2);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  std::vector<int> events;
  // Registered after the window is built, so that events from building it are not logged. The
  // lambda captures nothing, as the events vector travels through the user pointer.
  const int id = RegisterProjectListener(
      [](int sender, int code, void* payload, void* user) {
        auto* log = static_cast<std::vector<int>*>(user);
        log->push_back(code);
        log->push_back(sender);
        if (code == PEV_SHOW_TRACK) {
          log->push_back(static_cast<ShowTrackPayload*>(payload)->flag ? 1 : 0);
        }
      },
      &events);
  testing::ScriptedPrompter prompter;
  unsigned prompt = 0;
  prompter.AnswerDialog([&](BtdDialog& d) {
    auto& select = static_cast<CSelectTrackDlg&>(d);
    prompt = select.m_promptId;
    for (int row = 0; row < select.Grid()->RowCount(); ++row) {
      // Rows are told apart by track name, so the test does not depend on how the dialog sorts
      // them.
      auto* line = static_cast<krnLine_C*>(select.Grid()->GetRowTrack(row));
      select.Grid()->SetRowChecked(row, std::u16string(line->GetName()) != u"Unticked");
    }
    return IDOK;
  });
  dlg.Button(1021)->click();
  UnregisterProjectListener(id);
  EXPECT_EQ(345u, prompt);
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ((std::vector<int>{PEV_OBJECTS_CHANGED, -1, PEV_SHOW_TRACK, -1, 1}), events);
  ASSERT_EQ(2u, Lines().size());
  // The earliest track is the one that survives the merge, which is why its pointer can still be
  // read here: 3 + 2 + 1 points.
  std::vector<double> lons = Longitudes(first);
  ASSERT_EQ(6u, lons.size());
  const double expected[] = {8.1, 8.101, 8.102, 8.2, 8.201, 8.3};
  for (size_t i = 0; i < lons.size(); ++i) {
    EXPECT_NEAR(expected[i], lons[i], 1e-9) << i;
  }
  EXPECT_EQ(first, dlg.PointGrid()->shownTrack);
  EXPECT_EQ(6, dlg.PointGrid()->model()->rowCount());
  EXPECT_EQ(2, dlg.TrackGrid()->model()->rowCount());
}

TEST_F(MainCommandsTest, MergeWithOneTickedTrackShows349AndChangesNothing) {
  Track(u"A", 10, 3);
  Track(u"B", 20, 2);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([](BtdDialog& d) {
    auto& select = static_cast<CSelectTrackDlg&>(d);
    // Row 0 is left alone and keeps the tick the dialog opens with.
    select.Grid()->SetRowChecked(1, false);
    return IDOK;
  });
  prompter.AnswerMessage(IDOK, u"Failed to merge tracks!");
  dlg.OnMergeTracks();
  ASSERT_EQ(1u, prompter.messages.size());
  // The mask drops the button bits, so just the icon is compared.
  EXPECT_EQ(unsigned{MB_ICONERROR}, prompter.messages[0].style & MB_ICONMASK);
  EXPECT_EQ(2u, Lines().size());
}

TEST_F(MainCommandsTest, MergeNeedsTwoTracksAndOk) {
  Track(u"A", 10, 3);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  testing::ScriptedPrompter prompter;
  dlg.OnMergeTracks();  // one track: nothing is asked
  EXPECT_TRUE(prompter.dialogClasses.empty());
  Track(u"B", 20, 2);
  prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  // The second track was added after the window was built, and the command still finds it.
  // Cancelling is not a failure, so no message follows.
  dlg.OnMergeTracks();
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(2u, Lines().size());
}

TEST_F(MainCommandsTest, MergeCommandReusesItsRecordAndFailsOnAnEmptyList) {
  Track(u"A", 10, 3);
  Track(u"B", 20, 2);
  PtrList none;
  CommandResult* failed = MergeTracksCommand(none);
  // Has to be checked before the next call, which overwrites this same record: 2 means failed, 1
  // done.
  EXPECT_EQ(2, failed->status);
  EXPECT_EQ(u"false", failed->ReturnText());
  PtrList both;
  for (krnLine_C* line : Lines()) {
    both.AddTail(line);
  }
  CommandResult* done = MergeTracksCommand(both);
  EXPECT_EQ(failed, done);
  EXPECT_EQ(1, done->status);
  EXPECT_EQ(u"true", done->ReturnText());
  EXPECT_EQ(1u, Lines().size());
}

TEST_F(MainCommandsTest, LogFormatWithADriveLoggerOnlySaysItIsNotSupported) {
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  for (int kind = 0; kind <= 7; ++kind) {
    // The hook outlives this round of the loop, so kind is captured by value.
    dlg.driveLoggerKind = [kind] { return kind; };
    testing::ScriptedPrompter prompter;
    prompter.AnswerMessage(IDOK, u"This Device is not supported");
    dlg.Button(1023)->click();
    ASSERT_EQ(1u, prompter.messages.size());
    EXPECT_EQ(unsigned{MB_OK}, prompter.messages[0].style);
    EXPECT_TRUE(prompter.dialogClasses.empty());
  }
}

TEST_F(MainCommandsTest, ExitEndsWithOkAndAboutOpensTheAboutDialog) {
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
  dlg.OnSysAbout();
  // Dialogs are recorded by their full class name, namespace included.
  EXPECT_EQ(std::vector<std::string>{"btd::CAboutBrenkoDlg"}, prompter.dialogClasses);
  dlg.Button(1019)->click();
  EXPECT_EQ(IDOK, dlg.result());
}

}  // namespace
}  // namespace btd
