#pragma once
// Map control point (CP, layout kind 6): a pixel position of a raster map and its geographic position.
#include "base/GeoPoint.h"
#include "base/GridRect.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class Map;
class krnProject_C;

class ControlPoint : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjCP; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, PosX, fPosX)
  KRN_FIELD(int32_t, PosY, fPosY)
  KRN_FIELD(double, Longitude, fLongitude)
  KRN_FIELD(double, Latitude, fLatitude)

  // ---- Control-point operations
  bool Delete();
  Map* GetMap() const;
  GridPoint GetPixel() const { return GridPoint(fPosX, fPosY); }
  // Longitude, latitude and altitude -5000.
  GeoPoint GetGeoPoint() const { return GeoPoint(fLongitude, fLatitude, kNoGeoValue); }
  // Sets both the pixel and the geographic position and writes once.
  bool SetPosition(const GridPoint& pixel, const GeoPoint& position);

  template <class V>
  void VisitColumns(V& v) {
    v(u"fParentID", u"INT", fParentID);
    v(u"fPosX", u"INT", fPosX);
    v(u"fPosY", u"INT", fPosY);
    v(u"fLongitude", u"DOUBLE", fLongitude);
    v(u"fLatitude", u"DOUBLE", fLatitude);
    v(u"fName", u"TEXT", fName);
  }

 protected:
  const char16_t* fName;
  int32_t fParentID;
  int32_t fPosX;
  int32_t fPosY;
  double fLongitude;
  double fLatitude;
};

ControlPoint* NewControlPoint(krnProject_C* project, const char16_t* name, Map* map, const GridPoint& pixel,
                              const GeoPoint& position);

}  // namespace btd
