// The assisted-GPS dialog in serial mode against the logger emulator on a pseudo-terminal, found by the
// auto scan through its driver's friendly name; the data file comes from the loopback HTTPS fake.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/PinnedTimeZone.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/Prompter.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiText.h"
#include "ui/agps/CAGPSDlg.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/main/QtCommandUi.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {
namespace {

using testing::EmulatedLogger;
using testing::LoggerEmulator;
using testing::ScriptedPrompter;
using testing::WebFake;
using testing::WebFakeReply;

// One day of EPO data: 128 records of 60 bytes, four 6-hour sets, from GPS hour 387600 (2024-03-25).
std::string EpoDay() {
  std::string file(7680, '\0');
  for (size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<char>(i * 11 + 1);
  }
  for (size_t r = 0; r < 128; ++r) {
    const uint32_t hour = 387600 + 6 * static_cast<uint32_t>(r / 32);
    for (int b = 0; b < 3; ++b) {
      file[r * 60 + b] = static_cast<char>(hour >> (8 * b));
    }
    file[r * 60 + 8 + 2] = 0;  // the time word's high half: no extra seconds
    file[r * 60 + 8 + 3] = 0;
  }
  return file;
}

// The logger's side of the binary upload: after PMTK253,1 every packet the host sends is parsed from
// the received bytes and each data packet is acknowledged, as the firmware does.
class EpoAcknowledger {
 public:
  explicit EpoAcknowledger(LoggerEmulator& emu) : emu_(emu) {
    emu_.SetHandler("PMTK253", [this](const testing::EmulatorCommand&, LoggerEmulator& e) {
      binaryFrom_ = e.ReceivedBytes().size();
      return std::vector<std::string>{};
    });
    thread_ = std::thread([this] { Run(); });
  }
  ~EpoAcknowledger() {
    emu_.RemoveHandler("PMTK253");
    stop_ = true;
    thread_.join();
  }
  int DataPackets() const { return data_; }
  int ReturnPackets() const { return returns_; }
  std::string Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  void Run() {
    size_t at = 0;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const size_t from = binaryFrom_;
      if (from == std::string::npos) {
        continue;
      }
      const std::string bytes = emu_.ReceivedBytes();
      at = std::max(at, from);
      while (at + 4 <= bytes.size()) {
        if (static_cast<uint8_t>(bytes[at]) != 0x04 || static_cast<uint8_t>(bytes[at + 1]) != 0x24) {
          ++at;
          continue;
        }
        const size_t length = static_cast<uint8_t>(bytes[at + 2]) | (static_cast<uint8_t>(bytes[at + 3]) << 8);
        if (length < 8 || at + length > bytes.size()) {
          break;
        }
        const unsigned type = static_cast<uint8_t>(bytes[at + 4]) | (static_cast<uint8_t>(bytes[at + 5]) << 8);
        if (type == 722 && length == 191) {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.append(bytes, at + 8, 180);
          }
          ++data_;
          // Type 2, the sequence, result 1, checksum, line end.
          std::string ack = {'\x04', '\x24', '\x0C', '\x00', '\x02', '\x00', bytes[at + 6], bytes[at + 7], '\x01'};
          uint8_t x = 0;
          for (size_t i = 2; i < ack.size(); ++i) {
            x ^= static_cast<uint8_t>(ack[i]);
          }
          ack.push_back(static_cast<char>(x));
          ack += "\r\n";
          emu_.SendRaw(ack);
        } else if (type == 253) {
          ++returns_;
        }
        at += length;
      }
    }
  }

  LoggerEmulator& emu_;
  std::atomic<size_t> binaryFrom_{std::string::npos};
  std::atomic<bool> stop_{false};
  std::atomic<int> data_{0};
  std::atomic<int> returns_{0};
  std::mutex mutex_;
  std::string records_;
  std::thread thread_;
};

class AgpsDlgSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    previousUi_ = SetCommandUi(&ui_);
    ASSERT_TRUE(emu_.ok());
    logger_ = std::make_unique<EmulatedLogger>(emu_, 5, "VN-W5200DN");
    SetSysfsRoot("/nonexistent-sysfs");
    // Found by the scan through the first driver name the job looks for.
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
    SetGPSAutoScan(true);
    SetGPSComPort(0);
  }
  void TearDown() override {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    SetCommandUi(previousUi_);
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
    clock_.Advance(5000);
    ProgressWindow::Poll();
    EXPECT_EQ(0, ProgressWindow::LiveCount());
  }
  QString Text(CAGPSDlg& dlg, int id) { return dlg.Control<QLabel>(id)->text(); }

  testing::PinnedTimeZone zone_;
  TempSettingsRoot settings_;
  testing::FakeProgressClock clock_;
  QtCommandUi ui_;
  CommandUi* previousUi_ = nullptr;
  UiTextLoader previousLoader_;
  ScriptedPrompter prompter_;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<EmulatedLogger> logger_;
  LoggerEmulator emu_{"VN-W5200DN"};
};

TEST_F(AgpsDlgSerialTest, StatusClearAndUpdateOnTheLogger) {
  WebFake fake;
  const std::string epo = EpoDay();
  fake.On("/public/AGPS/EPO/MTK7d.EPO", testing::ReplyOf(200, epo));
  BTD_START_WEB_FAKE(fake);
  testing::UseWebFakeHosts(fake);
  EpoAcknowledger acknowledger(emu_);

  // Status: 28 sets from week 2300 to week 2301 + 583200 s.
  CAGPSDlg dlg;
  dlg.SetClock([] { return int64_t{1707004800} + 86400; });  // a day after the start
  dlg.EnsureInitialized();
  ASSERT_TRUE(prompter_.messages.empty()) << Utf16ToUtf8(prompter_.messages[0].text);
  EXPECT_EQ(QStringLiteral("Start Time: 2024/2/4 01:00"), Text(dlg, 1353));
  EXPECT_EQ(QStringLiteral("End Time: 2024/2/17 19:00"), Text(dlg, 1355));
  EXPECT_TRUE(dlg.Control<QPushButton>(3)->isEnabled());

  // Clear: PMTK127, then no data.
  prompter_.AnswerMessage(IDOK, LoadUiString(402));
  dlg.Control<QPushButton>(3)->click();
  ASSERT_EQ(1u, prompter_.messages.size());
  EXPECT_EQ(QStringLiteral("Start Time: --"), Text(dlg, 1353));
  EXPECT_EQ(Qs(LoadUiString(398)), Text(dlg, 1354));
  EXPECT_EQ(0, logger_->State().epoSets);

  // Update: the file from the fake, uploaded in 43 acknowledged packets, then back to NMEA.
  prompter_.AnswerMessage(IDOK, LoadUiString(401));
  dlg.Control<QPushButton>(IDOK)->click();
  ASSERT_EQ(2u, prompter_.messages.size());
  EXPECT_EQ(LoadUiString(401), prompter_.messages[1].text);
  EXPECT_EQ(43, acknowledger.DataPackets());
  EXPECT_EQ(1, acknowledger.ReturnPackets());
  std::string expected = epo;
  expected.resize(43 * 180, '\0');
  EXPECT_EQ(expected, acknowledger.Records());
  EXPECT_EQ(QStringLiteral("Start Time: 2024/3/25 01:00"), Text(dlg, 1353));
  ASSERT_EQ(1u, fake.Requests().size());
  EXPECT_EQ("/public/AGPS/EPO/MTK7d.EPO", fake.Requests()[0].path);
  EXPECT_EQ("https", fake.Requests()[0].scheme);

  std::vector<std::string> commands;
  for (const std::string& body : emu_.ReceivedBodies()) {
    commands.push_back(body.substr(0, body.find(',')));
  }
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PMTK127"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PMTK253"), commands.end());
}

}  // namespace
}  // namespace btd
