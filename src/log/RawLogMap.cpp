/*
 * Keeps one fixed-size entry per point id and leads it to a raw record by the entry's source
 * number, which tells the map's own blocks, an adopted list and a dump file apart. An import first
 * gets a handle from Adopt or AddDump and then attaches points through it; Find and Locate go the
 * other way, from id and time to entry to record. Attaching claims the point's entry, which first
 * releases what it named before, and entry counts decide when a list or dump is let go. A change
 * counter, raised by attaching and erasing, makes noted line columns expire.
 */
#include "log/RawLogMap.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/NativePath.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// Both limits come from the 16-bit source number. Adopted handle n is stored as n + 1, so the last
// one, 0x7FFE, becomes 0x7FFF, just below the first dump. Dump handle n is stored as 0x7FFF + n,
// so handle 0x8000 ends exactly at 0xFFFF.
constexpr size_t kMaxAdopted = 0x8000 - 2;
constexpr size_t kMaxDumps = 0x10000 - 0x8000;

}  // namespace

RawLogMap::RawLogMap() = default;
RawLogMap::~RawLogMap() { Clear(); }

GpsTime RawLogMap::PointTime(const krnWayPoint_C* point) {
  GpsTime t;
  if (point && !point->GetGpsLog(&t.high, &t.low, nullptr)) {
    // A failed read may have filled one half of the time, so both are put back to zero, the value
    // that stands for no log.
    t = GpsTime();
  }
  return t;
}

// With 1024 entries to a block, id 1024 is the last entry of block 0 and id 1025 the first of
// block 1. Lookups pass make as false, so asking for an unknown id allocates nothing.
RawLogMap::Entry* RawLogMap::Slot(int32_t pointId, bool make) {
  if (pointId < 1) {
    return nullptr;
  }
  const size_t index = static_cast<size_t>(pointId) - 1;
  const size_t block = index / kBlockEntries;
  if (block >= blocks_.size()) {
    if (!make) {
      return nullptr;
    }
    blocks_.resize(block + 1);
  }
  if (!blocks_[block]) {
    if (!make) {
      return nullptr;
    }
    blocks_[block] = std::make_unique<Entry[]>(kBlockEntries);
  }
  return &blocks_[block][index % kBlockEntries];
}

const RawLogMap::Entry* RawLogMap::Slot(int32_t pointId) const {
  return const_cast<RawLogMap*>(this)->Slot(pointId, false);
}

// The entry must be in use: an unused one would give an index before the start of adopted_.
// EntryOf filters those out for the callers here.
const CMTKLog* RawLogMap::RecordOf(const Entry& e) const {
  if (e.source == kOwn) {
    return &own_[e.index / kBlockEntries][e.index % kBlockEntries];
  }
  if (e.source >= kFirstDump) {
    return DumpRecordOf(e);
  }
  return &adopted_[e.source - kFirstAdopted].list->GetAt(static_cast<int>(e.index));
}

void RawLogMap::ForgetSectors(uint32_t dump) const { sectors_.Forget(dump); }

const CMTKLog* RawLogMap::DumpRecordOf(const Entry& e) const {
  const uint32_t dump = e.source - kFirstDump;
  const Dump& d = dumps_[dump];
  if (d.changed) {
    return nullptr;
  }
  bool changed = false;
  // The cache is keyed by slot, counted from 0, while NoteDumpChanged takes a handle, counted from
  // 1; hence the + 1 below.
  const CMTKLog* record = sectors_.Record(dump, d.path, d.stamp, e.index, e.check, e.time, &changed);
  if (changed) {
    NoteDumpChanged(dump + 1);
  }
  return record;
}

// No dump is read here, so true for a dump record gives only its place; reading it may still fail.
// On false, place is left as it was.
bool RawLogMap::Locate(int32_t pointId, const GpsTime& pointTime, Place* place) const {
  const Entry* e = EntryOf(pointId, pointTime);
  if (!e) {
    return false;
  }
  *place = Place();
  if (e->source < kFirstDump) {
    place->record = RecordOf(*e);
    return true;
  }
  if (dumps_[e->source - kFirstDump].changed) {
    return false;
  }
  place->dump = static_cast<uint32_t>(e->source - kFirstDump + 1);
  place->offset = e->index;
  place->check = e->check;
  place->time = e->time;
  return true;
}

bool RawLogMap::DumpFile(uint32_t handle, std::u16string* path, FileStamp* stamp) const {
  if (handle == 0 || handle > dumps_.size() || dumps_[handle - 1].path.empty() || dumps_[handle - 1].changed) {
    return false;
  }
  *path = dumps_[handle - 1].path;
  *stamp = dumps_[handle - 1].stamp;
  return true;
}

void RawLogMap::NoteDumpChanged(uint32_t handle) const {
  if (handle == 0 || handle > dumps_.size()) {
    return;
  }
  dumps_[handle - 1].changed = true;
  ForgetSectors(handle - 1);
}

void RawLogMap::Release(Entry& e) {
  if (e.source == kUnused) {
    return;
  }
  ++changes_;
  if (e.source == kOwn) {
    own_[e.index / kBlockEntries][e.index % kBlockEntries] = CMTKLog();
    ownFree_.push_back(e.index);
  } else if (e.source >= kFirstDump) {
    const uint32_t dump = e.source - kFirstDump;
    if (--dumps_[dump].entries == 0) {
      LetGoDump(dump, true);
    }
  } else {
    Adopted& a = adopted_[e.source - kFirstAdopted];
    if (--a.entries == 0) {
      // Only the list goes. Its slot stays in the vector, because removing it would shift the
      // handles behind it; Adopt fills the gap later.
      a.list.reset();
    }
  }
  e = Entry();
  --count_;
}

RawLogMap::Entry* RawLogMap::Claim(const krnWayPoint_C* point) {
  // Counted here as well as in Release, which returns early for an unused entry: a first
  // attachment must also make the noted columns expire.
  ++changes_;
  Entry* e = point ? Slot(point->GetId(), true) : nullptr;
  if (e) {
    Release(*e);
  }
  return e;
}

bool RawLogMap::Attach(const krnWayPoint_C* point, const CMTKLog& record) {
  // The copy is made before Claim lets the old record go, so a record that Find returned for this
  // same point can be passed in.
  CMTKLog copy(record);
  return Attach(point, std::move(copy));
}

bool RawLogMap::Attach(const krnWayPoint_C* point, CMTKLog&& record) {
  Entry* e = Claim(point);
  if (!e) {
    return false;
  }
  uint32_t index = 0;
  if (!ownFree_.empty()) {
    index = ownFree_.back();
    ownFree_.pop_back();
  } else {
    // A new block is due whenever the records handed out fill the existing ones: at 1024, index
    // 1024 becomes the first of block 1. Reused indexes leave ownUsed_ alone, which keeps it in
    // step with own_.
    if (ownUsed_ % kBlockEntries == 0) {
      own_.push_back(std::make_unique<CMTKLog[]>(kBlockEntries));
    }
    index = ownUsed_++;
  }
  own_[index / kBlockEntries][index % kBlockEntries] = std::move(record);
  e->time = PointTime(point);
  e->index = index;
  e->source = kOwn;
  ++count_;
  return true;
}

uint32_t RawLogMap::Adopt(MTKLogList&& list) {
  if (list.GetCount() == 0) {
    return 0;
  }
  size_t slot = 0;
  while (slot < adopted_.size() && adopted_[slot].list) {
    ++slot;
  }
  // The list has not been moved from yet, so the caller still holds it when 0 is returned for a
  // full table.
  if (slot == kMaxAdopted) {
    return 0;
  }
  if (slot == adopted_.size()) {
    adopted_.emplace_back();
  }
  adopted_[slot].list = std::make_unique<MTKLogList>(std::move(list));
  adopted_[slot].entries = 0;
  return static_cast<uint32_t>(slot + 1);
}

bool RawLogMap::Attach(const krnWayPoint_C* point, uint32_t handle, int index) {
  if (!point || handle == 0 || handle > adopted_.size() || !adopted_[handle - 1].list || index < 0 ||
      index >= adopted_[handle - 1].list->GetCount()) {
    return false;
  }
  // Counted before the point's old entry goes: that may have been the list's last other one.
  Adopted& a = adopted_[handle - 1];
  ++a.entries;
  Entry* e = Claim(point);
  if (!e) {
    --a.entries;
    return false;
  }
  e->time = PointTime(point);
  e->index = static_cast<uint32_t>(index);
  e->source = static_cast<uint16_t>(kFirstAdopted + handle - 1);
  ++count_;
  return true;
}

// The file is dealt with first, since d.path is gone once the slot is reset. The decoded sectors
// go too, or the next dump in this slot could be answered from them.
void RawLogMap::LetGoDump(uint32_t dump, bool byEntries) {
  const Dump& d = dumps_[dump];
  if (d.owned && !d.path.empty()) {
    if (byEntries && remover_) {
      remover_(d.path);
    } else {
      std::remove(NativePath(d.path).c_str());
    }
  }
  dumps_[dump] = Dump();
  ForgetSectors(dump);
}

uint32_t RawLogMap::AddDump(const std::u16string& path, const FileStamp& stamp, bool own) {
  if (path.empty()) {
    return 0;
  }
  size_t free = dumps_.size();
  for (size_t i = 0; i < dumps_.size(); ++i) {
    const Dump& d = dumps_[i];
    // A dump found changed is no match, even with an equal path and stamp; it gets another slot
    // and so a new handle.
    if (!d.path.empty() && !d.changed && d.path == path && d.stamp == stamp) {
      return static_cast<uint32_t>(i + 1);
    }
    // A slot is free only once its dump is let go: a dump named but not yet attached to keeps its own.
    if (d.path.empty() && free == dumps_.size()) {
      free = i;
    }
  }
  if (free == dumps_.size()) {
    if (free == kMaxDumps) {
      if (own) {
        std::remove(NativePath(path).c_str());
      }
      return 0;
    }
    dumps_.emplace_back();
  }
  ForgetSectors(static_cast<uint32_t>(free));
  dumps_[free] = Dump();
  dumps_[free].path = path;
  dumps_[free].stamp = stamp;
  dumps_[free].owned = own;
  return static_cast<uint32_t>(free + 1);
}

bool RawLogMap::AttachDumpRecord(const krnWayPoint_C* point, uint32_t handle, const MTKRecordPlace& place) {
  const GpsTime time = PointTime(point);
  // A zero time is refused here, unlike in the other attachments, because the time is part of what
  // a dump record is checked against when read back.
  if (!point || time.IsZero() || handle == 0 || handle > dumps_.size() || dumps_[handle - 1].path.empty() ||
      place.offset == MTKRecordPlace::kNoOffset) {
    return false;
  }
  // Counted before the point's old entry goes: that may have been the dump's last other one.
  Dump& d = dumps_[handle - 1];
  ++d.entries;
  Entry* e = Claim(point);
  if (!e) {
    --d.entries;
    return false;
  }
  e->time = time;
  e->index = place.offset;
  e->source = static_cast<uint16_t>(kFirstDump + handle - 1);
  e->check = place.check;
  ++count_;
  return true;
}

const RawLogMap::Entry* RawLogMap::EntryOf(int32_t pointId, const GpsTime& pointTime) const {
  const Entry* e = Slot(pointId);
  // Zero times match each other, so a point without a log still finds a record attached to it in
  // that state.
  return e && e->source != kUnused && e->time.Ticks() == pointTime.Ticks() ? e : nullptr;
}

const CMTKLog* RawLogMap::Find(int32_t pointId, const GpsTime& pointTime) const {
  const Entry* e = EntryOf(pointId, pointTime);
  return e ? RecordOf(*e) : nullptr;
}

const CMTKLog* RawLogMap::Find(const krnWayPoint_C* point) const {
  return point ? Find(point->GetId(), PointTime(point)) : nullptr;
}

// Drops decoded data only; a dump already marked as changed stays so.
void RawLogMap::ForgetDecoded() const { sectors_.Clear(); }

void RawLogMap::NoteLineRawColumns(const krnLine_C* line, uint32_t handle, uint32_t columns) {
  if (!line || handle == 0 || handle > dumps_.size() || dumps_[handle - 1].path.empty()) {
    return;
  }
  // Stamped with the current change count, so this must come after the import's last attachment.
  // Noted at 500, the columns are refused once an attachment to any line's point makes it 501.
  lineColumns_[line->GetId()] = LineColumns{columns, handle, changes_};
}

bool RawLogMap::LineRawColumns(const krnLine_C* line, uint32_t* columns) const {
  if (!line) {
    return false;
  }
  auto it = lineColumns_.find(line->GetId());
  if (it == lineColumns_.end() || it->second.changes != changes_ || it->second.dump > dumps_.size()) {
    return false;
  }
  const Dump& d = dumps_[it->second.dump - 1];
  if (d.path.empty() || d.changed) {
    return false;
  }
  // The records must still be there to be shown: a file changed since is never trusted again. The
  // stamp is read by path, without opening the file: this runs once per track of an export.
  FileStamp now;
  // A stamp that cannot be read, as for a missing file, counts as a change.
  const bool same = ReadFileStamp(NativePath(d.path), &now) && now == d.stamp;
  if (!same) {
    NoteDumpChanged(it->second.dump);
    return false;
  }
  *columns = it->second.columns;
  return true;
}

void RawLogMap::Erase(int32_t pointId) {
  if (Entry* e = Slot(pointId, false)) {
    Release(*e);
  }
}

void RawLogMap::EraseLine(const krnLine_C* line) {
  // The noted columns are dropped before the early return, as they can exist while the map has no
  // entries. The points must still be linked to the line for the walk below.
  if (line) {
    lineColumns_.erase(line->GetId());
  }
  if (!line || count_ == 0) {
    return;
  }
  for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    Erase(p->GetId());
  }
}

// Entries are dropped without Release, so the counts and free list are reset here. Handles given
// out earlier mean nothing afterwards, and their numbers will be given again.
void RawLogMap::Clear() {
  for (size_t i = 0; i < dumps_.size(); ++i) {
    LetGoDump(static_cast<uint32_t>(i));
  }
  blocks_.clear();
  own_.clear();
  ownFree_.clear();
  ownUsed_ = 0;
  adopted_.clear();
  dumps_.clear();
  sectors_.Clear();
  lineColumns_.clear();
  ++changes_;
  count_ = 0;
}

size_t RawLogMap::GetAdoptedCount() const {
  size_t n = 0;
  for (const Adopted& a : adopted_) {
    n += a.list ? 1 : 0;
  }
  return n;
}

size_t RawLogMap::GetDumpCount() const {
  size_t n = 0;
  for (const Dump& d : dumps_) {
    // A dump added but not yet attached to holds a slot without being counted.
    n += d.entries > 0 ? 1 : 0;
  }
  return n;
}

}  // namespace btd
