/*
 * Supplies a point's altitude and an object's style link, which is the style's id behind a # sign.
 */
#include "log/KmlHelpers.h"

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "store/VStyle.h"

namespace btd {

// Altitudes of -3000 or less become 0; an invalid point leaves *altitude untouched.
bool KmlPosition(const GeoPoint& p, double* altitude) {
  if (!p.IsValid()) {
    return false;
  }
  *altitude = p.alt <= -3000 ? 0.0 : p.alt;
  return true;
}

std::u16string StyleId(const VStyle* style) { return FormatWide(u"%s_%d", Text(style->GetName()), style->GetId()); }

std::u16string OwnStyleUrl(const krnObj_C* obj) {
  const VStyle* style = GetOwnStyle(obj);
  return style ? u"#" + StyleId(style) : std::u16string();
}

}  // namespace btd
