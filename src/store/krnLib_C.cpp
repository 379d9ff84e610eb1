/*
 * Holds one library: its records in memory, the file behind them, the pool of their texts and the
 * slot by which records find it. Creation follows one path: AllocTyped hands out a record, setters
 * fill it, and WriteNew stores it or gives it back. Look-ups by owner use an index built on first
 * use and pruned while it is read; the filtered queries go to the adapter in db_, which answers
 * with records already in memory. Deleting clears a record and frees its id for reuse, so a
 * pointer or id kept past a delete can come to mean another object.
 */
#include "store/krnLib_C.h"

#include <algorithm>

#include "store/krnLibRegistry.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// Clears every stored field of a record (texts to NULL) for a deleted row.
struct ResetVisitor {
  template <class T>
  void operator()(const char16_t*, const char16_t*, T& f) {
    // T() is 0 for a number and null for a text pointer, so one template serves both.
    f = T();
  }
};

// Both kinds are read through krnRelation_C by OwnedBy and OwnerOf, so a value is found by its
// start just as a relation is.
bool IsRelationKind(uint8_t kind) { return kind == kLayoutRelation || kind == kLayoutVal; }
// A range test: it holds as long as the property kinds stay consecutive from kLayoutPropInt to
// kLayoutPropText.
bool IsPropertyKind(uint8_t kind) { return kind >= kLayoutPropInt && kind <= kLayoutPropText; }

// The owner a record of the kind is found by: the start of a relation or value, the owner of a
// property.
bool OwnedBy(uint8_t kind, const krnObj_C* rec, uint8_t ownerType, int32_t ownerId) {
  // The casts are static, so the caller must have made sure of the kind: whatever is not a
  // relation or value is read as a property.
  if (IsRelationKind(kind)) {
    auto* r = static_cast<const krnRelation_C*>(rec);
    return r->GetStartType() == ownerType && r->GetStartID() == ownerId;
  }
  auto* p = static_cast<const krnProp_C*>(rec);
  return p->GetObjType() == ownerType && p->GetObjID() == ownerId;
}

// Must name the same owner that OwnedBy compares. The index is filled from here and pruned by
// OwnedBy, so a difference between the two would make ListOwned drop live records.
void OwnerOf(uint8_t kind, const krnObj_C* rec, uint8_t* ownerType, int32_t* ownerId) {
  if (IsRelationKind(kind)) {
    auto* r = static_cast<const krnRelation_C*>(rec);
    *ownerType = r->GetStartType();
    *ownerId = r->GetStartID();
  } else {
    auto* p = static_cast<const krnProp_C*>(rec);
    *ownerType = p->GetObjType();
    *ownerId = p->GetObjID();
  }
}

}  // namespace

// Closing gives the registry slot back too; otherwise the registry would go on pointing at a
// destroyed library.
krnLib_C::~krnLib_C() { Close(); }

bool krnLib_C::Open(const ObjTypeRow* typeTable, const char16_t* path, krnProject_C* owner) {
  // An Open on a library in use starts over: the former file, records and texts go first, and
  // pointers to them end here.
  Close();
  krnLibRegistry& registry = krnLibRegistry::Instance();
  owner_ = owner;
  pool_ = std::make_unique<StringPool>(0x100000);
  path_ = path ? pool_->Intern(path) : nullptr;
  db_ = std::make_unique<krnLibDB_C>();
  // Registered before the file is opened, because records find their library through this slot.
  // With all slots taken it is 0 and the opening fails below.
  slot_ = registry.Register(this);
  // Tested in this order so that the adapter is not asked to open without a slot, a type table or
  // a path.
  if (slot_ != 0 && typeTable && path_ && db_->Open(this, typeTable, path_)) {
    static uint64_t opens = 0;
    // Counts successful openings over all libraries in the process, so the same object opened
    // twice carries two different numbers.
    openSerial_ = ++opens;
    state_ = kOpen;
    return true;
  }
  // Keep the adapter's message for the caller.
  WideString error = errorText_;
  // Close empties errorText_ and sets kClosed, so the message is put back and kFailed set after
  // it.
  Close();
  errorText_ = error;
  state_ = kFailed;
  return false;
}

// False means either that the library is not open or that the adapter could not commit.
bool krnLib_C::Commit() { return IsOpen() && db_->Commit(); }

// Takes the library apart from the file inwards. Each step copes with what was not set up, so it
// can run twice, or after an Open that got only part of the way.
void krnLib_C::Close() {
  // The rows still waiting are taken from their records while those reach the library: a point's
  // side values are held there.
  if (db_) {
    db_->Close();
    db_.reset();
  }
  // Done after the adapter has closed, since the records it still writes find their library by
  // this slot. Slot 0 means none was taken.
  if (slot_ != 0) {
    krnLibRegistry::Instance().Unregister(slot_);
    slot_ = 0;
  }
  // Ends the memory that AllocChunk gave out; there is no earlier release of single pieces.
  chunks_.clear();
  ownerIndexes_.clear();
  sideValues_.clear();
  gridsBeside_.clear();
  // The interned texts go with the pool. path_ is one of them, which is why it is cleared next.
  pool_.reset();
  path_ = nullptr;
  errorText_.Empty();
  state_ = kClosed;
}

// Gives the pool's pointer for a text. Equal texts get the same pointer, on which the property
// look-ups at the end rely when they compare names by address. Null stays null, so a missing text
// is not turned into an empty one.
const char16_t* krnLib_C::Intern(const char16_t* text) {
  if (!text || !pool_) {
    return nullptr;
  }
  return pool_->Intern(text);
}

// ---- Lookup

krnObj_C* krnLib_C::GetObject(uint8_t typeId, int32_t id) const {
  // Ids start at 1; 0 stands for "no record" in the links. A deleted record can be returned as
  // well, so the caller has to ask IsDeleted where it matters, as the walks below do.
  if (!IsOpen() || id <= 0) {
    return nullptr;
  }
  krnObjTable_C* table = db_->GetObjTable(typeId);
  return table ? table->Get(id) : nullptr;
}

// The upper end for a walk over the ids, not a count of live records: deleted ones are included.
uint32_t krnLib_C::GetHighestId(uint8_t typeId) const {
  if (!IsOpen()) {
    return 0;
  }
  krnObjTable_C* table = db_->GetObjTable(typeId);
  return table ? table->GetHighestId() : 0;
}

krnObj_C* krnLib_C::FirstObject(uint8_t typeId) const {
  if (!IsOpen()) {
    return nullptr;
  }
  krnObjTable_C* table = db_->GetObjTable(typeId);
  if (!table) {
    return nullptr;
  }
  // There is no upper bound: the walk ends at a live record or at the first id without a record.
  // With 1 and 2 deleted and 3 live it returns 3; on an empty table id 1 already gives null.
  for (int32_t id = 1;; ++id) {
    krnObj_C* rec = table->Get(id);
    if (!rec || !rec->IsDeleted()) {
      return rec;
    }
  }
}

// Uses just the type and id of obj, and does not ask whether obj itself is still live.
krnObj_C* krnLib_C::NextObject(const krnObj_C* obj) const {
  if (!IsOpen() || !obj) {
    return nullptr;
  }
  krnObjTable_C* table = db_->GetObjTable(obj->GetType());
  if (!table) {
    return nullptr;
  }
  for (int32_t id = obj->GetId() + 1;; ++id) {
    krnObj_C* rec = table->Get(id);
    if (!rec || !rec->IsDeleted()) {
      return rec;
    }
  }
}

// ---- Lists

int krnLib_C::ListAll(uint8_t typeId, PtrList& list) { return IsOpen() ? db_->QueryAll(list, typeId) : 0; }

// Answers from the owner index, not with a statement. The start must match exactly and has no
// wildcard, while an endType of 0 takes every end and ignores endId. Results are appended to the
// list; the count covers what was added here.
int krnLib_C::ListRelations(PtrList& list, uint8_t relationType, uint8_t startType, int32_t startId, uint8_t endType,
                            int32_t endId) {
  if (!IsOpen()) {
    return 0;
  }
  const uint8_t kind = db_->GetLayoutKind(relationType);
  krnObjTable_C* table = db_->GetObjTable(relationType);
  if (!table || !IsRelationKind(kind)) {
    return 0;
  }
  std::vector<krnObj_C*> owned;
  ListOwned(relationType, startType, startId, owned);
  int count = 0;
  for (krnObj_C* obj : owned) {
    auto* rel = static_cast<krnRelation_C*>(obj);
    if (endType != 0 && (rel->GetEndType() != endType || rel->GetEndID() != endId)) {
      continue;
    }
    list.AddTail(rel);
    ++count;
  }
  return count;
}

// Gives the owner index of a relation, value or property type and builds it at the first request;
// other types get null. Types nobody has asked about have no index, and NoteOwner and Undone pass
// over them, since a later build reads the records as they are then.
OwnerIndex* krnLib_C::OwnerIndexOf(uint8_t typeId) {
  const uint8_t kind = db_->GetLayoutKind(typeId);
  krnObjTable_C* table = db_->GetObjTable(typeId);
  if (!table || (!IsRelationKind(kind) && !IsPropertyKind(kind))) {
    return nullptr;
  }
  // Indexed directly by type id: type 7 grows the vector to 8 entries, and the unused ones stay
  // null. The reference below is taken after the resize because that may move the entries.
  if (ownerIndexes_.size() <= typeId) {
    ownerIndexes_.resize(static_cast<size_t>(typeId) + 1);
  }
  std::unique_ptr<OwnerIndex>& index = ownerIndexes_[typeId];
  if (!index) {
    index = std::make_unique<OwnerIndex>();
  }
  if (!index->IsBuilt()) {
    index->MarkBuilt();
    // One pass over the whole table, deleted records left out. From then on the index is kept up
    // through Note, not by building it again.
    const int32_t highest = static_cast<int32_t>(table->GetHighestId());
    for (int32_t id = 1; id <= highest; ++id) {
      krnObj_C* obj = table->Get(id);
      if (obj && !obj->IsDeleted()) {
        uint8_t ownerType = 0;
        int32_t ownerId = 0;
        OwnerOf(kind, obj, &ownerType, &ownerId);
        index->Note(ownerType, ownerId, id);
      }
    }
  }
  return index.get();
}

// Collects the live records of one type that belong to an owner. The index may name too many
// records but must not miss one, so each hit is checked against the record itself. The caller must
// have checked that the library is open, since db_ is used at once. The result is a separate
// vector, which lets a caller delete records while it walks them.
void krnLib_C::ListOwned(uint8_t typeId, uint8_t ownerType, int32_t ownerId, std::vector<krnObj_C*>& out) {
  const uint8_t kind = db_->GetLayoutKind(typeId);
  krnObjTable_C* table = db_->GetObjTable(typeId);
  OwnerIndex* index = OwnerIndex::Holds(ownerId) ? OwnerIndexOf(typeId) : nullptr;
  // Two cases meet here: a type that has no owner, which yields nothing, and an owner id outside
  // the index, which is searched for the slow way.
  if (!table || !index) {
    if (!table || (!IsRelationKind(kind) && !IsPropertyKind(kind))) {
      return;
    }
    // An owner id the index does not hold: every record is looked at.
    const int32_t highest = static_cast<int32_t>(table->GetHighestId());
    for (int32_t id = 1; id <= highest; ++id) {
      krnObj_C* obj = table->Get(id);
      if (obj && !obj->IsDeleted() && OwnedBy(kind, obj, ownerType, ownerId)) {
        out.push_back(obj);
      }
    }
    return;
  }
  std::vector<int32_t>* ids = index->Find(ownerType, ownerId);
  if (!ids) {
    return;
  }
  // Ids of records that died or moved to another owner since they were told are dropped here.
  size_t kept = 0;
  // Prunes the list in place. With ids 3, 5, 9 and 5 deleted, 3 and 9 move to the first two places
  // and the resize cuts the list to 2. kept does not run ahead of the reading position, so no
  // unread id is overwritten.
  for (int32_t id : *ids) {
    krnObj_C* obj = table->Get(id);
    if (obj && !obj->IsDeleted() && OwnedBy(kind, obj, ownerType, ownerId)) {
      (*ids)[kept++] = id;
      out.push_back(obj);
    }
  }
  ids->resize(kept);
}

namespace {
// Type above bit 32, id below: type 2 with id 5 gives 0x200000005. The cast to uint32_t keeps the
// sign of an id from spreading into the type bits.
uint64_t SideKey(const krnObj_C* rec) {
  return (static_cast<uint64_t>(rec->GetType()) << 32) | static_cast<uint32_t>(rec->GetId());
}
}  // namespace

// The pointer leads into the held entry and ends when StoreSideValues erases that entry or Close
// clears the map. Null means that nothing is held for the record.
const double* krnLib_C::FindSideValues(const krnObj_C* rec) const {
  auto it = sideValues_.find(SideKey(rec));
  return it == sideValues_.end() ? nullptr : it->second.data();
}

// Returns whether values are held afterwards, so erasing with null gives false.
bool krnLib_C::StoreSideValues(const krnObj_C* rec, const double* values) {
  if (!values) {
    sideValues_.erase(SideKey(rec));
    return false;
  }
  // Creates the entry or overwrites the one there. Exactly kSideValues doubles are copied, so the
  // caller must supply that many and may drop its array afterwards.
  std::array<double, krnObj_C::kSideValues>& held = sideValues_[SideKey(rec)];
  std::copy(values, values + krnObj_C::kSideValues, held.begin());
  return true;
}

const GridPoint* krnLib_C::FindGridBeside(const krnObj_C* rec) const {
  auto it = gridsBeside_.find(SideKey(rec));
  return it == gridsBeside_.end() ? nullptr : &it->second;
}

// Unlike StoreSideValues this returns true for an erase too: the result says that the request was
// carried out, not that a grid point is held.
bool krnLib_C::StoreGridBeside(const krnObj_C* rec, const GridPoint* grid) {
  if (!grid) {
    gridsBeside_.erase(SideKey(rec));
    return true;
  }
  gridsBeside_[SideKey(rec)] = *grid;
  return true;
}

// Tells the index of a record's new owner. The entry under the former owner stays until ListOwned
// comes across it and finds that it no longer matches. Without an index for the type there is
// nothing to tell.
void krnLib_C::NoteOwner(const krnObj_C* rec, uint8_t ownerType, int32_t ownerId) {
  if (!IsOpen() || !rec || rec->GetType() >= ownerIndexes_.size()) {
    return;
  }
  if (OwnerIndex* index = ownerIndexes_[rec->GetType()].get()) {
    index->Note(ownerType, ownerId, rec->GetId());
  }
}

// Brings what is derived from the records back in step after an undo: the owner indexes, the
// blocks of the tracks concerned and the owner's extent. The records must hold their restored
// values by then, since all of it is read from them.
void krnLib_C::Undone(const std::vector<krnObj_C*>& broughtBack) {
  if (!IsOpen()) {
    return;
  }
  // A record the command deleted or gave another owner was dropped from its owner's list at a
  // look-up since; the list does not mind hearing of a record twice.
  std::vector<krnLine_C*> lines;
  // Takes a line once, however many of its points came back, so that it is rebuilt once. Groups
  // and deleted lines are left out, and a null line, from a point without one, is passed over.
  auto lineOf = [&](krnLine_C* line) {
    if (line && !line->IsDeleted() && !line->IsGroup() && std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
    }
  };
  for (krnObj_C* rec : broughtBack) {
    if (!rec) {
      continue;
    }
    if (krnLine_C* line = rec->As<krnLine_C>()) {
      lineOf(line);
    } else if (krnWayPoint_C* point = rec->As<krnWayPoint_C>(); point && !point->IsDeleted()) {
      lineOf(point->GetLine());
    }
    if (!rec->IsDeleted() && rec->GetType() < ownerIndexes_.size()) {
      // Indexes exist just for relation, value and property types, because OwnerIndexOf makes no
      // others; so the kind passed to OwnerOf is one it can read.
      if (OwnerIndex* index = ownerIndexes_[rec->GetType()].get()) {
        uint8_t ownerType = 0;
        int32_t ownerId = 0;
        OwnerOf(db_->GetLayoutKind(rec->GetType()), rec, &ownerType, &ownerId);
        index->Note(ownerType, ownerId, rec->GetId());
      }
    }
  }
  // The segment blocks of a track whose points came back, or which came back itself, hold what
  // the command left: they are built again from the points, as at opening.
  for (krnLine_C* line : lines) {
    line->BuildBlocks();
    line->Generalize(0);
  }
  if (owner_) {
    owner_->InvalidateExtent();
  }
}

// Needs no check of the layout kind: the adapter looks up the column for the pair of types and
// returns 0 if there is none. A linkType2 of 0 asks for one link.
int krnLib_C::QueryByLink(PtrList& list, uint8_t typeId, uint8_t linkType, int32_t id, uint8_t linkType2, int32_t id2) {
  return IsOpen() ? db_->QueryByLink(list, typeId, linkType, id, linkType2, id2) : 0;
}

// A selector of 1 asks for flag 0 and 2 asks for flag 1; other values do not filter. The kind is
// checked because the statement names columns that belong to the map layout.
int krnLib_C::QueryMaps(PtrList& list, uint8_t typeId, int globalSelector, int calSelector, const char16_t* name,
                        int32_t parentMapId) {
  if (!IsOpen() || GetLayoutKind(typeId) != kLayoutMap) {
    return 0;
  }
  return db_->QueryMaps(list, typeId, globalSelector, calSelector, name, parentMapId);
}

// Filters that are left empty drop out: a mapId of 0, a null name, a rect or box without area. So
// passing none of them lists every live record of the type.
int krnLib_C::QueryPOIs(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                        const char16_t* name) {
  if (!IsOpen() || GetLayoutKind(typeId) != kLayoutPOI) {
    return 0;
  }
  return db_->QueryPOIs(list, typeId, rect, box, mapId, name);
}

// mapId is compared with the parent link, which is where CreateControlPoint puts the map.
int krnLib_C::QueryControlPoints(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                                 const char16_t* name) {
  if (!IsOpen() || GetLayoutKind(typeId) != kLayoutCP) {
    return 0;
  }
  return db_->QueryControlPoints(list, typeId, rect, box, mapId, name);
}

// orderRange limits fOrder from x to y, both included, but an x of 0 or a negative y switches it
// off: {1, 50} takes 1 to 50, while {0, 50} takes every order. The result is sorted by fOrder.
int krnLib_C::QueryWaypoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t mapId, const GridRect& rect,
                             const GeoBox& box, const GridPoint& orderRange) {
  if (!IsOpen() || GetLayoutKind(typeId) != kLayoutWP) {
    return 0;
  }
  return db_->QueryWaypoints(list, typeId, lineId, mapId, rect, box, orderRange);
}

// An id of 0 means "do not filter", so view points without a line, for example, cannot be asked
// for. The result is sorted by fOrder.
int krnLib_C::QueryViewPoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t poiId, int32_t wpId,
                              const char16_t* name) {
  if (!IsOpen() || GetLayoutKind(typeId) != kLayoutVP) {
    return 0;
  }
  return db_->QueryViewPoints(list, typeId, lineId, poiId, wpId, name);
}

// With groupOnly false both groups and plain lines are returned; there is no way here to ask for
// plain lines alone.
int krnLib_C::QueryLines(PtrList& list, uint8_t typeId, int32_t parentLineId, int32_t vpId, bool groupOnly,
                         int32_t mapId, const char16_t* name) {
  if (!IsOpen() || GetLayoutKind(typeId) != kLayoutLine) {
    return 0;
  }
  return db_->QueryLines(list, typeId, parentLineId, vpId, groupOnly, mapId, name);
}

const char16_t* krnLib_C::GetTableName(uint8_t typeId) const { return IsOpen() ? db_->GetTableName(typeId) : nullptr; }

uint32_t krnLib_C::GetWriteCount(uint8_t typeId) const { return IsOpen() ? db_->GetWriteCount(typeId) : 0; }

uint8_t krnLib_C::GetLayoutKind(uint8_t typeId) const { return IsOpen() ? db_->GetLayoutKind(typeId) : 0; }

// ---- Records

krnObj_C* krnLib_C::AllocObject(uint8_t typeId, bool* reused) {
  // Set before the first return, so the caller reads a defined value even when no record is given
  // out.
  if (reused) {
    *reused = false;
  }
  if (!IsOpen()) {
    return nullptr;
  }
  krnObjTable_C* table = db_->GetObjTable(typeId);
  if (!table) {
    return nullptr;
  }
  // A deleted record of before given out again is the command's, and its undo gives it back
  // deleted.
  krnObj_C* rec = table->Alloc(
      reused, [](void* db, krnObj_C* freed) { static_cast<krnLibDB_C*>(db)->NoteBeforeChange(freed); }, db_.get());
  // Handing out a record changes the table's free or highest ids, so the stored counts are brought
  // up to date.
  if (rec) {
    db_->UpdateTypeCounts(typeId);
  }
  return rec;
}

bool krnLib_C::InsertObject(krnObj_C* rec) { return IsOpen() && db_->InsertObject(rec); }

bool krnLib_C::WriteObject(krnObj_C* rec) { return IsOpen() && db_->UpdateObject(rec); }

// Deletes the properties of an owner in every property table. Slots count from 1. The owner must
// still carry its type and id, as the properties are found by them.
void krnLib_C::DeleteOwnedProperties(const krnObj_C* owner) {
  for (uint32_t i = 1; i <= db_->GetTypeCount(); ++i) {
    const krnLibDB_C::Slot* s = db_->GetSlot(i);
    if (!s || !s->table || s->layoutKind < kLayoutPropInt || s->layoutKind > kLayoutPropText) {
      continue;
    }
    krnObjTable_C* table = s->table.get();
    if (table->GetHighestId() == table->GetFreeCount()) {
      continue;  // no live property of this kind
    }
    // A fresh vector for each table, which the deletions below do not touch. DeleteObject does not
    // come back here for a property, so the recursion ends one level down.
    std::vector<krnObj_C*> owned;
    ListOwned(table->GetTypeId(), owner->GetType(), owner->GetId(), owned);
    for (krnObj_C* obj : owned) {
      DeleteObject(obj);
    }
  }
}

// Clears a record, marks its row deleted and frees the id. With keep just the memory side is done:
// the fields are reset and the id freed, while the row, the type counts and the owned properties
// are left alone. WriteNew uses that for a reused id that could not be stored.
bool krnLib_C::DeleteObject(krnObj_C* rec, bool keep) {
  if (!IsOpen() || !rec) {
    return false;
  }
  krnObjTable_C* table = db_->GetObjTable(rec->GetType());
  // The table must hold this very object under its id, so a record of another library with the
  // same type and id is refused.
  if (!table || table->Get(rec->GetId()) != rec) {
    return false;
  }
  // Counts as success, and keeps an id from being put on the free chain twice, which would hand it
  // to two objects.
  if (rec->IsDeleted() || rec->onFreeChain_) {
    return true;  // deleted already
  }
  const uint8_t kind = db_->GetLayoutKind(rec->GetType());
  if (!keep && (kind < kLayoutPropInt || kind > kLayoutPropText)) {
    // Otherwise a later object that reuses the id would inherit them.
    DeleteOwnedProperties(rec);
  }
  // A control point keeps its name through the deletion. The pointer is enough to carry it over
  // the reset, as the text itself lies in the pool.
  const char16_t* cpName = kind == kLayoutCP ? static_cast<ControlPoint*>(rec)->GetName() : nullptr;
  // Must come before the reset: the undo needs the values the record has now.
  db_->NoteBeforeChange(rec);
  ResetVisitor reset;
  VisitRecordColumns(kind, rec, reset);
  rec->userFlags_ = 0;
  if (kind == kLayoutCP) {
    static_cast<ControlPoint*>(rec)->SetNamePooled(cpName, false);
  }
  bool ok = true;
  if (!keep) {
    // Set before the write, so that the row goes out with the mark and the cleared fields
    // together.
    rec->deleted_ = 1;
    ok = db_->UpdateObject(rec);
  }
  // The id is freed even if the write failed; the result still reports that failure.
  table->FreeId(rec);
  if (!keep) {
    // After FreeId, so that fObjFreeNo counts this id.
    db_->UpdateTypeCounts(rec->GetType());
  }
  return ok;
}

// Small pieces of memory that last until Close. Null is returned for 0 bytes, for a library not
// open, or when a chunk cannot be set up.
void* krnLib_C::AllocChunk(size_t bytes) {
  if (!IsOpen() || bytes == 0) {
    return nullptr;
  }
  // Just the newest chunk is tried; what is left in older ones stays unused. A request of 100
  // needs 108 bytes remaining, otherwise a chunk of 4096 is made; a request of 5000 gets its own
  // chunk of 5008.
  if (chunks_.empty() || chunks_.back()->Remaining() < bytes + 8) {
    auto chunk = std::make_unique<ChunkAlloc>();
    if (!chunk->Init(bytes + 8 > 4096 ? bytes + 8 : 4096)) {
      return nullptr;
    }
    chunks_.push_back(std::move(chunk));
  }
  return chunks_.back()->Take(bytes);
}

// ---- Creation

bool krnLib_C::WriteNew(krnObj_C* rec, bool reused, NewRow how) {
  // A reused id has its deleted row, unless its first insert failed: then the UPDATE changes
  // nothing and the row is inserted.
  const bool ok = reused                      ? (db_->UpdateObject(rec) || db_->InsertObject(rec))
                  : how == NewRow::kWithLinks ? db_->InsertObjectLater(rec)
                  : how == NewRow::kQueued    ? db_->InsertObjectQueued(rec)
                                              : db_->InsertObject(rec);
  if (!ok) {
    // For a reused id, keep is true: its record is cleared and the id freed without another write.
    // A new id is deleted in full.
    DeleteObject(rec, reused);
  }
  return ok;
}

// The first step of every Create call. The type is checked before anything is allocated, so a type
// id that does not fit T uses up no id.
template <class T>
T* krnLib_C::AllocTyped(uint8_t typeId, bool* reused) {
  if (!IsOpen() || !T::AcceptsType(typeId)) {
    return nullptr;
  }
  krnObj_C* rec = AllocObject(typeId, reused);
  return rec ? rec->As<T>() : nullptr;
}

// The pattern the creators share: all fields are set first and WriteNew then stores the row in one
// go. A null result means that nothing was created, and a null parent is stored as id 0.
krnType_C* krnLib_C::CreateTypeDef(uint8_t typeId, const char16_t* name, const char16_t* icon, krnType_C* parent,
                                   uint8_t userFlags) {
  bool reused = false;
  auto* t = AllocTyped<krnType_C>(typeId, &reused);
  if (!t) {
    return nullptr;
  }
  t->SetNamePooled(Intern(name), false);
  t->SetIconPooled(Intern(icon), false);
  t->SetParentID(parent ? parent->GetId() : 0, false);
  t->SetUserFlag(userFlags, false);
  return WriteNew(t, reused) ? t : nullptr;
}

krnTagFile_C* krnLib_C::CreateTagOrFile(uint8_t typeId, const char16_t* name, const char16_t* description, uint8_t kind,
                                        const char16_t* userText) {
  bool reused = false;
  auto* t = AllocTyped<krnTagFile_C>(typeId, &reused);
  if (!t) {
    return nullptr;
  }
  // Interned after the record was obtained, so a refused creation adds no texts to the pool.
  t->SetNamePooled(Intern(name), false);
  t->SetDescriptionPooled(Intern(description), false);
  t->SetObjType(kind, false);
  t->SetUserTextPooled(Intern(userText), false);
  return WriteNew(t, reused) ? t : nullptr;
}

// Creates a definition and links it into a two-way chain right after previous. Without previous it
// becomes the one the owner points to, in place of whatever was named there, so a chain is
// extended by passing previous.
ValD* krnLib_C::CreateValueDef(uint8_t typeId, const char16_t* name, krnType_C* owner, uint8_t kind, ValD* previous,
                               uint8_t userFlags) {
  bool reused = false;
  auto* v = AllocTyped<ValD>(typeId, &reused);
  if (!v) {
    return nullptr;
  }
  v->SetNamePooled(Intern(name), false);
  v->SetParentID(owner ? owner->GetId() : 0, false);
  v->SetObjType(kind, false);
  v->SetUserFlag(userFlags, false);
  // The new record takes over both neighbours first, while the chain itself is still untouched.
  if (previous) {
    v->SetPrevID(previous->GetId(), false);
    v->SetNextID(previous->GetNextID(), false);
  }
  // Returning here leaves the chain as it was: the neighbours are changed once the new row is
  // stored.
  if (!WriteNew(v, reused)) {
    return nullptr;
  }
  if (previous) {
    // The definition that followed previous now follows the new one.
    if (ValD* after = Get<ValD>(typeId, previous->GetNextID())) {
      // Say 1 is followed by 2 and 3 is put after 1: 3 already has 1 before and 2 behind it, now 2
      // gets 3 before it and then 1 gets 3 behind it. The link of previous must change last,
      // because it is what leads to 2.
      after->SetPrevID(v->GetId(), true);
    }
    previous->SetNextID(v->GetId(), true);
  } else if (owner) {
    owner->SetValID(v->GetId(), true);
  }
  return v;
}

// The ends are stored as type and id, not as pointers. An end passed as null is simply not set.
krnRelation_C* krnLib_C::CreateRelation(uint8_t typeId, const krnObj_C* start, const krnObj_C* end) {
  bool reused = false;
  auto* r = AllocTyped<krnRelation_C>(typeId, &reused);
  if (!r) {
    return nullptr;
  }
  if (start) {
    r->SetStartType(start->GetType(), false);
    r->SetStartID(start->GetId(), false);
  }
  if (end) {
    r->SetEndType(end->GetType(), false);
    r->SetEndID(end->GetId(), false);
  }
  return WriteNew(r, reused) ? r : nullptr;
}

// A value is a relation from the object to the definition, so ListRelations finds it by the object
// as start and the definition as end. The value's text is interned and stays in the pool until
// Close.
Val* krnLib_C::CreateValue(uint8_t typeId, const krnObj_C* start, const ValD* definition, const char16_t* value) {
  bool reused = false;
  auto* r = AllocTyped<Val>(typeId, &reused);
  if (!r) {
    return nullptr;
  }
  if (start) {
    r->SetStartType(start->GetType(), false);
    r->SetStartID(start->GetId(), false);
  }
  if (definition) {
    r->SetEndType(definition->GetType(), false);
    r->SetEndID(definition->GetId(), false);
  }
  r->SetValuePooled(Intern(value), false);
  return WriteNew(r, reused) ? r : nullptr;
}

ControlPoint* krnLib_C::CreateControlPoint(uint8_t typeId, const char16_t* name, const Map* map, const GridPoint& grid,
                                           const GeoPoint& position) {
  bool reused = false;
  auto* c = AllocTyped<ControlPoint>(typeId, &reused);
  if (!c) {
    return nullptr;
  }
  c->SetNamePooled(Intern(name), false);
  // The map is the parent of a control point, not a separate map link. The altitude of position is
  // not stored.
  c->SetParentID(map ? map->GetId() : 0, false);
  c->SetPosX(grid.x, false);
  c->SetPosY(grid.y, false);
  c->SetLongitude(position.lon, false);
  c->SetLatitude(position.lat, false);
  return WriteNew(c, reused) ? c : nullptr;
}

krnPOI_C* krnLib_C::CreatePOIObject(uint8_t typeId, const char16_t* name, const GridPoint& grid,
                                    const GeoPoint& position, uint8_t userFlags, const krnType_C* type,
                                    const Map* map) {
  bool reused = false;
  auto* p = AllocTyped<krnPOI_C>(typeId, &reused);
  if (!p) {
    return nullptr;
  }
  p->SetNamePooled(Intern(name), false);
  p->SetTypeID(type ? type->GetId() : 0, false);
  p->SetMapID(map ? map->GetId() : 0, false);
  // Grid and real position are stored side by side as given; neither is worked out from the other
  // here.
  p->SetGridX(grid.x, false);
  p->SetGridY(grid.y, false);
  p->SetRealLong(position.lon, false);
  p->SetRealLati(position.lat, false);
  p->SetAltitude(position.alt, false);
  p->SetUserFlag(userFlags, false);
  return WriteNew(p, reused) ? p : nullptr;
}

// The view point refers to its line as parent and to next by its own view point link. The order is
// taken as given, without a check for another one with the same number.
ViewPoint* krnLib_C::CreateViewPointObject(uint8_t typeId, const char16_t* name, const krnType_C* type,
                                           const krnLine_C* line, const krnPOI_C* poi, const krnWayPoint_C* wp,
                                           const ViewPoint* next, int32_t order) {
  bool reused = false;
  auto* v = AllocTyped<ViewPoint>(typeId, &reused);
  if (!v) {
    return nullptr;
  }
  v->SetNamePooled(Intern(name), false);
  v->SetTypeID(type ? type->GetId() : 0, false);
  v->SetParentID(line ? line->GetId() : 0, false);
  v->SetPOIID(poi ? poi->GetId() : 0, false);
  v->SetWPID(wp ? wp->GetId() : 0, false);
  v->SetVPID(next ? next->GetId() : 0, false);
  v->SetOrder(order, false);
  return WriteNew(v, reused) ? v : nullptr;
}

krnWayPoint_C* krnLib_C::CreateWaypointObject(uint8_t typeId, const krnLine_C* line, const GridPoint& grid,
                                              const GeoPoint& position, const Map* map, const krnWayPoint_C* next,
                                              const GPSLog* log, int32_t fixValue, double temperature, double pressure,
                                              double heartRate, double rpm, double pressureAltitude, double rpmSpeed) {
  bool reused = false;
  auto* w = AllocTyped<krnWayPoint_C>(typeId, &reused);
  if (!w) {
    return nullptr;
  }
  // Sets the links of this point alone. The point before it is not touched, so whoever appends a
  // point has to set that one's next link.
  w->SetParentID(line ? line->GetId() : 0, false);
  w->SetNextID(next ? next->GetId() : 0, false);
  w->SetGPSLogID(log ? log->GetId() : 0, false);
  w->SetMapID(map ? map->GetId() : 0, false);
  w->SetPosX(grid.x, false);
  w->SetPosY(grid.y, false);
  w->SetLongitude(position.lon, false);
  w->SetLatitude(position.lat, false);
  w->SetAltitude(position.alt, false);
  // The fix value is stored as the order, by which QueryWaypoints sorts and which its orderRange
  // limits.
  w->SetOrder(fixValue, false);
  w->SetTemperature(temperature, false);
  w->SetMBar(pressure, false);
  w->SetBPM(heartRate, false);
  w->SetRPM(rpm, false);
  w->SetMBarAlti(pressureAltitude, false);
  w->SetRPMSpeed(rpmSpeed, false);
  // A point at a line's end gets its next link with the following point: its row waits for it.
  return WriteNew(w, reused, next == nullptr ? NewRow::kWithLinks : NewRow::kNow) ? w : nullptr;
}

// To be called before CreateWaypointObject, which stores the id of the log in the point. The two
// time halves are stored separately, as given.
GPSLog* krnLib_C::CreateGpsLog(uint8_t typeId, uint32_t timeHigh, uint32_t timeLow, double speed, double gx, double gy,
                               double gz) {
  bool reused = false;
  auto* g = AllocTyped<GPSLog>(typeId, &reused);
  if (!g) {
    return nullptr;
  }
  g->SetGPSTime1(timeHigh, false);
  g->SetGPSTime2(timeLow, false);
  g->SetGPSSpeed(speed, false);
  g->SetGSensorX(gx, false);
  g->SetGSensorY(gy, false);
  g->SetGSensorZ(gz, false);
  // Nothing reads a log row before its point is made: it joins the waiting INSERTs.
  return WriteNew(g, reused, NewRow::kQueued) ? g : nullptr;
}

VStyle* krnLib_C::CreateStyle(uint8_t typeId, const char16_t* name, uint8_t defineType, int16_t styleType,
                              int32_t pattern, int32_t width, int32_t height, int32_t fill, int32_t back,
                              int32_t outline, int32_t fontSize, const char16_t* fontName, const char16_t* patternName,
                              const char16_t* iconName) {
  bool reused = false;
  auto* s = AllocTyped<VStyle>(typeId, &reused);
  if (!s) {
    return nullptr;
  }
  // The four texts are interned and may be null; the numbers are stored without a range check.
  s->SetNamePooled(Intern(name), false);
  s->SetVSDefineType(defineType, false);
  s->SetVSStyleType(styleType, false);
  s->SetVSPattern(pattern, false);
  s->SetVSWidth(width, false);
  s->SetVSHeight(height, false);
  s->SetVSFColor(fill, false);
  s->SetVSBColor(back, false);
  s->SetVSOColor(outline, false);
  s->SetVSFontSize(fontSize, false);
  s->SetVSFontNamePooled(Intern(fontName), false);
  s->SetVSPatternNamePooled(Intern(patternName), false);
  s->SetVSIconNamePooled(Intern(iconName), false);
  return WriteNew(s, reused) ? s : nullptr;
}

// Null links become id 0. A line without a parent cannot be asked for through QueryLines, where a
// parent id of 0 means no filter.
krnLine_C* krnLib_C::CreateLineObject(uint8_t typeId, const char16_t* name, const krnType_C* type,
                                      const krnLine_C* parent, const ViewPoint* vp, const Map* map, bool group) {
  bool reused = false;
  auto* l = AllocTyped<krnLine_C>(typeId, &reused);
  if (!l) {
    return nullptr;
  }
  l->SetNamePooled(Intern(name), false);
  l->SetTypeID(type ? type->GetId() : 0, false);
  l->SetParentID(parent ? parent->GetId() : 0, false);
  l->SetVPID(vp ? vp->GetId() : 0, false);
  l->SetMapID(map ? map->GetId() : 0, false);
  // Stored as 1 or 0. QueryLines compares this flag with 1 when groupOnly is set, and Undone does
  // not rebuild the blocks of a group.
  l->SetIsGroupFlag(group ? 1 : 0, false);
  return WriteNew(l, reused) ? l : nullptr;
}

Map* krnLib_C::CreateMap(uint8_t typeId, const char16_t* name, const char16_t* file, const Map* parent, bool global) {
  bool reused = false;
  auto* m = AllocTyped<Map>(typeId, &reused);
  if (!m) {
    return nullptr;
  }
  m->SetNamePooled(Intern(name), false);
  m->SetFilePooled(Intern(file), false);
  m->SetParentID(parent ? parent->GetId() : 0, false);
  // QueryMaps finds these again with selector 2 for global maps and 1 for the others.
  m->SetMapGlobal(global ? 1 : 0, false);
  return WriteNew(m, reused) ? m : nullptr;
}

// The three property kinds differ only in how the value is stored.
template <class T, class SetValue>
T* krnLib_C::CreateProp(uint8_t typeId, const krnObj_C* owner, const char16_t* name, int32_t userFlag,
                        SetValue setValue) {
  // A property is found through the type and id of its owner, so one without an owner is not
  // created.
  if (!owner) {
    return nullptr;
  }
  bool reused = false;
  auto* p = AllocTyped<T>(typeId, &reused);
  if (!p) {
    return nullptr;
  }
  p->SetNamePooled(Intern(name), false);
  p->SetObjType(owner->GetType(), false);
  p->SetObjID(owner->GetId(), false);
  if (userFlag != 0) {
    p->SetPropUserFlag(userFlag, false);
  }
  // Runs before WriteNew, so the first row written already holds the value.
  setValue(p);
  return WriteNew(p, reused) ? p : nullptr;
}

PropInt* krnLib_C::CreatePropInt(uint8_t typeId, const krnObj_C* owner, const char16_t* name, int32_t value,
                                 int32_t userFlag) {
  return CreateProp<PropInt>(typeId, owner, name, userFlag, [value](PropInt* p) { p->SetValue(value, false); });
}

PropDouble* krnLib_C::CreatePropDouble(uint8_t typeId, const krnObj_C* owner, const char16_t* name, double value,
                                       int32_t userFlag) {
  return CreateProp<PropDouble>(typeId, owner, name, userFlag, [value](PropDouble* p) { p->SetValue(value, false); });
}

PropText* krnLib_C::CreatePropText(uint8_t typeId, const krnObj_C* owner, const char16_t* name, const char16_t* value,
                                   int32_t userFlag) {
  // Captures this because the text has to go into the library's pool; the interning happens once
  // the record exists.
  return CreateProp<PropText>(typeId, owner, name, userFlag,
                              [this, value](PropText* p) { p->SetValuePooled(Intern(value), false); });
}

// Searches through the owner index, without a statement. Null means not found, but also a type
// that does not hold integers, so the caller cannot tell the two apart.
PropInt* krnLib_C::FindPropInt(uint8_t typeId, const krnObj_C* owner, const char16_t* name) {
  if (!IsOpen() || !owner || !name) {
    return nullptr;
  }
  // Names are compared by address below, which works because stored names come from the same pool.
  // Looking for a name the pool does not know adds it.
  const char16_t* pooled = Intern(name);
  // Checked up front because the loop casts to PropInt without a test.
  if (!PropInt::AcceptsType(typeId) || !IsPropertyKind(db_->GetLayoutKind(typeId))) {
    return nullptr;
  }
  // The first of the owner's properties in id order with that name.
  std::vector<krnObj_C*> owned;
  ListOwned(typeId, owner->GetType(), owner->GetId(), owned);
  for (krnObj_C* o : owned) {
    auto* p = static_cast<PropInt*>(o);
    if (p->GetName() == pooled) {
      return p;
    }
  }
  return nullptr;
}

// Goes through the adapter's query instead of the index. Its statement has no ORDER BY, so if an
// owner has two properties of the same name, nothing here settles which one is returned.
PropDouble* krnLib_C::FindPropDouble(uint8_t typeId, const krnObj_C* owner, const char16_t* name) {
  if (!IsOpen() || !owner || !name) {
    return nullptr;
  }
  const char16_t* pooled = Intern(name);
  PtrList list;
  db_->FindProperty(list, typeId, owner->GetType(), owner->GetId());
  for (auto* o : list.As<krnObj_C>()) {
    // As gives null for a record of another class, so a typeId of a different property kind ends
    // in "not found".
    auto* p = o->As<PropDouble>();
    if (p && p->GetName() == pooled) {
      return p;
    }
  }
  return nullptr;
}

// Works as FindPropDouble does, for texts. A null name finds nothing, even if a property without a
// name exists.
PropText* krnLib_C::FindPropText(uint8_t typeId, const krnObj_C* owner, const char16_t* name) {
  if (!IsOpen() || !owner || !name) {
    return nullptr;
  }
  const char16_t* pooled = Intern(name);
  PtrList list;
  db_->FindProperty(list, typeId, owner->GetType(), owner->GetId());
  for (auto* o : list.As<krnObj_C>()) {
    auto* p = o->As<PropText>();
    if (p && p->GetName() == pooled) {
      return p;
    }
  }
  return nullptr;
}

}  // namespace btd
