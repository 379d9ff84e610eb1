#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "LogTestFiles.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/TestData.h"
#include "log/LogImport.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "log/PlausibleFix.h"
#include "log/SectorNumbersText.h"
#include "log/TrackLogArray.h"

namespace btd {
namespace {

using fakes::MtkDumpBuilder;
using fakes::MtkPoint;
using fakes::MtkRecordEnd;
using fakes::SamplePoint;

constexpr uint32_t kBasicMask = 0x3F;  // UTC, VALID, LAT, LON, HEIGHT, SPEED

struct Decoded {
  MTKLogList list;
  int added = 0;
};

// Decodes the bytes as a dump file into a fresh list.
void DecodeToList(const std::vector<uint8_t>& bytes, Decoded& out) {
  std::FILE* f = testing::TempFileWith(bytes);
  ASSERT_NE(f, nullptr);
  MTKDumpReader reader(f, 0);
  out.added = reader.ReadAllToMTKLog(out.list);
  std::fclose(f);
}

int DecodeToTrackLog(const std::vector<uint8_t>& bytes, TrackLogArray& array) {
  std::FILE* f = testing::TempFileWith(bytes);
  if (!f) {
    return -1;
  }
  MTKDumpReader reader(f, 0);
  int n = reader.ReadAllToTrackLog(array);
  std::fclose(f);
  return n;
}

void ExpectSamePoint(const CMTKLog& got, const MtkPoint& want, uint32_t mask, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(got.GetUtc(), (mask & 1) ? want.utc : 0u);
  EXPECT_EQ(got.GetValid(), (mask & 2) ? want.valid : 0);
  EXPECT_EQ(got.GetLatitude(), (mask & 4) ? want.lat : 0.0);
  EXPECT_EQ(got.GetLongitude(), (mask & 8) ? want.lon : 0.0);
  EXPECT_EQ(got.GetHeight(), (mask & 0x10) ? want.height : 0.0f);
  EXPECT_EQ(got.GetSpeed(), (mask & 0x20) ? want.speed : 0.0f);
  EXPECT_EQ(got.GetHeading(), (mask & 0x40) ? want.heading : 0.0f);
  EXPECT_EQ(got.GetDsta(), (mask & 0x80) ? want.dsta : 0);
  EXPECT_EQ(got.GetDage(), (mask & 0x100) ? want.dage : 0.0f);
  EXPECT_DOUBLE_EQ(got.GetPdop(), (mask & 0x200) ? want.pdop / 100.0 : 0.0);
  EXPECT_DOUBLE_EQ(got.GetHdop(), (mask & 0x400) ? want.hdop / 100.0 : 0.0);
  EXPECT_DOUBLE_EQ(got.GetVdop(), (mask & 0x800) ? want.vdop / 100.0 : 0.0);
  EXPECT_EQ(got.GetNsat(), (mask & 0x1000) ? want.nsat : 0);
  EXPECT_EQ(got.GetRcr(), (mask & 0x20000) ? want.rcr : 0);
  EXPECT_EQ(got.GetMillisecond(), (mask & 0x40000) ? want.ms : 0);
  EXPECT_EQ(got.GetDistance(), (mask & 0x80000) ? want.distance : 0.0);
  if (mask & 0x2000) {
    ASSERT_GE(got.GetSatelliteCount(), static_cast<int>(want.sats.size()));
    for (size_t i = 0; i < want.sats.size(); ++i) {
      const MTKSatInfo& s = got.GetSatellite(static_cast<int>(i));
      EXPECT_EQ(s.id & 0xFF, want.sats[i].prn);
      EXPECT_EQ((s.id & CMTKLog::kSatUsedInFix) != 0, want.sats[i].used != 0);
      EXPECT_EQ(s.elevation, (mask & 0x4000) ? want.sats[i].elevation : 0);
      EXPECT_EQ(s.azimuth, (mask & 0x8000) ? want.sats[i].azimuth : 0);
      EXPECT_EQ(s.snr, (mask & 0x10000) ? want.sats[i].snr : 0);
    }
  }
}

TEST(MTKDumpReader, TwoSectorsWithDifferentMasks) {
  MtkDumpBuilder b;
  std::vector<MtkPoint> first, second;
  b.BeginSector(kBasicMask);
  for (int i = 0; i < 40; ++i) {
    first.push_back(SamplePoint(i, 0));
    ASSERT_TRUE(b.AddPoint(first.back()));
  }
  b.BeginSector(MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 40; ++i) {
    second.push_back(SamplePoint(100 + i, i % 13));
    ASSERT_TRUE(b.AddPoint(second.back()));
  }
  Decoded d;
  DecodeToList(b.Bytes(), d);
  ASSERT_EQ(d.added, 80);
  ASSERT_EQ(d.list.GetCount(), 80);
  for (int i = 0; i < 40; ++i) {
    ExpectSamePoint(d.list.GetAt(i), first[i], kBasicMask, "first sector");
    ExpectSamePoint(d.list.GetAt(40 + i), second[i], MtkDumpBuilder::kFullMask, "second sector");
    // NSAT reserved the entries in view; the satellite block filled them.
    EXPECT_EQ(d.list.GetAt(40 + i).GetSatelliteCount(), i % 13);
  }
}

// Enough satellites to fill several of the list's satellite blocks, and enough points to grow the
// list past its first room: every point keeps its own satellites through both, and through a move
// of the whole list.
TEST(MTKDumpReader, SatellitesSurviveGrowthAndAMoveOfTheList) {
  MtkDumpBuilder b;
  std::vector<MtkPoint> want;
  for (int sector = 0; sector < 40; ++sector) {
    b.BeginSector(MtkDumpBuilder::kFullMask);
    for (;;) {
      MtkPoint pt = SamplePoint(static_cast<int>(want.size()), 6 + static_cast<int>(want.size() % 27));
      if (!b.AddPoint(pt)) {
        break;
      }
      want.push_back(pt);
    }
  }
  size_t sats = 0;
  for (const MtkPoint& pt : want) {
    sats += pt.sats.size();
  }
  ASSERT_GT(sats, 2u * 65536);
  Decoded d;
  DecodeToList(b.Bytes(), d);
  ASSERT_EQ(d.added, static_cast<int>(want.size()));
  MTKLogList moved(std::move(d.list));
  EXPECT_EQ(d.list.GetCount(), 0);
  ASSERT_EQ(moved.GetCount(), static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(moved.GetAt(static_cast<int>(i)).GetSatelliteCount(), static_cast<int>(want[i].sats.size())) << i;
    ExpectSamePoint(moved.GetAt(static_cast<int>(i)), want[i], MtkDumpBuilder::kFullMask, "moved list");
  }
  // Appending past the reserved room moves the points, not their satellites.
  MTKLogList small;
  ASSERT_TRUE(small.Reserve(3));
  for (size_t i = 0; i < 20000; ++i) {
    ASSERT_TRUE(small.Add(moved.GetAt(static_cast<int>(i % want.size()))));
  }
  EXPECT_GE(small.GetCapacity(), 20000);
  for (size_t i = 0; i < 20000; ++i) {
    ExpectSamePoint(small.GetAt(static_cast<int>(i)), want[i % want.size()], MtkDumpBuilder::kFullMask, "grown");
  }
}

TEST(MTKDumpReader, BasicMaskRecordsAre32Bytes) {
  MtkDumpBuilder b;
  b.BeginSector(kBasicMask);
  ASSERT_EQ(b.Position(), 512u);
  ASSERT_TRUE(b.AddPoint(SamplePoint(0, 0)));
  EXPECT_EQ(b.Position(), 512u + 32);
  EXPECT_EQ(MtkDumpBuilder::EncodeFields(kBasicMask, SamplePoint(0, 0)).size(), 30u);
  // Fill the sector to the last byte with 32-byte records: every one must come back.
  int n = 1;
  while (b.AddPoint(SamplePoint(n, 0))) {
    ++n;
  }
  EXPECT_EQ(b.Remaining(), 0u);
  Decoded d;
  DecodeToList(b.Bytes(), d);
  EXPECT_EQ(d.added, (65536 - 512) / 32);
  EXPECT_EQ(d.added, n);
  EXPECT_EQ(d.list.GetAt(n - 1).GetUtc(), SamplePoint(n - 1, 0).utc);
}

TEST(MTKDumpReader, SettingsRecordChangesTheMaskForTheRestOfTheSector) {
  const uint32_t second = 0x1 | 0x4 | 0x8 | (1u << 17);  // UTC, LAT, LON, RCR
  MtkDumpBuilder b;
  b.BeginSector(kBasicMask);
  b.AddPoint(SamplePoint(0, 0));
  b.AddSetting(7, 0x0104);
  b.AddPoint(SamplePoint(1, 0));
  b.AddSetting(2, second);
  b.AddPoint(SamplePoint(2, 0));
  b.AddPoint(SamplePoint(3, 0));
  b.BeginSector(kBasicMask);  // the header mask again
  b.AddPoint(SamplePoint(4, 0));
  Decoded d;
  DecodeToList(b.Bytes(), d);
  ASSERT_EQ(d.added, 5);
  ExpectSamePoint(d.list.GetAt(0), SamplePoint(0, 0), kBasicMask, "before");
  ExpectSamePoint(d.list.GetAt(1), SamplePoint(1, 0), kBasicMask, "after log mode");
  ExpectSamePoint(d.list.GetAt(2), SamplePoint(2, 0), second, "after mask change");
  ExpectSamePoint(d.list.GetAt(3), SamplePoint(3, 0), second, "after mask change");
  ExpectSamePoint(d.list.GetAt(4), SamplePoint(4, 0), kBasicMask, "next sector");
}

TEST(MTKDumpReader, SettingsOfOtherTypesAreKeptNotUsed) {
  MtkDumpBuilder b;
  b.BeginSector(kBasicMask, 0x0106, 11, 22, 33);
  b.AddSetting(3, 0x01020304);
  b.AddSetting(5, 0x0A0B0C0D);
  b.AddSetting(6, 0x00009876);
  b.AddSetting(7, 0x00000104);
  b.AddSetting(9, 0xFFFFFFFF);
  b.AddPoint(SamplePoint(0, 0));
  std::FILE* f = testing::TempFileWith(b.Bytes());
  MTKDumpReader reader(f, 0);
  MTKLogList list;
  EXPECT_EQ(reader.ReadAllToMTKLog(list), 1);
  EXPECT_EQ(reader.GetFormatMask(), kBasicMask);
  EXPECT_EQ(reader.GetSetting(0), 0x01020304u);
  EXPECT_EQ(reader.GetSetting(1), 22u);
  EXPECT_EQ(reader.GetSetting(2), 0x0A0B0C0Du);
  EXPECT_EQ(reader.GetSetting16(), 0x9876);
  EXPECT_EQ(reader.GetLogMode(), 0x0104);
  std::fclose(f);
}

// A sector whose marker differs in one byte is left out and the log goes on behind it; an erased one
// ends a log that never wrapped, and the written sector behind it is told as left out.
TEST(MTKDumpReader, ADamagedSectorIsLeftOutAndAnErasedOneEndsTheLog) {
  MtkDumpBuilder b;
  for (int s = 0; s < 3; ++s) {
    b.BeginSector(kBasicMask);
    for (int i = 0; i < 10; ++i) {
      b.AddPoint(SamplePoint(s * 10 + i, 0));
    }
  }
  Decoded whole;
  DecodeToList(b.Bytes(), whole);
  EXPECT_EQ(whole.added, 30);

  struct Case {
    const char* what;
    size_t at;      // offset of the bytes changed
    size_t length;  // how many
    uint8_t value;
    std::vector<int> sectors;  // whose points are read, in order
    std::vector<int> leftOut;
  };
  const Case cases[] = {
      {"the second sector's marker damaged", 0x10000 + 508 + 2, 1, 0xBA, {0, 2}, {1}},
      {"the first sector's marker damaged", 508, 1, 0xBA, {1, 2}, {0}},
      {"the last sector's marker damaged", 0x20000 + 509, 1, 0x00, {0, 1}, {2}},
      {"the second sector erased", 0x10000, 0x10000, 0xFF, {0}, {2}},
      {"the last sector erased", 0x20000, 0x10000, 0xFF, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = b.Bytes();
    std::memset(bytes.data() + c.at, c.value, c.length);
    std::FILE* f = testing::TempFileWith(bytes);
    ASSERT_NE(f, nullptr);
    MTKDumpReader reader(f, 0);
    MTKLogList list;
    ASSERT_EQ(reader.ReadAllToMTKLog(list), static_cast<int>(c.sectors.size()) * 10);
    for (size_t k = 0; k < c.sectors.size(); ++k) {
      for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list.GetAt(static_cast<int>(k) * 10 + i).GetUtc(), SamplePoint(c.sectors[k] * 10 + i, 0).utc);
      }
    }
    EXPECT_EQ(reader.LeftOutSectors(), c.leftOut);
    std::fclose(f);
  }
}

// A rest too short for a sector's header and marker decodes nothing; a longer one is a cut sector.
TEST(MTKDumpReader, ARestWithoutHeaderAndMarkerIsIgnored) {
  MtkDumpBuilder b;
  for (int s = 0; s < 3; ++s) {
    b.BeginSector(kBasicMask);
    b.AddPoint(SamplePoint(s, 0));
  }
  // A fourth, truncated sector: 100 bytes of a valid-looking header start.
  std::vector<uint8_t> bytes = b.Bytes();
  bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().begin() + 100);
  ASSERT_EQ(bytes.size(), 65536u * 3 + 100);
  Decoded d;
  DecodeToList(bytes, d);
  EXPECT_EQ(d.added, 3);

  Decoded cut;
  DecodeToList(std::vector<uint8_t>(b.Bytes().begin(), b.Bytes().begin() + 65535), cut);
  EXPECT_EQ(cut.added, 1);
  Decoded noMarker;
  DecodeToList(std::vector<uint8_t>(b.Bytes().begin(), b.Bytes().begin() + 511), noMarker);
  EXPECT_EQ(noMarker.added, 0);
}

// A cut last sector gives the records that end before the cut, checksum byte included. Each sector
// here holds three 32-byte records from offset 512 (30 bytes of fields, '*', checksum); the first
// sector's bytes stay in the decoder's buffer when the cut second one is read, and must not count.
TEST(MTKDumpReader, ACutLastSectorGivesTheRecordsBeforeTheCut) {
  MtkDumpBuilder b;
  std::vector<MtkPoint> want;
  for (int s = 0; s < 2; ++s) {
    b.BeginSector(kBasicMask);
    for (int k = 0; k < 3; ++k) {
      want.push_back(SamplePoint(s * 3 + k, 0));
      ASSERT_TRUE(b.AddPoint(want.back()));
    }
  }
  struct Case {
    size_t cutInSecond;  // bytes of the second sector kept
    int points;
  } cases[] = {{65536, 6},    {65535, 6},    {512 + 96, 6}, {512 + 95, 5}, {512 + 64, 5}, {512 + 63, 4}, {512 + 62, 4},
               {512 + 32, 4}, {512 + 31, 3}, {512 + 30, 3}, {512, 3},      {511, 3},      {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutInSecond);
    const std::vector<uint8_t> bytes(b.Bytes().begin(), b.Bytes().begin() + 65536 + c.cutInSecond);
    Decoded d;
    DecodeToList(bytes, d);
    ASSERT_EQ(d.added, c.points);
    for (int i = 0; i < c.points; ++i) {
      ExpectSamePoint(d.list.GetAt(i), want[i], kBasicMask, "kept");
    }
    TrackLogArray array(false);
    EXPECT_EQ(DecodeToTrackLog(bytes, array), c.points);
  }
}

TEST(MTKDumpReader, VendorRecords) {
  MtkDumpBuilder b;
  b.BeginSector(kBasicMask);
  b.AddPoint(SamplePoint(0, 0));
  b.AddGSensor("+012", "-003", "+256");
  b.AddVendor('P', 16);
  b.AddPoint(SamplePoint(1, 0));
  b.AddVendor('U', 16);
  b.AddVendor('X', 46);
  b.AddPoint(SamplePoint(2, 0));
  b.AddGSensor("0x1-", "9 9 ", "++-7");
  b.BeginSector(kBasicMask);
  b.AddGSensor("+100", "+100", "+100");  // before the sector's first point: dropped
  b.AddPoint(SamplePoint(3, 0));
  Decoded d;
  DecodeToList(b.Bytes(), d);
  ASSERT_EQ(d.added, 4);
  const CMTKLog& p0 = d.list.GetAt(0);
  EXPECT_EQ(p0.GetGSensorX(), 12);
  EXPECT_EQ(p0.GetGSensorY(), -3);
  EXPECT_EQ(p0.GetGSensorZ(), 256);
  EXPECT_EQ(d.list.GetAt(1).GetGSensorX(), 0);
  ExpectSamePoint(d.list.GetAt(1), SamplePoint(1, 0), kBasicMask, "after P");
  ExpectSamePoint(d.list.GetAt(2), SamplePoint(2, 0), kBasicMask, "after U and a 46-byte record");
  EXPECT_EQ(d.list.GetAt(2).GetGSensorX(), -1);
  EXPECT_EQ(d.list.GetAt(2).GetGSensorY(), 99);
  EXPECT_EQ(d.list.GetAt(2).GetGSensorZ(), -7);
  EXPECT_EQ(d.list.GetAt(3).GetGSensorX(), 0);
  EXPECT_EQ(d.list.GetAt(3).GetGSensorZ(), 0);
}

TEST(MTKDumpReader, ChecksumRules) {
  const MtkPoint p = SamplePoint(5, 0);
  const std::vector<uint8_t> fields = MtkDumpBuilder::EncodeFields(kBasicMask, p);
  const uint8_t fieldsXor = MtkDumpBuilder::Xor(fields, fields.size());
  const uint8_t stray1 = 0x5C, stray2 = 0x33;
  struct Case {
    const char* name;
    MtkRecordEnd end;
    bool accepted;
  };
  const Case cases[] = {
      {"star at once, right sum", {{}, fieldsXor, {}}, true},
      {"star at once, wrong sum", {{}, static_cast<uint8_t>(fieldsXor ^ 0xFF), {}}, true},
      {"one stray, sum of the fields", {{stray1}, fieldsXor, {}}, true},
      {"one stray, sum with the stray", {{stray1}, static_cast<uint8_t>(fieldsXor ^ stray1), {}}, false},
      {"two strays, sum with the first", {{stray1, stray2}, static_cast<uint8_t>(fieldsXor ^ stray1), {}}, true},
      {"two strays, sum with both", {{stray1, stray2}, static_cast<uint8_t>(fieldsXor ^ stray1 ^ stray2), {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MtkDumpBuilder b;
    b.BeginSector(kBasicMask);
    b.AddPoint(SamplePoint(1, 0));
    b.AddPoint(p, c.end);
    b.AddPoint(SamplePoint(9, 0));  // decoding goes on after a dropped record
    Decoded d;
    DecodeToList(b.Bytes(), d);
    ASSERT_EQ(d.added, c.accepted ? 3 : 2);
    EXPECT_EQ(d.list.GetAt(0).GetUtc(), SamplePoint(1, 0).utc);
    if (c.accepted) {
      ExpectSamePoint(d.list.GetAt(1), p, kBasicMask, "middle");
    }
    EXPECT_EQ(d.list.GetAt(d.added - 1).GetUtc(), SamplePoint(9, 0).utc);
  }
}

// The search for a record's end passes bytes that cannot end it a word at a time: an end after any
// number of stray bytes (erased flash or field-like bytes), at any alignment, is still found.
TEST(MTKDumpReader, AnEndAfterStrayBytesIsFoundAtEveryAlignment) {
  const MtkPoint p = SamplePoint(5, 0);
  const std::vector<uint8_t> fields = MtkDumpBuilder::EncodeFields(kBasicMask, p);
  for (const uint8_t strayByte : {uint8_t{0xFF}, uint8_t{0x2B}, uint8_t{0xAB}}) {
    for (size_t strays = 1; strays <= 25; ++strays) {
      SCOPED_TRACE(::testing::Message() << strays << " strays of " << int{strayByte});
      MtkRecordEnd end;
      end.stray.assign(strays, strayByte);
      // The sum is of every byte before the last one ahead of the '*'.
      std::vector<uint8_t> summed = fields;
      summed.insert(summed.end(), end.stray.begin(), end.stray.end() - 1);
      end.checksum = MtkDumpBuilder::Xor(summed, summed.size());
      MtkDumpBuilder b;
      b.BeginSector(kBasicMask);
      b.AddPoint(SamplePoint(1, 0));
      b.AddPoint(p, end);
      b.AddPoint(SamplePoint(9, 0));
      Decoded d;
      DecodeToList(b.Bytes(), d);
      ASSERT_EQ(d.added, 3);
      ExpectSamePoint(d.list.GetAt(1), p, kBasicMask, "after the strays");
      EXPECT_EQ(d.list.GetAt(2).GetUtc(), SamplePoint(9, 0).utc);
    }
  }
}

TEST(MTKDumpReader, SatelliteCount255IsNoSatellites) {
  const uint32_t mask = kBasicMask | 0x1000 | 0x2000 | 0x4000 | (1u << 17);
  MtkDumpBuilder b;
  b.BeginSector(mask);
  MtkPoint none = SamplePoint(0, 0);
  none.rcr = 0x04;
  MtkRecordEnd end;
  end.satCountByte = 255;
  b.AddPoint(none, end);
  EXPECT_EQ(b.Position(), 512u + 30 + 2 + 4 + 2 + 2);
  b.AddPoint(SamplePoint(1, 3));
  Decoded d;
  DecodeToList(b.Bytes(), d);
  ASSERT_EQ(d.added, 2);
  EXPECT_EQ(d.list.GetAt(0).GetSatelliteCount(), 0);
  EXPECT_EQ(d.list.GetAt(0).GetRcr(), 0x04);
  ExpectSamePoint(d.list.GetAt(1), SamplePoint(1, 3), mask, "after");
  WideString text;
  ASSERT_TRUE(d.list.GetAt(1).FormatSatelliteList(text, true, true, false, false));
  EXPECT_EQ(text.str(), u"#02-05;#05-16;08-27");
}

TEST(MTKDumpReader, TruncatedRecordAtTheSectorEndIsDropped) {
  MtkDumpBuilder b;
  b.BeginSector(MtkDumpBuilder::kFullMask);
  int n = 0;
  while (b.AddPoint(SamplePoint(n, 12))) {
    ++n;
  }
  // Less room than a record needs: write the start of one that runs past the end, no '*' anywhere.
  std::vector<uint8_t> part = MtkDumpBuilder::EncodeFields(MtkDumpBuilder::kFullMask, SamplePoint(n, 12));
  for (uint8_t& c : part) {
    if (c == '*' || c == 0xAA) {
      c = 0x11;
    }
  }
  part.resize(b.Remaining());
  ASSERT_TRUE(b.AddRaw(part));
  b.BeginSector(kBasicMask);
  b.AddPoint(SamplePoint(1000, 0));
  Decoded d;
  DecodeToList(b.Bytes(), d);
  EXPECT_EQ(d.added, n + 1);
  EXPECT_EQ(d.list.GetAt(n).GetUtc(), SamplePoint(1000, 0).utc);
}

TEST(MTKDumpReader, MaskWithoutFieldsAndStrayAaRunsStillMakeProgress) {
  struct Case {
    const char* name;
    uint32_t mask;
  };
  const Case cases[] = {{"no bits", 0},
                        {"satellite details without SID", 0x1C000},
                        {"only unknown high bits", 0x80F00000u},
                        {"basic", kBasicMask}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MtkDumpBuilder b;
    b.BeginSector(c.mask);
    // Runs of 0xAA that are no settings records, some '*', and erased flash after them.
    std::vector<uint8_t> junk(64, 0xAA);
    junk[20] = '*';
    junk[40] = 0x00;
    b.AddRaw(junk);
    b.AddRaw(std::vector<uint8_t>(200, 0xAA));
    b.BeginSector(kBasicMask);
    b.AddPoint(SamplePoint(7, 0));
    Decoded d;
    DecodeToList(b.Bytes(), d);  // returns: no stall on any of these
    ASSERT_GE(d.added, 1);
    EXPECT_EQ(d.list.GetAt(d.added - 1).GetUtc(), SamplePoint(7, 0).utc);
  }
  // A mask of no fields turns every "*" + byte into an empty point.
  MtkDumpBuilder b;
  b.BeginSector(0);
  b.AddRaw({'*', 0x00, '*', 0x00});
  Decoded d;
  DecodeToList(b.Bytes(), d);
  EXPECT_EQ(d.added, 2);
}

TEST(MTKDumpReader, TrackLogDecoderKeepsTheDownloadFields) {
  const uint32_t mask = MtkDumpBuilder::kFullMask;
  MtkDumpBuilder b;
  b.BeginSector(mask);
  MtkPoint noFix = SamplePoint(1, 5);
  noFix.valid = 0x0003;
  noFix.rcr = 0x0008;
  b.AddPoint(noFix);
  b.AddGSensor("+001", "-002", "+003");
  MtkPoint dgps = SamplePoint(2, 8);
  dgps.valid = 0x0004;
  dgps.rcr = 0x0005;
  b.AddPoint(dgps);
  TrackLogArray array(false);
  ASSERT_EQ(DecodeToTrackLog(b.Bytes(), array), 2);
  const TrackLogRecord& r0 = array.GetAt(0);
  EXPECT_EQ(r0.fix, 0u);
  EXPECT_EQ(r0.kind, TrackLogRecord::kButtonPoint);
  EXPECT_EQ(r0.temperature, 8.0f);
  EXPECT_EQ(r0.time, static_cast<int64_t>(noFix.utc));
  EXPECT_EQ(r0.latitude, noFix.lat);
  EXPECT_EQ(r0.longitude, noFix.lon);
  EXPECT_EQ(r0.height, noFix.height);
  EXPECT_EQ(r0.speed, noFix.speed);
  EXPECT_EQ(r0.heading, noFix.heading);
  EXPECT_EQ(r0.milliseconds, noFix.ms);
  EXPECT_EQ(r0.gsensorX, 1);
  EXPECT_EQ(r0.gsensorY, -2);
  EXPECT_EQ(r0.gsensorZ, 3);
  const TrackLogRecord& r1 = array.GetAt(1);
  EXPECT_EQ(r1.fix, 4u);
  EXPECT_EQ(r1.kind, TrackLogRecord::kTrackPoint);
  EXPECT_EQ(r1.temperature, 5.0f);
  EXPECT_EQ(r1.milliseconds, dgps.ms);
  EXPECT_EQ(r1.spare16, 0);

  // With the filter on the no-fix record is not taken.
  TrackLogArray filtered(true);
  EXPECT_EQ(DecodeToTrackLog(b.Bytes(), filtered), 1);
  EXPECT_EQ(filtered.GetAt(0).fix, 4u);
}

TEST(MTKDumpReader, LoadDumpFileRewindsAndAppends) {
  MtkDumpBuilder b;
  b.BeginSector(kBasicMask);
  for (int i = 0; i < 5; ++i) {
    b.AddPoint(SamplePoint(i, 0));
  }
  std::FILE* f = testing::TempFileWith(b.Bytes());  // left at its end
  MTKLogList list;
  EXPECT_EQ(list.LoadDumpFile(f), 5);
  EXPECT_EQ(list.LoadDumpFile(f), 5);
  EXPECT_EQ(list.GetCount(), 10);
  std::fclose(f);
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

// Noise shaped like records (stars, 0xAA runs, vendor words, settings records with odd masks): both
// readers must come back with what fits into the sectors, never reading past them.
TEST(MTKDumpReader, NoiseSectorsEndAndStayInBounds) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  fakes::MtkDumpBuilder b;
  const uint32_t masks[] = {0, 0x3F, fakes::MtkDumpBuilder::kFullMask, 0x2000, 0x7E000, 0xFFFFFFFFu, 0x1C000};
  for (uint32_t mask : masks) {
    b.BeginSector(mask);
    std::vector<uint8_t> noise(b.Remaining());
    for (size_t i = 0; i < noise.size(); ++i) {
      const uint8_t r = next();
      noise[i] = r < 20 ? '*' : r < 60 ? 0xAA : r < 64 ? 'W' : r < 66 ? 'Q' : r < 68 ? 'O' : r < 72 ? 0xBB : next();
    }
    b.AddRaw(noise);
  }
  const int sectors = static_cast<int>(std::size(masks));
  const int most = sectors * (65536 - 512) / 2;
  Decoded d;
  DecodeToList(b.Bytes(), d);
  EXPECT_GT(d.added, 0);
  EXPECT_LE(d.added, most);
  TrackLogArray array(false);
  const int records = DecodeToTrackLog(b.Bytes(), array);
  EXPECT_EQ(records, d.added);
}

// Damage to a sector that leaves its marker as it is.
enum class OtherDamage {
  kNone,
  kMaskZero,       // the header's format mask 0
  kMaskNoTime,     // 0x3E: the records read without their time
  kMaskWider,      // 0x7F: the records read with a field they do not hold
  kCountErased,    // a closed sector's record count erased (0xFFFF): its records are whole
  kRecordsZeroed,  // every byte of its records 0
  kHeadZeroed,     // its first 32 bytes 0
};

// Whether the records of a sector so damaged can still be read.
bool RecordsSurvive(OtherDamage d) { return d == OtherDamage::kNone || d == OtherDamage::kCountErased; }

// A sector of a wrap test: its points' times (UTC), its record count (0xFFFF: still open), or an erased
// sector. A damaged one holds its records behind a marker that differs in one byte; an erased one
// may hold the first cutHeader bytes of an open sector's header (a write cut off there).
struct OrderSector {
  std::vector<uint32_t> times;
  uint16_t count = 0xFFFF;
  bool erased = false;
  bool damaged = false;
  size_t cutHeader = 0;
  OtherDamage other = OtherDamage::kNone;
};

std::vector<uint8_t> OrderDump(const std::vector<OrderSector>& sectors) {
  MtkDumpBuilder b;
  MtkDumpBuilder open;
  open.BeginSector(kBasicMask);
  for (const OrderSector& sector : sectors) {
    if (sector.erased) {
      const size_t at = b.Bytes().size();
      b.AppendTail(MtkDumpBuilder::kSector);
      std::copy(open.Bytes().begin(), open.Bytes().begin() + static_cast<long>(sector.cutHeader),
                b.Bytes().begin() + static_cast<long>(at));
      continue;
    }
    b.BeginSector(kBasicMask);
    for (uint32_t t : sector.times) {
      MtkPoint p;
      p.utc = t;
      p.valid = 2;
      p.lat = 47.0;
      p.lon = 8.0;
      EXPECT_TRUE(b.AddPoint(p));
    }
    b.Poke(0, {static_cast<uint8_t>(sector.count), static_cast<uint8_t>(sector.count >> 8)});
    if (sector.damaged) {
      b.Poke(MTKDumpReader::kMarkerOffset + 1, {0xBA});
    }
    switch (sector.other) {
      case OtherDamage::kNone:
        break;
      case OtherDamage::kMaskZero:
        b.Poke(2, {0, 0, 0, 0});
        break;
      case OtherDamage::kMaskNoTime:
        b.Poke(2, {0x3E, 0, 0, 0});
        break;
      case OtherDamage::kMaskWider:
        b.Poke(2, {0x7F, 0, 0, 0});
        break;
      case OtherDamage::kCountErased:
        b.Poke(0, {0xFF, 0xFF});
        break;
      case OtherDamage::kRecordsZeroed:
        b.Poke(MTKDumpReader::kRecordsStart, std::vector<uint8_t>(sector.times.size() * 32, 0));
        break;
      case OtherDamage::kHeadZeroed:
        b.Poke(0, std::vector<uint8_t>(32, 0));
        break;
    }
    b.EndSector();
  }
  return b.Bytes();
}

// A log that has wrapped is decoded from the sector after the write position's on. Told by the logger,
// the write position names the newest sector; from the file alone the rule needs the write sector open
// (record count and end erased) and a closed sector after it, or a whole flash of closed sectors with
// a single step back in time that comes round to sector 0; in each case a plausible record after the
// seam is older than the last one before it. A logger that has come round to the flash's start may
// have erased sector 0 already: in a whole flash the log begins behind it, and the erased sector
// (which ends the decoding) comes last.
TEST(MTKDumpReader, AWrappedLogIsDecodedOldestSectorFirst) {
  constexpr uint32_t kT = 1714521600;  // 2024-05-01
  constexpr uint32_t k1974 = 126230400;
  constexpr uint32_t kDay = 86400;
  const std::vector<uint32_t> full(2032, kT);  // a sector filled to its end: 0xFE00 / 32 records
  auto fullFrom = [&full](uint32_t t) {
    std::vector<uint32_t> v = full;
    for (size_t i = 0; i < v.size(); ++i) {
      v[i] = t + static_cast<uint32_t>(i);
    }
    return v;
  };
  constexpr long long kS = MtkDumpBuilder::kSector;
  struct Case {
    const char* what;
    std::vector<OrderSector> sectors;
    std::vector<int> order;
    long long writePosition = 0;  // what the logger said it writes next; 0: not known (a file)
    size_t endsAt = 0;            // the log ends at this sector of the order (0: it holds them all)
  } cases[] = {
      {"wrapped, write position in sector 1",
       {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}}, {{kT}, 1}, {{kT + kDay}, 1}},
       {2, 3, 0, 1}},
      {"wrapped, the write sector still empty",
       {{{kT + 2 * kDay}, 1}, {{}}, {{kT}, 1}, {{kT + kDay}, 1}},
       {2, 3, 0, 1}},
      {"no record counts written: time going back is no wrap",
       {{{kT + 2 * kDay}}, {{kT + 3 * kDay}}, {{kT}}, {{kT + kDay}}},
       {0, 1, 2, 3}},
      {"the sector after the open one is open too", {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}}, {{kT}}}, {0, 1, 2}},
      {"not wrapped: the sector after the write position is erased",
       {{{kT}, 1}, {{kT + kDay}}, {{}, 0, true}, {{}, 0, true}},
       {0, 1, 2, 3}},
      {"not wrapped: every sector open, time going on", {{{kT}}, {{kT + kDay}}, {{kT + 2 * kDay}}}, {0, 1, 2}},
      {"not wrapped: the older sector follows a closed one",
       {{{kT + kDay}, 1}, {{kT}, 1}, {{kT + 2 * kDay}, 1}},
       {0, 1, 2}},
      {"the write sector just closed, the older lap after it: a whole flash",
       {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}, 1}, {{kT}, 1}, {{kT + kDay}, 1}},
       {2, 3, 0, 1}},
      {"the write sector just closed, the write position told",
       {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}, 1}, {{kT}, 1}, {{kT + kDay}, 1}},
       {2, 3, 0, 1},
       2 * kS},
      {"the write position tells a wrap that the file alone cannot: not a whole flash",
       {{{kT + 2 * kDay}, 1}, {{kT}, 1}, {{kT + kDay}, 1}},
       {1, 2, 0},
       kS},
      {"the write position at the last record of its sector",
       {{{kT + 2 * kDay}, 1}, {{kT}, 1}, {{kT + kDay}, 1}},
       {1, 2, 0},
       512 + 32},
      {"the write position's next sector newer: no wrap",
       {{{kT}, 1}, {{kT + kDay}, 1}, {{kT + 2 * kDay}, 1}},
       {0, 1, 2},
       kS},
      {"all closed, two steps back in time: a clock, no wrap",
       {{{kT + 2 * kDay}, 1}, {{kT}, 1}, {{kT + 3 * kDay}, 1}, {{kT + kDay}, 1}},
       {0, 1, 2, 3}},
      {"all closed, not coming round to sector 0 in time order: no wrap",
       {{{kT + kDay}, 1}, {{kT + 2 * kDay}, 1}, {{kT}, 1}, {{kT + 3 * kDay}, 1}},
       {0, 1, 2, 3}},
      {"all closed but not a whole flash: no wrap", {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}, 1}, {{kT}, 1}}, {0, 1, 2}},
      {"a whole flash with one open sector that ends full: no wrap",
       {{{kT + 2 * kDay}, 1}, {fullFrom(kT + 3 * kDay)}, {{kT}, 1}, {{kT + kDay}, 1}},
       {0, 1, 2, 3}},
      {"not wrapped: the open sector is full to its end", {{fullFrom(kT + kDay)}, {{kT}, 1}}, {0, 1}},
      {"a damaged record dated 1974 is no seam", {{{kT}, 1}, {{kT + kDay}}, {{k1974, kT + 2 * kDay}, 2}}, {0, 1, 2}},
      {"the damaged record is passed over: a wrap behind it",
       {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}}, {{k1974, kT}, 2}},
       {2, 0, 1}},
      // A logger that has wrapped erases the sector it is to write next: the records behind it follow.
      {"wrapped at the flash's start, the write sector erased: a whole flash",
       {{{}, 0, true}, {{kT}, 1}, {{kT + kDay}, 1}, {{kT + 2 * kDay}, 1}},
       {1, 2, 3, 0}},
      // A sector that cannot be read is left out of the sectors up to the write position told, and of a
      // wrapped log; it ends a log that never wrapped only beyond them.
      {"the write position told, a damaged sector before it: left out",
       {{{kT}, 1}, {{kT + kDay}, 1, false, true}, {{kT + 2 * kDay}}, {{}, 0, true}},
       {0, 1, 2, 3},
       2 * kS + 512 + 32},
      {"the write position told, a damaged sector behind it is left out, the log goes on",
       {{{kT}, 1}, {{kT + kDay}}, {{kT + 2 * kDay}, 1, false, true}, {{kT + 3 * kDay}, 1}},
       {0, 1, 2, 3},
       kS + 512 + 32},
      {"the write position told, an erased sector behind it ends the log",
       {{{kT}, 1}, {{kT + kDay}}, {{}, 0, true}, {{kT + 3 * kDay}, 1}},
       {0, 1, 2, 3},
       kS + 512 + 32,
       2},
      {"a damaged sector and no write position: left out, the log goes on",
       {{{kT}, 1}, {{kT + kDay}, 1, false, true}, {{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}}},
       {0, 1, 2, 3}},
      // Damage that leaves the marker: the sector that shows no record is passed over to the one behind.
      {"the open write sector followed by a sector whose records are lost, then the older lap",
       {{{kT + 2 * kDay}, 1},
        {{kT + 3 * kDay}},
        {{kT}, 1, false, false, 0, OtherDamage::kRecordsZeroed},
        {{kT + kDay}, 1}},
       {2, 3, 0, 1}},
      {"the open write sector followed by a sector of mask 0, then the older lap",
       {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}}, {{kT}, 1, false, false, 0, OtherDamage::kMaskZero}, {{kT + kDay}, 1}},
       {2, 3, 0, 1}},
      {"the write position told, the write sector just closed, a damaged sector in the older lap",
       {{{kT + 2 * kDay}, 1}, {{kT + 3 * kDay}, 1}, {{kT}, 1}, {{kT + kDay}, 1, false, true}},
       {2, 3, 0, 1},
       2 * kS},
      {"the write sector just closed, damaged sectors in the older lap of a whole flash",
       {{{kT + 5 * kDay}, 1},
        {{kT + 6 * kDay}, 1},
        {{kT + 7 * kDay}, 1},
        {{kT}, 1},
        {{kT + kDay}, 1, false, true},
        {{kT + 2 * kDay}, 1},
        {{kT + 3 * kDay}, 1, false, true},
        {{kT + 4 * kDay}, 1}},
       {3, 4, 5, 6, 7, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = OrderDump(c.sectors);
    std::FILE* f = testing::TempFileWith(bytes);
    ASSERT_NE(f, nullptr);
    MTKDumpReader reader(f, 0);
    reader.SetWritePosition(c.writePosition);
    std::vector<long long> expected;
    for (int n : c.order) {
      expected.push_back(static_cast<long long>(n) * MtkDumpBuilder::kSector);
    }
    EXPECT_EQ(reader.LogOrder(), expected) << c.what;
    // Both decoders follow it.
    TrackLogArray records(false);
    MTKDumpReader again(f, 0);
    again.SetWritePosition(c.writePosition);
    again.ReadAllToTrackLog(records);
    // Left out: the damaged sectors, and those with records behind the log's end.
    std::vector<int> leftOut;
    for (size_t i = 0; i < c.order.size(); ++i) {
      const OrderSector& sector = c.sectors[static_cast<size_t>(c.order[i])];
      if (sector.damaged || (c.endsAt > 0 && i > c.endsAt && !sector.times.empty())) {
        leftOut.push_back(c.order[i]);
      }
    }
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(again.LeftOutSectors(), leftOut) << c.what;
    MTKLogList list;
    MTKDumpReader third(f, 0);
    third.SetWritePosition(c.writePosition);
    third.ReadAllToMTKLog(list);
    // The records of the sectors in order, those of a damaged one left out. A damaged sector's header
    // may make records of no time out of its bytes: only the plausible ones are of the log.
    const int64_t now = PlausibleNowUtc();
    std::vector<int64_t> times, listTimes;
    for (size_t i = 0; i < (c.endsAt > 0 ? c.endsAt : c.order.size()); ++i) {
      const OrderSector& sector = c.sectors[static_cast<size_t>(c.order[i])];
      for (uint32_t t : sector.times) {
        if (!sector.damaged && RecordsSurvive(sector.other) && IsPlausibleFix(t, 47.0, 8.0, now)) {
          times.push_back(t);
        }
      }
    }
    for (int i = 0; i < records.GetCount(); ++i) {
      if (IsPlausibleLogRecord(records.GetAt(i), now)) {
        listTimes.push_back(records.GetAt(i).time);
      }
    }
    EXPECT_EQ(listTimes, times) << c.what;
    listTimes.clear();
    for (int i = 0; i < list.GetCount(); ++i) {
      if (IsPlausibleLogPoint(list.GetAt(i), now)) {
        listTimes.push_back(list.GetAt(i).GetUtc());
      }
    }
    EXPECT_EQ(listTimes, times) << c.what;
    std::fclose(f);
  }
}

// The times and latitudes a decoder gives, record after record.
std::vector<std::pair<int64_t, double>> OrderTestRecords(const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<int64_t, double>> out;
  std::FILE* f = testing::TempFileWith(bytes);
  if (f == nullptr) {
    return out;
  }
  TrackLogArray records(false);
  {
    MTKDumpReader reader(f, 0);
    reader.ReadAllToTrackLog(records);
  }
  std::fclose(f);
  // A damaged header may make records of no time or place out of a sector's bytes: they are no fixes.
  const int64_t now = PlausibleNowUtc();
  for (int i = 0; i < records.GetCount(); ++i) {
    if (IsPlausibleLogRecord(records.GetAt(i), now)) {
      out.emplace_back(records.GetAt(i).time, records.GetAt(i).latitude);
    }
  }
  return out;
}

// A wrapped logger erases the sector it is to write next: wherever that sector stands, on flashes of
// 1, 2 and 4 MiB, the older lap behind it comes first and the erased sector last, and the file gives
// every record as the same sectors laid out in time order do. A write sector that holds only the
// start of its header (a write cut off) is the seam as an erased one is. A sector of the older lap
// whose marker is damaged is left out, next to the seam, in the middle of the lap or at its end, and
// the rest of the log is read. An erased or damaged sector still ends a log that never wrapped, and
// an erased one followed by a sector that does not go back in time.
TEST(MTKDumpReader, AnErasedWriteSectorIsTheSeamWhereverItStands) {
  constexpr uint32_t kT = 1714521600;  // 2024-05-01
  constexpr uint32_t kDay = 86400;
  constexpr int kPerSector = 3;
  // Sector n holds the records of day rank[n]; -1: erased.
  struct Case {
    std::string what;
    std::vector<int> rank;
    std::vector<int> timeOrder;  // the sectors whose records the log holds, oldest first
    bool secondOpen = false;     // sector 1 is open (its count unset)
    int damaged = -1;            // a sector whose marker differs in one byte
    size_t cutHeader = 0;        // the erased sector holds the first bytes of a header
    int otherAt = -1;            // a sector damaged as other says, its marker whole
    OtherDamage other = OtherDamage::kNone;
  };
  const auto wrapped = [](int sectors, int erased) {
    Case c{std::to_string(sectors / 16) + " MiB, write sector " + std::to_string(erased) + " erased", {}, {}};
    for (int n = 0; n < sectors; ++n) {
      c.rank.push_back(n == erased ? -1 : (n - erased - 1 + sectors) % sectors);
    }
    for (int r = 0; r < sectors - 1; ++r) {
      c.timeOrder.push_back((erased + 1 + r) % sectors);
    }
    return c;
  };
  std::vector<Case> cases;
  for (const int sectors : {16, 32, 64}) {
    for (const int erased : {0, 1, sectors / 2, sectors - 1}) {
      cases.push_back(wrapped(sectors, erased));
    }
    // A damaged sector of the older lap: next to the seam, in its middle, its last.
    const int erased = sectors / 4;
    for (const int damaged : {erased + 1, (erased + sectors) / 2, sectors - 1}) {
      Case c = wrapped(sectors, erased);
      c.what += ", sector " + std::to_string(damaged) + " damaged";
      c.damaged = damaged;
      c.timeOrder.erase(std::find(c.timeOrder.begin(), c.timeOrder.end(), damaged));
      cases.push_back(c);
    }
  }
  for (const int erased : {0, 1, 16}) {
    for (const size_t bytes : {3, 64, 508}) {
      Case c = wrapped(32, erased);
      c.what += ", its header cut after " + std::to_string(bytes) + " bytes";
      c.cutHeader = bytes;
      cases.push_back(c);
    }
  }
  {
    Case never{"never wrapped: erased after its last sector", std::vector<int>(16, -1), {}};
    for (int n = 0; n < 5; ++n) {
      never.rank[static_cast<size_t>(n)] = n;
      never.timeOrder.push_back(n);
    }
    cases.push_back(never);
    Case damaged = never;
    damaged.what = "never wrapped: a damaged sector after its last, erased ones behind it";
    damaged.rank[5] = 5;
    damaged.damaged = 5;
    cases.push_back(damaged);
  }
  // A sector 0 that cannot be read, wherever the erased write sector stands: the seam is the erased one.
  for (const int sectors : {16, 32, 64}) {
    for (const int erased : {1, 5, sectors / 2, sectors - 1}) {
      Case c = wrapped(sectors, erased);
      c.what += ", sector 0 damaged";
      c.damaged = 0;
      c.timeOrder.erase(std::find(c.timeOrder.begin(), c.timeOrder.end(), 0));
      cases.push_back(c);
    }
  }
  // Damage other than the marker in the sector right after the erased write sector: the older lap is
  // found behind it.
  const std::pair<OtherDamage, const char*> others[] = {
      {OtherDamage::kMaskZero, "its format mask 0"},       {OtherDamage::kMaskNoTime, "its format mask 0x3E"},
      {OtherDamage::kMaskWider, "its format mask 0x7F"},   {OtherDamage::kCountErased, "its count erased"},
      {OtherDamage::kRecordsZeroed, "its records zeroed"}, {OtherDamage::kHeadZeroed, "its first 32 bytes zeroed"},
  };
  for (const auto& [other, how] : others) {
    for (const auto& [sectors, erased] : {std::pair{32, 5}, std::pair{32, 16}, std::pair{16, 0}, std::pair{16, 15}}) {
      if (erased == 0 && other == OtherDamage::kCountErased) {
        continue;  // an erased sector 0 before an open one ends the log (a row below)
      }
      Case c = wrapped(sectors, erased);
      c.otherAt = (erased + 1) % sectors;
      c.other = other;
      c.what += ", the next sector damaged: " + std::string(how);
      cases.push_back(c);
    }
  }
  {
    Case c = wrapped(16, 15);
    c.what = "no visible seam: the erased write sector the last, sector 2 damaged";
    c.damaged = 2;
    c.timeOrder.erase(std::find(c.timeOrder.begin(), c.timeOrder.end(), 2));
    cases.push_back(c);
  }
  {
    Case c{"never wrapped: sectors 0-9 written, sector 4 damaged", std::vector<int>(16, -1), {}};
    for (int n = 0; n < 10; ++n) {
      c.rank[static_cast<size_t>(n)] = n;
      if (n != 4) {
        c.timeOrder.push_back(n);
      }
    }
    c.damaged = 4;
    cases.push_back(c);
  }
  {
    Case c{"a whole flash in time order, every sector closed, sector 20 damaged", {}, {}};
    for (int n = 0; n < 32; ++n) {
      c.rank.push_back(n);
      if (n != 20) {
        c.timeOrder.push_back(n);
      }
    }
    c.damaged = 20;
    cases.push_back(c);
  }
  {
    Case c{"sector 0 closed and damaged, sector 1 begun", std::vector<int>(16, -1), {1}, true, 0};
    c.rank[0] = 0;
    c.rank[1] = 1;
    cases.push_back(c);
  }
  cases.push_back({"the sector after the erased one goes on in time", {0, 1, 2, -1, 3, 4, 5, 6}, {0, 1, 2}});
  cases.push_back({"the sector after the erased one at 0 is open", {-1, 0, 1, 2}, {}, true});
  cases.push_back({"never wrapped: a damaged sector, the sector after it going on in time",
                   {0, 1, 2, 3, 4, 5, 6, 7},
                   {0, 1, 2, 4, 5, 6, 7},
                   false,
                   3});
  const auto sectorOf = [&](int rank, bool closed) {
    OrderSector s;
    if (rank < 0) {
      s.erased = true;
      return s;
    }
    for (int i = 0; i < kPerSector; ++i) {
      s.times.push_back(kT + static_cast<uint32_t>(rank) * kDay + static_cast<uint32_t>(i));
    }
    s.count = closed ? kPerSector : 0xFFFF;
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<OrderSector> flash;
    for (size_t n = 0; n < c.rank.size(); ++n) {
      flash.push_back(sectorOf(c.rank[n], !(c.secondOpen && n == 1)));
      flash.back().damaged = static_cast<int>(n) == c.damaged;
      flash.back().cutHeader = flash.back().erased ? c.cutHeader : 0;
      flash.back().other = static_cast<int>(n) == c.otherAt ? c.other : OtherDamage::kNone;
    }
    std::vector<OrderSector> inTime;
    for (int n : c.timeOrder) {
      inTime.push_back(flash[static_cast<size_t>(n)]);
    }
    const std::vector<uint8_t> bytes = OrderDump(flash);
    // The order: the sectors of the log (a damaged one in its place among them), then the rest in
    // file order behind the last of them.
    std::FILE* f = testing::TempFileWith(bytes);
    ASSERT_NE(f, nullptr);
    MTKDumpReader reader(f, 0);
    std::vector<long long> order = reader.LogOrder();
    std::fclose(f);
    ASSERT_EQ(order.size(), c.rank.size());
    order.erase(std::remove(order.begin(), order.end(), static_cast<long long>(c.damaged) * MtkDumpBuilder::kSector),
                order.end());
    for (size_t i = 0; i < c.timeOrder.size(); ++i) {
      EXPECT_EQ(order[i], static_cast<long long>(c.timeOrder[i]) * MtkDumpBuilder::kSector) << i;
    }
    const std::vector<std::pair<int64_t, double>> got = OrderTestRecords(bytes);
    // The records of the sectors in time order, those whose damage leaves them unreadable left out.
    std::vector<int64_t> times, gotTimes;
    for (int n : c.timeOrder) {
      if (n != c.otherAt || RecordsSurvive(c.other)) {
        for (uint32_t t : flash[static_cast<size_t>(n)].times) {
          times.push_back(t);
        }
      }
    }
    for (const auto& record : got) {
      gotTimes.push_back(record.first);
    }
    EXPECT_EQ(gotTimes, times);
    if (!inTime.empty()) {
      EXPECT_EQ(got, OrderTestRecords(OrderDump(inTime)));
    }
    // The list decoder follows the same order, and says whether records of the flash were left out.
    f = testing::TempFileWith(bytes);
    ASSERT_NE(f, nullptr);
    MTKLogList list;
    {
      MTKDumpReader listReader(f, 0);
      listReader.ReadAllToMTKLog(list);
      // Left out: the written sectors that are not read in the log.
      std::vector<int> leftOut;
      for (size_t n = 0; n < c.rank.size(); ++n) {
        if (c.rank[n] >= 0 &&
            std::find(c.timeOrder.begin(), c.timeOrder.end(), static_cast<int>(n)) == c.timeOrder.end()) {
          leftOut.push_back(static_cast<int>(n));
        }
      }
      EXPECT_EQ(listReader.LeftOutSectors(), leftOut);
      EXPECT_EQ(listReader.LeftOutRecords(), !leftOut.empty());
    }
    std::fclose(f);
    std::vector<int64_t> listTimes;
    for (int i = 0; i < list.GetCount(); ++i) {
      if (IsPlausibleLogPoint(list.GetAt(i), PlausibleNowUtc())) {
        listTimes.push_back(list.GetAt(i).GetUtc());
      }
    }
    EXPECT_EQ(listTimes, gotTimes);
  }
}

// The import's first look counts what a decode would give without keeping it: the same records and,
// among them, the same plausible fixes, sector by sector, on real, made-up and broken dumps.
TEST(MTKDumpReader, CountingASectorGivesWhatItsDecodeGives) {
  std::vector<uint8_t> sample;  // a real logger's, where the reference data is there
  if (const std::string real = testing::TestDataIfPresent("mtk/mtk_logger.bin"); !real.empty()) {
    std::ifstream in(real, std::ios::binary);
    sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample.empty());
  }
  MtkDumpBuilder mixed;  // masks with and without a position, changed inside a sector, odd fixes
  mixed.BeginSector(kBasicMask);
  mixed.AddPoint(SamplePoint(0, 0));
  MtkPoint far = SamplePoint(1, 0);
  far.lat = 95.0;  // no place on earth
  mixed.AddPoint(far);
  MtkPoint unset = SamplePoint(2, 0);
  unset.utc = 0;
  mixed.AddPoint(unset);
  mixed.AddSetting(2, 0x1 | (1u << 17));  // UTC and RCR: no position at all
  mixed.AddPoint(SamplePoint(3, 0));
  mixed.BeginSector(MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 40; ++i) {
    mixed.AddPoint(SamplePoint(i, i % 5));
  }
  mixed.BeginSector(0x8);  // a longitude alone
  mixed.AddPoint(SamplePoint(4, 0));
  std::vector<uint8_t> cut = mixed.Bytes();
  cut.resize(MtkDumpBuilder::kSector + 700);
  uint32_t seed = 777;
  std::vector<uint8_t> noise(3 * MtkDumpBuilder::kSector);
  for (uint8_t& byte : noise) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  for (size_t s = 0; s < noise.size(); s += MtkDumpBuilder::kSector) {
    std::memset(&noise[s + 508], 0xBB, 4);  // a marker, so that the sector is decoded
  }
  std::vector<uint8_t> joined = sample.empty() ? fakes::OneSectorLog(1201439002u, 300, 48.0) : sample;
  joined.insert(joined.begin(), mixed.Bytes().begin(), mixed.Bytes().end());

  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
  };
  std::vector<Case> cases = {
      {"made-up sectors", mixed.Bytes()},
      {"cut inside a sector", cut},
      {"noise behind markers", noise},
      {"two dumps end to end", joined},
  };
  if (!sample.empty()) {
    cases.push_back({"the sample logger's dump", sample});
  }
  const int64_t now = PlausibleNowUtc();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* f = testing::TempFileWith(c.bytes);
    ASSERT_NE(f, nullptr);
    std::rewind(f);
    MTKDumpReader decoder(f, 0);
    decoder.SetWithoutSatellites(true);
    std::vector<std::pair<int, int>> decodedSectors;
    for (MTKLogList list; decoder.DecodeSectorToMTKLog(list); list.Clear()) {
      int plausible = 0;
      for (int i = 0; i < list.GetCount(); ++i) {
        plausible += IsPlausibleLogPoint(list.GetAt(i), now) ? 1 : 0;
      }
      decodedSectors.emplace_back(list.GetCount(), plausible);
    }
    std::rewind(f);
    MTKDumpReader counter(f, 0);
    std::vector<std::pair<int, int>> countedSectors;
    for (int decoded = 0, plausible = 0; counter.CountSectorInOrder(now, &decoded, &plausible);
         decoded = plausible = 0) {
      countedSectors.emplace_back(decoded, plausible);
    }
    std::fclose(f);
    EXPECT_FALSE(decodedSectors.empty());
    EXPECT_EQ(countedSectors, decodedSectors);
  }
}

}  // namespace
}  // namespace btd

TEST(SectorNumbersText, RunsOfThreeOrMoreAreRanges) {
  const struct {
    std::vector<int> sectors;
    std::u16string text;
  } rows[] = {
      {{}, u""},
      {{7}, u"7"},
      {{20, 3}, u"3, 20"},
      {{3, 4}, u"3, 4"},
      {{9, 7, 8, 8, 20, 3}, u"3, 7\u20139, 20"},
      {{0, 1, 2, 3, 5, 6, 7, 31}, u"0\u20133, 5\u20137, 31"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(btd::SectorNumbersText(row.sectors), row.text);
  }
}
