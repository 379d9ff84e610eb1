/*
 * Runs a SentenceLink and its reader thread against an emulated logger. Attaching an open port
 * starts the reader, which drops sentences with a bad checksum and hands the others to one of
 * three dispatchers, chosen by how the sentence begins. RecordingLink overrides these to note what
 * arrived; they run on the reader thread while the test polls from its own, so the notes are
 * guarded by a mutex and an atomic flag. Further tests cover stopping, restarting and handing over
 * the port, a lost device, and the slow sending of fast mode.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/port/ComPortMap.h"
#include "device/port/SentenceLink.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiYield.h"

namespace btd {
namespace {

using testing::LoggerEmulator;
using LinkClock = testing::SteadyClock;
using testing::MsSince;

// A link that records which dispatcher saw which sentence, and keeps PWQO001 as a reply.
class RecordingLink : public SentenceLink {
 public:
  // The reader calls this class's overrides and locks its mutex, so it has to be stopped here. By
  // the time the base destructor runs, both are gone.
  ~RecordingLink() override { ClosePort(); }

  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Polls every 5 ms and returns false on a time-out. The lock is taken inside Seen for each look
  // only, so the reader can record in between.
  bool WaitSeen(size_t n, int timeoutMs) {
    LinkClock::time_point start = LinkClock::now();
    while (MsSince(start) < timeoutMs) {
      if (Seen().size() >= n) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Copies the saved reply under the same lock that the dispatcher holds while moving the fields
  // into it.
  std::vector<std::string> Reply() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const NarrowString& f : SavedReply()) {
      out.push_back(f.str());
    }
    return out;
  }
  // Set with release order after the reply has been moved. A test that loads 1 with acquire order
  // may therefore read the plain fieldsLeftAfterMove without the lock.
  std::atomic<int> answered{0};
  // Starts at 99 so that a move that never ran cannot pass for the expected 0.
  size_t fieldsLeftAfterMove = 99;

 protected:
  bool DispatchModelSentence() override { return Record("model"); }
  bool DispatchPwqoSentence() override {
    if (CurrentFields()[0] == NarrowString("PWQO001")) {
      // The lock ends with this block, because Record takes the same non-recursive mutex. The move
      // leaves no current fields, so Record then notes "pwqo:" with an empty name.
      std::lock_guard<std::mutex> lock(mutex_);
      MoveFieldsToReply();
      fieldsLeftAfterMove = CurrentFields().size();
      answered.store(1, std::memory_order_release);
    }
    return Record("pwqo");
  }
  bool DispatchPmtkSentence() override { return Record("pmtk"); }

 private:
  bool Record(const char* kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string name = CurrentFields().empty() ? std::string() : CurrentFields()[0].str();
    seen_.push_back(std::string(kind) + ":" + name);
    return true;
  }
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

class SentenceLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    SetSysfsRoot("/nonexistent-sysfs");
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu.SlavePath()).c_str(), 1);
  }
  void TearDown() override {
    // The hook can refer to a local variable of the finished test, so it must not stay set for the
    // next one.
    SetUiYieldHook({});
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
  }
  // Returns the object even when opening failed; AttachPort refuses such a port, which is where
  // the tests notice it.
  std::unique_ptr<CSerialPort> OpenPort() {
    auto port = std::make_unique<CSerialPort>();
    port->Open(7, 115200);
    if (port->IsOpen()) {
      COMMTIMEOUTS t;
      t.ReadTotalTimeoutConstant = 500;
      t.WriteTotalTimeoutConstant = 50;
      port->SetPortTimeouts(t);
    }
    return port;
  }

  TempSettingsRoot settings;
  LoggerEmulator emu;
};

TEST_F(SentenceLinkTest, ReaderDispatchesByTalker) {
  RecordingLink link;
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  EXPECT_TRUE(link.ReaderRunning());
  emu.SendSentence("PMTK001,604,3");
  emu.SendSentence("GPGGA,1");     // another talker: ignored
  emu.SendSentence("PWQOW5300B");  // a model sentence needs two fields: ignored
  emu.SendSentence("PWQOW5300B,0,1");
  emu.SendSentence("PWQO002,0,Bike");
  emu.SendRaw("$PMTK605*00\r\n");  // bad checksum
  emu.SendSentence("PMTK705,AXN_1.0");
  ASSERT_TRUE(link.WaitSeen(4, testing::kGenerousWaitMs));
  // Extra time for a sentence that should have been ignored to show up. Of the seven sent, GPGGA,
  // the one-field model sentence and the bad checksum must be missing.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(link.Seen(),
            (std::vector<std::string>{"pmtk:PMTK001", "model:PWQOW5300B", "pwqo:PWQO002", "pmtk:PMTK705"}));
}

TEST_F(SentenceLinkTest, IdentificationRoundTripThroughTheEmulator) {
  RecordingLink link;
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  link.SendSentence(link.BuildSentence("PWQO000,WQO"));
  LinkClock::time_point start = LinkClock::now();
  while (link.answered.load(std::memory_order_acquire) == 0 && MsSince(start) < testing::kGenerousWaitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(link.answered.load(std::memory_order_acquire), 1);
  EXPECT_EQ(link.Reply(), (std::vector<std::string>{"PWQO001", "WQO_318PLUS"}));
  // The fields are moved, not copied, so the current sentence is empty afterwards.
  EXPECT_EQ(link.fieldsLeftAfterMove, 0u);
  EXPECT_EQ(emu.ReceivedBodiesOnce(1), (std::vector<std::string>{"PWQO000,WQO"}));
}

TEST_F(SentenceLinkTest, CorruptedReplyIsDroppedAndTheNextOneArrives) {
  RecordingLink link;
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  emu.CorruptNextReplies(1);
  link.SendSentence(link.BuildSentence("PWQO000,WQO"));
  ASSERT_TRUE(emu.WaitForFrames(1));
  // Long enough for the damaged reply to arrive and be dropped; only then does a zero count mean
  // something.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(link.answered.load(), 0);
  link.SendSentence(link.BuildSentence("PWQO000,WQO"));
  ASSERT_TRUE(link.WaitSeen(1, testing::kGenerousWaitMs));
  EXPECT_EQ(link.answered.load(), 1);
}

TEST_F(SentenceLinkTest, StoppingASleepingReaderIsQuickAndClearsTheFlag) {
  RecordingLink link;
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  // With nothing to read, this lets the reader settle into its pause before it is stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  LinkClock::time_point start = LinkClock::now();
  link.StopReader();
  EXPECT_LT(MsSince(start), 500);  // woken at once; the pause alone is 50 ms
  EXPECT_FALSE(link.ReaderRunning());
  // The flag is back at 0 after the stop, as a later StartReader needs.
  EXPECT_EQ(link.StopFlag(), 0);

  // Stopped, nothing is read; started again, what waited comes through.
  emu.SendSentence("PMTK001,604,3");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(link.Seen().empty());
  link.StartReader();
  EXPECT_TRUE(link.WaitSeen(1, testing::kGenerousWaitMs));
}

TEST_F(SentenceLinkTest, DetachHandsThePortOverAndCloseForgetsIt) {
  RecordingLink link;
  // A null pointer and a port that was never opened are both refused, and no reader is started for
  // them.
  EXPECT_FALSE(link.AttachPort(nullptr));
  EXPECT_FALSE(link.AttachPort(std::make_unique<CSerialPort>()));
  EXPECT_FALSE(link.ReaderRunning());
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  // Detaching stops the reader and gives up ownership of the still open port, so the second link
  // can take it over without opening it again.
  std::unique_ptr<CSerialPort> port = link.DetachPort();
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_FALSE(link.ReaderRunning());
  EXPECT_EQ(link.Port(), nullptr);

  RecordingLink session;
  ASSERT_TRUE(session.AttachPort(std::move(port)));
  emu.SendSentence("PMTK001,604,3");
  EXPECT_TRUE(session.WaitSeen(1, testing::kGenerousWaitMs));
  session.ClosePort();
  EXPECT_EQ(session.Port(), nullptr);
  EXPECT_FALSE(session.ReaderRunning());
  session.ClosePort();  // harmless twice
}

TEST_F(SentenceLinkTest, UnpluggedLoggerKeepsTheReaderAliveAndSendsQuietly) {
  RecordingLink link;
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  emu.CloseMaster();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(link.ReaderRunning());
  // The device is gone, yet the send must not throw to its caller.
  EXPECT_NO_THROW(link.SendSentence(link.BuildSentence("PMTK605")));
  LinkClock::time_point start = LinkClock::now();
  link.StopReader();
  EXPECT_LT(MsSince(start), 1000);
  // With the reader stopped the command thread may pump: the failed read reads as nothing.
  EXPECT_EQ(link.ReadSentence(), 0);
  start = LinkClock::now();
  link.ClosePort();
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(SentenceLinkTest, FastModeSendsSixBytePiecesWithPauses) {
  RecordingLink link;
  ASSERT_TRUE(link.AttachPort(OpenPort()));
  std::atomic<int> yields{0};
  SetUiYieldHook([&] { ++yields; });

  link.SendSentence(link.BuildSentence("PMTK605"));
  ASSERT_TRUE(emu.WaitForFrames(1));
  // Without fast mode the frame goes out in one piece: "$", the 7 characters of PMTK605, "*" with
  // two checksum digits, and the line end make 13 bytes.
  EXPECT_EQ(emu.ReceivedChunkSizes(), (std::vector<size_t>{13}));

  link.SetFastMode(true);
  LinkClock::time_point start = LinkClock::now();
  // Reset so that only the yields of the fast send are counted.
  yields = 0;
  link.SendSentence(link.BuildSentence("PMTK182,3,8,0001F2"));  // 24 bytes: 6+6+6+6
  int64_t took = MsSince(start);
  ASSERT_TRUE(emu.WaitForFrames(2));
  EXPECT_GE(took, 350);  // a 100 ms pause after each of four pieces
  EXPECT_LT(took, 3000);
  EXPECT_GE(yields.load(), 4);
  // The pieces arrive whole; pieces the emulator's thread was too late to read apart come as one read.
  std::vector<size_t> chunks = emu.ReceivedChunkSizes();
  ASSERT_GE(chunks.size(), 2u);
  size_t after = 0;
  // Piece 0 is the 13-byte frame sent before fast mode. Pieces that were read together still add
  // up to a multiple of 6, for example 12.
  for (size_t i = 1; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i] % 6, 0u) << i;
    after += chunks[i];
  }
  EXPECT_EQ(after, 24u);
  EXPECT_EQ(emu.ReceivedBodies().at(1), "PMTK182,3,8,0001F2");

  // A frame of six bytes or fewer goes whole even in fast mode; an empty frame sends nothing.
  link.SendSentence("$*00\r\n");
  // The 600-character body yields an empty frame, so the count below stays at three: the two PMTK
  // sentences and the six-byte frame.
  link.SendSentence(link.BuildSentence(std::string(600, 'X').c_str()));
  ASSERT_TRUE(emu.WaitForFrames(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(emu.ReceivedChunkSizes().back(), 6u);
  EXPECT_EQ(emu.ReceivedBodies().size(), 3u);
}

}  // namespace
}  // namespace btd
