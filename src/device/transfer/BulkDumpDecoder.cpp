/*
 * Decodes bulk-read dumps into track points. A dump is a run of equal-sized blocks; each begins
 * with two 16-bit offsets, low byte first, for the first record and the end of the records, which
 * lie at a fixed stride. Four FF bytes end a block early and four AA bytes mark a segment break.
 * Both DecodeBulkDump forms hand their blocks to DecodeBulkBlock and add up the points the array
 * accepted.
 */
#include "device/transfer/BulkDumpDecoder.h"

#include <bit>
#include <cstring>
#include <vector>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "log/TrackLogArray.h"

namespace btd {

namespace {

// Record field offsets.
constexpr size_t kDate = 0;
constexpr size_t kTime = 7;
constexpr size_t kHeight = 15;
constexpr size_t kSpeed = 19;
constexpr size_t kLatitude = 23;
constexpr size_t kNorthSouth = 33;
constexpr size_t kLongitude = 34;
constexpr size_t kEastWest = 45;
constexpr size_t kRecordSpan = 46;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The record's bytes, zero where the block ends before them.
struct RecordBytes {
  uint8_t b[kRecordSpan + 1] = {};
  RecordBytes(std::span<const uint8_t> block, size_t at) {
    // at must not lie past the block's end, or the subtraction would wrap.
    const size_t n = block.size() - at < kRecordSpan ? block.size() - at : kRecordSpan;
    std::memcpy(b, block.data() + at, n);
  }
  // A text field as a terminated copy of at most count bytes.
  std::string Text(size_t offset, size_t count) const {
    std::string s(reinterpret_cast<const char*>(b + offset), count);
    // Cuts the copy at its first zero byte.
    s.resize(std::strlen(s.c_str()));
    return s;
  }
  float Float(size_t offset) const {
    const uint32_t v =
        b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) | (static_cast<uint32_t>(b[offset + 3]) << 24);
    return std::bit_cast<float>(v);
  }
};

long long Digits(const std::string& text) {
  long long v = 0;
  for (char c : text) {
    // Stops at the first non-digit, so "134502.0" reads as 134502; the limit keeps v far from
    // overflow.
    if (c < '0' || c > '9' || v > 100000000000LL) {
      break;
    }
    v = v * 10 + (c - '0');
  }
  return v;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Seconds since 1970 of a UTC date and time; 0 when the fields name no real time.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Digits yields no negative numbers, so hour, minute and second need only an upper bound.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
    return 0;
  }
  const int last = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  // 29 February passes for 2024, where last is 29, and gives 0 for 2023.
  if (day > last) {
    return 0;
  }
  return MakeTime64Utc(year, month, day, hour, minute, second);
}

bool IsPattern(std::span<const uint8_t> block, size_t at, uint8_t value) {
  for (size_t i = 0; i < 4; ++i) {
    if (block[at + i] != value) {
      return false;
    }
  }
  return true;
}

}  // namespace

int DecodeBulkBlock(std::span<const uint8_t> block, TrackLogArray& array) {
  if (block.size() < 4) {
    return 0;
  }
  const size_t first = ReadU16(block.data());
  const size_t end = ReadU16(block.data() + 2);
  // A first offset of 0xFFFF marks a block without records.
  if (first == 0xFFFF) {
    return 0;
  }
  int count = 0;
  bool newSegment = false;
  for (size_t at = first; at < end; at += kBulkRecordStride) {
    // Must come before IsPattern, which reads its four bytes unchecked; it also stops an end
    // offset that lies beyond the block.
    if (at + kBulkRecordStride > block.size()) {
      break;
    }
    if (IsPattern(block, at, 0xFF)) {
      break;
    }
    if (IsPattern(block, at, 0xAA)) {
      // Kept until the next record, which is then added as the start of a segment.
      newSegment = true;
      continue;
    }
    const RecordBytes r(block, at);
    const long long date = Digits(r.Text(kDate, kTime - kDate));
    const long long time = Digits(r.Text(kTime, kHeight - kTime));
    TrackLogRecord record;
    record.kind = TrackLogRecord::kTrackPoint;
    record.fix = 1;
    // The date digits run day, month, year: 150324 splits into 24, 3 and 15, thus 15 March 2024.
    // Time 134502 splits into 13, 45 and 2.
    record.time = UtcSeconds(2000 + static_cast<int>(date % 100), static_cast<int>(date / 100 % 100),
                             static_cast<int>(date / 10000), static_cast<int>(time / 10000),
                             static_cast<int>(time / 100 % 100), static_cast<int>(time % 100));
    record.height = r.Float(kHeight);
    record.speed = r.Float(kSpeed);
    // The logger's own scale: the text value divided by 100.
    record.latitude = ParseDouble(r.Text(kLatitude, kNorthSouth - kLatitude).c_str()) / 100.0;
    // The hemisphere byte decides the sign: S here and W below negate the parsed value, and other
    // bytes leave it as it is.
    if (r.b[kNorthSouth] == 'S') {
      record.latitude = -record.latitude;
    }
    record.longitude = ParseDouble(r.Text(kLongitude, kEastWest - kLongitude).c_str()) / 100.0;
    if (r.b[kEastWest] == 'W') {
      record.longitude = -record.longitude;
    }
    if (array.AddPoint(record, false, false, newSegment)) {
      ++count;
    }
    newSegment = false;
  }
  return count;
}

int DecodeBulkDump(std::span<const uint8_t> dump, TrackLogArray& array) {
  if (dump.empty() || dump.size() % kBulkBlockSize != 0) {
    return 0;
  }
  int count = 0;
  for (size_t at = 0; at < dump.size(); at += kBulkBlockSize) {
    count += DecodeBulkBlock(dump.subspan(at, kBulkBlockSize), array);
  }
  return count;
}

int DecodeBulkDump(std::FILE* file, TrackLogArray& array) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) {
    return 0;
  }
  const long length = std::ftell(file);
  // The -1 that ftell returns on failure is caught by the first test, before the cast.
  if (length <= 0 || static_cast<size_t>(length) % kBulkBlockSize != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  std::vector<uint8_t> block(kBulkBlockSize);
  int count = 0;
  // Only one block is in memory at a time; a short read ends the loop and the points added so far
  // still count.
  while (std::fread(block.data(), 1, block.size(), file) == block.size()) {
    count += DecodeBulkBlock(block, array);
  }
  return count;
}

}  // namespace btd
