#pragma once
// The fields of a serial logger's point record, one table for every reader of the dump: a field is
// present when its bit of the format mask is set, and the fields follow each other in bit order.
// Bits 13-16 form the satellite block: SID (with the satellite count) once per satellite, each
// followed by its ELEVATION, AZIMUTH and SNR when those bits are set.
#include <cstdint>
#include <cstring>

namespace btd {

enum MTKFieldBit : int {
  kFieldUtc = 0,
  kFieldValid = 1,
  kFieldLatitude = 2,
  kFieldLongitude = 3,
  kFieldHeight = 4,
  kFieldSpeed = 5,
  kFieldHeading = 6,
  kFieldDsta = 7,
  kFieldDage = 8,
  kFieldPdop = 9,
  kFieldHdop = 10,
  kFieldVdop = 11,
  kFieldNsat = 12,
  kFieldSid = 13,
  kFieldElevation = 14,
  kFieldAzimuth = 15,
  kFieldSnr = 16,
  kFieldRcr = 17,
  kFieldMillisecond = 18,
  kFieldDistance = 19,
  kMTKFieldCount = 20
};

struct MTKRecordField {
  int bit;
  uint32_t size;              // bytes in the record
  uint32_t lowPrecisionSize;  // bytes with kLowPrecisionBit set in the mask
  const char* name;
};

// By bit.
inline constexpr MTKRecordField kMTKRecordFields[kMTKFieldCount] = {
    {kFieldUtc, 4, 4, "UTC"},
    {kFieldValid, 2, 2, "VALID"},
    {kFieldLatitude, 8, 4, "LAT"},
    {kFieldLongitude, 8, 4, "LON"},
    {kFieldHeight, 4, 3, "HEIGHT"},
    {kFieldSpeed, 4, 4, "SPEED"},
    {kFieldHeading, 4, 4, "HEADING"},
    {kFieldDsta, 2, 2, "DSTA"},
    {kFieldDage, 4, 4, "DAGE"},
    {kFieldPdop, 2, 2, "PDOP"},
    {kFieldHdop, 2, 2, "HDOP"},
    {kFieldVdop, 2, 2, "VDOP"},
    {kFieldNsat, 2, 2, "NSAT"},
    {kFieldSid, 4, 4, "SID"},
    {kFieldElevation, 2, 2, "ELEVATION"},
    {kFieldAzimuth, 2, 2, "AZIMUTH"},
    {kFieldSnr, 2, 2, "SNR"},
    {kFieldRcr, 2, 2, "RCR"},
    {kFieldMillisecond, 2, 2, "MILLISECOND"},
    {kFieldDistance, 8, 8, "DISTANCE"},
};

constexpr uint32_t MTKFieldMask(int bit) { return 1u << bit; }
constexpr bool MTKHasField(uint32_t mask, int bit) { return (mask & MTKFieldMask(bit)) != 0; }

// With this bit of the mask the logger writes LAT and LON in 4 bytes and HEIGHT in 3.
inline constexpr uint32_t kLowPrecisionBit = 1u << 31;

// The button-press bit of the RCR field (the record reasons: 1 time, 2 speed, 4 distance, 8 button).
inline constexpr uint16_t kRcrButton = 0x08;
// The VALID value of a point the logger's simulator made.
inline constexpr uint16_t kValidSimulator = 0x100;

// Bytes of the present fields between two bits (inclusive), at their normal sizes.
constexpr uint32_t MTKFieldsSize(uint32_t mask, int firstBit, int lastBit) {
  uint32_t size = 0;
  for (int bit = firstBit; bit <= lastBit; ++bit) {
    if (MTKHasField(mask, bit)) {
      size += kMTKRecordFields[bit].size;
    }
  }
  return size;
}
// The fields before the satellite block, one satellite's entry, the fields after the block.
constexpr uint32_t MTKHeadSize(uint32_t mask) { return MTKFieldsSize(mask, kFieldUtc, kFieldNsat); }
constexpr uint32_t MTKSatelliteSize(uint32_t mask) {
  return MTKHasField(mask, kFieldSid) ? MTKFieldsSize(mask, kFieldSid, kFieldSnr) : 0;
}
constexpr uint32_t MTKTailSize(uint32_t mask) { return MTKFieldsSize(mask, kFieldRcr, kFieldDistance); }

// A little-endian value of the record (the logger and this host are both little-endian).
template <class T>
T ReadLe(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One axis of a "WQOG" G-sensor record: four characters of decimal digits and an optional '-'.
inline int16_t ParseGSensorField(const uint8_t* p) {
  int value = 0;
  bool negative = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = p[i];
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  return static_cast<int16_t>(negative ? -value : value);
}

}  // namespace btd
