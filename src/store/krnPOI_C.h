#pragma once
// Point of interest (POI, layout kind 7): name, type, map, integer grid point (stored in the DOUBLE
// columns fLongitude / fLatitude) and geographic position (fRealLong, fRealLati, fAltitude).
#include "base/GeoPoint.h"
#include "base/GridRect.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class Map;
class krnProject_C;
class krnType_C;

class krnPOI_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjPOI; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(int32_t, TypeID, fTypeID)
  KRN_FIELD(int32_t, MapID, fMapID)
  KRN_FIELD(int32_t, GridX, fLongitude)
  KRN_FIELD(int32_t, GridY, fLatitude)
  KRN_FIELD(double, RealLong, fRealLong)
  KRN_FIELD(double, RealLati, fRealLati)
  KRN_FIELD(double, Altitude, fAltitude)

  GridPoint GetGridPoint() const { return GridPoint(fLongitude, fLatitude); }
  GeoPoint GetPosition() const { return GeoPoint(fRealLong, fRealLati, fAltitude); }

  // Deletes the POI with its own style link, values, tag and file links and view points.
  bool Delete();

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(128)", fName);
    v(u"fTypeID", u"INT", fTypeID);
    v(u"fMapID", u"INT", fMapID);
    v(u"fLongitude", u"DOUBLE", fLongitude);
    v(u"fLatitude", u"DOUBLE", fLatitude);
    v(u"fRealLong", u"DOUBLE", fRealLong);
    v(u"fRealLati", u"DOUBLE", fRealLati);
    v(u"fAltitude", u"DOUBLE", fAltitude);
  }

 protected:
  const char16_t* fName;
  int32_t fTypeID;
  int32_t fMapID;
  int32_t fLongitude;  // grid x
  int32_t fLatitude;   // grid y
  double fRealLong;
  double fRealLati;
  double fAltitude;
};

// A new POI (user flags 0x80 with the system flag); NULL without a library, a name or a type. Marks the
// project's extent stale.
krnPOI_C* CreatePOI(krnProject_C* project, const char16_t* name, krnType_C* type, const GridPoint& grid,
                    const GeoPoint& position, Map* map, bool system);

}  // namespace btd
