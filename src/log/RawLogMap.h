#pragma once
// The raw log record behind each project track point, as the imports attach them. Entries are keyed by
// the point's object id and remember the point's GPS time: ids are reused after a delete, and a later
// point that got a dead point's id (with another time) must not show that point's record.
//
// Point ids are dense from 1, so the entries sit in fixed blocks indexed by id: no node or hash per
// point, and an entry never moves while the map grows. An entry names its record: one of the map's
// own, or one in a decoded list the map took over whole, so that an import's records are never
// copied. A list taken over is freed when the last entry naming it goes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/GpsTime.h"
#include "log/CMTKLog.h"
#include "log/MTKLogList.h"

namespace btd {

class krnLine_C;
class krnWayPoint_C;

class RawLogMap {
 public:
  // Attaches a copy of the record to the point, replacing an earlier one. False without a point.
  bool Attach(const krnWayPoint_C* point, const CMTKLog& record);
  // The same, taking the record's satellite list over instead of copying it.
  bool Attach(const krnWayPoint_C* point, CMTKLog&& record);
  // Takes the decoded list over whole (the source is left empty) and returns its handle for the
  // Attach below; 0 for an empty list.
  uint32_t Adopt(MTKLogList&& list);
  // Attaches record `index` of the list taken over as `handle`, without copying it. False without a
  // point, for an unknown handle or an index outside the list.
  bool Attach(const krnWayPoint_C* point, uint32_t handle, int index);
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
  // Lists taken over and still named by an entry.
  size_t GetAdoptedCount() const;

  // The point's GPS time as the map compares it: zero when the point has no log.
  static GpsTime PointTime(const krnWayPoint_C* point);

 private:
  // Sixteen bytes: there is one per imported point.
  struct Entry {
    GpsTime time;
    uint32_t index = 0;   // the record within its source
    uint32_t source = 0;  // 0: the map's own records; n: adopted list n
    bool used = false;
  };
  struct Adopted {
    std::unique_ptr<MTKLogList> list;
    size_t entries = 0;  // entries naming one of its records
  };
  static constexpr size_t kBlockEntries = 1024;
  // The entry of the id, made (with its block) when make is set; NULL for an id below 1.
  Entry* Slot(int32_t pointId, bool make);
  const Entry* Slot(int32_t pointId) const;
  const CMTKLog* RecordOf(const Entry& e) const;
  // Lets go of the entry's record and marks the entry unused.
  void Release(Entry& e);
  // An entry for the point, its old record let go; NULL without a point or memory.
  Entry* Claim(const krnWayPoint_C* point);

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  size_t count_ = 0;
  // The map's own records, in blocks that never move; the free ones are listed for reuse.
  std::vector<std::unique_ptr<CMTKLog[]>> own_;
  std::vector<uint32_t> ownFree_;
  uint32_t ownUsed_ = 0;          // records handed out of own_ so far, free or not
  std::vector<Adopted> adopted_;  // handle n is adopted_[n - 1]
};

}  // namespace btd
