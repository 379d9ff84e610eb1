// The nearly-always-zero columns of points and GPS logs (sensors, G-sensor), held beside the record
// only when one is set: every value comes back, through the store file too, and nothing of a
// deleted record reaches the record that reuses its id.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "fakes/ScratchFolder.h"
#include "store/GPSLog.h"
#include "store/ObjTypeTable.h"
#include "store/krnLib_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

using Sensors = std::array<double, 6>;  // temperature, mbar, bpm, rpm, mbar altitude, rpm speed
using GSensor = std::array<double, 3>;

// The order here must match the argument order in Point, since the arrays are compared by
// position: index 1 is mbar and index 3 is rpm in both.
Sensors SensorsOf(const krnWayPoint_C* p) {
  return {p->GetTemperature(), p->GetMBar(), p->GetBPM(), p->GetRPM(), p->GetMBarAlti(), p->GetRPMSpeed()};
}
GSensor GSensorOf(const GPSLog* g) { return {g->GetGSensorX(), g->GetGSensorY(), g->GetGSensorZ()}; }

// Bit for bit, so that -0.0 is not 0.0.
template <size_t N>
bool Same(const std::array<double, N>& a, const std::array<double, N>& b) {
  for (size_t i = 0; i < N; ++i) {
    // Comparing bit patterns also lets a NaN equal itself, which == would refuse.
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) {
      return false;
    }
  }
  return true;
}

class SideValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.Wide("hvuser.poi");
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  }
  krnWayPoint_C* Point(const Sensors& s) {
    return lib.CreateWaypointObject(kObjWP, nullptr, GridPoint(), GeoPoint(8, 47, 400), nullptr, nullptr, nullptr, 0,
                                    s[0], s[1], s[2], s[3], s[4], s[5]);
  }
  GPSLog* Log(const GSensor& g) { return lib.CreateGpsLog(kObjGPSLog, 1, 2, 3.5, g[0], g[1], g[2]); }

  // Members are destroyed in reverse order, so lib goes before the folder that holds its file.
  testing::ScratchFolder dir;
  std::u16string path;
  krnLib_C lib;
};

TEST_F(SideValuesTest, EveryValueComesBackAndThroughTheFile) {
  struct Case {
    Sensors sensors;
    GSensor g;
  };
  // Rows 0 and 3 are changed further down by index, so moving a row here means adjusting
  // points[0], points[3] and the expected values after the reopen.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {0, 0, 0}},         {{1, 0, 0, 0, 0, 0}, {0, 0, 0}},  // a dump's record reason alone
      {{0, 1013.25, 0, 0, 0, 0}, {0.5, 0, 0}}, {{21.5, 990, 132, 85, 412.5, 27.25}, {-1, 0.25, 3}},
      {{0, 0, 0, 0, 0, 27.25}, {0, 0, 1}},     {{-4, 0, 60, 0, 0, 0}, {0, -2, 0}},
  };
  std::vector<int32_t> points, logs;
  for (const Case& c : cases) {
    krnWayPoint_C* p = Point(c.sensors);
    GPSLog* g = Log(c.g);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(Same(SensorsOf(p), c.sensors));
    EXPECT_TRUE(Same(GSensorOf(g), c.g));
    // Ids are kept instead of pointers because the records are looked up afresh once the store has
    // been closed and reopened.
    points.push_back(p->GetId());
    logs.push_back(g->GetId());
  }
  // Changed one at a time, written and not.
  krnWayPoint_C* first = lib.Get<krnWayPoint_C>(kObjWP, points[0]);
  // This point began with all six values zero, so the 7 is its first value to be held. Writing 0
  // to BPM next, which was already 0, must not disturb it.
  ASSERT_TRUE(first->SetRPM(7, true));
  ASSERT_TRUE(first->SetBPM(0, true));
  EXPECT_EQ(first->GetRPM(), 7);
  krnWayPoint_C* fourth = lib.Get<krnWayPoint_C>(kObjWP, points[3]);
  // Only mbar goes from 990 to 0; the other five values must stay, so clearing one column may not
  // drop the rest.
  ASSERT_TRUE(fourth->SetMBar(0, true));
  EXPECT_TRUE(Same(SensorsOf(fourth), Sensors{21.5, 0, 132, 85, 412.5, 27.25}));
  lib.Close();
  ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  for (size_t i = 0; i < std::size(cases); ++i) {
    Sensors expected = cases[i].sensors;
    // Expected values are the original rows plus the two edits: rpm is index 3 of point 0, mbar is
    // index 1 of point 3.
    if (i == 0) {
      expected[3] = 7;
    } else if (i == 3) {
      expected[1] = 0;
    }
    EXPECT_TRUE(Same(SensorsOf(lib.Get<krnWayPoint_C>(kObjWP, points[i])), expected)) << i;
    EXPECT_TRUE(Same(GSensorOf(lib.Get<GPSLog>(kObjGPSLog, logs[i])), cases[i].g)) << i;
  }
}

TEST_F(SideValuesTest, AReusedIdStartsWithoutTheDeadRecordsValues) {
  krnWayPoint_C* p = Point({1, 2, 3, 4, 5, 6});
  GPSLog* g = Log({7, 8, 9});
  // The ids are copied before the deletes, since p and g are not to be read after them.
  const int32_t pointId = p->GetId(), logId = g->GetId();
  ASSERT_TRUE(lib.DeleteObject(p));
  ASSERT_TRUE(lib.DeleteObject(g));
  // All values are zero, so anything else read back can only come from the dead record.
  krnWayPoint_C* again = Point({0, 0, 0, 0, 0, 0});
  GPSLog* logAgain = Log({0, 0, 0});
  // Without this the test could pass on a fresh id and show nothing about reuse.
  ASSERT_EQ(again->GetId(), pointId);
  ASSERT_EQ(logAgain->GetId(), logId);
  EXPECT_TRUE(Same(SensorsOf(again), Sensors{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Same(GSensorOf(logAgain), GSensor{0, 0, 0}));
  // Setting one value makes the record hold side values again. Had the old ones survived, the
  // other five would read 1, 2, 3, 4 and 6 instead of 0.
  ASSERT_TRUE(again->SetMBarAlti(3, true));
  EXPECT_TRUE(Same(SensorsOf(again), Sensors{0, 0, 0, 0, 3, 0}));
}

}  // namespace
}  // namespace btd
