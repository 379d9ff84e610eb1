// The variant-2 link against the emulated WQO_571C: transcripts of every operation, the download's
// byte-identical dumps, chunk faults and the pending numbers the device job relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/LoggerSessionFixture.h"
#include "device/link/LoggerCommandCatalogue2.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DumpSink.h"
#include "device/records/EpoValidity.h"
#include "device/records/GpsReceiverSettings.h"

namespace btd {
namespace {

using C = LoggerCommand;
using testing::ChunkFault;
using testing::EmulatedLoggerState;

// The tests tell a resend from a single send by comparing whole transcripts, so the helpers here
// cut the emulator's record at a mark and fetch the flash range a dump has to equal.
class LoggerSession2Test : public testing::LoggerSessionFixture {
 protected:
  // The bodies the host sent since the mark.
  std::vector<std::string> BodiesSince(size_t mark) {
    // The mark is a count of bodies taken earlier, and it is held to the size of the list, so a
    // mark past the end gives an empty result instead of an invalid erase range.
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(std::min(mark, bodies.size())));
    return bodies;
  }
  std::vector<uint8_t> Flash(size_t from, size_t to) {
    // One local copy of the state supplies both iterators; two separate calls could give iterators
    // into different vectors. The range is half open: Flash(0x10000, 0x20000) is 0x10000 bytes and
    // leaves out address 0x20000.
    EmulatedLoggerState s = logger->State();
    return std::vector<uint8_t>(s.flash.begin() + static_cast<long>(from), s.flash.begin() + static_cast<long>(to));
  }
  // Supplies the arguments most tests do not look at and passes on the session's result. A caller
  // that wants to cancel hands in its own progress with a callback; otherwise a local one takes
  // its place.
  int Download(MemoryDumpSink& sink, DownloadProgressNote* note = nullptr, DeviceProgress* progress = nullptr) {
    DeviceInfo info;
    NarrowString name;
    DeviceProgress local;
    return session->DownloadLog(sink, info, progress != nullptr ? *progress : local, &name, note);
  }
};

TEST_F(LoggerSession2Test, ReadDeviceInfoAsksOnlyTheVariantTwoItems) {
  struct Case {
    uint32_t flashSize;
    uint32_t memoryUsed;
    int percent;
  };
  // The same memory use on a 4 MB and an 8 MB flash. 0x3F8000 of 0x400000 is 99.2 percent and of
  // 0x800000 is 49.6 percent, and the expected 100 and 50 show that the figure is not cut off
  // downwards.
  for (const Case& c : {Case{0x400000, 0x3F8000, 100}, Case{0x800000, 0x3F8000, 50}}) {
    SCOPED_TRACE(c.flashSize);
    ConnectVariant2();
    const size_t mark = emu.ReceivedBodies().size();
    // The state is changed after connecting and before the first query, so the values read back
    // can only have come through the replies.
    logger->Edit([&](EmulatedLoggerState& s) {
      s.flashSize = c.flashSize;
      s.memoryUsed = c.memoryUsed;
      s.recordCount = 0x1234;
      s.criteriaProfiles = {"T50D0S0A0", "A1L50H600LT10MT5HT1V1"};
    });
    DeviceInfo info;
    DeviceProgress progress;
    ASSERT_EQ(session->ReadDeviceInfo(info, progress), 0);
    // The order counts as well as the content: name, flash identification, profiles, memory used,
    // record count. The percentage depends on the flash size, which the second query finds out.
    EXPECT_EQ(BodiesSince(mark),
              (std::vector<std::string>{"PWQO002,2", "PWQO182,2,9", "PWQOR27,0", "PWQO182,2,8", "PWQO182,2,10"}));
    EXPECT_EQ(session->FlashSize(), c.flashSize);
    EXPECT_EQ(info.deviceName.str(), "Bike");
    EXPECT_EQ(info.deviceNameFlag, 1);
    EXPECT_EQ(info.memoryUsed, static_cast<int>(c.memoryUsed));
    EXPECT_EQ(info.memoryUsedPercent, c.percent);
    EXPECT_EQ(info.recordCount, 0x1234);
    EXPECT_EQ(info.criteria.present, 1);
    ASSERT_EQ(info.criteria.GetCount(), 2);
    // The profile's L50 is kept as 50 * 10 = 500.
    EXPECT_EQ(info.criteria.GetAt(1)->lowSpeed, 500);  // tenths
    EXPECT_EQ(info.comPort, 7);
    EXPECT_EQ(progress.pos, progress.max);
    EXPECT_TRUE(info.firmware.IsEmpty());  // not asked on this set
  }
}

TEST_F(LoggerSession2Test, ReadDeviceInfoFailsWhenAMemoryReplyIsMissing) {
  // The small scale shortens the time-outs, because the memory query below gets no fitting reply
  // and has to run through them.
  ConnectVariant2(0.05);
  emu.SetHandler("PWQO182", [](const testing::EmulatorCommand& cmd, testing::LoggerEmulator&) {
    // The identification answers; memory used comes with the wrong field count.
    if (cmd.body == "PWQO182,2,9") {
      return std::vector<std::string>{"PWQO182,3,9,1C2017"};
    }
    // Three fields where the memory-used reply has four, as in PWQO182,3,8,100, so the waiting
    // query is not completed by it.
    return std::vector<std::string>{"PWQO182,3,8"};
  });
  DeviceInfo info;
  DeviceProgress progress;
  EXPECT_EQ(session->ReadDeviceInfo(info, progress), 2);
  // The flash size found by the identification stays set although the call as a whole fails, and
  // no command is left waiting.
  EXPECT_EQ(session->FlashSize(), 0x800000u);
  EXPECT_EQ(session->PendingState(), 0);
}

TEST_F(LoggerSession2Test, WriteDeviceConfigWritesTheProfilesAndAChangedNameOnly) {
  ConnectVariant2();
  logger->Edit([](EmulatedLoggerState& s) { s.criteriaProfiles = {"T50D0S0A0"}; });
  DeviceInfo wanted;
  DeviceProgress read;
  // Starting from what the logger holds keeps the rest of the structure as read, so the profiles
  // and the name are the only differences to write.
  ASSERT_EQ(session->ReadDeviceInfo(wanted, read), 0);
  wanted.criteria.Clear();
  ParseLogCriteria(wanted.criteria, "T20A0V1");              // distance and speed not given
  ParseLogCriteria(wanted.criteria, "A1L55H600LT10MT5HT1");  // automatic
  wanted.criteria.present = 1;
  wanted.deviceName = NarrowString("Trail");
  const size_t mark = emu.ReceivedBodies().size();
  DeviceProgress progress;
  ASSERT_EQ(session->WriteDeviceConfig(wanted, progress), 0);
  std::vector<std::string> bodies = BodiesSince(mark);
  ASSERT_EQ(bodies.size(), 7u);  // the five reads, then the two writes
  // Criteria the text left out are written as -1, so T20A0V1 becomes T20D-1S-1A0V1, and the
  // automatic profile without a V gets V0. Both profiles travel in one command.
  EXPECT_EQ(bodies[5], "PWQOR27,1,T20D-1S-1A0V1,A1L55H600LT10MT5HT1V0");
  EXPECT_EQ(bodies[6], "PWQO002,1,Trail");
  EXPECT_EQ(logger->State().deviceName, "Trail");
  EXPECT_EQ(logger->State().restarts, 0);

  // The name as the logger has it: not written again.
  const size_t again = emu.ReceivedBodies().size();
  // The call reads the logger again and compares the name with the one just read. The profiles go
  // out again even though they are unchanged, which makes five reads and one write.
  ASSERT_EQ(session->WriteDeviceConfig(wanted, progress), 0);
  bodies = BodiesSince(again);
  ASSERT_EQ(bodies.size(), 6u);
  EXPECT_TRUE(bodies[5].starts_with("PWQOR27,1,"));
}

TEST_F(LoggerSession2Test, NameWithProtocolCharactersIsRefusedBeforeAnythingIsSent) {
  ConnectVariant2();
  // A comma separates fields, an asterisk starts the checksum, a dollar sign starts a sentence,
  // and a carriage return or line feed ends one. The last name would put an erase command on a
  // line of its own.
  for (const char* name : {"A,B", "A*B", "A$B", "A\rB", "A\nPWQO182,6,1"}) {
    SCOPED_TRACE(name);
    DeviceInfo wanted;
    wanted.deviceName = NarrowString(name);
    const size_t mark = emu.ReceivedBodies().size();
    DeviceProgress progress;
    EXPECT_EQ(session->WriteDeviceConfig(wanted, progress), LoggerSession::kUnsafeText);
    // Not even the five reads that normally come before the writes may go out, so the names are
    // checked first.
    EXPECT_EQ(emu.ReceivedBodies().size(), mark);
  }
}

TEST_F(LoggerSession2Test, LogInOperationsUseTheVariantTwoNumbers) {
  ConnectVariant2();
  DeviceProgress progress;
  EXPECT_EQ(session->SetPasswordCheck(NarrowString("user"), NarrowString("pass"), true, progress), 0);
  EXPECT_EQ(logger->State().loginCheck, 1);
  EXPECT_EQ(session->VerifyPassword(NarrowString("user"), NarrowString("pass"), progress), 0);
  // A wrong password gives the same result 2 as a command that gets no answer. The transcript
  // below holds this body once, so the refusal does not lead to a resend.
  EXPECT_EQ(session->VerifyPassword(NarrowString("user"), NarrowString("wrong"), progress), 2);
  EXPECT_EQ(session->ChangePassword(NarrowString("user"), NarrowString("pass"), NarrowString("new"),
                                    NarrowString("word"), progress),
            0);
  std::vector<NarrowString> reply;
  EXPECT_EQ(session->RunCommand(C::kLoginCheckQuery, &reply), 0);
  // The reply is PWQO182,10,6 and the flag, so the value set by the first call stands in the
  // fourth field.
  ASSERT_EQ(reply.size(), 4u);
  EXPECT_EQ(reply[3].str(), "1");
  // Counting from mark 0 takes in everything received since connecting, which also shows that
  // connecting sends no command of its own.
  EXPECT_EQ(BodiesSince(0),
            (std::vector<std::string>{"PWQO182,10,5,user,pass,1", "PWQO182,10,1,user,pass", "PWQO182,10,1,user,wrong",
                                      "PWQO182,10,2,user,pass,new,word", "PWQO182,10,6"}));
  EXPECT_EQ(logger->State().user, "new");
  // This refusal comes from the comma in the user name, before the password matters.
  EXPECT_EQ(session->VerifyPassword(NarrowString("a,b"), NarrowString("pass"), progress), LoggerSession::kUnsafeText);
}

TEST_F(LoggerSession2Test, PendingNumbersOfTheJobAndTheirReplies) {
  // The device job waits on these numbers of this set directly.
  EXPECT_EQ(GetLoggerCommand2(C::kLoginCheckQuery).pending, 31);
  EXPECT_EQ(GetLoggerCommand2(C::kLoginClearLog).pending, 37);
  EXPECT_EQ(GetLoggerCommand2(C::kLoginClearLog).timeoutMs, 50000);
  EXPECT_EQ(GetLoggerCommand2(C::kClearEpo).pending, 105);
  EXPECT_EQ(GetLoggerCommand2(C::kReadFirmwareRelease).timeoutMs, 1000);
  EXPECT_EQ(GetLoggerCommand(C::kReadFirmwareRelease).timeoutMs, 5000);
  EXPECT_EQ(GetLoggerCommand2(C::kEraseLog).timeoutMs, 80000);
  // Every row of the set waits on its own odd number.
  std::vector<int> seen;
  // Numbers that are not positive are skipped, since those rows wait for no reply. The waiting
  // number has to be odd because completion is normally shown by the next even one, such as 31
  // turning into 32; two rows sharing a number could complete each other.
  for (const LoggerCommandRow& row : GetLoggerCommandCatalogue2()) {
    if (row.pending > 0) {
      EXPECT_EQ(row.pending % 2, 1) << row.body;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), row.pending), 0) << row.body;
      seen.push_back(row.pending);
      // The lookup has to give the address of the very row in the catalogue, not that of an equal
      // copy.
      EXPECT_EQ(FindLoggerCommand2ByPending(row.pending), &row);
    }
  }
  // Splits a sentence body at its commas into the field list the dispatcher takes; the table holds
  // bodies without dollar sign and checksum.
  auto fields = [](const std::string& text) {
    std::vector<NarrowString> f;
    NarrowString(text).Split(f, ',');
    return f;
  };
  struct Reply {
    const char* text;
    int pending;
    int newPending;  // 0: not accepted
  };
  // Accepted replies move the number on by one, except the block acknowledgement, which takes 43
  // to 45 while the window is not full. The refused rows are near misses: the right sentence with
  // flag 2 instead of 3, the PMTK form of a PWQO reply, a vibration reply while 17 waits, a chunk
  // outside the block read, and good replies while 159 waits.
  const Reply replies[] = {
      {"PWQO182,10,6,1", 31, 32},     {"PWQO182,10,4,1", 37, 38},      {"PMTK001,127,3", 105, 106},
      {"PWQO182,3,9,1C2017", 25, 26}, {"PWQO182,3,8,100", 27, 28},     {"PWQO182,3,10,5", 39, 40},
      {"PWQO001,182,3", 41, 42},      {"PWQO001,182,2", 41, 0},        {"PMTK001,182,6,3", 41, 0},
      {"PMTK705,FW", 107, 108},       {"PMTK707,1,2,3,4,5", 121, 122}, {"PWQO001,MODE,1", 23, 24},
      {"PMTK001,182,7,3", 43, 45},    {"PMTK182,3,8,100", 27, 0},      {"PWQOW5300B,9", 17, 18},
      {"PWQOW5300B,8,0,1,1", 17, 0},  {"PWQO182,3,8,100", 159, 0},     {"PMTK001,182,7,3", 159, 0},
      {"PWQOR27,0,T1", 99, 100},      {"PWQO182,8,10000,00", 27, 0},
  };
  for (const Reply& r : replies) {
    SCOPED_TRACE(r.text);
    const ReplyDispatch d = DispatchLoggerSentence2(fields(r.text), r.pending, false);
    // A reply that is not accepted is counted as 0, so one column of the table covers both
    // outcomes.
    EXPECT_EQ(d.accepted ? d.newPending : 0, r.newPending);
  }
  // A chunk only during the block read, and it leaves the number alone.
  const ReplyDispatch chunk = DispatchLoggerSentence2(fields("PWQO182,8,10000,00"), 43, false);
  EXPECT_TRUE(chunk.accepted && chunk.logChunk);
  EXPECT_EQ(chunk.newPending, 43);
  // The last argument decides how the block ends: with true the same acknowledgement gives 44,
  // with false it gives 45 as in the table.
  EXPECT_EQ(DispatchLoggerSentence2(fields("PMTK001,182,7,3"), 43, true).newPending, 44);
}

TEST_F(LoggerSession2Test, EraseIsCompletedByItsPwqoAcknowledgement) {
  // Erasing has a time-out of 80000 ms, which this scale brings down to 800 ms, so the failing
  // half of the test stays short.
  ConnectVariant2(0.01);
  logger->LoadFlash(testing::PatternImage(0x20000), 0x18000, 40);
  DeviceProgress progress;
  EXPECT_EQ(session->EraseLog(progress), 0);
  EXPECT_EQ(BodiesSince(0), (std::vector<std::string>{"PWQO182,6,1"}));
  EXPECT_EQ(logger->State().recordCount, 0u);
  EXPECT_EQ(progress.pos, progress.max);

  // The variant-1 acknowledgement does not complete it: sent once, then the time-out.
  emu.SetHandler("PWQO182", [](const testing::EmulatorCommand&, testing::LoggerEmulator&) {
    return std::vector<std::string>{"PMTK001,182,6,3"};
  });
  const size_t mark = emu.ReceivedBodies().size();
  DeviceProgress second;
  EXPECT_EQ(session->EraseLog(second), 2);
  // One body only: an erase that gets no fitting acknowledgement is not sent a second time, unlike
  // a query.
  EXPECT_EQ(BodiesSince(mark).size(), 1u);
}

TEST_F(LoggerSession2Test, EpoStatusFirmwareAndReceiverSettings) {
  ConnectVariant2();
  EpoValidity validity;
  ASSERT_EQ(session->QueryEpoStatus(&validity), 0);
  EXPECT_EQ(validity.GetDays(), 7);
  GpsReceiverSettings settings;
  DeviceProgress progress;
  ASSERT_EQ(session->ReadReceiverSettings(settings, progress), 0);
  EXPECT_EQ(settings.firmwareRelease.str(), "M-core_2.02,0001");
  EXPECT_EQ(settings.fixIntervalMs, 1000);
  EXPECT_EQ(settings.dgpsMode, 1);
  EXPECT_EQ(settings.rateRmc, 1);
  EXPECT_EQ(settings.rateGsv, 5);
  // Two values are changed, yet the write sends interval, DGPS mode and output rates alike.
  // PMTK301,1 repeats the mode as read, and in PMTK314 the 5 is the GSV rate and the 1 in the last
  // field but one is the new ZDA rate.
  settings.fixIntervalMs = 200;
  settings.rateZda = 1;
  ASSERT_EQ(session->WriteReceiverSettings(settings, progress), 0);
  EXPECT_EQ(BodiesSince(0),
            (std::vector<std::string>{"PMTK607", "PMTK605", "PMTK400", "PMTK401", "PMTK414", "PMTK300,200,0,0,0,0",
                                      "PMTK301,1", "PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,1,0"}));
  EXPECT_EQ(logger->State().fixIntervalMs, 200);
  // Commands this set does not have are refused without sending.
  const size_t mark = emu.ReceivedBodies().size();
  int mask = 0;
  // The result is the same 2 as for a time-out, so only the unchanged number of bodies shows that
  // the command was turned down before sending.
  EXPECT_EQ(session->ReadLogFormat(&mask), 2);
  EXPECT_EQ(session->SetLogging(0), 2);
  EXPECT_EQ(emu.ReceivedBodies().size(), mark);
}

TEST_F(LoggerSession2Test, DownloadOfOneAndSeveralSectorsIsByteIdentical) {
  struct Case {
    uint32_t memoryUsed;
    uint32_t end;  // last address read
  };
  // Reading starts at 0x10000 and runs to the end of a 64 KB sector. With 0x10002 used that is one
  // sector, 0x10000 to 0x1FFFF; 0x20001 still ends there, and 0x3F000 reaches 0x3FFFF, which is
  // 0x30000 bytes.
  for (const Case& c : {Case{0x10002, 0x1FFFF}, Case{0x20001, 0x1FFFF}, Case{0x3F000, 0x3FFFF}}) {
    SCOPED_TRACE(c.memoryUsed);
    ConnectVariant2();
    const size_t mark = emu.ReceivedBodies().size();
    logger->LoadFlash(testing::PatternImage(0x50000), c.memoryUsed, 100);
    MemoryDumpSink sink;
    DownloadProgressNote note;
    ASSERT_EQ(Download(sink, &note), 0);
    EXPECT_TRUE(sink.Bytes() == Flash(0x10000, c.end + 1));
    EXPECT_EQ(note.bytesWritten, c.end + 1 - 0x10000);
    const std::vector<std::string> bodies = BodiesSince(mark);
    // The first block is asked for exactly once, with address and length in hexadecimal; a second
    // request would mean that a chunk or an acknowledgement was missed.
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,7,10000,8000"), 1);
    for (const std::string& body : bodies) {
      EXPECT_FALSE(body.starts_with("PMTK182")) << body;  // no pause, fast mode or PMTK memory command
      EXPECT_FALSE(body.starts_with("PWQO182,LOG")) << body;
    }
  }
}

TEST_F(LoggerSession2Test, DownloadReadsNothingWithoutRecordsOrBeyondTheFirstSector) {
  // 0x10001 is the edge: it still reads nothing, while 0x10002 in the test above reads a whole
  // sector. The 0x100 case has no records at all.
  for (uint32_t memoryUsed : {0u, 0x100u, 0x10000u, 0x10001u}) {
    SCOPED_TRACE(memoryUsed);
    ConnectVariant2();
    // Memory used 0 with records would otherwise ask for 4 GB.
    logger->LoadFlash(testing::PatternImage(0x20000), memoryUsed, memoryUsed == 0x100u ? 0 : 5);
    MemoryDumpSink sink;
    EXPECT_EQ(Download(sink), 0);
    EXPECT_TRUE(sink.Bytes().empty());
    EXPECT_TRUE(logger->BlockRequests().empty());
  }
  // The end never passes the last address of the flash, however large the memory used is reported:
  // 0x400000 - 1 = 0x3FFFFF.
  EXPECT_EQ(LoggerSession2::DownloadEnd(0xFFFFFFF0u, 0x400000), 0x3FFFFFu);
  EXPECT_EQ(LoggerSession2::DownloadEnd(0x7FFFFFu, 0x400000), 0x3FFFFFu);
}

TEST_F(LoggerSession2Test, ChunkFaultsAreAskedForAgainAndAFullWindowNeedsNoAcknowledgement) {
  // Full time-outs: a block asked again only because a loaded machine was slow would spoil the counts.
  ConnectVariant2(1.0);
  // 0x20002 used means reading to 0x2FFFF, which is four blocks of 0x8000. The faults below hit
  // the first three.
  logger->LoadFlash(testing::PatternImage(0x30000), 0x20002, 100);
  logger->AddChunkFault(0x10080, ChunkFault::kMissing);
  logger->AddChunkFault(0x10200, ChunkFault::kRepeated);
  logger->AddChunkFault(0x18000, ChunkFault::kShort);
  logger->AddChunkFault(0x20000, ChunkFault::kWrongAddress);
  MemoryDumpSink sink;
  ASSERT_EQ(Download(sink), 0);
  EXPECT_TRUE(sink.Bytes() == Flash(0x10000, 0x30000));
  const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
  auto asked = [&](uint32_t address, uint32_t length) {
    return std::find(requests.begin(), requests.end(), std::make_pair(address, length)) != requests.end();
  };
  // After a gap the session keeps what it has and asks for the rest of the block: 0x18000 -
  // 0x10080 = 0x7F80.
  EXPECT_TRUE(asked(0x10080, 0x7F80));
  EXPECT_FALSE(asked(0x10200, 0x7E00));  // a repeat is only ignored
  // A fault in the first chunk of a block leaves nothing to keep, so the whole block is asked for
  // again: two requests for the short chunk here and two for the wrong address below.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), std::make_pair(0x18000u, 0x8000u)), 2);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), std::make_pair(0x20000u, 0x8000u)), 2);

  // A logger that never acknowledges: each block is complete when its window is full.
  ConnectVariant2();
  logger->LoadFlash(testing::PatternImage(0x20000, 3), 0x10002, 10);
  logger->OmitBlockAck(true);
  MemoryDumpSink quiet;
  const int64_t start = SentenceLink::NowMs();
  ASSERT_EQ(Download(quiet), 0);
  EXPECT_LT(SentenceLink::NowMs() - start, 2000);  // no block waited for its 2.4 s time-out
  EXPECT_TRUE(quiet.Bytes() == Flash(0x10000, 0x20000));
  // 0x10000 bytes are two blocks of 0x8000, so two requests mean that neither block was repeated
  // for want of an acknowledgement.
  EXPECT_EQ(logger->BlockRequests().size(), 2u);
}

TEST_F(LoggerSession2Test, ALateAcknowledgementDoesNotAskForTheNextBlockAgain) {
  ConnectVariant2();
  logger->LoadFlash(testing::PatternImage(0x30000), 0x20002, 100);
  // Each block's acknowledgement comes after the next block has been asked for, in front of its chunks.
  logger->HoldBlockAck(3);
  MemoryDumpSink sink;
  ASSERT_EQ(Download(sink), 0);
  EXPECT_TRUE(sink.Bytes() == Flash(0x10000, 0x30000));
  // Each block appears once. If a late acknowledgement were taken for the block now being read,
  // that block would count as ended short and be requested a second time.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x10000, 0x8000}, {0x18000, 0x8000}, {0x20000, 0x8000}, {0x28000, 0x8000}};
  EXPECT_EQ(logger->BlockRequests(), expected);
}

// Returning false cancels. Other progress codes pass, and so do byte counts below 0x8000, so the
// download stops once the first block has been read.
bool Session2CancelAtSecondBlock(int, void*, int code, const DeviceProgressArgs& args) {
  return code != kProgressBytesRead || args.first < 0x8000;
}

TEST_F(LoggerSession2Test, CancelAndPulledCable) {
  ConnectVariant2();
  logger->LoadFlash(testing::PatternImage(0x40000), 0x30002, 100);
  MemoryDumpSink sink;
  DeviceProgress progress;
  progress.callback = Session2CancelAtSecondBlock;
  EXPECT_EQ(Download(sink, nullptr, &progress), 12);
  // The block read before the cancel stays in the sink: 0x8000 bytes from 0x10000.
  EXPECT_TRUE(sink.Bytes() == Flash(0x10000, 0x18000));

  ConnectVariant2();
  logger->LoadFlash(testing::PatternImage(0x40000), 0x30002, 100);
  // The cable goes after 0x14000 bytes, which is two full blocks and half of the third. The half
  // block is not written, so 0x10000 of the planned 0x30000 bytes remain.
  logger->PullCableAfter(0x14000);
  MemoryDumpSink cut;
  DownloadProgressNote note;
  EXPECT_EQ(Download(cut, &note), 2);
  EXPECT_TRUE(note.portLost);
  EXPECT_EQ(note.bytesPlanned, 0x30000u);
  EXPECT_EQ(note.bytesWritten, 0x10000u);
  EXPECT_TRUE(cut.Bytes() == Flash(0x10000, 0x20000));
}

}  // namespace
}  // namespace btd
