/*
 * Fits a linear mapping between picture pixels and longitude/latitude from control points and
 * converts in both directions with it. Changing the points marks the fit stale, and the next
 * Compute or conversion picks the method by count: none below two points, one rotation and scale
 * for two, averaged three-point solutions for more. Eight coefficients, four per direction, hold
 * the result; FitAxisAligned can fill them instead until the points change. They carry no offset,
 * so each conversion measures from one or two control points chosen by PickReferences.
 */
#include "base/MapCalibration.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace btd {

namespace {

constexpr double kPi = std::numbers::pi;

// Into (-pi, pi], so that a fit a little west of north-up is not read as nearly a full turn.
double NormalisedAngle(double a) {
  // The remainder lies in [-pi, pi] and the next line folds -pi onto pi, so each direction has one
  // value. A difference of 350 degrees comes out as -10.
  a = std::remainder(a, 2 * kPi);
  return a <= -kPi ? a + 2 * kPi : a;
}

}  // namespace

MapCalibration::MapCalibration() {
  // A failed allocation leaves capacity_ at 0, and AddPoint then tries the initial size again.
  points_.reset(new (std::nothrow) CalibrationPoint[kInitialCapacity]);
  if (points_) {
    capacity_ = kInitialCapacity;
  }
}

bool MapCalibration::AddPoint(int x, int y, double lon, double lat) {
  for (int i = 0; i < count_; ++i) {
    CalibrationPoint& p = points_[i];
    // Either pair matches by exact equality. Only the first match is overwritten, and it keeps its
    // index.
    if ((p.lon == lon && p.lat == lat) || (p.x == x && p.y == y)) {
      p = {x, y, lon, lat};
      dirty_ = 1;
      return true;
    }
  }
  if (count_ == capacity_) {
    int bigger = capacity_ > 0 ? capacity_ * 2 : kInitialCapacity;
    std::unique_ptr<CalibrationPoint[]> grown(new (std::nothrow) CalibrationPoint[bigger]);
    // The old array is released only after the copy, so a failed allocation leaves the points and
    // the fit state as they were.
    if (!grown) {
      return false;
    }
    // With no points yet the old array may be null, which memcpy must not be given.
    if (count_ > 0) {
      std::memcpy(grown.get(), points_.get(), sizeof(CalibrationPoint) * count_);
    }
    points_ = std::move(grown);
    capacity_ = bigger;
  }
  points_[count_++] = {x, y, lon, lat};
  dirty_ = 1;
  return true;
}

bool MapCalibration::GetPoint(int index, int* x, int* y, double* lon, double* lat) const {
  if (index < 0 || index >= count_) {
    return false;
  }
  const CalibrationPoint& p = points_[index];
  *x = p.x;
  *y = p.y;
  *lon = p.lon;
  *lat = p.lat;
  return true;
}

bool MapCalibration::RemovePoint(int x, int y) {
  for (int i = 0; i < count_; ++i) {
    if (points_[i].x == x && points_[i].y == y) {
      // The others keep their order. Index 0 matters most: it is the reference for conversions
      // with at most four points.
      for (int j = i + 1; j < count_; ++j) {
        points_[j - 1] = points_[j];
      }
      --count_;
      dirty_ = 1;
      return true;
    }
  }
  return false;
}

bool MapCalibration::Compute() {
  if (!dirty_) {
    return lastResult_;
  }
  // Cleared before fitting so that a failure is remembered too and not retried until the points
  // change. A fit made by FitAxisAligned is likewise kept, not replaced.
  dirty_ = 0;
  if (count_ < 2) {
    lastResult_ = false;
  } else if (count_ == 2) {
    lastResult_ = ComputeSimilarity();
  } else {
    lastResult_ = ComputeAffine();
  }
  return lastResult_;
}

bool MapCalibration::EnsureFit() { return dirty_ ? Compute() : lastResult_; }

// Finds one rotation and one scale in degrees of latitude per pixel. Longitude differences are
// first shrunk by the cosine of the mean latitude, which gives both axes the same unit. Example:
// 100 pixels right and 100 down for +2 longitude and -1 latitude around latitude 60 give c = 0.5,
// a squared ratio of 2 / 20000, s = 0.01, lonPerX_ = 0.02 and latPerY_ = -0.01.
bool MapCalibration::ComputeSimilarity() {
  double meanLat = 0;
  for (int i = 0; i < count_; ++i) {
    meanLat += points_[i].lat;
  }
  meanLat /= count_;
  const double c = std::cos(meanLat * kPi / 180.0);
  double angleSum = 0;
  double ratioSum = 0;
  int pairs = 0;
  for (int i = 0; i < count_; ++i) {
    for (int j = i + 1; j < count_; ++j) {
      const CalibrationPoint& a = points_[i];
      const CalibrationPoint& b = points_[j];
      // A shared pixel would make the divisor below 0; a shared position leaves no direction to
      // compare.
      if ((a.x == b.x && a.y == b.y) || (a.lon == b.lon && a.lat == b.lat)) {
        continue;
      }
      double dx = b.x - a.x;
      double dy = b.y - a.y;
      double dlon = (b.lon - a.lon) * c;
      double dlat = b.lat - a.lat;
      // Pixel rows grow downwards, latitude grows upwards.
      angleSum += NormalisedAngle(std::atan2(dlat, dlon) - std::atan2(-dy, dx));
      ratioSum += (dlon * dlon + dlat * dlat) / (dx * dx + dy * dy);
      ++pairs;
    }
  }
  if (pairs == 0) {
    return false;
  }
  double r = angleSum / pairs;
  if (std::fabs(r) < kSnapRotation) {
    r = 0;
  }
  meanSquaredScale_ = ratioSum / pairs;
  const double s = std::sqrt(meanSquaredScale_);
  rotation_ = r;
  cosMeanLat_ = c;
  // A step in x points along r and a step in y a quarter turn clockwise from it. Dividing by c
  // turns the longitude parts back into real degrees. The last four values are the inverse of the
  // first four.
  lonPerX_ = std::cos(r) * s / c;
  latPerX_ = std::sin(r) * s;
  lonPerY_ = std::cos(r - kPi / 2) * s / c;
  latPerY_ = std::sin(r - kPi / 2) * s;
  xPerLon_ = std::cos(-r) * c / s;
  yPerLon_ = -c * std::sin(-r) / s;
  xPerLat_ = std::cos(kPi / 2 - r) / s;
  yPerLat_ = -std::sin(kPi / 2 - r) / s;
  return true;
}

// Solves each triple of points by Cramer's rule and averages the coefficients. The work grows with
// the cube of the count: 256 points make 2,763,520 triples.
bool MapCalibration::ComputeAffine() {
  double sum[8] = {};
  double lastRotation = 0;
  int triples = 0;
  double meanLat = 0;
  for (int i = 0; i < count_; ++i) {
    meanLat += points_[i].lat;
  }
  meanLat /= count_;
  for (int i = 0; i < count_; ++i) {
    for (int j = i + 1; j < count_; ++j) {
      for (int k = j + 1; k < count_; ++k) {
        const CalibrationPoint& p = points_[i];
        double dx1 = points_[j].x - p.x, dy1 = points_[j].y - p.y;
        double dx2 = points_[k].x - p.x, dy2 = points_[k].y - p.y;
        double dlon1 = points_[j].lon - p.lon, dlat1 = points_[j].lat - p.lat;
        double dlon2 = points_[k].lon - p.lon, dlat2 = points_[k].lat - p.lat;
        double pixelDet = dx1 * dy2 - dx2 * dy1;
        double geoDet = dlon1 * dlat2 - dlon2 * dlat1;
        // Three points on one line fix no plane; they would only spoil the mean.
        if (pixelDet == 0 || geoDet == 0) {
          continue;
        }
        // Pixels (0,0), (100,0), (0,100) at lon/lat (10,50), (10.2,50), (10,49.9) give pixelDet
        // 10000 and geoDet -0.02, hence lonPerX 0.002, latPerY -0.001, xPerLon 500 and yPerLat
        // -1000.
        double lonPerX = (dlon1 * dy2 - dlon2 * dy1) / pixelDet;
        double lonPerY = (dx1 * dlon2 - dx2 * dlon1) / pixelDet;
        double latPerX = (dlat1 * dy2 - dlat2 * dy1) / pixelDet;
        double latPerY = (dx1 * dlat2 - dx2 * dlat1) / pixelDet;
        double xPerLon = (dx1 * dlat2 - dx2 * dlat1) / geoDet;
        double xPerLat = (dlon1 * dx2 - dlon2 * dx1) / geoDet;
        double yPerLon = (dy1 * dlat2 - dy2 * dlat1) / geoDet;
        double yPerLat = (dlon1 * dy2 - dlon2 * dy1) / geoDet;
        sum[0] += lonPerX;
        sum[1] += latPerX;
        sum[2] += lonPerY;
        sum[3] += latPerY;
        sum[4] += xPerLon;
        sum[5] += yPerLon;
        sum[6] += xPerLat;
        sum[7] += yPerLat;
        // On a north-up map north points along -pi/2 in pixel axes, so the added quarter turn
        // makes that 0. The value of the last usable triple stands; it is not averaged.
        lastRotation = std::atan2(yPerLat, xPerLat) + kPi / 2;
        ++triples;
      }
    }
  }
  if (triples == 0) {
    return false;
  }
  // The two directions are averaged separately, so when the points do not agree exactly,
  // converting there and back need not return the starting value.
  lonPerX_ = sum[0] / triples;
  latPerX_ = sum[1] / triples;
  lonPerY_ = sum[2] / triples;
  latPerY_ = sum[3] / triples;
  xPerLon_ = sum[4] / triples;
  yPerLon_ = sum[5] / triples;
  xPerLat_ = sum[6] / triples;
  yPerLat_ = sum[7] / triples;
  rotation_ = lastRotation;
  cosMeanLat_ = std::cos(meanLat * kPi / 180.0);
  return true;
}

bool MapCalibration::FitAxisAligned() {
  double xPerLon = 0, yPerLat = 0, latPerY = 0, lonPerX = 0;
  int pairs = 0;
  for (int i = 0; i < count_; ++i) {
    for (int j = i + 1; j < count_; ++j) {
      const CalibrationPoint& a = points_[i];
      const CalibrationPoint& b = points_[j];
      double dx = b.x - a.x, dy = b.y - a.y, dlon = b.lon - a.lon, dlat = b.lat - a.lat;
      // Each of the four differences is a divisor below.
      if (dx == 0 || dy == 0 || dlon == 0 || dlat == 0) {
        continue;
      }
      xPerLon += dx / dlon;
      yPerLat += dy / dlat;
      latPerY += dlat / dy;
      lonPerX += dlon / dx;
      ++pairs;
    }
  }
  // Nothing has been written yet, so an earlier fit and the stale flag survive this failure.
  if (pairs == 0) {
    return false;
  }
  xPerLon_ = xPerLon / pairs;
  yPerLat_ = yPerLat / pairs;
  latPerY_ = latPerY / pairs;
  lonPerX_ = lonPerX / pairs;
  yPerLon_ = xPerLat_ = latPerX_ = lonPerY_ = 0;
  rotation_ = 0;
  // This fit stands for the current points until they change.
  dirty_ = 0;
  lastResult_ = true;
  return true;
}

void MapCalibration::PickReferences(double a, double b, bool pixelInput, int* nearest, int* second) const {
  *nearest = 0;
  *second = -1;
  if (count_ <= 4) {
    return;
  }
  auto distance = [&](int i) {
    const CalibrationPoint& p = points_[i];
    double da = pixelInput ? a - p.x : a - p.lon;
    double db = pixelInput ? b - p.y : b - p.lat;
    return da * da + db * db;
  };
  // Of equally near points the later one wins.
  int best = 0;
  double bestD = distance(0);
  for (int i = 1; i < count_; ++i) {
    double d = distance(i);
    if (d <= bestD) {
      best = i;
      bestD = d;
    }
  }
  int next = -1;
  double nextD = 0;
  for (int i = 0; i < count_; ++i) {
    if (i == best) {
      continue;
    }
    double d = distance(i);
    if (next < 0 || d <= nextD) {
      next = i;
      nextD = d;
    }
  }
  *nearest = best;
  // These are squared distances, so the second point counts when it is less than about 1.73 times
  // as far away: 10 and 17 pass (289 < 300), 10 and 18 do not. Input exactly on a control point
  // has bestD 0 and uses that point alone.
  if (next >= 0 && nextD < 3 * bestD) {
    *second = next;
  }
}

void MapCalibration::FromPixel(const CalibrationPoint& p, double x, double y, double* lon, double* lat) const {
  double dx = x - p.x;
  double dy = y - p.y;
  *lon = p.lon + dx * lonPerX_ + dy * lonPerY_;
  *lat = p.lat + dx * latPerX_ + dy * latPerY_;
}

void MapCalibration::FromGeo(const CalibrationPoint& p, double lon, double lat, double* x, double* y) const {
  double dlon = lon - p.lon;
  double dlat = lat - p.lat;
  *x = p.x + dlon * xPerLon_ + dlat * xPerLat_;
  *y = p.y + dlon * yPerLon_ + dlat * yPerLat_;
}

bool MapCalibration::PixelToGeo(double x, double y, double* lon, double* lat) {
  if (!EnsureFit() || count_ == 0) {
    return false;
  }
  int nearest = 0, second = -1;
  PickReferences(x, y, true, &nearest, &second);
  double lon1 = 0, lat1 = 0;
  FromPixel(points_[nearest], x, y, &lon1, &lat1);
  // Where two points are equally near, swapping their roles gives the same average, so the result
  // does not jump there.
  if (second >= 0) {
    double lon2 = 0, lat2 = 0;
    FromPixel(points_[second], x, y, &lon2, &lat2);
    lon1 = (lon1 + lon2) / 2;
    lat1 = (lat1 + lat2) / 2;
  }
  *lon = lon1;
  *lat = lat1;
  return true;
}

bool MapCalibration::PixelToGeo(int x, int y, double* lon, double* lat) {
  return PixelToGeo(static_cast<double>(x), static_cast<double>(y), lon, lat);
}

bool MapCalibration::GeoToPixel(double lon, double lat, double* x, double* y) {
  if (!EnsureFit() || count_ == 0) {
    return false;
  }
  int nearest = 0, second = -1;
  PickReferences(lon, lat, false, &nearest, &second);
  double x1 = 0, y1 = 0;
  FromGeo(points_[nearest], lon, lat, &x1, &y1);
  if (second >= 0) {
    double x2 = 0, y2 = 0;
    FromGeo(points_[second], lon, lat, &x2, &y2);
    x1 = (x1 + x2) / 2;
    y1 = (y1 + y2) / 2;
  }
  *x = x1;
  *y = y1;
  return true;
}

bool MapCalibration::GeoToPixel(double lon, double lat, int* x, int* y) {
  if (!EnsureFit() || count_ == 0) {
    return false;
  }
  int nearest = 0, second = -1;
  PickReferences(lon, lat, false, &nearest, &second);
  double x1 = 0, y1 = 0;
  FromGeo(points_[nearest], lon, lat, &x1, &y1);
  // Each estimate is cut toward zero before averaging, and the halving cuts again: 10.9 and 11.9
  // give (10 + 11) / 2 = 10, while the double overload gives 11.4.
  int ix = static_cast<int>(x1);
  int iy = static_cast<int>(y1);
  if (second >= 0) {
    double x2 = 0, y2 = 0;
    FromGeo(points_[second], lon, lat, &x2, &y2);
    ix = (ix + static_cast<int>(x2)) / 2;
    iy = (iy + static_cast<int>(y2)) / 2;
  }
  *x = ix;
  *y = iy;
  return true;
}

}  // namespace btd
