#pragma once
// Properties (layout kinds 17 to 19: PropInt, PropDouble, PropText): a named value owned by the
// object fObjType / fObjID. fUserFlag is a column of the property itself, not the header byte.
// A time kept as properties is the PropInt pair "t1" (high 32 bits) and "t2" (low 32 bits).
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class krnProp_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjPropInt || t == kObjPropDouble || t == kObjPropText; }

  KRN_TEXT_FIELD(Name, fName)
  // The library finds properties by their owner: a change of it is told to the library.
  uint8_t GetObjType() const { return fObjType; }
  bool SetObjType(uint8_t value, bool write) { return SetOwnerField(fObjType, value, write); }
  int32_t GetObjID() const { return fObjID; }
  bool SetObjID(int32_t value, bool write) { return SetOwnerField(fObjID, value, write); }
  KRN_FIELD(int32_t, PropUserFlag, fUserFlag)

  bool IsOwnedBy(const krnObj_C* owner) const {
    return owner && fObjType == owner->GetType() && fObjID == owner->GetId();
  }

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fObjType", u"INT", fObjType);
    v(u"fObjID", u"INT", fObjID);
    v(u"fUserFlag", u"INT", fUserFlag);
  }

 protected:
  template <class T>
  bool SetOwnerField(T& field, T value, bool write) {
    if (field == value) {
      return true;
    }
    NoteChange();
    field = value;
    TellOwner();
    return write ? Save() : true;
  }
  void TellOwner() const;

  const char16_t* fName;
  uint8_t fObjType;
  int32_t fObjID;
  int32_t fUserFlag;
};

class PropInt : public krnProp_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjPropInt; }
  KRN_FIELD(int32_t, Value, fValue)
  template <class V>
  void VisitColumns(V& v) {
    krnProp_C::VisitColumns(v);
    v(u"fValue", u"INT", fValue);
  }

 protected:
  int32_t fValue;
};

class PropDouble : public krnProp_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjPropDouble; }
  KRN_FIELD(double, Value, fValue)
  template <class V>
  void VisitColumns(V& v) {
    krnProp_C::VisitColumns(v);
    v(u"fValue", u"DOUBLE", fValue);
  }

 protected:
  double fValue;
};

class PropText : public krnProp_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjPropText; }
  KRN_TEXT_FIELD(Value, fValue)
  template <class V>
  void VisitColumns(V& v) {
    krnProp_C::VisitColumns(v);
    v(u"fValue", u"TEXT", fValue);
  }

 protected:
  const char16_t* fValue;
};

}  // namespace btd
