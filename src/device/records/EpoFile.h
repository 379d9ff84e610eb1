#pragma once
// Assisted-GPS (EPO) data as the loggers take it: a file of 60-byte satellite records, 32 to a
// 6-hour set, four sets to a day, sent in 191-byte binary packets of three records each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace btd {

class EpoValidity;

inline constexpr size_t kEpoRecordSize = 60;
inline constexpr size_t kEpoDayBytes = 7680;
inline constexpr size_t kEpoPacketRecordBytes = 3 * kEpoRecordSize;
inline constexpr size_t kEpoPacketSize = 191;
inline constexpr size_t kEpoReturnPacketSize = 14;
inline constexpr size_t kEpoMaxFileSize = 268800;  // 4480 records
inline constexpr uint16_t kEpoPacketType = 722;
inline constexpr uint16_t kEpoReturnType = 253;
// 1980-01-06 00:00:00 UTC, the start of GPS time, in seconds since 1970.
inline constexpr int64_t kGpsEpochUnix = 315964800;

using EpoPacket = std::array<uint8_t, kEpoPacketSize>;
using EpoReturnPacket = std::array<uint8_t, kEpoReturnPacketSize>;

// Above 0, a multiple of 60 and at most 268800 bytes.
bool EpoIsValidFile(size_t size);
size_t EpoDayCount(size_t size);
// Three records to a packet, the last one possibly short.
size_t EpoPacketCount(size_t size);

// GPS week and seconds of week of one record; false when fewer than 60 bytes are given.
bool EpoRecordWeekTow(std::span<const uint8_t> record, int* week, int* secondsOfWeek);
bool EpoFirstWeekTow(std::span<const uint8_t> file, int* week, int* secondsOfWeek);
bool EpoLastWeekTow(std::span<const uint8_t> file, int* week, int* secondsOfWeek);
// Days, start and end of the data (UTC seconds since 1970); false (validity untouched) for a file
// that is not valid.
bool EpoComputeValidity(std::span<const uint8_t> file, EpoValidity* validity);

// Packet `sequence` from up to 180 record bytes; what is missing is zero-filled.
EpoPacket EpoPacketBuild(uint16_t sequence, std::span<const uint8_t> records);
// Packet `index` of the file (records 3 * index onward); false when its first record is not whole.
bool EpoPacketFromFile(std::span<const uint8_t> file, size_t index, EpoPacket* packet);
// XOR of bytes 2 up to (not including) the checksum byte at size - 3.
uint8_t EpoPacketChecksum(std::span<const uint8_t> packet);
// Back to NMEA at that baud; rates the logger does not know are sent as 0.
EpoReturnPacket EpoReturnPacketBuild(int baud);

}  // namespace btd
