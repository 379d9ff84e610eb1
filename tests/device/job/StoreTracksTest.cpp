/*
 * Feeds made-up logger records to GPSDeviceJob::StoreTracks and checks which tracks, points and
 * waypoints end up in a project. Store turns a list of short records into a log array and runs the
 * job on it, with the new lines going into the caller's list. Results are read from that list or,
 * after a commit, from the project's database with the sqlite3 program. The fixture pins the
 * system and display time zones, since track names contain local time.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GeoPoint.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "fakes/TempSettingsRoot.h"
#include "log/LogImport.h"
#include "log/TrackLogArray.h"
#include "store/ProjectMgr.h"
#include "store/ProjectTables.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

using btd::testing::ScratchFolder;
using btd::testing::SqliteCli;

constexpr int64_t kT0 = 1661428987;  // 2022-08-25 12:03:07 UTC
constexpr double kLat = 47.0;
constexpr double kLon = 8.0;
// Degrees of latitude for a distance along a meridian.
double LatPlusKm(double km) { return kLat + km / 111.195; }

// Only the time has to be given; the defaults make a track point at one fixed place which the
// store accepts. The initializer lists below go by field order.
struct Rec {
  int64_t time;
  double lat = kLat;
  double lon = kLon;
  int kind = TrackLogRecord::kTrackPoint;
  float speed = 10.0f;
  int ms = 0;
  uint32_t fix = 3;
};

// Returns void because ASSERT_TRUE needs that; a refused record ends this function and fails the
// test, but Store carries on with what was added.
void Fill(TrackLogArray& array, const std::vector<Rec>& recs) {
  for (const Rec& x : recs) {
    TrackLogRecord r;
    r.kind = x.kind;
    r.time = x.time;
    r.milliseconds = static_cast<uint16_t>(x.ms);
    r.latitude = x.lat;
    r.longitude = x.lon;
    r.height = 400.0f;
    r.speed = x.speed;
    r.fix = x.fix;
    ASSERT_TRUE(array.AddPoint(r, false, false, false));
  }
}

struct StoreReports {
  std::vector<std::pair<int, int>> seen;  // position, line counter
  int cancelAt = -1;
  static bool Callback(int position, void* user, int code, const DeviceProgressArgs& args) {
    auto* self = static_cast<StoreReports*>(user);
    EXPECT_EQ(code, kProgressCreatingLine);
    self->seen.emplace_back(position, args.first);
    // The report is counted before the comparison, so cancelAt is 1 for the first report and the
    // default -1 never matches. False asks the job to stop.
    return static_cast<int>(self->seen.size()) != self->cancelAt;
  }
};

// The program's NewPrj under a scratch data root, checked through the sqlite3 program.
class StoreTracksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cli_.Available()) {
      const char* ci = std::getenv("CI");
      // On a CI machine a missing sqlite3 must fail, or these tests would be skipped there
      // unnoticed.
      if (ci && std::string(ci) == "true") {
        FAIL() << "sqlite3 is missing";
      }
      GTEST_SKIP() << "sqlite3 missing on this machine";
    }
    ASSERT_TRUE(root_.ok());
    mgr_ = testing::OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
    lineType_ = GetRouteType();
    ASSERT_NE(lineType_, nullptr);
    const char* tz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    // Track names follow the Options' display zone (Berlin, summer time ticked), not the system's.
    setenv("TZ", "JST-9", 1);
    // Makes the C library take up the new TZ. Under it kT0 would read 21:03, under the display
    // zone 14:03, so a name built from the wrong zone shows.
    tzset();
    ASSERT_TRUE(SetPresetDispTimeZone(WideString(u"W. Europe Standard Time")));
    ASSERT_TRUE(SetDaylightSaving(true));
    ASSERT_TRUE(SetTimeZoneBias(-120));
  }
  void TearDown() override {
    // Still null when SetUp skipped or failed early, as TearDown runs even then.
    if (mgr_) {
      mgr_->CloseProject(false);
    }
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  krnProject_C* project() { return mgr_->project; }
  std::string Sql(const std::string& query) {
    // sqlite3 is a process of its own and cannot see changes the project has not committed.
    EXPECT_TRUE(project()->Commit());
    bool ok = false;
    const std::string out = cli_.Query(Utf16ToUtf8(mgr_->workingFolder.str()) + "hvuser.poi", query, &ok);
    EXPECT_TRUE(ok) << query;
    return out;
  }
  std::string LiveCount(const char* table) {
    return Sql(std::string("SELECT COUNT(*) FROM ") + table + " WHERE fZero=0;");
  }

  // Points per created track, one line each.
  static std::string PointsPerTrack(PtrList& lines) {
    std::string out;
    for (krnLine_C* line : lines.As<krnLine_C>()) {
      out += std::to_string(line->CountPoints()) + "\n";
    }
    return out;
  }

  // Hands back the job's result code. pos and max are the stretch of the progress bar this store
  // may fill; without reports no callback is set.
  int Store(const std::vector<Rec>& recs, int splitSeconds, PtrList& created, const char* prefix = "",
            StoreReports* reports = nullptr, int pos = 10, int max = 100) {
    TrackLogArray array(false);
    Fill(array, recs);
    GPSDeviceJob job;
    job.progress.pos = pos;
    job.progress.max = max;
    if (reports) {
      job.progress.callback = &StoreReports::Callback;
      job.progress.user = reports;
    }
    return job.StoreTracks(project(), lineType_, array, NarrowString(prefix), created, splitSeconds);
  }

  TempSettingsRoot settings_;
  ScratchFolder root_;
  ProjectMgr* mgr_ = nullptr;
  krnType_C* lineType_ = nullptr;
  SqliteCli cli_;
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(StoreTracksTest, SplitRules) {
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    int split;
    std::string points;
  } cases[] = {
      {"59 min with a 60 min gap", {{kT0}, {kT0 + 59 * 60}}, 3600, "2\n"},
      {"61 min with a 60 min gap", {{kT0}, {kT0 + 61 * 60}}, 3600, "1\n1\n"},
      {"30 min, 0.5 km", {{kT0}, {kT0 + 30 * 60, LatPlusKm(0.5)}}, 0, "2\n"},
      {"30 min, 1.2 km", {{kT0}, {kT0 + 30 * 60, LatPlusKm(1.2)}}, 0, "1\n1\n"},
      {"6 h, same place", {{kT0}, {kT0 + 6 * 3600}}, 0, "1\n1\n"},
      {"20 min, 5 km", {{kT0}, {kT0 + 20 * 60, LatPlusKm(5.0)}}, 0, "2\n"},
      {"4 h, same place", {{kT0}, {kT0 + 4 * 3600}}, -1, "2\n"},
      {"0.5 s back is dropped", {{kT0}, {kT0 + 10}, {kT0 + 9, kLat, kLon, 0, 10.0f, 500}}, 3600, "2\n"},
      {"2 s back starts a track", {{kT0}, {kT0 + 10}, {kT0 + 8}}, 3600, "2\n1\n"},
      {"speed -1 and time 0 are dropped", {{kT0}, {kT0 + 1, kLat, kLon, 0, -1.0f}, {0}, {kT0 + 2}}, 3600, "2\n"},
      {"a record off the globe is dropped", {{kT0}, {kT0 + 1, -3.5e281}, {kT0 + 2}}, 3600, "2\n"},
      {"a record dated 1974 is dropped", {{kT0}, {126230400}, {kT0 + 2}}, 3600, "2\n"},
      // A waypoint-only record does not move the previous point: the gap runs from the first record.
      {"waypoint keeps the previous point",
       {{kT0}, {kT0 + 3000, kLat, kLon, TrackLogRecord::kWaypointOnly}, {kT0 + 3700}},
       3600,
       "1\n1\n"},
  };
  for (const Case& c : cases) {
    // A new list for each case: the project is not emptied in between, and only the tracks in this
    // list are counted.
    PtrList created;
    EXPECT_EQ(Store(c.recs, c.split, created), kDeviceOk) << c.what;
    EXPECT_EQ(PointsPerTrack(created), c.points) << c.what;
  }
}

TEST_F(StoreTracksTest, NamesWaypointsAndPointValues) {
  PtrList created;
  std::vector<Rec> recs = {
      {kT0 - 60, 47.5, 8.5, TrackLogRecord::kWaypointOnly},  // before any track: a waypoint, no track
      {kT0, kLat, kLon, TrackLogRecord::kTrackPoint, 12.0f, 0, 2},
      {kT0 + 1, 47.25, 8.125, TrackLogRecord::kButtonPoint, 12.0f, 0, 1},
  };
  ASSERT_EQ(Store(recs, 3600, created, "Bike"), kDeviceOk);
  ASSERT_EQ(created.GetCount(), 1);
  EXPECT_EQ(Sql("SELECT fName FROM Line WHERE fZero=0;"), "Bike 2022/08/25 14:03\n");
  // Counts the track points tied to each waypoint: 0 for the waypoint-only record, 1 for the
  // button point, which is also a point of the track.
  EXPECT_EQ(Sql("SELECT p.fName, (SELECT COUNT(*) FROM VP v WHERE v.fZero=0 AND v.fPOIID=p.fID) FROM POI p "
                "WHERE p.fZero=0 ORDER BY p.fID;"),
            "Lat:47.500000, Lon:8.500000, Ele:400.000000|0\nLat:47.250000, Lon:8.125000, Ele:400.000000|1\n");
  EXPECT_EQ(LiveCount("WP"), "2\n");

  PtrList more;
  // Without a prefix the name begins with Track.
  ASSERT_EQ(Store({{kT0 + 7200}}, 3600, more), kDeviceOk);
  EXPECT_EQ(Sql("SELECT fName FROM Line WHERE fZero=0 ORDER BY fID;"),
            "Bike 2022/08/25 14:03\nTrack 2022/08/25 16:03\n");
}

TEST_F(StoreTracksTest, NothingUsableIsNoData) {
  PtrList created;
  EXPECT_EQ(Store({}, 3600, created), kDeviceNoData);
  EXPECT_EQ(Store({{0}, {kT0, kLat, kLon, 0, -1.0f}}, 3600, created), kDeviceNoData);
  EXPECT_EQ(Store({{kT0, -3.5e281}, {kT0 + 1, kLat, 1e300}}, 3600, created), kDeviceNoData);
  EXPECT_EQ(created.GetCount(), 0);
  EXPECT_EQ(LiveCount("Line"), "0\n");
}

TEST_F(StoreTracksTest, ThousandRecordsReportOnceAt95) {
  std::vector<Rec> recs;
  for (int i = 0; i < 1000; ++i) {
    recs.push_back({kT0 + i});
  }
  PtrList created;
  StoreReports reports;
  // The bar may move from 90 to 100: at record 500 of 1000 that is 90 + 10 * 500 / 1000 = 95. The
  // end of the records brings no third report.
  ASSERT_EQ(Store(recs, 3600, created, "", &reports, 90, 100), kDeviceOk);
  ASSERT_EQ(created.GetCount(), 1);
  // The new track's report at the first record, then one at the 500th record.
  ASSERT_EQ(reports.seen.size(), 2u);
  EXPECT_EQ(reports.seen[0].first, 90);
  EXPECT_EQ(reports.seen[1].first, 95);
  EXPECT_EQ(reports.seen[0].second, 1);  // the project held no line before
}

TEST_F(StoreTracksTest, ACancelledStoreLeavesNothing) {
  std::vector<Rec> recs = {{kT0, kLat, kLon, TrackLogRecord::kWaypointOnly},
                           {kT0 + 1},
                           {kT0 + 2, kLat, kLon, TrackLogRecord::kButtonPoint},
                           {kT0 + 5 * 3600}};
  PtrList created;
  int keep = 7;
  created.AddTail(&keep);
  StoreReports reports;
  // By then the records of the waypoint, the first track and the button point have been passed, so
  // there is something to undo.
  reports.cancelAt = 2;  // the second track's report
  EXPECT_EQ(Store(recs, 3600, created, "", &reports), kDeviceCancelled);
  ASSERT_EQ(created.GetCount(), 1);  // the caller's list is as it was
  EXPECT_EQ(created.GetHead(), &keep);
  EXPECT_EQ(LiveCount("Line"), "0\n");
  EXPECT_EQ(LiveCount("WP"), "0\n");
  EXPECT_EQ(LiveCount("POI"), "0\n");
}

TEST_F(StoreTracksTest, AStoreFailureLeavesNothing) {
  // The stored project refuses a second line; the working copy is made from it.
  ASSERT_TRUE(testing::ReopenRefusingSecondLine(mgr_, root_, cli_));
  lineType_ = GetRouteType();
  ASSERT_NE(lineType_, nullptr);

  PtrList created;
  // The last record comes 7199 s after the one before, beyond the 3600 allowed, so it needs a
  // second line, which is refused after the first track and its waypoint.
  EXPECT_EQ(Store({{kT0}, {kT0 + 1, kLat, kLon, TrackLogRecord::kButtonPoint}, {kT0 + 2 * 3600}}, 3600, created),
            kDeviceStoreFailed);
  EXPECT_EQ(created.GetCount(), 0);
  EXPECT_EQ(LiveCount("Line"), "0\n");
  EXPECT_EQ(LiveCount("WP"), "0\n");
  EXPECT_EQ(LiveCount("POI"), "0\n");
}

}  // namespace
}  // namespace btd
