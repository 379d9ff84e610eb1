/*
 * Runs LoggerSession against an emulated logger and checks both ends: the result codes and values
 * the host gets, and the frames the logger received. A table pairs catalogue commands with the
 * exact body to send, and one test plays it through, connecting anew for each model. Most other
 * tests connect, disturb the link with dropped, late, misshapen or missing replies, flow control
 * or a pulled cable, and then run a command. Counting equal bodies tells a resend from a single
 * send. The time-out scale given when connecting sets the durations that the timing checks rely
 * on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/LoggerSessionFixture.h"
#include "device/link/LoggerCommandCatalogue.h"
#include "device/records/EpoValidity.h"
#include "fakes/Stopwatch.h"

namespace btd {
namespace {

using C = LoggerCommand;
using testing::LoggerEmulator;

class LoggerSessionTest : public testing::LoggerSessionFixture {
 protected:
  // Counts the bodies that equal the given one exactly, over everything received on this
  // connection, so a first send and its resends add up.
  size_t Sent(const std::string& body) {
    std::vector<std::string> bodies = emu.ReceivedBodies();
    return static_cast<size_t>(std::count(bodies.begin(), bodies.end(), body));
  }
};

// The body is used twice: it is what the command is run with, and what the emulator must have
// received.
struct RoundTrip {
  C command;
  const char* body;  // as sent
};

// Family and name are what the session connects with; they decide which commands the emulated
// logger answers, so each command is listed under a model that has it.
struct ModelRoundTrips {
  int family;
  const char* name;
  std::vector<RoundTrip> commands;
};

// Every catalogue row, each on a model that has the command.
const std::vector<ModelRoundTrips>& AllRoundTrips() {
  // Built on the first call and then shared, so the returned reference stays valid. A new
  // catalogue row needs an entry here, or the coverage check at the end of the test below fails.
  static const std::vector<ModelRoundTrips> all = {
      {5,
       "DM-W5300Y",
       {{C::kW5300Query, "PWQOW5300B,0"},
        {C::kW5300Set1, "PWQOW5300B,1,1"},
        {C::kW5300Set2, "PWQOW5300B,2,0"},
        {C::kW5300Set3, "PWQOW5300B,3,1"},
        {C::kW5300Alarm4, "PWQOW5300B,4,3.5,2"},
        {C::kW5300Alarm5, "PWQOW5300B,5,0,1"},
        {C::kW5300Alarm6, "PWQOW5300B,6,1.0,3"},
        {C::kW5300Alarm7, "PWQOW5300B,7,12.5,4"},
        {C::kW5300VibrationQuery, "PWQOW5300B,8,0"},
        {C::kW5300VibrationSet, "PWQOW5300B,8,1,1,0"},
        {C::kW5300Apply, "PWQOW5300B,9"},
        {C::kPoiButtonQuery, "PWQO005,1"},
        {C::kPoiButtonSet, "PWQO005,2,1"}}},
      {5,
       "VN-W5200DN",
       {{C::kModeQuery, "PWQO000,MODE"},
        {C::kModelCriteriaQuery, "PWQO000,W5200DN"},
        {C::kCriteriaTimeSet, "PWQO182,SEC,20"},
        {C::kCriteriaDistanceSet, "PWQO182,DIS,0"},
        {C::kCriteriaSpeedSet, "PWQO182,SPD,0"}}},
      {5,
       "ZF-W5200PW",
       {{C::kDeviceNameQuery, "PWQO002,2"},
        {C::kDeviceNameSet, "PWQO002,1,Trail"},
        {C::kBuzzerQuery, "PWQO003,0"},
        {C::kBuzzerSet, "PWQO003,2,0"},
        {C::kVibrationQuery, "PWQO004,0"},
        {C::kVibrationSet, "PWQO004,2,1"},
        {C::kPwqo020Query, "PWQO020,0"},
        {C::kPwqo020Set, "PWQO020,1,3,4"},
        {C::kEntryList14Query, "PWQO014"},
        {C::kEntryList12Set, "PWQO012,1,20240305,080706,3"},
        {C::kEntryList15Query, "PWQO015"},
        {C::kEntryList13Set, "PWQO013,3,135,0800,2"},
        {C::kSetLogging, "PWQO182,LOG,1,0"},
        {C::kRestoreDefaults, "PWQO999"}}},
      {3,
       "WQO_318PLUSs",
       {{C::kLoginCheckSet, "PWQO182,10,5,user,pass,1"},
        {C::kLoginCheckQuery, "PWQO182,10,6"},
        {C::kLoginVerify, "PWQO182,10,1,user,pass"},
        {C::kLoginChange, "PWQO182,10,2,user,pass,rider,secret"},
        {C::kLoginClearLog, "PWQO182,10,4"},
        {C::kCriteriaProfilesQuery, "PWQOR27,0"},
        {C::kWriteLogCriteria, "PWQOR27,1,T10D0S0A0L0H0"}}},
      {3,
       "WQO_664",
       {{C::kSmartLogQuery, "PWQO011,1"}, {C::kSmartLogSet2, "PWQO011,2"}, {C::kSmartLogSet3, "PWQO011,3,5,20"}}},
      {3, "WQO_K41E", {{C::kK41Query, "PWQOK41,0"}, {C::kK41Set, "PWQOK41,2,1"}}},
      {3,
       "PY-290",
       {{C::kPy290Query7, "PWQO290,0,7"},
        {C::kPy290Set7, "PWQO290,7,1"},
        {C::kPy290Query11, "PWQO290,0,11"},
        {C::kPy290Set11, "PWQO290,11,0"}}},
      {5,
       "BNV5200",
       {{C::kReadFirmwareRelease, "PMTK605"},
        {C::kFixIntervalQuery, "PMTK400"},
        {C::kFixIntervalSet, "PMTK300,200,0,0,0,0"},
        {C::kDgpsModeQuery, "PMTK401"},
        {C::kDgpsModeSet, "PMTK301,2"},
        {C::kOutputRatesQuery, "PMTK414"},
        {C::kOutputRatesSet, "PMTK314,-1"},
        {C::kQueryEpoStatus, "PMTK607"},
        {C::kClearEpo, "PMTK127"},
        {C::kLogByTimeSet, "PMTK182,1,3,50"},
        {C::kLogByDistanceSet, "PMTK182,1,4,0"},
        {C::kLogBySpeedSet, "PMTK182,1,5,0"},
        {C::kRecordingMethodSet, "PMTK182,1,6,2"},
        {C::kWriteLogFormat, "PMTK182,1,2,003F"},
        {C::kLogByTimeQuery, "PMTK182,2,3"},
        {C::kLogByDistanceQuery, "PMTK182,2,4"},
        {C::kLogBySpeedQuery, "PMTK182,2,5"},
        {C::kRecordingMethodQuery, "PMTK182,2,6"},
        {C::kReadLogFormat, "PMTK182,2,2"},
        {C::kMemoryUsedQuery, "PMTK182,2,8"},
        {C::kRecordCountQuery, "PMTK182,2,10"},
        {C::kDetectFlashSize, "PMTK182,2,9"},
        {C::kSetDeviceBaud, "PMTK182,14,115200"},
        {C::kEraseLog, "PMTK182,6,1"},
        {C::kResetLog, "PMTK182,9"},
        {C::kReadLogBlock, "PMTK182,7,0,800"},
        {C::kHotStart, "PMTK101"},
        {C::kRestart, "PMTK103"},
        {C::kLogStatusQuery, "PMTK182,2,7"}}},
  };
  return all;
}

TEST_F(LoggerSessionTest, EveryCatalogueRowRoundTripsAgainstTheEmulator) {
  // A set, so a command listed under two models still counts once and cannot hide one that is
  // missing.
  std::set<C> covered;
  for (const ModelRoundTrips& model : AllRoundTrips()) {
    SCOPED_TRACE(model.name);
    Connect(model.family, model.name);
    for (const RoundTrip& trip : model.commands) {
      SCOPED_TRACE(trip.body);
      covered.insert(trip.command);
      const LoggerCommandRow& row = GetLoggerCommand(trip.command);
      // Taken before each command, so the checks below see only the frames that this command
      // caused.
      const size_t before = emu.ReceivedBodies().size();
      std::vector<NarrowString> reply;
      if (trip.command == C::kReadLogBlock) {
        // Chunks without a block window are not taken; the acknowledgement completes it as short.
        EXPECT_EQ(session->RunCommand(trip.command, trip.body, &reply), 2);
        EXPECT_GE(emu.ReceivedBodies().size(), before + 1);
        continue;
      }
      EXPECT_EQ(session->RunCommand(trip.command, trip.body, &reply), 0);
      // A command without a reply returns as soon as it is written, possibly before the emulator
      // has read it, so the test waits for the frame itself.
      emu.WaitForFrames(before + 1);
      // A negative number marks a command that waits for no reply. The 50 ms give an unwanted
      // second frame time to show up before the count is checked; the other commands have already
      // been answered.
      std::this_thread::sleep_for(std::chrono::milliseconds(row.pending < 0 ? 50 : 0));
      std::vector<std::string> bodies = emu.ReceivedBodies();
      // Answered at the first send; commands without a reply go out once.
      ASSERT_EQ(bodies.size(), before + 1);
      EXPECT_EQ(bodies.back(), trip.body);
      EXPECT_TRUE(row.ReplyFits(static_cast<int>(reply.size())));
      // Rows that take any reply have no fixed first field to compare with.
      if (row.shape != ReplyShape::kAnything) {
        ASSERT_FALSE(reply.empty());
        // The first field of the reply has to be the beginning of the row's completing sentence.
        // With PMTK705 as first field, the first seven characters of that sentence must be the
        // same.
        EXPECT_EQ(reply[0].str(), std::string(row.completedBy).substr(0, reply[0].str().size()));
      }
      EXPECT_EQ(session->PendingState(), 0);
    }
  }
  // Fails when a catalogue row has no entry in the table, so no command can be added untested.
  EXPECT_EQ(covered.size(), GetLoggerCommandCatalogue().size());
}

TEST_F(LoggerSessionTest, ValuesTravelIntoTheLoggerAndBack) {
  Connect(5, "ZF-W5200PW");
  // Set and then queried, so the name compared below has gone into the emulated logger and come
  // back, not out of a copy kept by the session.
  ASSERT_EQ(session->RunCommand(C::kDeviceNameSet, LoggerSession::Body(C::kDeviceNameSet, "Trail"), nullptr), 0);
  std::vector<NarrowString> reply;
  ASSERT_EQ(session->RunCommand(C::kDeviceNameQuery, &reply), 0);
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[2].str(), "Trail");
  ASSERT_EQ(session->WriteLogFormat(0x1234), 0);
  int mask = 0;
  ASSERT_EQ(session->ReadLogFormat(&mask), 0);
  EXPECT_EQ(mask, 0x1234);
  ASSERT_EQ(session->WriteLogFormat(0), 0);
  // Zero goes out with five digits, while 0x3F is sent as 003F. The last body is already there to
  // read, because the write returned only after its acknowledgement.
  EXPECT_EQ(emu.ReceivedBodies().back(), "PMTK182,1,2,00000");
  NarrowString firmware;
  ASSERT_EQ(session->ReadFirmwareRelease(&firmware), 0);
  EXPECT_EQ(firmware.str(), "M-core_2.02,0001");
  EpoValidity epo;
  ASSERT_EQ(session->QueryEpoStatus(&epo), 0);
  EXPECT_EQ(epo.GetDays(), 7);
}

TEST_F(LoggerSessionTest, DroppedReplyIsAskedAgain) {
  Connect(5, "BNV5200");
  // The emulator receives the command but its answer is lost, so the session must run out its
  // time-out and ask once more.
  emu.DropNextReplies(1);
  testing::SteadyClock::time_point start = testing::SteadyClock::now();
  NarrowString firmware;
  EXPECT_EQ(session->ReadFirmwareRelease(&firmware), 0);
  EXPECT_EQ(Sent("PMTK605"), 2u);
  EXPECT_GE(testing::MsSince(start), 2500);  // one time-out of 5000 ms at half
  EXPECT_EQ(firmware.str(), "M-core_2.02,0001");
}

TEST_F(LoggerSessionTest, GivesUpAfterTheSecondResend) {
  Connect(5, "BNV5200");
  emu.SetSilent(true);
  // The odd starting value shows that a failed read leaves the caller's variable alone.
  int mask = -7;
  EXPECT_EQ(session->ReadLogFormat(&mask), 2);
  EXPECT_EQ(mask, -7);
  // One send and two resends, after which the waiting number is cleared for the next command.
  EXPECT_EQ(Sent("PMTK182,2,2"), 3u);
  EXPECT_EQ(session->PendingState(), 0);
}

TEST_F(LoggerSessionTest, LateReplyToAnEarlierCommandIsIgnored) {
  Connect(5, "BNV5200", 0.5);
  // The log-format query gets only its third answer, and that one 300 ms after its last time-out
  // (500 ms at this scale), while the next command waits.
  emu.DropNextReplies(2);
  emu.DelayNextReply(800);
  int mask = -7;
  EXPECT_EQ(session->ReadLogFormat(&mask), 2);
  // The next command waits at another pending number: the late PMTK182,3,2 does not complete it.
  emu.SetReplyDelayMs(400);
  EXPECT_EQ(session->DetectFlashSize(), 0);
  EXPECT_EQ(session->FlashSize(), 0x400000u);
  // One send shows that the late reply neither ended the wait nor caused a resend.
  EXPECT_EQ(Sent("PMTK182,2,9"), 1u);
  emu.SetReplyDelayMs(0);

  // A reply while nothing waits is dropped.
  emu.SendSentence("PWQO182,LOG,1,0");
  // Gives the reader time to take the sentence in before the state is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(session->PendingState(), 0);
}

TEST_F(LoggerSessionTest, RefusedSettingRunsIntoItsTimeOut) {
  Connect(5, "BNV5200");
  logger->RefuseSettings(true);
  EXPECT_EQ(session->WriteLogFormat(0x3F), 2);
  // All three sends happen, so a refusal does not cut the wait short; to the caller it looks the
  // same as silence.
  EXPECT_EQ(Sent("PMTK182,1,2,003F"), 3u);
  EXPECT_EQ(logger->State().mask, 0x0002003Fu);
}

TEST_F(LoggerSessionTest, AnyFlagAcknowledgesTheFixInterval) {
  Connect(5, "BNV5200");
  // The acknowledgement carries flag 0 instead of the 3 seen in other acknowledgements. The
  // command still completes at its first send.
  emu.SetHandler("PMTK300", [](const testing::EmulatorCommand&, LoggerEmulator&) {
    return std::vector<std::string>{"PMTK001,300,0"};
  });
  EXPECT_EQ(session->RunCommand(C::kFixIntervalSet, LoggerSession::Body(C::kFixIntervalSet, 200)), 0);
  EXPECT_EQ(Sent("PMTK300,200,0,0,0,0"), 1u);
}

TEST_F(LoggerSessionTest, ReplyOfTheWrongShapeFails) {
  Connect(5, "BNV5200");
  // The handler stands in for every PMTK182 command, so each resend gets the same misshapen answer
  // and the session runs out of tries.
  emu.SetHandler("PMTK182", [](const testing::EmulatorCommand&, LoggerEmulator&) {
    return std::vector<std::string>{"PMTK182,3,9,C22017,EXTRA"};
  });
  // Five fields do not complete the flash query at all (the dispatcher wants four).
  EXPECT_EQ(session->DetectFlashSize(), 2);
  // The rejected reply gives no size; the session reports 4 MB.
  EXPECT_EQ(session->FlashSize(), 0x400000u);
  emu.SetHandler("PWQO000", [](const testing::EmulatorCommand&, LoggerEmulator&) {
    return std::vector<std::string>{"PWQO001,MODE"};  // three fields wanted
  });
  EXPECT_EQ(session->RunCommand(C::kModeQuery), 2);
}

TEST_F(LoggerSessionTest, FlashSizeFollowsTheIdentification) {
  Connect(5, "BNV5200");
  logger->Edit([](testing::EmulatedLoggerState& s) { s.flashSize = 0x800000; });
  EXPECT_EQ(session->DetectFlashSize(), 0);
  EXPECT_EQ(session->FlashSize(), 0x800000u);
  logger->Edit([](testing::EmulatedLoggerState& s) { s.flashSize = 0x400000; });
  EXPECT_EQ(session->DetectFlashSize(), 0);
  EXPECT_EQ(session->FlashSize(), 0x400000u);
  // Back to 8 MB before the logger falls silent, so that the 4 MB expected at the end can only be
  // the fallback and not a value left from the step before.
  logger->Edit([](testing::EmulatedLoggerState& s) { s.flashSize = 0x800000; });
  EXPECT_EQ(session->DetectFlashSize(), 0);
  emu.SetSilent(true);
  EXPECT_EQ(session->DetectFlashSize(), 2);
  EXPECT_EQ(session->FlashSize(), 0x400000u);  // no answer: 4 MB
}

TEST_F(LoggerSessionTest, HostBaudSelectsTheFlowControlOfTheRate) {
  Connect(5, "BNV5200");
  // The high rate uses the RTS/CTS lines and no XON/XOFF; 115200 below turns this round. Each set
  // of flags has to be cleared as well as set, which is why both directions are checked on one
  // connection.
  ASSERT_EQ(session->SetHostBaud(921600), 0);
  LoggerEmulator::LineState line = emu.HostLine();
  ASSERT_TRUE(line.valid);
  EXPECT_EQ(line.baud, 921600u);
  EXPECT_TRUE(line.crtscts);
  EXPECT_FALSE(line.ixon);
  EXPECT_FALSE(line.ixoff);
  // The reader thread has to be running again once the rate is changed, or no later reply would be
  // taken in.
  EXPECT_TRUE(session->ReaderRunning());
  ASSERT_EQ(session->SetHostBaud(115200), 0);
  line = emu.HostLine();
  EXPECT_EQ(line.baud, 115200u);
  EXPECT_FALSE(line.crtscts);
  EXPECT_TRUE(line.ixon);
  EXPECT_TRUE(line.ixoff);
  // 0x11 is XON and 0x13 is XOFF. With other characters set here, the bytes a logger sends to
  // pause the host would have no effect.
  EXPECT_EQ(line.vstart, 0x11);
  EXPECT_EQ(line.vstop, 0x13);
  // The reader runs again: a command is answered.
  EXPECT_EQ(session->DetectFlashSize(), 0);
}

TEST_F(LoggerSessionTest, AttachRefusesWhatItCannotUse) {
  // Built by hand and not through the fixture's connect, because the link has to start without a
  // port.
  LoggerSession link(5, 7, 115200);
  EXPECT_EQ(link.Attach(nullptr, 1), 1);
  // A port object that was never opened is refused in the same way as no port at all.
  EXPECT_EQ(link.Attach(std::make_unique<CSerialPort>(), 1), 1);
  EXPECT_EQ(link.Attach(OpenPort(), -1), 1);
  // Without a port the result is 1, which keeps this case apart from the 2 of a command that was
  // tried and not answered.
  EXPECT_EQ(link.RunCommand(C::kReadFirmwareRelease), 1);  // no port
  EXPECT_EQ(link.SetHostBaud(115200), 1);
  // The refusals before must leave the link usable: the same object now takes an open port.
  ASSERT_EQ(link.Attach(OpenPort(), 1), 0);
  link.Close();
  // Closing a second time must do no harm, and afterwards the link no longer holds a port.
  link.Close();
  EXPECT_EQ(link.Port(), nullptr);
}

TEST_F(LoggerSessionTest, BodyTooLongForAFrameIsNotSent) {
  Connect(5, "ZF-W5200PW");
  // With 600 characters the command cannot fit into a frame. It fails with 2 and is not sent cut
  // short, which would store a wrong name.
  std::string name(600, 'a');
  EXPECT_EQ(session->RunCommand(C::kDeviceNameSet, LoggerSession::Body(C::kDeviceNameSet, name.c_str())), 2);
  // Leaves time for a frame sent by mistake to reach the emulator; an immediate look could miss
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(emu.ReceivedBodies().empty());
}

TEST_F(LoggerSessionTest, RealTimeOutsResendAfterOneSecond) {
  Connect(5, "BNV5200", 1.0);
  emu.DropNextReplies(1);
  testing::SteadyClock::time_point start = testing::SteadyClock::now();
  std::vector<NarrowString> reply;
  EXPECT_EQ(session->RunCommand(C::kFixIntervalQuery, &reply), 0);
  const int64_t ms = testing::MsSince(start);
  EXPECT_GE(ms, 1000);
  // One full time-out of 1000 ms has to pass. The upper limit lies below three of them and leaves
  // room for a slow machine; the count of two sends is what pins down the single resend.
  EXPECT_LT(ms, 2900);
  EXPECT_EQ(Sent("PMTK400"), 2u);
}

// An XOFF from the logger holds a frame back until its XON; one that no XON follows (noise) holds it
// only a moment: either way the command goes out once, whole, and is answered well within its
// time-out (1 s), not after a resend.
TEST_F(LoggerSessionTest, AnXoffHoldsAFrameUntilItsXonAndAStrayOneOnlyAMoment) {
  for (bool xon : {true, false}) {
    SCOPED_TRACE(xon ? "XOFF, then XON" : "stray XOFF");
    Connect(5, "BNV5200", 1.0);
    // At this rate the line obeys XON/XOFF; without that the XOFF byte would not hold anything
    // back.
    ASSERT_EQ(session->SetHostBaud(115200), 0);
    // Counts the transcript entries that came from the logger's side, which include raw bytes.
    const auto writes = [&] {
      const std::vector<testing::LoggerEmulator::Entry> t = emu.Transcript();
      return static_cast<size_t>(std::count_if(t.begin(), t.end(), [](const auto& e) { return !e.fromHost; }));
    };
    emu.SendRaw("\x13");
    ASSERT_TRUE(emu.WaitForReplies(writes() + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the line discipline takes it
    if (xon) {
      // 250 ms is well inside the 1 s time-out, so the held frame can still be answered at its
      // first send.
      emu.SendRawAfter(250, "\x11");
    }
    const int sends = session->SendCount();
    const size_t asked = Sent("PMTK182,2,10");
    std::vector<NarrowString> reply;
    EXPECT_EQ(session->RunCommand(C::kRecordCountQuery, &reply), 0);
    // The session's own count and the emulator's count must agree on one send: the first rules out
    // a resend, the second a frame that was lost or broken on the way.
    EXPECT_EQ(session->SendCount() - sends, 1);
    EXPECT_EQ(Sent("PMTK182,2,10") - asked, 1u);
    if (xon) {
      int64_t xonAt = -1;
      int64_t frameAt = -1;
      for (const testing::LoggerEmulator::Entry& e : emu.Transcript()) {
        if (!e.fromHost && e.text == "\x11") {
          xonAt = e.ms;
        }
        // A frame counts only once the XON has been seen in the transcript. One that slipped out
        // before it leaves frameAt at -1, and the comparison below fails.
        if (e.fromHost && e.text.find("PMTK182,2,10") != std::string::npos && xonAt >= 0) {
          frameAt = e.ms;
        }
      }
      ASSERT_GE(xonAt, 0);
      EXPECT_GE(frameAt, xonAt);
    }
  }
}

// A resend after a time-out starts on a line of its own: whatever was left of the frame before ends
// there, and the resend is read whole.
TEST_F(LoggerSessionTest, AResendStartsOnAFreshLine) {
  Connect(5, "BNV5200", 0.2);
  emu.DropNextReplies(1);
  std::vector<NarrowString> reply;
  EXPECT_EQ(session->RunCommand(C::kRecordCountQuery, &reply), 0);
  const std::string frame = testing::LoggerEmulator::Frame("PMTK182,2,10");
  // Searched in the raw bytes, because the line end between the two frames does not show in the
  // list of bodies. Both copies must also have been read as whole commands, which the count below
  // checks.
  EXPECT_NE(emu.ReceivedBytes().find(frame + "\r\n" + frame), std::string::npos);
  EXPECT_EQ(Sent("PMTK182,2,10"), 2u);
}

// A cable pulled while a command's reply is awaited ends the wait at once: the resume of logging
// would wait out three sends of 2 s each.
TEST_F(LoggerSessionTest, APulledCableEndsACommandsWaitAtOnce) {
  Connect(5, "BNV5200", 1.0);
  emu.SetSilent(true);
  // The cable is pulled from a second thread, since the main one is blocked in the command.
  // Waiting for the first frame makes sure that the command is already out when the line goes.
  std::thread pull([this] {
    EXPECT_TRUE(emu.WaitForFrames(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    emu.CloseMaster();
  });
  const testing::SteadyClock::time_point start = testing::SteadyClock::now();
  EXPECT_EQ(session->SetLogging(1), 2);
  // Measured before the join, so that only the command's own wait is counted.
  const int64_t ms = testing::MsSince(start);
  pull.join();
  EXPECT_TRUE(session->PortLost());
  // The cut comes about 300 ms after the frame. A session that did not notice it would wait at
  // least the 2 s of the first send, so 1800 ms tells the two apart.
  EXPECT_LT(ms, 1800);
  // No resend may be tried once the port is lost.
  EXPECT_EQ(Sent("PWQO182,LOG,1,1"), 1u);
  EXPECT_EQ(session->PendingState(), 0);
}

}  // namespace
}  // namespace btd
