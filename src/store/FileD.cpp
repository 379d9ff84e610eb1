// Photo and video file objects: their links to POIs, service identifiers and picture file names.
#include "store/FileD.h"

#include "base/Format.h"
#include "base/PtrList.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnProp_C.h"
#include "store/krnRelation_C.h"

namespace btd {

namespace {

bool EndsAt(const FTag* link, const FileD* file) {
  return link->GetEndType() == kObjFileD && link->GetEndID() == file->GetId();
}

// Sets or creates each named text property in turn; a NULL text is stored as NULL.
bool SetTexts(FileD* file, const char16_t* const* names, const char16_t* const* texts, int n) {
  krnLib_C* lib = file->GetLibrary();
  if (!lib) {
    return false;
  }
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    if (PropText* p = lib->FindPropText(kObjPropText, file, names[i])) {
      ok = p->SetValue(texts[i]) && ok;
    } else {
      ok = lib->CreatePropText(kObjPropText, file, names[i], texts[i], 0) != nullptr && ok;
    }
  }
  return ok;
}

bool GetTexts(const FileD* file, const char16_t* const* names, const char16_t** texts[], int n) {
  krnLib_C* lib = file->GetLibrary();
  if (!lib) {
    return false;
  }
  const char16_t* found[3] = {};
  for (int i = 0; i < n; ++i) {
    PropText* p = lib->FindPropText(kObjPropText, file, names[i]);
    if (!p) {
      return false;
    }
    found[i] = p->GetValue();
  }
  for (int i = 0; i < n; ++i) {
    if (texts[i]) {
      *texts[i] = found[i];
    }
  }
  return true;
}

constexpr const char16_t* kFlickr[2] = {u"flickrID", u"flickrSrc"};
constexpr const char16_t* kSocial[3] = {u"fbID", u"fbSrc", u"fbThumb"};

}  // namespace

krnPOI_C* FTag::GetPOI() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnPOI_C>(kObjPOI, fStartID) : nullptr;
}

FileD* FTag::GetFile() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<FileD>(kObjFileD, fEndID) : nullptr;
}

bool FileD::Delete() {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  UnlinkAll();
  return lib->DeleteObject(this);
}

bool FileD::UnlinkAll() { return DetachFrom(nullptr); }

bool FileD::AttachTo(krnPOI_C* poi, bool exclusive) {
  krnLib_C* lib = GetLibrary();
  if (!lib || !poi) {
    return false;
  }
  for (krnObj_C* o = lib->FirstObject(kObjFTag); o; o = lib->NextObject(o)) {
    auto* link = static_cast<FTag*>(o);
    if (!EndsAt(link, this)) {
      continue;
    }
    if (exclusive) {
      lib->DeleteObject(link);
    } else if (link->GetStartID() == poi->GetId()) {
      return true;  // linked already
    }
  }
  return lib->CreateRelation(kObjFTag, poi, this) != nullptr;
}

bool FileD::DetachFrom(const krnPOI_C* poi) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  bool ok = true;
  for (krnObj_C* o = lib->FirstObject(kObjFTag); o; o = lib->NextObject(o)) {
    auto* link = static_cast<FTag*>(o);
    if (EndsAt(link, this) && (!poi || link->GetStartID() == poi->GetId())) {
      ok = lib->DeleteObject(link) && ok;
    }
  }
  return ok;
}

int FileD::ListFileLinks(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  int count = 0;
  for (krnObj_C* o = lib->FirstObject(kObjFTag); o; o = lib->NextObject(o)) {
    auto* link = static_cast<FTag*>(o);
    if (EndsAt(link, this) && link->GetStartID() != 0) {
      list.AddTail(link);
      ++count;
    }
  }
  return count;
}

int FileD::ListLinkedPOIs(PtrList& list) const {
  PtrList links;
  ListFileLinks(links);
  int count = 0;
  for (auto* link : links.As<FTag>()) {
    krnPOI_C* poi = link->GetPOI();
    if (poi && !poi->IsDeleted()) {
      list.AddTail(poi);
      ++count;
    }
  }
  return count;
}

krnPOI_C* FileD::GetFirstLinkedPOI() const {
  PtrList links;
  ListFileLinks(links);
  for (auto* link : links.As<FTag>()) {
    krnPOI_C* poi = link->GetPOI();
    if (poi && !poi->IsDeleted()) {
      return poi;
    }
  }
  return nullptr;
}

bool FileD::SetFlickrIds(const char16_t* id, const char16_t* source) {
  const char16_t* texts[2] = {id, source};
  return SetTexts(this, kFlickr, texts, 2);
}

bool FileD::GetFlickrIds(const char16_t** id, const char16_t** source) const {
  const char16_t** out[2] = {id, source};
  return GetTexts(this, kFlickr, out, 2);
}

bool FileD::SetSocialIds(const char16_t* id, const char16_t* source, const char16_t* thumbnail) {
  const char16_t* texts[3] = {id, source, thumbnail};
  return SetTexts(this, kSocial, texts, 3);
}

bool FileD::GetSocialIds(const char16_t** id, const char16_t** source, const char16_t** thumbnail) const {
  const char16_t** out[3] = {id, source, thumbnail};
  return GetTexts(this, kSocial, out, 3);
}

FileD* CreatePhotoFile(krnProject_C* project, const char16_t* name, const char16_t* description, uint8_t kind,
                       const char16_t* userText, krnPOI_C* poi) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !name) {
    return nullptr;
  }
  krnTagFile_C* rec = lib->CreateTagOrFile(kObjFileD, name, description, kind, userText);
  FileD* file = rec ? rec->As<FileD>() : nullptr;
  if (file && poi) {
    CreateFileLink(project, poi, file);
  }
  return file;
}

FTag* CreateFileLink(krnProject_C* project, krnPOI_C* poi, FileD* file) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !poi || !file) {
    return nullptr;
  }
  krnRelation_C* r = lib->CreateRelation(kObjFTag, poi, file);
  return r ? r->As<FTag>() : nullptr;
}

bool FormatThumbPath(const FileD* file, std::u16string* out, const char16_t* folder) {
  if (!file || !out) {
    return false;
  }
  *out = FormatWide(u"%s/t%d.jpg", folder ? folder : u"", file->GetId());
  return true;
}

bool FormatPhotoPath(const FileD* file, std::u16string* out, const char16_t* folder) {
  if (!file || !out) {
    return false;
  }
  *out = FormatWide(u"%s/p%d.jpg", folder ? folder : u"", file->GetId());
  return true;
}

}  // namespace btd
