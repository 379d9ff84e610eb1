#pragma once
// Point of interest (POI, layout kind 7): name, type, map, integer grid point (stored in the DOUBLE
// columns fLongitude / fLatitude) and geographic position (fRealLong, fRealLati, fAltitude).
#include "base/GeoPoint.h"
#include "base/GridRect.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class Map;
class PtrList;
class VStyle;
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

  // ---- Type, map, position, time, values, links and view points
  // The type definition (not the object type id, which krnObj_C::GetType gives).
  krnType_C* GetType() const;
  // Keeps the values whose attribute the new type still offers, then writes the type.
  bool SetType(krnType_C* type);
  // The POI's map; without one the first global map.
  Map* GetMap() const;
  // Both write and mark the project's extent stale.
  bool SetGridPoint(const GridPoint& grid);
  bool SetPosition(const GeoPoint& position);
  // The "t1" / "t2" pair (set or created). Without the pair the time of the POI's first view point
  // whose track point has log data; false when no time is known.
  bool SetTime(uint32_t high, uint32_t low);
  bool GetTime(uint32_t* high, uint32_t* low) const;
  // The POI's values; with a type only those of that type's own definitions.
  int ListValues(PtrList& list, const krnType_C* type) const;
  bool DeleteValuesOfType(const krnType_C* type);
  // Linked files of a kind (0: any) / the FTag links themselves.
  int ListFiles(PtrList& list, uint8_t kind) const;
  int ListFileLinks(PtrList& list) const;
  int ListTagLinks(PtrList& list) const;
  int ListTags(PtrList& list) const;
  bool HasTags() const;
  // Every live view point that shows this POI, in id order.
  int ListViewPoints(PtrList& list) const;
  // The line of the track point of its first view point; 0 when none.
  int32_t GetFirstViewPointLineId() const;
  // Made by the program itself: user flags exactly 0x80.
  bool IsSystem() const { return userFlags_ == 0x80; }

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
// The object's own style (through its VSTag); NULL when none.
VStyle* GetObjectStyle(const krnObj_C* obj);

}  // namespace btd
