#pragma once
// An earlier form of the web-map page, for the version 2 map script of the map provider, and
// project-wide JSON arrays of markers and lines. Nothing in the program calls it yet.
#include <string>

#include "base/GeoBox.h"
#include "base/TextBuffer.h"
#include "base/WideString.h"

namespace btd {

class PtrList;
class krnLine_C;
class krnPOI_C;
class krnProject_C;

// The hosts of the provider's version 2 script (scheme and host, no trailing '/').
inline constexpr char16_t kGMap2DefaultHost[] = u"http://maps.google.com";
inline constexpr char16_t kGMap2KoreanHost[] = u"http://maps.google.co.kr";
inline constexpr char16_t kGMap2RussianHost[] = u"http://maps.google.ru";

// One marker icon of the map: an empty text is written as null.
struct IconOption {
  std::u16string relPath;
  std::u16string fileName;
  int width = 0;
  int height = 0;
  int anchorX = 0;
  int anchorY = 0;

  // "{'relPath':...,'fileName':...,'width':w,'height':h,'anchorX':x,'anchorY':y}".
  std::u16string ToString() const;
  // The defaults of the three icons, in "web/js/imgctrl/images/".
  static IconOption Position();
  static IconOption Line();
  static IconOption MinimapPoi();
};

struct GMap2PageOptions {
  int languageIndex = 0;  // 0-11, the string-table script
  // 2: the China map (positions shifted, gvbChinaMap set); 3: the Korean script host; 4: the Russian
  // one; other: the default host.
  int mapServerKind = 0;
  std::u16string apiKey;  // empty: no key
  bool balloonOnFocus = false;
  int currentPoiId = 0;  // above 0: gvnCurPOIID
  int mapType = 0;
  int zoomLevel = 2;
  bool callByReload = false;
  bool bigControl = true;
  bool overview = true;
  bool hasToolBar = true;
  bool toolReload = false;
  bool toolSlideShow = true;
  bool toolAddPoi = false;
  bool poiEdit = false;
  bool poiSaveAsTarget = false;
  bool statusBar = false;
  IconOption positionIcon = IconOption::Position();
  IconOption lineIcon = IconOption::Line();
  IconOption minimapPoiIcon = IconOption::MinimapPoi();

  bool ChinaMap() const { return mapServerKind == 2; }
  // The statements of the options: current POI, balloon, gvoInitOption with the start view at the
  // centre of the bounds (a box that is not set gives the world at 0, 0), and the load handlers.
  std::u16string ToString(const GeoBox& bounds) const;
};

// A record "a:b:c:d:e:f": a, b and e whole numbers, c and d decimals, f the word "true" or not.
struct ColonRecord6 {
  long a = 0;
  long b = 0;
  double c = 0;
  double d = 0;
  long e = 0;
  bool f = false;

  // False unless the text has exactly six parts, none of them empty, each readable.
  bool Parse(std::u16string_view text);
};

// The text buffer of the page and its parts.
class GMap2PageWriter {
 public:
  // Doctype, head, style sheets and scripts of the product path (empty: none), the provider's script.
  void WriteHeader(const GMap2PageOptions& options, const std::u16string& productPath);
  // The POIs sorted by time, the bounds widened by each one written.
  void WriteMarkers(const PtrList& pois, const std::u16string& photoFolder, const GMap2PageOptions& options);
  // The lines sorted by start time, each with a first point.
  void WriteLines(const PtrList& lines, const GMap2PageOptions& options);
  void WriteOptions(const GMap2PageOptions& options);
  void WriteBody();
  // "      [\r\n" and the line's points as new GLatLng(lat,lon), a line break before every hundredth;
  // ",\r\n" before every list but the first.
  void AppendPointList(const krnLine_C* line, bool chinaMap);
  // A line record whose bounds come from the box instead of its points.
  void AppendLineRecordWithBox(const krnLine_C* line, const GeoBox& box, bool chinaMap);
  // UTF-16LE with a byte-order mark.
  bool Save(const char16_t* path) const;

  const TextBuffer& Text() const { return text_; }
  const GeoBox& Bounds() const { return bounds_; }

 private:
  void Widen(double lon, double lat);
  void AppendLine(const krnLine_C* line, bool chinaMap, const GeoBox* box);

  TextBuffer text_;
  GeoBox bounds_;
  int pointLists_ = 0;
};

// Writes the page: pois and lines NULL take the project's own. The save's result.
bool ExportProjectGMap2Html(krnProject_C* project, const char16_t* path, const PtrList* lines, const PtrList* pois,
                            const GMap2PageOptions& options, const char16_t* photoFolder);

// "[" + the marker records of the project's placeable POIs, joined by "," + "]".
void BuildPoiArrayJson(krnProject_C* project, WideString* out, const char16_t* photoFolder, bool chinaMap,
                       int linkMode);
// "[" + FormatLineJson of every project line with a first point, joined by "," + "]".
void BuildLineArrayJson(krnProject_C* project, WideString* out, bool chinaMap, bool levelMode);
// One line record with its start and end points.
bool FormatLineJson(krnLine_C* line, WideString* out, bool chinaMap, bool levelMode);
// The POI's values and its files as gallery links.
void FormatPointDescriptionLytebox(const krnPOI_C* poi, const char16_t* photoFolder, WideString* out);

}  // namespace btd
