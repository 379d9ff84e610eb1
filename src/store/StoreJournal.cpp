/*
 * Keeps the old column values of changed records in one flat array and writes them back on
 * request. KeepBefore and RestoreBefore walk the columns through the same VisitRecordColumns, so
 * both need the same layout kind for the values to line up. The touched list holds the order and
 * the set beside it bars duplicates, so the two must change together.
 */
#include "store/StoreJournal.h"

#include "store/RecordLayout.h"
#include "store/krnLib_C.h"

namespace btd {

void StoreJournal::Begin(std::vector<CreationMark> marks) {
  marks_ = std::move(marks);
  touched_.clear();
  touchedSet_.clear();
  before_.clear();
  beforeValues_.clear();
}

// Unrestored lines and the pending flag outlive Begin and are dropped only here. Empty marks make
// OfBefore false for every slot.
void StoreJournal::Clear() {
  Begin({});
  unrestoredLines_.clear();
  undoPending_ = false;
}

// The kept values stay, so RestoreBefore still works on the records handed out.
std::vector<krnObj_C*> StoreJournal::TakeTouched() {
  std::vector<krnObj_C*> touched;
  touched.swap(touched_);
  touchedSet_.clear();
  return touched;
}

void StoreJournal::KeepTouched(const std::vector<krnObj_C*>& records) {
  for (krnObj_C* rec : records) {
    if (touchedSet_.insert(rec).second) {
      touched_.push_back(rec);
    }
  }
}

void StoreJournal::KeepBefore(krnObj_C* rec, uint8_t layoutKind) {
  if (!touchedSet_.insert(rec).second) {
    return;  // changed before: what it holds now is no longer its own
  }
  touched_.push_back(rec);
  Before& b = before_[rec];
  // An index, not a pointer, because the array may move as it grows: with 12 values already kept,
  // this record's columns start at 12.
  b.first = static_cast<uint32_t>(beforeValues_.size());
  b.deleted = rec->IsDeleted();
  struct Keep {
    std::vector<BeforeValue>* out;
    void Int(int32_t v) { out->push_back(BeforeValue{.i = v}); }
    void operator()(const char16_t*, const char16_t*, int32_t& f) { Int(f); }
    // Unsigned values travel through the signed member and are cast back on restore: 0xFFFFFFFF is
    // held as -1.
    void operator()(const char16_t*, const char16_t*, uint32_t& f) { Int(static_cast<int32_t>(f)); }
    void operator()(const char16_t*, const char16_t*, int16_t& f) { Int(f); }
    void operator()(const char16_t*, const char16_t*, uint16_t& f) { Int(f); }
    void operator()(const char16_t*, const char16_t*, uint8_t& f) { Int(f); }
    void operator()(const char16_t*, const char16_t*, double& f) { out->push_back(BeforeValue{.d = f}); }
    void operator()(const char16_t*, const char16_t*, const char16_t*& f) { out->push_back(BeforeValue{.text = f}); }
  } keep{&beforeValues_};
  VisitRecordColumns(layoutKind, rec, keep);
}

bool StoreJournal::RestoreBefore(krnObj_C* rec, uint8_t layoutKind, bool* deleted) const {
  const auto found = before_.find(rec);
  if (found == before_.end()) {
    return false;
  }
  struct Restore {
    const BeforeValue* at;
    void operator()(const char16_t*, const char16_t*, int32_t& f) { f = (at++)->i; }
    void operator()(const char16_t*, const char16_t*, uint32_t& f) { f = static_cast<uint32_t>((at++)->i); }
    void operator()(const char16_t*, const char16_t*, int16_t& f) { f = static_cast<int16_t>((at++)->i); }
    void operator()(const char16_t*, const char16_t*, uint16_t& f) { f = static_cast<uint16_t>((at++)->i); }
    void operator()(const char16_t*, const char16_t*, uint8_t& f) { f = static_cast<uint8_t>((at++)->i); }
    void operator()(const char16_t*, const char16_t*, double& f) { f = (at++)->d; }
    void operator()(const char16_t*, const char16_t*, const char16_t*& f) { f = (at++)->text; }
  } restore{beforeValues_.data() + found->second.first};
  VisitRecordColumns(layoutKind, rec, restore);
  *deleted = found->second.deleted;
  return true;
}

void StoreJournal::Undone(const std::vector<krnObj_C*>& broughtBack) const {
  if (lib_) {
    lib_->Undone(broughtBack);
  }
}

}  // namespace btd
