#pragma once
// Web-map projection scale at 21 zoom levels and the window pixel <-> longitude/latitude conversion
// around a centre.
#include <cstdint>

namespace btd {

class MapView {
 public:
  static constexpr int kLevelCount = 21;
  static constexpr int kMaxLevel = 20;
  // Degrees of longitude per pixel at level 0 (the maps' own figure, a little above 360 / 256).
  static constexpr double kLonDegPerPixelLevel0 = 1.41312;

  MapView();

  // A level outside 0..20 becomes 20.
  void SetView(double centreLon, double centreLat, int level, int width, int height);
  void SetCenter(double lon, double lat);
  void LonLatToPixel(double lon, double lat, int* x, int* y) const;
  void PixelToLonLat(int x, int y, double* lon, double* lat) const;

  int GetLevel() const { return level_; }
  double GetCenterLon() const { return centreLon_; }
  double GetCenterLat() const { return centreLat_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  double GetLeftLon() const { return leftLon_; }
  double GetTopLat() const { return topLat_; }
  // 0 for a level outside 0..20.
  double GetLonDegPerPixel(int level) const;
  double GetLatDegPerPixel(int level) const;

 private:
  int32_t level_ = 0;
  double centreLon_ = 0;
  double centreLat_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double leftLon_ = 0;
  double topLat_ = 0;
  double lonDegPerPixel_[kLevelCount] = {};
  double latDegPerPixel_[kLevelCount] = {};
};

// The one shared view, made on first use (level 0, centre 0, 0).
MapView& GetMapView();

// The highest level (20 down to 0) whose window of width x height around the box's centre holds the box
// strictly inside; 0 when none does.
int FitZoomLevel(double minLon, double maxLon, double minLat, double maxLat, int width, int height);

}  // namespace btd
