#include "web/MapPreviewPage.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "base/CStdioFileEx.h"
#include "base/GeoBox.h"
#include "base/JsonValue.h"
#include "base/MapView.h"
#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "store/FileD.h"
#include "store/ProjectMgr.h"
#include "store/ProjectPaths.h"
#include "store/krnProject_C.h"
#include "web/MapPageResources.h"
#include "web/WebServiceCalls.h"
#include "web/krnProjExportHtml_C.h"

namespace btd {

namespace {

int mapServerScriptCounter = 0;
constexpr unsigned kFileNotFoundText = 61858;
constexpr unsigned kFileDeniedText = 61861;

std::unique_ptr<JsonValue> Json(JsonValue v) { return std::make_unique<JsonValue>(std::move(v)); }

JsonValue PreviewBool(bool b) {
  JsonValue v;
  v.SetBool(b ? 1 : 0);
  return v;
}

void Put(JsonValue& object, const char16_t* key, JsonValue value) { object.InsertCopy(key, value); }

JsonValue PreviewIconOption(const char16_t* fileName, int size, int anchorX, int anchorY) {
  JsonValue icon = JsonValue::JsonValueOfType(kJsonObject);
  Put(icon, u"relPath", JsonValue::JsonValueFromText(u"web/js/imgctrl/images/"));
  Put(icon, u"fileName", JsonValue::JsonValueFromText(fileName));
  Put(icon, u"width", JsonValue::JsonValueFromInt(size));
  Put(icon, u"height", JsonValue::JsonValueFromInt(size));
  Put(icon, u"anchorX", JsonValue::JsonValueFromInt(anchorX));
  Put(icon, u"anchorY", JsonValue::JsonValueFromInt(anchorY));
  return icon;
}

WideString PreviewWithSlash(const WideString& folder) {
  WideString out;
  SetTrailingBackslash(out, folder.GetBuffer(), true);
  return out;
}

}  // namespace

WideString GetWebAppBaseAddress() {
  WideString base = ServiceOrigin(u"https", GetWebAppHost());
  if (!base.IsEmpty()) {
    base.AppendText(kWebAppPath);
  }
  return base;
}

WideString WriteMapServerScript(const WideString& dataFolder) {
  WideString path = PreviewWithSlash(dataFolder);
  path.AppendFormat(u"GMapV3InitFile%d.js", mapServerScriptCounter);
  mapServerScriptCounter = (mapServerScriptCounter + 1) % 5;
  const char16_t* text =
      GetUseKoreaGoogleMap() ? u"var gvoMapServer = 'E_MAP_GOOGLE_KR';\n" : u"var gvoMapServer = '';\n";
  CStdioFileEx file;
  FileError error;
  bool ok = file.Open(path.GetBuffer(),
                      CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | CStdioFileEx::modeWriteUnicode, &error);
  if (ok) {
    ok = file.WriteString(text);
    ok = file.Close() && ok;
    if (!ok) {
      error.osError = errno;
    }
  }
  if (!ok) {
    // The file-error texts of the string table: "%1 was not found." or "Access to %1 was denied.".
    std::u16string message = LoadUiText(error.osError == ENOENT ? kFileNotFoundText : kFileDeniedText);
    const size_t at = message.find(u"%1");
    if (at != std::u16string::npos) {
      message.replace(at, 2, path.str());
    } else {
      message = path.str();
    }
    ShowMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  }
  return path;
}

JsonValue BuildMapInitOption(krnProject_C* project, bool withData) {
  JsonValue o = JsonValue::JsonValueOfType(kJsonObject);
  Put(o, u"mapType", JsonValue::JsonValueFromInt(0));
  Put(o, u"mapBigControl", PreviewBool(true));
  Put(o, u"mapOverview", PreviewBool(true));
  Put(o, u"callByReload", PreviewBool(false));
  GeoBox extent;
  if (withData && project != nullptr) {
    const MapView& view = GetMapView();
    Put(o, u"zoomLevel", JsonValue::JsonValueFromInt(view.GetLevel()));
    Put(o, u"startLat", JsonValue::JsonValueFromDouble(view.GetCenterLat()));
    Put(o, u"startLon", JsonValue::JsonValueFromDouble(view.GetCenterLon()));
    project->GetExtent(&extent);
    Put(o, u"minLon", JsonValue::JsonValueFromDouble(extent.min.lon));
    Put(o, u"minLat", JsonValue::JsonValueFromDouble(extent.min.lat));
    Put(o, u"maxLat", JsonValue::JsonValueFromDouble(extent.max.lat));
    Put(o, u"maxLon", JsonValue::JsonValueFromDouble(extent.max.lon));
  } else {
    Put(o, u"zoomLevel", JsonValue::JsonValueFromInt(2));
    Put(o, u"startLat", JsonValue::JsonValueFromInt(45));
    Put(o, u"startLon", JsonValue::JsonValueFromInt(10));
    for (const char16_t* key : {u"minLon", u"minLat", u"maxLat", u"maxLon"}) {
      Put(o, key, JsonValue::JsonValueFromDouble(-5000.0));
    }
  }
  JsonValue tBar = JsonValue::JsonValueOfType(kJsonObject);
  Put(tBar, u"funcReload", PreviewBool(false));
  Put(tBar, u"funcSlideShow", PreviewBool(true));
  Put(tBar, u"funcAddPOI", PreviewBool(false));
  Put(o, u"tBar", std::move(tBar));
  JsonValue poiCmd = JsonValue::JsonValueOfType(kJsonObject);
  Put(poiCmd, u"funcEdit", PreviewBool(false));
  Put(poiCmd, u"funcSaveAsTarget", PreviewBool(false));
  Put(o, u"poiCmd", std::move(poiCmd));
  Put(o, u"sBar", PreviewBool(false));
  Put(o, u"ie6Mht", PreviewBool(true));
  Put(o, u"iconPosOpt", PreviewIconOption(u"locate.png", 32, 24, 25));
  Put(o, u"iconLineOpt", PreviewIconOption(u"line_flag.png", 32, 12, 28));
  Put(o, u"iconMinimapPoiOpt", PreviewIconOption(u"line_start.png", 16, 8, 8));
  return o;
}

bool AssembleMapPreviewPage(const WideString& pageFolder, const WideString& pagePath, PtrList* tracks,
                            PhotoProgressFn progress, void* data) {
  const WideString base = GetWebAppBaseAddress();
  ExportOptions options;
  options.kind = 2;
  options.path = pagePath;
  options.second = base;
  options.reserved = 0;
  options.chinaMap = GetUseChinaGoogleMap();
  options.levelMode = false;
  ProjectMgr* mgr = GetProjectMgr();
  krnProject_C* project = mgr->project;

  PtrList ownTracks;
  PtrList* lines = tracks;
  if (lines == nullptr) {
    if (project != nullptr) {
      project->ListLines(ownTracks, nullptr, true);
    }
    lines = &ownTracks;
  }

  CPhotoManager& photos = CPhotoManager::Instance();
  const std::vector<CPhoto*> photoList = photos.GetPhotoList();
  PtrList markers;
  photos.CollectPhotosForPage(photoList, markers);
  PtrList photoFiles;
  std::vector<FileD*> photoFileVector;
  for (CPhoto* photo : photoList) {
    photoFiles.AddTail(photo->GetFile());
    photoFileVector.push_back(photo->GetFile());
  }

  // The program's web resources and the photo files go into a folder of the page's own; only the
  // page itself is uploaded, and it names them through the web application's address.
  const WideString resources = JoinPath(PreviewWithSlash(pageFolder), kMapPageResourceFolder, true);
  EnsureDirectory(resources.GetBuffer());
  CopyWebMapResources(resources);
  photos.ExportPhotoFiles(resources.str(), 480, photoList, progress, data, true, 160);

  const bool withData = project != nullptr && (!lines->IsEmpty() || !markers.IsEmpty() || !photoList.empty());
  auto initOption = Json(BuildMapInitOption(project, withData));

  krnProjExportHtml_C page(&options, lines, &markers, &photoFiles);
  HtmlIncludeSet& head = page.GetHeadIncludes();
  head.AddScript(WriteMapServerScript(mgr->dataRoot), true);
  WideString language = base;
  language.Append(GetMapLanguageScriptPath());
  head.AddScript(language, false);
  for (const char16_t* script : {u"/web/js/imgctrl/lytebox.js", u"/web/slider/js/range.js", u"/web/slider/js/timer.js",
                                 u"/web/slider/js/slider.js", u"/web/js/gmapV3/gmapviewV3.js"}) {
    WideString link = base;
    link.AppendText(script);
    head.AddScript(link, false);
  }
  for (const char16_t* sheet :
       {u"/web/js/imgctrl/lytebox_preview.css", u"/web/slider/css/luna/luna.css", u"/web/css/gmapviewV3.css"}) {
    WideString link = base;
    link.AppendText(sheet);
    head.AddStyleSheet(link, false);
  }
  head.AddVariable(u"gvoInitOption", std::move(initOption));
  WideString productPath = u"gvsProductPath = '";
  productPath.Append(base);
  productPath.AppendText(u"/';");
  head.AddStatement(productPath);
  head.AddStatement(u"gvnPoiType = 9;");
  head.AddStatement(u"gvnLineType = 11;");
  if (options.chinaMap) {
    head.AddStatement(u"gvbChinaMap = true;");
  }
  head.AddStatement(u"gApJsCtrl = false;");
  head.AddStatement(u"window.onload = mapMain;");

  HtmlIncludeSet& body = page.GetBodyIncludes();
  body.AddStatement(u"initLayout();");
  WideString html = u"<div id='gMap' style='width:100%; height:100%'></div>\n";
  AppendPreloadImageTags(html, base);
  AppendPhotoImageTags(photoFileVector, html, options.second);
  body.SetRawHtml(html);
  return page.Export();
}

}  // namespace btd
