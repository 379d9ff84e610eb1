#pragma once
// The validity period of a logger's assisted-GPS (EPO) data.
#include <cstdint>

#include "base/GpsTime.h"

namespace btd {

class EpoValidity {
 public:
  void Set(int days, int64_t start, int64_t end);
  void CopyFrom(const EpoValidity& other) { *this = other; }
  void Clear() { Set(0, 0, 0); }

  // Seconds since 1970, UTC. False (output untouched) when days is 0.
  bool GetStart(int64_t* out) const;
  bool GetEnd(int64_t* out) const;
  // For display: the time as local calendar fields packed into a GpsTime. False when days is 0 or
  // the time cannot be broken down.
  bool GetStartTime(GpsTime* out) const;
  bool GetEndTime(GpsTime* out) const;

  int GetDays() const { return days_; }

 private:
  int days_ = 0;
  int64_t start_ = 0;
  int64_t end_ = 0;
};

}  // namespace btd
