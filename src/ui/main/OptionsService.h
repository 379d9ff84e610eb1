#pragma once
// The display options that the Options dialog hands on as one command: distance unit, lat/long
// format, the gap that splits a log into tracks and the UI language. Storing them announces the unit
// change to every other project listener.
#include <cstdint>

#include "device/job/gpsCmdObj.h"

namespace btd {

struct OptionsValues {
  int distanceUnit = 0;  // 0 metric, 1 imperial
  int latLongUnit = 0;   // 0 degrees-minutes-seconds, 1 decimal degrees
  int separateTrackMinutes = 0;
  uint16_t displayLanguage = 0;  // LANGID
};

class OptionsService {
 public:
  // Registers as a project listener that does nothing, to own a sender id for its events.
  OptionsService();
  ~OptionsService();
  OptionsService(const OptionsService&) = delete;
  OptionsService& operator=(const OptionsService&) = delete;

  int GetListenerId() const { return listenerId_; }

  // Stores the unit, lat/long format and minutes, sends the unit-change event with the stored unit,
  // and switches the UI language when it differs from the stored one. Always done ("true"); the
  // record stays valid until the next call.
  CommandResult* Apply(const OptionsValues& values);

 private:
  int listenerId_;
};

// The process-wide one, made on first use.
OptionsService* GetOptionsService();

}  // namespace btd
