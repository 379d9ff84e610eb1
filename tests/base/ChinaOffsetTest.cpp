// China-map offset: the compiled table, its search rules and the shift it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ChinaOffset.h"
#include "base/Format.h"
#include "fakes/TestPaths.h"

namespace btd {
namespace {

// WGS-84 -> GCJ-02 shift (dLat, dLon), written here from the published series to check the table.
void Gcj02Shift(double lon, double lat, double* dLat, double* dLon) {
  const double pi = 3.14159265358979323846, a = 6378245.0, ee = 0.00669342162296594323;
  // The series is centred on 105 degrees east and 35 degrees north. Its sums tLat and tLon are in
  // metres until the last two statements turn them into degrees.
  const double x = lon - 105.0, y = lat - 35.0;
  double tLat = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  tLat += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
  tLat += (20.0 * std::sin(y * pi) + 40.0 * std::sin(y / 3.0 * pi)) * 2.0 / 3.0;
  tLat += (160.0 * std::sin(y / 12.0 * pi) + 320.0 * std::sin(y * pi / 30.0)) * 2.0 / 3.0;
  double tLon = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  tLon += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
  tLon += (20.0 * std::sin(x * pi) + 40.0 * std::sin(x / 3.0 * pi)) * 2.0 / 3.0;
  tLon += (150.0 * std::sin(x / 12.0 * pi) + 300.0 * std::sin(x / 30.0 * pi)) * 2.0 / 3.0;
  const double rad = lat / 180.0 * pi;
  // The divisors below are the ellipsoid's radius along the meridian for latitude and the radius
  // of the parallel for longitude. The second shrinks with cos(lat), so the same metres give more
  // degrees of longitude further north.
  const double magic = 1.0 - ee * std::sin(rad) * std::sin(rad);
  const double root = std::sqrt(magic);
  *dLat = tLat * 180.0 / ((a * (1.0 - ee)) / (magic * root) * pi);
  *dLon = tLon * 180.0 / (a / root * std::cos(rad) * pi);
}

TEST(ChinaOffset, TableHoldsEveryRecordWithinItsBounds) {
  auto table = GetChinaOffsetTable();
  // Fatal on purpose: minmax below dereferences the iterators it finds, which needs a table that
  // is not empty.
  ASSERT_EQ(table.size(), 368u);
  // Equal addresses show that the getter hands out a view of the compiled array and not a copy.
  EXPECT_EQ(table.data(), ChinaOffsetTable);
  // Takes an accessor for one field and returns that field's smallest and largest value over the
  // whole table.
  auto minmax = [&](auto field) {
    auto [lo, hi] = std::minmax_element(table.begin(), table.end(),
                                        [&](const auto& a, const auto& b) { return field(a) < field(b); });
    return std::pair<double, double>(field(*lo), field(*hi));
  };
  auto lon = minmax([](const ChinaOffsetRecord& r) { return r.lon; });
  auto lat = minmax([](const ChinaOffsetRecord& r) { return r.lat; });
  auto dLat = minmax([](const ChinaOffsetRecord& r) { return r.dLat; });
  auto dLon = minmax([](const ChinaOffsetRecord& r) { return r.dLon; });
  EXPECT_GE(lon.first, 80.09418);
  EXPECT_LE(lon.second, 131.15046);
  EXPECT_GE(lat.first, 18.25401);
  EXPECT_LE(lat.second, 50.41868);
  EXPECT_GE(dLat.first, -0.00716);
  EXPECT_LE(dLat.second, 0.01108);
  EXPECT_GE(dLon.first, 0.0);
  EXPECT_LE(dLon.second, 0.01296);
  // Spread over the country, not bunched in the east.
  EXPECT_LT(lon.first, 82.0);
  EXPECT_GT(lon.second, 129.0);
  EXPECT_LT(lat.first, 19.0);
  EXPECT_GT(lat.second, 49.0);
}

TEST(ChinaOffset, FirstRecordsAndTheShiftOfEveryPlace) {
  const ChinaOffsetRecord first[] = {
      {120.59143, 23.96115, 0.0, 0.0},          {116.39786, 39.90312, 0.00135, 0.00615},
      {117.2001, 39.14307, 0.00105, 0.00632},   {121.4755, 31.23385, -0.00193, 0.00456},
      {106.55355, 29.56029, -0.00289, 0.00371},
  };
  // Exact comparison works here because the same decimal literals give the same stored values.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ChinaOffsetTable[i].lon, first[i].lon);
    EXPECT_EQ(ChinaOffsetTable[i].lat, first[i].lat);
    EXPECT_EQ(ChinaOffsetTable[i].dLat, first[i].dLat);
    EXPECT_EQ(ChinaOffsetTable[i].dLon, first[i].dLon);
  }
  // Records 1 to 4 agree with the transform to 1e-4 degrees; the places after them carry it
  // rounded to five decimals.
  for (int i = 1; i < kChinaOffsetRecordCount; ++i) {
    SCOPED_TRACE(i);
    const ChinaOffsetRecord& r = ChinaOffsetTable[i];
    double dLat = 0, dLon = 0;
    Gcj02Shift(r.lon, r.lat, &dLat, &dLon);
    // Rounding to five decimals moves a value by at most half a unit of the fifth, 0.5e-5. The
    // extra 1e-12 absorbs floating-point noise for values that lie right on that limit.
    const double tolerance = i < 5 ? 1e-4 : 0.5e-5 + 1e-12;
    EXPECT_NEAR(r.dLat, dLat, tolerance);
    EXPECT_NEAR(r.dLon, dLon, tolerance);
  }
}

TEST(ChinaOffset, NoTwoRecordsShareAPlace) {
  for (int i = 0; i < kChinaOffsetRecordCount; ++i) {
    for (int j = i + 1; j < kChinaOffsetRecordCount; ++j) {
      // The distance is the larger of the two axis differences, the same measure the lookup uses,
      // so two places may share a longitude if their latitudes are more than 0.05 degrees apart.
      const double d = std::max(std::fabs(ChinaOffsetTable[i].lon - ChinaOffsetTable[j].lon),
                                std::fabs(ChinaOffsetTable[i].lat - ChinaOffsetTable[j].lat));
      EXPECT_GT(d, 0.05) << i << " " << j;
    }
  }
}

TEST(ChinaOffset, ShiftsByTheNearestPlace) {
  struct Case {
    const char* name;
    GeoPoint in;
    // Index of the expected record, or -1 when no place is in range, in which case the point must
    // come back unchanged.
    int entry;
    GeoPoint out;
  };
  // The shift is added to the point asked for, not to the record's own place. For "shanghai"
  // record 3 gives 121.47 + 0.00456 = 121.47456 and 31.23 - 0.00193 = 31.22807.
  const Case cases[] = {
      {"far from china", GeoPoint(0, 0, 12), -1, GeoPoint(0, 0, 12)},
      {"europe", GeoPoint(8.5, 47.4, 400), -1, GeoPoint(8.5, 47.4, 400)},
      {"place without shift", GeoPoint(120.59143, 23.96115, 5), 0, GeoPoint(120.59143, 23.96115, 5)},
      {"beijing", GeoPoint(116.39786, 39.90312, 44), 1, GeoPoint(116.40401, 39.90447, 44)},
      {"shanghai", GeoPoint(121.47, 31.23, -5000), 3, GeoPoint(121.47456, 31.22807, -5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindChinaOffsetEntry(c.in.lon, c.in.lat), c.entry);
    GeoPoint out = ToChinaMapPoint(c.in);
    EXPECT_NEAR(out.lon, c.out.lon, 1e-12);
    EXPECT_NEAR(out.lat, c.out.lat, 1e-12);
    EXPECT_EQ(out.alt, c.out.alt);
  }
}

TEST(ChinaOffset, EveryCitySeatFindsAPlaceNearby) {
  std::ifstream in(testing::TestSourcePath("base/fixtures/china_cities_not_in_table.txt"));
  ASSERT_TRUE(in);
  std::string line;
  int cities = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    std::string lonText, latText, name;
    // A line holds longitude, latitude and then the name. The name is read with getline because it
    // may contain spaces.
    fields >> lonText >> latText;
    std::getline(fields, name);
    const double lon = ParseDouble(lonText.c_str()), lat = ParseDouble(latText.c_str());
    SCOPED_TRACE(name);
    ++cities;
    const int i = FindChinaOffsetEntry(lon, lat);
    // At least 1 rules out both "nothing found" (-1) and record 0, whose shift is zero.
    ASSERT_GE(i, 1);
    const ChinaOffsetRecord& r = ChinaOffsetTable[i];
    EXPECT_LT(std::max(std::fabs(lon - r.lon), std::fabs(lat - r.lat)), 2.0);
    // A distance of zero would mean that the city is itself in the table, and then the
    // nearest-place search would not be put to the test.
    EXPECT_GT(std::max(std::fabs(lon - r.lon), std::fabs(lat - r.lat)), 0.0);
    // The shift of the nearest place is close to the transform at the city itself.
    double dLat = 0, dLon = 0;
    Gcj02Shift(lon, lat, &dLat, &dLon);
    EXPECT_NEAR(r.dLat, dLat, 0.002);
    EXPECT_NEAR(r.dLon, dLon, 0.002);
    GeoPoint shifted = ToChinaMapPoint(GeoPoint(lon, lat, 0));
    EXPECT_DOUBLE_EQ(shifted.lon, lon + r.dLon);
    EXPECT_DOUBLE_EQ(shifted.lat, lat + r.dLat);
  }
  // Without this count, a fixture that lost its lines would let the loop pass without checking
  // anything.
  EXPECT_EQ(cities, 50);
}

// UseChinaOffsetTable replaces a table shared by the whole process. TearDown passes an empty one,
// which brings the compiled table back even when a test stops at a failed assertion, so later
// tests don't search the small table.
class ChinaOffsetOwnTable : public ::testing::Test {
 protected:
  void TearDown() override { UseChinaOffsetTable({}); }
};

TEST_F(ChinaOffsetOwnTable, DistanceRulesAndTheInverse) {
  const ChinaOffsetRecord table[] = {{10, 10, 0.5, 0.5}, {12, 10, -0.5, -0.5}, {30, 10, 0.25, 0.125}};
  UseChinaOffsetTable(table);
  ASSERT_EQ(GetChinaOffsetTable().size(), 3u);
  // Equal distance to the first two: the first in table order wins.
  EXPECT_EQ(FindChinaOffsetEntry(11, 10), 0);
  // Exactly 2 degrees away is outside; the distance is the larger of the two axes.
  EXPECT_EQ(FindChinaOffsetEntry(32, 10), -1);
  // Both axes differ by 1.9, so the place is in range. A straight-line distance would be about
  // 2.69 and fall outside.
  EXPECT_EQ(FindChinaOffsetEntry(31.9, 11.9), 2);
  EXPECT_EQ(FindChinaOffsetEntry(30.1, 12), -1);

  // The numbers are exact in binary, so EXPECT_EQ can be used: 30.5 + 0.125 = 30.625 and 10.5 +
  // 0.25 = 10.75.
  GeoPoint p(30.5, 10.5, 7);
  GeoPoint shifted = ToChinaMapPoint(p);
  EXPECT_EQ(shifted.lon, 30.625);
  EXPECT_EQ(shifted.lat, 10.75);
  GeoPoint back = FromChinaMapPoint(shifted);
  EXPECT_EQ(back.lon, 30.5);
  EXPECT_EQ(back.lat, 10.5);
  EXPECT_EQ(back.alt, 7);
  // Shifted across the middle, the way back finds the other place.
  GeoPoint mid(10.9, 10, 0);
  // The point is 0.9 from the first place and 1.1 from the second, so it moves by +0.5 to (11.4,
  // 10.5). There the second place is nearer, 0.6 against 1.4, and the way back removes the wrong
  // shift.
  GeoPoint there = ToChinaMapPoint(mid);
  EXPECT_EQ(FindChinaOffsetEntry(there.lon, there.lat), 1);
  GeoPoint again = FromChinaMapPoint(there);
  EXPECT_NE(again.lon, mid.lon);

  UseChinaOffsetTable({});
  EXPECT_EQ(GetChinaOffsetTable().size(), 368u);
  EXPECT_EQ(FindChinaOffsetEntry(116.39786, 39.90312), 1);
}

}  // namespace
}  // namespace btd
