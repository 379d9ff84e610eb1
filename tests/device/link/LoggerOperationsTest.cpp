/*
 * Runs device operations through a session against an emulated logger and checks them from both
 * ends. Each test connects as a named model, calls operations on `session`, then compares the
 * returned code and the filled DeviceInfo with what the emulator holds in `logger` and with the
 * sentence bodies recorded in `emu`. The record grows over a connection, so tests that look at one
 * operation note its size beforehand and skip that many bodies. Sentence order is part of what is
 * checked, not just content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/LoggerSessionFixture.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"

namespace btd {
namespace {

using testing::EmulatedLoggerState;

class LoggerOperationsTest : public testing::LoggerSessionFixture {};

TEST_F(LoggerOperationsTest, ReadDeviceInfoOfEveryFamilyFiveRow) {
  for (const DeviceModelRow& row : GetDeviceModelTable(5)) {
    SCOPED_TRACE(row.name);
    Connect(5, row.name, 0.5);
    // Marks where this read starts, so whatever was recorded by then stays out of the checks on
    // what was asked.
    const size_t before = emu.ReceivedBodies().size();
    logger->Edit([](EmulatedLoggerState& s) {
      s.memoryUsed = 0x3F8000;
      s.recordCount = 0x1234;
      s.rateSwitch = 0;
    });
    // Declared inside the loop so that each row starts from fresh values; a flag left over from
    // the previous model would hide a query that was skipped.
    DeviceInfo info;
    DeviceProgress progress;
    ASSERT_EQ(session->ReadDeviceInfo(info, progress), 0);
    EXPECT_EQ(info.comPort, 7);
    EXPECT_EQ(info.firmware.str(), "M-core_2.02,0001");
    EXPECT_EQ(info.memoryUsed, 0x3F8000);
    EXPECT_EQ(info.memoryUsedPercent, 100);
    EXPECT_EQ(info.recordCount, 0x1234);
    EXPECT_EQ(info.overwriteFlag, 1);
    EXPECT_EQ(info.logFormatMask, 0x0002003F);
    EXPECT_EQ(info.rcrFlag, 1);
    EXPECT_EQ(info.deviceName.str(), row.Has(kCapDeviceName) ? "Bike" : "");
    // kFlagUnknown keeps "this model was not asked" apart from a real answer of 0.
    EXPECT_EQ(info.deviceNameFlag, row.Has(kCapDeviceName) ? 1 : DeviceInfo::kFlagUnknown);
    // Five seconds in tenths.
    EXPECT_EQ(info.logByTime, 5);
    EXPECT_EQ(info.fastLogFlag, row.Has(kCapFastLog) ? 0 : DeviceInfo::kFlagUnknown);
    // Progress must end at its maximum for every row, although the number of queries differs by
    // model.
    EXPECT_EQ(progress.pos, progress.max);
    // Only what the row has is asked.
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(before));
    auto asked = [&](const char* body) { return std::find(bodies.begin(), bodies.end(), body) != bodies.end(); };
    EXPECT_EQ(asked("PWQO002,2"), row.Has(kCapDeviceName));
    EXPECT_EQ(asked("PWQOW5300B,0"), row.id >= 10 && row.id <= 12);
    EXPECT_EQ(asked("PWQO020,0"), row.Has(kCapPwqo020));
    EXPECT_EQ(asked("PWQO000,MODE"), row.Has(kCapModeSwitch));
    EXPECT_EQ(asked("PWQO005,1"), row.Has(kCapPwqo005));
    EXPECT_EQ(asked("PWQO014"), row.Has(kCapEntryLists));
    // This query and the PMTK182,2,3 below exclude each other: ids 4 to 6 get this one, the other
    // rows get that one.
    EXPECT_EQ(asked("PWQO000,W5200DN"), row.id >= 4 && row.id <= 6);
    EXPECT_EQ(asked("PMTK182,2,3"), !(row.id >= 4 && row.id <= 6));
  }
}

TEST_F(LoggerOperationsTest, ReadDeviceInfoTranscriptOfTheDmW5300Y) {
  Connect(5, "DM-W5300Y", 0.5);
  DeviceInfo info;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadDeviceInfo(info, progress), 0);
  // Comparing whole vectors pins the order too. PWQO004,0 has to follow both PWQOW5300B queries
  // for the vibrationFlag check below to hold.
  EXPECT_EQ(emu.ReceivedBodiesOnce(15),
            (std::vector<std::string>{"PWQO002,2", "PWQOW5300B,0", "PWQOW5300B,8,0", "PWQO003,0", "PWQO004,0",
                                      "PWQO005,1", "PMTK182,2,9", "PMTK182,2,2", "PMTK605", "PMTK182,2,3",
                                      "PMTK182,2,4", "PMTK182,2,5", "PMTK182,2,8", "PMTK182,2,10", "PMTK182,2,6"}));
  EXPECT_EQ(info.statusFlag, 1);
  EXPECT_EQ(info.alarms[0].threshold, 3.5);
  EXPECT_EQ(info.alarms[0].value, 2);
  EXPECT_EQ(info.w5300Flags[1], 1);
  EXPECT_EQ(info.w5300Flags[2], 0);
  EXPECT_EQ(info.alarms[3].threshold, 12.0);
  EXPECT_EQ(info.vibrationFlag, 0);  // PWQO004 after the W5300 status
}

TEST_F(LoggerOperationsTest, FastLogReadsAsFiveHertz) {
  Connect(5, "VN-W5700MV", 0.5);
  // The emulator keeps the interval in tenths of a second, so 5 is below one whole second. It is
  // therefore reported through fastLogFlag, with logByTime at 0.
  logger->Edit([](EmulatedLoggerState& s) { s.logByTime = 5; });
  DeviceInfo info;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadDeviceInfo(info, progress), 0);
  EXPECT_EQ(info.fastLogFlag, 1);
  EXPECT_EQ(info.logByTime, 0);
}

TEST_F(LoggerOperationsTest, EraseAndResetTranscripts) {
  Connect(5, "BNV5200", 0.5);
  // Puts data in the log first, since a recordCount of 0 after the erase would prove nothing on a
  // log that was already empty.
  logger->LoadFlash(std::vector<uint8_t>(0x100, 0x11), 0x100, 4);
  DeviceProgress progress;
  ASSERT_EQ(session->EraseLog(progress), 0);
  EXPECT_EQ(logger->State().recordCount, 0u);
  EXPECT_EQ(emu.ReceivedBodiesOnce(1), (std::vector<std::string>{"PMTK182,6,1"}));
  ASSERT_EQ(session->ResetDevice(progress), 0);
  emu.WaitForFrames(6);  // the last command awaits no reply
  // The record was not cleared after the erase, so the six bodies are that one plus the five of
  // the reset.
  EXPECT_EQ(emu.ReceivedBodiesOnce(6), (std::vector<std::string>{"PMTK182,6,1", "PMTK182,9", "PMTK182,1,3,99999",
                                                                 "PMTK182,1,4,99999", "PMTK182,1,5,99999", "PMTK103"}));
}

TEST_F(LoggerOperationsTest, ResetDefaultsPerModel) {
  // `defaults` holds only what is sent between PMTK182,9 and PMTK103, which frame the reset for
  // each model here. WQO_664 has nothing in between.
  struct Case {
    int family;
    const char* name;
    std::vector<std::string> defaults;
  };
  const Case cases[] = {
      {5, "DM-W5300", {"PWQOW5300B,9"}},
      {5, "VN-W5200DN2", {"PWQO999"}},
      {3, "WQO_318PLUSs", {"PWQO999"}},
      {3, "WQO_664", {}},
      {3, "WQO_318PLUS", {"PMTK182,1,2,00000", "PMTK182,1,3,99999", "PMTK182,1,4,99999", "PMTK182,1,5,99999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.family, c.name, 0.5);
    const size_t before = emu.ReceivedBodies().size();
    DeviceProgress progress;
    ASSERT_EQ(session->ResetDevice(progress), 0);
    // The 2 stands for the framing first and last sentences, so WQO_318PLUS waits for 4 + 2 = 6
    // more. Without the wait, the unanswered PMTK103 could still be on its way when the record is
    // read.
    emu.WaitForFrames(before + c.defaults.size() + 2);
    std::vector<std::string> bodies = emu.ReceivedBodies();
    std::vector<std::string> expected = {"PMTK182,9"};
    expected.insert(expected.end(), c.defaults.begin(), c.defaults.end());
    expected.push_back("PMTK103");
    EXPECT_EQ(std::vector<std::string>(bodies.begin() + static_cast<long>(before), bodies.end()), expected);
  }
}

TEST_F(LoggerOperationsTest, LogInCheckAndChange) {
  Connect(3, "WQO_318PLUSs", 0.5);
  DeviceProgress progress;
  // The steps share one connection and build on each other. The change of password needs the old
  // pair to be still valid, and the checks after it use the new pair. A mismatch gives 2, while an
  // empty user name gives 1.
  EXPECT_EQ(session->VerifyPassword("user", "pass", progress), 0);
  EXPECT_EQ(session->VerifyPassword("user", "wrong", progress), 2);
  EXPECT_EQ(session->SetPasswordCheck("user", "pass", true, progress), 0);
  EXPECT_EQ(logger->State().loginCheck, 1);
  EXPECT_EQ(session->ChangePassword("user", "pass", "rider", "secret", progress), 0);
  EXPECT_EQ(session->VerifyPassword("rider", "secret", progress), 0);
  EXPECT_EQ(session->VerifyPassword("", "secret", progress), 1);
}

TEST_F(LoggerOperationsTest, TextsWithProtocolCharactersAreRefusedBeforeAnythingIsSent) {
  Connect(3, "WQO_318PLUSs", 0.5);
  DeviceProgress progress;
  // A comma separates fields, an asterisk introduces the checksum, a dollar sign starts a sentence
  // and CR LF ends it, so these would alter the sentence they are put in. The tab stands for other
  // control characters.
  for (const char* bad : {"a,b", "a*b", "$PMTK182,6,1", "a\r\nb", "tab\there"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(session->VerifyPassword(bad, "pass", progress), LoggerSession::kUnsafeText);
    EXPECT_EQ(session->SetPasswordCheck("user", bad, true, progress), LoggerSession::kUnsafeText);
    // Here the bad text is the new user name, so new values have to be checked as well as the
    // current ones.
    EXPECT_EQ(session->ChangePassword("user", "pass", bad, "x", progress), LoggerSession::kUnsafeText);
  }
  // Gives a sentence sent by mistake time to arrive; otherwise the record could be empty merely
  // because it was read too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(emu.ReceivedBodies().empty());
}

// The bodies the link sent after the first `skip` ones.
std::vector<std::string> After(const std::vector<std::string>& bodies, size_t skip) {
  // Clamping `skip` keeps the start iterator inside the vector. If fewer bodies arrived than
  // expected, the result is empty and the comparison fails cleanly.
  return std::vector<std::string>(bodies.begin() + static_cast<long>(std::min(skip, bodies.size())), bodies.end());
}

TEST_F(LoggerOperationsTest, WriteDeviceConfigSendsOnlyWhatChanged) {
  Connect(5, "BNV5200", 0.5);
  DeviceInfo info;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadDeviceInfo(info, progress), 0);
  // Kept because WriteDeviceConfig begins with the same read, which has to be recognised and
  // skipped before the written sentences can be compared.
  const std::vector<std::string> read = emu.ReceivedBodies();
  info.deviceName = "Trail";
  // Intervals and distances go out in tenths: 10 becomes 100, and 12000, once limited to 9999,
  // becomes 99990.
  info.logByTime = 10;
  info.logByDistance = 12000;  // clamped to 9999 m
  ASSERT_EQ(session->WriteDeviceConfig(info, progress), 0);
  std::vector<std::string> bodies = After(emu.ReceivedBodies(), read.size());
  // The logger is read again first.
  ASSERT_GE(bodies.size(), read.size());
  EXPECT_EQ(std::vector<std::string>(bodies.begin(), bodies.begin() + static_cast<long>(read.size())), read);
  // Speed 0 is always written.
  EXPECT_EQ(After(bodies, read.size()),
            (std::vector<std::string>{"PMTK182,1,3,100", "PMTK182,1,4,99990", "PMTK182,1,5,0", "PWQO002,1,Trail"}));
  EXPECT_EQ(logger->State().deviceName, "Trail");
  EXPECT_EQ(logger->State().logByTime, 100);
}

TEST_F(LoggerOperationsTest, WriteDeviceConfigOfAllZeroCriteriaLogsEverySecond) {
  Connect(3, "WQO_318PLUS", 0.5);
  DeviceInfo info;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadDeviceInfo(info, progress), 0);
  info.logByTime = 0;
  info.logByDistance = 0;
  info.logBySpeed = 0;
  // Inverting the value just read guarantees a difference, so a buzzer sentence must follow the
  // criteria.
  info.buzzerFlag = info.buzzerFlag == 1 ? 0 : 1;
  // Taken before the write, when the record holds just the first read. If that took n sentences,
  // the write repeats them and its own start after 2n.
  const size_t before = emu.ReceivedBodies().size() * 2;  // this read and the one inside the write
  ASSERT_EQ(session->WriteDeviceConfig(info, progress), 0);
  // With all three criteria at 0 the time criterion is sent as 10 tenths, one second, while
  // distance and speed stay 0.
  EXPECT_EQ(After(emu.ReceivedBodies(), before),
            (std::vector<std::string>{"PMTK182,1,3,10", "PMTK182,1,4,0", "PMTK182,1,5,0", "PWQO003,2,0"}));
}

TEST_F(LoggerOperationsTest, DeviceNameWithProtocolCharactersIsRefusedBeforeAnythingIsSent) {
  Connect(5, "ZF-W5200PW", 0.5);
  DeviceInfo info;
  DeviceProgress progress;
  // Sent as it stands, the last text would end the name's sentence and begin a second one, the
  // erase command.
  for (const char* bad : {"Bike,PMTK182,6,1", "a*b", "x\r\n$PMTK182,6,1"}) {
    SCOPED_TRACE(bad);
    info.deviceName = bad;
    EXPECT_EQ(session->WriteDeviceConfig(info, progress), LoggerSession::kUnsafeText);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // An empty record shows that the name is checked even before the read with which a write
  // otherwise begins.
  EXPECT_TRUE(emu.ReceivedBodies().empty());
  EXPECT_EQ(logger->State().deviceName, "Bike");
}

}  // namespace
}  // namespace btd
