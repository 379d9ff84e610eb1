#pragma once
// The record table of one object type: ids are given out densely from 1, freed ids wait on a chain
// and are reused last freed first, and the id index holds every record (live or deleted) as the row
// of its id, so a record costs its own bytes and nothing beside them.
#include <cstdint>
#include <vector>

#include "store/krnObjIndex_C.h"

namespace btd {

class krnObj_C;

class krnObjTable_C {
 public:
  krnObjTable_C() = default;
  ~krnObjTable_C() { Release(); }
  krnObjTable_C(const krnObjTable_C&) = delete;
  krnObjTable_C& operator=(const krnObjTable_C&) = delete;

  // Library slot stamped into every record, type id, layout kind and record size.
  void Set(uint8_t slot, uint8_t typeId, uint8_t layoutKind, uint32_t recordSize);
  // Prepares the index for the given number of rows (the type's stored count).
  bool Init(uint32_t initialCapacity);

  // Reuses the first free id (reused = true) or gives out the next id with a new zeroed record.
  // A reused record comes back with every field zero, its id and its deleted flag cleared.
  // NULL when memory runs out. beforeReuse (when given) is told of a deleted record before it is
  // given out again, while it still holds what it held.
  using BeforeReuse = void (*)(void* context, krnObj_C* rec);
  krnObj_C* Alloc(bool* reused, BeforeReuse beforeReuse = nullptr, void* context = nullptr);
  // Marks the record deleted and puts its id in front of the free chain; a record already on the
  // chain is left alone, so the chain never loops.
  void FreeId(krnObj_C* rec);
  // The record of an id (also a deleted one); NULL for 0 or an id above the highest.
  krnObj_C* Get(int32_t id) const { return index_.Get(id); }
  // Enters the next row read from the database: id must be the highest id + 1. A deleted row joins
  // the free chain. The caller fills the fields.
  krnObj_C* AddLoaded(int32_t id, bool deleted);
  // Takes back the ids above id, from the highest down, while their records are deleted: the table
  // then ends where it ended at id (an undone command's records are gone). The new highest id.
  uint32_t DropFreedAbove(uint32_t id);
  // Takes a deleted record off the free chain again, live (its row says so).
  void Revive(krnObj_C* rec);

  // The ids Alloc reused since the last ForgetReused, in order: with the highest id, a mark of what was
  // made since (an id freed and given out again is a new record).
  const std::vector<int32_t>& ReusedIds() const { return reused_; }
  void ForgetReused() { reused_.clear(); }

  uint32_t GetHighestId() const { return highestId_; }
  uint32_t GetFreeCount() const { return static_cast<uint32_t>(freeIds_.size()); }
  // The id the next Alloc reuses; 0 when none waits.
  int32_t GetFirstFreeId() const { return freeIds_.empty() ? 0 : freeIds_.back(); }
  uint8_t GetTypeId() const { return typeId_; }
  uint8_t GetLayoutKind() const { return layoutKind_; }
  uint32_t GetRecordSize() const { return recordSize_; }
  const krnObjIndex_C& GetIndex() const { return index_; }

  // Frees the index and its records; every record handed out becomes invalid.
  void Release();

 private:
  krnObj_C* NewRecord(int32_t id);

  uint8_t slot_ = 0;
  uint8_t typeId_ = 0;
  uint8_t layoutKind_ = 0;
  uint32_t recordSize_ = 0;
  uint32_t highestId_ = 0;
  krnObjIndex_C index_;
  // The free chain, its first id last: only deleted records are on it, so it costs nothing per record.
  std::vector<int32_t> freeIds_;
  std::vector<int32_t> reused_;
};

}  // namespace btd
