// Type definitions: the type tree, sibling order, value definitions of a type and its ancestors, the
// objects a type types, and the reconciling of values when an object changes its type.
#include "store/krnType_C.h"

#include <vector>

#include "base/PtrList.h"
#include "store/SiblingOrder.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/krnLib_C.h"

namespace btd {

namespace {

// Walks up the parent chain at most as many steps as there are type records, so that a cycle made
// through SetParent cannot hang a walk.
template <class F>
krnType_C* WalkUp(const krnType_C* start, F&& stop) {
  // A null start, or one without a library, ends here with nullptr, the same answer as a walk that
  // finds nothing.
  krnLib_C* lib = start ? start->GetLibrary() : nullptr;
  if (!lib) {
    return nullptr;
  }
  // The walk begins at the parent, so start itself is never handed to stop. With a highest type id
  // of 5 at most 6 parents are visited, and running out of steps counts as no match.
  uint32_t steps = lib->GetHighestId(kObjTypeD) + 1;
  for (krnType_C* t = start->GetParent(); t && steps > 0; t = t->GetParent(), --steps) {
    if (stop(t)) {
      return t;
    }
  }
  return nullptr;
}

// The types from `from` up to (not including) `upTo`; all ancestors and `from` when upTo is NULL.
std::vector<krnType_C*> TypeBranch(krnType_C* from, const krnType_C* upTo) {
  // Nearest type first, beginning with from itself. If upTo does not lie on the parent chain, the
  // result runs to the root.
  std::vector<krnType_C*> out;
  krnLib_C* lib = from ? from->GetLibrary() : nullptr;
  if (!lib) {
    return out;
  }
  uint32_t steps = lib->GetHighestId(kObjTypeD) + 1;
  for (krnType_C* t = from; t && t != upTo && steps > 0; t = t->GetParent(), --steps) {
    out.push_back(t);
  }
  return out;
}

// Compares ids, because a value definition names its owning type by id and not by pointer.
bool InBranch(const std::vector<krnType_C*>& branch, int32_t typeId) {
  for (krnType_C* t : branch) {
    if (t->GetId() == typeId) {
      return true;
    }
  }
  return false;
}

}  // namespace

krnType_C* krnType_C::GetParent() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnType_C>(kObjTypeD, fParentID) : nullptr;
}

// Changes only the parent id; fOrder stays as it is, so a place among the new siblings takes a
// MoveAfter afterwards.
bool krnType_C::SetParent(krnType_C* parent) {
  if (!GetLibrary()) {
    return false;
  }
  return SetParentID(parent ? parent->GetId() : 0, true);
}

// Both types must already have the same parent id, since the siblings are looked up by this type's
// fParentID. To move under another parent, call SetParent first.
bool krnType_C::MoveAfter(krnType_C* other) {
  krnLib_C* lib = GetLibrary();
  if (!lib || other == this || (other && other->GetParentID() != fParentID)) {
    return false;
  }
  PtrList siblings;
  lib->QueryByLink(siblings, kObjTypeD, kObjTypeD, fParentID);
  return MoveAfterAmongSiblings(this, other, siblings);
}

int krnType_C::ListChildren(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjTypeD, kObjTypeD, GetId()) : 0;
}

int krnType_C::ListValueDefs(PtrList& list, bool withAncestors) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  int count = 0;
  if (withAncestors) {
    // The callback answers false each time so that the walk goes on to the root. For C below B
    // below A the list gets B's definitions, then A's, and last C's own chain.
    WalkUp(this, [&](krnType_C* t) {
      count += lib->QueryByLink(list, kObjValD, kObjTypeD, t->GetId());
      return false;
    });
  }
  // The type's own definitions are a linked chain starting at fValID. It ends at a missing or
  // deleted definition, and the step bound stops a chain that loops.
  uint32_t steps = lib->GetHighestId(kObjValD) + 1;
  for (ValD* v = lib->Get<ValD>(kObjValD, fValID); v && !v->IsDeleted() && steps > 0;
       v = lib->Get<ValD>(kObjValD, v->GetNextID()), --steps) {
    list.AddTail(v);
    ++count;
  }
  return count;
}

int krnType_C::ListPOIs(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjPOI, kObjTypeD, GetId()) : 0;
}

int krnType_C::ListLines(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjLine, kObjTypeD, GetId()) : 0;
}

int krnType_C::ListViewPoints(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjVP, kObjTypeD, GetId()) : 0;
}

bool krnType_C::HasAncestor(const krnType_C* type) const {
  return type && WalkUp(this, [type](krnType_C* t) { return t == type; }) != nullptr;
}

bool krnType_C::IsAncestorOf(const krnType_C* type) const { return type && type->HasAncestor(this); }

// Nothing has to change when the new type lies below the old one, because it inherits each
// definition the old type offered. Otherwise the values are sorted out by how the two types are
// related: new type above the old, a common ancestor, or none.
void ReconcileValuesForTypeChange(krnObj_C* obj, krnType_C* oldType, krnType_C* newType) {
  krnLib_C* lib = obj ? obj->GetLibrary() : nullptr;
  if (!lib || !oldType || oldType == newType || oldType->IsAncestorOf(newType)) {
    return;
  }
  PtrList values;
  lib->ListRelations(values, kObjVal, obj->GetType(), obj->GetId(), 0, 0);
  if (values.IsEmpty()) {
    return;
  }
  auto definitionOf = [lib](Val* v) { return lib->Get<ValD>(kObjValD, v->GetEndID()); };

  // Moving up loses only the definitions between the two types. With A above B above C, a change
  // from C to A drops values defined by C and B and keeps those defined by A.
  if (newType && newType->IsAncestorOf(oldType)) {
    const std::vector<krnType_C*> dropped = TypeBranch(oldType, newType);
    for (auto* v : values.As<Val>()) {
      ValD* d = definitionOf(v);
      if (d && InBranch(dropped, d->GetParentID())) {
        lib->DeleteObject(v);
      }
    }
    return;
  }

  // The nearest type above the new one that is the old type or one of its ancestors.
  krnType_C* common = nullptr;
  for (krnType_C* t : TypeBranch(newType, nullptr)) {
    if (t == oldType || oldType->HasAncestor(t)) {
      common = t;
      break;
    }
  }
  // The types lie in separate trees, or there is no new type, so no old definition can carry over
  // and all values go.
  if (!common) {
    for (auto* v : values.As<Val>()) {
      lib->DeleteObject(v);
    }
    return;
  }
  // With B and C both below A, a change from B to C gives A as common, B as the old branch and C's
  // definitions as the offer.
  const std::vector<krnType_C*> oldBranch = TypeBranch(oldType, common);
  std::vector<ValD*> offered;
  // Collected from the new type upwards, so a definition nearer to the new type is matched first.
  for (krnType_C* t : TypeBranch(newType, common)) {
    PtrList defs;
    lib->QueryByLink(defs, kObjValD, kObjTypeD, t->GetId());
    for (auto* d : defs.As<ValD>()) {
      offered.push_back(d);
    }
  }
  for (auto* v : values.As<Val>()) {
    ValD* d = definitionOf(v);
    // Values defined at or above the common type stay valid unchanged, and a value whose
    // definition is not found is left alone too.
    if (!d || !InBranch(oldBranch, d->GetParentID())) {
      continue;
    }
    ValD* match = nullptr;
    // The reference lets a used entry be cleared in the vector itself. If two values fit one
    // offered definition, the first takes it and the second is deleted.
    for (ValD*& candidate : offered) {
      if (candidate && candidate->IsSameAs(d)) {
        match = candidate;
        candidate = nullptr;  // each definition takes one value
        break;
      }
    }
    if (match) {
      v->SetEndID(match->GetId(), true);
    } else {
      lib->DeleteObject(v);
    }
  }
}

}  // namespace btd
