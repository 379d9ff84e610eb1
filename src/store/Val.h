#pragma once
// Attribute value (Val, layout kind 5): a relation from the object that has the value to its ValD,
// carrying the value text.
#include "store/krnRelation_C.h"

namespace btd {

class ValD;

class Val : public krnRelation_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjVal; }

  KRN_TEXT_FIELD(Value, fValue)

  // ---- Value operations
  const char16_t* GetText() const { return fValue; }
  bool SetText(const char16_t* text) { return SetValue(text); }
  ValD* GetDefinition() const;
  // Writes the end id (0 for NULL).
  bool SetDefinition(const ValD* definition);
  // The object that has the value.
  krnObj_C* GetOwner() const { return GetStartObject(); }

  template <class V>
  void VisitColumns(V& v) {
    krnRelation_C::VisitColumns(v);
    v(u"fValue", u"TEXT", fValue);
  }

 protected:
  const char16_t* fValue;
};

}  // namespace btd
