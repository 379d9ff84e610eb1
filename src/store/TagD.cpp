// Tags: their display texts and the links that tag objects.
#include "store/TagD.h"

#include "base/PtrList.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnProp_C.h"
#include "store/krnRelation_C.h"

namespace btd {

namespace {

constexpr const char16_t* kShowName = u"_CAShowName";
constexpr const char16_t* kAppString = u"_CAAppStr";

PropText* FindText(const TagD* tag, const char16_t* name) {
  krnLib_C* lib = tag->GetLibrary();
  return lib ? lib->FindPropText(kObjPropText, tag, name) : nullptr;
}

// Changes the property in place when the tag already has one of that name, and creates it
// otherwise, so repeated calls add no second one. A null text returns false and leaves the stored
// text as it was.
bool SetText(TagD* tag, const char16_t* name, const char16_t* text) {
  krnLib_C* lib = tag->GetLibrary();
  if (!lib || !text) {
    return false;
  }
  if (PropText* p = lib->FindPropText(kObjPropText, tag, name)) {
    return p->SetValue(text);
  }
  return lib->CreatePropText(kObjPropText, tag, name, text, 0) != nullptr;
}

}  // namespace

// Tests that the property exists, not that its text has content.
bool TagD::HasShowName() const { return FindText(this, kShowName) != nullptr; }

const char16_t* TagD::GetShowName() const {
  PropText* p = FindText(this, kShowName);
  return p ? p->GetValue() : nullptr;
}

bool TagD::SetShowName(const char16_t* text) { return SetText(this, kShowName, text); }

const char16_t* TagD::GetAppString() const {
  PropText* p = FindText(this, kAppString);
  return p ? p->GetValue() : nullptr;
}

bool TagD::SetAppString(const char16_t* text) { return SetText(this, kAppString, text); }

// Walks every NTag record of the library, so the cost grows with all links, not just this tag's.
// Matches are appended to whatever the list already holds; the count covers only those added.
int TagD::ListTagLinks(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  int count = 0;
  for (krnObj_C* o = lib->FirstObject(kObjNTag); o; o = lib->NextObject(o)) {
    auto* link = static_cast<NTag*>(o);
    if (link->GetEndType() == kObjTagD && link->GetEndID() == GetId()) {
      list.AddTail(link);
      ++count;
    }
  }
  return count;
}

// Links without a start POI are skipped, so three links of which one has none give 2. A POI linked
// twice is listed twice.
int TagD::ListTaggedPOIs(PtrList& list) const {
  PtrList links;
  ListTagLinks(links);
  int count = 0;
  for (auto* link : links.As<NTag>()) {
    if (krnPOI_C* poi = link->GetStartPOI()) {
      list.AddTail(poi);
      ++count;
    }
  }
  return count;
}

bool TagD::Delete() {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  // The links are gathered before the first deletion, so the walk over the library's records never
  // steps on from one just deleted. They go before the tag they point to.
  PtrList links;
  ListTagLinks(links);
  for (auto* link : links.As<NTag>()) {
    lib->DeleteObject(link);
  }
  return lib->DeleteObject(this);
}

// Only the name is required: a null showName or appString makes its setter return early, and the
// tag simply has no such property.
TagD* CreateTag(krnProject_C* project, const char16_t* name, const char16_t* showName, const char16_t* appString) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !name) {
    return nullptr;
  }
  krnTagFile_C* rec = lib->CreateTagOrFile(kObjTagD, name, nullptr, 0, nullptr);
  TagD* tag = rec ? rec->As<TagD>() : nullptr;
  if (tag) {
    tag->SetShowName(showName);
    tag->SetAppString(appString);
  }
  return tag;
}

NTag* CreateTagLink(krnProject_C* project, const krnObj_C* obj, TagD* tag) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !obj || !tag) {
    return nullptr;
  }
  // The object is passed as the start and the tag as the end, the direction ListTagLinks and
  // ListTaggedPOIs read.
  krnRelation_C* r = lib->CreateRelation(kObjNTag, obj, tag);
  return r ? r->As<NTag>() : nullptr;
}

}  // namespace btd
