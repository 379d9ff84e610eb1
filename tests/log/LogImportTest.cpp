/*
 * Imports logger data into a project store and checks the rows that result. Most tests fill an
 * MTKLogList or a TrackLogArray, call an import function that creates lines, way points, POIs and
 * view points, then query the store file with the sqlite3 program; those tests are skipped where
 * that program is missing. The fixture opens the process-wide manager's project first, because
 * types and the palette position come from it. Since sqlite3 is a separate reader, each query
 * commits the project before it runs. Other tests check plausibility limits, argument checks and
 * temporary folders without a query.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/PtrList.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MsdBinImport.h"
#include "log/TrackLogArray.h"
#include "store/ProjectMgr.h"
#include "store/ProjectTables.h"
#include "store/VStyle.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using btd::testing::ScratchFolder;
using btd::testing::SqliteCli;

constexpr uint32_t k10h = 1709632800;  // 2024-03-05 10:00:00 UTC

// The defaults describe an ordinary, plausible moving point, so a test names only what matters to
// it. Values are given by position, so the order of the fields must not change. In rcr, bit 0x0008
// marks a button press.
struct Pt {
  uint32_t utc;
  uint16_t valid = 2;
  uint16_t rcr = 1;
  double lat = 47.0;
  double lon = 8.0;
  float height = 400.0f;
  float speed = 12.5f;
  int16_t gx = 0, gy = 0, gz = 0;
  uint16_t ms = 0;
};

CMTKLog Make(const Pt& p) {
  CMTKLog log;
  log.SetUtc(p.utc);
  log.SetValid(p.valid);
  log.SetRcr(p.rcr);
  log.SetLatitude(p.lat);
  log.SetLongitude(p.lon);
  log.SetHeight(p.height);
  log.SetSpeed(p.speed);
  log.SetGSensorX(p.gx);
  log.SetGSensorY(p.gy);
  log.SetGSensorZ(p.gz);
  log.SetMillisecond(p.ms);
  return log;
}

// A failed Add leaves only this helper. The test that called it goes on with a shorter list and
// reports the failure at its end.
void Fill(MTKLogList& list, const std::vector<Pt>& points) {
  for (const Pt& p : points) {
    ASSERT_TRUE(list.Add(Make(p)));
  }
}

// A fresh NewPrj of the process-wide manager under a scratch data root, as the program starts.
class LogImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    mgr_ = testing::OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
    lineType_ = GetRouteType();
    ASSERT_NE(lineType_, nullptr);
  }
  // The manager outlives the test, so its project is closed here before the next test opens
  // another under a new root.
  void TearDown() override { mgr_->CloseProject(false); }

  krnProject_C* project() { return mgr_->project; }
  std::string Store() const { return Utf16ToUtf8(mgr_->workingFolder.str()) + "hvuser.poi"; }
  // The store as the sqlite3 program reads it, after a commit.
  std::string Sql(const std::string& query) {
    // Without the commit the outside program would not see rows that are still in an open
    // transaction.
    EXPECT_TRUE(project()->Commit());
    bool ok = false;
    std::string out = cli_.Query(Store(), query, &ok);
    EXPECT_TRUE(ok) << query;
    return out;
  }
  // Deleted rows stay in their table with fZero set, so live ones are counted by fZero=0. The
  // result is text with the line end sqlite3 prints, as in "3\n".
  std::string LiveCount(const char* table) {
    return Sql(std::string("SELECT COUNT(*) FROM ") + table + " WHERE fZero=0;");
  }

  ScratchFolder root_;
  ProjectMgr* mgr_ = nullptr;
  krnType_C* lineType_ = nullptr;
  SqliteCli cli_;
};

TEST_F(LogImportTest, TracksSplitOnGapsAndWhenTimeGoesBack) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  struct Case {
    const char* what;
    std::vector<uint32_t> times;
    // The gap limit in minutes; 0 turns the rule off. A gap must exceed it to split: 3660 s does
    // at 60 minutes, 3600 s does not.
    int separate;
    // One output line per track, in the order of the created list.
    std::string pointsPerTrack;
  } cases[] = {
      {"61 minutes split", {k10h, k10h + 60, k10h + 60 + 61 * 60}, 60, "2\n1\n"},
      {"60 minutes do not", {k10h, k10h + 60, k10h + 60 + 60 * 60}, 60, "3\n"},
      {"no gap rule", {k10h, k10h + 61 * 60, k10h + 600 * 60}, 0, "3\n"},
      {"time goes back", {k10h, k10h + 30 * 60, k10h - 60}, 60, "2\n1\n"},
      {"equal times stay", {k10h, k10h, k10h}, 1, "3\n"},
  };
  // The cases share one store, so lines add up over them: 2, 3, 4, 6 and finally 7.
  int before = 0;
  for (const Case& c : cases) {
    MTKLogList list;
    std::vector<Pt> points;
    for (uint32_t t : c.times) {
      points.push_back(Pt{t});
    }
    Fill(list, points);
    PtrList created;
    ASSERT_TRUE(list.ImportTracks(project(), lineType_, created, c.separate)) << c.what;
    std::string counts;
    for (krnLine_C* line : created.As<krnLine_C>()) {
      counts += Sql("SELECT COUNT(*) FROM WP WHERE fZero=0 AND fParentID=" + std::to_string(line->GetId()) + ";");
    }
    EXPECT_EQ(counts, c.pointsPerTrack) << c.what;
    before += created.GetCount();
    EXPECT_EQ(LiveCount("Line"), std::to_string(before) + "\n") << c.what;
  }
  // Every point has its GPS log row.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WP WHERE fZero=0 AND fGPSLogID=0;"), "0\n");
  // Five cases of three points each.
  EXPECT_EQ(LiveCount("GPSLog"), "15\n");
}

TEST_F(LogImportTest, TrackNamesStylesAndStartTimes) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  MTKLogList list;
  // The points lie almost four hours apart, beyond the 60 minutes, so each gets its own track. The
  // 250 ms of the first one matter to the start time below.
  Fill(list, {Pt{k10h + 5 * 60 + 7, 2, 1, 47.0, 8.0, 400.0f, 12.5f, 0, 0, 0, 250}, Pt{k10h + 4 * 3600}});
  PtrList created;
  ASSERT_TRUE(list.ImportTracks(project(), lineType_, created, 60));
  ASSERT_EQ(created.GetCount(), 2);
  // Local time: the tests run under TZ=UTC.
  EXPECT_EQ(Sql("SELECT fName, fTypeID FROM Line WHERE fZero=0 ORDER BY fID;"),
            "Track 2024/03/05 10:05|" + std::to_string(lineType_->GetId()) + "\nTrack 2024/03/05 14:00|" +
                std::to_string(lineType_->GetId()) + "\n");
  // The start time is the first point's, milliseconds included.
  GpsTime first;
  first.SetFromTime64(k10h + 5 * 60 + 7, 250);
  auto* line = static_cast<krnLine_C*>(created.GetHead());
  // The start time is kept as two integer properties, t1 for the high half and t2 for the low one.
  // The columns are read as signed numbers, so the expected halves are cast to int32_t; a half
  // with its top bit set shows as negative.
  EXPECT_EQ(Sql("SELECT fName, fValue FROM PropInt WHERE fZero=0 AND fObjType=11 AND fObjID=" +
                std::to_string(line->GetId()) + " ORDER BY fName;"),
            "t1|" + std::to_string(static_cast<int32_t>(first.high)) + "\nt2|" +
                std::to_string(static_cast<int32_t>(first.low)) + "\n");
  // Own styles: palette entries 0 and 1, width 5, pattern 0.
  std::string expected;
  for (int n = 0; n < 2; ++n) {
    uint8_t r, g, b, a;
    GetDefaultLineColour(n, &r, &g, &b, &a);
    expected += std::to_string(PackRgba(r, g, b, a)) + "|5|0\n";
  }
  // VSTag links an object, by fStartType and fStartID, to its style in fEndID. Type 11 stands for
  // lines.
  EXPECT_EQ(Sql("SELECT s.fVSFColor, s.fVSWidth, s.fVSPattern FROM VSTag l JOIN VStyle s ON s.fID=l.fEndID "
                "WHERE l.fZero=0 AND l.fStartType=11 ORDER BY l.fStartID;"),
            expected);
  // A later import continues the palette after the lines there are.
  MTKLogList more;
  Fill(more, {Pt{k10h + 9 * 3600}});
  PtrList next;
  ASSERT_TRUE(more.ImportTracks(project(), lineType_, next, 60));
  uint8_t r, g, b, a;
  // Two lines exist already, so the new one takes entry 2 rather than starting over at 0.
  GetDefaultLineColour(2, &r, &g, &b, &a);
  EXPECT_EQ(Sql("SELECT s.fVSFColor FROM VSTag l JOIN VStyle s ON s.fID=l.fEndID WHERE l.fZero=0 AND "
                "l.fStartType=11 AND l.fStartID=" +
                std::to_string(static_cast<krnLine_C*>(next.GetHead())->GetId()) + ";"),
            std::to_string(PackRgba(r, g, b, a)) + "\n");
}

TEST_F(LogImportTest, PointFieldsFixModesAndGSensor) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  MTKLogList list;
  // The three points differ in fix mode and record reason, and the first carries raw sensor
  // counts. These are divided by 256 on import: 256 gives 1.0, -512 gives -2.0 and 128 gives 0.5.
  Fill(list, {Pt{k10h, 0x0002, 0x0001, 47.5, 8.25, 420.0f, 36.0f, 256, -512, 128},
              Pt{k10h + 1, 0x0001, 0x0004, 47.5, 8.25, 420.0f, 0.0f},
              Pt{k10h + 2, 0x0040, 0x0002, 47.5, 8.25, 420.0f, 0.0f}});
  PtrList created;
  ASSERT_TRUE(list.ImportTracks(project(), lineType_, created, 60));
  // Two columns hold something other than their names suggest. For this kind of log fOrder keeps
  // the fix mode negated, 0x0002 as -2 and 0x0040 as -64, with 0x0001 stored as 0, and
  // fTemperature keeps the record reason.
  EXPECT_EQ(Sql("SELECT w.fOrder, w.fTemperature, w.fLongitude, w.fLatitude, w.fAltitude, w.fMBar, w.fBPM, w.fRPM, "
                "g.fGPSSpeed, g.fGSensorX, g.fGSensorY, g.fGSensorZ FROM WP w JOIN GPSLog g ON g.fID=w.fGPSLogID "
                "WHERE w.fZero=0 ORDER BY w.fID;"),
            "-2|1.0|8.25|47.5|420.0|0.0|0.0|0.0|36.0|1.0|-2.0|0.5\n"
            "0|4.0|8.25|47.5|420.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n"
            "-64|2.0|8.25|47.5|420.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  auto* line = static_cast<krnLine_C*>(created.GetHead());
  // GetFixMode turns the stored -2 back into the logger's value.
  EXPECT_EQ(line->GetFirstWaypoint()->GetFixMode(), 2);
}

TEST_F(LogImportTest, AButtonPointBecomesAPlaceMarkLinkedToItsTrackPoint) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  MTKLogList list;
  // The reason 0x0009 combines 0x0001 with the button bit 0x0008.
  Fill(list, {Pt{k10h}, Pt{k10h + 1, 2, 0x0009, 47.123456, 8.5, 433.5f}, Pt{k10h + 2}});
  PtrList created;
  ASSERT_TRUE(list.ImportTracks(project(), lineType_, created, 60));
  ASSERT_EQ(created.GetCount(), 1);
  // The button point remains a track point as well; the place mark is added to it and does not
  // replace it.
  EXPECT_EQ(LiveCount("WP"), "3\n");
  EXPECT_EQ(Sql("SELECT p.fName, t.fName, p.fRealLong, p.fRealLati, p.fAltitude FROM POI p JOIN TypeD t ON "
                "t.fID=p.fTypeID WHERE p.fZero=0;"),
            "Lat:47.123456, Lon:8.500000, Ele:433.500000|Place Mark|8.5|47.123456|433.5\n");
  // The view point sits on the second track point of the line and shows the POI.
  EXPECT_EQ(Sql("SELECT v.fParentID=w.fParentID, v.fWPID=w.fID, v.fPOIID=p.fID FROM VP v, WP w, POI p "
                "WHERE v.fZero=0 AND w.fZero=0 AND w.fTemperature=9 AND p.fZero=0;"),
            "1|1|1\n");
  // Type 9 stands for POIs. The place mark gets its own style with the button icon.
  EXPECT_EQ(Sql("SELECT s.fVSIconName FROM VSTag l JOIN VStyle s ON s.fID=l.fEndID WHERE l.fZero=0 AND "
                "l.fStartType=9;"),
            "push_to_log.png\n");
  GpsTime t;
  t.SetFromTime64(k10h + 1, 0);
  // The POI carries the time of the button press in the same two properties as a line's start
  // time.
  EXPECT_EQ(Sql("SELECT fName, fValue FROM PropInt WHERE fZero=0 AND fObjType=9 ORDER BY fName;"),
            "t1|" + std::to_string(static_cast<int32_t>(t.high)) + "\nt2|" +
                std::to_string(static_cast<int32_t>(t.low)) + "\n");
}

TEST_F(LogImportTest, NothingToTakeImportsNothing) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  MTKLogList empty;
  PtrList created;
  EXPECT_FALSE(empty.ImportTracks(project(), lineType_, created, 60));
  MTKLogList simulated;
  // Bit 0x0100 in the valid field keeps a point out, even together with a real fix mode as in
  // 0x0102, and a button press does not bring it in as a POI either.
  Fill(simulated, {Pt{k10h, 0x0100}, Pt{k10h + 1, 0x0102}, Pt{k10h + 2, 0x0100, 0x0008}});
  EXPECT_FALSE(simulated.ImportTracks(project(), lineType_, created, 60));
  EXPECT_EQ(created.GetCount(), 0);
  EXPECT_EQ(LiveCount("Line"), "0\n");
  EXPECT_EQ(LiveCount("POI"), "0\n");
}

TEST(PlausibleLogPoint, TimeFrom1999ToAYearAheadAndAPositionInRange) {
  // The current time is passed in, so the upper limit does not move with the day the test runs.
  const int64_t now = 1765800000;  // 2025-12-15
  const double nan = std::nan("");
  const struct {
    const char* what;
    Pt p;
    bool plausible;
  } cases[] = {
      {"ordinary fix", Pt{k10h}, true},
      {"first second of 1999", Pt{915148800}, true},
      {"last second of 1998", Pt{915148799}, false},
      {"1970", Pt{0}, false},
      {"366 days ahead", Pt{static_cast<uint32_t>(now + 366 * 86400)}, true},
      {"a day later still", Pt{static_cast<uint32_t>(now + 367 * 86400)}, false},
      {"2096", Pt{4000000000u}, false},
      {"(0, 0) is a place", Pt{k10h, 2, 1, 0.0, 0.0}, true},
      {"poles and date line", Pt{k10h, 2, 1, -90.0, 180.0}, true},
      {"latitude beyond the pole", Pt{k10h, 2, 1, 90.0001, 8.0}, false},
      {"longitude beyond the date line", Pt{k10h, 2, 1, 47.0, -180.0001}, false},
      {"no latitude", Pt{k10h, 2, 1, nan, 8.0}, false},
      {"infinite longitude", Pt{k10h, 2, 1, 47.0, HUGE_VAL}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlausibleLogPoint(Make(c.p), now), c.plausible) << c.what;
  }
  // The first count is the plausible points, the second the total. At least half must be plausible
  // and there must be at least one: 5 of 10 passes, while 4 of 9 falls short and 0 of 0 is
  // refused.
  EXPECT_FALSE(IsPlausibleLog(0, 0));
  EXPECT_FALSE(IsPlausibleLog(4, 9));
  EXPECT_TRUE(IsPlausibleLog(5, 10));
  EXPECT_TRUE(IsPlausibleLog(1, 1));
}

TEST_F(LogImportTest, ImplausiblePointsAreLeftOutAndNoTrackIsEmpty) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  MTKLogList list;
  // A run of garbage between two real stretches: dated 1970 and 2096, or far off the globe.
  Fill(list, {Pt{k10h}, Pt{k10h + 1}, Pt{0}, Pt{4000000000u}, Pt{k10h + 2, 2, 1, 1e300, 8.0},
              Pt{k10h + 3, 2, 1, 47.0, std::nan("")}, Pt{k10h + 4}});
  PtrList created;
  ASSERT_TRUE(list.ImportTracks(project(), lineType_, created, 60));
  // The implausible points are passed over before the split rule sees them. Otherwise the jump to
  // 1970 would count as time going back and cut the track in two.
  ASSERT_EQ(created.GetCount(), 1);
  EXPECT_EQ(LiveCount("WP"), "3\n");
  // Nothing plausible at all: no track, not even an empty one.
  MTKLogList garbage;
  Fill(garbage, {Pt{0}, Pt{4000000000u}, Pt{k10h, 2, 1, -91.0, 8.0}});
  PtrList none;
  EXPECT_FALSE(garbage.ImportTracks(project(), lineType_, none, 60));
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(LiveCount("Line"), "1\n");
  // The session road takes the same points.
  PtrList session;
  EXPECT_FALSE(BuildTracksFromMTKLog(&garbage, project(), lineType_, &session, u"", nullptr));
  EXPECT_EQ(session.GetCount(), 0);
  ASSERT_TRUE(BuildTracksFromMTKLog(&list, project(), lineType_, &session, u"", nullptr));
  EXPECT_EQ(session.GetCount(), 1);
  // The same three points are stored a second time as a second line, giving 6 points and 2 lines;
  // the refused garbage list adds nothing.
  EXPECT_EQ(LiveCount("WP"), "6\n");
  EXPECT_EQ(LiveCount("Line"), "2\n");
}

TEST_F(LogImportTest, AFailedImportLeavesNoTracksBehind) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  // The stored store refuses a second line; the working copy is made from it.
  ASSERT_TRUE(testing::ReopenRefusingSecondLine(mgr_, root_, cli_));
  // Reopening replaces the project, so the type fetched in SetUp belongs to the old one and has to
  // be looked up again.
  lineType_ = GetRouteType();
  ASSERT_NE(lineType_, nullptr);

  MTKLogList list;
  // The two-hour gap calls for a second track, whose line the store refuses. By then the first
  // track exists with its points, logs, place mark and view point, so there is something of each
  // kind to take back.
  Fill(list, {Pt{k10h}, Pt{k10h + 1, 2, 0x0009}, Pt{k10h + 2 * 3600}});
  PtrList created;
  int keep = 7;
  // The entry is only an address that can be recognised later. The import must neither follow it
  // as a line nor remove it when it takes its own tracks off the list.
  created.AddTail(&keep);  // what the caller had in the list stays
  EXPECT_FALSE(list.ImportTracks(project(), lineType_, created, 60));
  ASSERT_EQ(created.GetCount(), 1);
  EXPECT_EQ(created.GetHead(), &keep);
  EXPECT_EQ(LiveCount("Line"), "0\n");
  EXPECT_EQ(LiveCount("WP"), "0\n");
  EXPECT_EQ(LiveCount("GPSLog"), "0\n");
  EXPECT_EQ(LiveCount("POI"), "0\n");
  EXPECT_EQ(LiveCount("VP"), "0\n");
  // This count leaves out the fZero condition, so rows merely marked as deleted would show.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line;"), "0\n");  // taken back whole: not even a deleted row

  TrackLogArray records(false);
  TrackLogRecord r;
  r.SetPoint(k10h, 47.0, 8.0, 400.0, 10.0, false, nullptr, nullptr);
  ASSERT_TRUE(records.AddFiltered(r));
  r.SetPoint(k10h + 60, 47.0, 8.0, 400.0, 10.0, false, nullptr, nullptr);
  // The points are only a minute apart; it is the segment start that asks for the second line,
  // which the store then refuses.
  r.StartSegment(nullptr, 1);
  ASSERT_TRUE(records.AddFiltered(r));
  PtrList made;
  // A refused store is told apart from a log with nothing in it, which returns kLogImportNoData.
  EXPECT_EQ(ImportTrackLogAsTracks(project(), lineType_, records, made), kLogImportStoreFailed);
  EXPECT_EQ(made.GetCount(), 0);
  EXPECT_EQ(LiveCount("Line"), "0\n");
  EXPECT_EQ(LiveCount("WP"), "0\n");
}

TEST_F(LogImportTest, TrackLogRecordsBecomeTracks) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  TrackLogArray records(false);
  // Takes the record by value, so the array never depends on r, which is refilled for the next
  // one.
  auto add = [&](TrackLogRecord r) { ASSERT_TRUE(records.AddFiltered(r)); };
  TrackLogRecord r;
  r.SetPoint(0, 47.0, 8.0, 400.0, 10.0, false, nullptr, nullptr);  // no time: skipped
  add(r);
  // Each further record starts from a new object, so that a segment start, name or sensor value of
  // the one before cannot carry over.
  r = TrackLogRecord();
  r.SetWaypoint(u"wp", 47.5, 8.5, 500.0, 0, k10h - 10, nullptr);  // a waypoint alone, no track
  r.StartSegment(nullptr, 1);
  add(r);
  r = TrackLogRecord();
  // The name on the segment's first accepted point becomes the name of the track.
  r.SetPoint(k10h, 47.0, 8.0, 400.0, 10.0, false, u"Morning", nullptr);
  r.temperature = 21.5f;
  r.pressure = 1013.0f;
  r.heartRate = 90.0f;
  r.rpm = 60.0f;
  add(r);
  r = TrackLogRecord();
  r.SetPoint(k10h + 1, 47.0, 8.0, 400.0, 1001.0, false, nullptr, nullptr);  // too fast: skipped
  add(r);
  r = TrackLogRecord();
  r.SetPoint(k10h + 2, 47.25, 8.125, 410.0, 11.0, true, nullptr, nullptr);  // button
  add(r);
  r = TrackLogRecord();
  r.SetPoint(k10h + 3600, 47.0, 8.0, 400.0, 12.0, false, nullptr, nullptr);
  // The new segment has no name, so its track is named after its start, 11:00.
  r.StartSegment(nullptr, 1);
  add(r);
  PtrList created;
  EXPECT_EQ(ImportTrackLogAsTracks(project(), lineType_, records, created), kLogImportOk);
  ASSERT_EQ(created.GetCount(), 2);
  EXPECT_EQ(Sql("SELECT fName FROM Line WHERE fZero=0 ORDER BY fID;"), "Morning\nTrack2024/03/05_11:00\n");
  // Here fTemperature holds a real temperature, unlike in an MTK import, and fOrder is 0. The
  // point with speed 1001 is missing from track 1.
  EXPECT_EQ(Sql("SELECT fParentID, fOrder, fTemperature, fMBar, fBPM, fRPM FROM WP WHERE fZero=0 ORDER BY fID;"),
            "1|0|21.5|1013.0|90.0|60.0\n1|0|0.0|0.0|0.0|0.0\n2|0|0.0|0.0|0.0|0.0\n");
  // Counts the view points of each POI. The waypoint record belongs to no track and has none,
  // while the button point is linked to its track point.
  EXPECT_EQ(Sql("SELECT p.fName, (SELECT COUNT(*) FROM VP v WHERE v.fZero=0 AND v.fPOIID=p.fID) FROM POI p "
                "WHERE p.fZero=0 ORDER BY p.fID;"),
            "Lat:47.500000, Lon:8.500000, Ele:500.000000|0\nLat:47.250000, Lon:8.125000, Ele:410.000000|1\n");

  TrackLogArray none(false);
  PtrList nothing;
  EXPECT_EQ(ImportTrackLogAsTracks(project(), lineType_, none, nothing), kLogImportNoData);
}

TEST_F(LogImportTest, DeletingImportedTracksTakesTheirWaypoints) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  MTKLogList list;
  // The three-hour gap makes two tracks, each with one button point and so one place mark.
  Fill(list, {Pt{k10h, 2, 0x0008}, Pt{k10h + 1}, Pt{k10h + 3 * 3600, 2, 0x0008}});
  PtrList created;
  ASSERT_TRUE(list.ImportTracks(project(), lineType_, created, 60));
  EXPECT_EQ(LiveCount("POI"), "2\n");
  // A POI of its own, not on a track, stays.
  krnPOI_C* own = AddImportWaypoint(project(), u"own", nullptr, GeoPoint(9.0, 46.0, 0.0), nullptr);
  ASSERT_NE(own, nullptr);
  DeleteObjectsInList(created);
  // The list is emptied along with the deletion, so no pointers to deleted lines remain in it.
  EXPECT_EQ(created.GetCount(), 0);
  EXPECT_EQ(LiveCount("Line"), "0\n");
  EXPECT_EQ(LiveCount("WP"), "0\n");
  // Place marks reached from the deleted tracks through view points go with them. The one without
  // a view point is kept and must be deleted through its own list.
  EXPECT_EQ(Sql("SELECT fName FROM POI WHERE fZero=0;"), "own\n");
  PtrList pois;
  pois.AddTail(own);
  DeletePOIsInList(pois);
  EXPECT_EQ(LiveCount("POI"), "0\n");
}

TEST_F(LogImportTest, PrimitivesWantEverythingTheyNeed) {
  int colour = 0;
  GpsTime t;
  EXPECT_EQ(CreateImportTrack(nullptr, lineType_, u"x", t, &colour), nullptr);
  EXPECT_EQ(CreateImportTrack(project(), nullptr, u"x", t, &colour), nullptr);
  EXPECT_EQ(CreateImportTrack(project(), lineType_, nullptr, t, &colour), nullptr);
  EXPECT_EQ(CreateImportTrack(project(), lineType_, u"x", t, nullptr), nullptr);
  // The palette position is passed by pointer and moves on only when a track is really created, so
  // refused calls use up no colours.
  EXPECT_EQ(colour, 0);
  krnLine_C* line = CreateImportTrack(project(), lineType_, u"x", t, &colour);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(colour, 1);
  EXPECT_EQ(AddImportTrackPoint(project(), nullptr, GeoPoint(8, 47, 0), t, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  // Out of range: refused by the store.
  EXPECT_EQ(AddImportTrackPoint(project(), line, GeoPoint(200, 95, 0), t, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(AddImportWaypoint(project(), nullptr, nullptr, GeoPoint(8, 47, 0), nullptr), nullptr);
  // Without a current project there is no "Place Mark" type.
  ASSERT_EQ(mgr_->CloseProject(false), 0);
  EXPECT_EQ(GetPlaceMarkType(), nullptr);
}

TEST(MakeTempWorkFolder, AFreshFolderOfItsOwnEachTime) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const char* old = getenv("TMPDIR");
  // Copied at once, because the pointer from getenv may become invalid when setenv changes the
  // variable.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", (tmp.path().string() + "/").c_str(), 1);
  // Both names are taken beforehand, so the function has to find a free one instead of reusing an
  // existing folder.
  tmp.MakeDir("TMP");
  tmp.MakeDir("TMP1");
  const std::string a = Utf16ToUtf8(MakeTempWorkFolder().str());
  const std::string b = Utf16ToUtf8(MakeTempWorkFolder().str());
  // With a base folder that does not exist nothing can be made, and the result is an empty string.
  setenv("TMPDIR", (tmp.path() / "missing").c_str(), 1);
  const WideString none = MakeTempWorkFolder();
  // The variable is restored before the checks, so a failure below cannot leave other tests with
  // the scratch folder as TMPDIR.
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  for (const std::string& made : {a, b}) {
    EXPECT_EQ(fs::path(made).parent_path(), tmp.path());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(fs::path(made).filename().string().rfind("TMP", 0), 0u);
    EXPECT_NE(made.back(), '/');
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_TRUE(fs::is_empty(made));
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_NE(a, b);
  EXPECT_TRUE(none.IsEmpty());
}

// Tracks named by their start take it on the clock they are given (UTC+2 here, the system's zone UTC).
TEST_F(LogImportTest, TrackNamesFollowTheGivenClock) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  // The offset is in minutes and counts west of UTC as positive, so -120 is two hours east.
  const DisplayClock clock(-120);
  TrackLogArray records(false);
  TrackLogRecord r;
  r.SetPoint(k10h, 47.0, 8.0, 400.0, 10.0, false, nullptr, nullptr);
  ASSERT_TRUE(records.AddFiltered(r));
  r = TrackLogRecord();
  // On the given clock 23:01 UTC is 01:01 of the next day, so the date in the name must change
  // too.
  r.SetPoint(k10h + 13 * 3600 + 60, 47.0, 8.0, 400.0, 10.0, false, nullptr, nullptr);  // 23:01 UTC
  r.StartSegment(nullptr, 1);
  ASSERT_TRUE(records.AddFiltered(r));
  PtrList fromRecords;
  ASSERT_EQ(ImportTrackLogAsTracks(project(), lineType_, records, fromRecords, clock), kLogImportOk);
  MTKLogList list;
  std::vector<Pt> pts;
  // Seven points, five seconds apart, cover 30 s at 40 km/h, enough to count as one moving
  // stretch.
  for (uint32_t k = 0; k < 7; ++k) {
    pts.push_back(Pt{k10h + 5 * k, 2, 1, 47.0 + 0.001 * k, 8.0, 400.0f, 40.0f});
  }
  Fill(list, pts);
  PtrList moving;
  ASSERT_TRUE(list.ImportMovingSegments(project(), lineType_, moving, clock));
  // The first two names come from the records and the third from the moving stretch, which also
  // starts at 10:00 UTC.
  EXPECT_EQ(Sql("SELECT fName FROM Line WHERE fZero=0 ORDER BY fID;"),
            "Track2024/03/05_12:00\nTrack2024/03/06_01:01\nTrack2024/03/05_12:00\n");
}

// The moving stretches of a log become tracks, each opened by the stop point just before it.
TEST_F(LogImportTest, MovingStretchesBecomeTracks) {
  if (!cli_.Available()) {
    GTEST_SKIP() << "sqlite3 missing";
  }
  std::vector<Pt> pts;
  auto stop = [&](uint32_t t) { pts.push_back(Pt{k10h + t, 2, 1, 47.0, 8.0, 400.0f, 0.0f}); };
  auto move = [&](uint32_t from) {
    for (uint32_t k = 0; k < 7; ++k) {
      pts.push_back(Pt{k10h + from + 5 * k, 2, 1, 47.0 + 0.001 * k, 8.0, 400.0f, 40.0f});
    }
  };
  // Of these three stops only the last, 30 s before the movement, is taken as the lead-in. The
  // track therefore starts at 10:00:20.
  stop(0);
  stop(10);
  stop(20);
  move(50);  // 50..80 s: 30 s at 40 km/h stays moving
  stop(85);  // the first point of this stop closes the stretch and never opens the next
  stop(1000);
  stop(1990);  // 10 s before the next stretch: its first point
  move(2000);  // 1920 s after the last moving point: a second segment
  MTKLogList list;
  Fill(list, pts);
  PtrList created;
  // No gap limit is passed: movement and stops decide where the tracks begin and end.
  ASSERT_TRUE(list.ImportMovingSegments(project(), lineType_, created));
  ASSERT_EQ(created.GetCount(), 2);
  EXPECT_EQ(Sql("SELECT fName FROM Line WHERE fZero=0 ORDER BY fID;"),
            "Track2024/03/05_10:00\nTrack2024/03/05_10:33\n");
  // Lead-in stop point plus the seven moving points; no other stop point is taken.
  std::string counts;
  for (krnLine_C* line : created.As<krnLine_C>()) {
    counts += Sql("SELECT COUNT(*) FROM WP WHERE fZero=0 AND fParentID=" + std::to_string(line->GetId()) + ";");
  }
  EXPECT_EQ(counts, "8\n8\n");
  // Palette entries 1 and 3.
  std::string expected;
  // ImportTracks used entries 0 and 1 for its first two tracks. This import steps through the
  // palette differently, so the two must not be expected to agree.
  for (int n : {1, 3}) {
    uint8_t r, g, b, a;
    GetDefaultLineColour(n, &r, &g, &b, &a);
    expected += std::to_string(PackRgba(r, g, b, a)) + "\n";
  }
  EXPECT_EQ(Sql("SELECT s.fVSFColor FROM VSTag l JOIN VStyle s ON s.fID=l.fEndID WHERE l.fZero=0 AND "
                "l.fStartType=11 ORDER BY l.fStartID;"),
            expected);
  // The caller's list keeps its reasons: the marking worked on a copy.
  for (int i = 0; i < list.GetCount(); ++i) {
    EXPECT_EQ(list.GetAt(i).GetRcr(), 1) << i;
  }
  MTKLogList empty;
  // An empty log fails even though the list still holds the tracks of the earlier import, so the
  // result tells about this call alone.
  EXPECT_FALSE(empty.ImportMovingSegments(project(), lineType_, created));
}

}  // namespace
}  // namespace btd
