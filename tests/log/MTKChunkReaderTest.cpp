/*
 * Tests MTKChunkReader on dumps built in memory and put into temporary files: the record sizes it
 * derives from a format mask, how it finds where a record ends, and what it delivers to its three
 * kinds of target list. MTKDumpReader serves as the yardstick for one mixed dump, which both must
 * decode alike. The LogPoint72 tests check the target array by itself, with its growth, its window
 * of accepted points and its comparison. A last test feeds the reader noise to show that it ends
 * with a bounded count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LogTestFiles.h"
#include "fakes/MtkDumpBuilder.h"
#include "log/LogPoint72.h"
#include "log/MTKChunkReader.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "log/TrackLogArray.h"

namespace btd {
namespace {

using fakes::MtkDumpBuilder;
using fakes::MtkPoint;
using fakes::SamplePoint;

TEST(MTKFieldSizes, Tables) {
  // The index is the field's bit in the format mask. Low precision shortens three fields: latitude
  // and longitude from 8 to 4 bytes, and height from 4 to 3.
  const uint32_t normal[20] = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2, 2, 2, 2, 4, 2, 2, 2, 2, 2, 8};
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(MTKFieldSizes::kNormal[i], normal[i]) << i;
    const uint32_t low = i == 2 || i == 3 ? 4 : i == 4 ? 3 : normal[i];
    EXPECT_EQ(MTKFieldSizes::kLowPrecision[i], low) << i;
  }
}

TEST(MTKChunkReader, SetFormatDerivesTheRecordSizes) {
  struct Case {
    uint32_t mask;
    uint32_t min, max, perSat, sidOffset;
  };
  // Mask 0x3F adds up to 4 + 2 + 8 + 8 + 4 + 4 = 30 bytes. SID brings 4 bytes even without
  // satellites, hence 34 in the fourth row, and its offset is the sum of the fields below bit 13.
  // Elevation, azimuth and SNR count per satellite only: 4 + 2 + 2 + 2 = 10 for the full mask. The
  // top bit switches IsLowPrecision but leaves these sizes as they are.
  const Case cases[] = {
      {MtkDumpBuilder::kFullMask, 64, 64 + 31 * 10, 10, 48},
      {MtkDumpBuilder::kFullMask | 0x80000000u, 64, 64 + 31 * 10, 10, 48},
      {0x3F, 30, 30, 0, 30},
      {0x3F | 0x2000, 34, 34 + 31 * 4, 4, 30},
      {0x000E107F, 48, 48, 0, 36},
      {0x2000 | 0x10000, 4, 4 + 31 * 6, 6, 0},
  };
  for (const Case& c : cases) {
    // Deriving sizes needs no file, so a null one will do here.
    MTKChunkReader r(nullptr);
    r.SetFormat(c.mask);
    EXPECT_EQ(r.GetFixedRecordSize(), c.min) << std::hex << c.mask;
    EXPECT_EQ(r.GetMinRecordLength(), c.min) << std::hex << c.mask;
    EXPECT_EQ(r.GetMaxRecordLength(), c.max) << std::hex << c.mask;
    EXPECT_EQ(r.GetBytesPerSatellite(), c.perSat) << std::hex << c.mask;
    EXPECT_EQ(r.GetSidOffset(), c.sidOffset) << std::hex << c.mask;
    EXPECT_EQ(r.IsLowPrecision(), (c.mask & 0x80000000u) != 0) << std::hex << c.mask;
  }
  // A second SetFormat replaces the current mask, while the union gathers what was set before:
  // 0x3F and 0x20000 give 0x2003F.
  MTKChunkReader r(nullptr);
  r.SetFormat(0x3F);
  r.SetFormat(0x20000);
  EXPECT_EQ(r.GetFormat(), 0x20000u);
  EXPECT_EQ(r.GetFormatUnion(), 0x2003Fu);
}

MtkDumpBuilder MixedDump() {
  MtkDumpBuilder b;
  b.BeginSector(MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 60; ++i) {
    b.AddPoint(SamplePoint(i, i % 14));
  }
  b.AddGSensor("+012", "-003", "+256");
  // A setting of type 2 replaces the format mask from here to the end of the sector: points 60 to
  // 79 are stored with the basic fields, RCR and milliseconds, and without satellites.
  b.AddSetting(2, 0x3F | (1u << 17) | (1u << 18));
  for (int i = 60; i < 80; ++i) {
    b.AddPoint(SamplePoint(i, 0));
  }
  b.BeginSector(0x000E107F);
  for (int i = 80; i < 120; ++i) {
    b.AddPoint(SamplePoint(i, 0));
  }
  return b;
}

TEST(MTKChunkReader, MTKLogVariantAgreesWithTheLiveDecoder) {
  MtkDumpBuilder b = MixedDump();
  std::FILE* f = testing::TempFileWith(b.Bytes());
  ASSERT_NE(f, nullptr);
  MTKLogList live, chunked;
  MTKDumpReader reader(f, 0);
  ASSERT_EQ(reader.ReadAllToMTKLog(live), 120);
  // The same open file goes to the second reader with no rewind in between, so it has to find the
  // start by itself.
  MTKChunkReader chunk(f);
  ASSERT_EQ(chunk.ReadAllToMTKLog(chunked), 120);
  EXPECT_EQ(chunk.GetFormatUnion(), MtkDumpBuilder::kFullMask | 0x000E107F);
  for (int i = 0; i < 120; ++i) {
    SCOPED_TRACE(i);
    const CMTKLog& a = live.GetAt(i);
    const CMTKLog& c = chunked.GetAt(i);
    EXPECT_EQ(a.GetUtc(), c.GetUtc());
    EXPECT_EQ(a.GetValid(), c.GetValid());
    // Both readers decode the same stored bytes, so even the floating-point fields must match
    // exactly, with no tolerance.
    EXPECT_EQ(a.GetLatitude(), c.GetLatitude());
    EXPECT_EQ(a.GetLongitude(), c.GetLongitude());
    EXPECT_EQ(a.GetHeight(), c.GetHeight());
    EXPECT_EQ(a.GetHeading(), c.GetHeading());
    EXPECT_EQ(a.GetDage(), c.GetDage());
    EXPECT_EQ(a.GetVdop(), c.GetVdop());
    EXPECT_EQ(a.GetNsat(), c.GetNsat());
    EXPECT_EQ(a.GetRcr(), c.GetRcr());
    EXPECT_EQ(a.GetMillisecond(), c.GetMillisecond());
    EXPECT_EQ(a.GetDistance(), c.GetDistance());
    EXPECT_EQ(a.GetGSensorZ(), c.GetGSensorZ());
    // The satellites are compared through their text with all four details switched on, which
    // covers number, order and values in one go.
    WideString sa, sc;
    EXPECT_EQ(a.FormatSatelliteList(sa, true, true, true, true), c.FormatSatelliteList(sc, true, true, true, true));
    EXPECT_EQ(sa, sc);
  }
  // The G-sensor record follows point 59 in the dump and belongs to the point before it.
  EXPECT_EQ(chunked.GetAt(59).GetGSensorY(), -3);
  std::fclose(f);
}

TEST(MTKChunkReader, RecordEndsWhereTheChecksumMatches) {
  MtkDumpBuilder b;
  b.BeginSector(0x3F | (1u << 17));
  b.AddPoint(SamplePoint(0, 0));
  // One stray byte before the '*': found by extending the checksum over it.
  fakes::MtkRecordEnd stray;
  stray.stray = {0x42};
  b.AddPoint(SamplePoint(1, 0), stray);
  // A wrong checksum: the record is not found and reading resumes further on.
  // (A wrong sum of 0 would make the next record plus that 0 byte a record of its own.)
  const MtkPoint p2 = SamplePoint(2, 0);
  const auto fields = MtkDumpBuilder::EncodeFields(0x3F | (1u << 17), p2);
  fakes::MtkRecordEnd bad;
  // One flipped bit is enough to make the sum wrong.
  bad.checksum = static_cast<uint8_t>(MtkDumpBuilder::Xor(fields, fields.size()) ^ 0x01);
  ASSERT_NE(*bad.checksum, 0x00);
  b.AddPoint(p2, bad);
  b.AddPoint(SamplePoint(3, 0));
  std::FILE* f = testing::TempFileWith(b.Bytes());
  MTKLogList list;
  MTKChunkReader chunk(f);
  // Four records are written and three come back. The one with the wrong sum costs only itself, so
  // index 2 holds sample point 3.
  ASSERT_EQ(chunk.ReadAllToMTKLog(list), 3);
  EXPECT_EQ(list.GetAt(0).GetUtc(), SamplePoint(0, 0).utc);
  EXPECT_EQ(list.GetAt(1).GetUtc(), SamplePoint(1, 0).utc);
  EXPECT_EQ(list.GetAt(2).GetUtc(), SamplePoint(3, 0).utc);
  EXPECT_EQ(list.GetAt(2).GetRcr(), SamplePoint(3, 0).rcr);
  std::fclose(f);
}

TEST(MTKChunkReader, ThirtyTwoSatellitesAreFound) {
  MtkDumpBuilder b;
  b.BeginSector(MtkDumpBuilder::kFullMask);
  b.AddPoint(SamplePoint(0, 32));
  b.AddPoint(SamplePoint(1, 3));
  std::FILE* f = testing::TempFileWith(b.Bytes());
  MTKLogList list;
  MTKChunkReader chunk(f);
  ASSERT_EQ(chunk.ReadAllToMTKLog(list), 2);
  // Index 31 is the last of the 32 entries, so its SNR shows that the block was read to its end.
  // The count of 2 shows that the short record behind it was found as well.
  EXPECT_EQ(list.GetAt(0).GetSatelliteCount(), 32);
  EXPECT_EQ(list.GetAt(0).GetSatellite(31).snr, SamplePoint(0, 32).sats[31].snr);
  std::fclose(f);
}

TEST(MTKChunkReader, TrackLogAndPointArrayVariants) {
  MtkDumpBuilder b;
  b.BeginSector(MtkDumpBuilder::kFullMask);
  MtkPoint button = SamplePoint(3, 4);
  // Valid 0x0002 is delivered as fix 2. Bit 3 of RCR 0x0009 makes this a button point, and the
  // whole RCR value turns up again in the temperature field as 9.
  button.valid = 0x0002;
  button.rcr = 0x0009;
  b.AddPoint(button);
  b.AddGSensor("+001", "+002", "-003");
  MtkPoint noFix = SamplePoint(4, 4);
  // Bit 0 is set beside the fix bit, and such a point is delivered with fix 0.
  noFix.valid = 0x0003;
  noFix.rcr = 0x0001;
  b.AddPoint(noFix);
  b.BeginSector(0xFFFFFFFFu);  // an erased sector's mask ends the log
  // The first six bytes of a sector are its record count (2) and format mask (4). With all of them
  // 0xFF the reader stops, so the good sector behind this one adds nothing to the 2 records
  // expected.
  b.Poke(0, std::vector<uint8_t>(6, 0xFF));
  b.BeginSector(MtkDumpBuilder::kFullMask);
  b.AddPoint(SamplePoint(5, 4));
  std::FILE* f = testing::TempFileWith(b.Bytes());

  // False turns the array's filter off, so the point without a fix is kept too.
  TrackLogArray array(false);
  MTKChunkReader chunk(f);
  ASSERT_EQ(chunk.ReadAllToTrackLog(array), 2);
  EXPECT_TRUE(chunk.IsStopped());
  const TrackLogRecord& r0 = array.GetAt(0);
  EXPECT_EQ(r0.kind, TrackLogRecord::kButtonPoint);
  EXPECT_EQ(r0.fix, 2u);
  EXPECT_EQ(r0.time, static_cast<int64_t>(button.utc));
  EXPECT_EQ(r0.heading, button.heading);
  EXPECT_EQ(r0.temperature, 9.0f);
  // This reader puts the milliseconds into spare16 and leaves the field named milliseconds at 0;
  // LogPoint72 below gets them in its own milliseconds field.
  EXPECT_EQ(r0.spare16, button.ms);
  EXPECT_EQ(r0.milliseconds, 0);
  EXPECT_EQ(r0.gsensorZ, -3);
  EXPECT_EQ(array.GetAt(1).fix, 0u);
  EXPECT_EQ(array.GetAt(1).kind, TrackLogRecord::kTrackPoint);

  LogPoint72Array points;
  MTKChunkReader chunk2(f);
  ASSERT_EQ(chunk2.ReadAllToPointArray(points), 1);  // the no-fix point is outside the window
  const LogPoint72& p = points.GetAt(0);
  EXPECT_EQ(p.utc, button.utc);
  EXPECT_EQ(p.fix, 2);
  EXPECT_EQ(p.latitude, button.lat);
  EXPECT_EQ(p.height, button.height);
  EXPECT_EQ(p.speed, button.speed);
  EXPECT_EQ(p.pdop, button.pdop);
  EXPECT_EQ(p.hdop, button.hdop);
  EXPECT_EQ(p.vdop, button.vdop);
  EXPECT_EQ(p.button, 1);
  EXPECT_EQ(p.milliseconds, button.ms);
  EXPECT_EQ(p.gsensorX, 1);
  EXPECT_EQ(p.gsensorY, 2);
  std::fclose(f);
}

LogPoint72 InWindowPoint() {
  LogPoint72 p;
  // Clearing comes first, so that fields not set here have a known value when points are compared.
  ClearPointRecord72(p);
  p.utc = 1201439002;
  p.fix = 2;
  p.latitude = 57.7;
  p.longitude = 11.9;
  return p;
}

// The room doubles (from 8192 up), so that a long log is appended in linear time.
TEST(LogPoint72, RoomGrowsByDoubling) {
  LogPoint72Array a;
  LogPoint72 p = InWindowPoint();
  std::vector<int> capacities;
  for (int i = 0; i < 40000; ++i) {
    // A different time for each point makes a lost or misplaced one show up after the array has
    // grown.
    p.utc = 1201439002 + static_cast<uint32_t>(i);
    ASSERT_TRUE(a.Add(p, 0, 0)) << i;
    // Notes the capacity only when it changes. 40000 points outgrow 8192, 16384 and 32768, so four
    // values are expected.
    if (capacities.empty() || capacities.back() != a.GetCapacity()) {
      capacities.push_back(a.GetCapacity());
    }
  }
  EXPECT_EQ(a.GetCount(), 40000);
  EXPECT_EQ(capacities, (std::vector<int>{8192, 16384, 32768, 65536}));
  EXPECT_EQ(a.GetAt(39999).utc, 1201439002u + 39999u);
  // Index 8192 is the first point added after the initial room was full.
  EXPECT_EQ(a.GetAt(8192).utc, 1201439002u + 8192u);
}

TEST(LogPoint72, WindowAndEquality) {
  LogPoint72Array a;
  EXPECT_EQ(a.GetCapacity(), 8192);
  EXPECT_GE(a.GetWindowEnd() - a.GetWindowStart(), LogPoint72Array::kWindowLength);
  const int64_t s = a.GetWindowStart(), e = a.GetWindowEnd();
  struct Case {
    const char* name;
    void (*change)(LogPoint72&);
    bool in;
  };
  // Each row changes one field of an accepted point. Longitude 180 is an edge that still counts as
  // inside; a time of 0 or of all one bits does not.
  const Case cases[] = {
      {"plain", [](LogPoint72&) {}, true},
      {"no fix", [](LogPoint72& p) { p.fix = 0; }, false},
      {"latitude", [](LogPoint72& p) { p.latitude = -90.5; }, false},
      {"longitude", [](LogPoint72& p) { p.longitude = 180.0; }, true},
      {"erased time", [](LogPoint72& p) { p.utc = 0xFFFFFFFFLL; }, false},
      {"zero time", [](LogPoint72& p) { p.utc = 0; }, false},
  };
  for (const Case& c : cases) {
    LogPoint72 p = InWindowPoint();
    c.change(p);
    EXPECT_EQ(p.IsInWindow(s, e), c.in) << c.name;
    EXPECT_EQ(a.Add(p, 7, 9), c.in) << c.name;
  }
  // Only the plain point and the one at longitude 180 were taken; Add stores nothing when it
  // returns false.
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetAt(0).flagA, 7);
  EXPECT_EQ(a.GetAt(0).flagB, 9);
  EXPECT_EQ(a.GetAt(5).utc, a.GetAt(0).utc);
  // A negative index answers with the first point: its longitude is 11.9, the second has 180.
  EXPECT_EQ(a.GetAt(-1).longitude, 11.9);

  LogPoint72 x = InWindowPoint(), y = InWindowPoint();
  y.pdop = 999;  // not compared
  y.flagA = 1;
  EXPECT_TRUE(x.Equals(y));
  EXPECT_FALSE(x.Differs(y));
  y.milliseconds = 5;
  EXPECT_TRUE(x.Differs(y));
  // Starting over from a copy leaves button as the sole difference.
  y = x;
  y.button = 1;
  EXPECT_FALSE(x.Equals(y));
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

TEST(MTKChunkReader, NoiseSectorsEndAndStayInBounds) {
  uint32_t seed = 777;
  auto next = [&seed] {
    // Unsigned arithmetic wraps, and the fixed seed gives the same noise on each run. The byte is
    // taken from the upper half because the low bits of such a generator repeat after short
    // cycles.
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  MtkDumpBuilder b;
  const uint32_t masks[] = {0, 0x3F, MtkDumpBuilder::kFullMask, 0x2000, 0x8007E000u};
  for (uint32_t mask : masks) {
    b.BeginSector(mask);
    std::vector<uint8_t> noise(b.Remaining());
    for (size_t i = 0; i < noise.size(); ++i) {
      const uint8_t r = next();
      // Out of 256 values, 20 give a star, 40 give 0xAA, 4 give 'W' and 8 give 0xBB; the rest draw
      // a second byte. Bytes that can end or open a record are thus far more frequent than in
      // plain noise.
      noise[i] = r < 20 ? '*' : r < 60 ? 0xAA : r < 64 ? 'W' : r < 72 ? 0xBB : next();
    }
    b.AddRaw(noise);
  }
  b.AppendTail(3000, 0x2A);  // a short last sector of stars
  std::FILE* f = testing::TempFileWith(b.Bytes());
  MTKLogList list;
  MTKChunkReader chunk(f);
  const int n = chunk.ReadAllToMTKLog(list);
  EXPECT_GT(n, 0);
  // The shortest possible record is a star and its checksum, two bytes, so more points than half
  // the dump's bytes would mean that some were read twice or from outside it.
  EXPECT_LE(n, static_cast<int>(b.Bytes().size() / 2));
  std::fclose(f);
}

}  // namespace
}  // namespace btd
