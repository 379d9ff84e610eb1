#pragma once
// The dump of the bulk-read logger (VN-W5900): blocks of 0x10000 bytes holding 36-byte records with
// text date, time and position fields and binary height and speed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace btd {

class TrackLogArray;

inline constexpr size_t kBulkBlockSize = 0x10000;
inline constexpr size_t kBulkRecordStride = 36;

// Decodes one block into the array; returns the records added. A record slot that does not fit the
// block ends it; fields of the last slot that reach past the block read as absent.
int DecodeBulkBlock(std::span<const uint8_t> block, TrackLogArray& array);
// A whole dump: its length must be non-zero and a multiple of 0x10000, else nothing is decoded.
int DecodeBulkDump(std::span<const uint8_t> dump, TrackLogArray& array);
// The same from an open file, read from its start.
int DecodeBulkDump(std::FILE* file, TrackLogArray& array);

}  // namespace btd
