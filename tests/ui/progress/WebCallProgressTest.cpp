// A drive settings dialog whose opening web checks meet a server that accepts connections and never
// answers: the checks run under the progress window, the windows go on meanwhile, and its Cancel ends
// the wait long before the calls' deadlines; Factory Reset, which opens the checks again, likewise.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <string>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/Dlg5200KRConfig.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {
namespace {

using Clock = std::chrono::steady_clock;

// A loopback port whose connections the kernel completes and nobody ever reads or answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentListener() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Watches the windows from the GUI thread's own event loop: counts its ticks and, once a progress
// window is up, presses its Cancel and notes when.
class CancelWatcher {
 public:
  CancelWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  int ticks = 0;
  int ticksBeforeCancel = -1;
  bool pressed = false;
  Clock::time_point pressedAt;

 private:
  void Tick() {
    ++ticks;
    if (pressed) {
      return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<CPDlg*>(widget);
      if (progress != nullptr && progress->HasWindow() && progress->isVisible()) {
        pressed = true;
        ticksBeforeCancel = ticks;
        pressedAt = Clock::now();
        progress->Button()->click();
        return;
      }
    }
  }
  QTimer timer_;
};

WideString ProgressWide(const std::string& s) { return WideString(std::u16string_view(Utf8ToUtf16(s))); }

TEST(DriveOpeningStall, CancelEndsTheChecksOfAServerThatNeverAnswers) {
  testing::DriveDialogFixture drive;
  // A firmware old enough that the assisted-GPS update asks the status service first.
  drive.Drive().WriteFile("CONFIG/DEVICE.SYS",
                          "RK-5200KR for identification\r\nBL:Ver1.0.3\r\nAP:Ver0.0.80\r\nBLE:V3.0.0\r\nSN:0012AB\r\n");
  SilentListener server;
  ASSERT_NE(0, server.Port());
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  ASSERT_TRUE(SetEpoStatusHost(ProgressWide(host)));
  ASSERT_TRUE(SetDeviceVersionHost(ProgressWide(host)));
  // Deadlines far beyond what the test allows after the cancel: only the cancel can end the wait in time.
  ASSERT_TRUE(SetHttpConnectTimeout(40));
  ASSERT_TRUE(SetHttpLowSpeedTimeout(40));
  const auto allowed = std::chrono::seconds(20);

  testing::ScriptedPrompter prompter;
  Dlg5200KRConfig dialog;
  dialog.SetDriveAndLoadConfig(drive.Root());
  {
    CancelWatcher watcher;
    dialog.EnsureInitialized();
    const Clock::time_point end = Clock::now();
    ASSERT_TRUE(watcher.pressed) << "no progress window with a Cancel came up while the checks waited";
    EXPECT_GT(watcher.ticksBeforeCancel, 0);
    EXPECT_LT(end - watcher.pressedAt, allowed);
  }
  // The cancelled version query has no answer to judge: Update Firmware is off.
  EXPECT_FALSE(dialog.Control<QPushButton>(1011)->isEnabled());
  EXPECT_TRUE(prompter.messages.empty());

  {
    CancelWatcher watcher;
    prompter.AnswerMessage(IDYES, LoadUiString(458));
    dialog.Control<QPushButton>(1008)->click();  // Factory Reset runs the opening checks again
    const Clock::time_point end = Clock::now();
    ASSERT_TRUE(watcher.pressed) << "Factory Reset waited on the server without a progress window";
    EXPECT_LT(end - watcher.pressedAt, allowed);
  }
  EXPECT_EQ(1u, prompter.messages.size());
}

}  // namespace
}  // namespace btd
