#include "store/krnObjTable_C.h"

#include <cstring>
#include <vector>

#include "store/RecordLayout.h"
#include "store/krnObj_C.h"

namespace btd {

void krnObjTable_C::Set(uint8_t slot, uint8_t typeId, uint8_t layoutKind, uint32_t recordSize) {
  slot_ = slot;
  typeId_ = typeId;
  layoutKind_ = layoutKind;
  // The pool block must hold the record class whatever size the type table names.
  const uint32_t classSize = RecordSizeOfLayout(layoutKind);
  recordSize_ = recordSize > classSize ? recordSize : classSize;
}

bool krnObjTable_C::Init(uint32_t initialCapacity) {
  Release();
  if (recordSize_ == 0 || !IsKnownLayout(layoutKind_)) {
    return false;
  }
  index_.Init(recordSize_, initialCapacity);
  return true;
}

krnObj_C* krnObjTable_C::NewRecord(int32_t id) {
  if (!index_.IsInitialised() && !Init(0)) {
    return nullptr;
  }
  // The index hands out the row of the id after its highest, which is the id asked.
  if (id <= 0 || static_cast<uint32_t>(id) != index_.GetHighestId() + 1) {
    return nullptr;
  }
  void* block = index_.Append();
  if (!block) {
    return nullptr;
  }
  krnObj_C* rec = ConstructRecord(typeId_, layoutKind_, block);
  if (!rec) {
    index_.DropLast();
    return nullptr;
  }
  rec->libSlot_ = slot_;
  rec->typeId_ = typeId_;
  rec->id_ = id;
  highestId_ = static_cast<uint32_t>(id);
  return rec;
}

krnObj_C* krnObjTable_C::Alloc(bool* reused, BeforeReuse beforeReuse, void* context) {
  if (reused) {
    *reused = false;
  }
  if (!freeIds_.empty()) {
    krnObj_C* rec = index_.Get(freeIds_.back());
    if (rec && rec->onFreeChain_) {
      if (beforeReuse) {
        beforeReuse(context, rec);
      }
      freeIds_.pop_back();
      const int32_t id = rec->id_;
      const uint8_t rowStored = rec->rowStored_;
      const uint8_t writePending = rec->writePending_;
      // A dead record's in-memory fields (block pointers, levels) must not leak into the new object.
      std::memset(static_cast<void*>(rec), 0, recordSize_);
      rec = ConstructRecord(typeId_, layoutKind_, rec);
      rec->libSlot_ = slot_;
      rec->typeId_ = typeId_;
      rec->id_ = id;
      // The row and a waiting write of it belong to the id, not to the object that held it.
      rec->rowStored_ = rowStored;
      rec->writePending_ = writePending;
      reused_.push_back(id);
      if (reused) {
        *reused = true;
      }
      return rec;
    }
    // A broken chain: forget it rather than hand out a wrong record.
    freeIds_.clear();
  }
  return NewRecord(static_cast<int32_t>(highestId_ + 1));
}

void krnObjTable_C::FreeId(krnObj_C* rec) {
  if (!rec || rec->onFreeChain_ || rec->typeId_ != typeId_ || index_.Get(rec->id_) != rec) {
    return;
  }
  rec->deleted_ = 1;
  freeIds_.push_back(rec->id_);
  rec->onFreeChain_ = 1;
}

krnObj_C* krnObjTable_C::AddLoaded(int32_t id, bool deleted) {
  if (id != static_cast<int32_t>(highestId_ + 1)) {
    return nullptr;
  }
  krnObj_C* rec = NewRecord(id);
  if (rec) {
    rec->rowStored_ = 1;
  }
  if (rec && deleted) {
    FreeId(rec);
  }
  return rec;
}

uint32_t krnObjTable_C::DropFreedAbove(uint32_t id) {
  const uint32_t before = highestId_;
  while (highestId_ > id) {
    krnObj_C* rec = index_.Get(static_cast<int32_t>(highestId_));
    if (!rec || !rec->onFreeChain_) {
      break;
    }
    index_.DropLast();
    --highestId_;
  }
  if (highestId_ != before) {
    const int32_t top = static_cast<int32_t>(highestId_);
    std::erase_if(freeIds_, [top](int32_t free) { return free > top; });
  }
  return highestId_;
}

void krnObjTable_C::Revive(krnObj_C* rec) {
  if (!rec || !rec->onFreeChain_ || index_.Get(rec->id_) != rec) {
    return;
  }
  std::erase(freeIds_, rec->id_);
  rec->onFreeChain_ = 0;
  rec->deleted_ = 0;
}

void krnObjTable_C::Release() {
  index_.Clear();
  highestId_ = 0;
  std::vector<int32_t>().swap(freeIds_);
  std::vector<int32_t>().swap(reused_);
}

}  // namespace btd
