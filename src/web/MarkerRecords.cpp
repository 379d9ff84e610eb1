#include "web/MarkerRecords.h"

#include <cstdint>
#include <string>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "store/FileD.h"
#include "store/VStyle.h"
#include "store/krnPOI_C.h"
#include "store/krnType_C.h"
#include "web/PagePosition.h"
#include "web/PointDescription.h"

namespace btd {

namespace {

constexpr uint8_t kMarkerPhotoKind = 5;
constexpr uint8_t kVideoKind = 7;

std::u16string MarkerJsText(const char16_t* text) {
  WideString s(text ? text : u"");
  s.EscapeJs();
  return s.str();
}

void AppendFileRecords(std::u16string& out, const krnPOI_C* poi, uint8_t kind, const char16_t* folder, int linkMode,
                       const PtrList* photoSet) {
  PtrList files;
  poi->ListFiles(files, kind);
  bool first = true;
  WideString record;
  for (const FileD* file : files.As<FileD>()) {
    if (photoSet && !photoSet->FindNode(file)) {
      continue;
    }
    FormatPhotoJson(file, &record, folder, linkMode);
    if (!first) {
      out.push_back(u',');
    }
    out += record.str();
    first = false;
  }
}

}  // namespace

void FormatPhotoJson(const FileD* file, WideString* out, const char16_t* photoFolder, int linkMode) {
  if (!out) {
    return;
  }
  out->Empty();
  if (!file) {
    return;
  }
  const char16_t* folder = photoFolder ? photoFolder : u"";
  const char16_t* description = file->GetDescription() ? file->GetDescription() : u"";
  std::u16string thumb;
  std::u16string link;
  if (linkMode == 2) {
    if (*folder) {
      FormatThumbPath(file, &thumb, folder);
    } else {
      thumb = description;
    }
    FormatPhotoPath(file, &link, folder);
  } else if (linkMode == 3) {
    const char16_t* id = nullptr;
    const char16_t* source = nullptr;
    const char16_t* thumbnail = nullptr;
    if (file->GetSocialIds(&id, &source, &thumbnail)) {
      thumb = thumbnail ? thumbnail : u"";
      link = source ? source : u"";
    }
  } else {
    if (*folder) {
      FormatPhotoPath(file, &thumb, folder);
    } else {
      thumb = description;
    }
    link = description;
  }
  std::u16string& r = out->str();
  r += u"{";
  r += FormatWide(u"'id':%d,", file->GetId());
  if (file->GetKind() == kMarkerPhotoKind) {
    r += u"'thumb':'";
    r += MarkerJsText(thumb.c_str());
    r += u"',";
  }
  r += u"'link':'";
  r += MarkerJsText(link.c_str());
  r += u"','title':'";
  r += MarkerJsText(file->GetUserText());
  r += u"'}";
}

bool FormatMarkerJson(const krnPOI_C* poi, WideString* out, const char16_t* photoFolder, bool chinaMap, int linkMode,
                      const PtrList* photoSet) {
  if (!out) {
    return false;
  }
  out->Empty();
  if (!poi) {
    return false;
  }
  GeoPoint pos = poi->GetPosition();
  if (!PreparePagePosition(&pos, chinaMap)) {
    return false;
  }
  std::u16string& r = out->str();
  r += u"{";
  r += FormatWide(u"'id':%d,'lat':%f,'lon':%f,", poi->GetId(), pos.lat, pos.lon);
  r += u"'name':'";
  r += MarkerJsText(poi->GetName());
  r += u"', 'UTC':[";
  uint32_t high = 0;
  uint32_t low = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (poi->GetTime(&high, &low) &&
      GpsTime(high, low).ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, nullptr)) {
    r += FormatWide(u"%d,%d,%d,%d,%d,%d", year, month, day, hour, minute, second);
  }
  r += u"],'memo':'";
  WideString memo;
  FormatPointAttributesHtml(poi, &memo);
  memo.EscapeJs();
  r += memo.str();
  r += u"','isdest':";
  krnType_C* type = poi->GetType();
  const char16_t* typeName = type ? type->GetName() : nullptr;
  r += typeName && std::u16string_view(typeName) == u"Dest" ? u"true" : u"false";
  r += u",'icon':";
  VStyle* style = GetOwnStyle(poi);
  const char16_t* icon = style ? style->GetIconName() : nullptr;
  if (icon && *icon) {
    r += u"'";
    r += MarkerJsText(icon);
    r += u"'";
  } else {
    r += u"null";
  }
  r += u",'lineid':0,'marker':null,";
  r += u"'photos':[";
  AppendFileRecords(r, poi, kMarkerPhotoKind, photoFolder, linkMode, photoSet);
  r += u"],'vedios':[";
  AppendFileRecords(r, poi, kVideoKind, photoFolder, linkMode, photoSet);
  r += u"]}";
  return true;
}

}  // namespace btd
