#pragma once
// A geographic box: four corners (for map quadrilaterals) and the min / max corner of their extent.
// A box is unset whenever its max is not a valid point.
#include "base/GeoPoint.h"

namespace btd {

class GeoBox {
 public:
  // From a diagonal: corners[0] = (minLon, minLat), [1] = (minLon, maxLat), [2] = (maxLon, maxLat),
  // [3] = (maxLon, minLat).
  GeoPoint corners[4];
  GeoPoint min;
  GeoPoint max;

  GeoBox() = default;
  GeoBox(double lon0, double lat0, double lon1, double lat1, double lon2, double lat2, double lon3, double lat3) {
    SetCorners(lon0, lat0, lon1, lat1, lon2, lat2, lon3, lat3);
  }
  GeoBox(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& p2, const GeoPoint& p3) {
    SetCornerPoints(p0, p1, p2, p3);
  }
  GeoBox(const GeoPoint& p1, const GeoPoint& p2) { SetDiagonal(p1.lon, p1.lat, p2.lon, p2.lat); }
  static GeoBox GeoBoxFromCorners(double lon0, double lat0, double lon1, double lat1, double lon2, double lat2,
                                  double lon3, double lat3) {
    return GeoBox(lon0, lat0, lon1, lat1, lon2, lat2, lon3, lat3);
  }
  static GeoBox GeoBoxFromPoints(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& p2, const GeoPoint& p3) {
    return GeoBox(p0, p1, p2, p3);
  }
  static GeoBox GeoBoxFromDiagonal(const GeoPoint& p1, const GeoPoint& p2) { return GeoBox(p1, p2); }

  // Corners in argument order; min / max over the four.
  void SetCorners(double lon0, double lat0, double lon1, double lat1, double lon2, double lat2, double lon3,
                  double lat3);
  void SetCornerPoints(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& p2, const GeoPoint& p3);
  // Orders each axis; altitudes are left as they were.
  void SetDiagonal(double lon1, double lat1, double lon2, double lat2);

  bool IsSet() const { return max.IsValid(); }
  bool IsPoint() const;
  bool HasArea() const;
  // Plain min/max test (inclusive), or the even-odd test against the four corners.
  bool Contains(double lon, double lat, bool usePolygon) const;
  bool ContainsPoint(const GeoPoint& p, bool usePolygon) const { return Contains(p.lon, p.lat, usePolygon); }
  // Both need area; touching edges overlap.
  bool Intersects(const GeoBox& other) const;
  // Grows the box (and the corners on a moved edge) to take in the point; true when it changed.
  bool ExtendToPoint(double lon, double lat);
  // Only a box with area extends this one.
  bool ExtendToBox(const GeoBox& other);
  bool PolygonContains(const GeoPoint& p) const;

  GeoPoint& GetMin() { return min; }
  GeoPoint& GetMax() { return max; }
  const GeoPoint& GetMin() const { return min; }
  const GeoPoint& GetMax() const { return max; }
};

}  // namespace btd
