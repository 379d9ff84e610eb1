#include "web/PointDescription.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/DisplayClock.h"
#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "store/FileD.h"
#include "store/ObjTypeTable.h"
#include "store/TagD.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"

namespace btd {

namespace {

constexpr uint8_t kRatingValue = 9;
constexpr uint8_t kTagNameValue = 17;
constexpr uint8_t kPhotoKind = 5;

std::u16string HtmlText(const char16_t* text) {
  WideString s(text ? text : u"");
  s.EscapeHtml();
  return s.str();
}

// The live tag of the library whose name is exactly the text.
const TagD* FindTagByName(krnLib_C* lib, std::u16string_view name) {
  for (krnObj_C* o = lib->FirstObject(kObjTagD); o; o = lib->NextObject(o)) {
    auto* tag = static_cast<TagD*>(o);
    if (!tag->IsDeleted() && tag->GetName() && name == tag->GetName()) {
      return tag;
    }
  }
  return nullptr;
}

}  // namespace

void FormatPointAttributesHtml(const krnPOI_C* poi, WideString* out) {
  if (!poi || !out) {
    return;
  }
  PtrList values;
  poi->ListValues(values, nullptr);
  std::u16string& r = out->str();
  for (const Val* value : values.As<Val>()) {
    const ValD* def = value->GetDefinition();
    if (!def || def->IsDeleted() || def->IsHidden()) {
      continue;
    }
    const char16_t* text = value->GetText() ? value->GetText() : u"";
    switch (def->GetObjType()) {
      case kRatingValue:
        if (WideString(text).ToInt() > 0) {
          r += FormatWide(u"<img src=\"../../res/Rating_%s.png\" /> <br />", HtmlText(text).c_str());
        }
        break;
      case kTagNameValue:
        if (krnLib_C* lib = poi->GetLibrary()) {
          const TagD* tag = FindTagByName(lib, text);
          const char16_t* shown = tag && tag->HasShowName() && tag->GetShowName() ? tag->GetShowName() : text;
          r += FormatWide(u"<b>%s</b> <br />", HtmlText(shown).c_str());
        }
        break;
      default:
        r += FormatWide(u"%s <br />", HtmlText(text).c_str());
        break;
    }
  }
}

void FormatPointDescriptionHtml(const krnPOI_C* poi, const char16_t* photoFolder, WideString* out,
                                const PtrList* photoSet) {
  if (!poi || !out) {
    return;
  }
  std::u16string& r = out->str();
  uint32_t high = 0;
  uint32_t low = 0;
  if (poi->GetTime(&high, &low)) {
    const int64_t offset = DisplayClock::FromSettings().OffsetSeconds(GpsTime(high, low));
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (GpsTime(high, low).ToUtcFields(&year, &month, &day, &hour, &minute, &second, offset, nullptr)) {
      r += FormatWide(u"%d/%d/%d %d:%d:%d <br />", year, month, day, hour, minute, second);
    }
  }
  FormatPointAttributesHtml(poi, out);
  if (!photoFolder || !*photoFolder) {
    return;
  }
  PtrList photos;
  poi->ListFiles(photos, kPhotoKind);
  for (const FileD* photo : photos.As<FileD>()) {
    if (photoSet && !photoSet->FindNode(photo)) {
      continue;
    }
    r += FormatWide(u"<br /><img src=\"%s/p%d.jpg\" /><br />", photoFolder, photo->GetId());
    const char16_t* caption = photo->GetUserText();
    if (caption && *caption) {
      r += HtmlText(caption);
      r += u"<br />";
    }
  }
}

}  // namespace btd
