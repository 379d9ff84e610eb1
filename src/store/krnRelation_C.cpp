// Generic operations of relation records, the annotation text any object can carry, and deleting an
// object through its library.
#include "store/krnRelation_C.h"

#include "store/TagD.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProp_C.h"

namespace btd {

namespace {
constexpr const char16_t* kAnnotation = u"krnAnnotate";
}

void krnRelation_C::TellStart() const {
  if (krnLib_C* lib = GetLibrary()) {
    lib->NoteOwner(this, fStartType, fStartID);
  }
}

void krnProp_C::TellOwner() const {
  if (krnLib_C* lib = GetLibrary()) {
    lib->NoteOwner(this, fObjType, fObjID);
  }
}

bool krnRelation_C::Delete() {
  krnLib_C* lib = GetLibrary();
  return lib && lib->DeleteObject(this);
}

bool krnRelation_C::SetStart(const krnObj_C* obj) {
  if (!GetLibrary()) {
    return false;
  }
  if (!obj) {
    return Delete();
  }
  NoteChange();
  fStartType = obj->GetType();
  fStartID = obj->GetId();
  TellStart();
  return Save();
}

bool krnRelation_C::SetEnd(const krnObj_C* obj) {
  if (!GetLibrary()) {
    return false;
  }
  if (!obj) {
    return Delete();
  }
  NoteChange();
  fEndType = obj->GetType();
  fEndID = obj->GetId();
  return Save();
}

krnPOI_C* krnRelation_C::GetStartPOI() const {
  krnObj_C* o = fStartType == kObjPOI ? GetStartObject() : nullptr;
  return o ? o->As<krnPOI_C>() : nullptr;
}

TagD* krnRelation_C::GetEndTag() const {
  krnObj_C* o = fEndType == kObjTagD ? GetEndObject() : nullptr;
  return o ? o->As<TagD>() : nullptr;
}

bool krnObj_C::SetAnnotation(const char16_t* text) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  PropText* p = lib->FindPropText(kObjPropText, this, kAnnotation);
  if (!text) {
    return p ? lib->DeleteObject(p) : true;
  }
  if (p) {
    return p->SetValue(text);
  }
  return lib->CreatePropText(kObjPropText, this, kAnnotation, text, 0) != nullptr;
}

const char16_t* krnObj_C::GetAnnotation() const {
  krnLib_C* lib = GetLibrary();
  PropText* p = lib ? lib->FindPropText(kObjPropText, this, kAnnotation) : nullptr;
  return p ? p->GetValue() : nullptr;
}

bool krnObj_C::Delete() {
  krnLib_C* lib = GetLibrary();
  return lib && lib->DeleteObject(this);
}

}  // namespace btd
