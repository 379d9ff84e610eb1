#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/ChinaOffset.h"
#include "base/PtrList.h"
#include "base/TextBuffer.h"
#include "store/ProjectTables.h"

namespace btd {
namespace {

class SegmentBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fx.Open()); }
  krnLine_C* LineOf(const std::vector<GeoPoint>& points) {
    krnLine_C* line = CreateLine(fx.project(), u"L", fx.lineType(), nullptr, nullptr);
    for (const GeoPoint& p : points) {
      EXPECT_NE(krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), p, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0),
                nullptr);
    }
    return line;
  }
  static std::vector<int> BlockCounts(const krnLine_C* line) {
    std::vector<int> counts;
    for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next) {
      counts.push_back(b->pointCount);
    }
    return counts;
  }
  testing::ProjectFixture fx;
};

TEST_F(SegmentBlockTest, BlockSizesFollowThe512Rule) {
  struct Case {
    int points;
    std::vector<int> counts;
  } cases[] = {{1, {1}}, {2, {2}}, {512, {512}}, {513, {512, 2}}, {1023, {512, 512}}, {1024, {512, 512, 2}}};
  for (const Case& c : cases) {
    krnLine_C* line = fx.MakeLine(u"n", c.points);
    EXPECT_EQ(BlockCounts(line), c.counts) << c.points;
    EXPECT_EQ(line->CountPoints(), c.points);
    line->BuildBlocks();  // built from scratch the same
    EXPECT_EQ(BlockCounts(line), c.counts) << c.points;
    EXPECT_EQ(line->CountPoints(), c.points);
  }
}

TEST_F(SegmentBlockTest, SharedPointBelongsToTheLaterBlock) {
  krnLine_C* line = fx.MakeLine(u"s", 513);
  SegmentBlock* first = line->GetBlockChain()->firstChild;
  SegmentBlock* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->lastPoint, second->firstPoint);
  EXPECT_EQ(first->lastPoint->GetBlock(), second);
  SegmentBlock* b = nullptr;
  SegmentBlock* prev = nullptr;
  EXPECT_EQ(line->FindBlockOf(second->firstPoint, &b, &prev), 2);
  EXPECT_EQ(prev, first);
  EXPECT_EQ(line->FindBlockOf(first->firstPoint, &b, &prev), 1);
  // Previous of the shared point comes from the earlier block.
  krnWayPoint_C* shared = second->firstPoint;
  krnWayPoint_C* before = shared->GetPrevious();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->GetNext(), shared);
  EXPECT_EQ(line->GetFirstWaypoint()->GetPrevious(), nullptr);
}

TEST_F(SegmentBlockTest, RemovingTheSharedPointJoinsTheNeighbours) {
  krnLine_C* line = fx.MakeLine(u"r", 600);
  SegmentBlock* first = line->GetBlockChain()->firstChild;
  SegmentBlock* second = first->next;
  krnWayPoint_C* shared = second->firstPoint;
  krnWayPoint_C* successor = shared->GetNext();
  const double length = line->GetLength();
  ASSERT_TRUE(shared->Delete());
  EXPECT_EQ(first->lastPoint, successor);
  EXPECT_EQ(second->firstPoint, successor);
  EXPECT_EQ(successor->GetBlock(), second);
  EXPECT_EQ(line->CountPoints(), 599);
  EXPECT_LT(line->GetLength(), length);
}

TEST_F(SegmentBlockTest, LengthAndDistanceAlongTheLine) {
  krnLine_C* line = fx.MakeLine(u"d", 1100);
  double naive = 0;
  std::vector<double> prefix;
  krnWayPoint_C* before = nullptr;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    if (before) {
      naive += GeoPointDistanceKm(before->GetPosition(), p->GetPosition());
    }
    prefix.push_back(naive);
    before = p;
  }
  EXPECT_NEAR(line->GetLength(), naive, 1e-9 * naive);
  int i = 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext(), ++i) {
    ASSERT_NEAR(line->GetDistanceTo(p), prefix[i], 1e-9 * naive + 1e-12) << i;
  }
  EXPECT_EQ(line->GetDistanceTo(line->GetFirstWaypoint()), 0.0);
  EXPECT_EQ(line->GetDistanceTo(line->GetLastWaypoint()), line->GetLength());
  krnLine_C* other = fx.MakeLine(u"o", 3);
  EXPECT_EQ(line->GetDistanceTo(other->GetLastWaypoint()), 0.0);
  EXPECT_EQ(line->GetDistanceTo(nullptr), 0.0);
}

// The law of cosines written out plainly, each point's trigonometry worked out afresh.
double PlainGreatCircleKm(const GeoPoint& a, const GeoPoint& b) {
  if (!a.IsValid() || !b.IsValid() || (a.lon == b.lon && a.lat == b.lat)) {
    return 0.0;
  }
  const double la1 = a.lat * kGeoPi / 180.0, la2 = b.lat * kGeoPi / 180.0;
  const double dLon = a.lon * kGeoPi / 180.0 - b.lon * kGeoPi / 180.0;
  double c = std::sin(la1) * std::sin(la2) + std::cos(la1) * std::cos(la2) * std::cos(dLon);
  c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  return std::acos(c) * 180.0 / kGeoPi * 60.0 * 1.1515 * 1.609344;
}

TEST_F(SegmentBlockTest, AppendedLengthsEqualThePlainFormulaBitForBit) {
  // Repeats, signed zeros, poles, the date line, antipodes, tiny steps.
  const std::vector<GeoPoint> points = {{8.5417, 47.3769, 0},
                                        {8.5417, 47.3769, 0},
                                        {8.54170001, 47.37690002, 0},
                                        {0.0, 0.0, 0},
                                        {-0.0, -0.0, 0},
                                        {0.0, 0.0, 0},
                                        {179.9999, 10.0, 0},
                                        {-179.9999, 10.0, 0},
                                        {12.0, 90.0, 0},
                                        {-168.0, -90.0, 0},
                                        {0.0, 0.0, 0},
                                        {180.0, 0.0, 0},
                                        {120.123456789, -33.5, 0},
                                        {120.123456790, -33.5, 0},
                                        {-73.9857, 40.7484, 0},
                                        {-73.9857, 40.7484, 0},
                                        {151.2153, -33.8568, 0},
                                        {8.5417, 47.3769, 0},
                                        {-0.0, 51.4779, 0},
                                        {0.0, 51.4779, 0},
                                        {1e-300, 1e-300, 0},
                                        {-1e-300, 1e-300, 0},
                                        {45.0, 45.0, 0}};
  std::vector<GeoPoint> track;
  for (int i = 0; i < 40; ++i) {  // more than one block: the split and the block starts are walked too
    track.insert(track.end(), points.begin(), points.end());
  }
  krnLine_C* line = LineOf(track);
  ASSERT_EQ(line->CountPoints(), static_cast<int>(track.size()));
  std::vector<double> expected;  // per block, summed in the order the block adds
  for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next) {
    double sum = 0.0;
    krnWayPoint_C* before = nullptr;
    for (krnWayPoint_C* q = b->firstPoint; q; q = q->GetNext()) {
      if (before) {
        sum += PlainGreatCircleKm(before->GetPosition(), q->GetPosition());
      }
      if (q == b->lastPoint) {
        break;
      }
      before = q;
    }
    expected.push_back(sum);
  }
  ASSERT_GE(expected.size(), 2u);
  size_t i = 0;
  for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next, ++i) {
    ASSERT_TRUE(b->lengthValid);  // summed while appending, never walked again
    EXPECT_EQ(std::bit_cast<uint64_t>(b->length), std::bit_cast<uint64_t>(expected[i])) << i;
  }
  for (size_t k = 0; k + 1 < track.size(); ++k) {
    EXPECT_EQ(
        std::bit_cast<uint64_t>(GreatCircleDistanceKm(MakeGeoTrig(track[k].lon, track[k].lat),
                                                      MakeGeoTrig(track[k + 1].lon, track[k + 1].lat))),
        std::bit_cast<uint64_t>(GreatCircleDistanceKm(track[k].lon, track[k].lat, track[k + 1].lon, track[k + 1].lat)))
        << k;
  }
  // A block built again from the chain walks the same sums.
  line->BuildBlocks();
  i = 0;
  for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next, ++i) {
    EXPECT_EQ(std::bit_cast<uint64_t>(b->length), std::bit_cast<uint64_t>(expected[i])) << i;
  }
}

TEST_F(SegmentBlockTest, BoxOfALineOnOneParallelHasNoArea) {
  krnLine_C* flat = LineOf({GeoPoint(1, 5, 0), GeoPoint(2, 5, 0), GeoPoint(3, 5, 0)});
  GeoBox box;
  EXPECT_FALSE(flat->GetBox(&box));
  krnLine_C* line = LineOf({GeoPoint(1, 5, 0), GeoPoint(2, 7, 0), GeoPoint(-3, 6, 0)});
  ASSERT_TRUE(line->GetBox(&box));
  EXPECT_EQ(box.min.lon, -3);
  EXPECT_EQ(box.max.lon, 2);
  EXPECT_EQ(box.min.lat, 5);
  EXPECT_EQ(box.max.lat, 7);
  // Moving a point outside grows the box; moving an edge point back shrinks it.
  krnWayPoint_C* mid = line->GetFirstWaypoint()->GetNext();
  ASSERT_TRUE(mid->SetPosition(GeoPoint(2, 9, 0)));
  ASSERT_TRUE(line->GetBox(&box));
  EXPECT_EQ(box.max.lat, 9);
  ASSERT_TRUE(mid->SetPosition(GeoPoint(2, 6.5, 0)));
  ASSERT_TRUE(line->GetBox(&box));
  EXPECT_EQ(box.max.lat, 6.5);
  EXPECT_EQ(mid->GetAltitude(), 0.0);  // an altitude <= 0 keeps the old one
  PtrList blocks;
  EXPECT_EQ(line->ListBlocksInBox(blocks, GeoBox()), 1);
  EXPECT_EQ(line->ListBlocksInBox(blocks, GeoBox(GeoPoint(50, 50, 0), GeoPoint(60, 60, 0))), 0);
}

TEST_F(SegmentBlockTest, GeneralisationLevels) {
  // A point 1 degree off the line between its neighbours gets level 3 (1.31072 > 1 > 0.65536).
  krnLine_C* bent = LineOf({GeoPoint(0, 0, 0), GeoPoint(5, 1, 0), GeoPoint(10, 0, 0)});
  bent->Generalize(0);
  krnWayPoint_C* mid = bent->GetFirstWaypoint()->GetNext();
  EXPECT_EQ(mid->GetLevel(), 3);
  EXPECT_EQ(bent->GetFirstWaypoint()->GetLevel(), 0);
  EXPECT_EQ(bent->GetLastWaypoint()->GetLevel(), 0);
  // Exactly at the threshold: not kept.
  krnLine_C* edge = LineOf({GeoPoint(0, 0, 0), GeoPoint(0.5, 4e-5, 0), GeoPoint(1, 0, 0)});
  edge->Generalize(0);
  EXPECT_EQ(edge->GetFirstWaypoint()->GetNext()->GetLevel(), -1);
  // Straight: the middle point is not shown.
  krnLine_C* straight = LineOf({GeoPoint(0, 0, 0), GeoPoint(1, 1, 0), GeoPoint(2, 2, 0)});
  straight->Generalize(0);
  EXPECT_EQ(straight->GetFirstWaypoint()->GetNext()->GetLevel(), -1);
  // Two points keep their levels and the has-data flags.
  krnLine_C* two = LineOf({GeoPoint(0, 0, 0), GeoPoint(1, 1, 0)});
  two->hasBPM = true;
  EXPECT_EQ(two->Generalize(0), 0);
  EXPECT_TRUE(two->hasBPM);
  EXPECT_EQ(two->GetLastWaypoint()->GetLevel(), 0);
  // Level table of map type 0: 2.62144 <= s < 5.24288 gives 1, just above 4e-5 gives 17.
  krnLine_C* high = LineOf({GeoPoint(0, 0, 0), GeoPoint(5, 3, 0), GeoPoint(10, 0, 0)});
  high->Generalize(0);
  EXPECT_EQ(high->GetFirstWaypoint()->GetNext()->GetLevel(), 1);
  krnLine_C* low = LineOf({GeoPoint(0, 0, 0), GeoPoint(0.5, 6e-5, 0), GeoPoint(1, 0, 0)});
  low->Generalize(0);
  EXPECT_EQ(low->GetFirstWaypoint()->GetNext()->GetLevel(), 17);
}

TEST_F(SegmentBlockTest, LevelFiltersOfWalksAndLists) {
  krnLine_C* line =
      LineOf({GeoPoint(0, 0, 0), GeoPoint(1, 0, 0), GeoPoint(2, 0, 0), GeoPoint(3, 0, 0), GeoPoint(4, 0, 0)});
  std::vector<krnWayPoint_C*> p;
  for (krnWayPoint_C* q = line->GetFirstWaypoint(); q; q = q->GetNext()) {
    p.push_back(q);
  }
  const int levels[5] = {0, 1, -1, 17, 0};
  for (int i = 0; i < 5; ++i) {
    p[i]->SetLevel(levels[i]);
  }
  struct Case {
    int level;
    int listed;
  } cases[] = {{5, 3}, {0, 2}, {17, 4}, {18, 5}, {-5, 5}};
  for (const Case& c : cases) {
    PtrList list;
    EXPECT_EQ(line->ListWaypoints(list, false, c.level), c.listed) << c.level;
    EXPECT_EQ(list.GetHead(), p[0]);
    EXPECT_EQ(list.GetTail(), p[4]);  // the ends are always listed
  }
  EXPECT_EQ(p[0]->GetNext(5), p[1]);
  EXPECT_EQ(p[1]->GetNext(5), p[4]);
  EXPECT_EQ(p[1]->GetNext(18), p[2]);
  EXPECT_EQ(p[4]->GetPrevious(16), p[1]);
  EXPECT_EQ(p[4]->GetPrevious(17), p[3]);
  EXPECT_EQ(p[2]->GetPrevious(0), p[0]);  // none between qualifies: the first point
  EXPECT_EQ(p[0]->GetPrevious(5), nullptr);
  EXPECT_EQ(p[3]->GetPrevious(-5), p[2]);
  PtrList block;
  EXPECT_EQ(line->GetBlockChain()->firstChild->ListPoints(block, 1), 3);
}

TEST_F(SegmentBlockTest, HasDataFlagsComeFromThePoints) {
  krnLine_C* line = CreateLine(fx.project(), u"f", fx.lineType(), nullptr, nullptr);
  for (int i = 0; i < 4; ++i) {
    krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), GeoPoint(i, i % 2, 0), nullptr, nullptr, 0, 0,
                           i == 2 ? 120.0 : 0.0, 0, 0, 0, i == 1 ? 500.0 : 0.0, 0);
  }
  line->Generalize(0);
  EXPECT_TRUE(line->hasBPM);
  EXPECT_TRUE(line->hasMBarAlti);
  EXPECT_FALSE(line->hasRPM);
  EXPECT_FALSE(line->hasRPMSpeed);
}

// Decodes the Encoded Polyline Algorithm Format (after undoing the script escaping of '\').
std::vector<int> DecodePolyline(std::u16string_view text, bool signedValues) {
  std::u16string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      ++i;
    }
    s.push_back(text[i]);
  }
  std::vector<int> out;
  size_t i = 0;
  while (i < s.size()) {
    int result = 0, shift = 0, c;
    do {
      c = s[i++] - 63;
      result |= (c & 0x1f) << shift;
      shift += 5;
    } while (c >= 0x20 && i < s.size());
    out.push_back(signedValues ? ((result & 1) ? ~(result >> 1) : (result >> 1)) : result);
  }
  return out;
}

TEST_F(SegmentBlockTest, EncodedPathDecodesToTheFlooredCoordinates) {
  const std::vector<GeoPoint> pts = {GeoPoint(8.123456, -0.000001, 0), GeoPoint(9.5, 1, 0),
                                     GeoPoint(10.999999, 0.0000049, 0), GeoPoint(-179.98765, 47.123456, 0)};
  krnLine_C* line = LineOf(pts);
  line->Generalize(0);
  TextBuffer path, levels;
  ASSERT_TRUE(line->EncodePath(&path, &levels, false));
  std::vector<int> deltas = DecodePolyline(path.View(), true);
  std::vector<int> expected;
  std::vector<int> expectedLevels;
  int lat = 0, lon = 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    if (p->GetLevel() < 0 && p != line->GetFirstWaypoint() && p != line->GetLastWaypoint()) {
      continue;
    }
    const int lat5 = static_cast<int>(std::floor(p->GetLatitude() * 100000));
    const int lon5 = static_cast<int>(std::floor(p->GetLongitude() * 100000));
    expected.push_back(lat5 - lat);
    expected.push_back(lon5 - lon);
    expectedLevels.push_back(17 - p->GetLevel());
    lat = lat5;
    lon = lon5;
  }
  EXPECT_EQ(deltas, expected);
  EXPECT_EQ(deltas[0], -1);  // floor(-0.1) = -1
  EXPECT_EQ(DecodePolyline(levels.View(), false), expectedLevels);
  // Absolute values back from the deltas.
  int sumLat = 0;
  for (size_t i = 0; i < deltas.size(); i += 2) {
    sumLat += deltas[i];
  }
  EXPECT_EQ(sumLat, static_cast<int>(std::floor(47.123456 * 100000)));
  krnLine_C* twoPoints = LineOf({GeoPoint(1, 1, 0), GeoPoint(2, 2, 0)});
  ASSERT_TRUE(twoPoints->EncodePath(&path, &levels, false));
  EXPECT_EQ(DecodePolyline(path.View(), true).size(), 4u);
  EXPECT_EQ(DecodePolyline(levels.View(), false), (std::vector<int>{17, 17}));
  EXPECT_FALSE(twoPoints->EncodePath(&path, nullptr, false));
}

TEST_F(SegmentBlockTest, EncodedPathOnTheChinaMapIsShifted) {
  // Beijing's reference place shifts positions near it.
  krnLine_C* line = LineOf({GeoPoint(116.39786, 39.90312, 0), GeoPoint(116.4, 39.91, 0)});
  TextBuffer plain, shifted, levels;
  ASSERT_TRUE(line->EncodePath(&plain, &levels, false));
  ASSERT_TRUE(line->EncodePath(&shifted, &levels, true));
  ASSERT_EQ(FindChinaOffsetEntry(116.39786, 39.90312), 1);
  const std::vector<int> d = DecodePolyline(shifted.View(), true);
  const GeoPoint s = ToChinaMapPoint(GeoPoint(116.39786, 39.90312, 0));
  EXPECT_EQ(d[0], static_cast<int>(std::floor(s.lat * 100000)));
  EXPECT_EQ(d[1], static_cast<int>(std::floor(s.lon * 100000)));
  EXPECT_NE(plain.View(), shifted.View());
}

}  // namespace
}  // namespace btd
