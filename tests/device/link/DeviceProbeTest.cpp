/*
 * Checks how DeviceProbe finds out which logger model answers on a serial port, with an emulated
 * logger at the other end. A test sets the emulator's answer and opens a probe, which listens
 * first, then sends PWQO000,WQO and looks up the name from the PWQO001 reply in the family's model
 * table. Result 0 comes with an open port and a row's id, 14 means that no model was recognised,
 * and 1 that the port did not open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/link/DeviceProbe.h"
#include "device/records/DeviceModelRow.h"
#include "fakes/EmulatorComPort.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"

namespace btd {
namespace {

using testing::LoggerEmulator;

class DeviceProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    // Ties the emulator's terminal to the port the probe opens, so the emulator has to be up
    // first; without this registration Open returns 1.
    comPort = std::make_unique<testing::EmulatorComPort>(emu.SlavePath());
  }
  // Open at a tenth of the real waits: 100 ms listening, 300 ms per answer.
  int Probe(int family, int* modelId, double scale = 0.1) {
    DeviceProbe probe(family, 7, 115200);
    probe.SetTimeScale(scale);
    DeviceProgress progress;
    int result = probe.Open(progress);
    *modelId = probe.ModelId();
    // The port is there exactly when the result is 0, checked here for every test that goes
    // through this helper.
    if (result == 0) {
      EXPECT_NE(probe.Port(), nullptr);
    } else {
      EXPECT_EQ(probe.Port(), nullptr);  // closed after a failed identification
    }
    return result;
  }

  TempSettingsRoot settings;
  LoggerEmulator emu;
  // Declared after emu, so it is destroyed before the emulator whose path it was given.
  std::unique_ptr<testing::EmulatorComPort> comPort;
};

TEST_F(DeviceProbeTest, EveryFamilyFiveNameIsIdentifiedAsItsRow) {
  for (const DeviceModelRow& row : GetDeviceModelTable(5)) {
    SCOPED_TRACE(row.name);
    emu.SetModelName(row.name);
    // Neither a row's id nor the -1 of a failed identification, so an id that was never set shows
    // up.
    int id = -2;
    ASSERT_EQ(Probe(5, &id), 0);
    EXPECT_EQ(id, row.id);
    ASSERT_NE(FindDeviceModel(5, id), nullptr);
  }
  // One question per probe: every logger answered the first send.
  size_t questions = 0;
  // The emulator lives through the whole loop and its list keeps growing: one question per table
  // row in the end.
  for (const std::string& body : emu.ReceivedBodies()) {
    EXPECT_EQ(body, "PWQO000,WQO");
    ++questions;
  }
  EXPECT_EQ(questions, GetDeviceModelTable(5).size());
}

TEST_F(DeviceProbeTest, NameRulesOfTheTable) {
  struct Case {
    const char* answer;
    int result;
    int id;
    const char* shownName;
  };
  const Case cases[] = {
      {"bnv5200x", 0, 1, "BNV_5200X"},  // case-insensitive, complete; the id's first row names it
      {"vn-w5200pw", 0, 3, "VN-W5200PW"}, {"BNV9999", 0, 0, "BNV"},  // begins with row 0's name
      {"bnv9999", 14, -1, nullptr},                                  // the beginning is compared case-sensitively
      {"BNV_5200", 0, 0, "BNV"},                                     // no complete match: the prefix rule
      {"TQ05X", 14, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    emu.SetModelName(c.answer);
    int id = -2;
    EXPECT_EQ(Probe(5, &id), c.result);
    if (c.result == 0) {
      EXPECT_EQ(id, c.id);
      ASSERT_NE(FindDeviceModel(5, id), nullptr);
      // The lookup goes by id, not by the name that matched: "bnv5200x" gives id 1, whose first
      // row reads BNV_5200X.
      EXPECT_STREQ(FindDeviceModel(5, id)->name, c.shownName);
    }
  }
}

TEST_F(DeviceProbeTest, AnswerWithThreeFieldsIsNoModel) {
  emu.SetHandler("PWQO000", [](const testing::EmulatorCommand&, LoggerEmulator&) {
    return std::vector<std::string>{"PWQO001,VN-W5200PW,1"};
  });
  int id = -2;
  EXPECT_EQ(Probe(5, &id), 14);
  EXPECT_EQ(id, -1);
  // An answer arrived: no resend.
  EXPECT_EQ(emu.ReceivedBodies().size(), 1u);
}

TEST_F(DeviceProbeTest, OtherPwqoSentenceIsIgnoredAndTheWaitGoesOn) {
  int asked = 0;
  // The first reply is not the awaited PWQO001, so that wait runs out and the question goes out
  // again; the second reply identifies id 3, hence two bodies.
  emu.SetHandler("PWQO000", [&asked](const testing::EmulatorCommand&, LoggerEmulator&) {
    ++asked;
    if (asked == 1) {
      return std::vector<std::string>{"PWQO002,0,VN-W5200PW"};
    }
    return std::vector<std::string>{"PWQO001,VN-W5200PW"};
  });
  int id = -2;
  EXPECT_EQ(Probe(5, &id), 0);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(emu.ReceivedBodies().size(), 2u);
}

TEST_F(DeviceProbeTest, SilentLoggerIsAskedThreeTimesThenNoModel) {
  emu.SetSilent(true);
  testing::SteadyClock::time_point start = testing::SteadyClock::now();
  int id = -2;
  EXPECT_EQ(Probe(5, &id), 14);
  // 100 ms listening and three 300 ms waits at this scale.
  EXPECT_GE(testing::MsSince(start), 1000);
  EXPECT_EQ(emu.ReceivedBodiesOnce(3), (std::vector<std::string>{"PWQO000,WQO", "PWQO000,WQO", "PWQO000,WQO"}));
}

TEST_F(DeviceProbeTest, PortThatDoesNotOpenIsResultOne) {
  // Takes the registration from SetUp back before the probe opens.
  comPort->Forget();
  int id = -2;
  EXPECT_EQ(Probe(5, &id), 1);
  EXPECT_TRUE(emu.ReceivedBodies().empty());
}

TEST_F(DeviceProbeTest, RealWaitsListenASecondBeforeAsking) {
  emu.SetModelName("TQ05");
  testing::SteadyClock::time_point start = testing::SteadyClock::now();
  int id = -2;
  ASSERT_EQ(Probe(5, &id, 1.0), 0);
  EXPECT_EQ(id, 9);
  const std::vector<LoggerEmulator::Entry> transcript = emu.Transcript();
  ASSERT_FALSE(transcript.empty());
  // A quiet logger: the question goes out after the second of listening.
  EXPECT_GE(transcript.front().ms, 900);
  // One second of listening plus a first answer wait of 3 s would end at 4000 ms, so staying below
  // 3000 shows that the first question was answered.
  EXPECT_LT(testing::MsSince(start), 3000);
}

TEST_F(DeviceProbeTest, DetachedPortKeepsWorking) {
  emu.SetModelName("ZF-W5200PW");
  // Built here and not through Probe(), whose probe is gone when it returns; this one must outlive
  // Open to hand over its port.
  DeviceProbe probe(5, 7, 115200);
  probe.SetTimeScale(0.1);
  DeviceProgress progress;
  ASSERT_EQ(probe.Open(progress), 0);
  // Ownership moves to the caller: the port stays open, while the probe keeps no pointer to it and
  // its reader has stopped.
  std::unique_ptr<CSerialPort> port = probe.DetachPort();
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(probe.Port(), nullptr);
  EXPECT_FALSE(probe.ReaderRunning());
}

}  // namespace
}  // namespace btd
