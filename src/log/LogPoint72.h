#pragma once
// The point record of the checksum-driven dump reader, and its window-filtered array.
#include <cstdint>
#include <memory>

namespace btd {

struct LogPoint72 {
  int64_t utc;  // seconds since 1970
  int32_t fix;  // 0: no fix
  double latitude;
  double longitude;
  float height;
  float speed;
  uint16_t pdop;  // times 100
  uint16_t hdop;
  uint16_t vdop;
  uint8_t button;
  uint16_t milliseconds;
  int16_t gsensorX;
  int16_t gsensorY;
  int16_t gsensorZ;
  uint8_t flagA;
  uint8_t flagB;

  // Fix, a time strictly inside the window (and not 0xFFFFFFFF), a position on the globe.
  bool IsInWindow(int64_t start, int64_t end) const;
  bool Equals(const LogPoint72& o) const;
  bool Differs(const LogPoint72& o) const { return !Equals(o); }
};

void ClearPointRecord72(LogPoint72& point);

class LogPoint72Array {
 public:
  static constexpr int kGrowStep = 8192;
  static constexpr int64_t kWindowLength = 157680000;  // 1,825 days

  LogPoint72Array();
  LogPoint72Array(const LogPoint72Array&) = delete;
  LogPoint72Array& operator=(const LogPoint72Array&) = delete;

  // Only points inside the window are taken; false otherwise or when memory runs out.
  bool Add(const LogPoint72& point, uint8_t flagA, uint8_t flagB);
  // A bad index gives item 0.
  const LogPoint72& GetAt(int index) const;
  LogPoint72& GetAt(int index);
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  int64_t GetWindowStart() const { return windowStart_; }
  int64_t GetWindowEnd() const { return windowEnd_; }

 private:
  bool Grow();

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int64_t windowStart_;
  int64_t windowEnd_;
  std::unique_ptr<LogPoint72[]> items_;
};

}  // namespace btd
