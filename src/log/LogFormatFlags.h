#pragma once
// A serial logger's per-point field mask as one flag per field. The flag order is the order fields are
// shown in; the mask bits are the logger's own (MS is second here but bit 18 there).
#include <cstdint>

namespace btd {

class LogFormatFlags {
 public:
  static constexpr int kFieldCount = 20;
  // Mask bit of each flag, in flag order.
  static const uint32_t kFlagBits[kFieldCount];

  explicit LogFormatFlags(int preset = 1) { ApplyPreset(preset); }
  ~LogFormatFlags() = default;

  // 1: UTC, VALID, LAT, LON, HEIGHT, SPEED, RCR; 2: every field but DISTANCE; anything else: none.
  void ApplyPreset(int preset);
  // Bits 20-31 carry no field and are ignored.
  void SetFromMask(uint32_t mask);
  uint32_t GetMask() const;
  int CountFields() const;

  uint8_t GetFlag(int index) const { return index >= 0 && index < kFieldCount ? flags_[index] : 0; }
  void SetFlag(int index, uint8_t on) {
    if (index >= 0 && index < kFieldCount) {
      flags_[index] = on ? 1 : 0;
    }
  }

#define BTD_LOG_FLAG(Name, index)                     \
  uint8_t Get##Name() const { return flags_[index]; } \
  void Set##Name(uint8_t on) { flags_[index] = on ? 1 : 0; }
  BTD_LOG_FLAG(Utc, 0)
  BTD_LOG_FLAG(Ms, 1)
  BTD_LOG_FLAG(Valid, 2)
  BTD_LOG_FLAG(Lat, 3)
  BTD_LOG_FLAG(Lon, 4)
  BTD_LOG_FLAG(Height, 5)
  BTD_LOG_FLAG(Speed, 6)
  BTD_LOG_FLAG(Heading, 7)
  BTD_LOG_FLAG(Dsta, 8)
  BTD_LOG_FLAG(Dage, 9)
  BTD_LOG_FLAG(Pdop, 10)
  BTD_LOG_FLAG(Hdop, 11)
  BTD_LOG_FLAG(Vdop, 12)
  BTD_LOG_FLAG(Nsat, 13)
  BTD_LOG_FLAG(Sid, 14)
  BTD_LOG_FLAG(Ele, 15)
  BTD_LOG_FLAG(Azi, 16)
  BTD_LOG_FLAG(Snr, 17)
  BTD_LOG_FLAG(Rcr, 18)
  BTD_LOG_FLAG(Distance, 19)
#undef BTD_LOG_FLAG

 private:
  uint8_t flags_[kFieldCount] = {};
};

}  // namespace btd
