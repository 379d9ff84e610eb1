/*
 * Keeps two small capped lists, filled through the Add methods, which refuse an entry once the
 * limit is reached. CopyFrom rebuilds both lists through those same methods, so a copy obeys the
 * same limits and keeps the order. The getters check the index before they write any output.
 */
#include "device/records/DeviceEntryLists.h"

namespace btd {

bool DeviceEntryLists::AddDated(int64_t time, int value) {
  if (GetDatedCount() >= kMaxDated) {
    return false;
  }
  dated_.push_back({time, value});
  return true;
}

bool DeviceEntryLists::AddWeekly(uint8_t dayMask, uint8_t hour, uint8_t minute, int value) {
  if (GetWeeklyCount() >= kMaxWeekly) {
    return false;
  }
  weekly_.push_back({dayMask, hour, minute, value});
  return true;
}

void DeviceEntryLists::Clear() {
  dated_.clear();
  weekly_.clear();
  present = 0;
}

void DeviceEntryLists::CopyFrom(const DeviceEntryLists& other) {
  // Without this check Clear would empty the source before its entries were copied.
  if (&other == this) {
    return;
  }
  Clear();
  // Must follow Clear, which sets present to 0.
  present = other.present;
  for (const DatedEntry& e : other.dated_) {
    AddDated(e.time, e.value);
  }
  for (const WeeklyEntry& e : other.weekly_) {
    AddWeekly(e.dayMask, e.hour, e.minute, e.value);
  }
}

bool DeviceEntryLists::GetDatedAt(int index, int64_t* time, int* value) const {
  // Rejecting negatives first keeps the cast to size_t below from turning -1 into a huge index.
  if (index < 0 || index >= GetDatedCount()) {
    return false;
  }
  const DatedEntry& e = dated_[static_cast<size_t>(index)];
  *time = e.time;
  *value = e.value;
  return true;
}

bool DeviceEntryLists::GetWeeklyAt(int index, uint8_t* dayMask, uint8_t* hour, uint8_t* minute, int* value) const {
  if (index < 0 || index >= GetWeeklyCount()) {
    return false;
  }
  const WeeklyEntry& e = weekly_[static_cast<size_t>(index)];
  *dayMask = e.dayMask;
  *hour = e.hour;
  *minute = e.minute;
  *value = e.value;
  return true;
}

}  // namespace btd
