/*
 * Converts between window pixels and longitude/latitude around a centre at a chosen zoom level.
 * Longitude scales are fixed at construction, while SetView derives the latitude scales and the
 * left and top edges from which both conversions measure. FitZoomLevel runs the same conversion on
 * trial views of its own, leaving the shared view alone.
 */
#include "base/MapView.h"

#include <cmath>
#include <numbers>

namespace btd {

MapView::MapView() {
  double scale = kLonDegPerPixelLevel0;
  for (int i = 0; i < kLevelCount; ++i) {
    lonDegPerPixel_[i] = scale;
    scale /= 2;
  }
}

void MapView::SetView(double centreLon, double centreLat, int level, int width, int height) {
  if (level < 0 || level > kMaxLevel) {
    level = kMaxLevel;
  }
  // Pixels are square on the projection, so a pixel spans fewer degrees of latitude away from the equator.
  double c = std::cos(centreLat * std::numbers::pi / 180.0);
  for (int i = 0; i < kLevelCount; ++i) {
    latDegPerPixel_[i] = c * lonDegPerPixel_[i];
  }
  centreLon_ = centreLon;
  centreLat_ = centreLat;
  level_ = level;
  width_ = width;
  height_ = height;
  // Half the window lies on each side: 256 pixels at level 0 put the left edge 180.87936 degrees
  // west of the centre.
  leftLon_ = centreLon - width * lonDegPerPixel_[level] / 2;
  topLat_ = centreLat + height * latDegPerPixel_[level] / 2;
}

void MapView::SetCenter(double lon, double lat) { SetView(lon, lat, level_, width_, height_); }

// The casts cut toward zero, so a position half a pixel outside the left or top edge also gives 0.
void MapView::LonLatToPixel(double lon, double lat, int* x, int* y) const {
  // Before a centre is set the latitude scale is 0; give 0 rather than an undefined conversion.
  double lonScale = lonDegPerPixel_[level_];
  double latScale = latDegPerPixel_[level_];
  *x = lonScale != 0 ? static_cast<int>((lon - leftLon_) / lonScale) : 0;
  *y = latScale != 0 ? static_cast<int>((topLat_ - lat) / latScale) : 0;
}

void MapView::PixelToLonLat(int x, int y, double* lon, double* lat) const {
  *lon = x * lonDegPerPixel_[level_] + leftLon_;
  *lat = topLat_ - y * latDegPerPixel_[level_];
}

double MapView::GetLonDegPerPixel(int level) const {
  return level >= 0 && level < kLevelCount ? lonDegPerPixel_[level] : 0;
}

double MapView::GetLatDegPerPixel(int level) const {
  return level >= 0 && level < kLevelCount ? latDegPerPixel_[level] : 0;
}

MapView& GetMapView() {
  static MapView view;
  return view;
}

int FitZoomLevel(double minLon, double maxLon, double minLat, double maxLat, int width, int height) {
  double centreLon = (minLon + maxLon) / 2;
  double centreLat = (minLat + maxLat) / 2;
  // Starting at the finest level makes the first hit the highest. A box 1 degree wide in a
  // 1000-pixel window fails at level 11 (about 0.69 degrees across) and fits at level 10 (about
  // 1.38) if its latitudes fit too.
  for (int level = MapView::kMaxLevel; level >= 0; --level) {
    MapView view;
    view.SetView(centreLon, centreLat, level, width, height);
    double leftLon = 0, topLat = 0, rightLon = 0, bottomLat = 0;
    view.PixelToLonLat(0, 0, &leftLon, &topLat);
    view.PixelToLonLat(width, height, &rightLon, &bottomLat);
    if (minLon > leftLon && maxLon < rightLon && minLat > bottomLat && maxLat < topLat) {
      return level;
    }
  }
  return 0;
}

}  // namespace btd
