#pragma once
// Visual style (VStyle, layout kind 22). An object's own style is joined to it by a VSTag relation
// (start = the object, end = the style). Colours are RGBA packed with red in the low byte.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class PtrList;
class VSTag;
class krnProject_C;

// r | g << 8 | b << 16 | a << 24, each component cut to its low 8 bits.
inline int32_t PackRgba(int r, int g, int b, int a) {
  return static_cast<int32_t>((static_cast<uint32_t>(r) & 0xFF) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
                              ((static_cast<uint32_t>(b) & 0xFF) << 16) | ((static_cast<uint32_t>(a) & 0xFF) << 24));
}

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

  // ---- Style operations (every setter writes through)
  // Appends every VSTag that ends at this style; returns the count.
  int ListLinks(PtrList& list) const;
  // Links the object to this style with a new VSTag.
  VSTag* LinkTo(const krnObj_C* obj);
  // Deletes the links from the object (all links without one); deletes the style when none remains.
  bool Unlink(const krnObj_C* obj);
  bool SetFillColour(int r, int g, int b, int a) { return SetVSFColor(PackRgba(r, g, b, a), true); }
  bool SetBackColour(int r, int g, int b, int a) { return SetVSBColor(PackRgba(r, g, b, a), true); }
  // Red, green and blue from the packed colour; alpha always 255.
  void GetFillColour(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const { Unpack(fVSFColor, r, g, b, a); }
  void GetBackColour(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const { Unpack(fVSBColor, r, g, b, a); }
  bool SetIconName(const char16_t* text) { return SetVSIconName(text); }
  bool SetPatternName(const char16_t* text) { return SetVSPatternName(text); }
  bool SetFontName(const char16_t* text) { return SetVSFontName(text); }
  bool SetFontSize(int32_t v) { return SetVSFontSize(v, true); }
  bool SetHeight(int32_t v) { return SetVSHeight(v, true); }
  bool StoreWidth(int32_t v) { return SetVSWidth(v, true); }
  bool StorePattern(int32_t v) { return SetVSPattern(v, true); }
  const char16_t* GetIconName() const { return fVSIconName; }
  const char16_t* GetPatternName() const { return fVSPatternName; }
  const char16_t* GetFontName() const { return fVSFontName; }
  int32_t GetFontSize() const { return fVSFontSize; }
  int32_t GetHeight() const { return fVSHeight; }
  int32_t GetPattern() const { return fVSPattern; }
  int32_t GetWidth() const { return fVSWidth; }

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
  static void Unpack(int32_t c, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (r) {
      *r = static_cast<uint8_t>(u & 0xFF);
    }
    if (g) {
      *g = static_cast<uint8_t>((u >> 8) & 0xFF);
    }
    if (b) {
      *b = static_cast<uint8_t>((u >> 16) & 0xFF);
    }
    if (a) {
      *a = 255;
    }
  }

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

// A new own style of the object ("<type name>_<id>", define type = the object's type), replacing a
// style it had; with no object an unlinked style "system". NULL without a library.
VStyle* CreateOwnStyle(krnProject_C* project, krnObj_C* obj);
// The object's own style through its link; NULL without a library or a link.
VStyle* GetOwnStyle(const krnObj_C* obj);
VStyle* FindStyleOf(krnProject_C* project, const krnObj_C* obj);
// The first VSTag (in id order) that starts at the object; NULL when none.
VSTag* FindStyleLink(const krnObj_C* obj);

}  // namespace btd
