/*
 * Runs ProgressWindow and ProgressSink on a fake clock, so the delays are stepped through without
 * real waiting. A typical test sets the texts, calls Start and lets time pass; a job's reports,
 * Poll or the yield hook then give the dialog its chance to appear once 500 ms are over.
 * Destroying the ProgressWindow ends the job, but a dialog that was shown lingers for about a
 * second until a Poll removes it. A ProgressSink has neither the delay nor the lingering.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "fakes/FakeProgressClock.h"
#include "fakes/ShippedFiles.h"
#include "platform/Prompter.h"
#include "platform/UiYield.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {
namespace {

class ProgressWindowTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone, so only lingering dialogs can be left. 5000
  // ms is well past their one second, and a count other than 0 would mean that a window leaked
  // into the next test.
  void TearDown() override {
    // Let every lingering window of the test go.
    clock_.Advance(5000);
    ProgressWindow::Poll();
    EXPECT_EQ(0, ProgressWindow::LiveCount());
  }

  // What a job's progress callback does at each report.
  bool Report(ProgressHolder& holder, int position) {
    // The cancel check comes first, so a cancelled job changes neither the text nor the bar.
    if (holder.IsCancelled()) {
      return false;
    }
    holder.SetLabel(2, u"step");
    holder.SetPos(position);
    return true;
  }

  // A job of `ms` milliseconds reporting every 100 ms; false when it saw the cancel.
  bool RunJob(ProgressWindow& pw, int ms) {
    // The clock moves before each report, so the report at 500 ms is the first that can find the
    // delay over. Positions are whole percents: a job of 800 ms reports 12, 25, 37 and so on up to
    // 100. Use multiples of 100, since 250 would end at 200 ms with position 80.
    for (int t = 100; t <= ms; t += 100) {
      clock_.Advance(100);
      if (!Report(pw, t * 100 / ms)) {
        return false;
      }
    }
    return true;
  }

  static void Prepare(ProgressWindow& pw) {
    pw.SetCaption(u"Connecting to GPS module...");
    pw.SetCancelText(u"Cancel");
    pw.SetLabel(1, u"Connecting to GPS module...");
    pw.SetPosRange(0, 100);
  }

  // Each test gets its own clock, and as a member it outlives the test body and is still usable in
  // TearDown.
  testing::FakeProgressClock clock_;
};

TEST_F(ProgressWindowTest, JobOf800MsShowsTheWindowAndItLingersOneSecond) {
  // The dialog outlives the ProgressWindow and is deleted later by Poll. QPointer turns null at
  // that moment, where a plain pointer would dangle.
  QPointer<CPDlg> dlg;
  {
    ProgressWindow pw;
    Prepare(pw);
    pw.Start();
    dlg = pw.Dialog();
    EXPECT_TRUE(RunJob(pw, 800));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(Qt::ApplicationModal, dlg->windowModality());
    EXPECT_EQ(QStringLiteral("Connecting to GPS module..."), dlg->Line1()->text());
    EXPECT_EQ(QStringLiteral("step"), dlg->Line2()->text());
    EXPECT_EQ(100, dlg->Bar()->value());
  }
  // The caller goes on at once; the window stays about a second.
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(dlg->isVisible());
  // The second counts from the end of the job, not from when the window appeared: 900 ms after it
  // the dialog is still up, and at exactly 1000 the next Poll deletes it.
  clock_.Advance(900);
  ProgressWindow::Poll();
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(dlg->isVisible());
  clock_.Advance(100);
  ProgressWindow::Poll();
  EXPECT_TRUE(dlg.isNull());
}

TEST_F(ProgressWindowTest, JobOf300MsShowsNothing) {
  QPointer<CPDlg> dlg;
  {
    ProgressWindow pw;
    Prepare(pw);
    pw.Start();
    dlg = pw.Dialog();
    EXPECT_TRUE(RunJob(pw, 300));
    EXPECT_FALSE(dlg->isVisible());
    // Not just hidden: the 500 ms never passed, so no window was made at all. That is also why the
    // dialog goes together with its ProgressWindow below, with no lingering and no Poll.
    EXPECT_FALSE(dlg->HasWindow());
  }
  EXPECT_TRUE(dlg.isNull());
  EXPECT_EQ(0, ProgressWindow::LiveCount());
}

TEST_F(ProgressWindowTest, CancelIsSeenByTheJobAndTheWindowStays) {
  ProgressWindow pw;
  Prepare(pw);
  // Replaces the text set by Prepare. No cancelling text is given here, so after the click the
  // button keeps both its text and its enabled state.
  pw.SetCancelText(u"Stop");
  pw.Start();
  ASSERT_TRUE(RunJob(pw, 600));
  CPDlg* dlg = pw.Dialog();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(QStringLiteral("Stop"), dlg->Button()->text());
  QTest::mouseClick(dlg->Button(), Qt::LeftButton);
  QTest::mouseClick(dlg->Button(), Qt::LeftButton);  // twice: still just cancelled
  EXPECT_FALSE(Report(pw, 70));
  EXPECT_TRUE(pw.IsCancelled());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(dlg->Button()->isEnabled());
  EXPECT_EQ(QStringLiteral("Stop"), dlg->Button()->text());
}

// A logger command's window says at once that the logger is being stopped: the button is disabled
// and the second line keeps that text while the job winds down.
TEST_F(ProgressWindowTest, CancelWithACancellingTextShowsItAtOnceAndDisablesTheButton) {
  ProgressWindow pw;
  Prepare(pw);
  pw.SetCancellingText(u"Stopping the GPS logger, please wait ...");
  pw.Start();
  ASSERT_TRUE(RunJob(pw, 600));
  CPDlg* dlg = pw.Dialog();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_TRUE(dlg->Button()->isEnabled());
  EXPECT_EQ(QStringLiteral("step"), dlg->Line2()->text());
  QTest::mouseClick(dlg->Button(), Qt::LeftButton);
  EXPECT_FALSE(dlg->Button()->isEnabled());
  EXPECT_EQ(QStringLiteral("Stopping the GPS logger, please wait ..."), dlg->Line2()->text());
  EXPECT_TRUE(pw.IsCancelled());
  // What the job still reports does not replace it.
  pw.SetLabel(2, u"bytes 4096 of 65536");
  // The label was set directly because Report returns before its own SetLabel once the job is
  // cancelled, and would not have tested this.
  EXPECT_EQ(QStringLiteral("Stopping the GPS logger, please wait ..."), dlg->Line2()->text());
  EXPECT_TRUE(dlg->isVisible());
}

// Escape and the close box never hide the window of a running job (it went on unseen, the other
// windows blocked): with a Cancel button they press it, without one they do nothing.
TEST_F(ProgressWindowTest, EscapeAndTheCloseBoxCancelTheJobAndKeepTheWindow) {
  // cancelHidden selects the setup and also the expected outcome: when true, the key or the close
  // box is ignored and the job goes on.
  struct Case {
    const char* name;
    bool closeBox;
    bool cancelHidden;
  };
  for (const Case& c : {Case{"Escape", false, false}, Case{"close box", true, false},
                        Case{"Escape without Cancel", false, true}, Case{"close box without Cancel", true, true}}) {
    SCOPED_TRACE(c.name);
    QPointer<CPDlg> dlg;
    {
      ProgressWindow pw;
      Prepare(pw);
      pw.SetCancellingText(u"Stopping the GPS logger, please wait ...");
      if (c.cancelHidden) {
        pw.HideCancel();
      }
      pw.Start();
      ASSERT_TRUE(RunJob(pw, 600));
      dlg = pw.Dialog();
      ASSERT_TRUE(dlg->isVisible());
      if (c.closeBox) {
        dlg->close();
      } else {
        QTest::keyClick(dlg, Qt::Key_Escape);
      }
      EXPECT_TRUE(dlg->isVisible());
      EXPECT_TRUE(dlg->HasWindow());
      EXPECT_EQ(!c.cancelHidden, pw.IsCancelled());
      // With Cancel hidden the report must still succeed, which proves that the job was not
      // stopped behind the user's back.
      EXPECT_EQ(c.cancelHidden, Report(pw, 80));
      if (!c.cancelHidden) {
        EXPECT_FALSE(dlg->Button()->isEnabled());
        EXPECT_EQ(QStringLiteral("Stopping the GPS logger, please wait ..."), dlg->Line2()->text());
      }
    }
    // The window lingers after its job as always, then goes.
    ASSERT_FALSE(dlg.isNull());
    clock_.Advance(1000);
    ProgressWindow::Poll();
    EXPECT_TRUE(dlg.isNull());
  }
}

TEST_F(ProgressWindowTest, CollapseBeforeTheDelayKeepsItFromShowing) {
  ProgressWindow pw;
  Prepare(pw);
  pw.Start();
  clock_.Advance(200);
  EXPECT_FALSE(pw.IsCancelled());
  pw.Collapse();
  // Runs far beyond the 500 ms, so the window would have appeared if Collapse had only hidden it
  // for the moment.
  RunJob(pw, 1000);
  EXPECT_FALSE(pw.Dialog()->isVisible());
  EXPECT_FALSE(pw.Dialog()->HasWindow());
}

TEST_F(ProgressWindowTest, CollapseOfAShownWindowHidesItUntilTheEnd) {
  QPointer<CPDlg> dlg;
  {
    ProgressWindow pw;
    pw.Start();
    RunJob(pw, 600);
    dlg = pw.Dialog();
    ASSERT_TRUE(dlg->isVisible());
    pw.Collapse();
    EXPECT_FALSE(dlg->isVisible());
    // Unlike a collapse before the delay, the window exists and is merely hidden.
    EXPECT_TRUE(dlg->HasWindow());
    // Raising the window without moving or sizing it must not bring it back after a collapse.
    pw.SetWindowPos(WindowZ::kTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(dlg->isVisible());
  }
  clock_.Advance(1000);
  ProgressWindow::Poll();
  EXPECT_TRUE(dlg.isNull());
}

TEST_F(ProgressWindowTest, EndAndWaitEndsAtOnce) {
  QPointer<CPDlg> dlg;
  {
    ProgressWindow pw;
    pw.Start();
    RunJob(pw, 600);
    dlg = pw.Dialog();
    ASSERT_TRUE(dlg->isVisible());
    // Skips the lingering: the dialog is hidden at once, and it is gone after the block without
    // any Advance or Poll.
    pw.EndAndWait();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(IDOK, dlg->result());
  }
  EXPECT_TRUE(dlg.isNull());
}

TEST_F(ProgressWindowTest, RangeIsCutTo16BitsAndPositionsAreClamped) {
  ProgressWindow pw;
  pw.Start();
  RunJob(pw, 600);
  QProgressBar* bar = pw.Dialog()->Bar();
  // The first argument is the position, not the minimum, which stays 0. The maximum keeps its low
  // 16 bits: 70000 becomes 4464, so 5000 is cut to 4464 and -3 to 0 below.
  pw.SetPosRange(5, 70000);
  EXPECT_EQ(0, bar->minimum());
  EXPECT_EQ(70000 & 0xFFFF, bar->maximum());
  EXPECT_EQ(5, bar->value());
  pw.SetPos(5000);
  EXPECT_EQ(4464, bar->value());
  pw.SetPos(-3);
  EXPECT_EQ(0, bar->value());
  // The low 16 bits of 65536 are 0, which leaves no room for the position 7.
  pw.SetPosRange(7, 65536);  // an empty range: an empty bar
  EXPECT_EQ(0, bar->value());
}

TEST_F(ProgressWindowTest, CaptionEqualToLineOneGivesAnEmptyTitleAtStart) {
  ProgressWindow pw;
  Prepare(pw);
  pw.Start();
  RunJob(pw, 600);
  CPDlg* dlg = pw.Dialog();
  EXPECT_TRUE(dlg->windowTitle().isEmpty());
  pw.SetCaption(u"Connecting to GPS module...");  // on a live window it is set all the same
  EXPECT_EQ(QStringLiteral("Connecting to GPS module..."), dlg->windowTitle());
}

TEST_F(ProgressWindowTest, WindowWithoutTextsAndHiddenCancel) {
  // This test sets no texts itself, so it loads the shipped strings for the default title and
  // button text. The manager is shared by all tests, hence the Clear at the end.
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  ProgressWindow pw;
  pw.HideCancel();
  pw.Start();
  clock_.Advance(600);
  ProgressWindow::Poll();
  CPDlg* dlg = pw.Dialog();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(QStringLiteral("Please wait..."), dlg->windowTitle());
  EXPECT_TRUE(dlg->Line1()->text().isEmpty());
  EXPECT_TRUE(dlg->Line2()->text().isEmpty());
  EXPECT_EQ(QStringLiteral("Cancel"), dlg->Button()->text());
  EXPECT_TRUE(dlg->Button()->isVisible());  // until the first position arrives
  // HideCancel before Start takes effect only with this first position.
  pw.SetPos(10);
  EXPECT_FALSE(dlg->Button()->isVisible());
  UiResourceManager::Get().Clear();
}

TEST_F(ProgressWindowTest, OtherLineNumbersChangeNothing) {
  ProgressWindow pw;
  pw.SetLabel(1, u"one");
  pw.SetLabel(2, u"two");
  pw.SetLabel(0, u"zero");
  pw.SetLabel(3, u"three");
  // The window is not up yet, so the stored texts are read instead of the label widgets.
  EXPECT_EQ(u"one", pw.Dialog()->line1);
  EXPECT_EQ(u"two", pw.Dialog()->line2);
}

TEST_F(ProgressWindowTest, UpdatesBeforeTheWindowKeepTextsButNotThePosition) {
  ProgressWindow pw;
  pw.SetLabel(2, u"early");
  // Before the window exists the range is only stored: the bar starts at 0, not 40, and the
  // maximum of 200 is applied by the later SetPos.
  pw.SetPosRange(40, 200);
  pw.Start();
  clock_.Advance(500);
  ProgressWindow::Poll();
  CPDlg* dlg = pw.Dialog();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(QStringLiteral("early"), dlg->Line2()->text());
  EXPECT_EQ(0, dlg->Bar()->value());
  pw.SetPos(50);  // the stored range comes with the next position
  EXPECT_EQ(200, dlg->Bar()->maximum());
  EXPECT_EQ(50, dlg->Bar()->value());
}

TEST_F(ProgressWindowTest, PauseLetsTheWindowAppear) {
  ProgressWindow pw;
  pw.Start();
  // There is no Advance or Poll here: Pause has to let the time pass and show the window by
  // itself.
  ProgressWindow::Pause(1000);
  EXPECT_TRUE(pw.Dialog()->isVisible());
}

TEST_F(ProgressWindowTest, SinkUpdatesStoreUntilShownModeless) {
  QPointer<CPDlg> dlg;
  {
    ProgressSink sink;
    dlg = sink.Dialog();
    sink.SetCaption(u"Connecting to GPS module...");
    sink.SetLabel(1, u"Connecting to GPS module...");
    sink.SetPosRange(30, 100);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(sink.IsCancelled());
    // A sink has no Start and no delay: it appears at once, does not block other windows and has
    // no visible Cancel button. The dialog is deleted together with the sink.
    sink.ShowModeless();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(Qt::NonModal, dlg->windowModality());
    EXPECT_FALSE(dlg->Button()->isVisible());
    sink.SetLabel(2, u"now");
    sink.SetPos(60);
    EXPECT_EQ(QStringLiteral("now"), dlg->Line2()->text());
    EXPECT_EQ(60, dlg->Bar()->value());
  }
  EXPECT_TRUE(dlg.isNull());
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

// The logger link's wait loops reach the windows through the platform's hook alone.
TEST_F(ProgressWindowTest, PlatformYieldHookDrivesTheWindow) {
  ProgressWindow::InstallYieldHook();
  ProgressWindow pw;
  pw.Start();
  // One millisecond short of the delay, so the two yields pin the limit at exactly 500 ms. Poll is
  // not called, which leaves the installed hook as the only way for the window to appear.
  clock_.Advance(499);
  UiYield();
  EXPECT_FALSE(pw.Dialog()->isVisible());
  clock_.Advance(1);
  UiYield();
  EXPECT_TRUE(pw.Dialog()->isVisible());
}

}  // namespace
}  // namespace btd
