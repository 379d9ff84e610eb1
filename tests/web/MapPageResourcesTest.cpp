// The web-map page's language script, copied resources and image tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/JsonReader.h"
#include "base/JsonValue.h"
#include "base/SettingsStore.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestPaths.h"
#include "platform/RasterImage.h"
#include "store/FileD.h"
#include "store/ProjectFixture.h"
#include "store/ProjectMgr.h"
#include "web/MapPageResources.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::Narrow;

// Checks what the web-map page needs besides its track data: the language script chosen for the
// user, the image tags, and the picture and script files that ship with the program. The first
// tests compare choices and tags with fixed tables; the shipped-resource tests then take the names
// the page code produces and open the matching files in the source tree, so a renamed file or tag
// shows up as a mismatch. The last test copies from one scratch folder to another. The
// system-language source and the program folder belong to the whole process, so the tests that
// change them set them back at the end.
TEST(MapLanguage, DisplayLanguageAndSystemLanguagePickTheScript) {
  struct Case {
    uint16_t display;
    uint16_t system;
    int index;
  } cases[] = {
      {2052, 1033, 1},
      {1028, 1033, 2},
      {1043, 1033, 3},
      {1036, 1033, 4},
      {1031, 1033, 5},
      {1040, 1033, 6},
      {1041, 1033, 7},
      {1046, 1033, 8},
      {1049, 1033, 9},
      {3082, 1033, 10},
      {1042, 1033, 11},
      {1033, 1031, 0},
      {1029, 1033, 0},
      {1054, 1033, 0},
      {1045, 1033, 0},
      // No display language: the system language's primary language decides.
      {0, 1031, 5},
      {0, 2055, 5},
      {0, 1036, 4},
      {0, 3084, 4},
      {0, 1042, 11},
      {0, 1049, 9},
      {0, 3082, 10},
      {0, 1034, 10},
      {0, 1043, 3},
      {0, 1041, 7},
      {0, 1040, 6},
      // A Chinese system gives traditional Chinese; Portuguese and Thai give English.
      {0, 2052, 2},
      {0, 1028, 2},
      {0, 1046, 0},
      {0, 2070, 0},
      {0, 1054, 0},
      {0, 1029, 0},
  };
  for (const Case& c : cases) {
    // A display language decides by its full id, and it wins over the system: 1033 on a German
    // system still gives 0. Without one, the low ten bits of the system id count: 2055 is 0x807
    // and 1031 is 0x407, both with primary language 7, so both give index 5.
    EXPECT_EQ(MapLanguageIndexFor(c.display, c.system), c.index) << c.display << " " << c.system;
  }
}

// Plain functions, because the source is installed by function address. Thai has no script of its
// own and German has one, so the two show the fallback and the direct choice.
uint16_t ThaiSystem() { return 1054; }
uint16_t GermanSystem() { return 1031; }

TEST(MapLanguage, ScriptPathFollowsTheStoredSettingAndTheSystemSource) {
  TempSettingsRoot settings;
  // Nothing has stored a display language in these settings yet, so the installed source decides
  // the script.
  SetSystemUiLanguageSource(&ThaiSystem);
  EXPECT_EQ(GetMapLanguageScriptPath().str(), u"/web/js/gmap/stbl/EN.js");
  SetSystemUiLanguageSource(&GermanSystem);
  EXPECT_EQ(GetMapLanguageScriptPath().str(), u"/web/js/gmap/stbl/German.js");
  // The German source is still installed here; the stored setting must win over it.
  ASSERT_TRUE(SetDisplayLanguage(2052));
  // Held as a reference on purpose of the check below: the next call changes the text seen through
  // it. Code that needs a path beyond the next call has to copy it.
  const WideString& path = GetMapLanguageScriptPath();
  EXPECT_EQ(path.str(), u"/web/js/gmap/stbl/SimplifiedChinese.js");
  ASSERT_TRUE(SetDisplayLanguage(1049));
  GetMapLanguageScriptPath();
  EXPECT_EQ(path.str(), u"/web/js/gmap/stbl/Russian.js") << "one string, rewritten by each call";
  SetSystemUiLanguageSource(nullptr);
}

TEST(MapPageTags, PreloadTagsNameEveryMapPictureBelowTheBase) {
  // Starts with text of its own, so the comparison also shows that the tags are appended and what
  // was there stays.
  WideString out = u"<div/>\n";
  AppendPreloadImageTags(out, u"https://app.example/KRN/webApp/V1/WQO_prj");
  const std::string text = Narrow(out.str());
  // The src attribute is left open here; each use adds a path and then the closing quote and
  // bracket.
  const std::string hidden = "<img style='display:none;' src='https://app.example/KRN/webApp/V1/WQO_prj";
  const std::vector<std::string> pictures = {
      "/web/js/imgctrl/images/add_poi.png",
      "/web/js/imgctrl/images/arrow_location.png",
      "/web/js/imgctrl/images/camera.png",
      "/web/js/imgctrl/images/destination.png",
      "/web/js/imgctrl/images/inout.png",
      "/web/js/imgctrl/images/line_end.png",
      "/web/js/imgctrl/images/line_flag.png",
      "/web/js/imgctrl/images/line_start.png",
      "/web/js/imgctrl/images/locate.png",
      "/web/js/imgctrl/images/media.png",
      "/web/js/imgctrl/images/push_to_log.png",
      "/web/js/imgctrl/images/refresh.png",
      "/web/js/imgctrl/images/select.png",
      "/web/js/imgctrl/images/show.png",
      "/web/js/imgctrl/images/user_create.png",
      "/web/js/imgctrl/images/scenic_area1.png",
      "/web/js/imgctrl/images/zoo2.png",
      "/web/slider/play.png",
      "/web/slider/pause.png",
  };
  std::string want = "<div/>\n";
  for (const std::string& p : pictures) {
    want += hidden + p + "'>\n";
  }
  // The one visible tag of the block: blocked.png has no display:none. With the 19 pictures before
  // it and the logo after it, the block holds 21 tags, the number the page tests count on.
  want += "<img src='https://app.example/KRN/webApp/V1/WQO_prj/web/js/imgctrl/images/blocked.png'>\n";
  want += hidden + "/brenko_logo.png'>\n";
  EXPECT_EQ(text, want);
}

TEST(MapPageTags, PhotoTagsGiveAThumbnailAndAHiddenPicturePerPhoto) {
  testing::ProjectFixture f;
  ASSERT_TRUE(f.Open());
  FileD* a = CreatePhotoFile(f.project(), u"/photos/a.jpg", u"/photos/a.jpg", 5, u"A", nullptr);
  FileD* b = CreatePhotoFile(f.project(), u"/photos/b.jpg", u"/photos/b.jpg", 5, u"B", nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  WideString out;
  AppendPhotoImageTags({}, out, u"base");
  EXPECT_TRUE(out.IsEmpty());
  // The null entry in the middle must be passed over without leaving a gap or a tag.
  AppendPhotoImageTags({a, nullptr, b}, out, u"base");
  const std::string ida = std::to_string(a->GetId());
  const std::string idb = std::to_string(b->GetId());
  // File names come from the ids in the project, "t" for the thumbnail and "p" for the picture,
  // and not from the photo's path. With id 12 the pair is base/t12.jpg and base/p12.jpg.
  EXPECT_EQ(Narrow(out.str()), "<img  src='base/t" + ida + ".jpg'>\n<img style='display:none;' src='base/p" + ida +
                                   ".jpg'>\n<img  src='base/t" + idb +
                                   ".jpg'>\n<img style='display:none;' src='base/p" + idb + ".jpg'>\n");
}

const std::filesystem::path kResourcesShippedRes = std::filesystem::path(testing::SourcePath("res"));

// Every picture the page names, with the size of its use on the map: markers and flags 32 x 32, the
// minimap point 16 x 16 (the page's own icon options say so), tool-bar buttons 24 x 24, the
// slide-show buttons 16 x 16.
struct ShippedPicture {
  // Relative and without a leading slash, since it is joined both to the tag's base and to the
  // folder on disk.
  const char* path;
  int width, height;
};
// Keep the order of the page's preload tags, because the test searches forward only.
const ShippedPicture kShippedPictures[] = {
    {"web/js/imgctrl/images/add_poi.png", 24, 24},
    {"web/js/imgctrl/images/arrow_location.png", 32, 32},
    {"web/js/imgctrl/images/camera.png", 32, 32},
    {"web/js/imgctrl/images/destination.png", 32, 32},
    {"web/js/imgctrl/images/inout.png", 24, 24},
    {"web/js/imgctrl/images/line_end.png", 32, 32},
    {"web/js/imgctrl/images/line_flag.png", 32, 32},
    {"web/js/imgctrl/images/line_start.png", 16, 16},
    {"web/js/imgctrl/images/locate.png", 32, 32},
    {"web/js/imgctrl/images/media.png", 32, 32},
    {"web/js/imgctrl/images/push_to_log.png", 32, 32},
    {"web/js/imgctrl/images/refresh.png", 24, 24},
    {"web/js/imgctrl/images/select.png", 24, 24},
    {"web/js/imgctrl/images/show.png", 24, 24},
    {"web/js/imgctrl/images/user_create.png", 32, 32},
    {"web/js/imgctrl/images/scenic_area1.png", 32, 32},
    {"web/js/imgctrl/images/zoo2.png", 32, 32},
    {"web/slider/play.png", 16, 16},
    {"web/slider/pause.png", 16, 16},
    {"web/js/imgctrl/images/blocked.png", 32, 32},
    {"brenko_logo.png", 160, 48},
};

TEST(ShippedMapResources, EveryPictureOfThePageIsAPngOfItsSize) {
  // The list above is the page's own: each preload tag names one of them, in order.
  WideString tags;
  AppendPreloadImageTags(tags, u"BASE");
  const std::string text = Narrow(tags.str());
  size_t at = 0;
  for (const ShippedPicture& p : kShippedPictures) {
    const std::string src = "src='BASE/" + std::string(p.path) + "'";
    // Each search starts at the previous hit, so a picture that comes earlier in the tags than in
    // the table is not found. The quotes on both sides of the path make the match cover the whole
    // file name.
    at = text.find(src, at);
    ASSERT_NE(at, std::string::npos) << p.path;
  }
  for (const ShippedPicture& p : kShippedPictures) {
    const std::filesystem::path file = kResourcesShippedRes / p.path;
    const std::string bytes = testing::ReadFileBytes(file);
    // A search limited to position 0 is a prefix test. Looking at the eight signature bytes first
    // tells a file of another format apart from a PNG that is damaged further on.
    ASSERT_EQ(bytes.rfind("\x89PNG\r\n\x1a\n", 0), 0u) << p.path;
    RasterImage picture;
    ASSERT_TRUE(picture.Load(file, kImageTypePng)) << p.path;
    EXPECT_EQ(picture.GetWidth(), p.width) << p.path;
    EXPECT_EQ(picture.GetHeight(), p.height) << p.path;
  }
}

// The texts of a string table file, read here on their own: "<id>\t<text>" lines.
std::map<int, std::string> StringTable(int langId) {
  std::map<int, std::string> out;
  std::istringstream in(testing::ReadFileBytes(kResourcesShippedRes / "strings" / (std::to_string(langId) + ".txt")));
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) {
      continue;
    }
    std::string text = line.substr(tab + 1);
    // The search resumes at the space just written. A space cannot start another "\s", so the loop
    // moves on and ends.
    for (size_t pos = 0; (pos = text.find("\\s", pos)) != std::string::npos;) {
      text.replace(pos, 2, " ");
    }
    out[std::stoi(line.substr(0, tab))] = text;
  }
  return out;
}

// Goes through UTF-16 units and writes one to four bytes for each code point, so the script's
// texts can be compared with the bytes of the string table.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
      // Joins a surrogate pair and steps over its second half. For D83D DE00: 0x3D << 10 is
      // 0xF400, plus 0x200 is 0xF600, plus 0x10000 is 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Shifts bind tighter than the bit operators. For 0xE9: 0xC0 | 3 is 0xC3, and the low six
      // bits give 0x80 | 0x29, which is 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(ShippedMapResources, EachLanguageScriptDefinesTheSameTextsInItsLanguage) {
  BTD_REQUIRE_TOOL("node");
  // The script of each language index, with the string table its words must agree with.
  const int langIds[12] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1046, 1049, 3082, 1042};
  const std::pair<const char16_t*, int> shared[] = {
      {u"track", 346},     {u"dateTime", 105}, {u"startTime", 235}, {u"endTime", 236},
      {u"duration", 249},  {u"distance", 383}, {u"latitude", 64},   {u"longitude", 65},
      {u"elevation", 215}, {u"speed", 360},    {u"heading", 429},   {u"cancel", 61196},
  };
  TempSettingsRoot settings;
  testing::ScratchFolder runner;
  runner.WriteFile("run.js", R"JS(const vm = require('vm');
const c = {};
vm.createContext(c);
vm.runInContext(require('fs').readFileSync(process.argv[2], 'utf8'), c);
process.stdout.write(JSON.stringify(c.gvoStbl).replace(/[\u0080-\uffff]/g,
    ch => '\\u' + ch.charCodeAt(0).toString(16).padStart(4, '0')));
)JS");
  std::set<std::u16string> englishKeys;
  for (int index = 0; index < 12; ++index) {
    ASSERT_TRUE(SetDisplayLanguage(static_cast<uint16_t>(langIds[index])));
    ASSERT_EQ(GetMapLanguageIndex(), index);
    // The leading slash has to go: joining a path that starts at the root would drop the resource
    // folder in front of it.
    const std::filesystem::path script = kResourcesShippedRes / Narrow(GetMapLanguageScriptPath().str()).substr(1);
    ASSERT_TRUE(std::filesystem::is_regular_file(script)) << script;
    // node runs the script as the page would and prints what it defined, as ASCII JSON.
    int status = -1;
    const std::string json =
        testing::RunCapture("node " + (runner / "run.js").string() + " '" + script.string() + "'", &status);
    ASSERT_EQ(status, 0) << script;
    JsonReader reader;
    std::unique_ptr<JsonValue> root = reader.ParseNarrow(json.data(), json.size());
    // Checked before the root is used, as the output of a script that defines nothing is not JSON.
    ASSERT_EQ(reader.GetErrorCount(), 0) << json;
    const JsonObject* texts = root->GetObject();
    ASSERT_NE(texts, nullptr) << json;
    std::set<std::u16string> keys;
    for (const auto& [key, value] : *texts) {
      keys.insert(key);
      ASSERT_NE(value->GetString(), nullptr) << script;
      EXPECT_FALSE(value->GetString()->empty()) << script;
    }
    // English is index 0 and so comes first; its keys are the measure for the other scripts. The
    // comparison is of whole sets, so an extra key fails just as a missing one does.
    if (index == 0) {
      englishKeys = keys;
      EXPECT_GE(keys.size(), 20u);
    }
    EXPECT_EQ(keys, englishKeys) << script;
    const std::map<int, std::string> table = StringTable(langIds[index]);
    for (const auto& [key, id] : shared) {
      ASSERT_NE(texts->find(key), texts->end()) << script;
      // The words are compared with the string table of the same language. An id missing from the
      // table makes at() throw, which also fails the test.
      EXPECT_EQ(Utf8(*texts->at(key)->GetString()), table.at(id)) << script << " " << id;
    }
  }
}

TEST(MapPageResources, CopiesOnlyWhatTheProgramHas) {
  testing::ScratchFolder program;
  testing::ScratchFolder page;
  ProjectMgr* mgr = GetProjectMgr();
  // The manager is shared by the whole process, so its folder is kept here and put back at the
  // end.
  const WideString saved = mgr->programFolder;
  mgr->programFolder = WideString(std::u16string_view(program.Wide("")));

  CopyWebMapResources(WideString(std::u16string_view(page.Wide(""))));
  EXPECT_TRUE(page.Listing().empty()) << "nothing to copy, nothing written";

  program.WriteFile("web/js/gmapV3/gmapviewV3.js", "function mapMain() {}\n");
  program.WriteFile("web/js/imgctrl/images/locate.png", "PNG");
  program.WriteFile("brenko_logo.png", "LOGO");
  CopyWebMapResources(WideString(std::u16string_view(page.Wide(""))));
  EXPECT_EQ(page.ReadFile("web/js/gmapV3/gmapviewV3.js"), "function mapMain() {}\n");
  EXPECT_EQ(page.ReadFile("web/js/imgctrl/images/locate.png"), "PNG");
  // Map pictures are copied twice, under their own path and into a flat "images" folder.
  EXPECT_EQ(page.ReadFile("images/locate.png"), "PNG");
  EXPECT_EQ(page.ReadFile("brenko_logo.png"), "LOGO");
  // The listing shows the top level alone. Files the program folder lacks leave no empty copies or
  // extra folders here.
  EXPECT_EQ(page.Listing(), (std::vector<std::string>{"brenko_logo.png", "images", "web"}));
  mgr->programFolder = saved;
}

}  // namespace
}  // namespace btd
