#include "base/GeoPoint.h"

#include <cmath>

namespace btd {

bool IsValidLonLat(double lon, double lat) { return lon >= -180.0 && lon <= 180.0 && lat >= -90.0 && lat <= 90.0; }

double DegToRad(double degrees) { return degrees * kGeoPi / 180.0; }

double RadToDeg(double radians) { return radians * 180.0 / kGeoPi; }

GeoTrig MakeGeoTrig(double lon, double lat) {
  const double la = DegToRad(lat);
  return GeoTrig{lon, lat, DegToRad(lon), std::sin(la), std::cos(la)};
}

double GreatCircleDistanceKm(const GeoTrig& a, const GeoTrig& b) {
  if (a.lon == b.lon && a.lat == b.lat) {
    return 0.0;
  }
  double c = a.sinLat * b.sinLat + a.cosLat * b.cosLat * std::cos(a.lonRad - b.lonRad);
  // Rounding can push nearly equal or antipodal points just outside acos's domain.
  if (c > 1.0) {
    c = 1.0;
  } else if (c < -1.0) {
    c = -1.0;
  }
  const double d = RadToDeg(std::acos(c));
  return d * 60.0 * 1.1515 * 1.609344;
}

double GreatCircleDistanceKm(double lon1, double lat1, double lon2, double lat2) {
  if (lon1 == lon2 && lat1 == lat2) {
    return 0.0;
  }
  return GreatCircleDistanceKm(MakeGeoTrig(lon1, lat1), MakeGeoTrig(lon2, lat2));
}

double GeoTrigDistanceKm(const GeoTrig& a, const GeoTrig& b) {
  if (!IsValidLonLat(a.lon, a.lat) || !IsValidLonLat(b.lon, b.lat)) {
    return 0.0;
  }
  return GreatCircleDistanceKm(a, b);
}

double GeoPointDistanceKm(const GeoPoint& a, const GeoPoint& b) {
  if (!a.IsValid() || !b.IsValid()) {
    return 0.0;
  }
  return GreatCircleDistanceKm(a.lon, a.lat, b.lon, b.lat);
}

double DistanceKmChecked(double lon1, double lat1, double lon2, double lat2) {
  if (!IsValidLonLat(lon1, lat1) || !IsValidLonLat(lon2, lat2)) {
    return 0.0;
  }
  return GreatCircleDistanceKm(lon1, lat1, lon2, lat2);
}

double Distance3D(double lon1, double lat1, double alt1, double lon2, double lat2, double alt2) {
  const double d = DistanceKmChecked(lon1, lat1, lon2, lat2);
  const double h = alt2 - alt1;
  return std::sqrt(d * d + h * h);
}

double GeoPointDistance3D(const GeoPoint& a, const GeoPoint& b) {
  return Distance3D(a.lon, a.lat, a.alt, b.lon, b.lat, b.alt);
}

double GreatCircleBearing(const GeoTrig& from, const GeoTrig& to) {
  if (from.lon == to.lon && from.lat == to.lat) {
    return 0.0;
  }
  const double dLon = to.lonRad - from.lonRad;
  const double y = std::sin(dLon) * to.cosLat;
  const double x = from.cosLat * to.sinLat - from.sinLat * to.cosLat * std::cos(dLon);
  const double a = std::atan2(y, x);
  if (a == 0.0) {
    return 0.0;
  }
  return std::fmod(RadToDeg(a) + 360.0, 360.0);
}

double GreatCircleBearing(double lon1, double lat1, double lon2, double lat2) {
  if (lon1 == lon2 && lat1 == lat2) {
    return 0.0;
  }
  return GreatCircleBearing(MakeGeoTrig(lon1, lat1), MakeGeoTrig(lon2, lat2));
}

}  // namespace btd
