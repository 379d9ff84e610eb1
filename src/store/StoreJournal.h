#pragma once
// The journal of the store's open command: where each record table stood when it began (its mark of
// creation), which records of before it touched, the values each of them had before its first
// change, whether an undo is still to be finished, and the tracks an undo could not bring back.
// The persistence adapter (krnLibDB_C) keeps it beside the connection and runs the undo; the
// journal's one way back into the record layer is Undone, by which the library hears of every record
// an undo brought back, so that whatever memory derives from the records follows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/krnObj_C.h"

namespace btd {

class krnLib_C;

class StoreJournal {
 public:
  // Where a record table stood when the outermost command began: ids above highest, and those it
  // gave out again from the reused-th on (krnObjTable_C::ReusedIds), are the command's.
  struct CreationMark {
    uint32_t highest = 0;
    size_t reused = 0;
  };

  // A command begins with the marks of every slot (index 0 unused): what was noted goes.
  void Begin(std::vector<CreationMark> marks);
  // Forgets everything, marks too (the store closes).
  void Clear();
  bool HasMarks() const { return !marks_.empty(); }
  // The slot's mark; an empty one for a slot without.
  CreationMark Mark(uint32_t slot) const { return slot < marks_.size() ? marks_[slot] : CreationMark{}; }
  bool HasMark(uint32_t slot) const { return slot != 0 && slot < marks_.size(); }
  // The record of that id was there at the slot's mark: it is the undo's to bring back.
  bool OfBefore(uint32_t slot, int32_t id) const {
    return HasMark(slot) && id <= static_cast<int32_t>(marks_[slot].highest);
  }

  // A record of before is written: the undo reads it again.
  void NoteTouched(krnObj_C* rec, uint32_t slot) {
    if (OfBefore(slot, rec->GetId()) && touchedSet_.insert(rec).second) {
      touched_.push_back(rec);
    }
  }
  // The stored fields of a record of before (OfBefore) are about to change: the first change since
  // the mark keeps the values it has (of the slot's layout kind), which the undo gives back while the
  // file cannot be read.
  void KeepBefore(krnObj_C* rec, uint8_t layoutKind);
  // The records touched, taken out of the journal (for the undo to bring back); those it could not
  // are given back with KeepTouched.
  std::vector<krnObj_C*> TakeTouched();
  void KeepTouched(const std::vector<krnObj_C*>& records);
  // Gives a touched record back the columns it had before its first change and says whether it was
  // deleted then; false when none were kept.
  bool RestoreBefore(krnObj_C* rec, uint8_t layoutKind, bool* deleted) const;

  // The undo of the last command did not come out whole: the next command finishes it first.
  bool UndoPending() const { return undoPending_; }
  void SetUndoPending(bool pending) { undoPending_ = pending; }
  // Tracks (line ids and names) that an undo could not bring back to agree with the file; they live
  // as long as the store.
  std::vector<std::pair<int32_t, std::u16string>>& UnrestoredLines() { return unrestoredLines_; }

  // The record layer told of an undo (krnLib_C::Undone): broughtBack are the records it gave back
  // what they held before.
  void SetRecordLayer(krnLib_C* lib) { lib_ = lib; }
  void Undone(const std::vector<krnObj_C*>& broughtBack) const;

 private:
  krnLib_C* lib_ = nullptr;
  std::vector<CreationMark> marks_;  // per slot
  std::vector<krnObj_C*> touched_;   // records up to their mark changed since it
  std::unordered_set<const krnObj_C*> touchedSet_;
  // A touched record's values before its first change; records first changed where nobody said so
  // beforehand (their values were changed already) have none.
  struct Before {
    uint32_t first = 0;  // into beforeValues_
    bool deleted = false;
  };
  // One column's value; which member holds it follows from the column.
  union BeforeValue {
    int32_t i;
    double d;
    const char16_t* text;  // interned: the pool keeps it as long as the records
  };
  std::unordered_map<const krnObj_C*, Before> before_;
  std::vector<BeforeValue> beforeValues_;
  std::vector<std::pair<int32_t, std::u16string>> unrestoredLines_;
  bool undoPending_ = false;
};

}  // namespace btd
