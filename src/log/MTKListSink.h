#pragma once
// What every sink of the serial log's decoders shares, whatever list it fills: the count of points so
// far and the G-sensor record ("WQOG") that belongs to the point before it.
#include <cstdint>

#include "log/CMTKLog.h"
#include "log/LogPoint72.h"
#include "log/MTKLogList.h"
#include "log/TrackLogArray.h"
#include "log/TrackLogRecord.h"

namespace btd {

inline void SetGSensor(CMTKLog& point, int16_t x, int16_t y, int16_t z) {
  point.SetGSensorX(x);
  point.SetGSensorY(y);
  point.SetGSensorZ(z);
}

// TrackLogRecord and LogPoint72 keep the axes as plain fields.
template <class Record>
void SetGSensor(Record& record, int16_t x, int16_t y, int16_t z) {
  record.gsensorX = x;
  record.gsensorY = y;
  record.gsensorZ = z;
}

// The base of a decoder's sink into a list (MTKLogList, TrackLogArray or LogPoint72Array); the
// decoder calls SetLastGSensor only after a point of its own.
template <class List>
class MTKListSink {
 public:
  explicit MTKListSink(List& list) : list_(list) {}
  int Count() const { return list_.GetCount(); }
  void SetLastGSensor(int16_t x, int16_t y, int16_t z) { SetGSensor(list_.GetAt(list_.GetCount() - 1), x, y, z); }

 protected:
  List& list_;
};

}  // namespace btd
