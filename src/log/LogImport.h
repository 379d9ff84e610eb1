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

// Writes the project's store refused so far (0 without an open store): the baseline of an import.
uint32_t StoreWriteFailures(krnProject_C* project);
// Whether the store refused a write since the baseline. With flush, what waits to be written is
// written first, so that a refusal of rows written behind is known too.
bool StoreRefusedSince(krnProject_C* project, uint32_t baseline, bool flush);
// The system's reason of the store's last refused write (ENOSPC for a full volume); 0 when none.
int StoreWriteError(krnProject_C* project);
// Why the open project's store cannot be read now (a rollback waiting for room on a full volume, a
// file size limit below the file's size); 0 when it can, or when no store is open.
int StoreReadError(krnProject_C* project);

// An import as one unit of the project's store: it begins by committing what the project holds, so
// that a transaction the file gives up later (a full volume) takes nothing made before it, and on a
// refused write it is undone whole, in the file and in memory alike.
//
// A command begun while another is open is part of it: it commits nothing itself (the outer one
// commits once, at its end), and its undo is left to the outer command, whose Commit then refuses
// and which is undone whole. A read that asks the user which tracks to keep is so one command from
// its first row to the tracks it drops.
class StoreCommand {
 public:
  explicit StoreCommand(krnProject_C* project);
  ~StoreCommand();
  StoreCommand(const StoreCommand&) = delete;
  StoreCommand& operator=(const StoreCommand&) = delete;
  // The store refused to commit what came before: the import must not begin (Undo still applies).
  bool Refused() const { return refused_; }
  // The import is whole: commits it; false when the store refused (the import is then to be undone).
  // Inside an outer command it only writes what waits and says whether any of it was refused.
  bool Commit();
  // After the import deleted what it made: the store and the objects in memory go back to where it
  // began; tracks and POIs made since that are still live are deleted first. Tracks that could not
  // be brought back to agree with the file are kept for the message.
  void Undo();

 private:
  // Ends the command's part in the open commands (at a commit, an undo or its end).
  void Close();

  krnProject_C* project_;
  bool refused_ = false;
  bool nested_ = false;
  bool open_ = true;
};

// Runs the change as one command of the store; false when the store refused it: it is then undone,
// in the file and in memory alike.
bool RunAsStoreCommand(krnProject_C* project, const std::function<void()>& change);

// Whether a refused write left the track in memory without agreeing rows in the open project's store
// (an undo that could not come out whole): it may not be saved as if whole.
bool IsUnrestoredTrack(const krnLine_C* track);
// "... these tracks could not be kept whole in it: %1 ..." with their names; empty when there are none.
std::u16string UnrestoredTracksText();

// What the user is told when reading the file at path stopped on a refused write: the working
// folder and the system's reason, and that nothing of the file was added; then the tracks that could
// not be kept whole, when there are any.
std::u16string StoreRefusedReadText(const std::u16string& path, krnProject_C* project);
// The same for another command: the text of textId with first for %1, the working folder for %2 and
// the reason for %3, then the tracks that could not be kept whole.
std::u16string StoreRefusedText(unsigned textId, const std::u16string& first, krnProject_C* project);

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
  uint32_t storeFailures_ = 0;
};

// A track point made from a dump record, and where the record lies.
struct DumpPointPlace {
  int32_t pointId;
  MTKRecordPlace place;
  uint32_t rawColumns;  // the point-grid columns its record has a value for (RawColumnBits)
};
enum class DumpImportResult { kNotADump, kNoTracks, kTracks, kStoreFailed };
// A saved serial dump as tracks, as MTKLogList::ImportTracks makes them from the decoded dump, read a
// sector at a time so that the decoded dump is never held whole. kNotADump when fewer than half of
// the decoded points are plausible (nothing is made); kNoTracks when no track came of it (nothing is
// left); kStoreFailed when the store refused a write (the read stops there and nothing is left; the
// reason is StoreWriteError). places gets each new point with its record's place, in the order the
// points were made.
DumpImportResult ImportDumpTracks(std::FILE* file, krnProject_C* project, krnType_C* lineType, int separateMinutes,
                                  PtrList& createdTracks, std::vector<DumpPointPlace>* places);

// Records of a serial-logger download as tracks: 0, 10 (a track could not be made or the store
// refused a write; nothing is left) or 13 (no usable record). Unnamed tracks are named by their start
// on the clock.
int ImportTrackLogAsTracks(krnProject_C* project, krnType_C* lineType, const TrackLogArray& array,
                           PtrList& createdTracks, const DisplayClock& clock = DisplayClock::FromSettings());

}  // namespace btd
