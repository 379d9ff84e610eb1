/*
 * Tests the EPO upload from the file size rules up to a whole session, with no hardware.
 * MakeEpoFile builds input whose times can be worked out by hand, and FakeEpoLogger plays the
 * link: it parses each write at once and queues the reply, so the session finds an acknowledgement
 * waiting at its next read. The fake keeps the sentences, records and return packets it received,
 * and the tests compare these with the file and with the positions gathered by EpoReports. Its
 * fault fields must be set before the transfer they are to disturb.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "device/port/EpoByteLink.h"
#include "device/records/EpoFile.h"
#include "device/records/EpoValidity.h"
#include "device/transfer/EpoBinaryReceiver.h"
#include "device/transfer/EpoUploadSession.h"

namespace btd {
namespace {

// Exactly 2250 weeks of 168 hours, so in the first set the seconds of week come from the word at
// offset 8 alone.
constexpr uint32_t kFirstHour = 378000;  // GPS hours since the GPS epoch (late 2023)

void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) {
    v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  }
}

// Records of consecutive 6-hour sets; the bytes past the time words are a pattern of the offset.
std::vector<uint8_t> MakeEpoFile(size_t records, uint32_t word8High = 0) {
  std::vector<uint8_t> file(records * kEpoRecordSize);
  for (size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  // Each run of 32 records shares one start hour, so 128 records cover the hours +0, +6, +12 and
  // +18, which is one day.
  for (size_t r = 0; r < records; ++r) {
    const size_t at = r * kEpoRecordSize;
    // The top byte 0xAB is filler. The expected week and seconds come out right only if the reader
    // keeps the low 24 bits.
    PutU32(file, at, 0xAB000000u | (kFirstHour + 6 * static_cast<uint32_t>(r / 32)));
    PutU32(file, at + 8, (word8High << 16) | 0x1234u);
  }
  return file;
}

// A logger on the other end of the link: checks every packet as the firmware would and answers each
// good one with an acknowledgement (type 2, sequence, result 1), after a few bytes of line noise.
class FakeEpoLogger : public EpoByteLink {
 public:
  bool WriteBytes(const uint8_t* data, size_t size) override {
    if (failWrites) {
      return false;
    }
    in_.insert(in_.end(), data, data + size);
    Parse();
    return true;
  }
  // The last argument is ignored and an empty queue gives 0 at once, so a withheld acknowledgement
  // is left to the session's own waiting rule.
  int ReadBytes(uint8_t* buffer, size_t capacity, int) override {
    size_t n = 0;
    while (n < capacity && !out_.empty()) {
      buffer[n++] = out_.front();
      out_.pop_front();
    }
    return static_cast<int>(n);
  }

  std::vector<std::string> sentences;
  std::vector<uint8_t> records;  // the record bytes of every accepted data packet, in order
  int packets = 0;
  int badPackets = 0;
  // Sequence number whose acknowledgement is withheld; -1 matches none, as sequences are unsigned
  // 16-bit values. The packet is still stored and counted.
  int dropAckOf = -1;
  bool failWrites = false;
  std::vector<std::vector<uint8_t>> returnPackets;

 private:
  // Takes whole frames off the front of in_ and leaves a partial one for the next write to
  // complete. The first byte decides the kind: '$' opens a sentence ended by CR LF, and 0x04 opens
  // a packet whose length field counts the whole packet.
  void Parse() {
    for (;;) {
      if (in_.empty()) {
        return;
      }
      if (in_[0] == '$') {
        size_t end = 0;
        while (end + 1 < in_.size() && !(in_[end] == '\r' && in_[end + 1] == '\n')) {
          ++end;
        }
        if (end + 1 >= in_.size()) {
          return;
        }
        const std::string frame(in_.begin(), in_.begin() + static_cast<long>(end));
        in_.erase(in_.begin(), in_.begin() + static_cast<long>(end + 2));
        const size_t star = frame.find('*');
        ASSERT_NE(star, std::string::npos);
        const std::string body = frame.substr(1, star - 1);
        uint8_t sum = 0;
        for (char c : body) {
          sum ^= static_cast<uint8_t>(c);
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", sum);
        EXPECT_EQ(frame.substr(star + 1), hex) << body;
        sentences.push_back(body);
        continue;
      }
      ASSERT_EQ(in_[0], 0x04);
      if (in_.size() < 4) {
        return;
      }
      const size_t length = in_[2] | (in_[3] << 8);
      if (in_.size() < length) {
        return;
      }
      std::vector<uint8_t> p(in_.begin(), in_.begin() + static_cast<long>(length));
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(length));
      Check(p);
    }
  }

  // The XOR runs from byte 2 up to the checksum at n - 3; in a data packet of 191 bytes that is
  // bytes 2 to 187, compared with byte 188. A return packet (type 253) is kept and gets no answer.
  void Check(const std::vector<uint8_t>& p) {
    const size_t n = p.size();
    uint8_t sum = 0;
    for (size_t i = 2; i < n - 3; ++i) {
      sum ^= p[i];
    }
    const bool framed = p[1] == 0x24 && p[n - 3] == sum && p[n - 2] == 0x0D && p[n - 1] == 0x0A;
    const int type = p[4] | (p[5] << 8);
    if (type == 253) {
      EXPECT_TRUE(framed);
      returnPackets.push_back(p);
      return;
    }
    const int sequence = p[6] | (p[7] << 8);
    // The sequence must equal the number accepted so far, so a repeated or skipped packet counts
    // as bad and is not acknowledged.
    if (!framed || n != 191 || type != 722 || sequence != packets) {
      ++badPackets;
      return;
    }
    records.insert(records.end(), p.begin() + 8, p.begin() + 188);
    if (sequence != dropAckOf) {
      // The noise holds a lone 0x04 and a '$', so the receiver has to give up a false start before
      // it finds the real packet.
      const uint8_t noise[] = {'x', 0x04, 0x00, '$'};
      out_.insert(out_.end(), noise, noise + sizeof noise);
      std::vector<uint8_t> ack = {0x04, 0x24, 12, 0, 0x02, 0x00, p[6], p[7], 0x01, 0, 0x0D, 0x0A};
      // ack[9] starts at 0 and gathers bytes 2 to 8; for sequence 0 that is 0x0C ^ 0x02 ^ 0x01 =
      // 0x0F.
      for (size_t i = 2; i < 9; ++i) {
        ack[9] ^= ack[i];
      }
      out_.insert(out_.end(), ack.begin(), ack.end());
    }
    ++packets;
  }

  std::vector<uint8_t> in_;
  std::deque<uint8_t> out_;
};

// Gathers the progress positions and cancels by returning false at report number cancelAt, counted
// from 1. The default -1 equals no count, so the upload runs on. The user pointer must point at
// this object.
struct EpoReports {
  std::vector<int> positions;
  int cancelAt = -1;
  static bool Callback(int position, void* user, int code, const DeviceProgressArgs&) {
    auto* self = static_cast<EpoReports*>(user);
    EXPECT_EQ(code, kProgressHotStart);
    self->positions.push_back(position);
    return static_cast<int>(self->positions.size()) != self->cancelAt;
  }
};

const EpoUploadTiming kFast{50, 1, 1, 1};

// 115200 is 0x0001C200, stored low byte first at offsets 7 to 10. The checksum at offset 11 is
// 0x0E ^ 0xFD ^ 0xC2 ^ 0x01 = 0x30.
const std::vector<uint8_t> kReturn115200 = {0x04, 0x24, 0x0E, 0x00, 0xFD, 0x00, 0x00,
                                            0x00, 0xC2, 0x01, 0x00, 0x30, 0x0D, 0x0A};

// A file is whole 60-byte records, at most 4480 of them (268800 bytes, or 35 days of 7680). Days
// round down and packets round up: 128 records at three to a packet make 43.
TEST(EpoFile, ValiditySizeRule) {
  EXPECT_FALSE(EpoIsValidFile(0));
  EXPECT_FALSE(EpoIsValidFile(59));
  EXPECT_TRUE(EpoIsValidFile(60));
  EXPECT_FALSE(EpoIsValidFile(61));
  EXPECT_TRUE(EpoIsValidFile(268800));
  EXPECT_FALSE(EpoIsValidFile(268860));
  EXPECT_EQ(EpoDayCount(7680), 1u);
  EXPECT_EQ(EpoDayCount(7679), 0u);
  EXPECT_EQ(EpoPacketCount(7680), 43u);
  EXPECT_EQ(EpoPacketCount(180), 1u);
  EXPECT_EQ(EpoPacketCount(240), 2u);
}

TEST(EpoFile, ReturnPackets) {
  const EpoReturnPacket p = EpoReturnPacketBuild(115200);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), kReturn115200);
  for (int baud : {921600, 460800, 0, 1234}) {
    const EpoReturnPacket q = EpoReturnPacketBuild(baud);
    EXPECT_EQ(q[7] | q[8] | q[9] | q[10], 0) << baud;
    EXPECT_EQ(q[11], 0xF3) << baud;
  }
  const EpoReturnPacket r = EpoReturnPacketBuild(9600);
  EXPECT_EQ(r[7], 0x80);
  EXPECT_EQ(r[8], 0x25);
}

TEST(EpoFile, WeekAndSecondsOfWeekAreUtcFromTheGpsEpoch) {
  // w = 5: 5 * 4096 = 20480 s, of which 20480 mod 3600 = 2480 s count.
  std::vector<uint8_t> file = MakeEpoFile(128, 5);
  int week = 0, tow = 0;
  ASSERT_TRUE(EpoFirstWeekTow(file, &week, &tow));
  const int64_t t = int64_t{kFirstHour} * 3600 + 2480;
  EXPECT_EQ(week, t / 604800);
  EXPECT_EQ(tow, t % 604800);
  EXPECT_FALSE(EpoRecordWeekTow(std::span<const uint8_t>(file.data(), 59), &week, &tow));

  // The validity does not move with the zone: GPS time is UTC-based.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "EST5EDT", 1);
  tzset();
  EpoValidity v;
  ASSERT_TRUE(EpoComputeValidity(file, &v));
  int64_t start = 0, end = 0;
  ASSERT_TRUE(v.GetStart(&start));
  ASSERT_TRUE(v.GetEnd(&end));
  EXPECT_EQ(v.GetDays(), 1);
  EXPECT_EQ(start, 315964800 + t);
  EXPECT_EQ(end, 315964800 + t + 18 * 3600);  // the fourth set starts 18 hours later
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_FALSE(EpoComputeValidity(std::span<const uint8_t>(file.data(), 61), &v));
}

TEST(EpoFile, PacketLayout) {
  const std::vector<uint8_t> file = MakeEpoFile(128);
  EpoPacket p;
  // At three records a packet, packet 42 starts at record 126, so only records 126 and 127 are
  // left for it. Index 43 is past the end and is refused.
  ASSERT_TRUE(EpoPacketFromFile(file, 42, &p));
  EXPECT_EQ(p[0], 0x04);
  EXPECT_EQ(p[1], 0x24);
  EXPECT_EQ(p[2] | (p[3] << 8), 191);
  EXPECT_EQ(p[4] | (p[5] << 8), 722);
  EXPECT_EQ(p[6] | (p[7] << 8), 42);
  // The last packet carries the file's last two records and 60 zero bytes.
  EXPECT_TRUE(std::equal(p.begin() + 8, p.begin() + 128, file.end() - 120));
  EXPECT_TRUE(std::all_of(p.begin() + 128, p.begin() + 188, [](uint8_t b) { return b == 0; }));
  uint8_t sum = 0;
  for (int i = 2; i < 188; ++i) {
    sum ^= p[i];
  }
  EXPECT_EQ(p[188], sum);
  EXPECT_EQ(p[189], 0x0D);
  EXPECT_EQ(p[190], 0x0A);
  EXPECT_FALSE(EpoPacketFromFile(file, 43, &p));
  EXPECT_FALSE(EpoPacketFromFile(std::span<const uint8_t>(file.data(), 59), 0, &p));
}

TEST(EpoBinaryReceiver, AcknowledgementsAndNoise) {
  EpoBinaryReceiver r;
  auto feed = [&](std::vector<uint8_t> bytes) {
    int done = 0;
    for (uint8_t b : bytes) {
      done += r.Feed(b) ? 1 : 0;
    }
    return done;
  };
  // Type 0x0102: the low byte 2 makes it an acknowledgement.
  EXPECT_EQ(feed({'$', 'G', 0x04, 0x24, 9, 0, 0x02, 0x01, 0x55, 0x0D, 0x0A}), 1);
  EXPECT_TRUE(r.IsAck());
  EXPECT_EQ(r.Payload(), (std::vector<uint8_t>{0x02, 0x01, 0x55}));
  // Wrong terminator, then a packet of another type.
  EXPECT_EQ(feed({0x04, 0x24, 9, 0, 0x02, 0x00, 0x00, 0x0D, 0x0B}), 0);
  EXPECT_EQ(feed({0x04, 0x24, 9, 0, 0x05, 0x00, 0x00, 0x0D, 0x0A}), 1);
  EXPECT_FALSE(r.IsAck());
  // A length that cannot hold a packet, or a payload above the buffer, starts over.
  EXPECT_EQ(feed({0x04, 0x24, 3, 0, 0x0D, 0x0A}), 0);
  EXPECT_EQ(feed({0x04, 0x24, 0xFF, 0xFF, 0x02, 0x00, 0x0D, 0x0A}), 0);
  EXPECT_EQ(feed({0x04, 0x24, 8, 0, 0x02, 0x00, 0x0D, 0x0A}), 1);
  EXPECT_TRUE(r.IsAck());
}

TEST(EpoUploadSession, OneDayIs43CheckedPacketsThenBackToNmea) {
  const std::vector<uint8_t> file = MakeEpoFile(128);
  FakeEpoLogger logger;
  EpoUploadSession session(logger, 115200, kFast);
  EpoValidity validity;
  EpoReports reports;
  DeviceProgress progress;
  progress.pos = 40;
  progress.max = 100;
  progress.callback = &EpoReports::Callback;
  progress.user = &reports;

  EXPECT_EQ(session.Upload(file, validity, progress), EpoUploadSession::kOk);
  ASSERT_EQ(logger.sentences, std::vector<std::string>{"PMTK253,1,115200"});
  EXPECT_EQ(logger.packets, 43);
  EXPECT_EQ(logger.badPackets, 0);
  std::vector<uint8_t> expected = file;
  // 7680 bytes fill 42 packets of 180 and 120 bytes of one more. The logger stores the padding
  // too, so the expected data grows to 7740 bytes.
  expected.resize(43 * 180, 0);
  EXPECT_EQ(logger.records, expected);
  ASSERT_EQ(logger.returnPackets.size(), 1u);
  EXPECT_EQ(logger.returnPackets[0], kReturn115200);
  EXPECT_EQ(validity.GetDays(), 1);

  // Start report, one per packet, the final one at max.
  ASSERT_EQ(reports.positions.size(), 45u);
  EXPECT_EQ(reports.positions.front(), 40);
  EXPECT_EQ(reports.positions[1], 40 + 60 / 43);
  EXPECT_EQ(reports.positions[43], 99);  // capped below max while packets run
  EXPECT_EQ(reports.positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(reports.positions.begin(), reports.positions.end()));
  EXPECT_EQ(progress.pos, 100);
}

// The link's 921600 is not passed on: the sentence asks for 115200, and the return packet carries
// rate 0, which shows in its checksum 0x0E ^ 0xFD = 0xF3. Three records fill exactly one packet.
TEST(EpoUploadSession, FastLinkAsksTheLoggerFor115200AndReturnsWithoutRate) {
  FakeEpoLogger logger;
  EpoUploadSession session(logger, 921600, kFast);
  EpoValidity validity;
  DeviceProgress progress;
  EXPECT_EQ(session.Upload(MakeEpoFile(3), validity, progress), EpoUploadSession::kOk);
  EXPECT_EQ(logger.sentences, std::vector<std::string>{"PMTK253,1,115200"});
  EXPECT_EQ(logger.packets, 1);
  ASSERT_EQ(logger.returnPackets.size(), 1u);
  EXPECT_EQ(logger.returnPackets[0][11], 0xF3);
}

// Even a file that breaks the size rule is expected to enter and leave binary mode and to end with
// a report at max. Cancelling at the third report leaves one packet, because report 1 is the
// start, report 2 comes before packet 0 and report 3 before packet 1.
TEST(EpoUploadSession, FailuresStillReturnTheLoggerToNmea) {
  struct Case {
    const char* what;
    size_t bytes;
    int dropAckOf;
    int cancelAt;
    int result;
    int packets;
  } cases[] = {
      {"unacknowledged packet", 7680, 5, -1, EpoUploadSession::kNotAcknowledged, 6},
      {"cancel at the third report", 7680, -1, 3, EpoUploadSession::kCancelled, 1},
      {"59 bytes", 59, -1, -1, EpoUploadSession::kFileNotValid, 0},
      {"too long", 268860, -1, -1, EpoUploadSession::kFileNotValid, 0},
      {"empty", 0, -1, -1, EpoUploadSession::kFileNotValid, 0},
  };
  for (const Case& c : cases) {
    // One record more than needed is built, so the resize only shortens and adds no zero bytes.
    std::vector<uint8_t> file = MakeEpoFile(c.bytes / 60 + 1);
    file.resize(c.bytes);
    FakeEpoLogger logger;
    logger.dropAckOf = c.dropAckOf;
    EpoUploadSession session(logger, 115200, kFast);
    EpoValidity validity;
    EpoReports reports;
    reports.cancelAt = c.cancelAt;
    DeviceProgress progress{10, 100, &EpoReports::Callback, &reports};
    EXPECT_EQ(session.Upload(file, validity, progress), c.result) << c.what;
    EXPECT_EQ(logger.packets, c.packets) << c.what;
    EXPECT_EQ(logger.sentences.size(), 1u) << c.what;
    ASSERT_EQ(logger.returnPackets.size(), 1u) << c.what;
    EXPECT_EQ(logger.returnPackets[0], kReturn115200) << c.what;
    EXPECT_EQ(reports.positions.back(), 100) << c.what;
    if (c.result == EpoUploadSession::kFileNotValid) {
      EXPECT_EQ(validity.GetDays(), 0) << c.what;
    }
  }
}

// Calls the two steps directly, without Upload. The refused write does not reach the fake's
// parser, so no reply is queued and the result is the same as for a missing acknowledgement.
TEST(EpoUploadSession, FailedWriteIsNotAcknowledged) {
  FakeEpoLogger logger;
  logger.failWrites = true;
  EpoUploadSession session(logger, 115200, kFast);
  const std::vector<uint8_t> file = MakeEpoFile(3);
  EpoPacket p;
  ASSERT_TRUE(EpoPacketFromFile(file, 0, &p));
  EXPECT_EQ(session.SendPacketAwaitAck(p), EpoUploadSession::kNotAcknowledged);
  EXPECT_EQ(session.LeaveBinaryMode(115200), 1);
}

}  // namespace
}  // namespace btd
