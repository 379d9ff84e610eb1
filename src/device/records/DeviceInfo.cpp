/*
 * Resets and copies the full record of a logger's settings, field by field. The default
 * constructor relies on Reset and the copy constructor on CopyFrom alone, and many members have no
 * initializer of their own. A new member therefore has to be added to both methods, or it starts
 * out indeterminate or is lost in copies.
 */
#include "device/records/DeviceInfo.h"

namespace btd {

void DeviceInfo::Reset() {
  modelId = -1;
  firmware.Empty();
  modelName.Empty();
  deviceName.Empty();
  comPort = -1;
  memoryUsedPercent = -1;
  memoryUsed = -1;
  logByTime = -1;
  logByDistance = -1;
  logBySpeed = -1;
  smartLowSpeed = -1;
  smartHighSpeed = -1;
  // Going through pointers gives these separately named flags one common start value; 255 keeps
  // "not reported" distinct from a reported 0 (off).
  for (uint8_t* f :
       {&overwriteFlag, &heightFlag, &speedFlag, &rcrFlag, &deviceNameFlag, &smartLogFlag, &buzzerFlag, &vibrationFlag,
        &chargingVibrationFlag, &poiButtonFlag, &fastLogFlag, &statusFlag, &rateSwitchFlag, &pwqo020Flag}) {
    *f = kFlagUnknown;
  }
  for (uint8_t& f : w5300Flags) {
    f = kFlagUnknown;
  }
  // These values have no unknown marker of their own and start at 0, unlike the -1 used for the
  // other numbers.
  pwqo020Values[0] = 0;
  pwqo020Values[1] = 0;
  for (Alarm& a : alarms) {
    a = Alarm();
  }
  criteria.Clear();
  entries.Clear();
  logFormatMask = -1;
  recordCount = -1;
  epo.Clear();
}

void DeviceInfo::CopyFrom(const DeviceInfo& other) {
  // Assigning a record to itself ends here, before any member is touched.
  if (&other == this) {
    return;
  }
  modelId = other.modelId;
  firmware = other.firmware;
  modelName = other.modelName;
  deviceName = other.deviceName;
  comPort = other.comPort;
  memoryUsedPercent = other.memoryUsedPercent;
  memoryUsed = other.memoryUsed;
  logByTime = other.logByTime;
  logByDistance = other.logByDistance;
  logBySpeed = other.logBySpeed;
  smartLowSpeed = other.smartLowSpeed;
  smartHighSpeed = other.smartHighSpeed;
  overwriteFlag = other.overwriteFlag;
  heightFlag = other.heightFlag;
  speedFlag = other.speedFlag;
  rcrFlag = other.rcrFlag;
  deviceNameFlag = other.deviceNameFlag;
  smartLogFlag = other.smartLogFlag;
  buzzerFlag = other.buzzerFlag;
  vibrationFlag = other.vibrationFlag;
  chargingVibrationFlag = other.chargingVibrationFlag;
  poiButtonFlag = other.poiButtonFlag;
  fastLogFlag = other.fastLogFlag;
  statusFlag = other.statusFlag;
  rateSwitchFlag = other.rateSwitchFlag;
  pwqo020Flag = other.pwqo020Flag;
  // The bound has to match the size of w5300Flags in the class, as no named constant ties them
  // together.
  for (int i = 0; i < 5; ++i) {
    w5300Flags[i] = other.w5300Flags[i];
  }
  pwqo020Values[0] = other.pwqo020Values[0];
  pwqo020Values[1] = other.pwqo020Values[1];
  for (int i = 0; i < kAlarmCount; ++i) {
    alarms[i] = other.alarms[i];
  }
  // The nested lists copy themselves through their own CopyFrom, so the entry limits apply here as
  // well.
  criteria.CopyFrom(other.criteria);
  entries.CopyFrom(other.entries);
  logFormatMask = other.logFormatMask;
  recordCount = other.recordCount;
  epo.CopyFrom(other.epo);
}

}  // namespace btd
