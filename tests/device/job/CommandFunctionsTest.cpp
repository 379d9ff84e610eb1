// The command functions' own rules: the criteria profiles of the settings write, what ApplySettings
// stores, and the model select retry loop over a scan that finds no logger (no ports listed).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/port/ComPortMap.h"
#include "device/progress/CommandUi.h"
#include "device/records/DeviceInfo.h"
#include "fakes/RecordingPrompter.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiText.h"

namespace btd {
namespace {

// Builds a profile whose speed limits and buzzer byte are set to 1, 2 and 1, values that the
// scaled settings in Wanted can't produce, so a field that ApplyCriteriaProfiles left alone can be
// told from one it wrote.
LogCriteria Profile(int time, int distance, int speed) {
  LogCriteria p;
  p.time = time;
  p.distance = distance;
  p.speed = speed;
  p.lowSpeed = 1;
  p.highSpeed = 2;
  p.buzzerFlag = 1;
  return p;
}

// Every setting here differs from the profile field it may replace: time 5 against 4, distance 12
// against 7, speed 3 against 9. The buzzer is off here but on in both profiles, which shows that
// the call does not copy it for these models. Two profiles are appended because a shorter list is
// left unchanged.
DeviceInfo Wanted(int modelId, uint8_t smart, uint8_t fiveHz) {
  DeviceInfo info;
  info.modelId = modelId;
  info.smartLogFlag = smart;
  info.fastLogFlag = fiveHz;
  info.logByTime = 5;
  info.logByDistance = 12;
  info.logBySpeed = 3;
  info.smartLowSpeed = 20;
  info.smartHighSpeed = 80;
  info.buzzerFlag = 0;
  info.criteria.Append(Profile(4, 7, 9));
  info.criteria.Append(Profile(6, 8, 10));
  info.criteria.present = 1;
  return info;
}

// Expected values are the settings times ten: 5, 12 and 3 become 50, 120 and 30 in the first
// profile, and the smart speeds 20 and 80 become 200 and 800 in the second. At 5 Hz, where the
// model honours it, only the first profile's time changes, to 10. Smart log sets autoFlag in the
// second profile; model 1 then keeps its first profile, while model 13 gets time 10. Models 14 and
// 18 keep the second profile's speed limits, and model 2 keeps everything.
TEST(ApplyCriteriaProfiles, ByModelSmartLogAndFiveHertz) {
  struct Case {
    const char* what;
    int model;
    uint8_t smart, fiveHz;
    LogCriteria p1, p2;  // time, distance, speed, autoFlag, lowSpeed, highSpeed are compared
  };
  // Leaves buzzerFlag out, since the loop below checks that byte against a constant instead of
  // against the case.
  auto P = [](int t, int d, int s, uint8_t a, int lo, int hi) {
    LogCriteria p;
    p.time = t;
    p.distance = d;
    p.speed = s;
    p.autoFlag = a;
    p.lowSpeed = lo;
    p.highSpeed = hi;
    return p;
  };
  const Case cases[] = {
      {"model 1 criteria", 1, 0, 0, P(50, 120, 30, 0, 1, 2), P(6, 8, 10, 0, 200, 800)},
      {"model 1 smart log", 1, 1, 0, P(4, 7, 9, 0, 1, 2), P(6, 8, 10, 1, 200, 800)},
      {"model 1 at 5 Hz", 1, 0, 1, P(10, 7, 9, 0, 1, 2), P(6, 8, 10, 0, 200, 800)},
      {"model 13 smart log", 13, 1, 0, P(10, 7, 9, 0, 1, 2), P(6, 8, 10, 1, 200, 800)},
      {"model 13 ignores 5 Hz", 13, 0, 1, P(50, 120, 30, 0, 1, 2), P(6, 8, 10, 0, 1, 2)},
      {"model 14 at 5 Hz", 14, 0, 1, P(10, 7, 9, 0, 1, 2), P(6, 8, 10, 0, 1, 2)},
      {"model 18 criteria", 18, 0, 0, P(50, 120, 30, 0, 1, 2), P(6, 8, 10, 0, 1, 2)},
      {"other models keep theirs", 2, 1, 1, P(4, 7, 9, 0, 1, 2), P(6, 8, 10, 0, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceInfo info = Wanted(c.model, c.smart, c.fiveHz);
    ApplyCriteriaProfiles(info);
    // Must be fatal: the next lines dereference both profiles, so a wrong count has to end the
    // test first.
    ASSERT_EQ(2, info.criteria.GetCount());
    EXPECT_EQ(1, info.criteria.present);
    const LogCriteria* got[2] = {info.criteria.GetAt(0), info.criteria.GetAt(1)};
    const LogCriteria* want[2] = {&c.p1, &c.p2};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(want[i]->time, got[i]->time) << i;
      EXPECT_EQ(want[i]->distance, got[i]->distance) << i;
      EXPECT_EQ(want[i]->speed, got[i]->speed) << i;
      EXPECT_EQ(want[i]->autoFlag, got[i]->autoFlag) << i;
      EXPECT_EQ(want[i]->lowSpeed, got[i]->lowSpeed) << i;
      EXPECT_EQ(want[i]->highSpeed, got[i]->highSpeed) << i;
      EXPECT_EQ(1, got[i]->buzzerFlag) << i;  // no family-5 row of these ids has a buzzer byte
    }
  }
  // A record with fewer than two profiles is left alone.
  DeviceInfo one;
  // Model 1 is used because the table above shows its first profile being rewritten when there are
  // two.
  one.modelId = 1;
  one.criteria.Append(Profile(4, 7, 9));
  ApplyCriteriaProfiles(one);
  EXPECT_EQ(4, one.criteria.GetAt(0)->time);
}

// No port is listed, so every scan ends with 1.
class NoPorts {
 public:
  NoPorts() {
    SetSysfsRoot("/nonexistent-sysfs");
    // A port listed in the environment of the test run would otherwise become a scan candidate
    // even with the empty sysfs root.
    unsetenv(kExtraSerialPortsEnv);
  }
  ~NoPorts() { SetSysfsRoot(""); }
};

// Stands in for the command windows: it answers each model select from a prepared queue and logs
// the window calls in order, so a test can compare the whole sequence. The constructor installs it
// and the destructor puts the previous one back, so instances must be nested like scopes. Each
// Progress writes into this object's list and must not outlive it.
class ScriptedUi : public CommandUi {
 public:
  class Progress : public CommandProgress {
   public:
    explicit Progress(std::vector<std::string>* calls) : calls_(calls) {}
    // Never cancelled, so in these tests a command gives up only through the model select or its
    // own failure.
    bool IsCancelled() override { return false; }
    void SetLabel(int, const std::u16string&) override {}
    void SetPos(int) override {}
    void SetCaption(const std::u16string&) override {}
    void SetCancelText(const std::u16string&) override {}
    void SetPosRange(int, int) override {}
    void Start() override { calls_->push_back("start"); }
    void Collapse() override { calls_->push_back("collapse"); }
    void EndAndWait() override { calls_->push_back("end"); }
    void SetOnTop(bool top) override { calls_->push_back(top ? "top" : "bottom"); }
    // Only notes the requested time and returns, so the one-second start pause costs the tests
    // nothing.
    void Pause(int ms) override { calls_->push_back("pause " + std::to_string(ms)); }

   private:
    std::vector<std::string>* calls_;
  };

  ScriptedUi() : previous_(SetCommandUi(this)) {}
  ~ScriptedUi() override { SetCommandUi(previous_); }
  std::unique_ptr<CommandProgress> MakeProgress() override { return std::make_unique<Progress>(&calls); }
  void SetBusyCursor(bool) override {}
  int RunModelSelect() override {
    calls.push_back("model select");
    // An unexpected question fails the test but still answers Cancel: calling front on an empty
    // queue is undefined, and any answer that asks again could keep the retry loop running.
    if (answers.empty()) {
      ADD_FAILURE() << "unscripted model select";
      return IDCANCEL;
    }
    int a = answers.front();
    answers.pop_front();
    return a;
  }

  std::deque<int> answers;
  std::vector<std::string> calls;

 private:
  CommandUi* previous_;
};

class CommandFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the texts that the tests compare are spelled out; any other id gives the same filler,
    // so an unexpected message shows up as "text" in a comparison.
    previous_ = SetUiTextLoader([](unsigned id) {
      switch (id) {
        case 119:
          return std::u16string(u"Failed to connect GPS module!");
        case 330:
          return std::u16string(u"Don't show again");
        case 369:
          return std::u16string(u"The data logger is almost full (%d%s used). Do you want to clear the log?");
        default:
          return std::u16string(u"text");
      }
    });
  }
  void TearDown() override { SetUiTextLoader(previous_); }

  TempSettingsRoot settings;
  NoPorts ports;
  UiTextLoader previous_;
};

TEST_F(CommandFunctionsTest, TheModelSelectAsksAgainUntilCancelAndTheFailureIsShownOnce) {
  ScriptedUi ui;
  testing::RecordingPrompter messages;
  ui.answers = {IDOK, 99, IDCANCEL};  // scan again, an answer that is no choice, give up
  const CommandResult* result = GetGpsCmdObj()->ClearLog(&ui);
  EXPECT_EQ(2, result->status);
  EXPECT_TRUE(result->ReturnText().empty());
  // Reads as three rounds. IDOK brings the window back to the top for another scan; 99 leads
  // straight to the next question with no "top" between; IDCANCEL ends the window. The "bottom"
  // before each question comes from the non-null argument to ClearLog; the reset test below, which
  // has no parent, records none.
  EXPECT_EQ((std::vector<std::string>{"start", "pause 1000", "bottom", "model select", "top", "bottom", "model select",
                                      "bottom", "model select", "end"}),
            ui.calls);
  EXPECT_EQ((std::vector<std::u16string>{u"Failed to connect GPS module!"}), messages.texts);
}

TEST_F(CommandFunctionsTest, ResetWithoutALoggerStoresTheConnectionAndFails) {
  ScriptedUi ui;
  testing::RecordingPrompter messages;
  ui.answers = {IDCANCEL};
  // Starts as true so that the check below proves the failed command wrote false.
  bool succeeded = true;
  const CommandResult* result = GetGpsCmdObj()->ResetDevice(false, 9, &succeeded);
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(2, result->status);
  EXPECT_EQ(u"false", result->ReturnText());
  // The connection choice passed to ResetDevice is kept even though the reset itself failed.
  EXPECT_FALSE(GetGPSAutoScan());
  EXPECT_EQ(9, GetGPSComPort());
  EXPECT_EQ((std::vector<std::u16string>{u"Failed to connect GPS module!"}), messages.texts);
  // No parent: the progress window stays where it is.
  EXPECT_EQ((std::vector<std::string>{"start", "pause 1000", "model select", "collapse"}), ui.calls);
}

TEST_F(CommandFunctionsTest, ApplySettingsStoresAndClampsTheLogMode) {
  ScriptedUi ui;
  std::vector<DataLogOption_S> profiles(4);
  // Only the last profile is marked, with period 15, so reading it back at index 3 shows that the
  // list was stored in order.
  profiles[3].periodChecked = true;
  profiles[3].period = 15;
  GpsConfigRequest request;
  request.autoScan = false;
  request.comPort = 4;
  request.logMode = 7;  // no such profile
  request.logOptions = &profiles;
  DeviceInfo info;
  const CommandResult* result = GetGpsCmdObj()->ApplySettings(request, info, u"", u"");
  EXPECT_EQ(1, result->status);
  EXPECT_EQ(u"true", result->ReturnText());
  // Four profiles give valid modes 0 to 3, so the requested 7 is stored as 3.
  EXPECT_EQ(3, GetGPSLogMode());
  EXPECT_EQ(4, GetGPSComPort());
  EXPECT_FALSE(GetGPSAutoScan());
  EXPECT_EQ(15, GetDataLogOptions()[3].period);
  EXPECT_TRUE(ui.calls.empty());  // nothing written, no window
}

TEST_F(CommandFunctionsTest, AFailedWriteIsAFailure) {
  // No answers are queued, so a model select during these writes would fail the test: unlike
  // ClearLog and ResetDevice, a failed settings write does not ask for a model.
  ScriptedUi ui;
  testing::RecordingPrompter messages;
  std::vector<DataLogOption_S> profiles(4);
  GpsConfigRequest request;
  request.logOptions = &profiles;
  request.writeToDevice = true;
  DeviceInfo info;
  const CommandResult* result = GetGpsCmdObj()->ApplySettings(request, info, u"", u"");
  EXPECT_EQ(2, result->status);
  EXPECT_EQ(u"false", result->ReturnText());
  EXPECT_EQ((std::vector<std::u16string>{u"Failed to connect GPS module!"}), messages.texts);
  // With a user name the failed check stops before any write: one message, not two.
  messages.texts.clear();
  result = GetGpsCmdObj()->ApplySettings(request, info, u"user", u"pass");
  EXPECT_EQ(2, result->status);
  // The list was emptied before this call, so the count covers the second attempt alone.
  EXPECT_EQ(1u, messages.texts.size());

  // Reconnect reports success even though no port is listed and both writes before it failed.
  EXPECT_EQ(u"true", GetGpsCmdObj()->Reconnect()->ReturnText());
}

TEST_F(CommandFunctionsTest, TheTwoDontShowAgainBoxes) {
  const MessageBoxRequest reminder = ConnectReminderBox(nullptr);
  EXPECT_EQ(static_cast<unsigned>(MB_OK | MB_ICONINFORMATION), reminder.style);
  EXPECT_EQ(10, reminder.timeoutSeconds);
  const MessageBoxRequest memory = MemoryNearlyFullBox(85);
  // The text has two placeholders, %d and %s; the number fills the first and a percent sign the
  // second, giving "85%".
  EXPECT_EQ(u"The data logger is almost full (85% used). Do you want to clear the log?", memory.text);
  EXPECT_EQ(static_cast<unsigned>(MB_OKCANCEL | MB_ICONINFORMATION), memory.style);
  EXPECT_EQ(0, memory.timeoutSeconds);
}

}  // namespace
}  // namespace btd
