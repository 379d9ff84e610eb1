/*
 * Does for a record what needs its library, which is looked up by slot on each call: writing the
 * row, noting the earlier state, holding side values, interning texts and resolving relation ends.
 * Setters call NoteChange before they assign and Save afterwards. Without a library, Save fails
 * and lookups give null or zeros.
 */
#include "store/krnObj_C.h"

#include <bit>
#include <cstdint>

#include "store/ViewPoint.h"
#include "store/krnLibDB_C.h"
#include "store/krnLibRegistry.h"
#include "store/krnLib_C.h"
#include "store/krnRelation_C.h"

namespace btd {

bool krnObj_C::Save() {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->WriteObject(this) : false;
}

void krnObj_C::NoteChangeOfStored() {
  krnLib_C* lib = GetLibrary();
  if (krnLibDB_C* db = lib ? lib->GetDB() : nullptr) {
    db->NoteBeforeChange(this);
  }
}

void krnObj_C::LoadSideValues(double* out) const {
  krnLib_C* lib = sideValues_ ? GetLibrary() : nullptr;
  const double* held = lib ? lib->FindSideValues(this) : nullptr;
  for (int i = 0; i < kSideValues; ++i) {
    out[i] = held ? held[i] : 0.0;
  }
}

bool krnObj_C::KeepSideValues(const double* values) {
  bool any = false;
  for (int i = 0; i < kSideValues && !any; ++i) {
    any = std::bit_cast<uint64_t>(values[i]) != 0;  // -0.0 and NaN are values too
  }
  // Nothing to hold and nothing held, so the library need not be asked.
  if (!any && !sideValues_) {
    return true;
  }
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return !any;
  }
  sideValues_ = lib->StoreSideValues(this, any ? values : nullptr) ? 1 : 0;
  // Clearing counts as success whatever the library answers; only values that had to be held can
  // fail.
  return sideValues_ != 0 || !any;
}

bool krnObj_C::SetSideValue(int index, double value, bool write) {
  double values[kSideValues];
  LoadSideValues(values);
  // Compared by value: -0.0 over a stored 0.0 changes nothing, while a NaN is assigned every time.
  // The index must be 0 to kSideValues - 1.
  if (values[index] == value) {
    return true;
  }
  NoteChange();
  values[index] = value;
  KeepSideValues(values);
  return write ? Save() : true;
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
  NoteChange();
  fPOIID = id;
  // Clearing the other link counts as a change: with fPOIID 7 and fWPID 3, setting 7 again still
  // writes the row.
  if (clearOther && fWPID != 0) {
    fWPID = 0;
    changed = true;
  }
  return changed && write ? Save() : true;
}

bool ViewPoint::SetWPID(int32_t id, bool write, bool clearOther) {
  bool changed = fWPID != id;
  NoteChange();
  fWPID = id;
  if (clearOther && fPOIID != 0) {
    fPOIID = 0;
    changed = true;
  }
  return changed && write ? Save() : true;
}

}  // namespace btd
