#pragma once
// Value definition (ValD, layout kind 3): a named attribute of a type definition, chained per type
// through fNextID / fPrevID. fObjType is the value kind (9 rating, 17 tag name, else plain text).
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class ValD : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjValD; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(uint8_t, ObjType, fObjType)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, NextID, fNextID)
  KRN_FIELD(int32_t, PrevID, fPrevID)

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fParentID", u"INT", fParentID);
    v(u"fObjType", u"INT", fObjType);
    v(u"fNextID", u"INT", fNextID);
    v(u"fPrevID", u"INT", fPrevID);
    v(u"fUserFlag", u"INT", userFlags_);
  }

 protected:
  const char16_t* fName;
  uint8_t fObjType;
  int32_t fParentID;
  int32_t fNextID;
  int32_t fPrevID;
};

}  // namespace btd
