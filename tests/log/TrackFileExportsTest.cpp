/*
 * Builds small lines in a real project, runs the three track exporters on them and reads the
 * written files back as text. Line() stamps points with times, speeds and g values that grow by a
 * fixed step, so an expected row can be worked out from the point's place in its line. The lists
 * are handed over out of time order on purpose, since ordering by start time is part of what the
 * exporters do. The Track Point File is also read by gpsbabel where that is installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "fakes/ScratchFolder.h"
#include "log/LogTestFiles.h"
#include "log/TrackFileExports.h"
#include "store/ProjectFixture.h"
#include "store/ViewPoint.h"

namespace btd {
namespace {

GpsTime ExportsAt(int64_t seconds) {
  GpsTime t;
  t.SetFromTime64(seconds, 0);
  return t;
}

// Splits at CR LF. A final CR LF adds no empty row, so row counts equal line counts; blank lines
// in between are kept as empty rows, and a last line without its ending still counts.
std::vector<std::string> ExportsLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

class TrackFileExports : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a project that did
  // not open.
  void SetUp() override { ASSERT_TRUE(fx.Open()); }

  // A line of points (lon, lat, alt) one minute apart from t0, each with a GPS log, fix mode 3D and
  // g-sensor values; its start time is t0 unless noStart.
  krnLine_C* Line(const char16_t* name, int64_t t0, const std::vector<GeoPoint>& points, bool noStart = false) {
    krnLine_C* line = CreateLine(fx.project(), name, fx.lineType(), nullptr, nullptr);
    for (size_t i = 0; i < points.size(); ++i) {
      GpsTime t = ExportsAt(t0 + 60 * static_cast<int64_t>(i));
      // Speed is 20, 21, 22 and the last g value 1, 2, 3 along the line, so a CSV row with values
      // from the wrong point shows up.
      CreateWaypointWithLog(fx.project(), line, GridPoint(), points[i], nullptr, t.high, t.low, 20.0 + i, nullptr, 0, 0,
                            0, 0, -6, 0, 0.5, -0.25, 1.0 + i, 0, 0);
    }
    // The start time belongs to the line and is set apart from its points, so noStart gives a line
    // whose points have times while the line itself has none.
    if (!noStart) {
      GpsTime t = ExportsAt(t0);
      line->SetStartTime(t.high, t.low);
    }
    return line;
  }
  std::u16string Path(const char* name) { return Wide(dir.File(name)); }
  // Widens byte by byte, which is right only for ASCII paths.
  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  testing::ProjectFixture fx;
  testing::TempDir dir;
  // A moment, not a midnight: 12:35:19 UTC. Tests add seconds to it, so kDay + 600 is written as
  // 12:45:19.
  const int64_t kDay = MakeTime64Utc(2009, 8, 23, 12, 35, 19);
};

// With nothing to export the call returns false and does not even create an empty file. Each call
// has its own file name, so a file left by one cannot be taken for another's.
TEST_F(TrackFileExports, EmptyListWritesNoFile) {
  PtrList none;
  EXPECT_FALSE(ExportTrackPointFile(Path("a.plt").c_str(), none));
  EXPECT_FALSE(ExportPcx5(Path("a.trk").c_str(), none));
  EXPECT_FALSE(ExportCsvTracks(Path("a.csv").c_str(), none, 0));
  EXPECT_FALSE(ExportCsvTracks(Path("b.csv").c_str(), none, 0, 1));
  for (const char* f : {"a.plt", "a.trk", "a.csv", "b.csv"}) {
    EXPECT_FALSE(std::ifstream(dir.File(f)).good()) << f;
  }
}

TEST_F(TrackFileExports, TrackPointFileInStartTimeOrder) {
  krnLine_C* late = Line(u"late", kDay + 3600, {GeoPoint(11.6, 48.2, 510)});
  // Its point is the earliest of all, yet the line has no start time and so must come last: the
  // order goes by the line, not by its points.
  krnLine_C* none = Line(u"none", kDay - 3600, {GeoPoint(11.7, 48.3, 520)}, true);
  krnLine_C* early = Line(u"early", kDay, {GeoPoint(11.5167, 48.1173, 500)});
  // A point without a GPS log is left out.
  krnLine_C::AddWaypoint(fx.project(), early, GridPoint(), GeoPoint(11.55, 48.15, 505), nullptr, nullptr, 0, 0, 0, 0, 0,
                         0, 0, 0);
  PtrList lines;
  lines.AddTail(late);
  lines.AddTail(none);
  lines.AddTail(early);
  ASSERT_TRUE(ExportTrackPointFile(Path("t.plt").c_str(), lines));
  std::vector<std::string> rows = ExportsLines(testing::ReadFileBytes(dir.File("t.plt")));
  // Five heading lines, the count line and three points. The point without a log would make it
  // ten.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], "Halvex-Tech Track Point File Version 1.1.8");
  // The exporter leaves the count line at 0 although three points follow.
  EXPECT_EQ(rows[5], "0");
  // 500 m is 1640.4 ft, written as 1640. The day number is 40048 for the date plus 45319 s / 86400
  // = 0.524525 for 12:35:19.
  EXPECT_EQ(rows[6], "48.117300,11.516700,0,1640,40048.524525,2009/08/23,12:35:19");
  EXPECT_EQ(rows[7].substr(0, 20), "48.200000,11.600000,");
  EXPECT_EQ(rows[8].substr(0, 20), "48.300000,11.700000,");
  // The caller's list is left sorted.
  EXPECT_EQ(lines.GetHead(), early);
  EXPECT_EQ(lines.GetTail(), none);

  // The checks on the text are done by now, so they count even where the program is absent and the
  // rest is skipped.
  std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel not installed";
  }
  ASSERT_EQ(
      testing::RunProgram({gpsbabel, "-i", "ozi", "-f", dir.File("t.plt"), "-o", "gpx", "-F", dir.File("back.gpx")}),
      0);
  std::string gpx = testing::ReadFileBytes(dir.File("back.gpx"));
  size_t a = gpx.find("<trkpt lat=\"48.117300000\" lon=\"11.516700000\">");
  size_t b = gpx.find("<trkpt lat=\"48.200000000\" lon=\"11.600000000\">");
  size_t c = gpx.find("<trkpt lat=\"48.300000000\" lon=\"11.700000000\">");
  ASSERT_NE(a, std::string::npos) << gpx;
  ASSERT_NE(b, std::string::npos) << gpx;
  ASSERT_NE(c, std::string::npos) << gpx;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // 1640 ft times 0.3048 is 499.872 m: the part lost in writing whole feet does not come back.
  EXPECT_NE(gpx.find("<ele>499.872</ele>"), std::string::npos);
  // The latitude of the point without a log.
  EXPECT_EQ(gpx.find("48.150000000"), std::string::npos);
}

TEST_F(TrackFileExports, Pcx5TrackPerLine) {
  krnLine_C* b = Line(u"Second", kDay + 600, {GeoPoint(-70.5, -33.25, 12.9)});
  krnLine_C* a = Line(u"First", kDay, {GeoPoint(11.5167, 48.1173, 500), GeoPoint(11.52, 48.12, 501)});
  PtrList lines;
  lines.AddTail(b);
  lines.AddTail(a);
  ASSERT_TRUE(ExportPcx5(Path("t.trk").c_str(), lines));
  std::string text = testing::ReadFileBytes(dir.File("t.trk"));
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // Degrees and minutes stand together, the minutes padded to eight characters: 48.1173 is 48 and
  // 0.1173 * 60 = 7.038, giving "N48 7.03800", while 11.5167 gives "E1131.00200".
  size_t first = text.find(
      "\r\n\r\nH  TN First\r\nH  LATITUDE    LONGITUDE    DATE      TIME     ALT  ;track\r\n"
      "T  N48 7.03800 E1131.00200 23-AUG-09 12:35:19 500\r\n"
      "T  N48 7.20000 E1131.20000 23-AUG-09 12:36:19 501\r\n");
  size_t second = text.find("\r\nH  TN Second\r\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // South and west are shown by letter, not sign, and the altitude 12.9 is cut to 12, not rounded.
  EXPECT_NE(text.find("T  S3315.00000 W7030.00000 23-AUG-09 12:45:19 12\r\n"), std::string::npos) << text;
}

TEST_F(TrackFileExports, CsvHeadingsTrackIdsAndButtons) {
  std::vector<GeoPoint> pts = {GeoPoint(11.0, 48.0, 500), GeoPoint(11.01, 48.0, 501), GeoPoint(11.01, 48.01, 502)};
  krnLine_C* second = Line(u"b", kDay + 7200, {GeoPoint(12.0, 49.0, 300)});
  krnLine_C* first = Line(u"a", kDay, pts);
  std::vector<krnWayPoint_C*> wps;
  for (krnWayPoint_C* p = first->GetFirstWaypoint(); p; p = p->GetNext()) {
    wps.push_back(p);
  }
  ASSERT_EQ(wps.size(), 3u);
  // The view point sits on the middle point only, so the mode 1 rows below can show that its
  // neighbours stay unmarked.
  ASSERT_NE(CreateViewPoint(fx.project(), u"button", nullptr, first, nullptr, wps[1], nullptr), nullptr);

  PtrList lines;
  lines.AddTail(second);
  lines.AddTail(first);
  // The 60 is the local time's lead over UTC in minutes: 12:35:19 becomes 13:35:19.
  ASSERT_TRUE(ExportCsvTracks(Path("t.csv").c_str(), lines, 60));
  std::vector<std::string> rows = ExportsLines(testing::ReadFileBytes(dir.File("t.csv")));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].substr(0, 15), "INDEX,TRACK ID,");
  // A point's heading is the bearing to the next point, so h0 belongs to the first point and h1 to
  // the second.
  double h0 = GreatCircleBearing(11.0, 48.0, 11.01, 48.0);
  double h1 = GreatCircleBearing(11.01, 48.0, 11.01, 48.01);
  // The utc and local texts each hold a date and a time, thus two columns. N and E can be fixed
  // because the test's positions are all north and east.
  auto row = [](int index, int track, const char* utc, const char* local, double lat, double lon, double alt,
                double speed, double heading, double gz) {
    return FormatNarrow("%d,%d,FIXED,%s,%s,0,%f,N,%f,E,%f,%f,%f,0.500000,-0.250000,%f", index, track, utc, local, lat,
                        lon, alt, speed, heading, gz);
  };
  EXPECT_EQ(rows[1], row(1, 1, "2009/8/23,12:35:19", "2009/8/23,13:35:19", 48.0, 11.0, 500, 20, h0, 1));
  EXPECT_EQ(rows[2], row(2, 1, "2009/8/23,12:36:19", "2009/8/23,13:36:19", 48.0, 11.01, 501, 21, h1, 2));
  // The last point keeps the heading of the point before it.
  EXPECT_EQ(rows[3], row(3, 1, "2009/8/23,12:37:19", "2009/8/23,13:37:19", 48.01, 11.01, 502, 22, h1, 3));
  // A line of one point has heading 0.
  EXPECT_EQ(rows[4], row(4, 2, "2009/8/23,14:35:19", "2009/8/23,15:35:19", 49.0, 12.0, 300, 20, 0, 1));

  // Mode 1 shows the view point as the button record.
  ASSERT_TRUE(ExportCsvTracks(Path("r.csv").c_str(), lines, 0, 1));
  std::vector<std::string> reasons = ExportsLines(testing::ReadFileBytes(dir.File("r.csv")));
  ASSERT_EQ(reasons.size(), 5u);
  EXPECT_EQ(reasons[1].substr(0, 4), "1,T,");
  EXPECT_EQ(reasons[2].substr(0, 4), "2,B,");
  EXPECT_EQ(reasons[3].substr(0, 4), "3,T,");
  // With an offset of 0 both times agree. This mode writes altitude and speed with three decimals
  // and leaves out track id, heading and g values.
  EXPECT_EQ(reasons[2], "2,B,2009/8/23,12:36:19,2009/8/23,12:36:19,FIXED,48.000000,N,11.010000,E,501.000,21.000");
}

}  // namespace
}  // namespace btd
