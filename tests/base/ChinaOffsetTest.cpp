// China-map offset from the shipped table and from tables of our own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/ChinaOffset.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

class ChinaOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "btd-china-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    SetChinaOffsetTablePath(fs::path(BTD_SOURCE_DIR) / "res" / "china_offset.txt");
  }
  void TearDown() override {
    SetChinaOffsetTablePath({});
    fs::remove_all(dir_);
  }
  fs::path WriteTable(const std::string& text) {
    fs::path p = dir_ / "table.txt";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir_;
};

TEST_F(ChinaOffsetTest, ShippedTableHoldsTheKnownPlaces) {
  auto table = GetChinaOffsetTable();
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].lon, 120.59143);
  EXPECT_EQ(table[0].dLat, 0.0);
  EXPECT_EQ(table[4].lat, 29.56029);
  EXPECT_EQ(table[4].dLon, 0.00371);
}

TEST_F(ChinaOffsetTest, ShiftsByTheNearestPlace) {
  struct Case {
    const char* name;
    GeoPoint in;
    int entry;
    GeoPoint out;
  };
  const Case cases[] = {
      {"far from china", GeoPoint(0, 0, 12), -1, GeoPoint(0, 0, 12)},
      {"place without shift", GeoPoint(120.59143, 23.96115, 5), 0, GeoPoint(120.59143, 23.96115, 5)},
      {"beijing", GeoPoint(116.39786, 39.90312, 44), 1, GeoPoint(116.40401, 39.90447, 44)},
      {"near shanghai", GeoPoint(121.0, 31.0, -5000), 3, GeoPoint(121.00456, 30.99807, -5000)},
      {"just inside 2 degrees", GeoPoint(106.55355 + 1.999, 29.56029 - 1.999, 0), 4,
       GeoPoint(106.55355 + 1.999 + 0.00371, 29.56029 - 1.999 - 0.00289, 0)},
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

TEST_F(ChinaOffsetTest, DistanceRulesAndTheInverse) {
  SetChinaOffsetTablePath(
      WriteTable("# lon lat dLat dLon\n"
                 "\n"
                 "10 10 0.5 0.5\n"
                 "12 10 -0.5 -0.5\n"
                 "11 10 1 1 trailing words\n"  // not a record
                 "10,5 10 1 1\n"               // not a record either
                 "100 95 1 1\n"                // latitude out of range
                 "  30 10 0.25 0.125\r\n"));
  ASSERT_EQ(GetChinaOffsetTable().size(), 3u);
  // Equal distance to the first two: the first in table order wins.
  EXPECT_EQ(FindChinaOffsetEntry(11, 10), 0);
  // Exactly 2 degrees away is outside; the distance is the larger of the two axes.
  EXPECT_EQ(FindChinaOffsetEntry(32, 10), -1);
  EXPECT_EQ(FindChinaOffsetEntry(31.9, 11.9), 2);
  EXPECT_EQ(FindChinaOffsetEntry(30.1, 12), -1);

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
  GeoPoint there = ToChinaMapPoint(mid);
  EXPECT_EQ(FindChinaOffsetEntry(there.lon, there.lat), 1);
  GeoPoint again = FromChinaMapPoint(there);
  EXPECT_NE(again.lon, mid.lon);
}

TEST_F(ChinaOffsetTest, WithoutATableNothingMoves) {
  SetChinaOffsetTablePath(dir_ / "missing.txt");
  EXPECT_TRUE(GetChinaOffsetTable().empty());
  EXPECT_EQ(FindChinaOffsetEntry(116.39786, 39.90312), -1);
  GeoPoint p(116.39786, 39.90312, 1);
  EXPECT_EQ(ToChinaMapPoint(p).lon, p.lon);
  std::vector<ChinaOffsetRecord> records;
  EXPECT_FALSE(ReadChinaOffsetTable(dir_ / "missing.txt", &records));
}

}  // namespace
}  // namespace btd
