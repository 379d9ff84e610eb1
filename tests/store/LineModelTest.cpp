// A line of 100,000 points under random appends, inserts and deletes, checked against a plain
// vector of its points walked naively.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ProjectFixture.h"

namespace btd {
namespace {

class LineModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fx.Open()); }

  GeoPoint RandomPosition() {
    std::uniform_real_distribution<double> lon(7.0, 9.0), lat(46.0, 48.0);
    return GeoPoint(lon(rng), lat(rng), 500);
  }

  void Check(krnLine_C* line, const std::vector<krnWayPoint_C*>& model, int samples) {
    ASSERT_EQ(line->CountPoints(), static_cast<int>(model.size()));
    ASSERT_EQ(line->GetFirstWaypoint(), model.front());
    ASSERT_EQ(line->GetLastWaypoint(), model.back());
    // The chain itself, and the naive length, box and prefix distances.
    std::vector<double> prefix(model.size(), 0.0);
    double minLon = 1e9, maxLon = -1e9, minLat = 1e9, maxLat = -1e9;
    krnWayPoint_C* p = line->GetFirstWaypoint();
    for (size_t i = 0; i < model.size(); ++i, p = p->GetNext()) {
      ASSERT_EQ(p, model[i]) << i;
      if (i > 0) {
        prefix[i] = prefix[i - 1] + GeoPointDistanceKm(model[i - 1]->GetPosition(), model[i]->GetPosition());
      }
      minLon = std::min(minLon, p->GetLongitude());
      maxLon = std::max(maxLon, p->GetLongitude());
      minLat = std::min(minLat, p->GetLatitude());
      maxLat = std::max(maxLat, p->GetLatitude());
    }
    ASSERT_EQ(p, nullptr);
    const double length = prefix.back();
    ASSERT_NEAR(line->GetLength(), length, 1e-9 * length);
    GeoBox box;
    ASSERT_TRUE(line->GetBox(&box));
    EXPECT_EQ(box.min.lon, minLon);
    EXPECT_EQ(box.max.lon, maxLon);
    EXPECT_EQ(box.min.lat, minLat);
    EXPECT_EQ(box.max.lat, maxLat);
    std::uniform_int_distribution<size_t> pick(0, model.size() - 1);
    for (int s = 0; s < samples; ++s) {
      const size_t i = s == 0 ? 0 : (s == 1 ? model.size() - 1 : pick(rng));
      ASSERT_EQ(model[i]->GetNext(), i + 1 < model.size() ? model[i + 1] : nullptr) << i;
      ASSERT_EQ(model[i]->GetPrevious(), i > 0 ? model[i - 1] : nullptr) << i;
      ASSERT_NEAR(line->GetDistanceTo(model[i]), prefix[i], 1e-9 * length) << i;
    }
    // Block invariants: runs of at most 512 points, neighbours share one point, every point's block
    // holds it and a shared point names the later block.
    size_t index = 0;
    for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next) {
      ASSERT_LE(b->pointCount, 512);
      ASSERT_GE(b->pointCount, 1);
      ASSERT_EQ(b->firstPoint, model[index]);
      if (b->next) {
        ASSERT_EQ(b->lastPoint, b->next->firstPoint);
      }
      for (int k = 0; k < b->pointCount; ++k, ++index) {
        const bool shared = k == b->pointCount - 1 && b->next;
        ASSERT_EQ(model[index]->GetBlock(), shared ? b->next : b) << index;
      }
      --index;  // the last point is the next block's first
    }
    ASSERT_EQ(index + 1, model.size());
  }

  testing::ProjectFixture fx;
  std::mt19937 rng{20240611};
};

TEST_F(LineModelTest, RandomEditsMatchANaiveWalk) {
  krnLine_C* line = CreateLine(fx.project(), u"model", fx.lineType(), nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  std::vector<krnWayPoint_C*> model;
  const int kPoints = 100000;
  model.reserve(kPoints + 2000);
  for (int i = 0; i < kPoints; ++i) {
    krnWayPoint_C* p = krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), RandomPosition(), nullptr, nullptr, 0, 0,
                                              0, 0, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    model.push_back(p);
  }
  Check(line, model, 200);
  std::uniform_int_distribution<int> op(0, 9);
  for (int round = 0; round < 4; ++round) {
    for (int k = 0; k < 500; ++k) {
      std::uniform_int_distribution<size_t> pick(0, model.size() - 1);
      const int what = op(rng);
      if (what < 3) {
        model.push_back(krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), RandomPosition(), nullptr, nullptr, 0,
                                               0, 0, 0, 0, 0, 0, 0));
      } else if (what < 6) {
        const size_t i = pick(rng);
        krnWayPoint_C* p = krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), RandomPosition(), nullptr, model[i],
                                                  0, 0, 0, 0, 0, 0, 0, 0);
        model.insert(model.begin() + static_cast<long>(i) + 1, p);
      } else if (what < 7) {
        model.insert(model.begin(), krnLine_C::InsertWaypointFirst(fx.project(), line, GridPoint(), RandomPosition(),
                                                                   nullptr, 0, 0, 0, 0, 6, 0, 0, 0));
      } else if (model.size() > 2) {
        const size_t i = pick(rng);
        ASSERT_TRUE(model[i]->Delete());
        model.erase(model.begin() + static_cast<long>(i));
      }
      ASSERT_NE(model.back(), nullptr);
    }
    Check(line, model, 300);
  }
  // Deletes around block boundaries: shared points and their neighbours, both ends.
  for (int k = 0; k < 300; ++k) {
    SegmentBlock* b = line->GetBlockChain()->firstChild;
    for (int skip = k % 7; skip > 0 && b->next; --skip) {
      b = b->next;
    }
    krnWayPoint_C* victim = (k % 3 == 0) ? b->lastPoint : (k % 3 == 1 ? b->firstPoint : model.back());
    auto it = std::find(model.begin(), model.end(), victim);
    ASSERT_NE(it, model.end());
    ASSERT_TRUE(victim->Delete());
    model.erase(it);
  }
  Check(line, model, 300);
}

TEST_F(LineModelTest, ShrinkingToOnePointAndGrowingAgain) {
  krnLine_C* line = CreateLine(fx.project(), u"small", fx.lineType(), nullptr, nullptr);
  std::vector<krnWayPoint_C*> model;
  for (int i = 0; i < 1030; ++i) {
    model.push_back(krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), RandomPosition(), nullptr, nullptr, 0, 0, 0,
                                           0, 0, 0, 0, 0));
  }
  while (model.size() > 1) {
    const size_t i = model.size() % 3 == 0 ? 0 : model.size() / 2;
    ASSERT_TRUE(model[i]->Delete());
    model.erase(model.begin() + static_cast<long>(i));
    if (model.size() % 97 == 0 || model.size() < 4) {
      ASSERT_EQ(line->CountPoints(), static_cast<int>(model.size()));
      ASSERT_EQ(line->GetFirstWaypoint(), model.front());
      ASSERT_EQ(line->GetLastWaypoint(), model.back());
    }
  }
  ASSERT_EQ(line->CountPoints(), 1);
  ASSERT_TRUE(model[0]->Delete());
  EXPECT_EQ(line->CountPoints(), 0);
  EXPECT_EQ(line->GetFirstWPID(), 0);
  EXPECT_EQ(line->GetLastWPID(), 0);
  for (int i = 0; i < 600; ++i) {
    model.push_back(krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), RandomPosition(), nullptr, nullptr, 0, 0, 0,
                                           0, 0, 0, 0, 0));
  }
  model.erase(model.begin());
  EXPECT_EQ(line->CountPoints(), 600);
  EXPECT_EQ(line->GetFirstWaypoint(), model.front());
}

}  // namespace
}  // namespace btd
