#pragma once
// The raw log record behind each project track point, as the imports attach them. Entries are keyed by
// the point's object id and remember the point's GPS time: ids are reused after a delete, and a later
// point that got a dead point's id (with another time) must not show that point's record.
//
// Point ids are dense from 1, so the entries sit in fixed blocks indexed by id: no node or hash per
// point, and an entry never moves while the map grows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/GpsTime.h"
#include "log/CMTKLog.h"

namespace btd {

class krnLine_C;
class krnWayPoint_C;

class RawLogMap {
 public:
  // Attaches a copy of the record to the point, replacing an earlier one. False without a point.
  bool Attach(const krnWayPoint_C* point, const CMTKLog& record);
  // The same, taking the record's satellite list over instead of copying it.
  bool Attach(const krnWayPoint_C* point, CMTKLog&& record);
  // The record of the point with that id and GPS time (time 0 when the point has no log); NULL when
  // there is none or it belongs to an earlier point of that id. The pointer stays valid until the
  // entry is erased or the map cleared.
  const CMTKLog* Find(int32_t pointId, const GpsTime& pointTime) const;
  const CMTKLog* Find(const krnWayPoint_C* point) const;

  void Erase(int32_t pointId);
  // Erases the entries of every point of the line.
  void EraseLine(const krnLine_C* line);
  void Clear();
  size_t GetCount() const { return count_; }

  // The point's GPS time as the map compares it: zero when the point has no log.
  static GpsTime PointTime(const krnWayPoint_C* point);

 private:
  struct Entry {
    GpsTime time;
    bool used = false;
    CMTKLog record;
  };
  static constexpr size_t kBlockEntries = 1024;
  // The entry of the id, made (with its block) when make is set; NULL for an id below 1.
  Entry* Slot(int32_t pointId, bool make);
  const Entry* Slot(int32_t pointId) const;

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  size_t count_ = 0;
};

}  // namespace btd
