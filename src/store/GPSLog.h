#pragma once
// Log data of one track point (GPSLog, layout kind 21): UTC time as the high / low halves of a
// FILETIME (GpsTime), speed in km/h as the importer gives it and the g-sensor axes.
#include "base/GpsTime.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class GPSLog : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjGPSLog; }

  KRN_FIELD(uint32_t, GPSTime1, fGPSTime1)
  KRN_FIELD(uint32_t, GPSTime2, fGPSTime2)
  KRN_FIELD(double, GPSSpeed, fGPSSpeed)
  // The G-sensor, nearly always zero, is held beside the log (krnObj_C::KeepSideValues).
  double GetGSensorX() const { return SideValue(0); }
  bool SetGSensorX(double value, bool write) { return SetSideValue(0, value, write); }
  double GetGSensorY() const { return SideValue(1); }
  bool SetGSensorY(double value, bool write) { return SetSideValue(1, value, write); }
  double GetGSensorZ() const { return SideValue(2); }
  bool SetGSensorZ(double value, bool write) { return SetSideValue(2, value, write); }

  GpsTime GetTime() const { return GpsTime(fGPSTime1, fGPSTime2); }

  template <class V>
  void VisitColumns(V& v) {
    v(u"fGPSTime1", u"INT", fGPSTime1);
    v(u"fGPSTime2", u"INT", fGPSTime2);
    v(u"fGPSSpeed", u"DOUBLE", fGPSSpeed);
    double side[kSideValues];
    LoadSideValues(side);
    v(u"fGSensorX", u"DOUBLE", side[0]);
    v(u"fGSensorY", u"DOUBLE", side[1]);
    v(u"fGSensorZ", u"DOUBLE", side[2]);
    KeepSideValues(side);
  }

 protected:
  uint32_t fGPSTime1;  // stored as the INT of the same bits
  uint32_t fGPSTime2;
  double fGPSSpeed;
};

}  // namespace btd
