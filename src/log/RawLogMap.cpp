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

bool RawLogMap::Attach(const krnWayPoint_C* point, const CMTKLog& record) {
  CMTKLog copy(record);
  return Attach(point, std::move(copy));
}

bool RawLogMap::Attach(const krnWayPoint_C* point, CMTKLog&& record) {
  Entry* e = point ? Slot(point->GetId(), true) : nullptr;
  if (!e) {
    return false;
  }
  if (!e->used) {
    e->used = true;
    ++count_;
  }
  e->time = PointTime(point);
  e->record = std::move(record);
  return true;
}

const CMTKLog* RawLogMap::Find(int32_t pointId, const GpsTime& pointTime) const {
  const Entry* e = Slot(pointId);
  if (!e || !e->used || e->time.Ticks() != pointTime.Ticks()) {
    return nullptr;
  }
  return &e->record;
}

const CMTKLog* RawLogMap::Find(const krnWayPoint_C* point) const {
  return point ? Find(point->GetId(), PointTime(point)) : nullptr;
}

void RawLogMap::Erase(int32_t pointId) {
  Entry* e = Slot(pointId, false);
  if (!e || !e->used) {
    return;
  }
  e->used = false;
  e->time = GpsTime();
  e->record.Clear();
  --count_;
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
  count_ = 0;
}

}  // namespace btd
