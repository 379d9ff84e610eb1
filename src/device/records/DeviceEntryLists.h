#pragma once
// The dated and weekly entry lists of the loggers that keep them (at most 3 dated, 21 weekly).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace btd {

struct DatedEntry {
  int64_t time = 0;  // seconds since 1970, made from a local date and time
  int value = 0;
  bool operator==(const DatedEntry&) const = default;
};

struct WeeklyEntry {
  uint8_t dayMask = 0;  // bit 0..6 = weekday digit 0..6
  uint8_t hour = 0;
  uint8_t minute = 0;
  int value = 0;
  bool operator==(const WeeklyEntry&) const = default;
};

class DeviceEntryLists {
 public:
  static constexpr int kMaxDated = 3;
  static constexpr int kMaxWeekly = 21;

  // False when the list is full.
  bool AddDated(int64_t time, int value);
  bool AddWeekly(uint8_t dayMask, uint8_t hour, uint8_t minute, int value);
  void Clear();
  // What does not fit the limits is dropped.
  void CopyFrom(const DeviceEntryLists& other);

  int GetDatedCount() const { return static_cast<int>(dated_.size()); }
  int GetWeeklyCount() const { return static_cast<int>(weekly_.size()); }
  const std::vector<DatedEntry>& GetDated() const { return dated_; }
  const std::vector<WeeklyEntry>& GetWeekly() const { return weekly_; }
  // False for an index outside the list (outputs untouched).
  bool GetDatedAt(int index, int64_t* time, int* value) const;
  bool GetWeeklyAt(int index, uint8_t* dayMask, uint8_t* hour, uint8_t* minute, int* value) const;

  uint8_t present = 0;

 private:
  std::vector<DatedEntry> dated_;
  std::vector<WeeklyEntry> weekly_;
};

}  // namespace btd
