#include "web/GMap2Page.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "base/ChinaOffset.h"
#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "base/SystemInfo.h"
#include "store/FileD.h"
#include "store/VStyle.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"
#include "web/LineRecords.h"
#include "web/MarkerRecords.h"
#include "web/PagePosition.h"
#include "web/PhotoFiles.h"
#include "web/UrlFormEncode.h"

namespace btd {

namespace {

constexpr const char16_t* kLanguageScripts[12] = {
    u"EN",      u"SimplifiedChinese", u"TraditionalChinese", u"Dutch",   u"French",  u"German",
    u"Italian", u"Japanese",          u"Portuguese",         u"Russian", u"Spanish", u"Korean",
};
constexpr const char16_t* kIconFolder = u"web/js/imgctrl/images/";

std::u16string JsText(std::u16string_view text) {
  WideString s(text);
  s.EscapeJs();
  return s.str();
}

std::u16string Quoted(const std::u16string& text) { return text.empty() ? u"null" : u"'" + JsText(text) + u"'"; }

const char16_t* Bool(bool b) { return b ? u"true" : u"false"; }

uint64_t PoiTicks(const krnPOI_C* poi) {
  uint32_t high = 0;
  uint32_t low = 0;
  return poi->GetTime(&high, &low) ? GpsTime(high, low).Ticks() : 0;
}

struct KeyedLine {
  krnLine_C* line;
  bool hasTime;
  uint64_t ticks;
};

std::vector<krnLine_C*> SortedByStart(const PtrList& lines) {
  std::vector<KeyedLine> keyed;
  for (krnLine_C* line : lines.As<krnLine_C>()) {
    if (line == nullptr) {
      continue;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    const bool has = line->GetStartTime(&high, &low);
    keyed.push_back({line, has, has ? GpsTime(high, low).Ticks() : 0});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const KeyedLine& a, const KeyedLine& b) {
    if (a.hasTime != b.hasTime) {
      return a.hasTime;
    }
    return a.hasTime && a.ticks < b.ticks;
  });
  std::vector<krnLine_C*> out;
  for (const KeyedLine& k : keyed) {
    out.push_back(k.line);
  }
  return out;
}

std::u16string Colour(const krnLine_C* line) {
  const VStyle* style = GetOwnStyle(line);
  if (style == nullptr) {
    return u"null";
  }
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  style->GetFillColour(&red, &green, &blue, nullptr);
  return FormatWide(u"#%02x%02x%02x", red, green, blue);
}

int Width(const krnLine_C* line) {
  const VStyle* style = GetOwnStyle(line);
  return style != nullptr ? style->GetWidth() : 0;
}

// The position of a waypoint, shifted onto the China map with the flag; (0, 0) without a waypoint.
GeoPoint PointOf(const krnWayPoint_C* p, bool chinaMap) {
  if (p == nullptr) {
    return GeoPoint(0, 0, 0);
  }
  return chinaMap ? ToChinaMapPoint(p->GetPosition()) : p->GetPosition();
}

// The bounds of a line's placeable points.
GeoBox LineBounds(const krnLine_C* line, bool chinaMap) {
  bool any = false;
  double minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p != nullptr; p = p->GetNext()) {
    GeoPoint pos = p->GetPosition();
    if (!PreparePagePosition(&pos, chinaMap)) {
      continue;
    }
    if (!any) {
      minLon = maxLon = pos.lon;
      minLat = maxLat = pos.lat;
      any = true;
    }
    minLon = std::min(minLon, pos.lon);
    maxLon = std::max(maxLon, pos.lon);
    minLat = std::min(minLat, pos.lat);
    maxLat = std::max(maxLat, pos.lat);
  }
  GeoBox box;
  if (any) {
    box.SetDiagonal(minLon, minLat, maxLon, maxLat);
  }
  return box;
}

template <class T>
bool ReadNumber(std::u16string_view part, T* out) {
  if (part.empty()) {
    return false;
  }
  std::string narrow;
  for (char16_t c : part) {
    if (c > 0x7e) {
      return false;
    }
    narrow.push_back(static_cast<char>(c));
  }
  const char* end = narrow.data() + narrow.size();
  auto result = std::from_chars(narrow.data(), end, *out);
  return result.ec == std::errc() && result.ptr == end;
}

// "[" + the records that format gives for the list's items, joined by "," + "]".
template <class T, class Format>
void AppendJsonArray(WideString* out, const PtrList& items, const Format& format) {
  if (out == nullptr) {
    return;
  }
  out->AppendText(u"[");
  bool first = true;
  WideString record;
  for (T* item : items.As<T>()) {
    if (item == nullptr || !format(item, &record)) {
      continue;
    }
    if (!first) {
      out->AppendText(u",");
    }
    first = false;
    out->Append(record);
  }
  out->AppendText(u"]");
}

}  // namespace

std::u16string IconOption::ToString() const {
  std::u16string r = u"{'relPath':" + Quoted(relPath) + u",'fileName':" + Quoted(fileName) + u",";
  r += FormatWide(u"'width':%d,'height':%d", width, height);
  r += u",";
  r += FormatWide(u"'anchorX':%d,'anchorY':%d", anchorX, anchorY);
  r += u"}";
  return r;
}

IconOption IconOption::Position() { return {kIconFolder, u"locate.png", 32, 32, 24, 25}; }
IconOption IconOption::Line() { return {kIconFolder, u"line_flag.png", 32, 32, 12, 28}; }
IconOption IconOption::MinimapPoi() { return {kIconFolder, u"line_start.png", 16, 16, 8, 8}; }

std::u16string GMap2PageOptions::ToString(const GeoBox& bounds) const {
  std::u16string r;
  if (currentPoiId > 0) {
    r += FormatWide(u"    gvnCurPOIID = %d;\r\n", currentPoiId);
  }
  if (balloonOnFocus) {
    r += u"    gvbBullonOnfocus = true;\r\n";
  }
  const bool set = bounds.IsSet();
  const double minLon = set ? bounds.min.lon : 0;
  const double minLat = set ? bounds.min.lat : 0;
  const double maxLon = set ? bounds.max.lon : 0;
  const double maxLat = set ? bounds.max.lat : 0;
  r += u"    gvoInitOption = { ";
  r += FormatWide(u"'mapType':%d,'mapBigControl':%s,'mapOverview':%s,'callByReload':%s,", mapType, Bool(bigControl),
                  Bool(overview), Bool(callByReload));
  r += FormatWide(u"'zoomLevel':%d,'startLat':%f,'startLon':%f,", zoomLevel, (minLat + maxLat) / 2,
                  (minLon + maxLon) / 2);
  r += FormatWide(u"'minLat':%f,'minLon':%f,'maxLat':%f,'maxLon':%f,", minLat, minLon, maxLat, maxLon);
  if (hasToolBar) {
    r += FormatWide(u"'tBar':{'funcReload':%s,'funcSlideShow':%s,'funcAddPOI':%s},", Bool(toolReload),
                    Bool(toolSlideShow), Bool(toolAddPoi));
  } else {
    r += u"'tBar':null,";
  }
  r += FormatWide(u"'poiCmd':{'funcEdit':%s,'funcSaveAsTarget':%s},", Bool(poiEdit), Bool(poiSaveAsTarget));
  r += FormatWide(u"'sBar':%s,", Bool(statusBar));
  r += u"'iconPosOpt':" + positionIcon.ToString() + u",";
  r += u"'iconLineOpt':" + lineIcon.ToString() + u",";
  r += u"'iconMinimapPoiOpt':" + minimapPoiIcon.ToString();
  r += u" };\r\n";
  r += u"    window.onload = mapMain;\r\n";
  r += u"    if (typeof(GMap2) != 'undefined') window.onunload = GUnload;\r\n";
  return r;
}

bool ColonRecord6::Parse(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(u':', start);
    parts.push_back(text.substr(start, colon == std::u16string_view::npos ? std::u16string_view::npos : colon - start));
    if (colon == std::u16string_view::npos) {
      break;
    }
    start = colon + 1;
  }
  if (parts.size() != 6 || parts[5].empty()) {
    return false;
  }
  ColonRecord6 r;
  if (!ReadNumber(parts[0], &r.a) || !ReadNumber(parts[1], &r.b) || !ReadNumber(parts[2], &r.c) ||
      !ReadNumber(parts[3], &r.d) || !ReadNumber(parts[4], &r.e)) {
    return false;
  }
  r.f = parts[5] == u"true";
  *this = r;
  return true;
}

void GMap2PageWriter::Widen(double lon, double lat) {
  if (!bounds_.IsSet()) {
    bounds_.SetDiagonal(lon, lat, lon, lat);
    return;
  }
  bounds_.SetDiagonal(std::min(bounds_.min.lon, lon), std::min(bounds_.min.lat, lat), std::max(bounds_.max.lon, lon),
                      std::max(bounds_.max.lat, lat));
}

void GMap2PageWriter::WriteHeader(const GMap2PageOptions& options, const std::u16string& productPath) {
  text_.Append(
      u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"  "
      u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n");
  text_.Append(u"<!-- saved from url=(0014)about:internet -->\n");
  text_.Append(u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n");
  text_.Append(u"<head>\r\n");
  text_.Append(u"<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>\r\n");
  text_.Append(u"<title></title>\r\n");
  if (!productPath.empty()) {
    text_.Append(u"<link href=\"" + productPath +
                 u"web/js/imgctrl/lytebox.css\" rel=\"stylesheet\" type=\"text/css\" media=\"screen\" />\r\n");
    text_.Append(u"<link href=\"" + productPath +
                 u"web/css/hvgmapview.css\" rel=\"stylesheet\" type=\"text/css\" />\r\n");
  }
  std::u16string script = u"<script src=\"";
  if (options.mapServerKind == 3) {
    script += kGMap2KoreanHost;
    script += u"/maps?";
  } else if (options.mapServerKind == 4) {
    script += kGMap2RussianHost;
    script += u"/maps?";
  } else {
    script += kGMap2DefaultHost;
    script += u"/maps?v=2.140&amp;";
  }
  script += u"file=api&amp;amp;oe=ISO-8859-1";
  if (!options.apiKey.empty()) {
    // The key is the caller's text: encoded, so that it stays one query value inside the attribute.
    script += u"&key=" + Latin1ToUtf16(UrlComponentEncode(Utf16ToUtf8(options.apiKey)));
  }
  script += u"\" type=\"text/javascript\"></script>\r\n";
  text_.Append(script);
  if (!productPath.empty()) {
    const int index = options.languageIndex >= 0 && options.languageIndex < 12 ? options.languageIndex : 0;
    for (const std::u16string& file :
         {std::u16string(u"web/js/gmap/tlabel2.js"), std::u16string(u"web/js/imgctrl/lytebox.js"),
          std::u16string(u"web/js/gmap/stbl/") + kLanguageScripts[index] + u".js",
          std::u16string(u"web/js/gmap/hvgmapview.js")}) {
      text_.Append(u"<script src=\"" + productPath + file + u"\" type=\"text/javascript\"></script>\r\n");
    }
  }
  text_.Append(u"<script type=\"text/javascript\">\r\n");
  text_.Append(u"//<![CDATA[\r\n");
  if (!productPath.empty()) {
    text_.Append(FormatWide(u"    gvsProductPath = \"%s\";\r\n", JsText(productPath).c_str()));
  }
  if (options.ChinaMap()) {
    text_.Append(u"    gvbChinaMap = true;\r\n");
  }
  text_.Append(FormatWide(u"    gvnPoiType = %d;\r\n", 9));
  text_.Append(FormatWide(u"    gvnLineType = %d;\r\n", 11));
}

void GMap2PageWriter::WriteMarkers(const PtrList& pois, const std::u16string& photoFolder,
                                   const GMap2PageOptions& options) {
  std::vector<krnPOI_C*> sorted;
  for (krnPOI_C* poi : pois.As<krnPOI_C>()) {
    if (poi != nullptr) {
      sorted.push_back(poi);
    }
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const krnPOI_C* a, const krnPOI_C* b) { return PoiTicks(a) < PoiTicks(b); });
  text_.Append(u"    gvoaMarkers = [\r\n");
  bool first = true;
  WideString record;
  for (krnPOI_C* poi : sorted) {
    GeoPoint pos = poi->GetPosition();
    if (pos.alt <= -3000) {
      pos.alt = 0;
    }
    if (!IsValidLonLat(pos.lon, pos.lat) || !PreparePagePosition(&pos, options.ChinaMap()) ||
        !FormatMarkerJson(poi, &record, photoFolder.c_str(), options.ChinaMap(), 0, nullptr)) {
      continue;
    }
    if (!first) {
      text_.Append(u",\r\n");
    }
    first = false;
    text_.Append(record.str());
    Widen(pos.lon, pos.lat);
  }
  text_.Append(u"    ];\r\n");
}

void GMap2PageWriter::AppendLine(const krnLine_C* line, bool chinaMap, const GeoBox* box) {
  TextBuffer path;
  TextBuffer levels;
  line->EncodePath(&path, &levels, chinaMap);
  const GeoBox bounds = box != nullptr ? *box : LineBounds(line, chinaMap);
  const GeoPoint start = PointOf(line->GetFirstWaypoint(), chinaMap);
  std::u16string r = u"{";
  r += FormatWide(u"'id':%d,", line->GetId());
  r += u"'name':\"" + JsText(line->GetName() ? line->GetName() : u"") + u"\",";
  r += u"'num':\"" + JsText(path.View()) + u"\",";
  r += u"'lev':\"" + JsText(levels.View()) + u"\",";
  r += u"'color':\"" + Colour(line) + u"\",";
  r += FormatWide(u"'width':%d,", Width(line));
  r += FormatWide(u"'distance':%f,", line->GetLength());
  r += FormatWide(u"'minLat':%f,", bounds.IsSet() ? bounds.min.lat : 0.0);
  r += FormatWide(u"'minLon':%f,", bounds.IsSet() ? bounds.min.lon : 0.0);
  r += FormatWide(u"'maxLat':%f,", bounds.IsSet() ? bounds.max.lat : 0.0);
  r += FormatWide(u"'maxLon':%f,", bounds.IsSet() ? bounds.max.lon : 0.0);
  r += FormatWide(u"'startLat':%f,", start.lat);
  r += FormatWide(u"'startLon':%f,", start.lon);
  r += u"'marker':null,";
  r += u"'startMarker':null";
  r += u"}";
  text_.Append(r);
  if (bounds.IsSet()) {
    Widen(bounds.min.lon, bounds.min.lat);
    Widen(bounds.max.lon, bounds.max.lat);
  }
}

void GMap2PageWriter::WriteLines(const PtrList& lines, const GMap2PageOptions& options) {
  text_.Append(u"    gvoaLines = [\r\n");
  bool first = true;
  for (krnLine_C* line : SortedByStart(lines)) {
    if (line->GetFirstWaypoint() == nullptr) {
      continue;
    }
    if (!first) {
      text_.Append(u",");
    }
    first = false;
    AppendLine(line, options.ChinaMap(), nullptr);
  }
  if (!first) {
    text_.Append(u"\r\n");
  }
  text_.Append(u"    ];\r\n");
}

void GMap2PageWriter::AppendLineRecordWithBox(const krnLine_C* line, const GeoBox& box, bool chinaMap) {
  if (line != nullptr) {
    AppendLine(line, chinaMap, &box);
  }
}

void GMap2PageWriter::WriteOptions(const GMap2PageOptions& options) { text_.Append(options.ToString(bounds_)); }

void GMap2PageWriter::WriteBody() {
  text_.Append(u"//]]>\r\n");
  text_.Append(u"</script>\r\n");
  text_.Append(u"</head>\r\n");
  text_.Append(u"  <body>\r\n");
  text_.Append(u"<script type=\"text/javascript\">\r\n");
  text_.Append(u"initLayout();\r\n");
  text_.Append(u"</script>\r\n");
  text_.Append(u"  </body>\r\n");
  text_.Append(u"</html>");
}

void GMap2PageWriter::AppendPointList(const krnLine_C* line, bool chinaMap) {
  if (line == nullptr) {
    return;
  }
  if (pointLists_++ > 0) {
    text_.Append(u",\r\n");
  }
  text_.Append(u"      [\r\n");
  int n = 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p != nullptr; p = p->GetNext()) {
    GeoPoint pos = p->GetPosition();
    if (!PreparePagePosition(&pos, chinaMap)) {
      continue;
    }
    if (n == 0) {
      text_.Append(FormatWide(u"        new GLatLng(%f,%f)", pos.lat, pos.lon));
    } else if (n % 100 == 0) {
      text_.Append(FormatWide(u",\r\n        new GLatLng(%f,%f)", pos.lat, pos.lon));
    } else {
      text_.Append(FormatWide(u", new GLatLng(%f,%f)", pos.lat, pos.lon));
    }
    ++n;
  }
  text_.Append(u"\r\n      ]");
}

bool GMap2PageWriter::Save(const char16_t* path) const {
  if (path == nullptr) {
    return false;
  }
  // The code units as they stand: the page's line ends are already the ones it needs, and a text-mode
  // writer would double every carriage return.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  bytes.reserve(2 + 2 * static_cast<size_t>(text_.GetCount()));
  for (char16_t c : text_.View()) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return WriteFileAtomically(path, bytes);
}

bool ExportProjectGMap2Html(krnProject_C* project, const char16_t* path, const PtrList* lines, const PtrList* pois,
                            const GMap2PageOptions& options, const char16_t* photoFolder) {
  if (path == nullptr) {
    return false;
  }
  PtrList ownLines;
  PtrList ownPois;
  if (lines == nullptr && project != nullptr) {
    project->ListLines(ownLines, nullptr, true);
  }
  if (pois == nullptr && project != nullptr) {
    project->ListPOIs(ownPois, nullptr, GeoBox());
  }
  const char16_t* module = GetModuleDirectory();
  GMap2PageWriter page;
  page.WriteHeader(options, module != nullptr ? std::u16string(module) : std::u16string());
  page.WriteMarkers(pois != nullptr ? *pois : ownPois, photoFolder != nullptr ? photoFolder : u"", options);
  page.WriteLines(lines != nullptr ? *lines : ownLines, options);
  page.WriteOptions(options);
  page.WriteBody();
  return page.Save(path);
}

void BuildPoiArrayJson(krnProject_C* project, WideString* out, const char16_t* photoFolder, bool chinaMap,
                       int linkMode) {
  PtrList pois;
  if (project != nullptr) {
    project->ListPOIs(pois, nullptr, GeoBox());
  }
  AppendJsonArray<krnPOI_C>(out, pois, [&](krnPOI_C* poi, WideString* record) {
    return FormatMarkerJson(poi, record, photoFolder, chinaMap, linkMode, nullptr);
  });
}

void BuildLineArrayJson(krnProject_C* project, WideString* out, bool chinaMap, bool levelMode) {
  PtrList lines;
  if (project != nullptr) {
    project->ListLines(lines, nullptr, true);
  }
  AppendJsonArray<krnLine_C>(out, lines, [&](krnLine_C* line, WideString* record) {
    return FormatLineJson(line, record, chinaMap, levelMode);
  });
}

bool FormatLineJson(krnLine_C* line, WideString* out, bool chinaMap, bool levelMode) {
  if (out == nullptr) {
    return false;
  }
  out->Empty();
  if (line == nullptr || line->GetFirstWaypoint() == nullptr) {
    return false;
  }
  int count = 0;
  WideString pathText;
  GeoPoint maxP;
  GeoPoint minP;
  BuildLinePathText(line, &count, &pathText, chinaMap, &maxP, &minP);
  const GeoPoint start = PointOf(line->GetFirstWaypoint(), chinaMap);
  const GeoPoint end = PointOf(line->GetLastWaypoint(), chinaMap);
  const std::u16string name = JsText(line->GetName() ? line->GetName() : u"");
  const std::u16string colour = Colour(line);
  if (levelMode) {
    TextBuffer path;
    TextBuffer levels;
    line->EncodePath(&path, &levels, chinaMap);
    out->Format(
        u"{'id':%d,'name':\"%s\",'num':\"%s\",'lev':\"%s\",'color':\"%s\",'width':%d,'distance':%f,'minLat':%f,"
        u"'minLon':%f,'maxLat':%f,'maxLon':%f,'startLat':%f,'startLon':%f,'endLat':%f,'endLon':%f,'marker':null,"
        u"'startMarker':null}",
        line->GetId(), name.c_str(), JsText(path.View()).c_str(), JsText(levels.View()).c_str(), colour.c_str(),
        Width(line), line->GetLength(), minP.lat, minP.lon, maxP.lat, maxP.lon, start.lat, start.lon, end.lat, end.lon);
  } else {
    out->Format(
        u"{'id':%d,'name':\"%s\",'pathAry':%s,'color':\"%s\",'width':%d,'distance':%f,'minLat':%f,'minLon':%f,"
        u"'maxLat':%f,'maxLon':%f,'startLat':%f,'startLon':%f,'endLat':%f,'endLon':%f,'marker':null,"
        u"'startMarker':null}",
        line->GetId(), name.c_str(), pathText.GetBuffer(), colour.c_str(), Width(line), line->GetLength(), minP.lat,
        minP.lon, maxP.lat, maxP.lon, start.lat, start.lon, end.lat, end.lon);
  }
  return true;
}

void FormatPointDescriptionLytebox(const krnPOI_C* poi, const char16_t* photoFolder, WideString* out) {
  if (poi == nullptr || out == nullptr) {
    return;
  }
  PtrList values;
  poi->ListValues(values, nullptr);
  for (const Val* value : values.As<Val>()) {
    const ValD* def = value->GetDefinition();
    if (def == nullptr || def->IsDeleted()) {
      continue;
    }
    out->AppendText((JsText(value->GetText() ? value->GetText() : u"") + u" <br />").c_str());
  }
  PtrList files;
  poi->ListFiles(files, 0);
  int pictures = 0;
  for (const FileD* file : files.As<FileD>()) {
    const bool folder = photoFolder != nullptr && *photoFolder != 0;
    if (folder) {
      std::u16string picture;
      FormatPhotoPath(file, &picture, photoFolder);
      out->AppendText(
          FormatWide(u"<br /><a href='%s' rel='lyteshow[Halvex]' title='title' ><img src=\"%s\" /></a><br />",
                     picture.c_str(), picture.c_str())
              .c_str());
    } else {
      if (pictures % 2 == 1) {
        out->AppendText(u"<br />");
      }
      const std::u16string link = JsText(file->GetDescription() ? file->GetDescription() : u"");
      out->AppendText(FormatWide(u"<br /><a href='%s' rel='lyteshow[Halvex]' title='title' ><img src='%s' "
                                 u"border='0' width='%d' /></a><br />",
                                 link.c_str(), link.c_str(), 240)
                          .c_str());
    }
    ++pictures;
    if (file->GetUserText() != nullptr && *file->GetUserText() != 0) {
      out->AppendText(JsText(file->GetUserText()).c_str());
    }
  }
}

}  // namespace btd
