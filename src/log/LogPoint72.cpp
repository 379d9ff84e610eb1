#include "log/LogPoint72.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/GpsTime.h"
#include "log/TrackLogArray.h"

namespace btd {

void ClearPointRecord72(LogPoint72& point) { std::memset(&point, 0, sizeof point); }

bool LogPoint72::IsInWindow(int64_t start, int64_t end) const {
  return fix > 0 && utc > start && utc < end && utc != 0xFFFFFFFFLL && latitude >= -90.0 && latitude <= 90.0 &&
         longitude >= -180.0 && longitude <= 180.0;
}

bool LogPoint72::Equals(const LogPoint72& o) const {
  return utc == o.utc && milliseconds == o.milliseconds && latitude == o.latitude && longitude == o.longitude &&
         height == o.height && speed == o.speed && button == o.button;
}

LogPoint72Array::LogPoint72Array() : windowStart_(LocalYear2000Start()) {
  windowEnd_ = std::max(Time64Now(), windowStart_) + kWindowLength;
  // The room is counted now and allocated at the first record: a reader that finds none costs nothing.
  capacity_ = kGrowStep;
}

bool LogPoint72Array::Grow() {
  if (!items_ && capacity_ > 0) {
    items_.reset(new (std::nothrow) LogPoint72[capacity_]());
    return items_ != nullptr;
  }
  if (count_ < capacity_) {
    return true;
  }
  // At least kGrowStep and at least doubling, so that appending stays linear however long the log is.
  if (capacity_ > INT32_MAX / 2) {
    return false;
  }
  const int32_t grown = capacity_ + std::max<int32_t>(kGrowStep, capacity_);
  std::unique_ptr<LogPoint72[]> bigger(new (std::nothrow) LogPoint72[grown]());
  if (!bigger) {
    return false;
  }
  std::copy(items_.get(), items_.get() + count_, bigger.get());
  items_ = std::move(bigger);
  capacity_ = grown;
  return true;
}

bool LogPoint72Array::Add(const LogPoint72& point, uint8_t flagA, uint8_t flagB) {
  if (!point.IsInWindow(windowStart_, windowEnd_) || !Grow()) {
    return false;
  }
  LogPoint72& slot = items_[count_++];
  slot = point;
  slot.flagA = flagA;
  slot.flagB = flagB;
  return true;
}

const LogPoint72& LogPoint72Array::GetAt(int index) const { return const_cast<LogPoint72Array*>(this)->GetAt(index); }

LogPoint72& LogPoint72Array::GetAt(int index) {
  if (!items_) {
    thread_local LogPoint72 none;  // an empty array that was never given a record
    none = LogPoint72();
    return none;
  }
  return items_[index >= 0 && index < count_ ? index : 0];
}

}  // namespace btd
