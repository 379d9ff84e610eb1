#pragma once
// Visual style (VStyle, layout kind 22). An object's own style is joined to it by a VSTag relation
// (start = the object, end = the style). Colours are RGBA packed with red in the low byte.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class VStyle : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjVStyle; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(uint8_t, VSDefineType, fVSDefineType)
  KRN_FIELD(int16_t, VSStyleType, fVSStyleType)
  KRN_FIELD(int32_t, VSPattern, fVSPattern)
  KRN_FIELD(int32_t, VSWidth, fVSWidth)
  KRN_FIELD(int32_t, VSHeight, fVSHeight)
  KRN_FIELD(int32_t, VSFColor, fVSFColor)
  KRN_FIELD(int32_t, VSBColor, fVSBColor)
  KRN_FIELD(int32_t, VSOColor, fVSOColor)
  KRN_FIELD(int32_t, VSFontSize, fVSFontSize)
  KRN_TEXT_FIELD(VSFontName, fVSFontName)
  KRN_TEXT_FIELD(VSPatternName, fVSPatternName)
  KRN_TEXT_FIELD(VSIconName, fVSIconName)

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fVSDefineType", u"INT", fVSDefineType);
    v(u"fVSStyleType", u"INT", fVSStyleType);
    v(u"fVSPattern", u"INT", fVSPattern);
    v(u"fVSWidth", u"INT", fVSWidth);
    v(u"fVSHeight", u"INT", fVSHeight);
    v(u"fVSFColor", u"INT", fVSFColor);
    v(u"fVSBColor", u"INT", fVSBColor);
    v(u"fVSOColor", u"INT", fVSOColor);
    v(u"fVSFontSize", u"INT", fVSFontSize);
    v(u"fVSFontName", u"VARCHAR(128)", fVSFontName);
    v(u"fVSPatternName", u"VARCHAR(128)", fVSPatternName);
    v(u"fVSIconName", u"VARCHAR(128)", fVSIconName);
  }

 protected:
  const char16_t* fName;
  uint8_t fVSDefineType;
  int16_t fVSStyleType;
  int32_t fVSPattern;
  int32_t fVSWidth;
  int32_t fVSHeight;
  int32_t fVSFColor;
  int32_t fVSBColor;
  int32_t fVSOColor;
  int32_t fVSFontSize;
  const char16_t* fVSFontName;
  const char16_t* fVSPatternName;
  const char16_t* fVSIconName;
};

}  // namespace btd
