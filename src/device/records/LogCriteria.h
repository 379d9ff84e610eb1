#pragma once
// The log-criteria profiles of the own-dialog loggers and the parser of their text form
// (e.g. "T50S0D0A1L5H60LT10MT5HT1B1V0").
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace btd {

// One profile. Values are -1 when the text did not give them; speeds and distances are in tenths.
struct LogCriteria {
  int time = -1;              // T, tenths of a second
  int speed = -1;             // S, tenths of km/h
  int distance = -1;          // D, tenths of a metre
  int lowSpeed = -1;          // L, tenths of km/h
  int highSpeed = -1;         // H, tenths of km/h
  int intervalLow = -1;       // LT
  int intervalMid = -1;       // MT
  int intervalHigh = -1;      // HT
  uint8_t autoFlag = 0;       // A
  uint8_t buzzerFlag = 0;     // B
  uint8_t vibrationFlag = 0;  // V

  bool operator==(const LogCriteria&) const = default;
};

class LogCriteriaList {
 public:
  void Append(int time, int speed, int distance, uint8_t autoFlag, int lowSpeed, int highSpeed, int intervalLow,
              int intervalMid, int intervalHigh, uint8_t buzzerFlag, uint8_t vibrationFlag);
  void Append(const LogCriteria& profile) { profiles_.push_back(profile); }
  void Clear();
  void CopyFrom(const LogCriteriaList& other);

  int GetCount() const { return static_cast<int>(profiles_.size()); }
  // Profiles in the order they were appended.
  const std::vector<LogCriteria>& GetProfiles() const { return profiles_; }
  const LogCriteria* GetAt(int index) const;
  // The profile to change in place; nullptr outside the list.
  LogCriteria* EditAt(int index);

  uint8_t present = 0;

 private:
  std::vector<LogCriteria> profiles_;
};

// Parses one profile and appends it; an empty text appends nothing. Case-sensitive letters; a letter
// given twice restarts its value.
void ParseLogCriteria(LogCriteriaList& list, std::string_view text);

}  // namespace btd
