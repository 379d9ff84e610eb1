// The web-map page file: its frame, include sets, record lists, golden bytes and the script data as
// a script engine reads it.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/JsonValue.h"
#include "base/PtrList.h"
#include "fakes/ExternalTool.h"
#include "fakes/GoldenFile.h"
#include "fakes/PoiBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestPaths.h"
#include "fakes/TimedTrackBuilder.h"
#include "store/VStyle.h"
#include "web/WebTestUtil.h"
#include "web/krnProjExportHtml_C.h"

namespace btd {
namespace {

using testing::MakeTimedLine;

constexpr int64_t kExportMorning = 1262332800;  // 2010-01-01 08:00:00 UTC
constexpr int64_t kEvening = 1262368800;        // 2010-01-01 18:00:00 UTC

const char kFrameHead[] =
    "\xEF\xBB\xBF"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"  "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n"
    "<!-- saved from url=(0014)about:internet -->\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>\r\n"
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=11,chrome=1\">\r\n"
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\">\r\n"
    "<title></title>\r\n";

std::string ExportReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// UTF-16LE bytes with the byte-order mark of an ASCII text.
std::string Utf16LeFile(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

class PageExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.Open());
    ASSERT_TRUE(dir_.ok());
    options_.kind = 2;
    options_.path = WideString(dir_.Wide("preview.htm"));
    options_.second = u"http://app/KRN";
  }

  std::string Write(krnProjExportHtml_C& page) {
    EXPECT_TRUE(page.Export());
    return dir_.ReadFile("preview.htm");
  }

  // Two POIs (one the map cannot place), three tracks given latest first and one without points,
  // two head scripts, a style sheet, an embedded script, variables and body HTML.
  void BuildSmallProject(krnProjExportHtml_C** out) {
    builder_ = std::make_unique<testing::PoiBuilder>(f_);
    krnPOI_C* summit = builder_->Poi(u"Summit \"top\"", 8.55, 47.35, builder_->dest());
    testing::PoiBuilder::SetTime(summit, kExportMorning + 65);
    builder_->Note(summit, u"view & sun");
    builder_->Photo(summit, u"/photos/north.jpg", u"north");
    krnPOI_C* lost = builder_->Poi(u"Lost", 0, 0);
    markers_.AddTail(summit);
    markers_.AddTail(lost);

    krnLine_C* evening = MakeTimedLine(
        f_, u"Evening", {GeoPoint(8.6, 47.4, 500), GeoPoint(8.61, 47.405, 510), GeoPoint(8.62, 47.42, 520)}, kEvening,
        60);
    krnLine_C* morning = MakeTimedLine(f_, u"Morning </walk>", {GeoPoint(8.5, 47.3, 400), GeoPoint(8.502, 47.301, 410)},
                                       kExportMorning, 100);
    VStyle* style = CreateOwnStyle(f_.project(), morning);
    style->SetFillColour(255, 0, 16, 255);
    style->StoreWidth(3);
    krnLine_C* empty = CreateLine(f_.project(), u"Empty", f_.lineType(), nullptr, nullptr);
    lines_.AddTail(evening);
    lines_.AddTail(empty);
    lines_.AddTail(morning);

    dir_.WriteFile("init.js", Utf16LeFile("var gvoMapServer = '';\r\n"));
    page_ = std::make_unique<krnProjExportHtml_C>(&options_, &lines_, &markers_, nullptr);
    HtmlIncludeSet& head = page_->GetHeadIncludes();
    head.AddScript(WideString(dir_.Wide("init.js")), true);
    head.AddScript(u"http://app/KRN/web/js/map.js", false);
    head.AddStyleSheet(u"http://app/KRN/web/css/map.css", false);
    auto option = std::make_unique<JsonValue>();
    option->SetObject();
    option->Insert(u"zoomLevel", new JsonValue(JsonValue::JsonValueFromInt(2)));
    option->Insert(u"sBar", new JsonValue(JsonValue::JsonValueFromInt(0)));
    option->GetMember(u"sBar")->SetBool(0);
    option->Insert(u"name", new JsonValue(JsonValue::JsonValueFromText(u"x")));
    head.AddVariable(u"gvoInitOption", std::move(option));
    head.AddStatement(u"gvsProductPath = 'http://app/KRN/';");
    head.AddStatement(u"window.onload = mapMain;");
    HtmlIncludeSet& body = page_->GetBodyIncludes();
    body.AddStatement(u"initLayout();");
    body.AppendRawHtml(u"<div id='gMap' style='width:100%; height:100%'></div>\n");
    *out = page_.get();
  }

  // The page with the scratch folder's path replaced by @DIR@.
  std::string WriteSmallProject() {
    krnProjExportHtml_C* page = nullptr;
    BuildSmallProject(&page);
    return ExportReplaceAll(Write(*page), dir_.path().string() + "/", "@DIR@/");
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture f_;
  testing::ScratchFolder dir_;
  ExportOptions options_;
  PtrList lines_;
  PtrList markers_;
  std::unique_ptr<testing::PoiBuilder> builder_;
  std::unique_ptr<krnProjExportHtml_C> page_;
};

TEST_F(PageExportTest, AnEmptyPage) {
  krnProjExportHtml_C page(&options_, &lines_, &markers_, nullptr);
  EXPECT_EQ(page.BuildMarkerArray(), nullptr);
  EXPECT_EQ(page.BuildLineArray(), nullptr);
  EXPECT_EQ(Write(page), std::string(kFrameHead) +
                             "<script type=\"text/javascript\">\r\n"
                             "//<![CDATA[\r\n"
                             "var gvoaMarkers = [];\r\n"
                             "var gvoaLines = [];\r\n"
                             "//]]>\r\n"
                             "</script>\r\n"
                             "</head>\r\n"
                             "<body>\r\n"
                             "</body>\r\n");
}

TEST_F(PageExportTest, IncludeForms) {
  dir_.WriteFile("lines.css", Utf16LeFile("a { }\r\n\r\nb { }\n"));
  dir_.WriteFile("utf8.js", "\xEF\xBB\xBFvar a;\n");
  const std::string d = dir_.path().string();
  krnProjExportHtml_C page(&options_, &lines_, &markers_, nullptr);
  HtmlIncludeSet& head = page.GetHeadIncludes();
  head.AddStyleSheet(u"http://h/a.css", false);
  head.AddStyleSheet(WideString(dir_.Wide("lines.css")), true);
  head.AddScript(WideString(dir_.Wide("utf8.js")), true);
  head.AddScript(WideString(dir_.Wide("missing.js")), true);
  head.AddScript(u"http://h/b.js", false);
  head.AddStatement(u"var raw = 1;");
  auto list = std::make_unique<JsonValue>();
  list->SetArray();
  list->Append(new JsonValue(JsonValue::JsonValueFromText(u"it's")));
  const std::string listText = testing::Narrow(list->ToText(u"null", true));
  head.AddVariable(u"gvList", std::move(list));
  HtmlIncludeSet& body = page.GetBodyIncludes();
  body.AddStyleSheet(u"http://h/body.css", false);
  body.AddScript(u"http://h/body.js", false);
  body.SetRawHtml(u"<p>end</p>\n");
  EXPECT_EQ(Write(page), std::string(kFrameHead) +
                             "<style type=\"text/css\">  \r\n"
                             "\t@import url(\"http://h/a.css\"); \r\n"
                             "</style> \r\n"
                             "<!-- embedded CSS file from \"" +
                             d +
                             "/lines.css\" -->\r\n"
                             "<!-- START HERE -->\r\n"
                             "<style type=\"text/css\">  \r\n"
                             "a { }\r\rb { }"
                             "</style> \r\n"
                             "<!-- END HERE -->\r\n"
                             "<!-- embedded JSS file from \"" +
                             d +
                             "/utf8.js\" -->\r\n"
                             "<!-- START HERE -->\r\n"
                             "<script  type=\"text/javascript\">\r\n"
                             "<!-- can not open file! -->\r\n"
                             "</script>\r\n"
                             "<!-- END HERE -->\r\n"
                             "<!-- embedded JSS file from \"" +
                             d +
                             "/missing.js\" -->\r\n"
                             "<!-- START HERE -->\r\n"
                             "<script  type=\"text/javascript\">\r\n"
                             "<!-- can not open file! -->\r\n"
                             "</script>\r\n"
                             "<!-- END HERE -->\r\n"
                             "<script src=\"http://h/b.js\" type=\"text/javascript\"></script>\r\n"
                             "<script type=\"text/javascript\">\r\n"
                             "//<![CDATA[\r\n"
                             "var gvoaMarkers = [];\r\n"
                             "var gvoaLines = [];\r\n"
                             "var raw = 1;\n"
                             "gvList = " +
                             listText +
                             ";\n"
                             "//]]>\r\n"
                             "</script>\r\n"
                             "</head>\r\n"
                             "<body>\r\n"
                             "<style type=\"text/css\">  \r\n"
                             "\t@import url(\"http://h/body.css\"); \r\n"
                             "</style> \r\n"
                             "<script src=\"http://h/body.js\" type=\"text/javascript\"></script>\r\n"
                             "<p>end</p>\n"
                             "</body>\r\n");
  // Clearing empties every list and the raw HTML.
  body.Clear();
  EXPECT_TRUE(body.GetStyleSheets().empty());
  EXPECT_TRUE(body.GetScripts().empty());
  EXPECT_TRUE(body.GetVariables().empty());
  EXPECT_TRUE(body.GetRawHtml().IsEmpty());
}

TEST_F(PageExportTest, LinesSortByStartTimeAndRecordsKeepTheirPlaceForCommas) {
  krnLine_C* late = MakeTimedLine(f_, u"late", {GeoPoint(8, 47, 0), GeoPoint(8.1, 47.1, 0)}, kEvening, 60);
  krnLine_C* untimed = MakeTimedLine(f_, u"untimed", {GeoPoint(9, 47, 0), GeoPoint(9.1, 47.1, 0)}, 0, 0, false);
  krnLine_C* early = MakeTimedLine(f_, u"early", {GeoPoint(7, 47, 0), GeoPoint(7.1, 47.1, 0)}, kExportMorning, 60);
  krnLine_C* nowhere = MakeTimedLine(f_, u"nowhere", {GeoPoint(0, 0, 0), GeoPoint(0, 0, 0)}, kExportMorning + 600, 60);
  lines_.AddTail(untimed);
  lines_.AddTail(late);
  lines_.AddTail(nowhere);
  lines_.AddTail(early);
  krnProjExportHtml_C page(&options_, &lines_, &markers_, nullptr);
  krnLine_C** sorted = page.BuildLineArray();
  ASSERT_NE(sorted, nullptr);
  std::vector<krnLine_C*> order;
  for (krnLine_C** l = sorted; *l; ++l) {
    order.push_back(*l);
  }
  EXPECT_EQ(order, (std::vector<krnLine_C*>{early, nowhere, late, untimed}));

  const std::string text = Write(page);
  const size_t from = text.find("var gvoaLines = [");
  const size_t to = text.find("];\r\n", from);
  const std::string list = text.substr(from, to - from);
  // Each line with a first point opens with CR LF; the one at (0, 0) gives no record but its CR LF.
  const size_t e = list.find("\r\n{'id':" + std::to_string(early->GetId()) + ",'name':\"early\"");
  const size_t n = list.find("},\r\n\r\n{'id':" + std::to_string(late->GetId()) + ",'name':\"late\"");
  const size_t u = list.find("},\r\n{'id':" + std::to_string(untimed->GetId()) + ",'name':\"untimed\"");
  EXPECT_NE(e, std::string::npos) << list;
  EXPECT_NE(n, std::string::npos) << list;
  EXPECT_NE(u, std::string::npos) << list;
  EXPECT_LT(e, n);
  EXPECT_LT(n, u);
  EXPECT_EQ(list.substr(list.size() - 1), "}");
}

TEST_F(PageExportTest, AnUnwritablePathIsAFailure) {
  options_.path = WideString(dir_.Wide("no/such/folder/preview.htm"));
  krnProjExportHtml_C page(&options_, &lines_, &markers_, nullptr);
  EXPECT_FALSE(page.Export());
}

std::string ReadGolden() {
  const std::filesystem::path golden = std::filesystem::path(testing::TestSourcePath("web/fixtures/small_page.htm"));
  std::ifstream in(golden, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(PageExportTest, GoldenBytesOfASmallProject) {
  EXPECT_TRUE(testing::MatchesGoldenFile(WriteSmallProject(), testing::TestSourcePath("web/fixtures/small_page.htm")));
}

TEST_F(PageExportTest, TheSameBytesUnderACommaDecimalLocale) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  const std::string german = WriteSmallProject();
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(german, ReadGolden());
  EXPECT_NE(german.find("'lat':47.350000,'lon':8.550000,"), std::string::npos);
}

TEST_F(PageExportTest, AScriptEngineReadsTheData) {
  if (!testing::HaveTool("node")) {
    GTEST_SKIP() << "node is not installed";
  }
  WriteSmallProject();
  // Every inline script block of the page, with stubs for what the map scripts would bring.
  const std::string page = dir_.ReadFile("preview.htm");
  std::string script =
      "var window = {};\n"
      "function mapMain() {}\n"
      "var layoutCalls = 0;\n"
      "function initLayout() { layoutCalls++; }\n";
  const std::string blocks = testing::InlineScripts(page);
  ASSERT_FALSE(blocks.empty());
  script += blocks;
  script +=
      "var out = [];\n"
      "out.push('markers ' + gvoaMarkers.length + ' ' + gvoaMarkers[0].name + ' ' + gvoaMarkers[0].isdest + ' '"
      " + gvoaMarkers[0].UTC.join('-') + ' ' + gvoaMarkers[0].photos.length);\n"
      "out.push('memo ' + gvoaMarkers[0].memo);\n"
      "gvoaLines.forEach(function (l) {\n"
      "  var p = l.pathAry, first = p[0], last = p[p.length - 1];\n"
      "  var bounds = l.minLat === first[0] && l.minLon === first[1] && l.maxLat === last[0] && l.maxLon === last[1];\n"
      "  var ends = l.startLat === first[0] && l.startLon === first[1] && l.endLat === last[0] &&"
      " l.endLon === last[1];\n"
      "  var play = l.playPoints;\n"
      "  out.push('line ' + l.name + ' play ' + play.length + ' bounds ' + bounds + ' ends ' + ends + ' from ' +"
      " (play[0][0] === first[0]) + ' to ' + (play[play.length - 1][1] === last[1]) + ' ' + l.color);\n"
      "});\n"
      "out.push('option ' + gvoInitOption.zoomLevel + ' ' + gvsProductPath + ' ' + (window.onload === mapMain) +"
      " ' ' + layoutCalls + ' ' + gvoMapServer);\n"
      "console.log(out.join('\\n'));\n";
  dir_.WriteFile("check.js", script);
  int status = -1;
  const std::string out = testing::RunCapture("node " + (dir_ / "check.js").string() + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "markers 1 Summit \"top\" true 2010-1-1-8-1-5 1\n"
            "memo view &amp; sun <br />\n"
            "line Morning </walk> play 100 bounds true ends true from true to true #ff0010\n"
            "line Evening play 100 bounds true ends true from true to true null\n"
            "option 2 http://app/KRN/ true 1 \n");
}

}  // namespace
}  // namespace btd
