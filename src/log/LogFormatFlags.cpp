/*
 * Converts between the per-field flags and the logger's bit mask through one table, which both
 * directions walk by flag index.
 */
#include "log/LogFormatFlags.h"

#include <cstring>

namespace btd {

// Indexed like the setters in the header: flag 1 (Ms) is bit 18, flag 18 (Rcr) bit 17. Reordering
// either side alone breaks the masks.
const uint32_t LogFormatFlags::kFlagBits[kFieldCount] = {
    1u << 0, 1u << 18, 1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,  1u << 8,
    1u << 9, 1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15, 1u << 16, 1u << 17, 1u << 19,
};

void LogFormatFlags::ApplyPreset(int preset) {
  std::memset(flags_, 0, sizeof flags_);
  // As a mask this is 0x2003F: bits 0 to 5 and bit 17.
  if (preset == 1) {
    SetUtc(1);
    SetValid(1);
    SetLat(1);
    SetLon(1);
    SetHeight(1);
    SetSpeed(1);
    SetRcr(1);
  } else if (preset == 2) {
    for (int i = 0; i < kFieldCount; ++i) {
      flags_[i] = 1;
    }
    SetDistance(0);
  }
}

void LogFormatFlags::SetFromMask(uint32_t mask) {
  for (int i = 0; i < kFieldCount; ++i) {
    flags_[i] = (mask & kFlagBits[i]) ? 1 : 0;
  }
}

uint32_t LogFormatFlags::GetMask() const {
  uint32_t mask = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    if (flags_[i] == 1) {
      mask |= kFlagBits[i];
    }
  }
  return mask;
}

int LogFormatFlags::CountFields() const {
  int n = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    if (flags_[i] == 1) {
      ++n;
    }
  }
  return n;
}

}  // namespace btd
