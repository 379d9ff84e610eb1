// Cancel in the progress window of the device commands, the messages of a pulled cable and of a
// refused erase: the commands run against an emulated logger found by the scan (an extra port under
// a driver name), with a progress window that a test cancels at a chosen moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/port/ComPortMap.h"
#include "device/progress/CommandUi.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeSysfsTree.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/RecordingPrompter.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiText.h"

namespace btd {
namespace {

using testing::EmulatedLogger;
using testing::EmulatedLoggerState;
using testing::LoggerEmulator;

enum class CancelAt { kNever, kStartPause, kBlock };

// A progress window that the user cancels during the start pause, or while a block comes (at the
// first report of bytes that is not a block's start). The model select, if it came, is counted and
// given up.
class CancellingUi : public CommandUi {
 public:
  class Progress : public CommandProgress {
   public:
    explicit Progress(CancellingUi* ui) : ui_(ui) {}
    bool IsCancelled() override {
      if (!ui_->cancelled && ui_->cancelWhen) {
        ui_->cancelled = ui_->cancelWhen();
      }
      return ui_->cancelled;
    }
    void SetLabel(int line, const std::u16string& text) override {
      const std::u16string prefix = u"bytes ";
      if (line != 2 || ui_->at != CancelAt::kBlock || text.compare(0, prefix.size(), prefix) != 0) {
        return;
      }
      const long read = std::stol(std::string(text.begin() + static_cast<long>(prefix.size()), text.end()));
      if (read % 0x8000 != 0 && !ui_->cancelled) {
        ui_->cancelled = true;
        ui_->pressedAt = testing::SteadyClock::now();
        if (ui_->emu != nullptr) {
          ui_->bodiesAtPress = ui_->emu->ReceivedBodies().size();
        }
      }
    }
    void SetPos(int) override {}
    void SetCaption(const std::u16string&) override {}
    void SetCancelText(const std::u16string&) override {}
    void SetPosRange(int, int) override {}
    void Start() override {}
    void Collapse() override { Ended(); }
    void EndAndWait() override { Ended(); }
    void Pause(int) override {
      if (ui_->at == CancelAt::kStartPause) {
        ui_->cancelled = true;
      }
    }

   private:
    void Ended() {
      if (ui_->endedAt == testing::SteadyClock::time_point{}) {
        ui_->endedAt = testing::SteadyClock::now();
      }
    }
    CancellingUi* ui_;
  };

  CancellingUi() : previous_(SetCommandUi(this)) {}
  ~CancellingUi() override { SetCommandUi(previous_); }
  std::unique_ptr<CommandProgress> MakeProgress() override {
    cancelled = false;
    endedAt = {};
    return std::make_unique<Progress>(this);
  }
  void SetBusyCursor(bool) override {}
  int RunModelSelect() override {
    ++modelSelects;
    return IDCANCEL;
  }

  CancelAt at = CancelAt::kNever;
  // Asked at every cancel query until it says true: the user presses Cancel then.
  std::function<bool()> cancelWhen;
  bool cancelled = false;
  int modelSelects = 0;
  // When the press came, what the logger had read by then, and when the window ended.
  const LoggerEmulator* emu = nullptr;
  testing::SteadyClock::time_point pressedAt{};
  size_t bodiesAtPress = 0;
  testing::SteadyClock::time_point endedAt{};

 private:
  CommandUi* previous_;
};

bool Sent(const LoggerEmulator& emu, const std::string& body) {
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
}

class CommandCancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    SetSysfsRoot(tree.SysRoot());
    SetDevRoot(tree.DevRoot());
    logger = std::make_unique<EmulatedLogger>(emu, 5, "BNV5200");
    std::vector<uint8_t> image(0x30000, 0x5A);
    std::fill(image.begin() + 0x20000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x18000, 30);
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
    previousLoader_ = SetUiTextLoader([](unsigned id) {
      if (id == 279) {
        return std::u16string(u"bytes %d of %d");
      }
      std::u16string text = u"text ";
      for (char c : std::to_string(id)) {
        text += static_cast<char16_t>(c);
      }
      return text;
    });
  }
  void TearDown() override {
    SetUiTextLoader(previousLoader_);
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    SetDevRoot("");
  }
  std::vector<std::string> SentSince(size_t from) const { return emu.BodiesSentSince(from); }
  // Runs "erase", "reset" or "read" as its menu item does; the user cancels it.
  static CommandResult* RunCancelled(const std::string& name) {
    if (name == "erase") {
      return GetGpsCmdObj()->ClearLog(nullptr);
    }
    if (name == "reset") {
      bool succeeded = true;
      bool cancelled = false;
      CommandResult* result = GetGpsCmdObj()->ResetDevice(true, 0, &succeeded, &cancelled);
      EXPECT_FALSE(succeeded);
      EXPECT_TRUE(cancelled);
      return result;
    }
    std::u16string dump;
    return GetGpsCmdObj()->DownloadLog(dump, nullptr);
  }
  // The messages shown, without the reminder to plug the logger in.
  std::vector<MessageBoxRequest> Messages() const {
    std::vector<MessageBoxRequest> out;
    for (const MessageBoxRequest& r : prompter.requests) {
      // The connect reminder comes before every command; it is no answer to the cancel.
      if (r.text != ConnectReminderBox(nullptr).text) {
        out.push_back(r);
      }
    }
    return out;
  }

  TempSettingsRoot settings;
  testing::FakeSysfsTree tree;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<EmulatedLogger> logger;
  LoggerEmulator emu;
  CancellingUi ui;
  testing::RecordingPrompter prompter;
  UiTextLoader previousLoader_;
};

// Cancel during the start pause ends Erase, Reset and Read from device at once: no model select, no
// message, and nothing but (at most) the identification goes to the logger.
TEST_F(CommandCancelTest, CancelAtTheStartPauseEndsEveryCommandWithoutADialog) {
  const char* const commands[] = {"erase", "reset", "read"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ui.at = CancelAt::kStartPause;
    ui.modelSelects = 0;
    prompter.requests.clear();
    CommandResult* result = RunCancelled(command);
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(ui.modelSelects, 0);
    EXPECT_TRUE(Messages().empty());
    for (const std::string& body : emu.ReceivedBodies()) {
      EXPECT_EQ(body, "PWQO000,WQO");
    }
    EXPECT_EQ(logger->State().memoryUsed, 0x18000u);
    EXPECT_EQ(logger->State().logging, 1);
  }
}

// Cancel while a block of Read from device comes, at each rate: the window ends within the rest of
// the block and a moment, the logger reads no further request and each clean-up command once, no
// dialog follows, and the logger logs again at 115200. Precise times are measured by
// bench_read_from_device.
TEST_F(CommandCancelTest, CancelDuringABlockEndsTheDownloadWithoutADialog) {
  struct Case {
    const char* firmware;
    int baud;
  };
  logger->PaceToLineRate(true);  // a block takes seconds at 115200
  ui.emu = &emu;
  for (const Case& c : {Case{"B-core_1.0", 115200}, Case{"M-core_2.02", 460800}, Case{"PY-290_1.0", 921600}}) {
    SCOPED_TRACE(c.firmware);
    logger->Edit([&](EmulatedLoggerState& s) { s.firmware = c.firmware; });
    ui.at = CancelAt::kBlock;
    prompter.requests.clear();
    const size_t requestsBefore = logger->BlockRequests().size();
    std::u16string dump;
    CommandResult* result = GetGpsCmdObj()->DownloadLog(dump, nullptr);
    EXPECT_TRUE(ui.cancelled);
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(ui.modelSelects, 0);
    EXPECT_TRUE(Messages().empty());
    // One block; at a fast rate the looks past the log (16 bytes each) came before it.
    const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
    EXPECT_EQ(std::count_if(requests.begin() + static_cast<long>(requestsBefore), requests.end(),
                            [](const auto& r) { return r.second == 0x8000u; }),
              1);
    EXPECT_EQ(requests.size() - requestsBefore, c.baud == 115200 ? 1u : 3u);
    const int64_t blockLineMs = int64_t{16} * (4096 + 30) * 10 * 1000 / c.baud;
    ASSERT_NE(ui.endedAt, testing::SteadyClock::time_point{});
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ui.endedAt - ui.pressedAt).count(),
              blockLineMs + 1500);
    ASSERT_TRUE(emu.WaitForBody("PMTK182,2,7", 1));
    std::vector<std::string> after = emu.ReceivedBodies();
    after.erase(after.begin(), after.begin() + static_cast<long>(ui.bodiesAtPress));
    EXPECT_EQ(
        std::count_if(after.begin(), after.end(), [](const std::string& b) { return b.rfind("PMTK182,7,", 0) == 0; }),
        0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "PWQO182,LOG,1,1"), 1);
    EXPECT_EQ(logger->State().logging, 1);
    EXPECT_EQ(logger->State().deviceBaud, 115200);
  }
}

// A cable pulled during a download at 921600 leaves the logger with logging off at the fast rate:
// besides the disconnection, the user is told that it may not log until it is unplugged and
// plugged in again.
TEST_F(CommandCancelTest, APulledCableAt921600SaysThatLoggingMayBeOff) {
  logger->Edit([](EmulatedLoggerState& s) { s.firmware = "PY-290_1.0"; });
  logger->PullCableAfter(0x9000);
  std::u16string dump;
  CommandResult* result = GetGpsCmdObj()->DownloadLog(dump, nullptr);
  EXPECT_EQ(result->status, 2);
  EXPECT_EQ(logger->State().deviceBaud, 921600);
  EXPECT_EQ(logger->State().logging, 0);
  const std::vector<MessageBoxRequest> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, u"text 4403");
  EXPECT_EQ(messages[1].text, u"text 4100");
  EXPECT_EQ(messages[1].style & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_EQ(ui.modelSelects, 0);
}

// An erase the logger refuses says so, not that the logger did not answer.
TEST_F(CommandCancelTest, ARefusedEraseSaysTheLoggerRefused) {
  logger->FailErase(true);
  CommandResult* result = GetGpsCmdObj()->ClearLog(nullptr);
  EXPECT_EQ(result->status, 2);
  const std::vector<MessageBoxRequest> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, u"text 4101");
  EXPECT_EQ(messages[0].style & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
  EXPECT_TRUE(Sent(emu, "PMTK182,6,1"));
  EXPECT_EQ(logger->State().memoryUsed, 0x18000u);
}

// A port that opens with a logger that does not answer: Cancel pressed once the first identification
// went out ends Erase, Reset and Read from device there. No further identification is sent, no
// model select and no message follow.
TEST_F(CommandCancelTest, CancelDuringTheScanSendsNoFurtherIdentification) {
  emu.SetSilent(true);
  const char* const commands[] = {"erase", "reset", "read"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const size_t before = emu.ReceivedBodies().size();
    ui.modelSelects = 0;
    ui.cancelWhen = [this, before] { return emu.ReceivedBodies().size() > before; };
    prompter.requests.clear();
    CommandResult* result = RunCancelled(command);
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(ui.modelSelects, 0);
    EXPECT_TRUE(Messages().empty());
    // Without the Cancel the probe would ask twice more, three seconds apart.
    EXPECT_EQ(std::vector<std::string>{"PWQO000,WQO"}, SentSince(before));
  }
}

// A Cancel pressed as the erase of Reset Device is acknowledged stops the reset there: the log is
// clear, but the reset itself, the defaults and the restart do not go, and no success is reported.
TEST_F(CommandCancelTest, ACancelAsTheResetsEraseIsAcknowledgedStopsTheResetThere) {
  // The press comes once the logger has erased, which is before its acknowledgement goes out. The
  // emulator notes a reply only after writing it, so the program may read the acknowledgement first.
  ui.cancelWhen = [this] { return logger->State().memoryUsed == 0; };
  bool succeeded = true;
  bool cancelled = false;
  CommandResult* result = GetGpsCmdObj()->ResetDevice(true, 0, &succeeded, &cancelled);
  EXPECT_EQ(result->status, 2);
  EXPECT_FALSE(succeeded);
  EXPECT_TRUE(cancelled);
  const std::vector<std::string> bodies = SentSince(0);
  const auto erase = std::find(bodies.begin(), bodies.end(), "PMTK182,6,1");
  ASSERT_NE(erase, bodies.end());
  EXPECT_EQ(erase + 1, bodies.end());
  // At most the word that the logger may still be erasing, when the Cancel came before the answer.
  for (const MessageBoxRequest& m : Messages()) {
    EXPECT_EQ(m.text, u"text 4402");
  }
  const EmulatedLoggerState s = logger->State();
  EXPECT_EQ(s.memoryUsed, 0u);
  EXPECT_EQ(s.coldResets, 0);
  EXPECT_EQ(s.logging, 1);
  EXPECT_EQ(s.deviceBaud, 115200);
  EXPECT_EQ(ui.modelSelects, 0);
}

}  // namespace
}  // namespace btd
