#pragma once
// The receiver settings of a serial logger: firmware release, NMEA output rates, fix interval and
// DGPS mode.
#include <cstdint>

#include "base/NarrowString.h"

namespace btd {

struct GpsReceiverSettings {
  NarrowString firmwareRelease;
  uint8_t restoreDefaultOutput = 0;
  // Sentences per fix.
  int rateGll = 0;
  int rateRmc = 0;
  int rateVtg = 0;
  int rateGga = 0;
  int rateGsa = 0;
  int rateGsv = 0;
  int rateZda = 0;
  int rateMchn = 0;
  int fixIntervalMs = 0;
  int dgpsMode = 0;
};

}  // namespace btd
