/*
 * Checks the GPX and KML writers, and the XML escaping they rely on, by the exact text they
 * produce. The XmlEscape tests compare strings in memory. The others run in a fixture with a
 * folder per test: they feed a writer in document order, end with Finish, which writes the file,
 * and then inspect the result. Finish is asserted before a file is examined, since the later
 * searches need it to exist. Some tests also hand the file to xmllint and gpsbabel, so that the
 * writers are judged by programs that share no code with them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "base/XmlEscape.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "log/GpxWriter.h"
#include "log/KmlWriter.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) { return testing::HaveTool(tool); }

class WriterFiles : public ::testing::Test {
 protected:
  // The process id and the test's name both go into the folder name, such as
  // btd_writers_4242_GpxHeaderBodyAndEnd, so tests run in parallel processes don't write over each
  // other's files. current_test_info() is null outside a running test, so this belongs in SetUp
  // and not in a static initialiser.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("btd_writers_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A failed test keeps its folder, so the written files can be looked at afterwards.
    if (!HasFailure()) {
      fs::remove_all(dir_);
    }
  }
  // The same file in two forms: UTF-16 for the writers' Finish, narrow for shell commands and for
  // Read.
  std::u16string Path(const char* name) { return (dir_ / name).u16string(); }
  std::string NPath(const char* name) { return (dir_ / name).string(); }
  static std::string Read(const std::string& p) { return testing::ReadFileBytes(p); }
  fs::path dir_;
};

// The writers take a time as two 32-bit halves, the high one first. Both halves 0 stand for no
// time.
uint32_t Hi(GpsTime t) { return t.high; }
uint32_t Lo(GpsTime t) { return t.low; }
// Milliseconds go in apart from the whole seconds: 250 here comes out as ".250Z" in a GPX time.
GpsTime TrackAt(int64_t s, int ms) {
  GpsTime t;
  t.SetFromTime64(s, ms);
  return t;
}

TEST(XmlEscape, TextAttributesAndCdata) {
  EXPECT_EQ(XmlEscaped(u"a & <b> \"q\""), u"a &amp; &lt;b&gt; \"q\"");
  // The second argument asks for attribute text, where a quote would end the value. In element
  // text, as above, quotes stay as they are.
  EXPECT_EQ(XmlEscaped(u"\"q\"", true), u"&quot;q&quot;");
  // A CDATA section ends at the first "]]>", whatever was meant, and has no escape for it. The
  // text is therefore cut between "]]" and ">", and the two pieces sit in adjoining sections that
  // a parser joins again.
  EXPECT_EQ(Cdata(u"x]]>y"), u"<![CDATA[x]]]]><![CDATA[>y]]>");
  // Two terminators in a row need two cuts, giving three sections that hold "]]", ">]]" and ">".
  EXPECT_EQ(Cdata(u"]]>]]>"), u"<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>");
  EXPECT_EQ(Cdata(u"plain"), u"<![CDATA[plain]]>");
}

// Characters XML 1.0 forbids (C0 controls but TAB, LF and CR; U+FFFE, U+FFFF; unpaired surrogates)
// are left out of text, attributes and CDATA; everything else stays. Taking one out of "]]\x01>"
// leaves a "]]>" that the CDATA section must split.
TEST(XmlEscape, CharactersXmlForbidsAreLeftOut) {
  struct Case {
    // The first input is two adjoining literals because \x takes every hex digit after it: "\x01b"
    // would be one character, 0x1B. In the "pair" input the second couple has its halves in the
    // wrong order, so each half is unpaired and both go.
    std::u16string text;
    std::u16string escaped;
    std::u16string cdata;
  } cases[] = {
      {u"a\x01"
       u"b\x1F\x0B\x0C",
       u"ab", u"<![CDATA[ab]]>"},
      {u"tab\tlf\ncr\r", u"tab\tlf\ncr\r", u"<![CDATA[tab\tlf\ncr\r]]>"},
      {u"x\xFFFEy\xFFFFz\xFFFD", u"xyz\xFFFD", u"<![CDATA[xyz\xFFFD]]>"},
      {u"lone \xD800 high", u"lone  high", u"<![CDATA[lone  high]]>"},
      {u"lone \xDC00 low", u"lone  low", u"<![CDATA[lone  low]]>"},
      {u"end \xD83D", u"end ", u"<![CDATA[end ]]>"},
      {u"pair \xD83D\xDE00 \xDE00\xD83D", u"pair \xD83D\xDE00 ", u"<![CDATA[pair \xD83D\xDE00 ]]>"},
      {u"]]\x01>&", u"]]&gt;&amp;", u"<![CDATA[]]]]><![CDATA[>&]]>"},
      {u"\x7F\x85\xD7FF\xE000", u"\x7F\x85\xD7FF\xE000", u"<![CDATA[\x7F\x85\xD7FF\xE000]]>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.escaped));
    EXPECT_EQ(XmlEscaped(c.text), c.escaped);
    // One expectation serves both modes because no input holds a quote. It also pins that TAB, LF
    // and CR aren't turned into character references in attributes.
    EXPECT_EQ(XmlEscaped(c.text, true), c.escaped);
    EXPECT_EQ(Cdata(c.text), c.cdata);
  }
}

// The same names through both writers into files that xmllint takes (the GPX one against the GPX 1.1
// schema where the reference data has it, else as well-formed XML); the kept part of each name is what
// the file holds.
TEST_F(WriterFiles, NamesWithForbiddenCharactersStillGiveWellFormedFiles) {
  BTD_REQUIRE_TOOL("xmllint");
  const std::string xsd = testing::TestDataIfPresent("schema/gpx11.xsd");
  const std::string schema = xsd.empty() ? std::string() : "--schema '" + xsd + "' ";
  const std::u16string names[] = {u"bell\x07 and escape\x1B", u"not\xFFFE a\xFFFF char", u"lone \xD800 half",
                                  u"lone \xDC00 half",        u"]]\x01> split",          u"smile \xD83D\xDE00"};
  // Matches names by position. Of "]]> split" only "]]" is looked for: as escaped text it
  // continues with "&gt;", inside CDATA with a section break, so no longer piece is common to both
  // forms. A dropped surrogate leaves the blanks on both sides of it, hence "lone  half" with two.
  const char* kept[] = {"bell and escape", "not a char", "lone  half", "lone  half", "]]", "smile \xF0\x9F\x98\x80"};
  GpxWriter gpx(0, 0);
  KmlWriter kml;
  for (const std::u16string& name : names) {
    gpx.AddWaypoint(name.c_str(), 10, 20, 30, 0, 0, name.c_str(), name.c_str());
  }
  for (const std::u16string& name : names) {  // the schema wants the tracks after the waypoints
    gpx.BeginTrack(name.c_str());
    gpx.AddTrackPoint(10, 20, 30, 0, 0, 0, name.c_str(), name.c_str(), 0);
    gpx.EndTrack();
    // The style id is written as an attribute and the placemark's name as element text, so each
    // name passes through both ways of escaping.
    kml.BeginStyle(name.c_str());
    kml.EndStyle();
    kml.AddPointPlacemark(name.c_str(), name.c_str(), name.c_str(), 20, 10, 30, 6000, 45, 0);
  }
  ASSERT_TRUE(gpx.Finish(Path("names.gpx").c_str()));
  ASSERT_TRUE(kml.Finish(Path("names.kml").c_str()));
  // xmllint reports on stderr; it is caught in a file so that a failed check can print the reason.
  const std::string lint = "xmllint --noout " + schema + "'" + NPath("names.gpx") + "' 2>" + NPath("lint.txt");
  EXPECT_EQ(std::system(lint.c_str()), 0) << Read(NPath("lint.txt"));
  EXPECT_EQ(std::system(("xmllint --noout '" + NPath("names.kml") + "' 2>" + NPath("lint.txt")).c_str()), 0)
      << Read(NPath("lint.txt"));
  const std::string gpxText = Read(NPath("names.gpx"));
  const std::string kmlText = Read(NPath("names.kml"));
  for (const char* k : kept) {
    EXPECT_NE(gpxText.find(k), std::string::npos) << k;
    EXPECT_NE(kmlText.find(k), std::string::npos) << k;
  }
}

TEST_F(WriterFiles, GpxHeaderBodyAndEnd) {
  GpxWriterOptions opt;
  // A fixed clock makes the metadata time predictable; it would otherwise differ with each run.
  opt.clock = [] { return MakeTime64Utc(2026, 1, 2, 3, 4, 5); };
  GpxWriter w(0, 0, opt);
  w.BeginTrack(u"T1");
  w.AddTrackPoint(48.1173, 11.5167, 545.5, 0, Hi(TrackAt(MakeTime64Utc(2009, 3, 23, 12, 35, 19), 250)),
                  Lo(TrackAt(MakeTime64Utc(2009, 3, 23, 12, 35, 19), 250)), nullptr, nullptr, 72);
  // The values that mean "nothing here": altitude -5000, both time halves 0, empty strings and
  // heart rate 0. The point must come out with no child elements at all.
  w.AddTrackPoint(1, 2, -5000, 0, 0, 0, u"", u"", 0);
  w.EndTrack();
  ASSERT_TRUE(w.Finish(Path("a.gpx").c_str()));
  std::string text = Read(NPath("a.gpx"));
  // substr throws when its start lies past the end, so an empty file has to stop the test here.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.substr(3, 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  EXPECT_NE(text.find("<gpx version=\"1.1\" creator=\"brenko-trail-desk.org utc\""), std::string::npos);
  EXPECT_NE(text.find("<metadata>\r\n<time>2026-01-02T03:04:05Z</time></metadata>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<trkpt lat=\"48.117300000\" lon=\"11.516700000\">\r\n<ele>545.500000</ele>\r\n"
                      "<time>2009-03-23T12:35:19.250Z</time>\r\n"
                      "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>72</gpxtpx:hr>"),
            std::string::npos)
      << text;
  // No altitude and no time: neither element.
  EXPECT_NE(text.find("<trkpt lat=\"1.000000000\" lon=\"2.000000000\">\r\n</trkpt>"), std::string::npos);
  // Nothing may follow the closing tag, not even a line break.
  EXPECT_EQ(text.substr(text.size() - 6), "</gpx>");
}

TEST_F(WriterFiles, GpxWaypointElementOrder) {
  GpxWriter w(0, 0);
  // 7 ms must be padded to three digits, ".007Z"; ".7Z" would mean 700 ms.
  GpsTime t = TrackAt(MakeTime64Utc(2001, 2, 3, 4, 5, 6), 7);
  w.AddWaypoint(u"n", 1, 2, 3, t.high, t.low, u"d", u"Place Mark");
  ASSERT_TRUE(w.Finish(Path("w.gpx").c_str()));
  // Searched for as one string because the GPX schema fixes the order of a waypoint's children:
  // ele, time, name, desc, extensions.
  EXPECT_NE(Read(NPath("w.gpx"))
                .find("<wpt lat=\"1.000000000\" lon=\"2.000000000\">\r\n<ele>3.000000</ele>\r\n"
                      "<time>2001-02-03T04:05:06.007Z</time>\r\n<name><![CDATA[n]]></name>\r\n"
                      "<desc><![CDATA[d]]></desc>\r\n<extensions><extType "
                      "xmlns=\"http://brenko-trail-desk.org/xmlns/gpx-exttype/1\">Place Mark</extType></extensions>\r\n"
                      "</wpt>\r\n"),
            std::string::npos);
}

TEST_F(WriterFiles, GpxModesAndCreator) {
  // A second argument other than 0 changes the creator from "utc" to "local".
  GpxWriter local(0, 60);
  ASSERT_TRUE(local.Finish(Path("l.gpx").c_str()));
  EXPECT_NE(Read(NPath("l.gpx")).find("creator=\"brenko-trail-desk.org local\""), std::string::npos);
  // First argument 4 selects another header, and the metadata block is left out. With nothing
  // added, the closing tag follows the header directly.
  GpxWriter old(4, 0);
  ASSERT_TRUE(old.Finish(Path("o.gpx").c_str()));
  std::string o = Read(NPath("o.gpx"));
  EXPECT_NE(o.find("<gpx version=\"v1.0.0\" creator=\"Roamfolio SA - https://brenko-trail-desk.org/\">\r\n</gpx>"),
            std::string::npos)
      << o;
  EXPECT_EQ(o.find("metadata"), std::string::npos);
  // First argument 5 builds the point's desc from its own numbers: latitude, longitude, altitude
  // and speed, in the order they are passed.
  GpxWriter described(5, 0);
  described.BeginTrack(u"t");
  described.AddTrackPoint(1.5, 2.5, 3.5, 4.5, 0, 0, nullptr, u"ignored", 0);
  described.EndTrack();
  ASSERT_TRUE(described.Finish(Path("d.gpx").c_str()));
  EXPECT_NE(Read(NPath("d.gpx"))
                .find("<desc><![CDATA[lat.=1.500000, lon.=2.500000, Alt.=3.500000m. Speed=4.500000m/h.]]></desc>"),
            std::string::npos);
}

TEST_F(WriterFiles, GpxUnwritablePathFails) {
  GpxWriter w(0, 0);
  // Finish doesn't create missing parent folders; it reports the failure through its result.
  EXPECT_FALSE(w.Finish(Path("missing/dir/x.gpx").c_str()));
}

// A document with awkward names passes the GPX 1.1 schema and gpsbabel reads back every point.
TEST_F(WriterFiles, GpxValidatesAndReadsBack) {
  BTD_REQUIRE_TOOL("xmllint");
  BTD_TEST_DATA(xsd, "schema/gpx11.xsd");
  GpxWriter w(0, 0);
  w.AddWaypoint(u"Tom & Jerry <tag> ]]> end", 10, 20, 30, 0, 0, u"desc ]]>", nullptr);
  int64_t t0 = MakeTime64Utc(2020, 5, 6, 7, 8, 9);
  struct P {
    double lat, lon, ele;
    int64_t t;
  };
  // The points expected back, in file order. The waypoint isn't among them because gpsbabel is run
  // with -t, for tracks only.
  std::vector<P> pts;
  for (int track = 0; track < 2; ++track) {
    w.BeginTrack(track == 0 ? u"Straße & <Fluss> ]]>" : u"北京 track");
    for (int i = 0; i < 5; ++i) {
      // The second track starts a degree further north and 100 s later, so no two points are alike
      // and a lost or swapped one shows. Point 2 of track 1 has latitude 48.502469134 and time t0
      // + 102.
      P p{47.5 + track + i * 0.001234567, -122.25 + i * 0.000987654, 10.0 * i, t0 + track * 100 + i};
      pts.push_back(p);
      GpsTime t = TrackAt(p.t, 0);
      // Only point 2 has a name and only point 3 a heart rate, so the schema check sees optional
      // elements next to points without them.
      w.AddTrackPoint(p.lat, p.lon, p.ele, 0, t.high, t.low, i == 2 ? u"Place Mark ]]> x" : nullptr, nullptr,
                      i == 3 ? 80 : 0);
    }
    w.EndTrack();
  }
  ASSERT_TRUE(w.Finish(Path("v.gpx").c_str()));
  std::string cmd = "xmllint --noout --schema '" + xsd + "' '" + NPath("v.gpx") + "' 2>" + NPath("lint.txt");
  EXPECT_EQ(std::system(cmd.c_str()), 0) << Read(NPath("lint.txt"));
  if (!Have("gpsbabel")) {
    return;
  }
  // utc=0 makes gpsbabel write UTC; otherwise the times would depend on the machine's time zone.
  cmd = "gpsbabel -t -i gpx -f '" + NPath("v.gpx") + "' -o unicsv,utc=0 -F '" + NPath("b.csv") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::stringstream in(Read(NPath("b.csv")));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> head;
  {
    std::stringstream hs(line);
    for (std::string c; std::getline(hs, c, ',');) {
      while (!c.empty() && (c.back() == '\r')) {
        c.pop_back();
      }
      head.push_back(c);
    }
  }
  // Gives head.size() for a column that isn't there.
  auto col = [&](const char* n) { return std::find(head.begin(), head.end(), n) - head.begin(); };
  size_t lat = col("Latitude"), lon = col("Longitude"), date = col("Date"), time = col("Time");
  ASSERT_LT(time, head.size());
  size_t n = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> v;
    std::stringstream ls(line);
    for (std::string c; std::getline(ls, c, ',');) {
      while (!c.empty() && (c.back() == '\r')) {
        c.pop_back();
      }
      v.push_back(c);
    }
    // Stops before pts is read past its end if gpsbabel returns extra rows; the count after the
    // loop catches missing ones.
    ASSERT_LT(n, pts.size());
    // The tolerance leaves room for rounding to six decimals in the CSV, at most 0.0000005
    // degrees.
    EXPECT_NEAR(std::stod(v[lat]), pts[n].lat, 1e-6);
    EXPECT_NEAR(std::stod(v[lon]), pts[n].lon, 1e-6);
    TimeFields tf;
    GmTime64(pts[n].t, &tf);
    char want[32];
    std::snprintf(want, sizeof want, "%04d/%02d/%02d %02d:%02d:%02d", tf.year, tf.month, tf.day, tf.hour, tf.minute,
                  tf.second);
    EXPECT_EQ(v[date] + " " + v[time], want);
    ++n;
  }
  EXPECT_EQ(n, pts.size());
}

TEST_F(WriterFiles, KmlIndentationColoursAndEnd) {
  KmlWriter w;
  w.BeginStyle(u"Track_3");
  w.AddLineStyle(KmlWriter::FormatColour(0xff0000ff).c_str(), 5);
  w.EndStyle();
  w.BeginFolder(u"Tracks");
  w.BeginLinePlacemark(u"A & B", u"#Track_3", u"");
  // Longitude comes first here, as in KML's coordinates; the GPX writer's calls take latitude
  // first.
  w.AddLineCoordinate(11.5, 48.25, 0);
  w.AddLineCoordinate(11.75, 48.5, 10);
  w.EndLinePlacemark();
  w.EndFolder();
  ASSERT_TRUE(w.Finish(Path("k.kml").c_str()));
  std::string text = Read(NPath("k.kml"));
  // Each nesting level adds one tab, except that the coordinates start at the margin, each
  // followed by a blank. The empty third argument of BeginLinePlacemark leaves no element behind.
  std::string want =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<kml xmlns=\"http://earth.google.com/kml/2.0\">\r\n"
      "<Document>\r\n"
      "\t<Style id=\"Track_3\">\r\n"
      "\t\t<LineStyle>\r\n"
      "\t\t\t<color>ff0000ff</color>\r\n"
      "\t\t\t<width>5</width>\r\n"
      "\t\t</LineStyle>\r\n"
      "\t</Style>\r\n"
      "\t<Folder>\r\n"
      "\t\t<name>Tracks</name>\r\n"
      "\t\t<Placemark>\r\n"
      "\t\t\t<name>A &amp; B</name>\r\n"
      "\t\t\t<styleUrl>#Track_3</styleUrl>\r\n"
      "\t\t\t<LineString>\r\n"
      "\t\t\t\t<tessellate>1</tessellate>\r\n"
      "\t\t\t\t<coordinates>\r\n"
      "11.500000,48.250000,0.000000 11.750000,48.500000,10.000000 </coordinates>\r\n"
      "\t\t\t</LineString>\r\n"
      "\t\t</Placemark>\r\n"
      "\t</Folder>\r\n"
      "</Document>\r\n"
      "</kml>";
  EXPECT_EQ(text, want);
  // Short values are padded to eight digits, as KML colours need.
  EXPECT_EQ(KmlWriter::FormatColour(0xff), u"000000ff");
}

TEST_F(WriterFiles, KmlPlacemarksAreWellFormedAndReadBack) {
  KmlWriter w;
  w.BeginStyle(u"st\"yle_1");
  w.AddIconStyle(u"icons/a&b.png", 0.7);
  w.EndStyle();
  w.AddPointPlacemark(u"<POI> & \"quote\" ]]>", u"#st_1", u"<b>bold</b> ]]> more", 11.5167, 48.1173, 500, 6000, 45, 0);
  w.AddTimedPointPlacemark(u"taIcon", MakeTime64Utc(2009, 3, 23, 12, 35, 19), 11.6, 48.2, 0);
  w.AddTimedPointPlacemark(u"", 0, 11.7, 48.3, 0);
  w.BeginFolder(u"Tracks ]]> & <x>");
  w.BeginLinePlacemark(u"line", u"", u"");
  w.AddLineCoordinate(1.25, 2.5, 3);
  w.AddLineCoordinate(1.5, 2.75, 4);
  w.EndLinePlacemark();
  w.EndFolder();
  ASSERT_TRUE(w.Finish(Path("p.kml").c_str()));
  std::string text = Read(NPath("p.kml"));
  EXPECT_NE(text.find("<timePosition>2009-03-23T12:35:19Z</timePosition>"), std::string::npos);
  EXPECT_NE(text.find("<range>6000</range>"), std::string::npos);
  EXPECT_NE(text.find("<scale>0.70</scale>"), std::string::npos);
  // The placemark added with an empty name must have no name element, rather than an empty one.
  EXPECT_EQ(text.find("<name></name>"), std::string::npos);
  if (Have("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + NPath("p.kml") + "'").c_str()), 0);
  }
  if (!Have("gpsbabel")) {
    return;
  }
  // Waypoints and tracks are read back separately: unicsv lists one kind per run.
  ASSERT_EQ(
      std::system(("gpsbabel -w -i kml -f '" + NPath("p.kml") + "' -o unicsv -F '" + NPath("w.csv") + "'").c_str()), 0);
  ASSERT_EQ(
      std::system(("gpsbabel -t -i kml -f '" + NPath("p.kml") + "' -o unicsv -F '" + NPath("t.csv") + "'").c_str()), 0);
  std::string wpts = Read(NPath("w.csv"));
  // The original characters are back, so the escaping was undone in full; the doubled quotes are
  // CSV's own. Latitude is the first coordinate in these rows.
  EXPECT_NE(wpts.find("1,48.117300,11.516700,\"<POI> & \"\"quote\"\" ]]>\",500.0,\"<b>bold</b> ]]> more\""),
            std::string::npos)
      << wpts;
  EXPECT_NE(wpts.find("48.200000,11.600000"), std::string::npos) << wpts;
  EXPECT_NE(wpts.find("2009/03/23,12:35:19"), std::string::npos) << wpts;
  std::string trk = Read(NPath("t.csv"));
  EXPECT_NE(trk.find("1,2.500000,1.250000,3.0"), std::string::npos) << trk;
  EXPECT_NE(trk.find("2,2.750000,1.500000,4.0"), std::string::npos) << trk;
}

}  // namespace
}  // namespace btd
