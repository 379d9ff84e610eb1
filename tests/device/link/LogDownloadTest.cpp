#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/Format.h"
#include "device/LoggerSessionFixture.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DumpSink.h"
#include "fakes/Stopwatch.h"
#include "fakes/TestData.h"
#include "log/LogTestFiles.h"
#include "log/MTKLogList.h"
#include "platform/QuitRequest.h"

namespace btd {
namespace {

using testing::ChunkFault;
using testing::EmulatedLoggerState;

std::vector<uint8_t> Image(size_t size, uint32_t seed = 1) { return testing::PatternImage(size, seed); }

class LogDownloadTest : public testing::LoggerSessionFixture {
 protected:
  // A BNV5200 whose firmware downloads at the link's rate unless `firmware` says otherwise.
  void ConnectLogger(const std::string& firmware = "B-core_1.0") {
    Connect(5, "BNV5200", 0.2);
    logger->Edit([&](EmulatedLoggerState& s) { s.firmware = firmware; });
  }
  int Download(MemoryDumpSink& sink, DeviceProgress& progress, DownloadProgressNote* note = nullptr) {
    DeviceInfo info;
    NarrowString name;
    return session->DownloadLog(sink, info, progress, &name, note);
  }
  // A logger on which the first block and 4 chunks of the second come, then nothing more, its port
  // still open. Its firmware downloads at 460800: the looks past the log (the sector after it and
  // the flash's last one, both erased) come before the switch, one chunk each.
  void ConnectFallingSilent(double scale) {
    Connect(5, "BNV5200", scale);
    std::vector<uint8_t> image = Image(0x30000);
    std::fill(image.begin() + 0x20000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x18000, 30);
    logger->FallSilentAfterChunks(2 + 20);
  }
  std::vector<uint8_t> Flash(size_t from, size_t to) {
    EmulatedLoggerState s = logger->State();
    return std::vector<uint8_t>(s.flash.begin() + from, s.flash.begin() + to);
  }
};

// The resume of logging and its read-back end every download that paused logging.
void ExpectResumedAtTheEnd(const std::vector<std::string>& bodies) {
  ASSERT_GE(bodies.size(), 2u);
  EXPECT_EQ(bodies[bodies.size() - 2], "PWQO182,LOG,1,1");
  EXPECT_EQ(bodies.back(), "PMTK182,2,7");
}

TEST_F(LogDownloadTest, OneSectorAndTwoSectorsAreByteIdentical) {
  struct Case {
    uint32_t memoryUsed;
    size_t imageSize;
    bool probed;         // the sector after the write position exists and only its first 16 bytes are read
    bool begun = false;  // that sector's record count is FF FF, a byte of its header written
  };
  for (const Case& c : {Case{0, 0x10000, false}, Case{2, 0x20000, true}, Case{0x10000, 0x20000, true},
                        Case{2, 0x20000, true, true}, Case{0x10000, 0x20000, true, true}}) {
    SCOPED_TRACE(FormatNarrow("%u%s", c.memoryUsed, c.begun ? ", begun" : ""));
    ConnectLogger();
    // A logger that stops when full: the range is what its memory use says (one that overwrites may
    // have wrapped at a sector's start, and is looked at past it).
    logger->Edit([](EmulatedLoggerState& s) { s.recordingMethod = 2; });
    // The sector after the write position is erased.
    std::vector<uint8_t> image = Image(c.imageSize);
    std::fill(image.begin() + static_cast<long>(c.imageSize - 0x10000), image.end(), 0xFF);
    if (c.begun) {
      // The logger began it after it told its memory used: it is read whole.
      image[c.imageSize - 0x10000 + 5] = 0x00;
    }
    if (c.imageSize == 0x10000) {
      image = Image(c.imageSize);
    }
    logger->LoadFlash(image, c.memoryUsed, 10);
    MemoryDumpSink sink;
    DeviceProgress progress;
    ASSERT_EQ(Download(sink, progress), 0);
    EXPECT_TRUE(sink.Bytes() == Flash(0, c.begun ? 0x20000 : 0x10000));
    const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
    ASSERT_FALSE(requests.empty());
    if (c.begun) {
      ASSERT_GE(requests.size(), 3u);
      EXPECT_EQ(requests[requests.size() - 3], std::make_pair(0x10000u, 0x10u));
      EXPECT_EQ(requests[requests.size() - 2], std::make_pair(0x10010u, 0x7FF0u));
      EXPECT_EQ(requests.back(), std::make_pair(0x18000u, 0x8000u));
    } else if (c.probed) {
      EXPECT_EQ(requests.back(), std::make_pair(0x10000u, 0x10u));
    } else {
      EXPECT_EQ(requests.back(), std::make_pair(0x8000u, 0x8000u));
    }
    std::vector<std::string> bodies = emu.ReceivedBodies();
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "PWQO182,LOG,1,0"), bodies.end());
    ExpectResumedAtTheEnd(bodies);
    EXPECT_EQ(logger->State().logging, 1);
  }
}

TEST_F(LogDownloadTest, WrappedLogReadsTheWholeFlash) {
  ConnectLogger();
  // Written up to 0x20000, and the sector after it holds older records.
  logger->LoadFlash(Image(0x400000), 0x18000, 5000);
  MemoryDumpSink sink;
  DeviceProgress progress;
  ASSERT_EQ(Download(sink, progress), 0);
  ASSERT_EQ(sink.Bytes().size(), 0x400000u);
  EXPECT_TRUE(sink.Bytes() == Flash(0, 0x400000));
  // The start of the sector after the write position showed the wrap; the rest of it follows on.
  const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
  const auto probe = std::find(requests.begin(), requests.end(), std::make_pair(0x20000u, 0x10u));
  ASSERT_NE(probe, requests.end());
  ASSERT_NE(probe + 1, requests.end());
  EXPECT_EQ(*(probe + 1), std::make_pair(0x20010u, 0x7FF0u));
}

TEST_F(LogDownloadTest, EightMegabyteFlashIsByteIdentical) {
  ConnectLogger();
  logger->Edit([](EmulatedLoggerState& s) { s.flashSize = 0x800000; });
  logger->LoadFlash(Image(0x800000, 8), 0x7F0000, 200000);
  MemoryDumpSink sink;
  DeviceProgress progress;
  ASSERT_EQ(Download(sink, progress), 0);
  EXPECT_EQ(session->FlashSize(), 0x800000u);
  ASSERT_EQ(sink.Bytes().size(), 0x800000u);
  EXPECT_TRUE(sink.Bytes() == Flash(0, 0x800000));
  EXPECT_EQ(logger->BlockRequests().size(), 256u);
}

TEST_F(LogDownloadTest, ChunkFaultsAreAskedForAgain) {
  ConnectLogger();
  // Two sectors written; the third, erased, is only probed.
  logger->LoadFlash(Image(0x20000), 0x18000, 20);
  logger->AddChunkFault(0x0800, ChunkFault::kMissing);
  logger->AddChunkFault(0x2000, ChunkFault::kRepeated);
  logger->AddChunkFault(0x9000, ChunkFault::kShort);
  logger->AddChunkFault(0x10000, ChunkFault::kWrongAddress);
  logger->AddChunkFault(0x1F800, ChunkFault::kMissing);  // the last chunk of a block
  MemoryDumpSink sink;
  DeviceProgress progress;
  ASSERT_EQ(Download(sink, progress), 0);
  EXPECT_TRUE(sink.Bytes() == Flash(0, 0x20000));
  std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
  auto asked = [&](uint32_t address, uint32_t length) {
    return std::find(requests.begin(), requests.end(), std::make_pair(address, length)) != requests.end();
  };
  EXPECT_TRUE(asked(0x0800, 0x7800));
  EXPECT_TRUE(asked(0x9000, 0x7000));
  // Behind a chunk at the wrong address nothing fits: the whole block again.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), std::make_pair(0x10000u, 0x8000u)), 2);
  EXPECT_TRUE(asked(0x1F800, 0x800));
  EXPECT_FALSE(asked(0x2000, 0x6000));  // a repeat is only ignored
}

TEST_F(LogDownloadTest, ChunkThatNeverComesGivesUpAfterItsTries) {
  ConnectLogger();
  // A logger that stops when full: memory used 0 is its first sector.
  logger->Edit([](EmulatedLoggerState& s) { s.recordingMethod = 2; });
  logger->LoadFlash(Image(0x10000), 0, 1);
  logger->AddChunkFault(0x4000, ChunkFault::kMissing, 100);
  MemoryDumpSink sink;
  DeviceProgress progress;
  DownloadProgressNote note;
  EXPECT_EQ(Download(sink, progress, &note), 2);
  EXPECT_TRUE(sink.Bytes().empty());  // an incomplete block is never written
  EXPECT_FALSE(note.portLost);
  // The first request and ten more for the same missing chunk.
  size_t again = 0;
  for (const auto& r : logger->BlockRequests()) {
    again += r == std::make_pair(0x4000u, 0x4000u) ? 1 : 0;
  }
  EXPECT_EQ(again, 11u);
  ExpectResumedAtTheEnd(emu.ReceivedBodies());
}

TEST_F(LogDownloadTest, NoRecordsReadsNothing) {
  ConnectLogger();
  logger->LoadFlash(Image(0x10000), 0x100, 0);
  MemoryDumpSink sink;
  DeviceProgress progress;
  EXPECT_EQ(Download(sink, progress), 0);
  EXPECT_TRUE(sink.Bytes().empty());
  for (const std::string& body : emu.ReceivedBodies()) {
    EXPECT_EQ(body.find("PWQO182,LOG"), std::string::npos);
    EXPECT_EQ(body.find("PMTK182,7"), std::string::npos);
  }
}

TEST_F(LogDownloadTest, FastModeSwitchesTheLoggerFirstSendsPiecesAndRestoresTheRate) {
  ConnectLogger("M-core_2.02");
  std::vector<uint8_t> image = Image(0x20000);
  std::fill(image.begin() + 0x10000, image.end(), 0xFF);
  logger->LoadFlash(image, 0x100, 3);
  MemoryDumpSink sink;
  DeviceProgress progress;
  ASSERT_EQ(Download(sink, progress), 0);
  EXPECT_TRUE(sink.Bytes() == Flash(0, 0x10000));
  std::vector<std::string> bodies = emu.ReceivedBodies();
  auto at = [&](const std::string& body) { return std::find(bodies.begin(), bodies.end(), body) - bodies.begin(); };
  EXPECT_LT(at("PWQO182,LOG,1,0"), at("PMTK182,14,460800"));
  EXPECT_LT(at("PMTK182,14,460800"), at("PMTK182,7,0,8000"));
  EXPECT_LT(at("PMTK182,7,10000,10"), at("PMTK182,14,115200"));
  ExpectResumedAtTheEnd(bodies);
  // The fast rate's frames came in pieces of six bytes.
  std::vector<size_t> sizes = emu.ReceivedChunkSizes();
  EXPECT_GE(std::count(sizes.begin(), sizes.end(), 6u), 10);
  EXPECT_EQ(emu.HostLine().baud, 115200u);
  EXPECT_FALSE(session->FastMode());
}

TEST_F(LogDownloadTest, Py290RunsAt921600AndReturnsTo115200) {
  Connect(3, "PY-290", 0.2);
  logger->Edit([](EmulatedLoggerState& s) {
    s.firmware = "PY-290_1.0";
    s.recordingMethod = 2;  // stops when full: memory used 0 is its first sector
  });
  logger->LoadFlash(Image(0x10000), 0, 3);
  MemoryDumpSink sink;
  DeviceProgress progress;
  ASSERT_EQ(Download(sink, progress), 0);
  std::vector<std::string> bodies = emu.ReceivedBodies();
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), "PMTK182,14,921600"), bodies.end());
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), "PMTK182,14,115200"), bodies.end());
  EXPECT_EQ(emu.HostLine().baud, 115200u);
}

// Counts the block starts reported (the reports while a block comes carry its bytes so far).
bool CancelAtSecondBlock(int, void* user, int code, const DeviceProgressArgs& args) {
  int* blocks = static_cast<int*>(user);
  if (code == kProgressBytesRead) {
    if (args.first % 0x8000 == 0 && args.first / 0x8000 == *blocks) {
      ++*blocks;
    }
    return args.first < 0x8000;
  }
  return true;
}

TEST_F(LogDownloadTest, CancelStopsAndRestoresTheRate) {
  ConnectLogger("M-core_2.02");
  std::vector<uint8_t> image = Image(0x20000);
  logger->LoadFlash(image, 0x10000, 30);
  MemoryDumpSink sink;
  int blocks = 0;
  DeviceProgress progress;
  progress.callback = CancelAtSecondBlock;
  progress.user = &blocks;
  EXPECT_EQ(Download(sink, progress), 12);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(sink.Bytes().size(), 0x8000u);
  std::vector<std::string> bodies = emu.ReceivedBodies();
  const auto back = std::find(bodies.begin(), bodies.end(), "PMTK182,14,115200");
  ASSERT_NE(back, bodies.end());
  EXPECT_EQ(std::find(back, bodies.end(), "PMTK182,7,8000,8000"), bodies.end());
  ExpectResumedAtTheEnd(bodies);
  EXPECT_EQ(emu.HostLine().baud, 115200u);
}

// After the fast rate the logger talks at 115200 at once while the host still runs at 460800: what
// arrives is noise with XON and XOFF bytes in it. No such byte may stop the host's output, so that
// logging is switched on again, and the logger is asked whether it logs.
TEST_F(LogDownloadTest, NoiseDuringTheBaudSwitchStopsNothingAndLoggingIsReadBack) {
  ConnectLogger("M-core_2.02");
  std::vector<uint8_t> image = Image(0x20000);
  std::fill(image.begin() + 0x10000, image.end(), 0xFF);
  logger->LoadFlash(image, 0x100, 3);
  logger->NoiseDuringBaudSwitch(true);
  MemoryDumpSink sink;
  DeviceProgress progress;
  DownloadProgressNote note;
  ASSERT_EQ(Download(sink, progress, &note), 0);
  EXPECT_GT(emu.NoiseBytesSent(), 0);
  EXPECT_TRUE(std::equal(sink.Bytes().begin(), sink.Bytes().end(), Flash(0, sink.Bytes().size()).begin()));
  EXPECT_EQ(logger->State().logging, 1);
  EXPECT_FALSE(note.loggingNotResumed);
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  const auto back = std::find(bodies.begin(), bodies.end(), "PMTK182,14,115200");
  ASSERT_NE(back, bodies.end());
  const auto resume = std::find(back, bodies.end(), "PWQO182,LOG,1,1");
  ASSERT_NE(resume, bodies.end());
  EXPECT_NE(std::find(resume, bodies.end(), "PMTK182,2,7"), bodies.end());
  EXPECT_EQ(emu.HostLine().baud, 115200u);
}

// A logger that acknowledges the resume but goes on reporting that it does not log is asked three
// times, and the note says so.
TEST_F(LogDownloadTest, ALoggerThatDoesNotResumeIsToldInTheNote) {
  ConnectLogger();
  std::vector<uint8_t> image = Image(0x20000);
  std::fill(image.begin() + 0x10000, image.end(), 0xFF);
  logger->LoadFlash(image, 0x100, 3);
  emu.SetHandler("PWQO182", [](const testing::EmulatorCommand& cmd, testing::LoggerEmulator&) {
    return std::vector<std::string>{cmd.body};  // acknowledged, logging stays off
  });
  logger->Edit([](EmulatedLoggerState& s) { s.logging = 0; });
  MemoryDumpSink sink;
  DeviceProgress progress;
  DownloadProgressNote note;
  ASSERT_EQ(Download(sink, progress, &note), 0);
  EXPECT_TRUE(note.loggingNotResumed);
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,LOG,1,1"), 3);
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,2,7"), 3);
}

// A 2 MB flash (JEDEC capacity byte 0x15) is read as 2 MB: a wrapped log comes down once, not twice.
TEST_F(LogDownloadTest, TheFlashSizeIsTheCapacityByteOfTheIdentification) {
  struct Case {
    uint32_t flashSize;
  };
  for (const Case& c : {Case{2u << 20}, Case{4u << 20}}) {
    SCOPED_TRACE(c.flashSize);
    ConnectLogger("M-core_2.02");
    logger->Edit([&](EmulatedLoggerState& s) { s.flashSize = c.flashSize; });
    // Written up to 0x18000, the sector after it holds older records: the whole flash is read.
    logger->LoadFlash(Image(c.flashSize, 3), 0x18000, 5000);
    MemoryDumpSink sink;
    DeviceProgress progress;
    ASSERT_EQ(Download(sink, progress), 0);
    EXPECT_EQ(session->FlashSize(), c.flashSize);
    ASSERT_EQ(sink.Bytes().size(), c.flashSize);
    EXPECT_TRUE(sink.Bytes() == Flash(0, c.flashSize));
  }
}

// A logger that does not follow PMTK182,14 (it ignores the command, or acknowledges it and keeps its
// rate) does not answer at the fast rate: both sides go back to 115200, the logger is asked once
// there, and the log comes down at 115200 without a word.
TEST_F(LogDownloadTest, ARateSwitchThatDidNotHappenDownloadsAtTheLinkRate) {
  struct Case {
    const char* firmware;
    bool acknowledges;
    const char* fastSwitch;
  };
  for (const Case& c : {Case{"M-core_2.02", false, "PMTK182,14,460800"}, Case{"M-core_2.02", true, "PMTK182,14,460800"},
                        Case{"PY-290_1.0", false, "PMTK182,14,921600"}}) {
    SCOPED_TRACE(std::string(c.firmware) + (c.acknowledges ? " acknowledges" : " ignores"));
    ConnectLogger(c.firmware);
    logger->StayAtRateOnSwitch(true, c.acknowledges);
    std::vector<uint8_t> image = Image(0x30000);
    std::fill(image.begin() + 0x20000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x18000, 30);
    MemoryDumpSink sink;
    DeviceProgress progress;
    DownloadProgressNote note;
    const size_t before = emu.ReceivedBodies().size();
    ASSERT_EQ(Download(sink, progress, &note), 0);
    EXPECT_TRUE(sink.Bytes() == Flash(0, 0x20000));
    EXPECT_FALSE(note.loggingNotResumed);
    EXPECT_EQ(logger->State().logging, 1);
    // Every block was asked for once, at the rate the logger hears, after the looks past the log
    // (the sector after it and the flash's last one) made before the switch.
    const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0], std::make_pair(0x20000u, 0x10u));
    EXPECT_EQ(requests[1], std::make_pair(logger->State().flashSize - 0x10000u, 0x10u));
    EXPECT_EQ(requests.back(), std::make_pair(0x18000u, 0x8000u));
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(before));
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), c.fastSwitch), 1);
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,7,0,8000"), 1);
    ExpectResumedAtTheEnd(bodies);
    EXPECT_EQ(emu.HostLine().baud, 115200u);
    EXPECT_FALSE(session->FastMode());
  }
}

// A logger that answers neither at the fast rate nor at 115200 afterwards fails the download with
// the time-out, and nothing is read but the looks past the log made before the switch.
TEST_F(LogDownloadTest, ALoggerSilentAtBothRatesFailsWithoutReading) {
  ConnectLogger("M-core_2.02");
  logger->StayAtRateOnSwitch(true, false, true);
  logger->LoadFlash(Image(0x20000), 0x100, 3);
  MemoryDumpSink sink;
  DeviceProgress progress;
  DownloadProgressNote note;
  EXPECT_EQ(Download(sink, progress, &note), 2);
  EXPECT_TRUE(sink.Bytes().empty());
  for (const std::pair<uint32_t, uint32_t>& r : logger->BlockRequests()) {
    EXPECT_EQ(r.second, 0x10u);
  }
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  EXPECT_EQ(std::find(bodies.begin(), bodies.end(), "PMTK182,7,0,8000"), bodies.end());
  EXPECT_FALSE(note.hostBaudFailed);
  EXPECT_TRUE(note.loggingNotResumed);
  EXPECT_EQ(emu.HostLine().baud, 115200u);
}

// Whether every frame the logger read came whole: its checksum matches and no '$' starts a second
// frame inside it.
void ExpectOnlyWholeFrames(const testing::LoggerEmulator& emu) {
  for (const testing::LoggerEmulator::Entry& e : emu.Transcript()) {
    if (!e.fromHost) {
      continue;
    }
    const size_t star = e.text.find('*');
    ASSERT_NE(star, std::string::npos) << e.text;
    const std::string body = e.text.substr(1, star - 1);
    EXPECT_EQ(body.find('$'), std::string::npos) << e.text;
    EXPECT_EQ(testing::LoggerEmulator::Frame(body), e.text.substr(0, e.text.find('\n') + 1)) << e.text;
  }
}

// A stray XOFF at a moment after both sides run at the fast rate (after the settle window) stops the
// host's output in the middle of a frame sent in pieces: the output goes on after a moment, without
// the block's 12 s time-out, every frame reaches the logger whole, and each block is asked for once.
TEST_F(LogDownloadTest, AStrayXoffAfterTheSwitchCostsNoTimeOutAndNoHalfFrame) {
  for (int delayMs : {100, 340, 470}) {
    SCOPED_TRACE(delayMs);
    Connect(5, "BNV5200", 1.0);
    logger->Edit([](EmulatedLoggerState& s) { s.firmware = "M-core_2.02"; });
    logger->PaceToLineRate(true);
    std::vector<uint8_t> image = Image(0x20000);
    std::fill(image.begin() + 0x10000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x100, 3);
    emu.SendOnceAfterHostBaud(460800, delayMs, "\x13");
    const size_t before = emu.ReceivedBodies().size();
    MemoryDumpSink sink;
    DeviceProgress progress;
    DownloadProgressNote note;
    const testing::SteadyClock::time_point start = testing::SteadyClock::now();
    ASSERT_EQ(Download(sink, progress, &note), 0);
    // About 3 s without the XOFF; one time-out alone is 12 s.
    EXPECT_LT(testing::MsSince(start), 9000);
    EXPECT_TRUE(emu.SentAfterHostBaud());
    EXPECT_TRUE(sink.Bytes() == Flash(0, 0x10000));
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(before));
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,7,0,8000"), 1);
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,7,8000,8000"), 1);
    ExpectOnlyWholeFrames(emu);
    EXPECT_FALSE(note.loggingNotResumed);
    EXPECT_EQ(emu.HostLine().baud, 115200u);
  }
}

// The total of the block reports is what is read: the used sectors and the 16-byte probe of the
// sector after them; once the probe shows a wrapped log, the whole flash.
TEST_F(LogDownloadTest, TheReportedTotalIsWhatIsRead) {
  struct Case {
    const char* what;
    uint32_t memoryUsed;
    bool wrapped;
    std::vector<int> totals;  // in the order they are reported
    bool overwrites = false;  // a logger that overwrites when full, whose log has not wrapped
  };
  const Case cases[] = {
      {"64 KiB", 0x10000, false, {0x10010}},
      {"one byte", 1, false, {0x10000}},
      {"wrapped", 0x18000, true, {0x20010, 0x400000}},
      {"overwriting, not wrapped", 0x18000, false, {0x20010}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectLogger();
    // The other logs that did not wrap are a logger's that stops when full: it is read as its memory
    // use says.
    logger->Edit([&](EmulatedLoggerState& s) { s.recordingMethod = c.wrapped || c.overwrites ? 1 : 2; });
    std::vector<uint8_t> image = Image(c.wrapped || c.overwrites ? 0x400000 : 0x30000);
    if (!c.wrapped) {
      std::fill(image.begin() + ((c.memoryUsed + 0xFFFF) / 0x10000) * 0x10000, image.end(), 0xFF);
    }
    logger->LoadFlash(image, c.memoryUsed, 30);
    MemoryDumpSink sink;
    struct Seen {
      std::vector<int> totals;
      int last = -1;
      bool beyond = false;
      int bar = 0;
      int highest = 0;
      int falls = 0;  // how often the bar moved back, and from where to where the last time
      int fellFrom = -1;
      int fellTo = -1;
      int atLastRead = -1;  // the bar at the last report of bytes read
      int wholeTo = -1;     // the bar at the last report of the whole flash's total
    } seen;
    DeviceProgress progress;
    progress.pos = 10;
    progress.max = 90;
    progress.user = &seen;
    progress.callback = [](int pos, void* user, int code, const DeviceProgressArgs& args) {
      auto* s = static_cast<Seen*>(user);
      if (pos < s->bar) {
        ++s->falls;
        s->fellFrom = s->bar;
        s->fellTo = pos;
      }
      s->bar = pos;
      s->highest = std::max(s->highest, pos);
      if (code == kProgressBytesRead) {
        if (s->totals.empty() || s->totals.back() != args.second) {
          s->totals.push_back(args.second);
        }
        s->atLastRead = pos;
        if (args.second == 0x400000) {
          s->wholeTo = pos;
        }
        s->beyond = s->beyond || args.first >= args.second;
      }
      return true;
    };
    ASSERT_EQ(Download(sink, progress), 0);
    EXPECT_EQ(seen.totals, c.totals);
    EXPECT_FALSE(seen.beyond);
    // The planned part fills the bar as it comes, also where the log could have wrapped and did not.
    // Where the read turns into one of the whole flash, the bar goes back once, to the share of the
    // flash read, and moves on over the rest of it.
    EXPECT_GE(seen.highest, 80);
    if (c.wrapped) {
      EXPECT_EQ(seen.falls, 1);
      EXPECT_GE(seen.fellFrom, 60);
      EXPECT_LE(seen.fellTo, 12);
      EXPECT_GE(seen.wholeTo, 85);
    } else {
      EXPECT_EQ(seen.falls, 0);
    }
    if (c.overwrites) {
      EXPECT_GE(seen.atLastRead, 60);
    }
    EXPECT_EQ(sink.Bytes().size(), c.wrapped ? 0x400000u : (c.memoryUsed + 0xFFFFu) / 0x10000u * 0x10000u);
  }
}

// Cancel while a block comes is seen at the next ask (every 100 ms), at every rate, not only at the
// next block's start (a block takes 5.8 s at 115200; its time-out is 12 s).
TEST_F(LogDownloadTest, CancelDuringABlockEndsItsWaitAtOnce) {
  for (const char* firmware : {"B-core_1.0", "M-core_2.02", "PY-290_1.0"}) {
    SCOPED_TRACE(firmware);
    Connect(5, "BNV5200", 1.0);
    logger->Edit([&](EmulatedLoggerState& s) { s.firmware = firmware; });
    logger->PaceToLineRate(true);
    std::vector<uint8_t> image = Image(0x30000);
    std::fill(image.begin() + 0x20000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x18000, 30);
    struct User {
      testing::SteadyClock::time_point firstBlock{};
      testing::SteadyClock::time_point cancelAt{};
      bool started = false;
      int64_t answeredAfterMs = -1;
      int answeredAt = -1;  // bytes read when the Cancel was answered
    } user;
    DeviceProgress progress;
    progress.user = &user;
    progress.callback = [](int, void* u, int code, const DeviceProgressArgs& args) {
      auto* s = static_cast<User*>(u);
      if (code != kProgressBytesRead) {
        return true;
      }
      const auto now = testing::SteadyClock::now();
      if (!s->started) {
        // The user presses Cancel 300 ms after the first block was asked for.
        s->started = true;
        s->cancelAt = now + std::chrono::milliseconds(300);
        return true;
      }
      if (now < s->cancelAt) {
        return true;
      }
      if (s->answeredAt < 0) {
        s->answeredAt = args.first;
        s->answeredAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - s->cancelAt).count();
      }
      return false;
    };
    MemoryDumpSink sink;
    EXPECT_EQ(Download(sink, progress), 12);
    // Seen within the first block, not at the second one's start; and soon after the press.
    EXPECT_LT(user.answeredAt, 0x8000);
    EXPECT_GE(user.answeredAt, 0);
    EXPECT_LT(user.answeredAfterMs, 2000);
    EXPECT_TRUE(sink.Bytes().empty());
    // One block; at a fast rate the looks past the log came before it.
    const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.second == 0x8000u; }), 1);
    EXPECT_EQ(requests.size(), std::string(firmware) == "B-core_1.0" ? 1u : 3u);
    EXPECT_FALSE(session->FastMode());
  }
}

// Cancel in the middle of a block, at each rate: the logger reads nothing until the block is out,
// so the host lets the rest of it come and asks for nothing more of it; then, soon after the block's
// end, the logger gets each clean-up command once (no resend while the block still comes) and
// is left logging at 115200. Precise times are measured by bench_read_from_device.
TEST_F(LogDownloadTest, CancelWithinABlockLetsItEndThenCleansUpOnce) {
  struct Case {
    const char* firmware;
    int baud;
    std::vector<std::string> cleanUp;  // what the logger reads after the press, in order
  };
  const Case cases[] = {
      {"B-core_1.0", 115200, {"PWQO182,LOG,1,1", "PMTK182,2,7"}},
      {"M-core_2.02", 460800, {"PMTK182,14,115200", "PMTK182,2,10", "PWQO182,LOG,1,1", "PMTK182,2,7"}},
      {"PY-290_1.0", 921600, {"PMTK182,14,115200", "PMTK182,2,10", "PWQO182,LOG,1,1", "PMTK182,2,7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    Connect(5, "BNV5200", 1.0);
    logger->Edit([&](EmulatedLoggerState& s) { s.firmware = c.firmware; });
    logger->PaceToLineRate(true);
    std::vector<uint8_t> image = Image(0x30000);
    std::fill(image.begin() + 0x20000, image.end(), 0xFF);
    logger->LoadFlash(image, 0x18000, 30);
    struct User {
      testing::LoggerEmulator* emu = nullptr;
      int64_t pressMs = -1;
      size_t bodiesAtPress = 0;
    } user;
    user.emu = &emu;
    DeviceProgress progress;
    progress.user = &user;
    progress.callback = [](int, void* u, int code, const DeviceProgressArgs& args) {
      auto* s = static_cast<User*>(u);
      if (s->pressMs >= 0) {
        return false;
      }
      // Pressed once a quarter of the first block has come.
      if (code == kProgressBytesRead && args.first >= 0x2000 && args.first < 0x8000) {
        s->pressMs = s->emu->ElapsedMs();
        s->bodiesAtPress = s->emu->ReceivedBodies().size();
        return false;
      }
      return true;
    };
    MemoryDumpSink sink;
    EXPECT_EQ(Download(sink, progress), 12);
    const int64_t endMs = emu.ElapsedMs();
    ASSERT_GE(user.pressMs, 0);
    EXPECT_TRUE(sink.Bytes().empty());
    ASSERT_TRUE(emu.WaitForBody("PMTK182,2,7"));
    std::vector<std::string> after = emu.ReceivedBodies();
    after.erase(after.begin(), after.begin() + static_cast<long>(user.bodiesAtPress));
    EXPECT_EQ(std::count(after.begin(), after.end(), "PWQO182,LOG,1,1"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "PMTK182,14,115200"), c.baud == 115200 ? 0 : 1);
    // The PMTK182,2,10 that asks whether the logger follows to 115200 may be asked again.
    after.erase(std::unique(after.begin(), after.end()), after.end());
    EXPECT_EQ(after, c.cleanUp);
    // The block (with its acknowledgement) was written in one go: its entry is stamped once it is out.
    int64_t blockOutMs = -1;
    for (const testing::LoggerEmulator::Entry& e : emu.Transcript()) {
      if (!e.fromHost && e.text.find("PMTK182,8,") != std::string::npos) {
        blockOutMs = e.ms;
      }
    }
    ASSERT_GE(blockOutMs, user.pressMs);
    // Target: 0.5 s after the block's end; one block's line time plus 0.5 s after the press.
    const int64_t blockLineMs = int64_t{16} * (4096 + 30) * 10 * 1000 / c.baud;
    EXPECT_LT(endMs - blockOutMs, 1500);
    EXPECT_LT(endMs - user.pressMs, blockLineMs + 1500);
    EXPECT_EQ(logger->State().logging, 1);
    EXPECT_EQ(logger->State().deviceBaud, 115200);
    EXPECT_EQ(emu.HostLine().baud, 115200u);
    EXPECT_FALSE(session->FastMode());
  }
}

// What a download's progress reports, in order: code and arguments.
struct DownloadReports {
  std::vector<std::tuple<int, int, int>> seen;
  int cancelAtCode = 0;  // answered false from the first report of this code on
  bool cancelled = false;
  testing::SteadyClock::time_point pressedAt{};
  size_t bodiesAtPress = 0;
  testing::LoggerEmulator* emu = nullptr;
  std::string lastBefore;  // the press waits until the logger has read this (the request it answers not)
};

bool RecordReport(int, void* user, int code, const DeviceProgressArgs& args) {
  auto* r = static_cast<DownloadReports*>(user);
  if (r->cancelled) {
    return false;
  }
  r->seen.emplace_back(code, args.first, args.second);
  if (code == r->cancelAtCode) {
    r->cancelled = true;
    r->pressedAt = testing::SteadyClock::now();
    if (!r->lastBefore.empty()) {
      r->emu->WaitForBody(r->lastBefore);
    }
    r->bodiesAtPress = r->emu->ReceivedBodies().size();
    return false;
  }
  return true;
}

DeviceProgress Recording(DownloadReports& reports) {
  DeviceProgress progress;
  progress.callback = RecordReport;
  progress.user = &reports;
  return progress;
}

// A logger that falls silent in the middle of a block, its port still open: the block is asked for
// with the time-outs and tries it always had, and from the first time-out on the reports say that
// the logger does not answer and count the requests; so do the tries to have it log again. The
// note names the silence (not a lost port).
TEST_F(LogDownloadTest, ALoggerFallingSilentIsNamedAndItsRequestsCounted) {
  ConnectFallingSilent(0.05);
  DownloadReports reports;
  reports.emu = &emu;
  DeviceProgress progress = Recording(reports);
  MemoryDumpSink sink;
  DownloadProgressNote note;
  EXPECT_EQ(Download(sink, progress, &note), 2);
  EXPECT_TRUE(note.loggerSilent);
  EXPECT_FALSE(note.portLost);
  EXPECT_TRUE(note.loggingNotResumed);
  std::vector<std::pair<int, int>> noAnswer;
  std::vector<std::pair<int, int>> resume;
  for (const auto& [code, first, second] : reports.seen) {
    if (code == kProgressNoAnswer && (noAnswer.empty() || noAnswer.back() != std::make_pair(first, second))) {
      noAnswer.emplace_back(first, second);
    }
    if (code == kProgressNoAnswerResume && (resume.empty() || resume.back() != std::make_pair(first, second))) {
      resume.emplace_back(first, second);
    }
  }
  // Chunks came after the first request, so its tries start again at the first time-out: 11 more.
  std::vector<std::pair<int, int>> requests;
  for (int n = 2; n <= 12; ++n) {
    requests.emplace_back(n, 12);
  }
  EXPECT_EQ(noAnswer, requests);
  EXPECT_EQ(resume, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,7,8000,8000"), 1);
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,7,A000,6000"), 11);
  // Every try to have it log again, with its resends.
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,LOG,1,1"), 9);
}

// Cancel while the logger does not answer ends the download at once: nothing is on its way, and the
// clean-up sends each command once instead of waiting out its time-outs (27 s at 1.0).
TEST_F(LogDownloadTest, CancelWhileTheLoggerIsSilentEndsAtOnce) {
  ConnectFallingSilent(0.2);
  DownloadReports reports;
  reports.emu = &emu;
  reports.cancelAtCode = kProgressNoAnswer;
  reports.lastBefore = "PMTK182,7,A000,6000";
  DeviceProgress progress = Recording(reports);
  MemoryDumpSink sink;
  DownloadProgressNote note;
  EXPECT_EQ(Download(sink, progress, &note), 12);
  ASSERT_TRUE(reports.cancelled);
  // The clean-up with its waits takes 5.4 s at 0.2.
  EXPECT_LT(testing::MsSince(reports.pressedAt), 2000);
  EXPECT_TRUE(note.loggerSilent);
  ASSERT_TRUE(emu.WaitForBody("PMTK182,2,7"));
  std::vector<std::string> after = emu.ReceivedBodies();
  after.erase(after.begin(), after.begin() + static_cast<long>(reports.bodiesAtPress));
  // Its firmware downloads at 460800: back to 115200 first.
  EXPECT_EQ(after, (std::vector<std::string>{"PMTK182,14,115200", "PMTK182,2,10", "PWQO182,LOG,1,1", "PMTK182,2,7"}));
}

// A log of 63488 bytes in the first sector: two blocks, then the 16-byte look at the next sector.
constexpr uint32_t kLogUsed = 0xF800;
const char kProbeBody[] = "PMTK182,7,10000,10";
// The sector after the write position asked for again as a block, where the log may have wrapped.
const char kAgainBody[] = "PMTK182,7,10000,8000";

// Where the logger goes quiet in a download of that log.
enum class Silence {
  kNone,
  kMidBlock,        // after 20 of its 32 chunks
  kBeforeAck,       // after the second block's last chunk, its acknowledgement withheld
  kProbeReply,      // only the replies to the probe are lost
  kAfterOneResend,  // the second block's first request goes unanswered, its resend not; the probe's are lost
  kProbeAndAgain    // the probe's replies are lost, and those to the sector asked for again as a block
};

void Silence(testing::EmulatedLogger& logger, testing::LoggerEmulator& emu, Silence silence) {
  // The emulator outlives each case's logger: it answers everything again first.
  emu.SetSilent(false);
  emu.DropRepliesTo(kProbeBody, 0);
  emu.DropRepliesTo(kAgainBody, 0);
  emu.DropRepliesTo("PMTK182,7,8000,8000", 0);
  switch (silence) {
    case Silence::kNone:
      break;
    case Silence::kMidBlock:
      logger.FallSilentAfterChunks(20);
      break;
    case Silence::kBeforeAck:
      logger.FallSilentBeforeAck(32);
      break;
    case Silence::kProbeReply:
      emu.DropRepliesTo(kProbeBody);
      break;
    case Silence::kAfterOneResend:
      emu.DropRepliesTo("PMTK182,7,8000,8000", 1);
      emu.DropRepliesTo(kProbeBody);
      break;
    case Silence::kProbeAndAgain:
      emu.DropRepliesTo(kProbeBody);
      emu.DropRepliesTo(kAgainBody);
      break;
  }
}

// Waits until the logger has read that body after its first `from` frames.
bool WaitForBodyAfter(const testing::LoggerEmulator& emu, size_t from, const std::string& body) {
  return testing::WaitUntil([&] {
    const std::vector<std::string> bodies = emu.ReceivedBodies();
    return bodies.size() > from &&
           std::find(bodies.begin() + static_cast<long>(from), bodies.end(), body) != bodies.end();
  });
}

// The requests counted in the window's "does not answer" text, each pair once, in order.
std::vector<std::pair<int, int>> NoAnswerTexts(const DownloadReports& reports, int code) {
  std::vector<std::pair<int, int>> out;
  for (const auto& [c, first, second] : reports.seen) {
    if (c == code && (out.empty() || out.back() != std::make_pair(first, second))) {
      out.emplace_back(first, second);
    }
  }
  return out;
}

// A logger that stops logging when its memory is full (its log cannot have wrapped) and goes quiet
// once every block of the log came, or whose only lost replies are the probe's: the blocks read
// whole are kept, and the window names the silence from the first time-out of every wait, also of
// the one for a missing acknowledgement and of the probe. The probe left unanswered, the sector is
// asked for again as a block: where that is answered too the log is whole; a logger that stays
// silent may hold records past the blocks (written after it told its memory used), so the log is cut.
TEST_F(LogDownloadTest, ALogReadWholeIsKeptWhenTheLoggerFallsSilentAfterIt) {
  struct Case {
    const char* name;
    enum Silence silence;
    bool resumed;                               // the logger answers the resume
    std::vector<std::pair<int, int>> noAnswer;  // what the window counts last
    int asksAgain;                              // requests of the sector asked for again as a block
  };
  const std::vector<std::pair<int, int>> probe = {{2, 3}, {3, 3}};
  std::vector<std::pair<int, int>> silentAgain = {{1, 3}, {2, 3}, {3, 3}};
  // Counted from the first time-out of the sector asked for again.
  for (int n = 2; n <= 11; ++n) {
    silentAgain.emplace_back(n, 11);
  }
  const Case cases[] = {
      {"silent before the acknowledgement", Silence::kBeforeAck, false, silentAgain, 11},
      {"probe reply lost", Silence::kProbeReply, true, probe, 1},
      {"wakes after one resend", Silence::kAfterOneResend, true, probe, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(5, "BNV5200", 0.05);
    logger->Edit([](EmulatedLoggerState& s) {
      s.firmware = "B-core_1.0";
      s.recordingMethod = 2;  // stop when full
    });
    logger->LoadFlash(Image(0x10000, 7), kLogUsed, 40);
    Silence(*logger, emu, c.silence);
    const size_t bodiesBefore = emu.ReceivedBodies().size();
    DownloadReports reports;
    reports.emu = &emu;
    DeviceProgress progress = Recording(reports);
    MemoryDumpSink sink;
    DownloadProgressNote note;
    EXPECT_EQ(Download(sink, progress, &note), 0);
    EXPECT_TRUE(sink.Bytes() == Flash(0, 0x10000));
    EXPECT_FALSE(note.loggerSilent);
    EXPECT_EQ(note.logCut, c.silence == Silence::kBeforeAck);
    EXPECT_FALSE(note.overwrites);
    EXPECT_EQ(note.loggingNotResumed, !c.resumed);
    // A logger that answers the resend at once may do so before the window looks: the texts end
    // with the silence that lasted.
    const std::vector<std::pair<int, int>> texts = NoAnswerTexts(reports, kProgressNoAnswer);
    ASSERT_GE(texts.size(), c.noAnswer.size());
    EXPECT_TRUE(std::equal(c.noAnswer.begin(), c.noAnswer.end(), texts.end() - static_cast<long>(c.noAnswer.size())));
    EXPECT_LE(texts.size(), c.noAnswer.size() + (c.silence == Silence::kAfterOneResend ? 1 : 0));
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(bodiesBefore));
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), kProbeBody), 3);
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), kAgainBody), c.asksAgain);
    EXPECT_EQ(
        std::count_if(bodies.begin(), bodies.end(), [](const std::string& b) { return b.rfind("PMTK182,7,", 0) == 0; }),
        (c.silence == Silence::kAfterOneResend ? 6 : 5) + c.asksAgain);
    if (!c.resumed) {
      EXPECT_EQ(NoAnswerTexts(reports, kProgressNoAnswerResume),
                (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    } else {
      EXPECT_EQ(logger->State().logging, 1);
    }
  }
}

// Cancel at each silent moment of a download, and at a block of a logger that answers: the read
// ends within a moment of the press (a block that still comes is let in, at most its line time), the
// logger reads no further block request and each clean-up command once, and it logs again. A press
// while the logger is asked about the sector after the write position, every block before it read
// whole, keeps those blocks as a cut log: older records may lie past the write position of a logger
// that overwrites when full, newer ones written after it told its memory used of one that stops.
TEST_F(LogDownloadTest, CancelAtEveryMomentEndsSoonAndCleansUpOnce) {
  struct Case {
    const char* name;
    enum Silence silence;
    // Pressed at the first report that fits.
    bool (*press)(int code, int first, int second);
    bool kept = false;                    // the blocks up to the write position stay
    bool stops = false;                   // a logger that stops when full, else one that overwrites (the log is cut)
    const char* firmware = "B-core_1.0";  // at the link's rate
  };
  const Case cases[] = {
      {"silent mid-block, before the first time-out", Silence::kMidBlock,
       [](int code, int first, int) { return code == kProgressBytesRead && first >= 20 * 2048; }},
      {"silent mid-block, after the first time-out", Silence::kMidBlock,
       [](int code, int, int) { return code == kProgressNoAnswer; }},
      {"between blocks, the acknowledgement awaited", Silence::kBeforeAck,
       [](int code, int first, int) { return code == kProgressBytesRead && first == 0x10000; }},
      {"at the probe, before the first time-out", Silence::kProbeReply,
       [](int code, int first, int) { return code == kProgressBytesRead && first == 0x10000; }, true},
      {"at the probe, after the first time-out", Silence::kProbeReply,
       [](int code, int, int) { return code == kProgressNoAnswer; }, true},
      // The probe's requests are counted of 3, those of the block asked again of 11.
      {"at the sector asked for again, after its first time-out", Silence::kProbeAndAgain,
       [](int code, int, int second) { return code == kProgressNoAnswer && second > 3; }, true},
      {"at the probe of a logger that stops when full, after the first time-out", Silence::kProbeReply,
       [](int code, int, int) { return code == kProgressNoAnswer; }, true, true},
      // A logger that downloads at a fast rate is asked what lies past its log before the switch:
      // a Cancel there ends the download with nothing read and the rate never changed.
      {"at the look before the fast rate", Silence::kProbeReply,
       [](int code, int, int) { return code == kProgressBytesRead; }, false, false, "M-core_2.02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At a fifth of the real waits: its 12 s time-out is 2.4 s, each clean-up command's waits
    // (three rounds of three sends) would take 5.4 s.
    Connect(5, "BNV5200", 0.2);
    logger->Edit([&](EmulatedLoggerState& s) {
      s.firmware = c.firmware;
      if (c.stops) {
        s.recordingMethod = 2;
      }
    });
    logger->LoadFlash(Image(0x10000, 3), kLogUsed, 40);
    Silence(*logger, emu, c.silence);
    struct User {
      bool (*press)(int, int, int);
      testing::LoggerEmulator* emu;
      LoggerSession* session;
      size_t caseStart;
      bool pressed = false;
      testing::SteadyClock::time_point at{};
      size_t bodiesAtPress = 0;
    } user{c.press, &emu, session.get(), emu.ReceivedBodies().size()};
    DeviceProgress progress;
    progress.user = &user;
    progress.callback = [](int, void* u, int code, const DeviceProgressArgs& args) {
      auto* s = static_cast<User*>(u);
      if (!s->pressed && s->press(code, args.first, args.second)) {
        s->pressed = true;
        s->at = testing::SteadyClock::now();
        // What the link sent before the press has reached the logger.
        EXPECT_TRUE(testing::WaitUntil([s] {
          return s->emu->ReceivedBodies().size() >= s->caseStart + static_cast<size_t>(s->session->SendCount());
        }));
        s->bodiesAtPress = s->emu->ReceivedBodies().size();
      }
      return !s->pressed;
    };
    MemoryDumpSink sink;
    DownloadProgressNote note;
    EXPECT_EQ(Download(sink, progress, &note), c.kept ? 0 : 12);
    ASSERT_TRUE(user.pressed);
    EXPECT_EQ(note.logCut, c.kept);
    EXPECT_EQ(note.lookCancelled, c.kept);
    if (c.kept) {
      EXPECT_TRUE(sink.Bytes() == Flash(0, 0x10000));
      EXPECT_EQ(note.recordsAnnounced, 40u);
      EXPECT_EQ(note.overwrites, !c.stops);
      EXPECT_FALSE(note.loggerSilent);
    }
    // Nothing of a block is on its way: a moment.
    EXPECT_LT(testing::MsSince(user.at), 1800);
    ASSERT_TRUE(WaitForBodyAfter(emu, user.bodiesAtPress, "PMTK182,2,7"));
    std::vector<std::string> after = emu.ReceivedBodies();
    after.erase(after.begin(), after.begin() + static_cast<long>(user.bodiesAtPress));
    EXPECT_EQ(after, (std::vector<std::string>{"PWQO182,LOG,1,1", "PMTK182,2,7"}));
    if (std::string(c.firmware) != "B-core_1.0") {
      // Pressed before any block was asked for, and the rate was never switched.
      const std::vector<std::string> all = emu.ReceivedBodies();
      for (size_t i = user.caseStart; i < all.size(); ++i) {
        EXPECT_NE(all[i].rfind("PMTK182,14,", 0), 0u) << all[i];
        EXPECT_NE(all[i], "PMTK182,7,0,8000");
      }
    }
    if (c.silence == Silence::kProbeReply || c.silence == Silence::kProbeAndAgain) {
      // A logger that answers the rest logs again.
      EXPECT_TRUE(testing::WaitUntil([&] { return logger->State().logging == 1; }));
    }
    EXPECT_FALSE(session->FastMode());
  }
}

// Cancel while the resume after a whole download is awaited (the logger does not answer it) ends
// that wait at once: the read-back goes once, and the log read stays, the note saying that the
// clean-up was cut short; its three rounds of resends would take 5.4 s at this scale. A program
// told to end then keeps nothing: the download counts as cancelled.
TEST_F(LogDownloadTest, CancelDuringTheResumeEndsItAndKeepsTheLog) {
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "told to end" : "Cancel");
    Connect(5, "BNV5200", 0.2);
    logger->Edit([](EmulatedLoggerState& s) { s.firmware = "B-core_1.0"; });
    logger->LoadFlash(Image(0x10000, 9), kLogUsed, 40);
    // The logger heeds the resume but answers neither it nor the read-back: the program cannot know
    // that it logs, whenever the read-back's answer would have come.
    emu.DropRepliesTo("PWQO182,LOG,1,1");
    emu.DropRepliesTo("PMTK182,2,7");
    const size_t bodiesBefore = emu.ReceivedBodies().size();
    struct User {
      testing::LoggerEmulator* emu;
      size_t from;
      bool quit;
      bool read = false;
      bool pressed = false;
      testing::SteadyClock::time_point at{};
    } user{&emu, bodiesBefore, quit};
    DeviceProgress progress;
    progress.user = &user;
    progress.callback = [](int, void* u, int code, const DeviceProgressArgs&) {
      auto* s = static_cast<User*>(u);
      s->read = s->read || code == kProgressBytesRead;
      // Pressed while the resume waits for its answer.
      if (!s->pressed && s->read && code == kProgressReadDevice &&
          WaitForBodyAfter(*s->emu, s->from, "PWQO182,LOG,1,1")) {
        s->pressed = true;
        s->at = testing::SteadyClock::now();
        if (s->quit) {
          RequestQuit();
        }
      }
      return !s->pressed;
    };
    MemoryDumpSink sink;
    DownloadProgressNote note;
    EXPECT_EQ(Download(sink, progress, &note), quit ? 12 : 0);
    ClearQuitRequest();
    ASSERT_TRUE(user.pressed);
    EXPECT_LT(testing::MsSince(user.at), 1500);
    EXPECT_TRUE(sink.Bytes() == Flash(0, 0x10000));
    EXPECT_EQ(note.cleanUpCancelled, !quit);
    EXPECT_FALSE(note.logCut);
    EXPECT_TRUE(note.loggingNotResumed);
    ASSERT_TRUE(WaitForBodyAfter(emu, bodiesBefore, "PMTK182,2,7"));
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(bodiesBefore));
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,LOG,1,1"), 1);
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK182,2,7"), 1);
  }
}

// Cancel while the device information is read (the logger leaves its firmware query unanswered)
// ends the download there, cancelled: logging is never paused, no block is asked for.
TEST_F(LogDownloadTest, CancelWhileTheDeviceInformationIsReadEndsThere) {
  Connect(5, "BNV5200", 0.2);
  logger->LoadFlash(Image(0x10000, 11), kLogUsed, 40);
  emu.DropRepliesTo("PMTK605");
  struct User {
    testing::LoggerEmulator* emu;
    bool pressed = false;
    testing::SteadyClock::time_point at{};
  } user{&emu};
  DeviceProgress progress;
  progress.user = &user;
  progress.callback = [](int, void* u, int code, const DeviceProgressArgs&) {
    auto* s = static_cast<User*>(u);
    if (!s->pressed && code == kProgressReadDevice && s->emu->ReceivedBodies().size() > 0 &&
        s->emu->ReceivedBodies().back() == "PMTK605") {
      s->pressed = true;
      s->at = testing::SteadyClock::now();
    }
    return !s->pressed;
  };
  MemoryDumpSink sink;
  EXPECT_EQ(Download(sink, progress), 12);
  ASSERT_TRUE(user.pressed);
  // Its three sends would take 3 s at this scale.
  EXPECT_LT(testing::MsSince(user.at), 1500);
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PMTK605"), 1);
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,LOG,1,0"), 0);
  EXPECT_TRUE(logger->BlockRequests().empty());
  EXPECT_EQ(logger->State().logging, 1);
}

// The program told to end (a signal) as a block request goes out: the logger is told to log again
// at once and reads it behind its block; the download does not wait out a block that takes more
// than 5 s at 115200. At 460800 the block is out within moments and the rate goes back first.
TEST_F(LogDownloadTest, AQuitAtABlocksStartEndsWithinSecondsAndLeavesTheLoggerLogging) {
  struct Case {
    const char* firmware;
    std::vector<std::string> cleanUp;
  };
  const Case cases[] = {
      {"B-core_1.0", {"PWQO182,LOG,1,1", "PWQO182,LOG,1,1", "PMTK182,2,7"}},
      {"M-core_2.02", {"PMTK182,14,115200", "PMTK182,2,10", "PWQO182,LOG,1,1", "PMTK182,2,7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    Connect(5, "BNV5200", 1.0);
    logger->Edit([&](EmulatedLoggerState& s) { s.firmware = c.firmware; });
    logger->PaceToLineRate(true);
    logger->LoadFlash(Image(0x10000, 5), kLogUsed, 40);
    struct User {
      testing::LoggerEmulator* emu;
      int secondBlockReports = 0;
      bool quit = false;
      testing::SteadyClock::time_point at{};
      size_t bodiesAtPress = 0;
    } user{&emu};
    DeviceProgress progress;
    progress.user = &user;
    progress.callback = [](int, void* u, int code, const DeviceProgressArgs& args) {
      auto* s = static_cast<User*>(u);
      // The first look inside the second block (the report before it is its start's, before its
      // request), a moment after its request went out.
      if (!s->quit && code == kProgressBytesRead && args.first >= 0x8000 && ++s->secondBlockReports == 2) {
        EXPECT_TRUE(s->emu->WaitForBody("PMTK182,7,8000,8000"));
        s->quit = true;
        s->at = testing::SteadyClock::now();
        s->bodiesAtPress = s->emu->ReceivedBodies().size();
        RequestQuit();
      }
      return !s->quit;
    };
    MemoryDumpSink sink;
    const int result = Download(sink, progress);
    const int64_t endedMs = testing::MsSince(user.at);
    ClearQuitRequest();
    EXPECT_EQ(result, 12);
    ASSERT_TRUE(user.quit);
    // The program's own end comes after this within moments; 5 s in all.
    EXPECT_LT(endedMs, 4000);
    ASSERT_TRUE(WaitForBodyAfter(emu, user.bodiesAtPress, "PMTK182,2,7"));
    std::vector<std::string> after = emu.ReceivedBodies();
    after.erase(after.begin(), after.begin() + static_cast<long>(user.bodiesAtPress));
    after.erase(std::unique(after.begin(), after.end(),
                            [](const std::string& a, const std::string& b) { return a == b && a == "PMTK182,2,10"; }),
                after.end());
    EXPECT_EQ(after, c.cleanUp);
    EXPECT_TRUE(testing::WaitUntil([&] { return logger->State().logging == 1; }));
    EXPECT_EQ(logger->State().deviceBaud, 115200);
    EXPECT_FALSE(session->FastMode());
  }
}

class PulledCableTest : public LogDownloadTest, public ::testing::WithParamInterface<int> {};

TEST_P(PulledCableTest, StopsTheDownloadAndSaysHowFarItGot) {
  const int percent = GetParam();
  ConnectLogger("M-core_2.02");
  std::vector<uint8_t> image = Image(0x30000);
  std::fill(image.begin() + 0x20000, image.end(), 0xFF);  // no wrap
  // Four blocks planned, and the first 16 bytes of the sector after them and of the flash's last one.
  logger->LoadFlash(image, 0x18000, 30);
  // Counted after the 16 bytes of each look, made before the switch.
  logger->PullCableAfter(2 * 0x10 + static_cast<uint64_t>(0x20000) * percent / 100);
  MemoryDumpSink sink;
  DeviceProgress progress;
  DownloadProgressNote note;
  EXPECT_EQ(Download(sink, progress, &note), 2);
  EXPECT_TRUE(note.portLost);
  EXPECT_EQ(note.bytesPlanned, 0x20020u);
  const uint32_t whole = static_cast<uint32_t>(0x20000ull * percent / 100 / 0x8000) * 0x8000;
  EXPECT_EQ(note.bytesWritten, whole);
  EXPECT_TRUE(sink.Bytes() == Flash(0, whole));
  EXPECT_FALSE(session->FastMode());
}

INSTANTIATE_TEST_SUITE_P(AtPercent, PulledCableTest, ::testing::Values(10, 50, 99));

// A real logger's dump downloaded through the emulator: the same bytes, and gpsbabel reads the same
// points from the downloaded file as our decoder.
TEST_F(LogDownloadTest, RealDumpDownloadsIdenticallyAndGpsbabelAgreesOnThePoints) {
  BTD_TEST_DATA(source, "mtk/mtk_logger.bin");
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(real.size(), 0x10000u);
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      FAIL() << "gpsbabel is needed as the oracle";
    }
    GTEST_SKIP() << "gpsbabel is not installed";
  }
  ConnectLogger();
  logger->LoadFlash(real, 0xF000, 817);
  MemoryDumpSink sink;
  DeviceProgress progress;
  ASSERT_EQ(Download(sink, progress), 0);
  // The written sector; of the erased one after it and of the flash's last one (the logger overwrites
  // when full) only the first 16 bytes were asked for.
  ASSERT_EQ(sink.Bytes().size(), 0x10000u);
  EXPECT_TRUE(std::equal(real.begin(), real.end(), sink.Bytes().begin()));
  const std::vector<std::pair<uint32_t, uint32_t>> requests = logger->BlockRequests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2], std::make_pair(0x10000u, 0x10u));
  EXPECT_EQ(requests.back(), std::make_pair(logger->State().flashSize - 0x10000u, 0x10u));

  testing::TempDir dir;
  const std::string bin = dir.File("download.bin");
  const std::string csv = dir.File("download.csv");
  {
    std::ofstream out(bin, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sink.Bytes().data()), static_cast<std::streamsize>(sink.Bytes().size()));
  }
  ASSERT_EQ(testing::RunProgram(
                {gpsbabel, "-i", "mtk-bin,csv=" + csv, "-f", bin, "-o", "unicsv", "-F", dir.File("download.u.csv")}),
            0);
  std::FILE* f = std::fopen(bin.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  MTKLogList list;
  const int n = list.LoadDumpFile(f);
  std::fclose(f);
  ASSERT_EQ(n, 817);
  std::ifstream table(csv);
  std::string line;
  ASSERT_TRUE(std::getline(table, line));  // header
  int row = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line == "\r") {
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream cellStream(line);
    std::string cell;
    while (std::getline(cellStream, cell, ',')) {
      cells.push_back(cell);
    }
    ASSERT_GE(cells.size(), 9u);
    ASSERT_LT(row, n);
    const double lat = ParseDouble(cells[5].c_str()) * (cells[6] == "S" ? -1 : 1);
    const double lon = ParseDouble(cells[7].c_str()) * (cells[8] == "W" ? -1 : 1);
    EXPECT_NEAR(list.GetAt(row).GetLatitude(), lat, 1e-6) << row;
    EXPECT_NEAR(list.GetAt(row).GetLongitude(), lon, 1e-6) << row;
    ++row;
  }
  EXPECT_EQ(row, n);
}

}  // namespace
}  // namespace btd
