#pragma once
// Map (layout kind 16): the project's global map ("GLOBAL", fMapGlobal 1) or a raster map with its
// file, calibration state, size and the geographic corners left-bottom, left-top, right-top,
// right-bottom.
#include "base/GeoBox.h"
#include "base/GridRect.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class PtrList;
class krnProject_C;

class Map : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjMap; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_TEXT_FIELD(File, fFile)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(uint8_t, BeCal, fBeCal)
  KRN_FIELD(uint8_t, MapGlobal, fMapGlobal)
  KRN_FIELD(int32_t, Order, fOrder)
  KRN_FIELD(uint8_t, MapLevel, fMapLevel)
  KRN_FIELD(uint16_t, MapGSize, fMapGSize)
  KRN_FIELD(int32_t, MapWidth, fMapWidth)
  KRN_FIELD(int32_t, MapHeight, fMapHeight)
  KRN_FIELD(double, MapLBLong, fMapLBLong)
  KRN_FIELD(double, MapLBLati, fMapLBLati)
  KRN_FIELD(double, MapLULong, fMapLULong)
  KRN_FIELD(double, MapLULati, fMapLULati)
  KRN_FIELD(double, MapRULong, fMapRULong)
  KRN_FIELD(double, MapRULati, fMapRULati)
  KRN_FIELD(double, MapRBLong, fMapRBLong)
  KRN_FIELD(double, MapRBLati, fMapRBLati)

  bool IsGlobal() const { return fMapGlobal == 1; }

  // ---- Map operations
  Map* GetParentMap() const;
  bool IsCalibrated() const { return fBeCal != 0; }
  bool IsGlobalOrCalibrated() const { return IsGlobal() || fBeCal == 1; }
  // Width and height (x = width, y = height).
  GridPoint GetSize() const { return GridPoint(fMapWidth, fMapHeight); }
  bool SetSize(const GridPoint& size);
  void GetLevelAndSize(uint8_t* level, uint16_t* gridSize, int32_t* width, int32_t* height) const;
  // Assigns all four and writes once.
  bool SetLevelAndSize(uint8_t level, uint16_t gridSize, int32_t width, int32_t height);
  // The box of the four stored corners (left-bottom, left-upper, right-upper, right-bottom).
  GeoBox GetCornerBox() const;
  // The project's extent for the global map, the corner box for a calibrated map, else unset.
  GeoBox GetBox() const;
  // With area: the corners become the box's and the map is calibrated, and the global map grows to
  // take the box in. Without area: corners and calibration are cleared.
  bool Calibrate(const GeoBox& box);
  // Grows the corners to take in the box (an uncalibrated map takes the box's rectangle).
  bool ExtendToBox(const GeoBox& box, bool write);
  bool ClearCorners(bool write);
  // Calibrated maps other than the global one that overlap the box (or this map).
  int ListOverlappingMaps(PtrList& list, const GeoBox& box) const;
  int ListChildMaps(PtrList& list) const;
  int ListPOIs(PtrList& list) const;
  int ListLines(PtrList& list) const;
  int ListControlPoints(PtrList& list) const;
  // The track points of the map; with a level 0..17 only those shown at that level.
  int ListWaypoints(PtrList& list, int level) const;
  // Renumbers the siblings densely so that this map follows after (NULL: comes first).
  bool MoveAfter(Map* after);
  // Deletes the map's control points and child maps, and its POIs and lines unless they can move to
  // the global map; the global map itself is never deleted.
  bool Delete(bool deleteContents);

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fFile", u"VARCHAR(256)", fFile);
    v(u"fParentID", u"INT", fParentID);
    v(u"fBeCal", u"INT", fBeCal);
    v(u"fOrder", u"INT", fOrder);
    v(u"fMapLevel", u"INT", fMapLevel);
    v(u"fMapGSize", u"INT", fMapGSize);
    v(u"fMapWidth", u"INT", fMapWidth);
    v(u"fMapHeight", u"INT", fMapHeight);
    v(u"fMapGlobal", u"INT", fMapGlobal);
    v(u"fMapLBLong", u"DOUBLE", fMapLBLong);
    v(u"fMapLBLati", u"DOUBLE", fMapLBLati);
    v(u"fMapLULong", u"DOUBLE", fMapLULong);
    v(u"fMapLULati", u"DOUBLE", fMapLULati);
    v(u"fMapRULong", u"DOUBLE", fMapRULong);
    v(u"fMapRULati", u"DOUBLE", fMapRULati);
    v(u"fMapRBLong", u"DOUBLE", fMapRBLong);
    v(u"fMapRBLati", u"DOUBLE", fMapRBLati);
  }

 protected:
  const char16_t* fName;
  const char16_t* fFile;
  int32_t fParentID;
  uint8_t fBeCal;
  uint8_t fMapGlobal;
  int32_t fOrder;
  uint8_t fMapLevel;
  uint16_t fMapGSize;
  int32_t fMapWidth;
  int32_t fMapHeight;
  double fMapLBLong;
  double fMapLBLati;
  double fMapLULong;
  double fMapLULati;
  double fMapRULong;
  double fMapRULati;
  double fMapRBLong;
  double fMapRBLati;
};

// A new map of that parent, ordered after `after` (NULL: last); NULL without a library, a name or a
// file.
Map* NewMap(krnProject_C* project, const char16_t* name, const char16_t* file, Map* parent, Map* after);

}  // namespace btd
