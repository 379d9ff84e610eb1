#include "web/MapPageResources.h"

#include <filesystem>
#include <string>

#include "base/NativePath.h"
#include "base/ProgramResources.h"
#include "base/SettingsStore.h"
#include "base/ShellFileOps.h"
#include "store/FileD.h"
#include "store/ProjectMgr.h"

namespace btd {

namespace {

SystemUiLanguageFn systemLanguageSource = nullptr;

constexpr const char16_t* kResourceLanguageScripts[12] = {
    u"EN.js",      u"SimplifiedChinese.js", u"TraditionalChinese.js", u"Dutch.js",   u"French.js",  u"German.js",
    u"Italian.js", u"Japanese.js",          u"Portuguese.js",         u"Russian.js", u"Spanish.js", u"Korean.js",
};

// The language id that stands for a system language: its primary language picks it.
uint16_t FromSystemLanguage(uint16_t langId) {
  switch (langId & 0x3ff) {
    case 4:
      return 1028;
    case 5:
      return 1029;
    case 7:
      return 1031;
    case 10:
      return 3082;
    case 12:
      return 1036;
    case 16:
      return 1040;
    case 17:
      return 1041;
    case 18:
      return 1042;
    case 19:
      return 1043;
    case 25:
      return 1049;
    case 30:
      return 1054;
    default:
      return 1033;
  }
}

std::u16string ResourceWithSlash(const std::u16string& folder) {
  return !folder.empty() && folder.back() != u'/' ? folder + u"/" : folder;
}

}  // namespace

void SetSystemUiLanguageSource(SystemUiLanguageFn source) { systemLanguageSource = source; }

int MapLanguageIndexFor(uint16_t displayLanguage, uint16_t systemUiLanguage) {
  const uint16_t langId = displayLanguage != 0 ? displayLanguage : FromSystemLanguage(systemUiLanguage);
  switch (langId) {
    case 2052:
      return 1;
    case 1028:
      return 2;
    case 1043:
      return 3;
    case 1036:
      return 4;
    case 1031:
      return 5;
    case 1040:
      return 6;
    case 1041:
      return 7;
    case 1046:
      return 8;
    case 1049:
      return 9;
    case 3082:
      return 10;
    case 1042:
      return 11;
    default:
      return 0;
  }
}

int GetMapLanguageIndex() {
  const uint16_t display = GetDisplayLanguage();
  const uint16_t system = display == 0 && systemLanguageSource != nullptr ? systemLanguageSource() : 1033;
  return MapLanguageIndexFor(display, system);
}

const WideString& GetMapLanguageScriptPath() {
  static WideString path;
  path = u"/web/js/gmap/stbl/";
  path.AppendText(kResourceLanguageScripts[GetMapLanguageIndex()]);
  return path;
}

void CopyWebMapResources(const WideString& pageFolder) {
  const std::u16string program = GetProjectMgr()->GetProgramFolder().str();
  const std::u16string target = ResourceWithSlash(pageFolder.str());
  if (target.empty()) {
    return;
  }
  // Each resource is looked for where the program keeps its resources; a missing one is simply not
  // copied.
  const struct {
    const char16_t* from;
    const char16_t* to;
    bool tree;
  } copies[] = {
      {u"web", u"web", true},
      {u"web/js/imgctrl/images", u"images", true},
      {u"brenko_logo.png", u"brenko_logo.png", false},
  };
  for (const auto& c : copies) {
    const std::u16string from =
        FindProgramResource(program, c.from, c.tree ? ResourceKind::kFolder : ResourceKind::kFile);
    if (from.empty()) {
      continue;
    }
    const std::u16string to = target + c.to;
    if (c.tree) {
      CopyTree(from.c_str(), to.c_str(), true);
    } else {
      CopyFiles(from.c_str(), to.c_str(), true);
    }
  }
}

void AppendPreloadImageTags(WideString& out, const WideString& baseUrl) {
  static constexpr const char16_t* kPictures[] = {
      u"/web/js/imgctrl/images/add_poi.png",
      u"/web/js/imgctrl/images/arrow_location.png",
      u"/web/js/imgctrl/images/camera.png",
      u"/web/js/imgctrl/images/destination.png",
      u"/web/js/imgctrl/images/inout.png",
      u"/web/js/imgctrl/images/line_end.png",
      u"/web/js/imgctrl/images/line_flag.png",
      u"/web/js/imgctrl/images/line_start.png",
      u"/web/js/imgctrl/images/locate.png",
      u"/web/js/imgctrl/images/media.png",
      u"/web/js/imgctrl/images/push_to_log.png",
      u"/web/js/imgctrl/images/refresh.png",
      u"/web/js/imgctrl/images/select.png",
      u"/web/js/imgctrl/images/show.png",
      u"/web/js/imgctrl/images/user_create.png",
      u"/web/js/imgctrl/images/scenic_area1.png",
      u"/web/js/imgctrl/images/zoo2.png",
      u"/web/slider/play.png",
      u"/web/slider/pause.png",
  };
  for (const char16_t* picture : kPictures) {
    out.AppendText(u"<img style='display:none;' src='");
    out.Append(baseUrl);
    out.AppendText(picture);
    out.AppendText(u"'>\n");
  }
  out.AppendText(u"<img src='");
  out.Append(baseUrl);
  out.AppendText(u"/web/js/imgctrl/images/blocked.png'>\n");
  out.AppendText(u"<img style='display:none;' src='");
  out.Append(baseUrl);
  out.AppendText(u"/brenko_logo.png'>\n");
}

void AppendPhotoImageTags(const std::vector<FileD*>& photos, WideString& out, const WideString& folder) {
  for (const FileD* file : photos) {
    if (file == nullptr) {
      continue;
    }
    std::u16string thumb;
    std::u16string picture;
    FormatThumbPath(file, &thumb, folder.GetBuffer());
    FormatPhotoPath(file, &picture, folder.GetBuffer());
    out.AppendText(u"<img  src='");
    out.AppendText(thumb.c_str());
    out.AppendText(u"'>\n<img style='display:none;' src='");
    out.AppendText(picture.c_str());
    out.AppendText(u"'>\n");
  }
}

}  // namespace btd
