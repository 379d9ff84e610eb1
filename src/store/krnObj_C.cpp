#include "store/krnObj_C.h"

#include "store/ViewPoint.h"
#include "store/krnLibRegistry.h"
#include "store/krnLib_C.h"
#include "store/krnRelation_C.h"

namespace btd {

krnLib_C* krnObj_C::GetLibrary() const { return GetLibraryBySlot(libSlot_); }

bool krnObj_C::Save() {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->WriteObject(this) : false;
}

const char16_t* krnObj_C::InternInLibrary(const char16_t* text) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Intern(text) : nullptr;
}

krnObj_C* krnRelation_C::GetStartObject() const {
  krnLib_C* lib = GetLibrary();
  return lib && fStartID ? lib->GetObject(fStartType, fStartID) : nullptr;
}

krnObj_C* krnRelation_C::GetEndObject() const {
  krnLib_C* lib = GetLibrary();
  return lib && fEndID ? lib->GetObject(fEndType, fEndID) : nullptr;
}

bool ViewPoint::SetPOIID(int32_t id, bool write, bool clearOther) {
  bool changed = fPOIID != id;
  fPOIID = id;
  if (clearOther && fWPID != 0) {
    fWPID = 0;
    changed = true;
  }
  return changed && write ? Save() : true;
}

bool ViewPoint::SetWPID(int32_t id, bool write, bool clearOther) {
  bool changed = fWPID != id;
  fWPID = id;
  if (clearOther && fPOIID != 0) {
    fPOIID = 0;
    changed = true;
  }
  return changed && write ? Save() : true;
}

}  // namespace btd
