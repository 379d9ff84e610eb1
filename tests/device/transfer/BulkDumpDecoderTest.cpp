#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "device/transfer/BulkDumpDecoder.h"
#include "log/TrackLogArray.h"

namespace btd {
namespace {

void PutU16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

void PutText(std::vector<uint8_t>& v, size_t at, const char* text) { std::memcpy(&v[at], text, std::strlen(text)); }

void PutFloat(std::vector<uint8_t>& v, size_t at, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) {
    v[at + i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

// A record's own slot: the fields up to the first two characters of the longitude. The rest of the
// longitude text (bytes 36 to 44) and the hemisphere letter (byte 45) lie in the next slot, so they
// are what that slot holds.
void PutRecord(std::vector<uint8_t>& v, size_t at, const char* date, const char* time, float height, float speed,
               const char* lat, char ns, const char* lonStart) {
  PutText(v, at + 0, date);
  PutText(v, at + 7, time);
  PutFloat(v, at + 15, height);
  PutFloat(v, at + 19, speed);
  PutText(v, at + 23, lat);
  v[at + 33] = static_cast<uint8_t>(ns);
  PutText(v, at + 34, lonStart);
}

void PutPattern(std::vector<uint8_t>& v, size_t at, uint8_t b) { std::memset(&v[at], b, 4); }

std::vector<uint8_t> EmptyBlock() {
  std::vector<uint8_t> block(kBulkBlockSize, 0);
  PutU16(block, 0, 0xFFFF);
  return block;
}

TEST(DecodeBulkDump, RecordsMarkersAndBlocks) {
  std::vector<uint8_t> b0(kBulkBlockSize, 0);
  PutU16(b0, 0, 4);
  PutU16(b0, 2, 4 + 36 * 7);
  PutRecord(b0, 4, "250822", "140307", 512.5f, 36.0f, "4807.0380", 'N', "15");
  PutPattern(b0, 40, 0xAA);
  b0[4 + 45] = 'W';  // behind the marker's four bytes
  PutRecord(b0, 76, "250822", "140308", 513.0f, 37.5f, "4807.0390", 'N', "11");
  PutRecord(b0, 112, "250822", "140309", 10.0f, 0.0f, "3351.2000", 'S', "15");
  PutRecord(b0, 148, "310222", "140310", 0.0f, 0.0f, "1.0", 'N', "1");  // 31 February
  PutPattern(b0, 184, 0xFF);
  PutRecord(b0, 220, "250822", "140311", 0.0f, 0.0f, "1.0", 'N', "1");  // after the end mark
  std::vector<uint8_t> dump = b0;
  const std::vector<uint8_t> b1 = EmptyBlock();
  dump.insert(dump.end(), b1.begin(), b1.end());

  TrackLogArray array(false);
  ASSERT_EQ(DecodeBulkDump(dump, array), 4);
  ASSERT_EQ(array.GetCount(), 4);
  const TrackLogRecord& r0 = array.GetAt(0);
  EXPECT_EQ(r0.time, MakeTime64Utc(2022, 8, 25, 14, 3, 7));
  EXPECT_EQ(r0.fix, 1u);
  EXPECT_EQ(r0.kind, TrackLogRecord::kTrackPoint);
  EXPECT_DOUBLE_EQ(r0.latitude, 48.07038);
  EXPECT_DOUBLE_EQ(r0.longitude, -0.15);  // "15", ended by the marker; W
  EXPECT_FLOAT_EQ(r0.height, 512.5f);
  EXPECT_FLOAT_EQ(r0.speed, 36.0f);
  EXPECT_EQ(r0.newSegment, 0);
  // The marker sets the new-segment flag on the first record after it only.
  EXPECT_EQ(array.GetAt(1).newSegment, 1);
  EXPECT_EQ(array.GetAt(2).newSegment, 0);
  // The longitude text runs on into the next record's date: "11" then "250822".
  EXPECT_DOUBLE_EQ(array.GetAt(1).longitude, 112508.22);
  EXPECT_EQ(array.GetAt(1).time, MakeTime64Utc(2022, 8, 25, 14, 3, 8));
  EXPECT_DOUBLE_EQ(array.GetAt(2).latitude, -33.512);
  EXPECT_DOUBLE_EQ(array.GetAt(2).longitude, 153102.22);
  // A date that names no day keeps the record but gives it no time.
  EXPECT_EQ(array.GetAt(3).time, 0);
  EXPECT_DOUBLE_EQ(array.GetAt(3).longitude, 0.01);
}

TEST(DecodeBulkDump, LengthRuleAndEmptyBlocks) {
  TrackLogArray array(false);
  EXPECT_EQ(DecodeBulkDump(std::span<const uint8_t>(), array), 0);
  std::vector<uint8_t> block(kBulkBlockSize, 0);
  PutU16(block, 0, 4);
  PutU16(block, 2, 40);
  PutRecord(block, 4, "010123", "000000", 0, 0, "1.0", 'N', "1");
  std::vector<uint8_t> longer = block;
  longer.push_back(0);
  EXPECT_EQ(DecodeBulkDump(longer, array), 0);
  EXPECT_EQ(DecodeBulkDump(EmptyBlock(), array), 0);
  EXPECT_EQ(DecodeBulkDump(block, array), 1);
  EXPECT_EQ(array.GetAt(0).time, MakeTime64Utc(2023, 1, 1, 0, 0, 0));
}

TEST(DecodeBulkDump, SlotsAtTheBlockEndReadNothingOutside) {
  // The last whole slot ends at the block end: the rest of its longitude would lie past it.
  std::vector<uint8_t> block(kBulkBlockSize, 0);
  const size_t last = kBulkBlockSize - 36;
  PutU16(block, 0, static_cast<uint16_t>(last));
  PutU16(block, 2, 0xFFFF);
  PutRecord(block, last, "250822", "140307", 1.0f, 2.0f, "4807.0380", 'N', "");
  TrackLogArray array(false);
  EXPECT_EQ(DecodeBulkBlock(block, array), 1);
  EXPECT_DOUBLE_EQ(array.GetAt(0).latitude, 48.07038);
  EXPECT_DOUBLE_EQ(array.GetAt(0).longitude, 0.0);
  // A slot that does not fit the block ends it.
  PutU16(block, 0, static_cast<uint16_t>(last + 1));
  EXPECT_EQ(DecodeBulkBlock(block, array), 0);
  EXPECT_EQ(DecodeBulkBlock(std::span<const uint8_t>(block.data(), 3), array), 0);
}

TEST(DecodeBulkDump, FromAnOpenFile) {
  std::vector<uint8_t> block(kBulkBlockSize, 0);
  PutU16(block, 0, 4);
  PutU16(block, 2, 76);
  PutRecord(block, 4, "250822", "140307", 0, 0, "1.0", 'N', "2");
  PutRecord(block, 40, "250822", "140308", 0, 0, "1.0", 'N', "2");
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
  }
  TrackLogArray array(false);
  EXPECT_EQ(DecodeBulkDump(f, array), 4);
  std::fputc(0, f);
  EXPECT_EQ(DecodeBulkDump(f, array), 0);
  std::fclose(f);
  EXPECT_EQ(DecodeBulkDump(static_cast<std::FILE*>(nullptr), array), 0);
}

}  // namespace
}  // namespace btd
