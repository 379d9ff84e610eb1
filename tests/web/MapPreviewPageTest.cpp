// The assembled web-map page: its head and body as written, the map-server script files, and the page
// run in headless Chromium with a stand-in for the map script that records what the page hands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/CRegistry.h"
#include "base/Format.h"
#include "base/JsonReader.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "base/ProgramResources.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/ExternalTool.h"
#include "fakes/PoiBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestPaths.h"
#include "fakes/TimedTrackBuilder.h"
#include "platform/Prompter.h"
#include "platform/RasterImage.h"
#include "platform/UiText.h"
#include "store/FileD.h"
#include "store/ProjectMgr.h"
#include "web/CPhotoManager.h"
#include "web/MapPreviewPage.h"
#include "web/PhotoTestUtil.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::MakeTimedLine;
using testing::Narrow;
using testing::PoiBuilder;
using testing::ScratchFolder;

// Writes complete map pages into scratch folders and checks them in three ways: as text, as a set
// of files the page refers to, and by running the page in headless Chromium. The fixture points
// the process-wide project manager, resource fallback folder and web host at test values, and
// Assemble then writes preview.htm and reads it back. A page gets its data from the manager's
// project and the photo manager, so tracks, POIs, photos and options must be in place before
// Assemble is called. In the browser test a small script takes the place of the map script and
// records what the page hands over; a Python reader turns that record into lines to compare.
constexpr int64_t kPreviewMorning = 1262332800;  // 2010-01-01 08:00:00 UTC
// The address that follows from the host set in SetUp. It has no trailing slash; the tests add one
// where the page has it.
const char kBase[] = "https://webapp.test/KRN/webApp/V1/WQO_prj";

// Stores a map option the way the program reads it. An ASSERT in here leaves this function only,
// so the calling test goes on after a failure.
void SetOption(const char16_t* name, const char16_t* value) {
  CRegistry reg(RegCreate);
  ASSERT_TRUE(reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
  ASSERT_TRUE(reg[name]->SetString(value));
}

// Counts matches that do not overlap. The searched text must not be empty: the position would then
// never advance.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) {
    ++n;
  }
  return n;
}

std::string PreviewReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Continues behind the inserted text, so a replacement that contains the searched text is not
  // replaced again. Quote needs this, since its replacement for a quote has quotes in it. An empty
  // search text would never come to an end.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

class MapPreviewPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.Open());
    // Fixes the host part of every web address in the page, which is what makes kBase valid for
    // the comparisons.
    ASSERT_TRUE(SetWebAppHost(u"webapp.test"));
    mgr_ = GetProjectMgr();
    // The old values are kept before anything is overwritten, because the manager outlives the
    // fixture and later tests in the process use it too.
    savedProject_ = mgr_->project;
    savedRoot_ = mgr_->dataRoot;
    mgr_->project = f_.project();
    // The map-server script files are written to this folder.
    mgr_->dataRoot = WideString(std::u16string_view(data_.Wide("")));
    // Run as from the build tree: nothing beside the program, the resources in the source tree.
    savedProgram_ = mgr_->programFolder;
    savedFallback_ = GetResourceFallbackFolder();
    mgr_->programFolder = WideString(std::u16string_view(program_.Wide("")));
    SetResourceFallbackFolder(WidePath(std::filesystem::path(testing::SourcePath("res"))));
  }
  void TearDown() override {
    // The photo manager is one instance for the process. Photos left in it would add two image
    // tags each to the next page and break the count of 21.
    CPhotoManager::Instance().Clear();
    mgr_->project = savedProject_;
    mgr_->dataRoot = savedRoot_;
    mgr_->programFolder = savedProgram_;
    SetResourceFallbackFolder(savedFallback_);
  }

  // A landscape JPEG photo and a TIFF photo turned a quarter (orientation 6) in the photo manager.
  void AddPhotos() {
    testing::WritePhoto(photos_ / "small.jpg", kPreviewMorning + 300);
    // Stored as 300 x 200 with a quarter turn, so the upright picture must be 200 x 300.
    ASSERT_TRUE(testing::WriteTiffPhoto(photos_ / "turned.tif", 300, 200, 6, "2010:01:01 08:30:00"));
    CPhotoManager& photos = CPhotoManager::Instance();
    ASSERT_NE(photos.AddPhotoFile(WidePath(photos_ / "small.jpg")), nullptr);
    ASSERT_NE(photos.AddPhotoFile(WidePath(photos_ / "turned.tif")), nullptr);
  }

  // The page written into the page folder, as bytes.
  std::string Assemble(PtrList* tracks) {
    const WideString folder(std::u16string_view(page_.Wide("")));
    const WideString path(std::u16string_view(page_.Wide("preview.htm")));
    // EXPECT and not ASSERT, since a fatal check cannot be used in a function that returns a
    // value. After a failure the tests still get whatever was written.
    EXPECT_TRUE(AssembleMapPreviewPage(folder, path, tracks, nullptr, nullptr));
    return page_.ReadFile("preview.htm");
  }

  // Members are destroyed in reverse order, so the settings root, declared first, outlives the
  // project and the folders.
  TempSettingsRoot settings_;
  testing::ProjectFixture f_;
  ScratchFolder data_;
  ScratchFolder page_;
  ScratchFolder program_;
  ScratchFolder photos_;
  ProjectMgr* mgr_ = nullptr;
  krnProject_C* savedProject_ = nullptr;
  WideString savedRoot_;
  WideString savedProgram_;
  std::u16string savedFallback_;
};

// Every src='...' of the page, in order.
std::vector<std::string> ImageSources(const std::string& page) {
  std::vector<std::string> out;
  const std::string open = "src='";
  for (size_t at = 0; (at = page.find(open, at)) != std::string::npos;) {
    at += open.size();
    const size_t end = page.find('\'', at);
    out.push_back(page.substr(at, end - at));
    at = end;
  }
  return out;
}

TEST_F(MapPreviewPageTest, EmptyProjectGetsTheWorldViewAndTheFixedIncludes) {
  PtrList none;
  const std::string page = Assemble(&none);
  EXPECT_NE(page.find("var gvoaMarkers = [];\r\nvar gvoaLines = [];\r\n"), std::string::npos);
  const std::string base = kBase;
  // Compared as one string, so the order of the includes counts as well: the server script is
  // embedded first and the map script comes last. The name GMapV3InitFile0.js needs the process's
  // file counter at 0, so a page assembled earlier in the same process would change it.
  const std::string want =
      "<style type=\"text/css\">  \r\n\t@import url(\"" + base +
      "/web/js/imgctrl/lytebox_preview.css\"); \r\n</style> \r\n"
      "<style type=\"text/css\">  \r\n\t@import url(\"" +
      base +
      "/web/slider/css/luna/luna.css\"); \r\n</style> \r\n"
      "<style type=\"text/css\">  \r\n\t@import url(\"" +
      base +
      "/web/css/gmapviewV3.css\"); \r\n</style> \r\n"
      "<!-- embedded JSS file from \"" +
      Narrow(data_.Wide("GMapV3InitFile0.js")) +
      "\" -->\r\n"
      "<!-- START HERE -->\r\n<script  type=\"text/javascript\">\r\nvar gvoMapServer = '';</script>\r\n"
      "<!-- END HERE -->\r\n"
      "<script src=\"" +
      base +
      "/web/js/gmap/stbl/EN.js\" type=\"text/javascript\"></script>\r\n"
      "<script src=\"" +
      base +
      "/web/js/imgctrl/lytebox.js\" type=\"text/javascript\"></script>\r\n"
      "<script src=\"" +
      base +
      "/web/slider/js/range.js\" type=\"text/javascript\"></script>\r\n"
      "<script src=\"" +
      base +
      "/web/slider/js/timer.js\" type=\"text/javascript\"></script>\r\n"
      "<script src=\"" +
      base +
      "/web/slider/js/slider.js\" type=\"text/javascript\"></script>\r\n"
      "<script src=\"" +
      base + "/web/js/gmapV3/gmapviewV3.js\" type=\"text/javascript\"></script>\r\n";
  EXPECT_NE(page.find(want), std::string::npos) << page;
  // gvoInitOption as a JSON reader sees it.
  const size_t at = page.find("gvoInitOption = ");
  ASSERT_NE(at, std::string::npos);
  const size_t stop = page.find(";\n", at);
  // "gvoInitOption = " is 16 characters long, so the text starts at the brace; the length leaves
  // out the closing semicolon.
  const std::string json = page.substr(at + 16, stop - at - 16);
  JsonReader reader;
  std::unique_ptr<JsonValue> init = reader.ParseNarrow(json.data(), json.size());
  // The members are looked at only after the reader has reported no error.
  ASSERT_EQ(reader.GetErrorCount(), 0) << json;
  ASSERT_EQ(init->GetType(), kJsonObject);
  // The fallback of -1 is none of the expected values, so a member that holds no number fails
  // instead of passing by chance.
  auto number = [&](const char16_t* key) { return init->GetMember(key)->GetDouble(-1); };
  auto type = [&](const char16_t* key) { return init->GetMember(key)->GetType(); };
  EXPECT_EQ(init->GetMember(u"zoomLevel")->GetInt64(-1), 2);
  EXPECT_EQ(type(u"zoomLevel"), kJsonInt64);
  EXPECT_EQ(init->GetMember(u"startLat")->GetInt64(-1), 45);
  EXPECT_EQ(init->GetMember(u"startLon")->GetInt64(-1), 10);
  // A project without points has no extent, and all four bounds keep -5000.0, a position the
  // page's filter refuses. They must be written as doubles although the value is whole, while the
  // zoom level is written as an integer.
  for (const char16_t* key : {u"minLon", u"minLat", u"maxLat", u"maxLon"}) {
    EXPECT_EQ(type(key), kJsonDouble);
    EXPECT_EQ(number(key), -5000.0);
  }
  EXPECT_EQ(init->GetMember(u"mapType")->GetInt64(-1), 0);
  // The exact number of options: adding one to the page means changing this number and checking
  // the new member here.
  EXPECT_EQ(init->GetObject()->size(), 18u);
  // A file name that is not a string becomes an empty text, which fails the comparison below
  // without a null being dereferenced.
  const std::u16string iconPos = init->GetMember(u"iconPosOpt")->GetMember(u"fileName")->GetString()
                                     ? *init->GetMember(u"iconPosOpt")->GetMember(u"fileName")->GetString()
                                     : u"";
  EXPECT_EQ(iconPos, u"locate.png");
  EXPECT_EQ(init->GetMember(u"iconLineOpt")->GetMember(u"anchorY")->GetInt64(-1), 28);
  EXPECT_EQ(init->GetMember(u"iconMinimapPoiOpt")->GetMember(u"width")->GetInt64(-1), 16);
  EXPECT_EQ(init->GetMember(u"tBar")->GetMember(u"funcSlideShow")->ToText(u"", true), u"true");
  EXPECT_EQ(init->GetMember(u"poiCmd")->GetMember(u"funcEdit")->ToText(u"", true), u"false");
  EXPECT_EQ(init->GetMember(u"ie6Mht")->ToText(u"", true), u"true");
  EXPECT_EQ(init->GetMember(u"sBar")->ToText(u"", true), u"false");
  // Pins the order in which the page starts: the variables come first, mapMain is left for the
  // load event, and initLayout runs as the body is read, before the map element.
  const std::string vars = "gvsProductPath = '" + base +
                           "/';\ngvnPoiType = 9;\ngvnLineType = 11;\ngApJsCtrl = false;\n"
                           "window.onload = mapMain;\n//]]>\r\n</script>\r\n</head>\r\n<body>\r\n"
                           "<script type=\"text/javascript\">\r\n//<![CDATA[\r\ninitLayout();\n//]]>\r\n</script>\r\n"
                           "<div id='gMap' style='width:100%; height:100%'></div>\n<img style='display:none;' src='" +
                           base + "/web/js/imgctrl/images/add_poi.png'>\n";
  EXPECT_NE(page.find(vars), std::string::npos) << page;
  // With the option off the flag is left out altogether, not written as false.
  EXPECT_EQ(page.find("gvbChinaMap"), std::string::npos);
  EXPECT_EQ(Count(page, "<img"), 21u) << "the map pictures only: no photos";
  EXPECT_TRUE(page_.Exists("webapp")) << "the page's own resource folder";
}

TEST_F(MapPreviewPageTest, EveryPictureThePageNamesIsInThePageFolder) {
  AddPhotos();
  PtrList none;
  const std::string page = Assemble(&none);
  const std::vector<std::string> sources = ImageSources(page);
  // Two photos with two tags each, so 21 + 4 = 25 pictures.
  EXPECT_EQ(sources.size(), 21u + 2 * 2) << "the map's pictures, then a thumbnail and a picture per photo";
  // The page names its resources through the web application's address; their copies lie in the
  // page's own folder under the same paths.
  const std::string base = kBase;
  const std::filesystem::path folder = page_ / "webapp";
  for (const std::string& src : sources) {
    // Fatal, because the next line cuts the base off by its length and would give a wrong path for
    // any other address.
    ASSERT_EQ(src.rfind(base + "/", 0), 0u) << src;
    // The extra 1 drops the slash; with it the rest would count as an absolute path and replace
    // the folder.
    const std::filesystem::path file = folder / src.substr(base.size() + 1);
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << src;
    const bool png = file.extension() == ".png";
    RasterImage picture;
    ASSERT_TRUE(png ? picture.Load(file, kImageTypePng) : picture.LoadJpegStrict(file)) << src;
    const std::string name = file.filename().string();
    if (!png) {
      // Photos: thumbnails fitted into 160, pictures into 480.
      EXPECT_LE(std::max(picture.GetWidth(), picture.GetHeight()), name[0] == 't' ? 160 : 480) << src;
    }
  }
  // The turned TIFF: its page picture and thumbnail are upright JPEGs.
  const std::vector<CPhoto*> list = CPhotoManager::Instance().GetPhotoList();
  ASSERT_EQ(list.size(), 2u);
  // Chosen by its extension, so the test does not depend on the order of the list.
  const CPhoto* tiff = list[0]->GetPath().find(u".tif") != std::u16string::npos ? list[0] : list[1];
  const std::string id = std::to_string(tiff->GetFile()->GetId());
  RasterImage picture, thumb;
  ASSERT_TRUE(picture.LoadJpegStrict(folder / ("p" + id + ".jpg")));
  // Width and height have changed places, and since 300 fits into 480 the picture keeps its size.
  EXPECT_EQ(picture.GetWidth(), 200);
  EXPECT_EQ(picture.GetHeight(), 300);
  ASSERT_TRUE(thumb.LoadJpegStrict(folder / ("t" + id + ".jpg")));
  // The longer side goes from 300 to 160, so the width is 200 * 160 / 300 = 106.67, cut to 106.
  EXPECT_EQ(thumb.GetWidth(), 106);
  EXPECT_EQ(thumb.GetHeight(), 160);
  // The map's scripts came along: the language script of the page among them.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "web/js/gmap/stbl/EN.js"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "images/locate.png"));
}

TEST_F(MapPreviewPageTest, MapOptionsSetTheServerScriptAndTheChinaFlag) {
  // Both options are set to show that they act on different things: the Korean one chooses the
  // server text, and the Chinese one adds a flag among the page's variables. They have to be
  // stored before the page is assembled.
  SetOption(u"UseKoreaGoogleMap", u"1");
  SetOption(u"UseChinaGoogleMap", u"1");
  PtrList none;
  const std::string page = Assemble(&none);
  EXPECT_NE(page.find("<script  type=\"text/javascript\">\r\nvar gvoMapServer = 'E_MAP_GOOGLE_KR';</script>"),
            std::string::npos);
  EXPECT_NE(page.find("gvnLineType = 11;\ngvbChinaMap = true;\ngApJsCtrl = false;\n"), std::string::npos);
}

TEST_F(MapPreviewPageTest, ServerScriptFilesTakeFiveNamesInTurnAsUtf16Text) {
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    const WideString path = WriteMapServerScript(WideString(std::u16string_view(data_.Wide(""))));
    names.push_back(std::filesystem::path(Narrow(path.str())).filename().string());
  }
  // The counter is the process's: the first name depends on the pages written before.
  const int first = names[0][14] - '0';
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(names[i], "GMapV3InitFile" + std::to_string((first + i) % 5) + ".js");
  }
  EXPECT_EQ(names[5], names[0]);
  const std::string want = "var gvoMapServer = '';\n";
  // The byte order mark of little-endian UTF-16. Each ASCII character then takes two bytes, its
  // code followed by zero.
  std::string utf16 = "\xFF\xFE";
  for (char c : want) {
    utf16 += c;
    utf16 += '\0';
  }
  // The first and the sixth call wrote this same file, so an exact match also shows that the later
  // write replaced the earlier text.
  EXPECT_EQ(data_.ReadFile(names[0]), utf16);
}

// Records the message boxes in place of the user.
class RecordingPrompter : public Prompter {
 public:
  // Installs itself and remembers the prompter before it, which the destructor puts back. Nested
  // recorders must therefore end in the reverse order of their creation.
  RecordingPrompter() : previous_(SetPrompter(this)) {}
  ~RecordingPrompter() override { SetPrompter(previous_); }
  int MessageBox(const MessageBoxRequest& request) override {
    messages.push_back(request);
    // Answers as if the user had pressed OK, so the code under test carries on without waiting.
    return IDOK;
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult*) override { return false; }
  std::vector<MessageBoxRequest> messages;

 private:
  // Not owned: it is only handed back to SetPrompter.
  Prompter* previous_;
};

TEST_F(MapPreviewPageTest, AnUnwritableServerScriptIsReportedAndThePageStillWritten) {
  // The folder does not exist below the scratch folder, so the script file cannot be created.
  mgr_->dataRoot = WideString(std::u16string_view(data_.Wide("missing/folder/")));
  PtrList none;
  RecordingPrompter prompter;
  // Gives one id a text of its own and the rest another, so the message shows which id was asked
  // for.
  UiTextLoader previous = SetUiTextLoader([](unsigned id) {
    return id == 61858 ? std::u16string(u"%1 was not found.") : std::u16string(u"Access to %1 was denied.");
  });
  const std::string page = Assemble(&none);
  // Put back before the first fatal check; a failed ASSERT returns at once and would leave the
  // test's loader installed.
  SetUiTextLoader(previous);
  ASSERT_EQ(prompter.messages.size(), 1u);
  const std::string text = Narrow(prompter.messages[0].text);
  EXPECT_EQ(text.rfind(Narrow(data_.Wide("missing/folder/GMapV3InitFile")), 0), 0u) << text;
  // The last 18 characters are ".js was not found.". The digit in front of them is left open
  // because it depends on the process's counter.
  EXPECT_EQ(text.substr(text.size() - 18), ".js was not found.") << text;
  // An HTML comment takes the place of the embedded script, and the rest of the page follows as
  // usual.
  EXPECT_NE(page.find("<!-- can not open file! -->\r\n"), std::string::npos);
  EXPECT_NE(page.find("initLayout();"), std::string::npos);
}

// The page in a real browser. The stand-in map script records the data the page hands to the map in a
// <pre id="btd-record"> element; Chromium's --dump-dom gives the document after the load event.
const char kStubMapScript[] = R"JS(
window.btdErrors = [];
window.addEventListener('error', function (e) { window.btdErrors.push(String(e.message)); });
var btdLayoutCalls = 0;
function initLayout() { btdLayoutCalls++; }
function mapMain() {
  var rec = {
    layout: btdLayoutCalls,
    server: typeof gvoMapServer === 'undefined' ? null : gvoMapServer,
    init: gvoInitOption, productPath: gvsProductPath, poiType: gvnPoiType, lineType: gvnLineType,
    markers: gvoaMarkers, lines: gvoaLines, errors: window.btdErrors,
    stbl: typeof gvoStbl === 'undefined' ? null : gvoStbl.refresh, images: 0, broken: []
  };
  // The load event comes after every picture has loaded or failed: a failed one has no size.
  var imgs = document.getElementsByTagName('img');
  rec.images = imgs.length;
  for (var i = 0; i < imgs.length; i++) {
    if (!imgs[i].complete || imgs[i].naturalWidth === 0) {
      rec.broken.push(imgs[i].getAttribute('src'));
    }
  }
  var pre = document.createElement('pre');
  pre.id = 'btd-record';
  pre.textContent = JSON.stringify(rec);
  document.body.appendChild(pre);
}
)JS";

// Flattens the record into lines the test can compare: python3's json is the reader.
const char kRecordReader[] = R"PY(
import html, html.parser, json, re, sys
dom = open(sys.argv[1], encoding='utf-8').read()
m = re.search(r'<pre id="btd-record">(.*?)</pre>', dom, re.S)
if not m:
    print('no record')
    sys.exit(0)
r = json.loads(html.unescape(m.group(1)))
print('layout %d' % r['layout'])
print('server %r' % r['server'])
print('errors %d' % len(r['errors']))
for e in r['errors']:
    print('error ' + e)
print('types %d %d' % (r['poiType'], r['lineType']))
print('product ' + r['productPath'])
i = r['init']
print('view %d %.6f %.6f' % (i['zoomLevel'], i['startLat'], i['startLon']))
print('bounds %.6f %.6f %.6f %.6f' % (i['minLat'], i['minLon'], i['maxLat'], i['maxLon']))
class Pictures(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        if tag == 'img':
            print('memo img ' + json.dumps(attrs))
for k in r['markers']:
    print('marker %s %.6f %.6f %s %s' % (json.dumps(k['name'], ensure_ascii=False), k['lat'], k['lon'], k['isdest'], k['UTC']))
    Pictures().feed(k['memo'])
for l in r['lines']:
    print('line %s %s' % (json.dumps(l['name'], ensure_ascii=False), ' '.join('%.6f,%.6f' % (p[0], p[1]) for p in l['pathAry'])))
    pp = l['playPoints']
    print('play %d %s' % (len(pp), ' '.join(sorted(set('%.6f,%.6f' % (p[0], p[1]) for p in pp)))))
    print('ends %.6f,%.6f %.6f,%.6f' % (pp[0][0], pp[0][1], pp[-1][0], pp[-1][1]))
print('images %d' % r['images'])
print(' '.join(['broken'] + r['broken']))
print('stbl %r' % r['stbl'])
)PY";

// Only the exact value "true" counts; an unset variable or another value is treated as a
// developer's machine.
bool PreviewOnCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Wraps a text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) { return "'" + PreviewReplaceAll(s, "'", "'\\''") + "'"; }

TEST_F(MapPreviewPageTest, PageRunsInChromiumAndHandsTheProjectToTheMap) {
  if (!testing::HaveTool("chromium") || !testing::HaveTool("python3")) {
    // Missing tools are an error on the build server, where a skipped test would go unnoticed, and
    // a skip elsewhere.
    if (PreviewOnCi()) {
      FAIL() << "chromium and python3 are needed for the browser test";
    }
    GTEST_SKIP() << "chromium or python3 not installed on this machine: the browser test is skipped";
  }
  PoiBuilder poi(f_);
  // An accent, both kinds of quotes and a closing script tag in one name; it must reach the marker
  // list unchanged.
  krnPOI_C* cafe = poi.Poi(u"Caf\u00e9 \"Zum\" O'Brien </script>", 8.5, 47.25);
  // Ten minutes after eight, expected below as [2010, 1, 1, 8, 10, 0]. The second POI gets no time
  // and must show an empty list.
  PoiBuilder::SetTime(cafe, kPreviewMorning + 600);
  // A rating value that would close the rating picture's src attribute and add one of its own.
  poi.Rating(cafe, u"5\" onerror=\"alert(1)");
  poi.Poi(u"Summit", 8.75, 47.5, poi.dest());
  // Made first but starts later: the page lists it second.
  MakeTimedLine(f_, u"Afternoon", {GeoPoint(8.1, 47.1, 400), GeoPoint(8.2, 47.2, 410)}, kPreviewMorning + 3600, 100);
  // A logger's device name becomes the track name prefix: "<!--" and "<script" in the page's script
  // block would make the browser swallow the block's own end tag.
  MakeTimedLine(f_, u"<!--<script>", {GeoPoint(8.3, 47.3, 400), GeoPoint(8.4, 47.4, 410)}, kPreviewMorning + 7200, 100);
  MakeTimedLine(f_, u"Morning 'walk'",
                {GeoPoint(8.0, 47.0, 400), GeoPoint(8.01, 47.02, 405), GeoPoint(8.03, 47.01, 410)}, kPreviewMorning,
                40);

  AddPhotos();
  // A null track list stands for the tracks of the project: all three lines made above are
  // expected in the record.
  Assemble(nullptr);
  // The page's own resource folder stands in for the web application: the program's pictures, the
  // language script and the photo files are there, and the map script is the stand-in.
  testing::ScratchFolder stub;
  const std::filesystem::path resources = page_ / "webapp";
  ASSERT_TRUE(std::filesystem::is_regular_file(resources / "web/js/gmap/stbl/EN.js"));
  auto write = [&](const std::string& relative, const std::string& text) {
    // Opening a file for writing does not create its folders, so they have to be made first.
    std::filesystem::create_directories((resources / relative).parent_path());
    std::ofstream(resources / relative, std::ios::binary) << text;
  };
  write("web/js/gmapV3/gmapviewV3.js", kStubMapScript);
  std::string page = page_.ReadFile("preview.htm");
  const std::string stubBase = "file://" + resources.string() + "/";

  // The base in the page has no trailing slash, so the slash is taken off the replacement too. The
  // page's product path, which adds one, then becomes exactly stubBase.
  std::string local = PreviewReplaceAll(page, kBase, stubBase.substr(0, stubBase.size() - 1));
  // The other scripts and sheets of the web application: present and empty.
  for (const char* empty :
       {"web/js/imgctrl/lytebox.js", "web/slider/js/range.js", "web/slider/js/timer.js", "web/slider/js/slider.js",
        "web/js/imgctrl/lytebox_preview.css", "web/slider/css/luna/luna.css", "web/css/gmapviewV3.css"}) {
    write(empty, "");
  }
  page_.WriteFile("local.htm", local);
  ScratchFolder profile;
  stub.WriteFile("reader.py", kRecordReader);

  const std::string dom = (page_ / "dom.html").string();
  const std::string err = (page_ / "chromium.log").string();
  // The new profile folder keeps the run free of the user's browser settings. The document goes to
  // one file and the browser's log to another, so log lines cannot end up in the text the reader
  // parses. When the time limit is reached, timeout returns a non-zero status and the check below
  // prints the log.
  const std::string command =
      "timeout 90 chromium --headless --no-sandbox --disable-gpu --no-first-run "
      "--disable-extensions --disable-background-networking --enable-logging=stderr --v=0 "
      "--virtual-time-budget=5000 --user-data-dir=" +
      Quote(Narrow(profile.Wide(""))) + " --dump-dom " + Quote("file://" + (page_ / "local.htm").string()) + " > " +
      Quote(dom) + " 2> " + Quote(err);
  int status = 0;
  testing::RunCapture(command, &status);
  ASSERT_EQ(status, 0) << page_.ReadFile("chromium.log");
  const std::string log = page_.ReadFile("chromium.log");
  EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;

  const std::string record =
      testing::RunCapture("python3 " + Quote((stub / "reader.py").string()) + " " + Quote(dom), &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> lines;
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // The reader prints the single line "no record" when mapMain left nothing. The check catches
  // that and also makes the fixed indexes below valid.
  ASSERT_GE(lines.size(), 10u) << record << page_.ReadFile("dom.html");
  // The layout call in the body has run exactly once by the time the load event starts mapMain.
  EXPECT_EQ(lines[0], "layout 1");
  EXPECT_EQ(lines[1], "server ''");
  EXPECT_EQ(lines[2], "errors 0") << record;
  EXPECT_EQ(lines[3], "types 9 11");
  EXPECT_EQ(lines[4], "product " + stubBase);
  // Zoom and centre are not pinned here; the extent on the next line is.
  EXPECT_EQ(lines[5].rfind("view ", 0), 0u);
  // The project's extent holds every point and POI.
  double minLat = 0, minLon = 0, maxLat = 0, maxLon = 0;
  ASSERT_EQ(std::sscanf(lines[6].c_str(), "bounds %lf %lf %lf %lf", &minLat, &minLon, &maxLat, &maxLon), 4) << lines[6];
  // The low edge comes from the first point of the morning track and the high edge from the Summit
  // POI, so both tracks and POIs must have been counted.
  EXPECT_NEAR(minLat, 47.0, 1e-6);
  EXPECT_NEAR(minLon, 8.0, 1e-6);
  EXPECT_NEAR(maxLat, 47.5, 1e-6);
  EXPECT_NEAR(maxLon, 8.75, 1e-6);

  const std::vector<std::string> want = {
      "marker \"Caf\u00e9 \\\"Zum\\\" O'Brien </script>\" 47.250000 8.500000 False [2010, 1, 1, 8, 10, 0]",
      "memo img [[\"src\", \"../../res/Rating_5\\\" onerror=\\\"alert(1).png\"]]",
      "marker \"Summit\" 47.500000 8.750000 True []",
      "line \"Morning 'walk'\" 47.000000,8.000000 47.020000,8.010000 47.010000,8.030000",
  };
  std::vector<std::string> rest(lines.begin() + 7, lines.end());
  // Two markers, one memo picture, three lines for each of the three tracks and three closing
  // lines: 2 + 1 + 9 + 3 = 15.
  ASSERT_EQ(rest.size(), 15u) << record;
  EXPECT_EQ(rest[0], want[0]);
  EXPECT_EQ(rest[1], want[1]) << "the rating picture keeps its one attribute";
  // From here on each index is one lower than the position in the record.
  rest.erase(rest.begin() + 1);
  EXPECT_EQ(rest[1], want[2]);
  // The middle point may be dropped by the display levels; the ends never are.
  const std::string morningAll = want[3];
  const std::string morningEnds = "line \"Morning 'walk'\" 47.000000,8.000000 47.010000,8.030000";
  EXPECT_TRUE(rest[2] == morningAll || rest[2] == morningEnds) << rest[2];
  // The reader prints the number of pairs and then the distinct positions. Only the count is fixed
  // for this track, since its middle point also appears among the samples.
  EXPECT_EQ(rest[3].rfind("play 100 ", 0), 0u) << rest[3];
  EXPECT_EQ(rest[4], "ends 47.000000,8.000000 47.010000,8.030000");
  // Second by start time although it was created first; the track that starts at ten o'clock
  // follows as the third.
  EXPECT_EQ(rest[5], "line \"Afternoon\" 47.100000,8.100000 47.200000,8.200000");
  // Two points 100 s apart: the first point, 98 samples that stay on it, the last point.
  EXPECT_EQ(rest[6], "play 100 47.100000,8.100000 47.200000,8.200000");
  EXPECT_EQ(rest[7], "ends 47.100000,8.100000 47.200000,8.200000");
  // The name has come through whole, and the tracks and checks after it show that the script block
  // was not cut short.
  EXPECT_EQ(rest[8], "line \"<!--<script>\" 47.300000,8.300000 47.400000,8.400000");
  EXPECT_EQ(rest[9], "play 100 47.300000,8.300000 47.400000,8.400000");
  EXPECT_EQ(rest[10], "ends 47.300000,8.300000 47.400000,8.400000");
  // Every picture of the page loaded from the page's folder: none broken; the language script ran.
  EXPECT_EQ(rest[11], "images 25") << record;
  // The word alone, with no source after it, means that no picture failed to load.
  EXPECT_EQ(rest[12], "broken") << record;
  EXPECT_EQ(rest[13], "stbl 'Refresh'") << record;
}

}  // namespace
}  // namespace btd
