/*
 * Builds small projects in the store, exports them to KML in a temporary folder and checks the
 * result both as text and through outside programs. The fixture opens a project and a place mark
 * type, and its helpers add the lines, logged way points, POIs and styles that the export calls
 * then read. Many expected strings hold exact indentation, CRLF line ends and six-decimal
 * coordinates, so a change in the writer's layout shows up here. Where gpsbabel is installed it
 * reads the coordinates back in file order, so the lists given to that check must follow the order
 * of writing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "fakes/ScratchFolder.h"
#include "log/KmlProjectExport.h"
#include "log/LogTestFiles.h"
#include "log/UnicsvRows.h"
#include "store/ProjectFixture.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnPOI_C.h"

namespace btd {
namespace {

// The search resumes one character after each hit, so overlapping matches would count separately.
// The tags counted here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Holds the characters that matter to XML text plus "]]>", which ends a CDATA section. It is used
// as a line name and as a POI name, so it goes through the name elements and, by way of the
// describer, the description.
constexpr char16_t kNasty[] = u"A & <b> \"q\" ]]> end";

class KmlProjectExport : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use poiType
  // without checking it.
  void SetUp() override {
    ASSERT_TRUE(fx.Open());
    poiType = fx.lib()->CreateTypeDef(kObjTypeD, u"Place Mark", u"pm.png", nullptr, 9);
    ASSERT_NE(poiType, nullptr);
  }

  GpsTime At(int64_t seconds) {
    GpsTime t;
    t.SetFromTime64(seconds, 0);
    return t;
  }
  // Adds a way point that has a GPS log row, which is where its time and speed go. The time is
  // passed as the two halves of a GpsTime. GeoPoint takes longitude first, then latitude and
  // altitude.
  krnWayPoint_C* Logged(krnLine_C* line, const GeoPoint& p, int64_t seconds, double speed) {
    GpsTime t = At(seconds);
    return CreateWaypointWithLog(fx.project(), line, GridPoint(), p, nullptr, t.high, t.low, speed, nullptr, 0, 0, 0, 0,
                                 -6, 0, 0, 0, 0, 0, 0);
  }
  krnLine_C* NewLine(const char16_t* name, int64_t start) {
    krnLine_C* line = CreateLine(fx.project(), name, fx.lineType(), nullptr, nullptr);
    GpsTime t = At(start);
    line->SetStartTime(t.high, t.low);
    return line;
  }
  krnPOI_C* Poi(const char16_t* name, const GeoPoint& p) {
    return CreatePOI(fx.project(), name, poiType, GridPoint(), p, nullptr, false);
  }
  // Gives the object a style of its own. Colours go in as red, green, blue, alpha, while KML
  // writes them as alpha, blue, green, red. A null icon leaves the icon name unset.
  VStyle* Style(krnObj_C* obj, int r, int g, int b, int a, int width, const char16_t* icon) {
    VStyle* s = CreateOwnStyle(fx.project(), obj);
    s->SetFillColour(r, g, b, a);
    s->StoreWidth(width);
    if (icon) {
      s->SetIconName(icon);
    }
    return s;
  }
  std::u16string Path(const char* name) { return Utf8ToUtf16(dir.File(name)); }

  // xmllint accepts it and gpsbabel reads back the placemarks' and the tracks' coordinates.
  void CheckWithOracles(const std::string& file, const std::vector<GeoPoint>& waypoints,
                        const std::vector<GeoPoint>& trackPoints) {
    // A missing program is passed over rather than failed, so on a machine without xmllint and
    // gpsbabel only the text checks of the tests count.
    std::string xmllint = testing::FindProgram("xmllint");
    if (!xmllint.empty()) {
      EXPECT_EQ(testing::RunProgram({xmllint, "--noout", file}), 0);
    }
    std::string gpsbabel = testing::FindProgram("gpsbabel");
    if (gpsbabel.empty()) {
      return;
    }
    // Way points and track points are converted by separate runs into separate CSV files, so that
    // each kind can be compared with its own list.
    ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-w"}, "kml", file, file + ".w.csv"));
    ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "kml", file, file + ".t.csv"));
    auto check = [](const std::vector<testing::UnicsvRow>& rows, const std::vector<GeoPoint>& want) {
      // The assertion leaves only the lambda, before want could be indexed past its end. The track
      // points are therefore still checked when the way points differ in number.
      ASSERT_EQ(rows.size(), want.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        // The tolerance matches the six decimals the export writes. Altitudes are not compared, so
        // callers may pass any altitude in the wanted points.
        EXPECT_NEAR(testing::Num(rows[i], "Latitude"), want[i].lat, 1e-6) << i;
        EXPECT_NEAR(testing::Num(rows[i], "Longitude"), want[i].lon, 1e-6) << i;
      }
    };
    check(testing::ReadUnicsv(file + ".w.csv"), waypoints);
    check(testing::ReadUnicsv(file + ".t.csv"), trackPoints);
  }

  testing::ProjectFixture fx;
  testing::TempDir dir;
  krnType_C* poiType = nullptr;
  const int64_t kDay = MakeTime64Utc(2009, 7, 5, 12, 34, 56);
};

TEST_F(KmlProjectExport, WholeProjectStylesPoisAndTracks) {
  krnLine_C* line = NewLine(kNasty, kDay);
  Logged(line, GeoPoint(11.5, 48.1, 500), kDay, 10);
  Logged(line, GeoPoint(11.6, 48.2, -4000), kDay + 1, 10);  // written with altitude 0
  Logged(line, GeoPoint(200, 48.3, 10), kDay + 2, 10);      // left out
  VStyle* lineStyle = Style(line, 0xff, 0, 0, 0xff, 5, nullptr);
  NewLine(u"empty", kDay);  // no points: no placemark
  // The altitude below zero must come out as 0.000000, as for the second track point.
  krnPOI_C* poi = Poi(kNasty, GeoPoint(8.5, 47.25, -3000));
  VStyle* poiStyle = Style(poi, 0, 0, 0, 0, 0, u"push_to_log.png");
  Poi(u"far away", GeoPoint(200, 10, 0));  // left out
  std::vector<std::u16string> described;
  // The describer gets the photo folder and, for a whole-project export, no photo set. It appends
  // to the text it is handed instead of returning one.
  PointDescriptionFn describe = [&](const krnPOI_C* p, const char16_t* folder, WideString* out, const PtrList* set) {
    described.push_back(folder ? folder : u"(none)");
    EXPECT_EQ(set, nullptr);
    // The appended text contains the CDATA terminator, so the file stays well-formed only if the
    // exporter copes with it. In this test xmllint is what tells.
    out->AppendText(u"<b>seen</b> ]]> ");
    out->AppendText(p->GetName());
  };
  ASSERT_TRUE(ExportProjectKml(fx.project(), Path("p.kml").c_str(), u"photo", u"icon", describe));
  // One entry means one call: the POI at longitude 200 is dropped before its description is asked
  // for.
  EXPECT_EQ(described, std::vector<std::u16string>{u"photo"});

  std::string text = testing::ReadFileBytes(dir.File("p.kml"));
  // The file starts with the UTF-8 byte order mark.
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // "<style name>_<style id>": the store names an object's own style after its kind and first
  // number; the line's style is the project's first, the POI's the second.
  ASSERT_EQ(lineStyle->GetId(), 1);
  // The style names expected below have these ids built in, so a different order of creating the
  // styles has to fail here first, with a clearer message.
  ASSERT_EQ(poiStyle->GetId(), 2);
  const std::string lineId = "Line_1_1";
  const std::string poiId = "POI_1_2";
  // Opaque red, stored as ff, 00, 00, ff, becomes ff0000ff: alpha ff, blue 00, green 00, red ff.
  std::string lineStyleXml = "\t<Style id=\"" + lineId +
                             "\">\r\n\t\t<LineStyle>\r\n\t\t\t<color>ff0000ff</color>\r\n\t\t\t<width>5</width>\r\n"
                             "\t\t</LineStyle>\r\n\t</Style>\r\n";
  EXPECT_NE(text.find(lineStyleXml), std::string::npos) << text;
  // Colour 0 and width 0: an icon style and no line style.
  std::string poiStyleXml = "\t<Style id=\"" + poiId +
                            "\">\r\n\t\t<IconStyle>\r\n\t\t\t<scale>0.70</scale>\r\n\t\t\t<Icon>\r\n"
                            "\t\t\t\t<href>icon/push_to_log.png</href>\r\n\t\t\t</Icon>\r\n\t\t</IconStyle>\r\n"
                            "\t</Style>\r\n";
  EXPECT_NE(text.find(poiStyleXml), std::string::npos) << text;
  EXPECT_EQ(Count(text, "<LineStyle>"), 1u);
  EXPECT_NE(text.find("<styleUrl>#" + poiId + "</styleUrl>"), std::string::npos);
  EXPECT_NE(text.find("<styleUrl>#" + lineId + "</styleUrl>"), std::string::npos);
  // The ampersand and both angle brackets are escaped, while double quotes stay as they are, which
  // is allowed in element text.
  EXPECT_NE(text.find("<name>A &amp; &lt;b&gt; \"q\" ]]&gt; end</name>"), std::string::npos) << text;
  EXPECT_NE(text.find("<range>6000</range>"), std::string::npos);
  EXPECT_NE(text.find("<tilt>45</tilt>"), std::string::npos);
  EXPECT_NE(text.find("<heading>0</heading>"), std::string::npos);
  EXPECT_NE(text.find("<coordinates>8.500000,47.250000,0.000000</coordinates>"), std::string::npos);
  EXPECT_NE(text.find("\t<Folder>\r\n\t\t<name>Tracks</name>\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n11.500000,48.100000,500.000000 11.600000,48.200000,0.000000 </coordinates>\r\n"),
            std::string::npos)
      << text;
  // This text would come from either the track point or the POI at longitude 200, so one search
  // covers both.
  EXPECT_EQ(text.find("200.000000"), std::string::npos);
  EXPECT_EQ(text.find("empty"), std::string::npos);
  // One placemark is the POI and one is the track. The line without points and the distant POI add
  // none.
  EXPECT_EQ(Count(text, "<Placemark>"), 2u);
  // The last 31 characters are compared, so nothing, not even a line end, may follow the closing
  // kml tag.
  EXPECT_EQ(text.substr(text.size() - 31), "\t</Folder>\r\n</Document>\r\n</kml>");
  CheckWithOracles(dir.File("p.kml"), {GeoPoint(8.5, 47.25, 0)}, {GeoPoint(11.5, 48.1, 0), GeoPoint(11.6, 48.2, 0)});
}

TEST_F(KmlProjectExport, ListsWriteOnlyTheirObjectsWithThePhotoSet) {
  krnLine_C* a = NewLine(u"listed", kDay);
  Logged(a, GeoPoint(1.25, 2.5, 3), kDay, 0);
  krnLine_C* b = NewLine(u"not listed", kDay);
  Logged(b, GeoPoint(5, 6, 7), kDay, 0);
  krnPOI_C* shown = Poi(u"shown", GeoPoint(-70.5, -33.25, 12));
  Style(shown, 0, 0, 0, 0, 0, u"camera.png");
  Poi(u"hidden", GeoPoint(4, 5, 6));
  // Each list holds one of the two objects of its kind, so whatever else the project contains must
  // stay out of the file.
  PtrList lines, pois, photos;
  lines.AddTail(a);
  pois.AddTail(shown);
  int calls = 0;
  auto describe = [&](const krnPOI_C*, const char16_t* folder, WideString* out, const PtrList* set) {
    ++calls;
    EXPECT_EQ(std::u16string(folder), u"photo");
    // Compares addresses: the describer must receive the caller's own list, not a copy of it.
    EXPECT_EQ(set, &photos);
    out->AppendText(u"<img src=\"photo/p1.jpg\" />");
  };
  ASSERT_TRUE(ExportKmlOfLists(fx.project(), Path("k.kml").c_str(), u"photo", u"icon", pois, lines, describe, &photos));
  EXPECT_EQ(calls, 1);
  std::string text = testing::ReadFileBytes(dir.File("k.kml"));
  EXPECT_NE(text.find("<name>shown</name>"), std::string::npos);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("<name>listed</name>"), std::string::npos);
  EXPECT_EQ(text.find("not listed"), std::string::npos);
  // The description reaches the file as raw HTML inside CDATA, without escaping, so that the image
  // tag still works as markup.
  EXPECT_NE(text.find("<description><![CDATA[<img src=\"photo/p1.jpg\" />]]></description>"), std::string::npos);
  EXPECT_NE(text.find("<href>icon/camera.png</href>"), std::string::npos);
  CheckWithOracles(dir.File("k.kml"), {GeoPoint(-70.5, -33.25, 12)}, {GeoPoint(1.25, 2.5, 3)});

  // No lines: no "Tracks" folder; no describer: no description.
  PtrList noLines;
  ASSERT_TRUE(ExportKmlOfLists(fx.project(), Path("n.kml").c_str(), nullptr, nullptr, pois, noLines));
  std::string bare = testing::ReadFileBytes(dir.File("n.kml"));
  EXPECT_EQ(bare.find("Tracks"), std::string::npos);
  EXPECT_EQ(bare.find("<description>"), std::string::npos);
  // With a null icon folder the icon name stands alone, without the "icon/" prefix of the export
  // above.
  EXPECT_NE(bare.find("<href>camera.png</href>"), std::string::npos);
}

TEST_F(KmlProjectExport, WithPointsEmptyListWritesNothing) {
  PtrList none;
  // An empty list is refused before a file is created, so the caller finds no empty document left
  // behind.
  EXPECT_FALSE(ExportKmlWithPoints(fx.project(), Path("e.kml").c_str(), none, true, false, true));
  EXPECT_FALSE(std::ifstream(dir.File("e.kml")).good());
}

TEST_F(KmlProjectExport, WithPointsSortedFoldersFilterAndProgress) {
  // The later line is created first and also listed first, so neither order of creation nor list
  // order can produce the expected output.
  krnLine_C* late = NewLine(u"late", kDay + 3600);
  Logged(late, GeoPoint(3, 4, 5), kDay + 3600, 1);
  Logged(late, GeoPoint(3.5, 4.5, 5), kDay + 3601, 1);
  krnLine_C* early = NewLine(u"early", kDay);
  krnWayPoint_C* first = Logged(early, GeoPoint(11.5, 48.1, 500), kDay, 18.52);
  krnWayPoint_C* hidden = Logged(early, GeoPoint(11.55, 48.15, 505), kDay + 1, 20);
  Logged(early, GeoPoint(11.6, 48.2, 510), kDay + 2, 22);
  // No GPS log: only on the line.
  krnLine_C::AddWaypoint(fx.project(), early, GridPoint(), GeoPoint(11.7, 48.3, 515), nullptr, nullptr, 0, 0, 0, 0, 0,
                         0, 0, 0);
  // Puts every point on level 0, so that the one set to -1 afterwards is the only point the filter
  // removes.
  for (krnLine_C* l : {late, early}) {
    for (krnWayPoint_C* p = l->GetFirstWaypoint(); p; p = p->GetNext()) {
      p->SetLevel(0);
    }
  }
  hidden->SetLevel(-1);
  krnPOI_C* poi = Poi(u"button", GeoPoint(11.5, 48.1, 500));
  // The lists passed to the export hold lines only. The view point ties the POI to the first point
  // of the early line, and through it the POI gets into the file.
  ASSERT_NE(CreateViewPoint(fx.project(), u"vp", poiType, early, poi, first, nullptr), nullptr);
  Style(early, 0x10, 0x20, 0x30, 0x40, 3, nullptr);
  PtrList lines;
  lines.AddTail(late);
  lines.AddTail(early);
  std::vector<int> progress;
  ASSERT_TRUE(ExportKmlWithPoints(fx.project(), Path("w.kml").c_str(), lines, true, true, true,
                                  [&](int percent) { progress.push_back(percent); }));
  // Progress is reported once per line, as a percentage of the lines done: 1 of 2 is 50, 2 of 2 is
  // 100.
  EXPECT_EQ(progress, (std::vector<int>{50, 100}));
  std::string text = testing::ReadFileBytes(dir.File("w.kml"));
  EXPECT_NE(text.find("<color>40302010</color>"), std::string::npos);
  EXPECT_NE(text.find("<href>http://maps.google.com/mapfiles/kml/shapes/placemark_square.png</href>"),
            std::string::npos);
  EXPECT_NE(text.find("<scale>1.00</scale>"), std::string::npos);
  EXPECT_NE(text.find("<description><![CDATA[Time: 2009/07/05 12:34:56 \nSpeed: 18.520000]]></description>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<styleUrl>#wpIcon</styleUrl>"), std::string::npos);
  EXPECT_NE(text.find("<styleUrl>#taIcon</styleUrl>"), std::string::npos);
  // This is the third early point, two seconds after 12:34:56. Times in this element are UTC.
  EXPECT_NE(text.find("<timePosition>2009-07-05T12:34:58Z</timePosition>"), std::string::npos);
  // The early line comes first everywhere; its hidden point is filtered out of every loop.
  EXPECT_LT(text.find("11.600000,48.200000"), text.find("3.000000,4.000000"));
  EXPECT_LT(text.find("<name>early</name>"), text.find("<name>late</name>"));
  EXPECT_EQ(text.find("11.550000"), std::string::npos);
  // Two points come from the late line and two from the early one. The hidden point is filtered
  // out and the point without a GPS log has no time to show.
  EXPECT_EQ(Count(text, "<styleUrl>#wpIcon</styleUrl>"), 4u);
  EXPECT_EQ(Count(text, "<styleUrl>#taIcon</styleUrl>"), 4u);
  EXPECT_EQ(Count(text, "<name>Points</name>"), 2u);
  EXPECT_NE(text.find("<name>button</name>"), std::string::npos);
  // The track keeps the point without a GPS log, unlike the point folders, and lacks the hidden
  // one.
  EXPECT_NE(text.find("11.500000,48.100000,500.000000 11.600000,48.200000,510.000000 11.700000,48.300000,515.000000 "
                      "</coordinates>"),
            std::string::npos)
      << text;
  // WayPoints: 4 logged shown points; the POI; the timed points: 4 more; tracks 5 points.
  std::vector<GeoPoint> wpts = {GeoPoint(11.5, 48.1, 0), GeoPoint(11.6, 48.2, 0), GeoPoint(3, 4, 0),
                                GeoPoint(3.5, 4.5, 0),   GeoPoint(11.5, 48.1, 0), GeoPoint(11.5, 48.1, 0),
                                GeoPoint(11.6, 48.2, 0), GeoPoint(3, 4, 0),       GeoPoint(3.5, 4.5, 0)};
  std::vector<GeoPoint> trk = {GeoPoint(11.5, 48.1, 0), GeoPoint(11.6, 48.2, 0), GeoPoint(11.7, 48.3, 0),
                               GeoPoint(3, 4, 0), GeoPoint(3.5, 4.5, 0)};
  CheckWithOracles(dir.File("w.kml"), wpts, trk);

  // Without the filter, way points or timed points: every point, no folders of their own.
  ASSERT_TRUE(ExportKmlWithPoints(fx.project(), Path("plain.kml").c_str(), lines, false, false, false));
  std::string plain = testing::ReadFileBytes(dir.File("plain.kml"));
  EXPECT_EQ(plain.find("WayPoints"), std::string::npos);
  EXPECT_EQ(plain.find("Points"), std::string::npos);
  EXPECT_EQ(plain.find("wpIcon"), std::string::npos);
  // The point on level -1 is back, since the filter is off in this call.
  EXPECT_NE(plain.find("11.550000,48.150000"), std::string::npos);
}

}  // namespace
}  // namespace btd
