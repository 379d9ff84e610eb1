#pragma once
// Attribute value (Val, layout kind 5): a relation from the object that has the value to its ValD,
// carrying the value text.
#include "store/krnRelation_C.h"

namespace btd {

class Val : public krnRelation_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjVal; }

  KRN_TEXT_FIELD(Value, fValue)

  template <class V>
  void VisitColumns(V& v) {
    krnRelation_C::VisitColumns(v);
    v(u"fValue", u"TEXT", fValue);
  }

 protected:
  const char16_t* fValue;
};

}  // namespace btd
