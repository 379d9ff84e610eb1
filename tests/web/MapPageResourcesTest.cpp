// The web-map page's language script, copied resources and image tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "store/FileD.h"
#include "store/ProjectFixture.h"
#include "store/ProjectMgr.h"
#include "web/MapPageResources.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::Narrow;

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
    EXPECT_EQ(MapLanguageIndexFor(c.display, c.system), c.index) << c.display << " " << c.system;
  }
}

uint16_t ThaiSystem() { return 1054; }
uint16_t GermanSystem() { return 1031; }

TEST(MapLanguage, ScriptPathFollowsTheStoredSettingAndTheSystemSource) {
  TempSettingsRoot settings;
  SetSystemUiLanguageSource(&ThaiSystem);
  EXPECT_EQ(GetMapLanguageScriptPath().str(), u"/web/js/gmap/stbl/EN.js");
  SetSystemUiLanguageSource(&GermanSystem);
  EXPECT_EQ(GetMapLanguageScriptPath().str(), u"/web/js/gmap/stbl/German.js");
  ASSERT_TRUE(SetDisplayLanguage(2052));
  const WideString& path = GetMapLanguageScriptPath();
  EXPECT_EQ(path.str(), u"/web/js/gmap/stbl/SimplifiedChinese.js");
  ASSERT_TRUE(SetDisplayLanguage(1049));
  GetMapLanguageScriptPath();
  EXPECT_EQ(path.str(), u"/web/js/gmap/stbl/Russian.js") << "one string, rewritten by each call";
  SetSystemUiLanguageSource(nullptr);
}

TEST(MapPageTags, PreloadTagsNameEveryMapPictureBelowTheBase) {
  WideString out = u"<div/>\n";
  AppendPreloadImageTags(out, u"https://app.example/KRN/webApp/V1/WQO_prj");
  const std::string text = Narrow(out.str());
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
  AppendPhotoImageTags({a, nullptr, b}, out, u"base");
  const std::string ida = std::to_string(a->GetId());
  const std::string idb = std::to_string(b->GetId());
  EXPECT_EQ(Narrow(out.str()), "<img  src='base/t" + ida + ".jpg'>\n<img style='display:none;' src='base/p" + ida +
                                   ".jpg'>\n<img  src='base/t" + idb +
                                   ".jpg'>\n<img style='display:none;' src='base/p" + idb + ".jpg'>\n");
}

TEST(MapPageResources, CopiesOnlyWhatTheProgramHas) {
  testing::ScratchFolder program;
  testing::ScratchFolder page;
  ProjectMgr* mgr = GetProjectMgr();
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
  EXPECT_EQ(page.ReadFile("images/locate.png"), "PNG");
  EXPECT_EQ(page.ReadFile("brenko_logo.png"), "LOGO");
  EXPECT_EQ(page.Listing(), (std::vector<std::string>{"brenko_logo.png", "images", "web"}));
  mgr->programFolder = saved;
}

}  // namespace
}  // namespace btd
