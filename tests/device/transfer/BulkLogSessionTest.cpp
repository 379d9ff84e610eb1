// The bulk-read link against the emulated VN-W5900: the raw block requests, the dump byte-identical
// to the logger's flash and decoded, and the faults of a block (silent, short, a pulled cable).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/DumpSink.h"
#include "device/transfer/BulkDumpDecoder.h"
#include "device/transfer/BulkLogSession.h"
#include "device/transfer/BulkReceiver.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/EmulatorComPort.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ScratchFolder.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"
#include "log/TrackLogArray.h"

namespace btd {
namespace {

using testing::BulkFault;
using testing::EmulatorComPort;

constexpr size_t kBlock = 0x10000;

void SessionPutText(std::vector<uint8_t>& v, size_t at, const char* text) {
  std::memcpy(&v[at], text, std::strlen(text));
}

// A block whose records are `count` fixes one second apart, from 12:00:00 on the given day. The
// longitude text is the record's last two bytes; the next slot's date runs on into it.
void PutBlock(std::vector<uint8_t>& image, size_t block, int count, const char* date, char ns) {
  const size_t base = block * kBlock;
  const uint16_t end = static_cast<uint16_t>(4 + 36 * count);
  image[base] = 4;
  image[base + 1] = 0;
  image[base + 2] = static_cast<uint8_t>(end);
  image[base + 3] = static_cast<uint8_t>(end >> 8);
  for (int i = 0; i < count; ++i) {
    const size_t at = base + 4 + 36 * static_cast<size_t>(i);
    std::memset(&image[at], 0, 36);
    SessionPutText(image, at, date);
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d", i);
    SessionPutText(image, at + 7, time);
    SessionPutText(image, at + 23, "4807.0380");
    image[at + 33] = static_cast<uint8_t>(ns);
  }
  std::memset(&image[base + end], 0xFF, 4);
}

class BulkLogSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    comPort = std::make_unique<EmulatorComPort>(emu.SlavePath());
    logger = std::make_unique<testing::EmulatedLogger>(emu, 5, "VN-W5900");
    session = std::make_unique<BulkLogSession>(5, 7, 115200);
    session->SetTimeScale(0.1);
    ASSERT_EQ(session->Attach(EmulatorComPort::Open(), MatchDeviceModelName(5, "VN-W5900")), 0);
  }
  void TearDown() override {
    session.reset();
    comPort.reset();
  }
  // 2 MB of bulk blocks: records in blocks 0 and 3, the others empty; and the 2 MB the logger holds.
  std::vector<uint8_t> LoadBulkImage() {
    std::vector<uint8_t> image(32 * kBlock, 0x00);
    for (size_t b = 0; b < 32; ++b) {
      image[b * kBlock] = image[b * kBlock + 1] = 0xFF;  // empty
      for (size_t i = 4; i < kBlock; i += 251) {
        image[b * kBlock + i] = static_cast<uint8_t>(b * 7 + i);  // bytes that tell blocks apart
      }
    }
    PutBlock(image, 0, 3, "250822", 'N');
    PutBlock(image, 3, 2, "260822", 'S');
    logger->LoadFlash(image, 0, 0);
    return image;
  }

  TempSettingsRoot settings;
  std::unique_ptr<testing::EmulatedLogger> logger;
  testing::LoggerEmulator emu;
  std::unique_ptr<BulkLogSession> session;
  std::unique_ptr<EmulatorComPort> comPort;
};

TEST_F(BulkLogSessionTest, AttachTakesOnlyTheVnW5900) {
  BulkLogSession other(5, 7, 115200);
  EXPECT_EQ(other.Attach(nullptr, 13), 1);
  EXPECT_EQ(other.Attach(std::make_unique<CSerialPort>(), 13), 1);  // not open
  session.reset();
  EXPECT_EQ(other.Attach(EmulatorComPort::Open(), 12), 1);
  EXPECT_EQ(other.Attach(EmulatorComPort::Open(), 13), 0);
  EXPECT_TRUE(other.ReaderRunning());
  other.Close();
  EXPECT_FALSE(other.ReaderRunning());
}

TEST_F(BulkLogSessionTest, ThirtyTwoBlocksByteIdenticalAndDecoded) {
  const std::vector<uint8_t> image = LoadBulkImage();
  testing::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = (folder.path() / "bulk.bin").string();
  FileDumpSink sink;
  ASSERT_TRUE(sink.Create(path));
  DeviceProgress progress;
  ASSERT_EQ(session->DownloadLog(sink, progress), 0);
  ASSERT_TRUE(sink.Close());
  EXPECT_EQ(progress.pos, progress.max);

  // The plain requests, without checksum, one per block.
  std::string expected;
  for (int i = 0; i < 32; ++i) {
    expected += "$LOG_DATA_READ," + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(emu.ReceivedBytes(), expected);

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> dump(image.size() + 1);
  const size_t length = std::fread(dump.data(), 1, dump.size(), file);
  dump.resize(length);
  EXPECT_TRUE(dump == image);  // the four trailer bytes of each block are not kept

  std::rewind(file);
  TrackLogArray records(false);
  EXPECT_EQ(DecodeBulkDump(file, records), 5);
  std::fclose(file);
  ASSERT_EQ(records.GetCount(), 5);
  EXPECT_EQ(records.GetAt(0).time, MakeTime64Utc(2022, 8, 25, 12, 0, 0));
  EXPECT_EQ(records.GetAt(2).time, MakeTime64Utc(2022, 8, 25, 12, 0, 2));
  EXPECT_DOUBLE_EQ(records.GetAt(0).latitude, 48.07038);
  EXPECT_EQ(records.GetAt(3).time, MakeTime64Utc(2022, 8, 26, 12, 0, 0));
  EXPECT_DOUBLE_EQ(records.GetAt(3).latitude, -48.07038);
}

// Each block reported once (its wait reports it again while it comes).
bool CancelAtFourthBlock(int, void* user, int code, const DeviceProgressArgs& args) {
  if (code == kProgressBytesRead) {
    auto* reported = static_cast<std::vector<int>*>(user);
    if (reported->empty() || reported->back() != args.first) {
      reported->push_back(args.first);
    }
    EXPECT_EQ(args.second, 32);
    return args.first < 4;
  }
  return true;
}

TEST_F(BulkLogSessionTest, CancelKeepsTheBlocksRead) {
  const std::vector<uint8_t> image = LoadBulkImage();
  MemoryDumpSink sink;
  std::vector<int> reported;
  DeviceProgress progress;
  progress.callback = CancelAtFourthBlock;
  progress.user = &reported;
  EXPECT_EQ(session->DownloadLog(sink, progress), 12);
  EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(sink.Bytes() == std::vector<uint8_t>(image.begin(), image.begin() + 3 * kBlock));
}

TEST_F(BulkLogSessionTest, SilentOrShortBlockEndsWithTwoAfterItsTimeOut) {
  for (BulkFault fault : {BulkFault::kSilent, BulkFault::kShort}) {
    SCOPED_TRACE(static_cast<int>(fault));
    const std::vector<uint8_t> image = LoadBulkImage();
    logger->AddBulkFault(5, fault);
    MemoryDumpSink sink;
    DeviceProgress progress;
    DownloadProgressNote note;
    const int64_t start = SentenceLink::NowMs();
    EXPECT_EQ(session->DownloadLog(sink, progress, &note), 2);
    EXPECT_GE(SentenceLink::NowMs() - start, 800);  // 8 s at a tenth, never resent
    EXPECT_TRUE(sink.Bytes() == std::vector<uint8_t>(image.begin(), image.begin() + 5 * kBlock));
    EXPECT_EQ(logger->BulkRequests().back(), 5);
    EXPECT_FALSE(note.portLost);
    EXPECT_EQ(session->ReceiveMode(), 0);
    // The next download starts clean.
    MemoryDumpSink again;
    EXPECT_EQ(session->DownloadLog(again, progress), 0);
    EXPECT_TRUE(again.Bytes() == image);
  }
}

// Cancel while a block is awaited ends the wait at once, not at its 8 s time-out; the blocks before
// it are kept.
TEST_F(BulkLogSessionTest, CancelWhileABlockIsAwaitedEndsAtOnce) {
  const std::vector<uint8_t> image = LoadBulkImage();
  logger->AddBulkFault(2, BulkFault::kSilent);
  session->SetTimeScale(1.0);
  struct Press {
    int reportsOfThird = 0;
    testing::SteadyClock::time_point at{};
  } press;
  DeviceProgress progress;
  progress.user = &press;
  progress.callback = [](int, void* u, int code, const DeviceProgressArgs& args) {
    auto* p = static_cast<Press*>(u);
    if (code != kProgressBytesRead || args.first != 3) {
      return true;
    }
    // The first report is the block's start; the second comes from its wait.
    if (++p->reportsOfThird == 2) {
      p->at = testing::SteadyClock::now();
    }
    return p->reportsOfThird < 2;
  };
  MemoryDumpSink sink;
  EXPECT_EQ(session->DownloadLog(sink, progress), 12);
  ASSERT_EQ(press.reportsOfThird, 2);
  EXPECT_LT(testing::MsSince(press.at), 1000);
  EXPECT_TRUE(sink.Bytes() == std::vector<uint8_t>(image.begin(), image.begin() + 2 * kBlock));
  EXPECT_EQ(session->ReceiveMode(), 0);
}

TEST_F(BulkLogSessionTest, PulledCableSaysSo) {
  const std::vector<uint8_t> image = LoadBulkImage();
  logger->PullCableAfter(10 * (kBlock + 4) + 1000);
  MemoryDumpSink sink;
  DeviceProgress progress;
  DownloadProgressNote note;
  EXPECT_EQ(session->DownloadLog(sink, progress, &note), 2);
  EXPECT_TRUE(note.portLost);
  EXPECT_EQ(note.bytesPlanned, 32u * kBlock);
  EXPECT_EQ(note.bytesWritten, 10u * kBlock);
  EXPECT_TRUE(sink.Bytes() == std::vector<uint8_t>(image.begin(), image.begin() + 10 * kBlock));
}

TEST(BulkReceiver, CollectsTheExpectedBytesOnly) {
  BulkReceiver r;
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(r.Feed(bytes, 10), 0u);  // nothing expected: dropped
  r.Expect(BulkReceiver::kCollecting, 6);
  EXPECT_EQ(r.Feed(bytes, 4), 4u);
  EXPECT_EQ(r.Mode(), BulkReceiver::kCollecting);
  EXPECT_EQ(r.Feed(bytes + 4, 6), 2u);  // the rest is not this block's
  EXPECT_EQ(r.Mode(), BulkReceiver::kCollected);
  EXPECT_EQ(r.Expected(), 0);
  ASSERT_EQ(r.SinkSize(), 6);
  EXPECT_EQ(std::memcmp(r.SinkData(), bytes, 6), 0);
  EXPECT_EQ(r.Feed(bytes, 10), 0u);  // collected: no more
  r.Expect(3, 2);
  EXPECT_EQ(r.SinkSize(), 0);
  EXPECT_EQ(r.Feed(bytes, 10), 2u);
  EXPECT_EQ(r.Mode(), 4);
  r.Expect(2, 5);  // an even mode collects nothing
  EXPECT_EQ(r.Feed(bytes, 10), 0u);
}

}  // namespace
}  // namespace btd
