/*
 * Checks EPO files, derives their validity period and cuts them into binary packets. The period
 * comes from the time stamps of the first and last record, turned from GPS week and second into
 * seconds since 1970. Both packet kinds share one frame: bytes 04 24, size, type, payload, an XOR
 * checksum and CR LF, with numbers low byte first. The checksum must be computed after the fields
 * before it are filled.
 */
#include "device/records/EpoFile.h"

#include <algorithm>
#include <cstring>

#include "device/records/EpoValidity.h"

namespace btd {

namespace {

// The top byte is widened before the shift, since a set high bit would not fit an int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, static_cast<uint16_t>(v));
  PutU16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

bool EpoIsValidFile(size_t size) { return size > 0 && size % kEpoRecordSize == 0 && size <= kEpoMaxFileSize; }

size_t EpoDayCount(size_t size) { return size / kEpoDayBytes; }

// Rounds up: 7680 bytes make 42 full packets and one of 120 bytes, so 43.
size_t EpoPacketCount(size_t size) { return (size + kEpoPacketRecordBytes - 1) / kEpoPacketRecordBytes; }

bool EpoRecordWeekTow(std::span<const uint8_t> record, int* week, int* secondsOfWeek) {
  if (record.size() < kEpoRecordSize) {
    return false;
  }
  const int64_t hours = ReadU32(record.data()) & 0xFFFFFF;
  const int64_t w = ReadU32(record.data() + 8) >> 16;
  // Hours count from the start of GPS time; the upper half of the third word adds seconds within
  // the hour. With hours 168 and w 1, t is 604800 + 496, giving week 1 and second 496.
  const int64_t t = hours * 3600 + (w * 4096) % 3600;
  *week = static_cast<int>(static_cast<uint16_t>(t / 604800));
  *secondsOfWeek = static_cast<int>(t % 604800);
  return true;
}

bool EpoFirstWeekTow(std::span<const uint8_t> file, int* week, int* secondsOfWeek) {
  return EpoRecordWeekTow(file, week, secondsOfWeek);
}

bool EpoLastWeekTow(std::span<const uint8_t> file, int* week, int* secondsOfWeek) {
  // Without this check the subtraction below would wrap.
  if (file.size() < kEpoRecordSize) {
    return false;
  }
  return EpoRecordWeekTow(file.subspan(file.size() - kEpoRecordSize), week, secondsOfWeek);
}

bool EpoComputeValidity(std::span<const uint8_t> file, EpoValidity* validity) {
  if (!EpoIsValidFile(file.size())) {
    return false;
  }
  int w1 = 0, s1 = 0, w2 = 0, s2 = 0;
  if (!EpoFirstWeekTow(file, &w1, &s1) || !EpoLastWeekTow(file, &w2, &s2)) {
    return false;
  }
  // GPS time counts from its epoch in UTC; the display converts to local time later.
  const int64_t start = kGpsEpochUnix + static_cast<int64_t>(w1) * 604800 + s1;
  const int64_t end = kGpsEpochUnix + static_cast<int64_t>(w2) * 604800 + s2;
  validity->Set(static_cast<int>(EpoDayCount(file.size())), start, end);
  return true;
}

uint8_t EpoPacketChecksum(std::span<const uint8_t> packet) {
  uint8_t x = 0;
  if (packet.size() < 5) {
    return 0;
  }
  // Covers bytes 2 to 187 of a 191-byte packet and 2 to 10 of the 14-byte one.
  for (size_t i = 2; i < packet.size() - 3; ++i) {
    x ^= packet[i];
  }
  return x;
}

EpoPacket EpoPacketBuild(uint16_t sequence, std::span<const uint8_t> records) {
  EpoPacket p{};
  p[0] = 0x04;
  p[1] = 0x24;
  PutU16(&p[2], static_cast<uint16_t>(kEpoPacketSize));
  PutU16(&p[4], kEpoPacketType);
  PutU16(&p[6], sequence);
  const size_t n = std::min(records.size(), kEpoPacketRecordBytes);
  if (n > 0) {
    std::memcpy(&p[8], records.data(), n);
  }
  p[188] = EpoPacketChecksum(p);
  p[189] = 0x0D;
  p[190] = 0x0A;
  return p;
}

bool EpoPacketFromFile(std::span<const uint8_t> file, size_t index, EpoPacket* packet) {
  const size_t offset = index * kEpoPacketRecordBytes;
  // The index must fit the 16-bit sequence field.
  if (index > 0xFFFF || offset >= file.size() || file.size() - offset < kEpoRecordSize) {
    return false;
  }
  // Only whole records go into a packet; a short tail counts as missing.
  size_t n = std::min(file.size() - offset, kEpoPacketRecordBytes);
  // With 100 bytes left, n drops to 60 and the packet carries one record.
  n -= n % kEpoRecordSize;
  *packet = EpoPacketBuild(static_cast<uint16_t>(index), file.subspan(offset, n));
  return true;
}

EpoReturnPacket EpoReturnPacketBuild(int baud) {
  EpoReturnPacket p{};
  p[0] = 0x04;
  p[1] = 0x24;
  PutU16(&p[2], static_cast<uint16_t>(kEpoReturnPacketSize));
  PutU16(&p[4], kEpoReturnType);
  p[6] = 0;  // NMEA mode
  switch (baud) {
    case 4800:
    case 9600:
    case 14400:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
      // 115200 is 0x0001C200 and goes out as 00 C2 01 00.
      PutU32(&p[7], static_cast<uint32_t>(baud));
      break;
    default:
      break;
  }
  p[11] = EpoPacketChecksum(p);
  p[12] = 0x0D;
  p[13] = 0x0A;
  return p;
}

}  // namespace btd
