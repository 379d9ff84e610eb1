#pragma once
// Value definition (ValD, layout kind 3): a named attribute of a type definition, chained per type
// through fNextID / fPrevID. fObjType is the value kind (9 rating, 17 tag name, else plain text).
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class PtrList;
class Val;
class ViewPoint;
class krnLine_C;
class krnPOI_C;
class krnProject_C;
class krnType_C;

class ValD : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjValD; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(uint8_t, ObjType, fObjType)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, NextID, fNextID)
  KRN_FIELD(int32_t, PrevID, fPrevID)

  // ---- Value-definition operations
  bool SetKind(uint8_t kind) { return SetObjType(kind, true); }
  // The owning type definition.
  krnType_C* GetTypeDef() const;
  // Hidden definitions (user flags exactly 0x80) are left out of descriptions.
  bool IsHidden() const { return userFlags_ == 0x80; }
  // The same attribute: the same object, or the same kind and the same (interned) name.
  bool IsSameAs(const ValD* other) const;
  // Every value whose end is this definition, in id order.
  int ListValues(PtrList& list) const;
  // The first value of that object for this definition; NULL when none.
  Val* FindValueOf(const krnPOI_C* poi) const;
  Val* FindValueOfLine(const krnLine_C* line) const;
  Val* FindValueOfViewPoint(const ViewPoint* vp) const;
  Val* FindValueOfObject(const krnObj_C* obj) const;
  // Moves the definition after other in its type's chain (NULL: to the front).
  bool MoveAfter(ValD* other);
  // Deletes the definition's values, unlinks it from its type's chain and deletes it.
  bool Delete();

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

// A new definition in the type's chain after `after` (NULL: after the chain's last); user flags 0x80
// when hidden. NULL without a library or a type.
ValD* NewValueDefinition(krnProject_C* project, const char16_t* name, krnType_C* type, uint8_t kind, ValD* after,
                         bool hidden);
// A new value of the POI for the definition; NULL when any argument is missing.
Val* SetPoiValue(krnProject_C* project, const char16_t* text, krnPOI_C* poi, ValD* definition);

}  // namespace btd
