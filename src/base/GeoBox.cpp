#include "base/GeoBox.h"

namespace btd {

namespace {

void SetLonLat(GeoPoint& p, double lon, double lat) {
  p.lon = lon;
  p.lat = lat;
}

}  // namespace

void GeoBox::SetCorners(double lon0, double lat0, double lon1, double lat1, double lon2, double lat2, double lon3,
                        double lat3) {
  SetLonLat(corners[0], lon0, lat0);
  SetLonLat(corners[1], lon1, lat1);
  SetLonLat(corners[2], lon2, lat2);
  SetLonLat(corners[3], lon3, lat3);
  double minLon = lon0, maxLon = lon0, minLat = lat0, maxLat = lat0;
  for (int i = 1; i < 4; ++i) {
    if (corners[i].lon < minLon) {
      minLon = corners[i].lon;
    }
    if (corners[i].lon > maxLon) {
      maxLon = corners[i].lon;
    }
    if (corners[i].lat < minLat) {
      minLat = corners[i].lat;
    }
    if (corners[i].lat > maxLat) {
      maxLat = corners[i].lat;
    }
  }
  SetLonLat(min, minLon, minLat);
  SetLonLat(max, maxLon, maxLat);
}

void GeoBox::SetCornerPoints(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& p2, const GeoPoint& p3) {
  SetCorners(p0.lon, p0.lat, p1.lon, p1.lat, p2.lon, p2.lat, p3.lon, p3.lat);
}

void GeoBox::SetDiagonal(double lon1, double lat1, double lon2, double lat2) {
  const double minLon = lon1 < lon2 ? lon1 : lon2;
  const double maxLon = lon1 < lon2 ? lon2 : lon1;
  const double minLat = lat1 < lat2 ? lat1 : lat2;
  const double maxLat = lat1 < lat2 ? lat2 : lat1;
  SetLonLat(corners[0], minLon, minLat);
  SetLonLat(corners[1], minLon, maxLat);
  SetLonLat(corners[2], maxLon, maxLat);
  SetLonLat(corners[3], maxLon, minLat);
  SetLonLat(min, minLon, minLat);
  SetLonLat(max, maxLon, maxLat);
}

bool GeoBox::IsPoint() const { return min.IsValid() && max.IsValid() && min.lon == max.lon && min.lat == max.lat; }

bool GeoBox::HasArea() const { return min.IsValid() && max.IsValid() && min.lon != max.lon && min.lat != max.lat; }

bool GeoBox::Contains(double lon, double lat, bool usePolygon) const {
  if (usePolygon) {
    return PolygonContains(GeoPoint(lon, lat, kNoGeoValue));
  }
  return min.lon <= lon && lon <= max.lon && min.lat <= lat && lat <= max.lat;
}

bool GeoBox::Intersects(const GeoBox& other) const {
  if (!HasArea() || !other.HasArea()) {
    return false;
  }
  return min.lon <= other.max.lon && other.min.lon <= max.lon && min.lat <= other.max.lat && other.min.lat <= max.lat;
}

bool GeoBox::ExtendToPoint(double lon, double lat) {
  if (!max.IsValid()) {
    SetDiagonal(lon, lat, lon, lat);
    return true;
  }
  if (min.IsValid()) {
    bool changed = false;
    if (lon < min.lon) {
      min.lon = corners[0].lon = corners[1].lon = lon;
      changed = true;
    } else if (lon > max.lon) {
      max.lon = corners[2].lon = corners[3].lon = lon;
      changed = true;
    }
    if (lat < min.lat) {
      min.lat = corners[0].lat = corners[3].lat = lat;
      changed = true;
    } else if (lat > max.lat) {
      max.lat = corners[1].lat = corners[2].lat = lat;
      changed = true;
    }
    return changed;
  }
  // Only the maximum is known: the point and the maximum span the box.
  SetDiagonal(lon, lat, max.lon, max.lat);
  return true;
}

bool GeoBox::ExtendToBox(const GeoBox& other) {
  if (!other.HasArea()) {
    return false;
  }
  const bool a = ExtendToPoint(other.min.lon, other.min.lat);
  const bool b = ExtendToPoint(other.max.lon, other.max.lat);
  return a || b;
}

bool GeoBox::PolygonContains(const GeoPoint& point) const {
  int crossings = 0;
  for (int i = 0; i < 4; ++i) {
    const GeoPoint& p = corners[i];
    const GeoPoint& q = corners[(i + 1) % 4];
    const double loLat = p.lat < q.lat ? p.lat : q.lat;
    const double hiLat = p.lat < q.lat ? q.lat : p.lat;
    const double hiLon = p.lon < q.lon ? q.lon : p.lon;
    if (point.lat > loLat && point.lat <= hiLat && point.lon <= hiLon && p.lat != q.lat) {
      bool crosses = p.lon == q.lon;
      if (!crosses) {
        const double x = (point.lat - p.lat) * (q.lon - p.lon) / (q.lat - p.lat) + p.lon;
        crosses = point.lon <= x;
      }
      if (crosses) {
        ++crossings;
      }
    }
  }
  return (crossings % 2) == 1;
}

}  // namespace btd
