#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/MapCalibration.h"
#include "base/MapView.h"

namespace btd {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(MapView, FreshViewScales) {
  MapView v;
  EXPECT_EQ(v.GetLevel(), 0);
  EXPECT_DOUBLE_EQ(v.GetLonDegPerPixel(0), 1.41312);
  EXPECT_DOUBLE_EQ(v.GetLonDegPerPixel(1), 0.70656);
  EXPECT_DOUBLE_EQ(v.GetLonDegPerPixel(20), 1.41312 / 1048576);
  EXPECT_EQ(v.GetLatDegPerPixel(5), 0.0);
  EXPECT_EQ(v.GetLonDegPerPixel(21), 0.0);
  int x = 7, y = 7;
  v.LonLatToPixel(1, 1, &x, &y);  // no centre yet: no division by a zero scale
  EXPECT_EQ(y, 0);
}

TEST(MapView, SetViewAndConversions) {
  MapView v;
  v.SetView(10.0, 60.0, 25, 800, 600);
  EXPECT_EQ(v.GetLevel(), 20);
  double lonScale = 1.41312 / 1048576;
  // cos(60 degrees) = 0.5
  EXPECT_NEAR(v.GetLatDegPerPixel(20), lonScale / 2, 1e-18);
  EXPECT_NEAR(v.GetLatDegPerPixel(0), 1.41312 / 2, 1e-12);
  EXPECT_DOUBLE_EQ(v.GetLeftLon(), 10.0 - 800 * lonScale / 2);
  EXPECT_DOUBLE_EQ(v.GetTopLat(), 60.0 + 600 * v.GetLatDegPerPixel(20) / 2);

  v.SetView(0, 0, 3, 256, 256);
  double lon = 0, lat = 0;
  v.PixelToLonLat(128, 128, &lon, &lat);
  EXPECT_NEAR(lon, 0, 1e-12);
  EXPECT_NEAR(lat, 0, 1e-12);
  v.PixelToLonLat(0, 0, &lon, &lat);
  EXPECT_DOUBLE_EQ(lon, -128 * 1.41312 / 8);
  EXPECT_DOUBLE_EQ(lat, 128 * 1.41312 / 8);
  int x = 0, y = 0;
  v.LonLatToPixel(0.5, -0.5, &x, &y);
  EXPECT_EQ(x, static_cast<int>((0.5 + 128 * 1.41312 / 8) / (1.41312 / 8)));
  EXPECT_EQ(y, static_cast<int>((128 * 1.41312 / 8 + 0.5) / (1.41312 / 8)));

  v.SetCenter(20, 0);
  EXPECT_EQ(v.GetLevel(), 3);
  EXPECT_EQ(v.GetWidth(), 256);
  EXPECT_DOUBLE_EQ(v.GetLeftLon(), 20 - 128 * 1.41312 / 8);
}

TEST(MapView, SharedViewAsConstructed) {
  MapView& a = GetMapView();
  EXPECT_EQ(&a, &GetMapView());
  EXPECT_EQ(a.GetLevel(), 0);
  EXPECT_EQ(a.GetCenterLon(), 0.0);
  EXPECT_EQ(a.GetCenterLat(), 0.0);
}

TEST(MapView, FitZoomLevel) {
  // Half a 256-pixel window spans 128 * 1.41312 / 2^L degrees: above 0.5 up to level 8.
  EXPECT_EQ(FitZoomLevel(-0.5, 0.5, -0.5, 0.5, 256, 256), 8);
  // Above 0.7 only up to level 7 (0.7066 at level 8 is the limit).
  EXPECT_EQ(FitZoomLevel(-0.71, 0.71, -0.1, 0.1, 256, 256), 7);
  // Away from the equator the latitude span per pixel shrinks: at 60 degrees half of it.
  EXPECT_EQ(FitZoomLevel(10.9, 11.1, 59.6, 60.4, 256, 256), 7);
  EXPECT_EQ(FitZoomLevel(10.9, 11.1, -0.4, 0.4, 256, 256), 8);
  // Larger than the level-0 window.
  EXPECT_EQ(FitZoomLevel(-179, 179, -80, 80, 256, 256), 0);
  // A tiny box fits at the deepest level.
  EXPECT_EQ(FitZoomLevel(11.0, 11.00001, 48.0, 48.00001, 1024, 768), 20);
}

TEST(MapCalibration, AddReplaceRemove) {
  MapCalibration c;
  EXPECT_EQ(c.GetCapacity(), 256);
  EXPECT_FALSE(c.IsUsable());
  EXPECT_TRUE(c.AddPoint(1, 2, 10, 20));
  EXPECT_FALSE(c.IsUsable());
  EXPECT_TRUE(c.AddPoint(1, 2, 11, 21));  // same pixel: replaced
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_TRUE(c.AddPoint(5, 6, 11, 21));  // same position: replaced
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_TRUE(c.AddPoint(7, 8, 12, 22));
  EXPECT_TRUE(c.IsUsable());
  int x = 0, y = 0;
  double lon = 0, lat = 0;
  ASSERT_TRUE(c.GetPoint(0, &x, &y, &lon, &lat));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(lon, 11);
  EXPECT_EQ(lat, 21);
  EXPECT_FALSE(c.GetPoint(2, &x, &y, &lon, &lat));
  EXPECT_FALSE(c.GetPoint(-1, &x, &y, &lon, &lat));
  EXPECT_FALSE(c.RemovePoint(1, 2));
  EXPECT_TRUE(c.RemovePoint(5, 6));
  ASSERT_TRUE(c.GetPoint(0, &x, &y, &lon, &lat));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(c.GetCount(), 1);

  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(c.AddPoint(100 + i, 0, 100 + i, 0));
  }
  EXPECT_EQ(c.GetCount(), 301);
  EXPECT_EQ(c.GetCapacity(), 512);
  ASSERT_TRUE(c.GetPoint(300, &x, &y, &lon, &lat));
  EXPECT_EQ(x, 399);
}

TEST(MapCalibration, FailingFits) {
  MapCalibration one;
  one.AddPoint(0, 0, 10, 50);
  EXPECT_FALSE(one.Compute());
  double lon = 0, lat = 0;
  EXPECT_FALSE(one.PixelToGeo(1, 1, &lon, &lat));

  // A replacement can leave two points on one pixel or one position; no pair then qualifies.
  MapCalibration samePixel;
  samePixel.AddPoint(0, 0, 10, 50);
  samePixel.AddPoint(5, 5, 10.001, 49.999);
  ASSERT_TRUE(samePixel.Compute());
  samePixel.AddPoint(5, 5, 10, 50);  // the first point matches by position and moves onto pixel (5, 5)
  ASSERT_EQ(samePixel.GetCount(), 2);
  EXPECT_FALSE(samePixel.Compute());
  EXPECT_FALSE(samePixel.PixelToGeo(1, 1, &lon, &lat));

  MapCalibration samePlace;
  samePlace.AddPoint(0, 0, 10, 50);
  samePlace.AddPoint(5, 5, 10.001, 49.999);
  samePlace.AddPoint(0, 0, 10.001, 49.999);  // the first point takes the second one's position
  EXPECT_FALSE(samePlace.Compute());

  // Each calibration keeps its own answer while its points stay the same.
  MapCalibration good;
  good.AddPoint(0, 0, 10, 50);
  good.AddPoint(10, 10, 10.001, 49.999);
  EXPECT_TRUE(good.Compute());
  EXPECT_FALSE(one.Compute());
  EXPECT_TRUE(good.Compute());
  EXPECT_FALSE(samePlace.Compute());

  MapCalibration empty;
  EXPECT_FALSE(empty.Compute());
  EXPECT_FALSE(empty.FitAxisAligned());
}

// Two points of a north-up-ish map turned by the given angle (degrees), 1e-4 degree of latitude per pixel.
void AddTurnedPair(MapCalibration& c, double degrees, double dx, double dy) {
  const double lat0 = 48.0;
  const double cs = std::cos(lat0 * kPi / 180);
  const double s = 1e-4;
  const double r = degrees * kPi / 180;
  // Rotate the pixel vector (dx, -dy) by r into (lon * cos(lat), lat).
  double e = s * (std::cos(r) * dx - std::sin(r) * -dy);
  double n = s * (std::sin(r) * dx + std::cos(r) * -dy);
  c.AddPoint(100, 100, 11.0, lat0);
  c.AddPoint(100 + static_cast<int>(dx), 100 + static_cast<int>(dy), 11.0 + e / cs, lat0 + n);
}

TEST(MapCalibration, TwoPointRotationSnaps) {
  struct Case {
    double degrees, dx, dy;
    bool snaps;
  };
  const Case cases[] = {
      {2.0, 300, 200, true},    {-2.9, 300, 200, true}, {5.0, 300, 200, false},
      {-10.0, 300, 200, false}, {2.0, -300, -10, true}, {-2.0, -300, 10, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.degrees);
    MapCalibration c;
    AddTurnedPair(c, k.degrees, k.dx, k.dy);
    ASSERT_TRUE(c.Compute());
    if (k.snaps) {
      EXPECT_EQ(c.GetRotation(), 0.0);
      EXPECT_NEAR(c.GetLatPerX(), 0.0, 1e-20);
      EXPECT_NEAR(c.GetXPerLat(), 0.0, 1e-12);
    } else {
      // The mean latitude of the pair differs a little from the reference latitude.
      EXPECT_NEAR(c.GetRotation(), k.degrees * kPi / 180, 5e-4);
    }
    // The similarity scale: 1e-4 degree per pixel.
    EXPECT_NEAR(std::sqrt(c.GetMeanSquaredScale()), 1e-4, 5e-8);
    // The fit's two directions are inverse to each other.
    double a = c.GetLonPerX() * c.GetXPerLon() + c.GetLonPerY() * c.GetYPerLon();
    double b = c.GetLatPerX() * c.GetXPerLat() + c.GetLatPerY() * c.GetYPerLat();
    EXPECT_NEAR(a, 1.0, 1e-12);
    EXPECT_NEAR(b, 1.0, 1e-12);
  }
}

TEST(MapCalibration, TwoPointNorthUpConverts) {
  MapCalibration c;
  // 1e-4 degrees per pixel both ways at the equator.
  c.AddPoint(0, 0, 10.0, 0.0);
  c.AddPoint(100, 100, 10.01, -0.01);
  double lon = 0, lat = 0;
  ASSERT_TRUE(c.PixelToGeo(50, 20, &lon, &lat));
  EXPECT_NEAR(lon, 10.005, 1e-9);
  EXPECT_NEAR(lat, -0.002, 1e-9);
  double x = 0, y = 0;
  ASSERT_TRUE(c.GeoToPixel(10.005, -0.002, &x, &y));
  EXPECT_NEAR(x, 50, 1e-6);
  EXPECT_NEAR(y, 20, 1e-6);
  int ix = 0, iy = 0;
  ASSERT_TRUE(c.GeoToPixel(10.00509, -0.00209, &ix, &iy));
  EXPECT_EQ(ix, 50);  // 50.9 truncated
  EXPECT_EQ(iy, 20);
}

struct Affine {
  double lon0 = 11.25, lonX = 1.2e-4, lonY = 2.5e-5;
  double lat0 = 48.5, latX = -3e-6, latY = -8.1e-5;
  double Lon(double x, double y) const { return lon0 + lonX * x + lonY * y; }
  double Lat(double x, double y) const { return lat0 + latX * x + latY * y; }
};

TEST(MapCalibration, AffineRoundTrip) {
  const Affine m;
  const int pixels[][2] = {{0, 0}, {1000, 30}, {40, 800}, {900, 950}, {500, 480}, {230, 610}, {770, 120}};
  for (int n : {3, 4, 7}) {
    SCOPED_TRACE(n);
    MapCalibration c;
    for (int i = 0; i < n; ++i) {
      c.AddPoint(pixels[i][0], pixels[i][1], m.Lon(pixels[i][0], pixels[i][1]), m.Lat(pixels[i][0], pixels[i][1]));
    }
    // A collinear triple among the points changes nothing.
    if (n == 7) {
      c.AddPoint(2000, 60, m.Lon(2000, 60), m.Lat(2000, 60));
    }
    ASSERT_TRUE(c.Compute());
    EXPECT_NEAR(c.GetLonPerX(), m.lonX, 1e-15);
    EXPECT_NEAR(c.GetLatPerY(), m.latY, 1e-15);
    for (double x : {0.0, 123.5, 640.0, 1500.0}) {
      for (double y : {0.0, 77.25, 900.0}) {
        double lon = 0, lat = 0;
        ASSERT_TRUE(c.PixelToGeo(x, y, &lon, &lat));
        EXPECT_NEAR(lon, m.Lon(x, y), 1e-9);
        EXPECT_NEAR(lat, m.Lat(x, y), 1e-9);
        double bx = 0, by = 0;
        ASSERT_TRUE(c.GeoToPixel(lon, lat, &bx, &by));
        EXPECT_NEAR(bx, x, 1e-6);
        EXPECT_NEAR(by, y, 1e-6);
      }
    }
    // North-up map with the y axis pointing down: a rotation near 0.
    EXPECT_NEAR(c.GetRotation(), std::atan2(c.GetYPerLat(), c.GetXPerLat()) + kPi / 2, 0.1);
  }
}

TEST(MapCalibration, AllCollinearFails) {
  MapCalibration c;
  c.AddPoint(0, 0, 10, 50);
  c.AddPoint(10, 10, 10.1, 49.9);
  c.AddPoint(20, 20, 10.2, 49.8);
  EXPECT_FALSE(c.Compute());
  c.AddPoint(0, 20, 10.0, 49.8);
  EXPECT_TRUE(c.Compute());
}

TEST(MapCalibration, ReferencePointChoice) {
  // Five points that no single affine map fits: conversions start from the nearest control point.
  MapCalibration c;
  const double pts[][4] = {{0, 0, 10.0, 50.0},
                           {100, 0, 10.01, 50.0},
                           {0, 100, 10.0, 49.99},
                           {100, 100, 10.012, 49.991},
                           {30, 70, 10.0035, 49.9925}};
  for (const auto& p : pts) {
    c.AddPoint(static_cast<int>(p[0]), static_cast<int>(p[1]), p[2], p[3]);
  }
  ASSERT_TRUE(c.Compute());
  for (const auto& p : pts) {
    double lon = 0, lat = 0;
    ASSERT_TRUE(c.PixelToGeo(static_cast<int>(p[0]), static_cast<int>(p[1]), &lon, &lat));
    EXPECT_DOUBLE_EQ(lon, p[2]);
    EXPECT_DOUBLE_EQ(lat, p[3]);
    double x = 0, y = 0;
    ASSERT_TRUE(c.GeoToPixel(p[2], p[3], &x, &y));
    EXPECT_DOUBLE_EQ(x, p[0]);
    EXPECT_DOUBLE_EQ(y, p[1]);
  }
  // Halfway between points 2 and 4 (indices 1 and 3), both equally near: the mean of both results.
  double lon = 0, lat = 0;
  ASSERT_TRUE(c.PixelToGeo(100, 50, &lon, &lat));
  double fromB = 10.01 + 50 * c.GetLonPerY();
  double fromD = 10.012 - 50 * c.GetLonPerY();
  EXPECT_NEAR(lon, (fromB + fromD) / 2, 1e-12);

  // With at most four points the first point is always the reference.
  MapCalibration four;
  for (int i : {0, 1, 2, 4}) {
    four.AddPoint(static_cast<int>(pts[i][0]), static_cast<int>(pts[i][1]), pts[i][2], pts[i][3]);
  }
  ASSERT_TRUE(four.Compute());
  ASSERT_TRUE(four.PixelToGeo(30, 70, &lon, &lat));
  EXPECT_NEAR(lon, 10.0 + 30 * four.GetLonPerX() + 70 * four.GetLonPerY(), 1e-12);
  EXPECT_NEAR(lat, 50.0 + 30 * four.GetLatPerX() + 70 * four.GetLatPerY(), 1e-12);
  EXPECT_GT(std::fabs(lon - 10.0035) + std::fabs(lat - 49.9925), 1e-6);
}

TEST(MapCalibration, AxisAlignedFit) {
  MapCalibration c;
  c.AddPoint(0, 0, 10.0, 50.0);
  c.AddPoint(200, 100, 10.02, 49.995);
  c.AddPoint(400, 300, 10.04, 49.985);
  c.AddPoint(0, 50, 10.0, 49.9975);  // shares x and lon with the first point: only its other pairs count
  ASSERT_TRUE(c.FitAxisAligned());
  EXPECT_NEAR(c.GetXPerLon(), 10000, 1e-6);
  EXPECT_NEAR(c.GetYPerLat(), -20000, 1e-6);
  EXPECT_NEAR(c.GetLonPerX(), 1e-4, 1e-15);
  EXPECT_NEAR(c.GetLatPerY(), -5e-5, 1e-15);
  EXPECT_EQ(c.GetLonPerY(), 0.0);
  EXPECT_EQ(c.GetXPerLat(), 0.0);
  EXPECT_EQ(c.GetRotation(), 0.0);
  // The fit holds for the conversions until the points change.
  double lon = 0, lat = 0;
  ASSERT_TRUE(c.PixelToGeo(100, 100, &lon, &lat));
  EXPECT_NEAR(lon, 10.01, 1e-12);
  EXPECT_NEAR(lat, 49.995, 1e-12);

  MapCalibration flat;
  flat.AddPoint(0, 0, 10, 50);
  flat.AddPoint(0, 10, 10, 49);
  EXPECT_FALSE(flat.FitAxisAligned());
}

}  // namespace
}  // namespace btd
