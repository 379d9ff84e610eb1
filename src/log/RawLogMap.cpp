#include "log/RawLogMap.h"

#include <utility>

#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

GpsTime RawLogMap::PointTime(const krnWayPoint_C* point) {
  GpsTime t;
  if (point && !point->GetGpsLog(&t.high, &t.low, nullptr)) {
    t = GpsTime();
  }
  return t;
}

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

const CMTKLog* RawLogMap::RecordOf(const Entry& e) const {
  if (e.source == 0) {
    return &own_[e.index / kBlockEntries][e.index % kBlockEntries];
  }
  return &adopted_[e.source - 1].list->GetAt(static_cast<int>(e.index));
}

void RawLogMap::Release(Entry& e) {
  if (!e.used) {
    return;
  }
  if (e.source == 0) {
    own_[e.index / kBlockEntries][e.index % kBlockEntries] = CMTKLog();
    ownFree_.push_back(e.index);
  } else {
    Adopted& a = adopted_[e.source - 1];
    if (--a.entries == 0) {
      a.list.reset();
    }
  }
  e = Entry();
  --count_;
}

RawLogMap::Entry* RawLogMap::Claim(const krnWayPoint_C* point) {
  Entry* e = point ? Slot(point->GetId(), true) : nullptr;
  if (e) {
    Release(*e);
  }
  return e;
}

bool RawLogMap::Attach(const krnWayPoint_C* point, const CMTKLog& record) {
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
    if (ownUsed_ % kBlockEntries == 0) {
      own_.push_back(std::make_unique<CMTKLog[]>(kBlockEntries));
    }
    index = ownUsed_++;
  }
  own_[index / kBlockEntries][index % kBlockEntries] = std::move(record);
  e->time = PointTime(point);
  e->index = index;
  e->source = 0;
  e->used = true;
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
  e->source = handle;
  e->used = true;
  ++count_;
  return true;
}

const CMTKLog* RawLogMap::Find(int32_t pointId, const GpsTime& pointTime) const {
  const Entry* e = Slot(pointId);
  if (!e || !e->used || e->time.Ticks() != pointTime.Ticks()) {
    return nullptr;
  }
  return RecordOf(*e);
}

const CMTKLog* RawLogMap::Find(const krnWayPoint_C* point) const {
  return point ? Find(point->GetId(), PointTime(point)) : nullptr;
}

void RawLogMap::Erase(int32_t pointId) {
  if (Entry* e = Slot(pointId, false)) {
    Release(*e);
  }
}

void RawLogMap::EraseLine(const krnLine_C* line) {
  if (!line || count_ == 0) {
    return;
  }
  for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    Erase(p->GetId());
  }
}

void RawLogMap::Clear() {
  blocks_.clear();
  own_.clear();
  ownFree_.clear();
  ownUsed_ = 0;
  adopted_.clear();
  count_ = 0;
}

size_t RawLogMap::GetAdoptedCount() const {
  size_t n = 0;
  for (const Adopted& a : adopted_) {
    n += a.list ? 1 : 0;
  }
  return n;
}

}  // namespace btd
