// Bulk-read logger dumps: the input is one block (padded or cut to 0x10000 bytes) and, when long
// enough, also a whole dump of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/transfer/BulkDumpDecoder.h"
#include "log/TrackLogArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  btd::TrackLogArray array(false);
  std::vector<uint8_t> block(btd::kBulkBlockSize, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  btd::DecodeBulkBlock(block, array);
  btd::DecodeBulkBlock(std::span<const uint8_t>(data, size), array);
  btd::DecodeBulkDump(std::span<const uint8_t>(data, size - size % btd::kBulkBlockSize), array);
  return 0;
}
