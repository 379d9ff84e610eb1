#pragma once
// What a serial logger reports and how it is to be set. A flag byte holds 1 or 0, or kFlagUnknown
// when the logger was not asked or did not answer; an int holds -1 when not reported.
#include <cstdint>

#include "base/NarrowString.h"
#include "base/WideString.h"
#include "device/records/DeviceEntryLists.h"
#include "device/records/EpoValidity.h"
#include "device/records/LogCriteria.h"

namespace btd {

class DeviceInfo {
 public:
  static constexpr uint8_t kFlagUnknown = 255;
  static constexpr int kAlarmCount = 4;

  struct Alarm {
    double threshold = 0.0;
    int value = 0;
  };

  DeviceInfo() { Reset(); }
  DeviceInfo(const DeviceInfo& other) { CopyFrom(other); }
  DeviceInfo& operator=(const DeviceInfo& other) {
    CopyFrom(other);
    return *this;
  }

  void Reset();
  void CopyFrom(const DeviceInfo& other);

  int modelId;
  NarrowString firmware;
  WideString modelName;
  NarrowString deviceName;  // at most 31 characters when written
  int comPort;
  int memoryUsedPercent;
  int memoryUsed;     // bytes
  int logByTime;      // seconds, 0 = off
  int logByDistance;  // metres, 0 = off
  int logBySpeed;     // km/h, 0 = off
  int smartLowSpeed;
  int smartHighSpeed;
  uint8_t overwriteFlag;
  uint8_t heightFlag;  // log-format bit 4
  uint8_t speedFlag;   // bit 5
  uint8_t rcrFlag;     // bit 17
  uint8_t deviceNameFlag;
  uint8_t smartLogFlag;
  uint8_t buzzerFlag;
  uint8_t vibrationFlag;
  uint8_t chargingVibrationFlag;
  uint8_t poiButtonFlag;
  uint8_t fastLogFlag;  // 5 Hz
  uint8_t statusFlag;
  uint8_t rateSwitchFlag;
  uint8_t pwqo020Flag;
  uint8_t w5300Flags[5];
  int pwqo020Values[2];
  Alarm alarms[kAlarmCount];
  LogCriteriaList criteria;
  DeviceEntryLists entries;
  int logFormatMask;
  int recordCount;
  EpoValidity epo;
};

}  // namespace btd
