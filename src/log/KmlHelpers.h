#pragma once
// What every KML document of the program shares: the view of a placemark, positions the document can
// hold and the ids of the styles that objects refer to.
#include <string>

namespace btd {

class GeoPoint;
class VStyle;
class krnObj_C;

// The LookAt of a point placemark: metres from the point and degrees from straight down.
inline constexpr int kLookAtRange = 6000;
inline constexpr int kLookAtTilt = 45;

// A missing text as the empty one.
inline const char16_t* Text(const char16_t* s) { return s ? s : u""; }

// A position the document can hold: false outside the valid ranges; altitudes at or below -3000
// (no value) are written as 0.
bool KmlPosition(const GeoPoint& p, double* altitude);

// "<name>_<id>" of a style object.
std::u16string StyleId(const VStyle* style);

// "#<style id>" of the object's own style; empty without one.
std::u16string OwnStyleUrl(const krnObj_C* obj);

}  // namespace btd
