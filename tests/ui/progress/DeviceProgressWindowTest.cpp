// The logger commands' progress callback driving the real progress window with the UI's texts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "device/progress/DeviceProgress.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/ScopedHook.h"
#include "fakes/ShippedFiles.h"
#include "platform/UiText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {
namespace {

TEST(DeviceProgressWindow, CreatingLineTextInTheSecondLineUntilCancel) {
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  testing::ScopedHook previous(SetUiTextLoader, [](unsigned id) { return LoadUiString(id); });
  // Declared outside the block, so the clock is still there when the dialog outlives its
  // ProgressWindow.
  testing::FakeProgressClock clock;
  {
    ProgressWindow pw;
    pw.SetCaption(u"Connecting to GPS module...");
    pw.SetPosRange(0, 100);
    pw.Start();
    DeviceProgressArgs args;
    args.first = 2;
    // The callback takes an untyped pointer, so the conversion to the interface must come first:
    // the address of the interface part can differ from that of the whole object.
    void* user = static_cast<DeviceProgressTarget*>(&pw);
    clock.Advance(600);
    EXPECT_TRUE(GpsCmdProgress(35, user, kProgressCreatingLine, args));
    CPDlg* dlg = pw.Dialog();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->Line2()->text(), QStringLiteral("Creating line 2 ... "));
    EXPECT_EQ(dlg->Bar()->value(), 35);
    // The click only marks the job as cancelled. The next report sees that and returns before
    // moving the bar, which stays at 35 instead of going to 50.
    QTest::mouseClick(dlg->Button(), Qt::LeftButton);
    EXPECT_FALSE(GpsCmdProgress(50, user, kProgressCreatingLine, args));
    EXPECT_EQ(dlg->Bar()->value(), 35);
  }
  clock.Advance(5000);
  ProgressWindow::Poll();
  EXPECT_EQ(0, ProgressWindow::LiveCount());
}

}  // namespace
}  // namespace btd
