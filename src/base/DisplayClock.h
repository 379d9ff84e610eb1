#pragma once
// The one clock of every time the program shows or writes for a user (track names, grids, pickers,
// exports that carry local time): the display zone of the Options, never the system's zone.
//
// Local time = UTC - TimeZoneBias minutes, the bias the Options (and the start-up) store for the zone.
// With "Daylight Saving Time" ticked that bias holds the zone's summer hour; the clock then takes the
// summer hour back out on each date on which the zone's own rule (the system's zone data) keeps
// standard time, so a January point in Berlin shows UTC+1 and a July point UTC+2. Unticked, every
// date shows the stored (standard) bias. A zone the system does not know keeps the stored bias.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/GpsTime.h"
#include "platform/TimeZones.h"

namespace btd {

class DisplayClock {
 public:
  // A fixed offset: UTC = local + biasMinutes.
  explicit DisplayClock(int biasMinutes = 0) : storedOffset_(-60LL * biasMinutes) {}

  // The clock of the settings now (TimeZoneBias, PresetDispTimeZone, DaylightSaving), read once.
  static DisplayClock FromSettings();
  // The clock of a zone by its standard name with the given stored bias and box state.
  static DisplayClock ForZone(const std::u16string& standardName, int biasMinutes, bool daylightSaving);

  // Seconds to add to a UTC time (seconds since 1970) to give its local time.
  int64_t OffsetSeconds(int64_t utcSeconds) const;
  int64_t OffsetSeconds(const GpsTime& utc) const;
  // The local calendar fields of a GPS time; false when it cannot be converted (the outputs then stay).
  bool LocalFields(const GpsTime& utc, int* year, int* month, int* day, int* hour, int* minute, int* second) const;

 private:
  int64_t storedOffset_ = 0;
  // The zone's summer-time stretches, when the box is ticked and the zone is known; with its summer
  // hour as the stored bias holds it.
  std::shared_ptr<const std::vector<ZoneDaylightSpan>> spans_;
  int64_t storedDaylight_ = 0;
};

}  // namespace btd
