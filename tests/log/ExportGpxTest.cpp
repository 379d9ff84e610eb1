// GPX export of project tracks and POIs: the document's form, its options, and independent readers
// (the GPX 1.1 schema through xmllint, gpsbabel) on a project with awkward names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "base/Utf8TextBuffer.h"
#include "fakes/ExternalTool.h"
#include "fakes/OpenProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "log/ExportGpx.h"
#include "store/ValD.h"

namespace btd {
namespace {

using testing::TrackPointSpec;

// Each test builds tracks and POIs in a project of its own, exports them into the project's
// scratch folder and compares the bytes read back with literal text. The test framework makes a
// new fixture for each test, so file names and tracks never carry over from one to the next. Where
// outside tools are installed, xmllint and gpsbabel judge the same file independently of those
// literals.
class ExportGpxTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes the framework skip the test body, so the tests can use the
  // project without checking that it opened.
  void SetUp() override {
    ASSERT_TRUE(project.dir().ok());
    ASSERT_TRUE(project.Open());
    // The clock is pinned so that the export time in the metadata is a constant;
    // SaveToFileDocumentFrame looks for exactly 2024-06-01T12:00:00Z.
    options.clock = [] { return MakeTime64Utc(2024, 6, 1, 12, 0, 0); };
  }
  std::u16string Out(const char* name) const { return project.dir().Wide(name); }
  std::string OutN(const char* name) const { return (project.dir() / name).string(); }
  static std::string Read(const std::string& p) { return testing::ReadFileBytes(p); }
  // The defaults are the plain track export, so a test names only what it varies. The order
  // differs from ExportGpx: desc and ext come last here but right after the points there. The
  // offset is in minutes.
  bool Export(const char* name, const PtrList& lines, const PtrList& points = PtrList(), int mode = 0, int route = 0,
              bool levels = false, int offset = 0, const ValD* desc = nullptr, const ValD* ext = nullptr) {
    return ExportGpx(Out(name).c_str(), lines, points, desc, ext, mode, route, levels, offset, options);
  }
  // Validates against the GPX 1.1 schema of the reference data, or checks that the file is well-formed
  // where that data is absent; empty when it passes, else xmllint's complaint.
  std::string SchemaErrors(const char* name) {
    const std::string xsd = testing::TestDataIfPresent("schema/gpx11.xsd");
    // With no schema the option is left out altogether, and xmllint then only parses the file. The
    // single quotes keep a path with blanks as one shell word.
    const std::string schema = xsd.empty() ? std::string() : "--schema '" + xsd + "' ";
    const std::string cmd = "xmllint --noout " + schema + "'" + OutN(name) + "' 2>'" + OutN("lint.txt") + "'";
    int status = 0;
    testing::RunCapture(cmd, &status);
    return status == 0 ? std::string() : Read(OutN("lint.txt"));
  }
  static bool HaveXmllint() { return testing::HaveTool("xmllint"); }
  // Cuts at each comma and knows nothing of quoted fields, so it suits only rows whose values hold
  // no comma. An empty field after a final comma is not returned: "a,b," gives two fields.
  // Carriage returns at the end of a field are dropped, so CRLF rows compare like LF rows.
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) {
      while (!c.empty() && c.back() == '\r') {
        c.pop_back();
      }
      out.push_back(c);
    }
    return out;
  }

  testing::OpenProject project;
  GpxWriterOptions options;
};

// The road of "Save to file": two tracks, one point named by a button waypoint, names with markup
// characters, a CDATA end and non-Latin text; the schema accepts the file and gpsbabel reads back
// every point with its position and time.
TEST_F(ExportGpxTest, ProjectTracksPassTheSchemaAndReadBack) {
  BTD_REQUIRE_TOOL("xmllint");
  const int64_t t0 = MakeTime64Utc(2021, 7, 8, 9, 10, 11);
  std::vector<TrackPointSpec> first, second;
  for (int i = 0; i < 6; ++i) {
    // A point is given as longitude, latitude, altitude, UTC seconds, milliseconds and heart rate.
    // The milliseconds run 0, 125, 250 up to 625, so both a zero and a non-zero fraction are
    // covered.
    first.push_back({11.5 + i * 0.000123457, 48.1173 + i * 0.000987653, 500.25 + i, t0 + i, 125 * i, 70.0 + i});
    // The second track covers negative longitude and altitude, whole seconds only and no heart
    // rate. It starts an hour after the first, so a mix-up of the two tracks shows in the times.
    second.push_back({-0.1234567 - i * 0.0001, 51.5 - i * 0.0002, -12.5, t0 + 3600 + 2 * i, 0});
  }
  krnLine_C* a = project.AddTrack(u"Stra\u00dfe & <Fluss> ]]> \u5317\u4eac", first);
  krnLine_C* b = project.AddTrack(u"\u041c\u043e\u0441\u043a\u0432\u0430 ]]]]>", second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(project.AddButton(a, testing::OpenProject::PointAt(a, 2), u"Caf\u00e9 <\u00fcber> & ]]> \u6771\u4eac"),
            nullptr);
  PtrList lines;
  lines.AddTail(a);
  lines.AddTail(b);
  ASSERT_TRUE(Export("tracks.gpx", lines));
  EXPECT_EQ(SchemaErrors("tracks.gpx"), "");
  const std::string text = Read(OutN("tracks.gpx"));
  // A CDATA section cannot contain its own end mark, so the name's "]]>" is split: one section
  // ends after "]]" and the next begins with ">". The C++ literal is broken before "ber" because a
  // hex escape takes every hex digit that follows, and "be" would be read as part of \xBC.
  EXPECT_NE(text.find("<name><![CDATA[Caf\xC3\xA9 <\xC3\xBC"
                      "ber> & ]]]]><![CDATA[> \xE6\x9D\xB1\xE4\xBA\xAC]]></name>"),
            std::string::npos)
      << text;
  // This is point 1 of the first track: 09:10:11 plus one second, with 1 * 125 milliseconds.
  EXPECT_NE(text.find("<time>2021-07-08T09:10:12.125Z</time>"), std::string::npos);
  // Point 2 has heart rate 70 + 2.
  EXPECT_NE(text.find("<gpxtpx:hr>72</gpxtpx:hr>"), std::string::npos);

  // gpsbabel is optional: without it the test ends here and has checked only the schema and the
  // text.
  if (!testing::HaveTool("gpsbabel")) {
    return;
  }
  // Joined in the order in which the tracks went into the list, because the rows below are matched
  // to points by position alone.
  std::vector<TrackPointSpec> all = first;
  all.insert(all.end(), second.begin(), second.end());
  // Gives the time as gpsbabel prints it, in the unicsv form or the ISO form. The fraction is
  // added only when it is not zero: point 0 becomes "2021/07/08 09:10:11" and point 1 "2021/07/08
  // 09:10:12.125".
  auto expectedTime = [](const TrackPointSpec& p, bool iso) {
    TimeFields tf;
    GmTime64(p.utcSeconds, &tf);
    char text[48];
    std::snprintf(text, sizeof text, iso ? "%04d-%02d-%02dT%02d:%02d:%02d" : "%04d/%02d/%02d %02d:%02d:%02d", tf.year,
                  tf.month, tf.day, tf.hour, tf.minute, tf.second);
    std::string out = text;
    if (p.milliseconds != 0) {
      std::snprintf(text, sizeof text, ".%03d", p.milliseconds);
      out += text;
    }
    return iso ? out + "Z" : out;
  };

  // unicsv: every point, in order, with its time (positions as unicsv prints them, six decimals).
  int status = 0;
  testing::RunCapture("gpsbabel -t -i gpx -f '" + OutN("tracks.gpx") + "' -o unicsv,utc=0 -F '" + OutN("b.csv") + "'",
                      &status);
  ASSERT_EQ(status, 0);
  std::stringstream in(Read(OutN("b.csv")));
  std::string row;
  std::getline(in, row);
  const std::vector<std::string> head = Split(row);
  // Columns are found by their header name, not by a fixed position. A name that is absent gives
  // head.size(), one past the last column.
  auto col = [&](const char* n) { return static_cast<size_t>(std::find(head.begin(), head.end(), n) - head.begin()); };
  const size_t lat = col("Latitude"), lon = col("Longitude"), date = col("Date"), time = col("Time");
  ASSERT_LT(time, head.size()) << row;
  size_t n = 0;
  while (std::getline(in, row)) {
    const std::vector<std::string> v = Split(row);
    // Checked before all[n] is read, so surplus rows stop the test instead of running past the
    // vector; the count after the loop catches missing rows.
    ASSERT_LT(n, all.size());
    ASSERT_LT(time, v.size()) << row;
    // Half a unit of the sixth decimal, the most that rounding to six decimals can change.
    EXPECT_NEAR(std::stod(v[lat]), all[n].lat, 5e-7);
    EXPECT_NEAR(std::stod(v[lon]), all[n].lon, 5e-7);
    EXPECT_EQ(v[date] + " " + v[time], expectedTime(all[n], false));
    ++n;
  }
  EXPECT_EQ(n, all.size());

  // A style with nine decimals: the positions to 1e-7 and the times to the millisecond (gpsbabel
  // leaves out a zero fraction).
  std::ofstream(OutN("style.txt")) << "FIELD_DELIMITER COMMA\nRECORD_DELIMITER NEWLINE\n"
                                      "OFIELD LAT_DECIMAL, \"\", \"%.9f\"\nOFIELD LON_DECIMAL, \"\", \"%.9f\"\n"
                                      "OFIELD ISO_TIME_MS, \"\", \"%s\"\n";
  const std::string precise = testing::RunCapture(
      "gpsbabel -t -i gpx -f '" + OutN("tracks.gpx") + "' -o xcsv,style='" + OutN("style.txt") + "' -F -", &status);
  ASSERT_EQ(status, 0);
  std::stringstream pin(precise);
  n = 0;
  while (std::getline(pin, row)) {
    const std::vector<std::string> v = Split(row);
    ASSERT_EQ(v.size(), 3u) << row;
    ASSERT_LT(n, all.size());
    EXPECT_NEAR(std::stod(v[0]), all[n].lat, 1e-7);
    EXPECT_NEAR(std::stod(v[1]), all[n].lon, 1e-7);
    EXPECT_EQ(v[2], expectedTime(all[n], true));
    ++n;
  }
  EXPECT_EQ(n, all.size());
}

// The main window's call: no points, no tags, mode 0, offset 0.
TEST_F(ExportGpxTest, SaveToFileDocumentFrame) {
  krnLine_C* a = project.AddTrack(u"T", {{8, 47, 400, MakeTime64Utc(2020, 1, 2, 3, 4, 5)}});
  PtrList lines;
  lines.AddTail(a);
  ASSERT_TRUE(Export("frame.gpx", lines));
  const std::string text = Read(OutN("frame.gpx"));
  // Guards the fixed positions below, since substr and compare throw when they start beyond the
  // end of the text.
  ASSERT_GT(text.size(), 50u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // The byte order mark takes 3 bytes and the declaration with its CRLF 40, so the gpx element
  // starts at byte 43.
  EXPECT_EQ(text.substr(3, 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  EXPECT_EQ(text.compare(43, 50, "<gpx version=\"1.1\" creator=\"brenko-trail-desk.org "), 0);
  EXPECT_NE(text.find("creator=\"brenko-trail-desk.org utc\""), std::string::npos);
  EXPECT_NE(text.find("<metadata>\r\n<time>2024-06-01T12:00:00Z</time></metadata>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<trk>\r\n<name><![CDATA[T]]></name>\r\n<trkseg>\r\n<trkpt lat=\"47.000000000\" "
                      "lon=\"8.000000000\">\r\n<ele>400.000000</ele>\r\n<time>2020-01-02T03:04:05.000Z</time>\r\n"
                      "</trkpt>\r\n</trkseg>\r\n</trk>\r\n</gpx>"),
            std::string::npos)
      << text;
  // Nothing follows the closing tag, not even a line end.
  EXPECT_EQ(text.substr(text.size() - 6), "</gpx>");
  if (HaveXmllint()) {
    EXPECT_EQ(SchemaErrors("frame.gpx"), "");
  }
}

// A track whose file is several times the writer's flush size: written in pieces, it is whole and in
// order; onto a device that refuses the bytes the export fails instead of reporting a success.
TEST_F(ExportGpxTest, LargeTrackIsStreamedWholeAndAFailedWriteFails) {
  std::vector<TrackPointSpec> points;
  const int64_t start = MakeTime64Utc(2021, 5, 6, 7, 0, 0);
  for (int i = 0; i < 75000; ++i) {
    // A step of 1/65536 is a power of two, so each coordinate is held exactly and its nine printed
    // decimals can be worked out by hand.
    points.push_back({8 + i / 65536.0, 47 + i / 65536.0, 400.0 + i % 50, start + i});  // exact binary steps
  }
  krnLine_C* a = project.AddTrack(u"Long", points);
  PtrList lines;
  lines.AddTail(a);
  ASSERT_TRUE(Export("long.gpx", lines));
  const std::string text = Read(OutN("long.gpx"));
  ASSERT_GT(text.size(), 2 * Utf8TextBuffer::kFlushBytes);
  EXPECT_EQ(text.substr(text.size() - 25), "</trkseg>\r\n</trk>\r\n</gpx>");
  size_t count = 0, at = 0, last = 0;
  while ((at = text.find("<trkpt ", at)) != std::string::npos) {
    // Keeps the start of this match, then moves one past it so that the next search does not find
    // it again. After the loop, last is the start of the final point.
    last = at++;
    ++count;
  }
  EXPECT_EQ(count, points.size());
  // The last point: 74999 / 65536 = 1.1443939208984375.
  EXPECT_EQ(text.substr(last, 46), "<trkpt lat=\"48.144393921\" lon=\"9.144393921\">\r\n");
  // 74999 seconds are 20:49:59, which added to 07:00:00 gives 03:49:59 on the next day. The search
  // starts at the last point, so an earlier one cannot satisfy it.
  EXPECT_NE(text.find("<time>2021-05-07T03:49:59.000Z</time>", last), std::string::npos);

  // On Linux this device opens normally but fails each write as if the disk were full, so the
  // failure comes from writing, not from opening.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(ExportGpx(u"/dev/full", lines, PtrList(), nullptr, nullptr, 0, 0, false, 0, options));
  }
}

TEST_F(ExportGpxTest, MissingAltitudeAndLogLeaveElementsOut) {
  krnLine_C* a = project.AddTrack(u"T", {{8, 47, -5000, 0}, {8.5, 47.5, 0, MakeTime64Utc(2020, 1, 2, 3, 4, 5)}});
  PtrList lines;
  lines.AddTail(a);
  ASSERT_TRUE(Export("bare.gpx", lines));
  const std::string text = Read(OutN("bare.gpx"));
  // The first point, with altitude -5000 and time 0, comes out with no child elements at all.
  EXPECT_NE(text.find("<trkpt lat=\"47.000000000\" lon=\"8.000000000\">\r\n</trkpt>\r\n"), std::string::npos) << text;
  // Altitude 0 is a value and is written.
  EXPECT_NE(text.find("<ele>0.000000</ele>"), std::string::npos);
}

TEST_F(ExportGpxTest, MinuteOffsetShiftsTrackTimesAndSaysLocal) {
  // Half an hour before the year ends, so an offset of 60 minutes must carry through hour, day,
  // month and year. The 250 milliseconds stay as they are.
  const int64_t t = MakeTime64Utc(2020, 12, 31, 23, 30, 59);
  krnLine_C* a = project.AddTrack(u"T", {{8, 47, 1, t, 250}});
  krnPOI_C* poi =
      CreatePOI(project.project(), u"P", project.PoiType(), GridPoint(), GeoPoint(9, 46, 2), nullptr, false);
  const GpsTime pt = testing::OpenProject::TimeOf(t, 0);
  ASSERT_TRUE(poi->SetTime(pt.high, pt.low));
  PtrList lines, points;
  lines.AddTail(a);
  points.AddTail(poi);
  ASSERT_TRUE(Export("local.gpx", lines, points, 0, 0, false, 60));
  const std::string text = Read(OutN("local.gpx"));
  EXPECT_NE(text.find("creator=\"brenko-trail-desk.org local\""), std::string::npos);
  EXPECT_NE(text.find("<time>2021-01-01T00:30:59.250Z</time>"), std::string::npos) << text;
  // Waypoint times are not shifted.
  EXPECT_NE(text.find("<wpt lat=\"46.000000000\" lon=\"9.000000000\">\r\n<ele>2.000000</ele>\r\n"
                      "<time>2020-12-31T23:30:59.000Z</time>"),
            std::string::npos);
  // A negative offset goes back.
  ASSERT_TRUE(Export("back.gpx", lines, PtrList(), 0, 0, false, -90));
  // 23:30:59 less 90 minutes is 22:00:59 on the same day.
  EXPECT_NE(Read(OutN("back.gpx")).find("<time>2020-12-31T22:00:59.250Z</time>"), std::string::npos);
}

TEST_F(ExportGpxTest, HeaderModesAndEmptyLists) {
  PtrList none;
  ASSERT_TRUE(Export("old.gpx", none, none, 4));
  const std::string old = Read(OutN("old.gpx"));
  // The whole file is compared: mode 4 writes a different version and creator and no metadata
  // element, which mode 0 does write even for empty lists.
  EXPECT_EQ(old,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<gpx version=\"v1.0.0\" creator=\"Roamfolio SA - https://brenko-trail-desk.org/\">\r\n</gpx>");
  ASSERT_TRUE(Export("empty.gpx", none));
  const std::string empty = Read(OutN("empty.gpx"));
  EXPECT_EQ(empty.find("<trk>"), std::string::npos);
  EXPECT_EQ(empty.substr(empty.size() - 19), "</metadata>\r\n</gpx>");
  if (HaveXmllint()) {
    EXPECT_EQ(SchemaErrors("empty.gpx"), "");
  }
  krnLine_C* a = project.AddTrack(u"T", {{8, 47, 1, 0}});
  PtrList lines;
  lines.AddTail(a);
  // Mode 5 adds a description to the point, made from its position, altitude and speed.
  ASSERT_TRUE(Export("described.gpx", lines, none, 5));
  EXPECT_NE(Read(OutN("described.gpx"))
                .find("<desc><![CDATA[lat.=47.000000, lon.=8.000000, Alt.=1.000000m. Speed=0.000000m/h.]]></desc>"),
            std::string::npos);
  // The export does not create missing folders; it returns false.
  EXPECT_FALSE(Export("missing/dir/x.gpx", lines));
}

TEST_F(ExportGpxTest, RoutesLevelFilterAndWaypointTags) {
  std::vector<TrackPointSpec> pts;
  for (int i = 0; i < 5; ++i) {
    pts.push_back({8 + i * 0.01, 47, 100, MakeTime64Utc(2022, 2, 3, 4, 5, i)});
  }
  krnLine_C* a = project.AddTrack(u"R & R", pts);
  // With the level filter on, a point at level -1 is left out, so of points 0 to 4 only 0, 2 and 4
  // remain.
  testing::OpenProject::PointAt(a, 1)->SetLevel(-1);
  testing::OpenProject::PointAt(a, 3)->SetLevel(-1);
  krnWayPoint_C* named = testing::OpenProject::PointAt(a, 2);
  named->SetLevel(4);
  krnPOI_C* button = project.AddButton(a, named, u"Stop");
  ValD* desc = NewValueDefinition(project.project(), u"desc", project.PoiType(), 0, nullptr, false);
  ValD* ext = NewValueDefinition(project.project(), u"kind", project.PoiType(), 0, nullptr, false);
  // The values belong to the button; the export finds them through the two definitions passed to
  // it as desc and ext.
  ASSERT_NE(SetPoiValue(project.project(), u"a <stop> ]]> here", button, desc), nullptr);
  ASSERT_NE(SetPoiValue(project.project(), u"Stop & Go", button, ext), nullptr);
  PtrList lines, points;
  lines.AddTail(a);
  points.AddTail(button);
  points.AddTail(nullptr);  // ends the walk
  points.AddTail(button);
  ASSERT_TRUE(Export("route.gpx", lines, points, 0, 1, true, 0, desc, ext));
  const std::string text = Read(OutN("route.gpx"));
  EXPECT_NE(text.find("<rte>\r\n<name><![CDATA[R & R]]></name>\r\n<rtept"), std::string::npos) << text;
  EXPECT_EQ(text.find("<trk>"), std::string::npos);
  size_t n = 0;
  // The pattern matches opening tags only, as a closing tag has a slash after the bracket.
  for (size_t at = text.find("<rtept"); at != std::string::npos; at = text.find("<rtept", at + 1)) {
    ++n;
  }
  EXPECT_EQ(n, 3u);  // points 1 and 3 have no display level
  // Point 2 takes its name and description from its button, and the "]]>" in the description is
  // split as in a name.
  EXPECT_NE(text.find("<name><![CDATA[Stop]]></name>\r\n<desc><![CDATA[a <stop> ]]]]><![CDATA[> here]]></desc>\r\n"
                      "</rtept>"),
            std::string::npos);
  size_t w = 0;
  for (size_t at = text.find("<wpt "); at != std::string::npos; at = text.find("<wpt ", at + 1)) {
    ++w;
  }
  // The button is listed twice, but the null entry between ends the walk after the first.
  EXPECT_EQ(w, 1u);
  // The extension value is plain text, not CDATA, so its ampersand has to be escaped.
  EXPECT_NE(text.find("<extensions><extType xmlns=\"http://brenko-trail-desk.org/xmlns/gpx-exttype/1\">Stop &amp; "
                      "Go</extType></extensions>"),
            std::string::npos);
  if (HaveXmllint()) {
    EXPECT_EQ(SchemaErrors("route.gpx"), "");
  }
  // The button POI has no time of its own: it takes its view point's point time.
  EXPECT_NE(text.find("<ele>100.000000</ele>\r\n<time>2022-02-03T04:05:02.000Z</time>\r\n<name><![CDATA[Stop]]>"),
            std::string::npos);
}

}  // namespace
}  // namespace btd
