// A downloaded assisted-GPS file, as the device job checks it before the upload: the size rule, the
// validity period from the first and last records and every packet built from it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/records/EpoFile.h"
#include "device/records/EpoValidity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  if (!btd::EpoIsValidFile(size)) {
    return 0;
  }
  btd::EpoValidity validity;
  btd::EpoComputeValidity(file, &validity);
  const size_t packets = btd::EpoPacketCount(size);
  btd::EpoPacket packet;
  for (size_t i = 0; i < packets; ++i) {
    if (!btd::EpoPacketFromFile(file, i, &packet)) {
      __builtin_trap();
    }
    if (btd::EpoPacketChecksum(packet) != packet[188]) {
      __builtin_trap();
    }
  }
  return 0;
}
