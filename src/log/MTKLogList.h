#pragma once
// The in-memory log: decoded points stored contiguously, allocated at the first point. It grows by at
// least 8192 points and at least doubles, so that appending stays linear however long the log is.
// The points' satellite lists live in the list's own arena; room not yet taken is left untouched.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "base/DisplayClock.h"
#include "log/CMTKLog.h"
#include "log/LogFormatFlags.h"

namespace btd {

struct MTKRecordPlace;
class PtrList;
class krnLine_C;
class krnProject_C;
class krnType_C;

class MTKLogList {
 public:
  static constexpr int kGrowStep = 8192;

  MTKLogList();
  ~MTKLogList();
  MTKLogList(const MTKLogList&) = delete;
  MTKLogList& operator=(const MTKLogList&) = delete;
  // Hands the points and their satellites over; the source is left empty.
  MTKLogList(MTKLogList&& other) noexcept;

  // Appends a deep copy; false (list unchanged) when memory runs out.
  bool Add(const CMTKLog& point);
  // Appends a copy of every field but the satellite list.
  bool AddWithoutSatellites(const CMTKLog& point);
  bool Grow();
  // Empties the list, keeping its room (and a block of satellite room).
  void Clear();
  // Room for at least capacity points without growing (a reader that knows its input's size);
  // false when memory runs out.
  bool Reserve(int capacity);
  // An index outside the list gives item 0; the caller must not ask an empty list.
  CMTKLog& GetAt(int index);
  const CMTKLog& GetAt(int index) const;
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

  // Decodes a saved dump from the open file; returns the number of points added (0 for an empty file).
  int LoadDumpFile(std::FILE* file);
  // The same without satellite lists, appending each point's place in the dump to places.
  int LoadDumpRecords(std::FILE* file, std::vector<MTKRecordPlace>* places);

  // Text exports of the raw points (8-bit text to an open file). False for an empty list or a write error.
  bool WriteCsv(std::FILE* file, const LogFormatFlags& flags, int minuteOffset, bool skipMarked) const;
  static void WriteCsvHeader(std::FILE* file, const LogFormatFlags& flags);
  static void WriteCsvRow(std::FILE* file, const LogFormatFlags& flags, int row, const CMTKLog& point,
                          int minuteOffset);
  // The moving stretches as trip text. The marking is done on a copy: this list keeps its RCR.
  bool WriteTripLog(std::FILE* file) const;
  // One trip record; nothing for a point without a fix.
  static void WriteTripRecord(std::FILE* file, const CMTKLog& point);
  // The points as project tracks: a new track at the first point, when time goes backwards and after
  // a gap of more than separateMinutes (0: no gap rule); simulator points are skipped and button
  // points also become waypoints. False for no point taken or a failure, which leaves no track.
  bool ImportTracks(krnProject_C* project, krnType_C* lineType, PtrList& createdTracks, int separateMinutes);

  // The moving stretches as project tracks, one per stretch (a gap of more than 900 s between moving
  // points starts the next), each opened by the stop point up to 60 s before it. The marking is done
  // on a copy: this list keeps its RCR. False for an empty list.
  // Each track is named by its start on the clock.
  bool ImportMovingSegments(krnProject_C* project, krnType_C* lineType, PtrList& createdTracks,
                            const DisplayClock& clock = DisplayClock::FromSettings()) const;
  // One log point as a track point (position, time, speed); nothing without a fix or a time.
  static void AddTrackPointFromLog(krnProject_C* project, krnLine_C* track, const CMTKLog& point);

  // Rewrites RCR: 2 moving, 1 stationary; points faster than 200 km/h keep theirs.
  void MarkMovingPoints();

  // Marks as MarkMovingPoints would set them, without touching the points.
  struct MovingMark {
    uint16_t rcr;
    uint16_t valid;
  };
  void ComputeMovingMarks(MovingMark* marks) const;
  // Walks the moving points of the marked list: segment is 1, 2, ... at the first point of a stretch
  // (leadIn then the stop point up to 60 s before it, or -1) and 0 for the stretch's other points.
  using SegmentVisitor = std::function<void(int segment, int leadIn, int index)>;
  void WalkMovingSegments(const MovingMark* marks, const SegmentVisitor& visit) const;

 private:
  void FreeItems();

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  CMTKLog* items_ = nullptr;  // room for capacity_, the first count_ constructed
  MTKSatArena sats_;
};

}  // namespace btd
