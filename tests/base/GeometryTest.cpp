/*
 * Checks geographic points and boxes, integer grid rectangles, and great-circle distances and
 * bearings. Points start at an unset value, and the distance functions that check their input
 * treat invalid coordinates as no distance. Both kinds of box grow through extend calls that
 * return whether anything changed, and a box without area is ignored when it is used to extend or
 * intersect another. The bearing forms that share precomputed trigonometry are held to a plain
 * formula written out here, bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/GeoBox.h"
#include "base/GeoPoint.h"
#include "base/GridRect.h"

namespace btd {
namespace {

TEST(GeoPointTest, DefaultIsUnsetAndInvalid) {
  // -5000 lies outside both the longitude and the latitude range, so an unset point fails the
  // ordinary validity check without a separate flag.
  GeoPoint p;
  EXPECT_EQ(p.GetLon(), -5000.0);
  EXPECT_EQ(p.GetLat(), -5000.0);
  EXPECT_EQ(p.GetAlt(), -5000.0);
  EXPECT_FALSE(p.IsValid());
  GeoPoint q = GeoPoint::GeoPointFromValues(1.5, 2.5, 3.5);
  EXPECT_EQ(q.lon, 1.5);
  EXPECT_EQ(q.lat, 2.5);
  EXPECT_EQ(q.alt, 3.5);
  // The setters return the object itself, which allows the chained call; had they returned a copy,
  // the latitude checked below would still be 2.5.
  q.SetLon(4).SetLat(5);
  EXPECT_EQ(q.lon, 4);
  EXPECT_EQ(q.lat, 5);
}

TEST(GeoPointTest, ValidityBoundsAreInclusiveAndIgnoreAltitude) {
  struct Case {
    double lon, lat;
    bool valid;
  } cases[] = {{180, 90, true},       {-180, -90, true}, {180.000001, 0, false}, {0, -90.000001, false},
               {-5000, -5000, false}, {0, 0, true},      {-180.5, 10, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidLonLat(c.lon, c.lat), c.valid) << c.lon << "," << c.lat;
    EXPECT_EQ(GeoPoint(c.lon, c.lat, -99999).IsValid(), c.valid);
  }
}

TEST(GreatCircleTest, OneDegreeOfLatitudeUsesTheFactorChain) {
  // The product is 111.18957696 km for one degree. The first check compares it rounded to five
  // decimals, hence the wider tolerance; the others compare the full product.
  const double expected = 60 * 1.1515 * 1.609344;
  EXPECT_NEAR(GreatCircleDistanceKm(10, 0, 10, 1), 111.18958, 5e-6);
  EXPECT_NEAR(GreatCircleDistanceKm(10, 0, 10, 1), expected, 1e-9);
  EXPECT_NEAR(GreatCircleDistanceKm(0, 45, 0, 46), expected, 1e-9);
}

TEST(GreatCircleTest, EqualPointsGiveZeroAndExtremesStayInDomain) {
  EXPECT_EQ(GreatCircleDistanceKm(12.3, 45.6, 12.3, 45.6), 0.0);
  EXPECT_EQ(GreatCircleBearing(12.3, 45.6, 12.3, 45.6), 0.0);
  // Antipodes: half the circumference by the factor chain.
  const double half = GreatCircleDistanceKm(0, 0, 180, 0);
  EXPECT_FALSE(std::isnan(half));
  EXPECT_NEAR(half, 180 * 60 * 1.1515 * 1.609344, 1e-6);
  // Nearly equal points: no NaN from acos of a value just above 1.
  const double tiny = GreatCircleDistanceKm(8.123456789, 47.987654321, 8.123456790, 47.987654321);
  EXPECT_FALSE(std::isnan(tiny));
  EXPECT_GE(tiny, 0.0);
  // Near 1, acos is coarse: a cosine one step below 1 already means an angle of about 1.5e-8
  // radians, or roughly 0.0001 km. The limit of one metre leaves room for that.
  EXPECT_LT(tiny, 0.001);
}

// The bearing written out plainly; the trigonometry-sharing forms must give the very same bits.
double PlainBearing(double lon1, double lat1, double lon2, double lat2) {
  if (lon1 == lon2 && lat1 == lat2) {
    return 0.0;
  }
  const double la1 = lat1 * kGeoPi / 180.0, la2 = lat2 * kGeoPi / 180.0;
  // Each longitude is converted before the subtraction. Converting the difference instead could
  // round differently in the last bit, and the comparison with this function is bit for bit.
  const double dLon = lon2 * kGeoPi / 180.0 - lon1 * kGeoPi / 180.0;
  const double a = std::atan2(std::sin(dLon) * std::cos(la2),
                              std::cos(la1) * std::sin(la2) - std::sin(la1) * std::cos(la2) * std::cos(dLon));
  // atan2 gives -180 to 180 degrees; adding 360 and taking the remainder maps that to 0 up to but
  // not including 360, so -90 becomes 270. A tiny negative angle rounds to 360 in the sum, and
  // fmod turns that into 0. The test for zero also turns -0.0 into +0.0.
  return a == 0.0 ? 0.0 : std::fmod(a * 180.0 / kGeoPi + 360.0, 360.0);
}

TEST(GreatCircleTest, SharedTrigonometryGivesTheSameBits) {
  // The points cover near neighbours, both signed zeros, the two sides of the date line, the poles
  // and out-of-range coordinates. The loops pair each with all 14, itself included, in both
  // directions.
  const double pts[][2] = {{8.5417, 47.3769}, {8.54170001, 47.37690002},
                           {0.0, 0.0},        {-0.0, -0.0},
                           {179.9999, 10.0},  {-179.9999, 10.0},
                           {12.0, 90.0},      {-168.0, -90.0},
                           {180.0, 0.0},      {-73.9857, 40.7484},
                           {151.2, -33.8},    {1e-300, -1e-300},
                           {-1000.0, 5.0},    {5.0, 95.0}};
  for (const auto& a : pts) {
    for (const auto& b : pts) {
      const GeoTrig ta = MakeGeoTrig(a[0], a[1]), tb = MakeGeoTrig(b[0], b[1]);
      const std::string where =
          std::to_string(a[0]) + "," + std::to_string(a[1]) + " " + std::to_string(b[0]) + "," + std::to_string(b[1]);
      // Comparing the bits is stricter than comparing doubles: it tells -0.0 from 0.0 and notices
      // a difference of one unit in the last place.
      EXPECT_EQ(std::bit_cast<uint64_t>(GreatCircleBearing(ta, tb)),
                std::bit_cast<uint64_t>(PlainBearing(a[0], a[1], b[0], b[1])))
          << where;
      EXPECT_EQ(std::bit_cast<uint64_t>(GreatCircleBearing(a[0], a[1], b[0], b[1])),
                std::bit_cast<uint64_t>(PlainBearing(a[0], a[1], b[0], b[1])))
          << where;
      EXPECT_EQ(std::bit_cast<uint64_t>(GeoTrigDistanceKm(ta, tb)),
                std::bit_cast<uint64_t>(GeoPointDistanceKm(GeoPoint(a[0], a[1], 0), GeoPoint(b[0], b[1], 0))))
          << where;
    }
  }
  EXPECT_EQ(GeoTrigDistanceKm(MakeGeoTrig(-1000.0, 5.0), MakeGeoTrig(8.0, 47.0)), 0.0);  // invalid: none
}

TEST(GreatCircleTest, CheckedDistancesAreZeroForInvalidInput) {
  // Zero is the answer both for equal points and for an invalid one, so a caller that needs to
  // tell them apart has to check validity itself.
  EXPECT_EQ(GeoPointDistanceKm(GeoPoint(), GeoPoint(1, 1, 0)), 0.0);
  EXPECT_EQ(GeoPointDistanceKm(GeoPoint(1, 1, 0), GeoPoint()), 0.0);
  EXPECT_EQ(DistanceKmChecked(200, 0, 0, 0), 0.0);
  EXPECT_EQ(DistanceKmChecked(0, 0, 0, -91), 0.0);
  EXPECT_NEAR(DistanceKmChecked(0, 0, 0, 1), 111.18957696, 1e-6);
  EXPECT_NEAR(GeoPointDistanceKm(GeoPoint(0, 0, 0), GeoPoint(0, 1, 0)), 111.18957696, 1e-6);
}

TEST(GreatCircleTest, Distance3DAddsTheAltitudeDifferenceAsStored) {
  const double d = DistanceKmChecked(0, 0, 0, 1);
  // Altitudes 10 and 13 differ by 3, and 9 is added to the squared kilometres without any unit
  // conversion, which gives about 111.23.
  EXPECT_NEAR(Distance3D(0, 0, 10, 0, 1, 13), std::sqrt(d * d + 9), 1e-9);
  EXPECT_NEAR(GeoPointDistance3D(GeoPoint(0, 0, 10), GeoPoint(0, 1, 13)), std::sqrt(d * d + 9), 1e-9);
  EXPECT_NEAR(Distance3D(0, 0, 0, 500, 0, 4), 4.0, 1e-12);  // invalid pair: only the altitude counts
}

TEST(GreatCircleTest, BearingsOfTheAxisCases) {
  struct Case {
    double lon1, lat1, lon2, lat2, bearing;
  } cases[] = {{0, 0, 1, 0, 90}, {0, 0, -1, 0, 270}, {0, 0, 0, -1, 180}, {0, 0, 0, 1, 0}, {10, 20, 10, 25, 0}};
  for (const Case& c : cases) {
    const double b = GreatCircleBearing(c.lon1, c.lat1, c.lon2, c.lat2);
    EXPECT_NEAR(b, c.bearing, 1e-9);
    // The range is half open: due north has to come out as 0 and not as 360.
    EXPECT_GE(b, 0.0);
    EXPECT_LT(b, 360.0);
  }
  EXPECT_NEAR(DegToRad(180), 3.141592653589793, 1e-15);
  EXPECT_NEAR(RadToDeg(3.141592653589793), 180, 1e-12);
}

TEST(GridRectTest, SetNormalisesAndPointsStartUnset) {
  GridPoint p;
  EXPECT_FALSE(p.IsSet());
  EXPECT_TRUE(GridPoint::GridPointFromXY(0, 0).IsSet());
  // One negative coordinate is enough for a point to count as not set.
  EXPECT_FALSE(GridPoint(5, -1).IsSet());
  GridRect r = GridRect::GridRectFromCoords(10, 2, 3, 8);
  EXPECT_EQ(r.GetMinX(), 3);
  EXPECT_EQ(r.GetMaxX(), 10);
  EXPECT_EQ(r.GetMinY(), 2);
  EXPECT_EQ(r.GetMaxY(), 8);
  GridRect q = GridRect::GridRectFromPoints(GridPoint(5, 9), GridPoint(1, 1));
  EXPECT_EQ(q.min, GridPoint(1, 1));
  EXPECT_EQ(q.max, GridPoint(5, 9));
  GridRect unset;
  EXPECT_FALSE(unset.min.IsSet());
  EXPECT_FALSE(unset.max.IsSet());
  // Both corners are equal here, but they are unset, so the rectangle is not a point.
  EXPECT_FALSE(unset.IsPoint());
}

TEST(GridRectTest, CenterTruncatesTowardZero) {
  // (-3 + 0) / 2 gives -1 by integer division, where rounding down would give -2.
  EXPECT_EQ(GridRect(-3, 0, 0, 0).Center(), GridPoint(-1, 0));
  EXPECT_EQ(GridRect(0, 0, 5, 7).Center(), GridPoint(2, 3));
}

TEST(GridRectTest, ContainsAndIntersects) {
  GridRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.Contains(10, 10));
  EXPECT_TRUE(r.ContainsPoint(GridPoint(0, 5)));
  EXPECT_FALSE(r.Contains(11, 5));
  EXPECT_TRUE(r.Intersects(GridRect(10, 10, 20, 20)));  // touching corner
  EXPECT_FALSE(r.Intersects(GridRect(11, 0, 20, 20)));
  EXPECT_FALSE(r.Intersects(GridRect(2, 2, 2, 8)));  // inside, but no area
  EXPECT_FALSE(GridRect(2, 2, 2, 8).Intersects(r));
}

TEST(GridRectTest, ExtendToPointCases) {
  GridRect r;
  // The result says whether the rectangle changed. The first point sets both corners, repeating it
  // changes nothing, and later each axis moves on its own: (1, 9) lowers the minimum x and raises
  // the maximum y.
  EXPECT_TRUE(r.ExtendToPoint(5, 6));
  EXPECT_TRUE(r.IsPoint());
  EXPECT_FALSE(r.HasArea());
  EXPECT_FALSE(r.ExtendToPoint(5, 6));
  EXPECT_TRUE(r.ExtendToPoint(1, 9));
  EXPECT_EQ(r.min, GridPoint(1, 6));
  EXPECT_EQ(r.max, GridPoint(5, 9));
  EXPECT_FALSE(r.ExtendToPoint(3, 7));
  // Only the maximum set.
  GridRect m;
  m.max = GridPoint(4, 4);
  // The one corner that is set serves as both before extending: (4, 4) with (8, 1) gives the
  // minimum (4, 1) and the maximum (8, 4).
  EXPECT_TRUE(m.ExtendToPoint(8, 1));
  EXPECT_EQ(m.min, GridPoint(4, 1));
  EXPECT_EQ(m.max, GridPoint(8, 4));
  // A rectangle without area does not extend.
  GridRect e(0, 0, 1, 1);
  EXPECT_FALSE(e.ExtendToRect(GridRect(5, 5, 5, 9)));
  EXPECT_TRUE(e.ExtendToRect(GridRect(-2, 0, 3, 4)));
  EXPECT_EQ(e.min, GridPoint(-2, 0));
  EXPECT_EQ(e.max, GridPoint(3, 4));
  EXPECT_FALSE(e.ExtendToRect(GridRect(0, 0, 1, 1)));
}

TEST(GeoBoxTest, DiagonalOrdersAxesAndFillsCorners) {
  GeoBox b = GeoBox::GeoBoxFromDiagonal(GeoPoint(10, 50, 0), GeoPoint(5, 40, 0));
  EXPECT_EQ(b.min.lon, 5);
  EXPECT_EQ(b.min.lat, 40);
  EXPECT_EQ(b.max.lon, 10);
  EXPECT_EQ(b.max.lat, 50);
  // The corner order is fixed: min/min, then min/max, max/max and max/min as longitude/latitude,
  // which runs clockwise from the south-west.
  const double expected[4][2] = {{5, 40}, {5, 50}, {10, 50}, {10, 40}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.corners[i].lon, expected[i][0]) << i;
    EXPECT_EQ(b.corners[i].lat, expected[i][1]) << i;
  }
  EXPECT_TRUE(b.HasArea());
  EXPECT_FALSE(b.IsPoint());
  EXPECT_FALSE(GeoBox().IsSet());
  EXPECT_FALSE(GeoBox().HasArea());
}

TEST(GeoBoxTest, CornersGiveMinAndMax) {
  // The arguments are four longitude/latitude pairs. The corners stay in the order given, while
  // min and max are taken per axis, so (0, 1) need not be a corner itself.
  GeoBox b = GeoBox::GeoBoxFromCorners(1, 2, 0, 5, 4, 6, 3, 1);
  EXPECT_EQ(b.corners[1].lon, 0);
  EXPECT_EQ(b.corners[1].lat, 5);
  EXPECT_EQ(b.min.lon, 0);
  EXPECT_EQ(b.min.lat, 1);
  EXPECT_EQ(b.max.lon, 4);
  EXPECT_EQ(b.max.lat, 6);
  GeoBox c = GeoBox::GeoBoxFromPoints(GeoPoint(1, 2, 0), GeoPoint(0, 5, 0), GeoPoint(4, 6, 0), GeoPoint(3, 1, 0));
  EXPECT_EQ(c.min.lon, b.min.lon);
  EXPECT_EQ(c.max.lat, b.max.lat);
}

TEST(GeoBoxTest, ExtendUnsetBoxMakesAPointThatExtendsNothing) {
  GeoBox b;
  EXPECT_TRUE(b.ExtendToPoint(7, 8));
  EXPECT_TRUE(b.IsPoint());
  EXPECT_FALSE(b.HasArea());
  GeoBox other(GeoPoint(0, 0, 0), GeoPoint(1, 1, 0));
  // The point (7, 8) lies outside the other box, yet has no area and so leaves it unchanged. The
  // other way round works: the point grows to span (0, 0) to (7, 8).
  EXPECT_FALSE(other.ExtendToBox(b));
  EXPECT_EQ(other.max.lon, 1);
  EXPECT_TRUE(b.ExtendToBox(other));
  EXPECT_EQ(b.min.lon, 0);
  EXPECT_EQ(b.max.lon, 7);
  EXPECT_EQ(b.max.lat, 8);
}

TEST(GeoBoxTest, ExtendWritesTheCornersOfTheMovedEdge) {
  GeoBox b(GeoPoint(0, 0, 0), GeoPoint(1, 1, 0));
  // Corners 0 and 1 form the west edge and take the new longitude -2; corners 1 and 2 form the
  // north edge and take latitude 3. The later step to (5, -4) moves the east and south edges in
  // the same way.
  EXPECT_TRUE(b.ExtendToPoint(-2, 3));
  EXPECT_EQ(b.corners[0].lon, -2);
  EXPECT_EQ(b.corners[1].lon, -2);
  EXPECT_EQ(b.corners[1].lat, 3);
  EXPECT_EQ(b.corners[2].lat, 3);
  EXPECT_EQ(b.corners[2].lon, 1);
  EXPECT_EQ(b.corners[3].lat, 0);
  EXPECT_FALSE(b.ExtendToPoint(0, 1));
  EXPECT_TRUE(b.ExtendToPoint(5, -4));
  EXPECT_EQ(b.corners[3].lon, 5);
  EXPECT_EQ(b.corners[3].lat, -4);
  EXPECT_EQ(b.corners[0].lat, -4);
  // Only the maximum valid.
  GeoBox m;
  m.max = GeoPoint(3, 3, 0);
  EXPECT_TRUE(m.ExtendToPoint(5, 1));
  EXPECT_EQ(m.min.lon, 3);
  EXPECT_EQ(m.min.lat, 1);
  EXPECT_EQ(m.max.lon, 5);
  EXPECT_EQ(m.max.lat, 3);
}

TEST(GeoBoxTest, IntersectionNeedsAreaOnBothSides) {
  GeoBox a(GeoPoint(0, 0, 0), GeoPoint(10, 10, 0));
  EXPECT_TRUE(a.Intersects(GeoBox(GeoPoint(10, 10, 0), GeoPoint(11, 11, 0))));
  EXPECT_FALSE(a.Intersects(GeoBox(GeoPoint(10.5, 0, 0), GeoPoint(11, 11, 0))));
  EXPECT_FALSE(a.Intersects(GeoBox(GeoPoint(2, 2, 0), GeoPoint(2, 8, 0))));
  EXPECT_FALSE(a.Intersects(GeoBox()));
}

TEST(GeoBoxTest, ContainsByMinMaxAndByPolygon) {
  GeoBox a(GeoPoint(0, 0, 0), GeoPoint(10, 10, 0));
  EXPECT_TRUE(a.Contains(10, 5, false));  // right edge is inside by min/max
  EXPECT_TRUE(a.ContainsPoint(GeoPoint(5, 5, 0), true));
  EXPECT_FALSE(a.Contains(11, 5, true));
  EXPECT_FALSE(a.Contains(5, -1, false));
  // A tilted quadrilateral: the min/max box holds points the polygon does not.
  GeoBox d = GeoBox::GeoBoxFromCorners(5, 0, 0, 5, 5, 10, 10, 5);
  // The last argument selects the polygon test. This diamond holds the points with |x - 5| + |y -
  // 5| up to 5: (8, 4) sums to 4 and is inside, (1, 1) and (9, 9) sum to 8 and are outside.
  EXPECT_TRUE(d.Contains(1, 1, false));
  EXPECT_FALSE(d.Contains(1, 1, true));
  EXPECT_TRUE(d.Contains(5, 5, true));
  EXPECT_TRUE(d.Contains(8, 4, true));
  EXPECT_FALSE(d.Contains(9, 9, true));
}

}  // namespace
}  // namespace btd
