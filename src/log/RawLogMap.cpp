#include "log/RawLogMap.h"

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

bool RawLogMap::Attach(const krnWayPoint_C* point, const CMTKLog& record) {
  if (!point) {
    return false;
  }
  Entry& e = entries_[point->GetId()];
  e.time = PointTime(point);
  e.record = record;
  return true;
}

const CMTKLog* RawLogMap::Find(int32_t pointId, const GpsTime& pointTime) const {
  auto it = entries_.find(pointId);
  if (it == entries_.end() || it->second.time.Ticks() != pointTime.Ticks()) {
    return nullptr;
  }
  return &it->second.record;
}

const CMTKLog* RawLogMap::Find(const krnWayPoint_C* point) const {
  return point ? Find(point->GetId(), PointTime(point)) : nullptr;
}

void RawLogMap::Erase(int32_t pointId) { entries_.erase(pointId); }

void RawLogMap::EraseLine(const krnLine_C* line) {
  if (!line || entries_.empty()) {
    return;
  }
  for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    entries_.erase(p->GetId());
  }
}

}  // namespace btd
