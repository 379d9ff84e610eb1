#pragma once
// Map (layout kind 16): the project's global map ("GLOBAL", fMapGlobal 1) or a raster map with its
// file, calibration state, size and the geographic corners left-bottom, left-top, right-top,
// right-bottom.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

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

}  // namespace btd
