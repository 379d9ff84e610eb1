#pragma once
// Linear fit between the pixels of a scanned map picture and longitude/latitude from control points.
#include <cstdint>
#include <memory>

namespace btd {

struct CalibrationPoint {
  int32_t x;
  int32_t y;
  double lon;
  double lat;
};

class MapCalibration {
 public:
  static constexpr int kInitialCapacity = 256;
  // Two-point fits closer than this to north-up (3 degrees) are taken as north-up.
  static constexpr double kSnapRotation = 0.05235987755982988;

  MapCalibration();
  ~MapCalibration() = default;
  MapCalibration(const MapCalibration&) = delete;
  MapCalibration& operator=(const MapCalibration&) = delete;

  // Replaces the first point at the same position or the same pixel, else appends.
  bool AddPoint(int x, int y, double lon, double lat);
  bool GetPoint(int index, int* x, int* y, double* lon, double* lat) const;
  bool RemovePoint(int x, int y);
  bool IsUsable() const { return count_ > 1; }
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

  // Refits when points changed since the last fit; true when a fit exists.
  bool Compute();
  // North-up fit with independent axis scales; false without a pair that differs on every axis.
  bool FitAxisAligned();

  // Each refits first when needed; false (outputs untouched) when there is no fit.
  bool PixelToGeo(int x, int y, double* lon, double* lat);
  bool PixelToGeo(double x, double y, double* lon, double* lat);
  bool GeoToPixel(double lon, double lat, int* x, int* y);
  bool GeoToPixel(double lon, double lat, double* x, double* y);

  double GetRotation() const { return rotation_; }
  double GetMeanSquaredScale() const { return meanSquaredScale_; }
  double GetLonPerX() const { return lonPerX_; }
  double GetLatPerX() const { return latPerX_; }
  double GetLonPerY() const { return lonPerY_; }
  double GetLatPerY() const { return latPerY_; }
  double GetXPerLon() const { return xPerLon_; }
  double GetYPerLon() const { return yPerLon_; }
  double GetXPerLat() const { return xPerLat_; }
  double GetYPerLat() const { return yPerLat_; }
  double GetCosMeanLat() const { return cosMeanLat_; }

 private:
  bool ComputeSimilarity();
  bool ComputeAffine();
  bool EnsureFit();
  // The reference points for a conversion: the first point with at most four, else the nearest and,
  // when it is nearly as near, the second nearest (-1 otherwise).
  void PickReferences(double a, double b, bool pixelInput, int* nearest, int* second) const;
  void FromPixel(const CalibrationPoint& p, double x, double y, double* lon, double* lat) const;
  void FromGeo(const CalibrationPoint& p, double lon, double lat, double* x, double* y) const;

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  std::unique_ptr<CalibrationPoint[]> points_;
  double rotation_ = 0;
  double meanSquaredScale_ = 0;
  uint8_t dirty_ = 1;
  // Kept per calibration: the answer of the last fit while the points stay the same.
  bool lastResult_ = false;
  double xPerLon_ = 0;
  double yPerLon_ = 0;
  double xPerLat_ = 0;
  double yPerLat_ = 0;
  double lonPerX_ = 0;
  double latPerX_ = 0;
  double lonPerY_ = 0;
  double latPerY_ = 0;
  double cosMeanLat_ = 0;
};

}  // namespace btd
