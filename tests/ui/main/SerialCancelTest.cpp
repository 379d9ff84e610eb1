// Cancel pressed in the progress window of the serial commands, against the emulated logger: at the
// start, during the identification and during the erase wait of Reset Device, and during the port
// scan of Read from device, Erase, Reset and Log Format. After the press the logger gets nothing, no
// success and no model select follow, and the logger is left logging at its rate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/Stopwatch.h"
#include "ui/EmulatedSerialFixture.h"
#include "ui/main/DeviceCommands.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CLogFormatSettingDlg.h"

namespace btd {
namespace {

using testing::EmulatedLoggerState;

// The progress window shown now, if any.
CPDlg* ShownProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dlg = qobject_cast<CPDlg*>(w);
    if (dlg != nullptr && dlg->HasWindow() && dlg->isVisible()) {
      return dlg;
    }
  }
  return nullptr;
}

class SerialCancelTest : public testing::EmulatedSerialFixture {
 protected:
  void SetUp() override {
    EmulatedSerialFixture::SetUp();
    Logger(5, "BNV5200").Edit([](EmulatedLoggerState& s) {
      s.firmware = "B-core_1.0";
      s.mask = 0x000B3E3F;  // heading and satellite count among the fields
    });
    // Two sectors' worth of a log: the rest of the flash is erased.
    std::vector<uint8_t> image(0x20000, 0x5A);
    std::fill(image.begin() + 0x18000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x18000, 30);
  }

  // Once ready() holds while the progress window is shown, its Cancel button is pressed (the
  // windows' events run at every yield of the job); what the logger had received by then is noted.
  void CancelWhen(std::function<bool()> ready) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, ready] {
      CPDlg* dlg = ShownProgressWindow();
      if (pressedAt_ >= 0 || dlg == nullptr || !ready()) {
        return;
      }
      pressedAt_ = static_cast<long>(SentCount());
      QTest::mouseClick(dlg->Button(), Qt::LeftButton);
      timer_.stop();
    });
    timer_.start();
  }
  // The logger has written a reply holding this text.
  bool Answered(const std::string& text) const {
    for (const testing::LoggerEmulator::Entry& e : emu.Transcript()) {
      if (!e.fromHost && e.text.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  bool Received(const std::string& body) const {
    const std::vector<std::string> bodies = emu.ReceivedBodies();
    return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
  }

  // What the logger received after the press. A frame the program sent last may still be on its way:
  // a marker written to the port by a second client comes after everything before it.
  std::vector<std::string> SentAfterThePress() {
    EXPECT_GE(pressedAt_, 0) << "Cancel was never pressed";
    // Markers of earlier presses are in the log already: this one is the next.
    const std::vector<std::string> before = emu.ReceivedBodies();
    const size_t markers = static_cast<size_t>(std::count(before.begin(), before.end(), "PMTK000"));
    const int fd = ::open(emu.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    const std::string marker = testing::LoggerEmulator::Frame("PMTK000");
    EXPECT_EQ(static_cast<ssize_t>(marker.size()), ::write(fd, marker.data(), marker.size()));
    EXPECT_TRUE(emu.WaitForBody("PMTK000", markers + 1));
    ::close(fd);
    std::vector<std::string> after = SentSince(static_cast<size_t>(std::max(0L, pressedAt_)));
    after.erase(std::find(after.begin(), after.end(), "PMTK000"), after.end());
    return after;
  }

  // The logger logs at 115200 as before; gpsbabel, where it is installed, downloads it.
  void ExpectLoggingAtItsRate() {
    const EmulatedLoggerState s = logger->State();
    EXPECT_EQ(1, s.logging);
    EXPECT_EQ(115200, s.deviceBaud);
    const std::string gpsbabel = testing::FindTool("gpsbabel");
    if (gpsbabel.empty()) {
      return;
    }
    testing::ScratchFolder dir;
    int status = -1;
    const std::string out = testing::RunCapture("cd '" + dir.path().string() + "' && TMPDIR='" + dir.path().string() +
                                                    "' '" + gpsbabel + "' -t -i mtk,erase=0 -f '" + emu.SlavePath() +
                                                    "' -o gpx -F '" + dir.path().string() + "/out.gpx' 2>&1",
                                                &status);
    if (s.memoryUsed == 0) {
      // An erased logger answered with its empty memory: there is no track to write.
      EXPECT_NE(std::string::npos, out.find("size 0")) << out;
    } else {
      EXPECT_EQ(0, status) << out;
    }
    EXPECT_EQ(1, logger->State().logging);
  }

  QTimer timer_;
  long pressedAt_ = -1;
};

enum class ResetMoment { kStart, kIdentification, kEraseWait };

struct ResetCancelCase {
  const char* name;
  ResetMoment moment;
};

// Reset Device cancelled at the start, while the logger is being identified, and while the erase
// is awaited: nothing more goes to the logger (not the reset, not the log-format change), no
// "Successfully reset device"; a Cancel once the erase went out says that the logger may still be
// erasing.
TEST_F(SerialCancelTest, ResetCancelledAtEachMomentSendsNothingMoreAndReportsNoSuccess) {
  const ResetCancelCase cases[] = {
      {"start", ResetMoment::kStart},
      {"identification", ResetMoment::kIdentification},
      {"erase wait", ResetMoment::kEraseWait},
  };
  for (const ResetCancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    pressedAt_ = -1;
    const size_t before = SentCount();
    testing::ScriptedPrompter prompter;
    prompter.AnswerMessage(IDYES, LoadUiString(280));
    switch (c.moment) {
      case ResetMoment::kStart:
        CancelWhen([] { return true; });
        break;
      case ResetMoment::kIdentification:
        emu.DelayNextReply(2500);  // the answer comes late: the press falls into the wait for it
        CancelWhen([this] { return Received("PWQO000,WQO"); });
        break;
      case ResetMoment::kEraseWait:
        logger->SetEraseMs(4000);
        CancelWhen([this] { return Received("PMTK182,6,1"); });
        prompter.AnswerMessage(IDOK, LoadUiString(kEraseWaitCancelledText));
        break;
    }
    ResetDeviceCommand(nullptr);
    timer_.disconnect();
    EXPECT_EQ(std::vector<std::string>(), SentAfterThePress());
    for (const MessageBoxRequest& m : prompter.messages) {
      EXPECT_NE(LoadUiString(449), m.text);
    }
    if (c.moment == ResetMoment::kEraseWait) {
      ASSERT_EQ(2u, prompter.messages.size());
      EXPECT_EQ(static_cast<unsigned>(MB_ICONWARNING), prompter.messages[1].style & MB_ICONMASK);
    } else {
      EXPECT_EQ(1u, prompter.messages.size());
      // Before the erase went out the logger keeps its log.
      EXPECT_EQ(0x18000u, logger->State().memoryUsed);
    }
    EXPECT_TRUE(prompter.dialogClasses.empty());  // no model select
    EXPECT_EQ(0x000B3E3Fu, logger->State().mask);
    const std::vector<std::string> sent = SentSince(before);
    EXPECT_EQ(sent.end(), std::find(sent.begin(), sent.end(), "PMTK182,9"));
    // The late answer goes out before the second client comes.
    if (c.moment == ResetMoment::kIdentification) {
      EXPECT_TRUE(testing::WaitUntil([this] { return Answered("PWQO001"); }));
    } else if (c.moment == ResetMoment::kEraseWait) {
      EXPECT_TRUE(testing::WaitUntil([this] { return Answered("PMTK001,182,6,3"); }));
    }
    ExpectLoggingAtItsRate();
    logger->SetEraseMs(0);
  }
}

enum class Command { kRead, kErase, kReset, kLogFormat };

const std::pair<const char*, Command> kScanCommands[] = {{"read", Command::kRead},
                                                         {"erase", Command::kErase},
                                                         {"reset", Command::kReset},
                                                         {"log format", Command::kLogFormat}};

// Runs the command as its menu item does; the user cancels it, so none succeeds.
void RunCancelled(Command command, testing::ScriptedPrompter& prompter) {
  switch (command) {
    case Command::kRead: {
      prompter.AnswerMessage(IDOK, ConnectReminderBox(nullptr).text);
      std::u16string dump;
      EXPECT_EQ(2, GetGpsCmdObj()->DownloadLog(dump, nullptr)->status);
      break;
    }
    case Command::kErase:
      EXPECT_EQ(2, GetGpsCmdObj()->ClearLog(nullptr)->status);
      break;
    case Command::kReset: {
      bool succeeded = true;
      bool cancelled = false;
      GetGpsCmdObj()->ResetDevice(true, 0, &succeeded, &cancelled);
      EXPECT_FALSE(succeeded);
      EXPECT_TRUE(cancelled);
      break;
    }
    case Command::kLogFormat: {
      CLogFormatSettingDlg dlg;
      dlg.EnsureInitialized();
      EXPECT_EQ(IDCANCEL, dlg.result());
      break;
    }
  }
}

// With a port that opens and a logger that does not answer, the scan waits seconds for the
// identification: the progress window shows meanwhile, and its Cancel ends the command at once,
// with no further identification sent, no model select and no message.
TEST_F(SerialCancelTest, CancelDuringTheScanEndsEveryCommandWithoutTheModelSelect) {
  emu.SetSilent(true);
  for (const auto& [name, command] : kScanCommands) {
    SCOPED_TRACE(name);
    pressedAt_ = -1;
    const size_t before = SentCount();
    CancelWhen([this, before] { return SentCount() > before; });
    testing::ScriptedPrompter prompter;
    RunCancelled(command, prompter);
    timer_.disconnect();
    // Pressed after the first identification: the next one never goes.
    EXPECT_EQ(static_cast<long>(before) + 1, pressedAt_);
    EXPECT_EQ(std::vector<std::string>(), SentAfterThePress());
    EXPECT_TRUE(prompter.dialogClasses.empty());
    EXPECT_EQ(command == Command::kRead ? 1u : 0u, prompter.messages.size());
  }
  emu.SetSilent(false);
  ExpectLoggingAtItsRate();
}

// Read from device cancelled in each silent state of a download, through its progress window: the
// logger fell silent in the middle of a block (before the block's first time-out and after it),
// between two blocks (its last chunk came, its acknowledgement not) and at the look past the log.
// The window ends within moments, the logger is sent nothing but the resume and its read-back,
// once; no success follows, only the word that logging may be off where the logger heard nothing,
// and at the look (every block read, none of the records it announced in them) the word that the
// download was cancelled before the logger said whether older records follow, then the sector that
// could not be read; and once awake the logger downloads whole with gpsbabel.
TEST_F(SerialCancelTest, ReadFromDeviceCancelledInEachSilenceEndsAtOnce) {
  // A fifth of the real waits: the block's time-out is 2.4 s.
  const double timeScale = SetDefaultDeviceJobTimeScale(0.2);
  const char kProbe[] = "PMTK182,7,10000,10";
  enum class Quiet { kMidBlock, kBeforeAck, kProbe };
  struct Case {
    const char* name;
    Quiet quiet;
    // Pressed once the logger has sent that many chunks, or else read this request.
    uint64_t chunks;
    const char* request;
  };
  const Case cases[] = {
      {"mid-block, before the time-out", Quiet::kMidBlock, 20, nullptr},
      {"mid-block, after the time-out", Quiet::kMidBlock, 0, "PMTK182,7,A000,6000"},
      {"between blocks", Quiet::kBeforeAck, 32, nullptr},
      {"at the probe", Quiet::kProbe, 0, kProbe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logger(5, "BNV5200").Edit([](EmulatedLoggerState& s) { s.firmware = "B-core_1.0"; });
    std::vector<uint8_t> image(0x10000, 0x5A);
    logger->LoadFlash(image, 0xF800, 30);
    emu.SetSilent(false);
    emu.DropRepliesTo(kProbe, 0);
    switch (c.quiet) {
      case Quiet::kMidBlock:
        logger->FallSilentAfterChunks(20);
        break;
      case Quiet::kBeforeAck:
        logger->FallSilentBeforeAck(32);
        break;
      case Quiet::kProbe:
        emu.DropRepliesTo(kProbe);
        break;
    }
    pressedAt_ = -1;
    testing::SteadyClock::time_point pressTime{};
    CancelWhen([&] {
      if (c.request != nullptr ? !Received(c.request) : logger->ChunkBytesSent() < c.chunks * 2048) {
        return false;
      }
      pressTime = testing::SteadyClock::now();
      return true;
    });
    testing::ScriptedPrompter prompter;
    prompter.AnswerMessage(IDOK, ConnectReminderBox(nullptr).text);
    const bool heardNothing = c.quiet != Quiet::kProbe;
    if (heardNothing) {
      prompter.AnswerMessage(IDOK, LoadUiString(kLoggingNotResumedText));
    } else {
      // Cancelled before the logger said whether older records follow (it overwrites when full);
      // its one sector holds no record that can be read.
      DownloadProgressNote cut;
      cut.recordsAnnounced = 30;
      cut.overwrites = true;
      cut.lookCancelled = true;
      cut.leftOutSectors = {0};
      prompter.AnswerMessage(IDOK, LogCutText(cut));
      prompter.AnswerMessage(IDOK, LeftOutSectorsText(cut));
    }
    std::u16string dump;
    EXPECT_EQ(2, GetGpsCmdObj()->DownloadLog(dump, nullptr)->status);
    timer_.disconnect();
    ASSERT_GE(pressedAt_, 0);
    // Its clean-up would wait 5.4 s at this scale; a silent logger's re-requests 26 s.
    EXPECT_LT(testing::MsSince(pressTime), 2000);
    EXPECT_EQ((std::vector<std::string>{"PWQO182,LOG,1,1", "PMTK182,2,7"}), SentAfterThePress());
    EXPECT_EQ(heardNothing ? 2u : 3u, prompter.messages.size());
    EXPECT_TRUE(prompter.dialogClasses.empty());  // no track selection
    // The logger wakes.
    emu.SetSilent(false);
    emu.DropRepliesTo(kProbe, 0);
    logger->FallSilentAfterChunks(0);
    if (heardNothing) {
      EXPECT_EQ(0, logger->State().logging);
      logger->Edit([](EmulatedLoggerState& s) { s.logging = 1; });
    }
    ExpectLoggingAtItsRate();
  }
  SetDefaultDeviceJobTimeScale(timeScale);
}

// On the steady clock, with a port that opens and a logger that does not answer, each command's
// progress window is on the screen within seconds, long before the scan's end some 9 s on; its
// Cancel ends the command there, with no model select and no message.
TEST_F(SerialCancelTest, TheProgressWindowShowsEarlyInTheScanOnTheSteadyClock) {
  ProgressClock* fake = SetProgressClock(nullptr);
  emu.SetSilent(true);
  for (const auto& [name, command] : kScanCommands) {
    SCOPED_TRACE(name);
    pressedAt_ = -1;
    const testing::SteadyClock::time_point started = testing::SteadyClock::now();
    testing::SteadyClock::time_point shownAt{};
    CancelWhen([&shownAt] {
      if (ShownProgressWindow()->objectName() != QStringLiteral("c101")) {
        return false;
      }
      shownAt = testing::SteadyClock::now();
      return true;
    });
    testing::ScriptedPrompter prompter;
    RunCancelled(command, prompter);
    const testing::SteadyClock::time_point ended = testing::SteadyClock::now();
    timer_.disconnect();
    ASSERT_NE(testing::SteadyClock::time_point{}, shownAt);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(shownAt - started).count(), 3000);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - shownAt).count(), 3000);
    EXPECT_TRUE(prompter.dialogClasses.empty());
    EXPECT_EQ(command == Command::kRead ? 1u : 0u, prompter.messages.size());
  }
  emu.SetSilent(false);
  // The windows linger a moment on the steady clock before they go.
  EXPECT_TRUE(testing::WaitUntil([] {
    QCoreApplication::processEvents();
    ProgressWindow::Poll();
    return ProgressWindow::LiveCount() == 0;
  }));
  SetProgressClock(fake);
}

}  // namespace
}  // namespace btd
