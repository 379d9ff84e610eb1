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
  KRN_FIELD(double, GSensorX, fGSensorX)
  KRN_FIELD(double, GSensorY, fGSensorY)
  KRN_FIELD(double, GSensorZ, fGSensorZ)

  GpsTime GetTime() const { return GpsTime(fGPSTime1, fGPSTime2); }

  template <class V>
  void VisitColumns(V& v) {
    v(u"fGPSTime1", u"INT", fGPSTime1);
    v(u"fGPSTime2", u"INT", fGPSTime2);
    v(u"fGPSSpeed", u"DOUBLE", fGPSSpeed);
    v(u"fGSensorX", u"DOUBLE", fGSensorX);
    v(u"fGSensorY", u"DOUBLE", fGSensorY);
    v(u"fGSensorZ", u"DOUBLE", fGSensorZ);
  }

 protected:
  uint32_t fGPSTime1;  // stored as the INT of the same bits
  uint32_t fGPSTime2;
  double fGPSSpeed;
  double fGSensorX;
  double fGSensorY;
  double fGSensorZ;
};

}  // namespace btd
