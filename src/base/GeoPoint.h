#pragma once
// A position on the earth (degrees, longitude first) and the great-circle distance and bearing
// between positions. -5000.0 in a field means "no value".
namespace btd {

constexpr double kNoGeoValue = -5000.0;
constexpr double kGeoPi = 3.141592653589793;

// True when -180 <= lon <= 180 and -90 <= lat <= 90.
bool IsValidLonLat(double lon, double lat);

class GeoPoint {
 public:
  double lon = kNoGeoValue;
  double lat = kNoGeoValue;
  double alt = kNoGeoValue;  // as the caller stores it (metres for track points)

  GeoPoint() = default;
  GeoPoint(double lonValue, double latValue, double altValue) : lon(lonValue), lat(latValue), alt(altValue) {}
  static GeoPoint GeoPointFromValues(double lonValue, double latValue, double altValue) {
    return GeoPoint(lonValue, latValue, altValue);
  }

  // The altitude takes no part in validity.
  bool IsValid() const { return IsValidLonLat(lon, lat); }

  double GetLon() const { return lon; }
  double GetLat() const { return lat; }
  double GetAlt() const { return alt; }
  GeoPoint& SetLon(double v) {
    lon = v;
    return *this;
  }
  GeoPoint& SetLat(double v) {
    lat = v;
    return *this;
  }
  void SetAlt(double v) { alt = v; }
};

double DegToRad(double degrees);
double RadToDeg(double radians);

// Spherical law of cosines with 60 nm per degree, 1.1515 statute miles per nm, 1.609344 km per mile.
double GreatCircleDistanceKm(double lon1, double lat1, double lon2, double lat2);
// A position's share of that formula, so that a walk along a track works out each point's once.
struct GeoTrig {
  double lon, lat;  // degrees, as given
  double lonRad;    // DegToRad(lon)
  double sinLat, cosLat;
};
GeoTrig MakeGeoTrig(double lon, double lat);
// Bit for bit what GreatCircleDistanceKm gives for the two positions.
double GreatCircleDistanceKm(const GeoTrig& a, const GeoTrig& b);
// Bit for bit GeoPointDistanceKm: 0 when either position is invalid.
double GeoTrigDistanceKm(const GeoTrig& a, const GeoTrig& b);
// 0 when either point is invalid.
double GeoPointDistanceKm(const GeoPoint& a, const GeoPoint& b);
// 0 when either pair is outside the valid ranges.
double DistanceKmChecked(double lon1, double lat1, double lon2, double lat2);
// sqrt(distance² + (alt2 - alt1)²); the altitude difference enters in the unit it is stored in.
double Distance3D(double lon1, double lat1, double alt1, double lon2, double lat2, double alt2);
double GeoPointDistance3D(const GeoPoint& a, const GeoPoint& b);
// Initial bearing from point 1 to point 2 in degrees, 0 <= b < 360; 0 for equal points.
double GreatCircleBearing(double lon1, double lat1, double lon2, double lat2);
// Bit for bit the same from the two positions' trigonometry.
double GreatCircleBearing(const GeoTrig& from, const GeoTrig& to);

}  // namespace btd
