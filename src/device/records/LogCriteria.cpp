/*
 * Keeps an ordered list of criteria profiles and fills it from text. The parser scans the text
 * once, collects digits into the slot that the latest letter selected, and appends one finished
 * profile at the end. Number slots that were never selected become -1, so a missing value differs
 * from a given 0.
 */
#include "device/records/LogCriteria.h"

namespace btd {

void LogCriteriaList::Append(int time, int speed, int distance, uint8_t autoFlag, int lowSpeed, int highSpeed,
                             int intervalLow, int intervalMid, int intervalHigh, uint8_t buzzerFlag,
                             uint8_t vibrationFlag) {
  LogCriteria p;
  p.time = time;
  p.speed = speed;
  p.distance = distance;
  p.autoFlag = autoFlag;
  p.lowSpeed = lowSpeed;
  p.highSpeed = highSpeed;
  p.intervalLow = intervalLow;
  p.intervalMid = intervalMid;
  p.intervalHigh = intervalHigh;
  p.buzzerFlag = buzzerFlag;
  p.vibrationFlag = vibrationFlag;
  profiles_.push_back(p);
}

void LogCriteriaList::Clear() {
  profiles_.clear();
  present = 0;
}

void LogCriteriaList::CopyFrom(const LogCriteriaList& other) {
  // Without this test, Clear would empty the source before it is copied.
  if (&other == this) {
    return;
  }
  Clear();
  present = other.present;
  profiles_ = other.profiles_;
}

LogCriteria* LogCriteriaList::EditAt(int index) {
  if (index < 0 || index >= GetCount()) {
    return nullptr;
  }
  // The pointer may go stale when a later Append makes the vector grow.
  return &profiles_[static_cast<size_t>(index)];
}

const LogCriteria* LogCriteriaList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) {
    return nullptr;
  }
  return &profiles_[static_cast<size_t>(index)];
}

void ParseLogCriteria(LogCriteriaList& list, std::string_view text) {
  if (text.empty()) {
    return;
  }
  LogCriteria p;
  // Unsigned so that a long run of digits wraps instead of overflowing.
  uint32_t values[8] = {};
  bool given[8] = {};
  enum Slot { kT, kS, kD, kL, kH, kLT, kMT, kHT };
  int target = -1;
  auto start = [&](int slot) {
    values[slot] = 0;
    given[slot] = true;
    target = slot;
  };
  // A flag is the single character after its letter, consumed here whatever it is; only '1' sets
  // it. Resetting the target keeps digits that follow from running into an earlier number. At the
  // end of the text the flag keeps its value.
  auto flag = [&](size_t& i, uint8_t& out) {
    target = -1;
    if (i + 1 < text.size()) {
      out = text[i + 1] == '1' ? 1 : 0;
      ++i;
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Looks ahead to tell L5 from LT10; the T is then skipped so that it does not start the time
    // value.
    const bool nextIsT = i + 1 < text.size() && text[i + 1] == 'T';
    switch (c) {
      case 'A':
        flag(i, p.autoFlag);
        break;
      case 'B':
        flag(i, p.buzzerFlag);
        break;
      case 'V':
        flag(i, p.vibrationFlag);
        break;
      case 'T':
        start(kT);
        break;
      case 'S':
        start(kS);
        break;
      case 'D':
        start(kD);
        break;
      case 'H':
        start(nextIsT ? kHT : kH);
        i += nextIsT ? 1 : 0;
        break;
      case 'L':
        start(nextIsT ? kLT : kL);
        i += nextIsT ? 1 : 0;
        break;
      case 'M':
        if (nextIsT) {
          start(kMT);
          ++i;
        }
        break;
      default:
        if (c >= '0' && c <= '9' && target >= 0) {
          // For T50 the slot goes from 0 to 5 to 50.
          values[target] = values[target] * 10u + static_cast<uint32_t>(c - '0');
        }
        break;
    }
  }
  auto get = [&](int slot) { return given[slot] ? static_cast<int>(values[slot]) : -1; };
  p.time = get(kT);
  p.speed = get(kS);
  p.distance = get(kD);
  p.intervalLow = get(kLT);
  p.intervalMid = get(kMT);
  p.intervalHigh = get(kHT);
  // The two speed limits are scaled by ten into tenths of km/h: L5 is stored as 50 and H60 as 600.
  p.lowSpeed = given[kL] ? static_cast<int>(values[kL] * 10u) : -1;
  p.highSpeed = given[kH] ? static_cast<int>(values[kH] * 10u) : -1;
  list.Append(p);
}

}  // namespace btd
