/*
 * Turns UTC times into local time by adding an offset in seconds. ForZone builds the clock once: a
 * fixed offset from the bias, plus the zone's daylight spans when they are wanted and found. The
 * conversions are const and only read that state.
 */
#include "base/DisplayClock.h"

#include <algorithm>
#include <cstring>

#include "base/SettingsStore.h"

namespace btd {

DisplayClock DisplayClock::FromSettings() {
  return ForZone(GetPresetDispTimeZone().str(), GetTimeZoneBias(), GetDaylightSaving());
}

DisplayClock DisplayClock::ForZone(const std::u16string& standardName, int biasMinutes, bool daylightSaving) {
  DisplayClock clock(biasMinutes);
  if (!daylightSaving || standardName.empty()) {
    return clock;
  }
  uint8_t tzi[kTziSize] = {};
  auto spans = std::make_shared<std::vector<ZoneDaylightSpan>>();
  // Unless both lookups succeed, spans_ stays null and the clock keeps its fixed offset.
  if (!FindMachineTimeZoneTzi(standardName, tzi) || !GetZoneDaylightSpans(standardName, spans.get())) {
    return clock;
  }
  int32_t daylightBias = 0;  // minutes, negative for clocks set ahead
  std::memcpy(&daylightBias, tzi + 8, sizeof daylightBias);
  clock.storedDaylight_ = -60LL * daylightBias;
  clock.spans_ = std::move(spans);
  return clock;
}

int64_t DisplayClock::OffsetSeconds(int64_t utcSeconds) const {
  if (!spans_ || spans_->empty()) {
    return storedOffset_;
  }
  // The spans must be sorted by fromUtc: this picks the last one starting at or before the time,
  // or the first span for earlier times.
  auto after = std::upper_bound(spans_->begin(), spans_->end(), utcSeconds,
                                [](int64_t t, const ZoneDaylightSpan& s) { return t < s.fromUtc; });
  const int64_t daylight = after == spans_->begin() ? spans_->front().daylightSeconds : (after - 1)->daylightSeconds;
  // With bias -120 and daylight bias -60: 7200 - 3600 + 0 = 3600 in a standard-time span, 7200 -
  // 3600 + 3600 = 7200 in a daylight one.
  return storedOffset_ - storedDaylight_ + daylight;
}

int64_t DisplayClock::OffsetSeconds(const GpsTime& utc) const {
  int64_t seconds = 0;
  utc.ToTime64(&seconds, nullptr);
  return OffsetSeconds(seconds);
}

bool DisplayClock::LocalFields(const GpsTime& utc, int* year, int* month, int* day, int* hour, int* minute,
                               int* second) const {
  return utc.ToUtcFields(year, month, day, hour, minute, second, OffsetSeconds(utc), nullptr);
}

}  // namespace btd
