#pragma once
// Decoded log points become project objects: runs of points become tracks (lines with their track
// points and GPS log rows), points logged with the button become "Place Mark" waypoints linked to
// their track point. The primitives below are shared by every importer.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/DisplayClock.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "base/WideString.h"
#include "log/MTKDumpReader.h"
#include "log/PlausibleFix.h"
#include "store/StoreCommand.h"

namespace btd {

class CMTKLog;
class MTKLogList;
class PtrList;
class TrackLogArray;
class krnLine_C;
class krnPOI_C;
class krnProject_C;
class krnType_C;
class krnWayPoint_C;

// Results of ImportTrackLogAsTracks.
enum LogImportCode : int { kLogImportOk = 0, kLogImportStoreFailed = 10, kLogImportNoData = 13 };

// A line of that name and type with its own style (the palette colour of *colourCounter, width 5,
// pattern 0) and start time; *colourCounter then counts on. NULL when anything needed is missing or
// the line cannot be made.
krnLine_C* CreateImportTrack(krnProject_C* project, krnType_C* lineType, const char16_t* name, const GpsTime& startTime,
                             int* colourCounter);
// Appends a track point with its GPS log row. fixMode is the stored (negated) form; the g-sensor
// values are raw counts, stored divided by 256. NULL when the store refuses the point.
krnWayPoint_C* AddImportTrackPoint(krnProject_C* project, krnLine_C* track, const GeoPoint& position,
                                   const GpsTime& time, double speed, double temperature, double pressure,
                                   double heartRate, double rpm, int32_t fixMode, int gX, int gY, int gZ);
// A POI of the current project's "Place Mark" type with the icon "push_to_log.png", linked to
// trackPoint through a view point when one is given, with its time when one is given. NULL when
// there is no current project.
krnPOI_C* AddImportWaypoint(krnProject_C* project, const char16_t* name, krnWayPoint_C* trackPoint,
                            const GeoPoint& position, const GpsTime* time);
// Deletes every line of the list with its view points' POIs and empties the list (the undo of a
// failed import); DeletePOIsInList does the same for POIs.
void DeleteObjectsInList(PtrList& list);
void DeletePOIsInList(PtrList& list);
// A new, empty folder of its own in the user's temp folder, without a trailing '/'; empty when none
// could be made.
WideString MakeTempWorkFolder();

// Whether a decoded point can be a real fix of a logger: its time from 1999 to one year after now
// (nowUtc, seconds since 1970) and its latitude and longitude finite and in range. Points of another
// format read as this one fail it, so an import takes only the points that pass.
bool IsPlausibleLogPoint(const CMTKLog& point, int64_t nowUtc);
// How many of the list's points are plausible now.
int CountPlausibleLogPoints(const MTKLogList& list);
// Whether decoded bytes read as a log at all: at least half of what was decoded is plausible. A real
// logger's file has an occasional damaged record; bytes of another kind only a few lucky ones.
bool IsPlausibleLog(int plausiblePoints, int decodedRecords);
// Deletes (with DeleteObjectsInList) every line of the list that has no point and takes it out.
void DropEmptyTracks(PtrList& list);

// Decoded log points as project tracks, one point at a time: a new track at the first point, when time
// goes backwards and after a gap of more than separateMinutes (0: no gap rule); simulator and
// implausible points are skipped and button points also become waypoints. Tracks are named in the
// local time of the clock given, read once for the whole import. Tracks not handed over by Finish are
// deleted with the builder.
class LogTrackBuilder {
 public:
  LogTrackBuilder(krnProject_C* project, krnType_C* lineType, int separateMinutes, const DisplayClock& clock);
  ~LogTrackBuilder();
  LogTrackBuilder(const LogTrackBuilder&) = delete;
  LogTrackBuilder& operator=(const LogTrackBuilder&) = delete;

  // The track point made of the record; NULL for a record skipped, a point the store refused, or
  // after a failure.
  krnWayPoint_C* Add(const CMTKLog& record);
  // A track could not be made, or the store refused a write: Finish will leave nothing.
  bool Failed() const { return failed_; }
  // The store refused a write: the import stopped there and leaves nothing.
  bool StoreFailed() const { return storeFailed_; }
  // The tracks with points, appended to createdTracks; false (nothing left behind) for no point
  // taken or a failure.
  bool Finish(PtrList& createdTracks);

 private:
  krnProject_C* project_;
  krnType_C* lineType_;
  int colour_;
  uint64_t gap_;
  int64_t now_;
  DisplayClock clock_;
  PtrList made_;
  StoreCommand command_;
  krnLine_C* track_ = nullptr;
  GpsTime previous_;
  bool taken_ = false;
  bool failed_ = false;
  bool storeFailed_ = false;
};

// A track point made from a dump record, and where the record lies.
struct DumpPointPlace {
  int32_t pointId;
  MTKRecordPlace place;
  uint32_t rawColumns;  // the point-grid columns its record has a value for (RawColumnBits)
};
enum class DumpImportResult { kNotADump, kNoTracks, kTracks, kStoreFailed };
// What the decode of a dump read and what it left out.
struct DumpReadNote {
  int records = 0;           // the records decoded
  std::vector<int> leftOut;  // the sectors whose records were left out (MTKDumpReader::LeftOutSectors)
};
// A saved serial dump as tracks, as MTKLogList::ImportTracks makes them from the decoded dump, read a
// sector at a time so that the decoded dump is never held whole. kNotADump when fewer than half of
// the decoded points are plausible (nothing is made); kNoTracks when no track came of it (nothing is
// left); kStoreFailed when the store refused a write (the read stops there and nothing is left; the
// reason is StoreWriteError). places gets each new point with its record's place, in the order the
// points were made. note, when given, gets what the decode read and left out, for a dump.
DumpImportResult ImportDumpTracks(std::FILE* file, krnProject_C* project, krnType_C* lineType, int separateMinutes,
                                  PtrList& createdTracks, std::vector<DumpPointPlace>* places,
                                  DumpReadNote* note = nullptr);

// Records of a serial-logger download as tracks: 0, 10 (a track could not be made or the store
// refused a write; nothing is left) or 13 (no usable record). Unnamed tracks are named by their start
// on the clock.
int ImportTrackLogAsTracks(krnProject_C* project, krnType_C* lineType, const TrackLogArray& array,
                           PtrList& createdTracks, const DisplayClock& clock = DisplayClock::FromSettings());

}  // namespace btd
