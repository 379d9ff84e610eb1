#pragma once
// Type definition (TypeD, layout kind 1): a node of the type tree that types POIs, view points and
// lines and owns a chain of value definitions. The user-flag byte holds the typed object type in its
// low 7 bits (9 POI, 11 Line) and the system mark in bit 7.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class krnType_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjTypeD; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_TEXT_FIELD(Icon, fIcon)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, ValID, fValID)
  KRN_FIELD(int32_t, Order, fOrder)
  KRN_FIELD(int32_t, VStyleID, fVStyleID)

  uint8_t GetTypedObjectType() const { return userFlags_ & 0x7F; }
  bool IsSystem() const { return (userFlags_ & 0x80) != 0; }

  // Stored columns after fID and fZero, in table order.
  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fIcon", u"VARCHAR(256)", fIcon);
    v(u"fParentID", u"INT", fParentID);
    v(u"fValID", u"INT", fValID);
    v(u"fOrder", u"INT", fOrder);
    v(u"fUserFlag", u"INT", userFlags_);
    v(u"fVStyleID", u"INT", fVStyleID);
  }

 protected:
  const char16_t* fName;
  const char16_t* fIcon;
  int32_t fParentID;
  int32_t fValID;
  int32_t fOrder;
  int32_t fVStyleID;
};

}  // namespace btd
