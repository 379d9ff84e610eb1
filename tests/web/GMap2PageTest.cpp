// The earlier map page and the project-wide marker and line arrays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/PtrList.h"
#include "base/SystemInfo.h"
#include "fakes/ExternalTool.h"
#include "fakes/PoiBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TimedTrackBuilder.h"
#include "store/FileD.h"
#include "web/GMap2Page.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::MakeTimedLine;
using testing::Narrow;
using testing::PoiBuilder;

constexpr int64_t kMorning = 1262332800;  // 2010-01-01 08:00:00 UTC

// A UTF-16LE file with its byte-order mark as UTF-8 text; "no mark" when the mark is missing.
std::string ReadUtf16File(const std::string& bytes) {
  // Without this check a file in another encoding would be decoded into nonsense, and the tests
  // would fail far from the cause.
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
    return "no mark";
  }
  std::u16string wide;
  // Two bytes make one code unit; the bound on i + 1 leaves out an odd last byte instead of
  // reading past the end.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first. Both bytes pass through uint8_t because a signed char such as 0xE9
    // would widen to a negative number and set the upper bits.
    wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return Utf16ToUtf8(wide);
}

// Gives each test a project, a scratch folder and a settings root. Fill puts the shared sample
// records into the project, and Write exports it and returns the page as UTF-8, so expectations
// can be plain strings. Calling Write without Fill gives the page of an empty project.
class GMap2PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.Open());
    ASSERT_TRUE(dir_.ok());
  }
  // Exports to the same old.htm on each call, so a test that compares pages has to keep the
  // returned text. With null lists the export takes the project's own lines and points, as the
  // tests after Fill show. The check is an EXPECT because gtest's ASSERT cannot be used in a
  // function that returns a value.
  std::string Write(const GMap2PageOptions& options, const PtrList* lines = nullptr, const PtrList* pois = nullptr) {
    EXPECT_TRUE(ExportProjectGMap2Html(f_.project(), dir_.Wide("old.htm").c_str(), lines, pois, options, u"photos"));
    return ReadUtf16File(dir_.ReadFile("old.htm"));
  }
  // Two POIs in reverse time order and two lines in reverse start order.
  void Fill() {
    PoiBuilder poi(f_);
    krnPOI_C* late = poi.Poi(u"Late 'one'", 8.6, 47.4);
    PoiBuilder::SetTime(late, kMorning + 7200);
    // The extra argument is what makes isdest true for Early and false for Late in the script
    // test.
    krnPOI_C* early = poi.Poi(u"Early", 8.4, 47.3, poi.dest());
    PoiBuilder::SetTime(early, kMorning);
    // GeoPoint takes longitude before latitude while the page writes latitude first: the first
    // point here comes out as 47.1, 8.1.
    MakeTimedLine(f_, u"Second", {GeoPoint(8.1, 47.1, 400), GeoPoint(8.2, 47.2, 410)}, kMorning + 3600, 100);
    // This track runs south, so its start latitude 47.0 is the maximum and 46.9 the minimum. A
    // start point mistaken for the lower bound would be noticed. The quotes in the name exercise
    // the escaping.
    MakeTimedLine(f_, u"First \"walk\"", {GeoPoint(8.0, 47.0, 400), GeoPoint(8.05, 46.9, 405)}, kMorning, 100);
  }

  testing::ProjectFixture f_;
  testing::ScratchFolder dir_;
  TempSettingsRoot settings_;
};

// Exports a project without records, which leaves just the fixed frame, and then repeats the
// export for other server kinds and keys.
TEST_F(GMap2PageTest, FrameIsUtf16WithTheProviderScriptOfTheServerKind) {
  // Every carriage return of the file is one the page wrote: none is doubled.
  const std::string module = Narrow(GetModuleDirectory());
  // An empty folder would let the path checks below pass on relative paths. The paths are joined
  // without a separator, so the folder has to end with one.
  ASSERT_FALSE(module.empty());
  GMap2PageOptions options;
  options.languageIndex = 5;
  const std::string page = Write(options);
  // rfind with position 0 is a starts-with test: it can match only at the beginning. The line
  // after the doctype ends in a bare line feed, unlike its neighbours, and the comparison holds it
  // to that.
  EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"  "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n"
                       "<!-- saved from url=(0014)about:internet -->\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n"
                       "<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>\r\n"
                       "<title></title>\r\n",
                       0),
            0u)
      << page;
  EXPECT_EQ(page.find("X-UA-Compatible"), std::string::npos);
  EXPECT_EQ(page.find("\r\r"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"http://maps.google.com/maps?v=2.140&amp;file=api&amp;amp;oe=ISO-8859-1\""),
            std::string::npos);
  EXPECT_NE(page.find("<script src=\"" + module + "web/js/gmap/stbl/German.js\""), std::string::npos);
  EXPECT_NE(page.find(module + "web/js/gmap/hvgmapview.js"), std::string::npos);
  EXPECT_NE(page.find(module + "web/css/hvgmapview.css"), std::string::npos);
  EXPECT_EQ(page.find('\\'), std::string::npos) << "'/' is the separator of every path";
  // Without records both arrays are still written, with nothing between their brackets, so the
  // script finds the variables defined.
  EXPECT_NE(page.find("    gvnPoiType = 9;\r\n    gvnLineType = 11;\r\n    gvoaMarkers = [\r\n    ];\r\n"
                      "    gvoaLines = [\r\n    ];\r\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("gvbChinaMap"), std::string::npos);
  const std::string tail =
      "    window.onload = mapMain;\r\n    if (typeof(GMap2) != 'undefined') window.onunload = GUnload;\r\n"
      "//]]>\r\n</script>\r\n</head>\r\n  <body>\r\n<script type=\"text/javascript\">\r\ninitLayout();\r\n"
      "</script>\r\n  </body>\r\n</html>";
  // Needed before the subtraction below: with a shorter page it would wrap to a huge position, and
  // substr would throw.
  ASSERT_GE(page.size(), tail.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);

  // Each row gives a server kind, a key and the script tag expected for them. With the empty key
  // of kinds 3 and 4 the closing quote follows directly and no key parameter appears. The key a"b
  // c has to arrive as a%22b%20c, because its raw quote would end the src attribute.
  const struct {
    int kind;
    const char* key;
    const char* script;
  } kinds[] = {
      {3, "", "<script src=\"http://maps.google.co.kr/maps?file=api&amp;amp;oe=ISO-8859-1\" "},
      {4, "", "<script src=\"http://maps.google.ru/maps?file=api&amp;amp;oe=ISO-8859-1\" "},
      {2, "K3y", "<script src=\"http://maps.google.com/maps?v=2.140&amp;file=api&amp;amp;oe=ISO-8859-1&key=K3y\" "},
      {0, "a\"b c", "oe=ISO-8859-1&key=a%22b%20c\" "},
  };
  for (const auto& k : kinds) {
    GMap2PageOptions o;
    o.mapServerKind = k.kind;
    o.apiKey = Utf8ToUtf16(k.key);
    const std::string p = Write(o);
    EXPECT_NE(p.find(k.script), std::string::npos) << k.kind << "\n" << p.substr(0, 900);
    // Two booleans are compared, so the flag must be present for kind 2 and absent for the other
    // kinds in the table.
    EXPECT_EQ(p.find("    gvbChinaMap = true;\r\n") != std::string::npos, k.kind == 2) << k.kind;
  }
}

TEST_F(GMap2PageTest, RecordsAreSortedByTimeAndTheOptionsFollowTheData) {
  Fill();
  GMap2PageOptions options;
  options.currentPoiId = 7;
  options.balloonOnFocus = true;
  options.hasToolBar = false;
  const std::string page = Write(options);
  const size_t early = page.find("'name':'Early'");
  // Marker names stand in single quotes, so their apostrophes are escaped. Line names stand in
  // double quotes and have those escaped instead.
  const size_t late = page.find("'name':'Late \\'one\\''");
  ASSERT_NE(early, std::string::npos) << page;
  ASSERT_NE(late, std::string::npos) << page;
  EXPECT_LT(early, late);
  EXPECT_NE(page.find("},\r\n{"), std::string::npos) << "markers joined by \",\\r\\n\"";
  const size_t first = page.find("'name':\"First \\\"walk\\\"\"");
  const size_t second = page.find("'name':\"Second\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // The page's line records leave out the plain coordinate list; the script test reads their num
  // field instead.
  EXPECT_EQ(page.find("pathAry"), std::string::npos);
  EXPECT_EQ(page.find("playPoints"), std::string::npos);
  EXPECT_NE(page.find("'startLat':47.000000,'startLon':8.000000,'marker':null,'startMarker':null}"), std::string::npos);
  EXPECT_NE(page.find("'minLat':46.900000,'minLon':8.000000,'maxLat':47.000000,'maxLon':8.050000,"), std::string::npos);
  EXPECT_NE(page.find("    gvnCurPOIID = 7;\r\n    gvbBullonOnfocus = true;\r\n    gvoInitOption = { 'mapType':0,"),
            std::string::npos);
  // Without a toolbar the whole object becomes null. With the default options it is an object,
  // from which the script test reads funcSlideShow.
  EXPECT_NE(page.find("'tBar':null,"), std::string::npos);
  EXPECT_NE(page.find("'iconPosOpt':{'relPath':'web/js/imgctrl/images/','fileName':'locate.png','width':32,"
                      "'height':32,'anchorX':24,'anchorY':25}"),
            std::string::npos);
  // The bounds hold every marker and line; the view starts at their centre.
  EXPECT_NE(page.find("'zoomLevel':2,'startLat':47.150000,'startLon':8.300000,'minLat':46.900000,'minLon':8.000000,"
                      "'maxLat':47.400000,'maxLon':8.600000,"),
            std::string::npos)
      << page;
}

// Runs the page's script in node, which finds broken quoting or syntax that a search for text
// fragments would miss.
TEST_F(GMap2PageTest, AScriptEngineReadsThePageData) {
  if (!testing::HaveTool("node")) {
    // Where CI is "true" a missing node is a failure, so the test cannot drop out unnoticed;
    // elsewhere it is skipped.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      FAIL() << "node is needed to read the page's script";
    }
    GTEST_SKIP() << "node is not installed on this machine: test skipped";
  }
  Fill();
  const std::string page = Write(GMap2PageOptions());
  // Node has no browser window and no map library, so the names the page touches while loading are
  // declared first. GMap2 stays undefined, which makes the page's typeof test pass over GUnload, a
  // name that does not exist here either. The layout variable counts the calls of initLayout.
  std::string script =
      "var window = {};\nfunction mapMain() {}\nvar layout = 0;\nfunction initLayout() { layout++; }\n";
  const std::string blocks = testing::InlineScripts(page);
  ASSERT_FALSE(blocks.empty());
  script += blocks;
  script +=
      "console.log(gvoaMarkers.map(function (m) { return m.name + ' ' + m.isdest; }).join('|'));\n"
      "console.log(gvoaLines.map(function (l) { return l.name + ' ' + l.startLat + ' ' + l.num.length; }).join('|'));\n"
      "console.log(gvoInitOption.tBar.funcSlideShow + ' ' + gvoInitOption.iconLineOpt.anchorY + ' ' + layout + ' ' +"
      " (window.onload === mapMain));\n";
  dir_.WriteFile("check.js", script);
  int status = -1;
  // 2>&1 joins node's error messages to the output, so a syntax error appears in the failure text.
  const std::string out = testing::RunCapture("node " + (dir_ / "check.js").string() + " 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  // The middle entry stays empty because that output line contains the length of num, which the
  // test does not fix; it is checked in pieces below. In the last entry the 1 means that
  // initLayout ran once.
  const std::vector<std::string> lines = {"Early true|Late 'one' false", "", "true 28 1 true"};
  const size_t cut1 = out.find('\n');
  const size_t cut2 = out.find('\n', cut1 + 1);
  EXPECT_EQ(out.substr(0, cut1), lines[0]);
  const std::string lineText = out.substr(cut1 + 1, cut2 - cut1 - 1);
  // The page writes 47.000000, but the script holds it as a number and prints 47.
  EXPECT_EQ(lineText.rfind("First \"walk\" 47 ", 0), 0u) << lineText;
  EXPECT_NE(lineText.find("|Second 47.1 "), std::string::npos) << lineText;
  EXPECT_EQ(out.substr(cut2 + 1), lines[2] + "\n");
}

TEST_F(GMap2PageTest, ArraysAndLineRecordsOfTheProject) {
  Fill();
  WideString pois;
  BuildPoiArrayJson(f_.project(), &pois, u"photos", false, 0);
  const std::string p = Narrow(pois.str());
  EXPECT_EQ(p.front(), '[');
  EXPECT_EQ(p.back(), ']');
  EXPECT_NE(p.find("'name':'Early'"), std::string::npos);
  // This compact form joins with a bare comma, whereas the page joins its markers with a comma and
  // a line break.
  EXPECT_NE(p.find("]},{'id':"), std::string::npos) << "records joined by \",\"";
  WideString empty;
  // A null project is accepted and gives an empty array, not an empty text, so the result is still
  // usable as a script value.
  BuildPoiArrayJson(nullptr, &empty, nullptr, false, 0);
  EXPECT_EQ(empty.str(), u"[]");

  PtrList lines;
  f_.project()->ListLines(lines, nullptr, true);
  krnLine_C* second = nullptr;
  // The line is looked up by name, so the checks below do not depend on the order of the list.
  for (krnLine_C* l : lines.As<krnLine_C>()) {
    if (std::u16string_view(l->GetName()) == u"Second") {
      second = l;
    }
  }
  ASSERT_NE(second, nullptr);
  WideString record;
  ASSERT_TRUE(FormatLineJson(second, &record, false, false));
  const std::string id = std::to_string(second->GetId());
  // The id is given out by the project, so the expected text is built around it. The path holds
  // latitude before longitude. No style was set for this line, which shows as the text "null" for
  // the colour and 0 for the width.
  EXPECT_EQ(Narrow(record.str())
                .rfind("{'id':" + id +
                           ",'name':\"Second\",'pathAry':[[47.100000,8.100000],[47.200000,8.200000]],"
                           "'color':\"null\",'width':0,",
                       0),
            0u)
      << Narrow(record.str());
  EXPECT_NE(Narrow(record.str())
                .find("'minLat':47.100000,'minLon':8.100000,'maxLat':47.200000,'maxLon':8.200000,"
                      "'startLat':47.100000,'startLon':8.100000,'endLat':47.200000,'endLon':8.200000,"
                      "'marker':null,'startMarker':null}"),
            std::string::npos)
      << Narrow(record.str());
  // The last argument exchanges the plain pathAry for the num and lev texts. The same string is
  // passed again, so the missing pathAry below also proves that the call replaces the content
  // instead of appending to it.
  ASSERT_TRUE(FormatLineJson(second, &record, false, true));
  EXPECT_NE(Narrow(record.str()).find("'num':\""), std::string::npos);
  EXPECT_NE(Narrow(record.str()).find("'lev':\""), std::string::npos);
  EXPECT_EQ(Narrow(record.str()).find("pathAry"), std::string::npos);

  WideString all;
  BuildLineArrayJson(f_.project(), &all, false, false);
  const std::string a = Narrow(all.str());
  EXPECT_EQ(a.front(), '[');
  EXPECT_EQ(a.back(), ']');
  EXPECT_NE(a.find("'startMarker':null},{'id':"), std::string::npos) << a;
}

TEST_F(GMap2PageTest, PointListBreaksEveryHundredPoints) {
  std::vector<GeoPoint> points;
  // 201 points make two full rows of 100 and a third with a single point, which covers both breaks
  // and the end. Longitudes run from 8.000 to 8.200 in steps of 0.001.
  for (int i = 0; i < 201; ++i) {
    points.emplace_back(8.0 + i * 0.001, 47.0, 400);
  }
  krnLine_C* line = MakeTimedLine(f_, u"Long", points, kMorning, 1);
  GMap2PageWriter writer;
  writer.AppendPointList(line, false);
  // The writer collects text over several calls, so this second list has to be set off from the
  // first by a comma and a line break.
  writer.AppendPointList(line, false);
  const std::string text = Narrow(writer.Text().View());
  EXPECT_EQ(text.rfind("      [\r\n        new GLatLng(47.000000,8.000000), new GLatLng(47.000000,8.001000)", 0), 0u);
  // 8.099 is the hundredth point, index 99, and closes the first row; 8.100 opens the next.
  EXPECT_NE(text.find(", new GLatLng(47.000000,8.099000),\r\n        new GLatLng(47.000000,8.100000), "),
            std::string::npos);
  EXPECT_NE(text.find("new GLatLng(47.000000,8.200000)\r\n      ],\r\n      [\r\n"), std::string::npos);
  // The nine characters are the line break, six spaces and the bracket, so no comma follows the
  // last list.
  EXPECT_EQ(text.substr(text.size() - 9), "\r\n      ]");
}

TEST_F(GMap2PageTest, LyteboxDescriptionLinksThePictures) {
  PoiBuilder poi(f_);
  krnPOI_C* p = poi.Poi(u"Gallery", 8.0, 47.0);
  // The description is written with script-string escapes: the apostrophe comes out as \' and the
  // opening angle bracket as \x3C, while the closing one stays as it is.
  poi.Note(p, u"it's <b>");
  FileD* a = poi.Photo(p, u"/pics/a.jpg", u"Lake");
  // With an empty caption the second picture is followed by its line break alone.
  FileD* b = poi.Photo(p, u"/pics/b.jpg", u"");
  WideString withFolder;
  // With a folder given, links lead to p plus the file's id inside that folder, not to the
  // original name, so the expected text needs the ids of both records.
  FormatPointDescriptionLytebox(p, u"web", &withFolder);
  const std::string ida = std::to_string(a->GetId());
  const std::string idb = std::to_string(b->GetId());
  EXPECT_EQ(Narrow(withFolder.str()), "it\\'s \\x3Cb> <br /><br /><a href='web/p" + ida +
                                          ".jpg' rel='lyteshow[Halvex]' title='title' ><img src=\"web/p" + ida +
                                          ".jpg\" /></a><br />Lake<br /><a href='web/p" + idb +
                                          ".jpg' rel='lyteshow[Halvex]' title='title' ><img src=\"web/p" + idb +
                                          ".jpg\" /></a><br />");
  WideString bare;
  // A null folder switches the links to the pictures' own paths and shows the first picture at a
  // width of 240.
  FormatPointDescriptionLytebox(p, nullptr, &bare);
  EXPECT_NE(Narrow(bare.str())
                .find("<img src='/pics/a.jpg' border='0' width='240' /></a><br />Lake<br /><br /><a "
                      "href='/pics/b.jpg'"),
            std::string::npos)
      << Narrow(bare.str());
}

TEST(ColonRecord6, ReadsSixPartsOrNothing) {
  ColonRecord6 r;
  // Here a and b are whole numbers that may be negative, and c and d take fractions with a point.
  ASSERT_TRUE(r.Parse(u"12:-3:47.25:8.5:0:true"));
  EXPECT_EQ(r.a, 12);
  EXPECT_EQ(r.b, -3);
  EXPECT_DOUBLE_EQ(r.c, 47.25);
  EXPECT_DOUBLE_EQ(r.d, 8.5);
  EXPECT_EQ(r.e, 0);
  EXPECT_TRUE(r.f);
  // A last part other than true still makes a complete record; it only turns f to false.
  ASSERT_TRUE(r.Parse(u"1:2:3:4:5:yes"));
  EXPECT_FALSE(r.f);
  // These are a wrong number of parts, an empty part at the start, in the middle or at the end, a
  // fraction in a, a decimal comma in c and a letter in place of a number. One bad part fails the
  // whole record.
  for (const char16_t* bad : {u"", u"1:2:3:4:5", u"1:2:3:4:5:true:7", u":2:3:4:5:true", u"1:2::4:5:true", u"1:2:3:4:5:",
                              u"1.5:2:3:4:5:true", u"1:2:3,5:4:5:true", u"x:2:3:4:5:true"}) {
    ColonRecord6 keep;
    // A parser that stored its fields one by one would already have put 1 here before reaching the
    // bad part in several of these texts.
    keep.a = 99;
    EXPECT_FALSE(keep.Parse(bad)) << Narrow(bad);
    EXPECT_EQ(keep.a, 99) << "unchanged on failure";
  }
}

}  // namespace
}  // namespace btd
