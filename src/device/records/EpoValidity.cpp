/*
 * Holds the validity period and hands it out as UTC seconds or as local time for display; a days_
 * of 0 marks it as empty and makes the start and end getters fail.
 */
#include "device/records/EpoValidity.h"

namespace btd {

namespace {

bool LocalGpsTime(int64_t seconds, GpsTime* out) {
  TimeFields f;
  if (!LocalTime64(seconds, &f)) {
    return false;
  }
  // Encoding the local fields as if they were UTC makes the result carry the local clock: 12:00
  // UTC in a zone two hours ahead becomes 14:00.
  const int64_t local = MakeTime64Utc(f.year, f.month, f.day, f.hour, f.minute, f.second);
  out->SetFromTime64(local, 0);
  return true;
}

}  // namespace

void EpoValidity::Set(int days, int64_t start, int64_t end) {
  days_ = days;
  start_ = start;
  end_ = end;
}

bool EpoValidity::GetStart(int64_t* out) const {
  if (days_ == 0) {
    return false;
  }
  *out = start_;
  return true;
}

bool EpoValidity::GetEnd(int64_t* out) const {
  if (days_ == 0) {
    return false;
  }
  *out = end_;
  return true;
}

bool EpoValidity::GetStartTime(GpsTime* out) const { return days_ != 0 && LocalGpsTime(start_, out); }

bool EpoValidity::GetEndTime(GpsTime* out) const { return days_ != 0 && LocalGpsTime(end_, out); }

}  // namespace btd
