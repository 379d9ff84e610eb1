// Value definitions (the attributes of a type, chained per type) and the values objects carry.
#include "store/ValD.h"

#include "base/PtrList.h"
#include "store/Val.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"

namespace btd {

krnType_C* ValD::GetTypeDef() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnType_C>(kObjTypeD, fParentID) : nullptr;
}

// Names are compared as pointers, not as text. This works because names are interned; equal text
// held in another buffer would count as different.
bool ValD::IsSameAs(const ValD* other) const {
  if (!other) {
    return false;
  }
  return other == this || (other->fObjType == fObjType && other->fName == fName);
}

int ValD::ListValues(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  int count = 0;
  for (krnObj_C* o = lib->FirstObject(kObjVal); o; o = lib->NextObject(o)) {
    auto* v = static_cast<Val*>(o);
    // Lookups take a kind and an id together, so both are compared: an equal id with another end
    // type is not a value of this definition.
    if (v->GetEndType() == kObjValD && v->GetEndID() == GetId()) {
      list.AddTail(v);
      ++count;
    }
  }
  return count;
}

Val* ValD::FindValueOfObject(const krnObj_C* obj) const {
  krnLib_C* lib = GetLibrary();
  if (!lib || !obj) {
    return nullptr;
  }
  PtrList list;
  // Both ends are fixed in the query, so the head of the list is the first value joining this
  // object to this definition. The typed finders above the chain code all come through here.
  lib->ListRelations(list, kObjVal, obj->GetType(), obj->GetId(), kObjValD, GetId());
  return static_cast<Val*>(list.GetHead());
}

Val* ValD::FindValueOf(const krnPOI_C* poi) const { return FindValueOfObject(poi); }
Val* ValD::FindValueOfLine(const krnLine_C* line) const { return FindValueOfObject(line); }
Val* ValD::FindValueOfViewPoint(const ViewPoint* vp) const { return FindValueOfObject(vp); }

namespace {

// Takes the definition out of its type's chain; its own links are left for the caller.
bool Unlink(krnLib_C* lib, ValD* d) {
  // The neighbours are joined through the ids that d still holds. In the chain 3, 5, 8, taking out
  // 5 sets 3's next to 8 and 8's previous to 3. Taking out 3 has no previous definition to change,
  // so the type's first id becomes 5 instead.
  ValD* prev = lib->Get<ValD>(kObjValD, d->GetPrevID());
  ValD* next = lib->Get<ValD>(kObjValD, d->GetNextID());
  bool ok = true;
  if (prev) {
    ok = prev->SetNextID(d->GetNextID(), true);
  } else if (krnType_C* type = d->GetTypeDef(); type && type->GetValID() == d->GetId()) {
    ok = type->SetValID(d->GetNextID(), true);
  }
  if (next) {
    ok = next->SetPrevID(d->GetPrevID(), true) && ok;
  }
  return ok;
}

}  // namespace

// Both definitions must belong to the same type, and a definition cannot be moved after itself.
// The order is fixed: unlink, read the new neighbour, write this definition's two links, then
// point the neighbours at it.
bool ValD::MoveAfter(ValD* other) {
  krnLib_C* lib = GetLibrary();
  if (!lib || other == this || (other && other->fParentID != fParentID)) {
    return false;
  }
  krnType_C* type = GetTypeDef();
  if (!other) {
    if (!type || type->GetValID() == GetId()) {
      return true;
    }
    bool ok = Unlink(lib, this);
    // The first id is read after the unlink and before the type is changed. Moving 8 to the front
    // of 3, 5, 8 finds 3 here, gives 8 the links previous 0 and next 3, then sets 3's previous and
    // the type's first id to 8.
    ValD* first = lib->Get<ValD>(kObjValD, type->GetValID());
    NoteChange();
    fPrevID = 0;
    fNextID = first ? first->GetId() : 0;
    ok = Save() && ok;
    if (first) {
      ok = first->SetPrevID(GetId(), true) && ok;
    }
    return type->SetValID(GetId(), true) && ok;
  }
  bool ok = Unlink(lib, this);
  // other's links may just have changed: read them afresh.
  ValD* next = lib->Get<ValD>(kObjValD, other->GetNextID());
  NoteChange();
  fPrevID = other->GetId();
  fNextID = next ? next->GetId() : 0;
  ok = Save() && ok;
  if (next) {
    ok = next->SetPrevID(GetId(), true) && ok;
  }
  return other->SetNextID(GetId(), true) && ok;
}

bool ValD::Delete() {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  // Values go before the definition, since they are found through its id and would otherwise be
  // left pointing at a deleted definition.
  PtrList values;
  ListValues(values);
  for (auto* v : values.As<Val>()) {
    lib->DeleteObject(v);
  }
  Unlink(lib, this);
  return lib->DeleteObject(this);
}

ValD* NewValueDefinition(krnProject_C* project, const char16_t* name, krnType_C* type, uint8_t kind, ValD* after,
                         bool hidden) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !type) {
    return nullptr;
  }
  if (!after) {
    // Behind the chain's last definition; a walk bounded against a damaged chain.
    uint32_t steps = lib->GetHighestId(kObjValD) + 1;
    // Each step keeps the last live definition seen, so 3, 5, 8 ends with after = 8. An empty
    // chain leaves it NULL, which is passed on as it is.
    for (ValD* d = lib->Get<ValD>(kObjValD, type->GetValID()); d && !d->IsDeleted() && steps > 0;
         d = lib->Get<ValD>(kObjValD, d->GetNextID()), --steps) {
      after = d;
    }
  } else if (after->GetParentID() != type->GetId()) {
    return nullptr;  // another type's chain
  }
  // IsHidden compares the user flags with exactly 0x80, so the flag is passed alone, without other
  // bits.
  return lib->CreateValueDef(kObjValD, name, type, kind, after, hidden ? 0x80 : 0);
}

Val* SetPoiValue(krnProject_C* project, const char16_t* text, krnPOI_C* poi, ValD* definition) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  // Only a NULL text is refused; an empty text still makes a value.
  if (!lib || !text || !poi || !definition) {
    return nullptr;
  }
  return lib->CreateValue(kObjVal, poi, definition, text);
}

ValD* Val::GetDefinition() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<ValD>(kObjValD, fEndID) : nullptr;
}

bool Val::SetDefinition(const ValD* definition) {
  if (!GetLibrary()) {
    return false;
  }
  NoteChange();
  // The end type is set even when the id becomes 0, because ListValues matches on type and id
  // together.
  fEndType = kObjValD;
  return SetEndID(definition ? definition->GetId() : 0, true);
}

}  // namespace btd
