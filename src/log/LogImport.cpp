/*
 * Stores decoded logger points and parsed track records in a project as lines, waypoints and POIs.
 * Points of an MTKLogList or a dump file pass one at a time through LogTrackBuilder, which cuts
 * them into tracks by time; a TrackLogArray goes through ImportTrackLogAsTracks, which follows the
 * segment marks of its records. Both keep the tracks they make in a list of their own inside a
 * store command and hand them to the caller only after the commit. A dump is read twice, first to
 * count plausible records and then to import them.
 */
#include "log/LogImport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/DisplayClock.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PathParts.h"
#include "base/PtrList.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "log/MTKRecordFields.h"
#include "log/PointGridColumns.h"
#include "log/TrackLogArray.h"
#include "platform/TempFolder.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectMgr.h"
#include "store/ProjectTables.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnObjTable_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// The palette continues after the lines the project already holds.
int CountLines(krnProject_C* project) {
  PtrList lines;
  return project->ListLines(lines, nullptr, true);
}

// Only a whole import reaches the caller's list: a failed one leaves it as it was.
void AppendAll(PtrList& from, PtrList& to) {
  while (!from.IsEmpty()) {
    to.AddTail(from.RemoveHead());
  }
}

std::u16string ButtonWaypointName(double lat, double lon, double ele) {
  return FormatWide(u"Lat:%f, Lon:%f, Ele:%f", lat, lon, ele);
}

}  // namespace

// The counter picks the line's colour and moves on only when a line was made, so a failure uses up
// no colour. A line whose own style cannot be created is still returned.
krnLine_C* CreateImportTrack(krnProject_C* project, krnType_C* lineType, const char16_t* name, const GpsTime& startTime,
                             int* colourCounter) {
  if (!project || !lineType || !name || !colourCounter) {
    return nullptr;
  }
  krnLine_C* line = CreateLine(project, name, lineType, nullptr, nullptr);
  if (!line) {
    return nullptr;
  }
  if (VStyle* style = CreateOwnStyle(project, line)) {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    GetDefaultLineColour(*colourCounter, &r, &g, &b, &a);
    style->SetFillColour(r, g, b, a);
    style->StoreWidth(5);
    style->StorePattern(0);
  }
  line->SetStartTime(startTime.high, startTime.low);
  ++*colourCounter;
  return line;
}

krnWayPoint_C* AddImportTrackPoint(krnProject_C* project, krnLine_C* track, const GeoPoint& position,
                                   const GpsTime& time, double speed, double temperature, double pressure,
                                   double heartRate, double rpm, int32_t fixMode, int gX, int gY, int gZ) {
  if (!project || !track) {
    return nullptr;
  }
  // The acceleration counts are divided by 256, so a raw 256 is stored as 1.0 and -128 as -0.5.
  return CreateWaypointWithLog(project, track, GridPoint(), position, nullptr, time.high, time.low, speed, nullptr,
                               temperature, pressure, heartRate, rpm, fixMode, 0, gX / 256.0, gY / 256.0, gZ / 256.0,
                               0.0, 0.0);
}

// Creates the POI and, when a track point is given, a view point that ties it to that point and
// its line. Without a track point the POI stands alone, and without a time none is set. Null comes
// back before anything is created if the place mark type is not usable in this project.
krnPOI_C* AddImportWaypoint(krnProject_C* project, const char16_t* name, krnWayPoint_C* trackPoint,
                            const GeoPoint& position, const GpsTime* time) {
  if (!project || !name || !project->GetLibrary()) {
    return nullptr;
  }
  krnType_C* type = GetPlaceMarkType();
  // The type must live in the project the POI goes to.
  if (!type || type->GetLibSlot() != project->GetLibrary()->GetSlot()) {
    return nullptr;
  }
  krnPOI_C* poi = CreatePOI(project, name, type, GridPoint(), position, nullptr, false);
  if (!poi) {
    return nullptr;
  }
  if (trackPoint) {
    if (krnLine_C* line = trackPoint->GetLine()) {
      CreateViewPoint(project, name, type, line, poi, trackPoint, nullptr);
    }
  }
  if (VStyle* style = CreateOwnStyle(project, poi)) {
    style->SetIconName(u"push_to_log.png");
  }
  if (time) {
    poi->SetTime(time->high, time->low);
  }
  return poi;
}

// Takes each pointer out before deleting its object, so the list never holds a deleted line and
// ends up empty. The cast is unchecked: the list must hold lines. Null entries are skipped.
void DeleteObjectsInList(PtrList& list) {
  while (!list.IsEmpty()) {
    if (auto* line = static_cast<krnLine_C*>(list.RemoveHead())) {
      line->Delete(true);
    }
  }
}

void DeletePOIsInList(PtrList& list) {
  while (!list.IsEmpty()) {
    if (auto* poi = static_cast<krnPOI_C*>(list.RemoveHead())) {
      poi->Delete();
    }
  }
}

// An empty string reports that no folder could be made.
WideString MakeTempWorkFolder() {
  const std::string made = MakeTempFolder("TMP", TempFolderBase::kTemp);
  return made.empty() ? WideString() : WideString(WidePath(made));
}

// The current time is passed in, so that a loop over many points judges them all against the same
// moment.
bool IsPlausibleLogPoint(const CMTKLog& point, int64_t nowUtc) {
  return IsPlausibleFix(point.GetUtc(), point.GetLatitude(), point.GetLongitude(), nowUtc);
}

int CountPlausibleLogPoints(const MTKLogList& list) {
  const int64_t now = PlausibleNowUtc();
  int count = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (IsPlausibleLogPoint(list.GetAt(i), now)) {
      ++count;
    }
  }
  return count;
}

// At least half of the records must be plausible: 50 of 100 pass, 49 do not. An empty log never
// passes, and the product is formed in 64 bits so that it cannot overflow.
bool IsPlausibleLog(int plausiblePoints, int decodedRecords) {
  return plausiblePoints > 0 && static_cast<int64_t>(plausiblePoints) * 2 >= decodedRecords;
}

// Sorts the lines into two lists first, then deletes the empty ones and puts the rest back in
// their old order. Null entries go with the empty ones and disappear.
void DropEmptyTracks(PtrList& list) {
  PtrList kept, empty;
  while (!list.IsEmpty()) {
    auto* line = static_cast<krnLine_C*>(list.RemoveHead());
    if (line && line->GetFirstWaypoint()) {
      kept.AddTail(line);
    } else {
      empty.AddTail(line);
    }
  }
  DeleteObjectsInList(empty);
  while (!kept.IsEmpty()) {
    list.AddTail(kept.RemoveHead());
  }
}

// A separation below 1 minute gives a gap of 0, which turns the split by time gap off. The colour
// counter starts at the number of lines already in the project.
LogTrackBuilder::LogTrackBuilder(krnProject_C* project, krnType_C* lineType, int separateMinutes,
                                 const DisplayClock& clock)
    : project_(project),
      lineType_(lineType),
      colour_(project ? CountLines(project) : 0),
      gap_(separateMinutes >= 1 ? static_cast<uint64_t>(separateMinutes) * static_cast<uint64_t>(kTicksPerMinute) : 0),
      now_(PlausibleNowUtc()),
      clock_(clock),
      command_(project) {
  if (command_.Refused()) {
    storeFailed_ = failed_ = true;
  }
}

LogTrackBuilder::~LogTrackBuilder() {
  // Never finished: nothing is left behind.
  DeleteObjectsInList(made_);
}

// Returns the stored waypoint, or null both for a skipped point and for a failure; callers tell
// the two apart with Failed. Simulated and implausible points are skipped without touching the
// time of the previous point, so they neither cause nor hide a split.
krnWayPoint_C* LogTrackBuilder::Add(const CMTKLog& p) {
  if (failed_ || !project_ || (p.GetValid() & kValidSimulator) || !IsPlausibleLogPoint(p, now_)) {
    return nullptr;
  }
  // A refused write (a full volume) ends the read: what follows would be refused as well.
  if (command_.Refused()) {
    storeFailed_ = failed_ = true;
    return nullptr;
  }
  const GpsTime stamp = p.GetGpsTime();
  // A new track starts at the first point, when time runs backwards, or when the gap is exceeded;
  // a pause of exactly the gap does not split. The backward test comes first, so the difference is
  // taken only when it cannot be negative.
  const bool split =
      !taken_ || stamp.Ticks() < previous_.Ticks() || (gap_ != 0 && stamp.Ticks() - previous_.Ticks() > gap_);
  if (split) {
    if (track_) {
      // The finished track is generalized once its last point is in; Finish does the same for the
      // final one.
      track_->Generalize(0);
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    clock_.LocalFields(stamp, &y, &mo, &d, &h, &mi, &s);
    // For example "Track 2009/03/05 07:08", in the clock's local time.
    const std::u16string name = FormatWide(u"Track %d/%02d/%02d %02d:%02d", y, mo, d, h, mi);
    track_ = CreateImportTrack(project_, lineType_, name.c_str(), stamp, &colour_);
    if (!track_) {
      failed_ = true;
      return nullptr;
    }
    made_.AddTail(track_);
  }
  taken_ = true;
  previous_ = stamp;
  const GeoPoint position(p.GetLongitude(), p.GetLatitude(), p.GetHeight());
  // A valid value of 2 or more is stored negated, so 4 becomes -4, while 0 and 1 are stored as 0.
  const int32_t fixMode = p.GetValid() >= 2 ? -static_cast<int32_t>(p.GetValid()) : 0;
  krnWayPoint_C* point = AddImportTrackPoint(project_, track_, position, stamp, p.GetSpeed(), p.GetRcr(), 0, 0, 0,
                                             fixMode, p.GetGSensorX(), p.GetGSensorY(), p.GetGSensorZ());
  // A point logged by the button stays part of the track and gets a POI at the same place and time
  // besides.
  if (p.GetRcr() & kRcrButton) {
    const std::u16string name = ButtonWaypointName(p.GetLatitude(), p.GetLongitude(), p.GetHeight());
    AddImportWaypoint(project_, name.c_str(), point, position, &stamp);
  }
  return point;
}

// Must be called after a failed Add as well, since it removes the tracks made so far. The caller's
// list grows only when true is returned; a log without accepted points, or one whose tracks all
// turn out empty, gives false.
bool LogTrackBuilder::Finish(PtrList& createdTracks) {
  // Rows still waiting, or written behind, may be refused too: the import is whole only when none was.
  if (!storeFailed_ && (failed_ || taken_) && command_.Refused(true)) {
    storeFailed_ = failed_ = true;
  }
  if (failed_) {
    DeleteObjectsInList(made_);
    if (storeFailed_) {
      command_.Undo();
    }
    return false;
  }
  if (!taken_) {
    return false;
  }
  if (track_) {
    track_->Generalize(0);
  }
  DropEmptyTracks(made_);
  if (made_.IsEmpty()) {
    return false;
  }
  // The commit comes before the tracks are handed over, so the caller never receives lines that
  // the store then refuses.
  if (!command_.Commit()) {
    storeFailed_ = failed_ = true;
    DeleteObjectsInList(made_);
    command_.Undo();
    return false;
  }
  AppendAll(made_, createdTracks);
  return true;
}

bool MTKLogList::ImportTracks(krnProject_C* project, krnType_C* lineType, PtrList& createdTracks, int separateMinutes) {
  if (count_ == 0 || !project) {
    return false;
  }
  LogTrackBuilder builder(project, lineType, separateMinutes, DisplayClock::FromSettings());
  // Stops at the first failure and leaves the cleanup to Finish. A null line type needs no test
  // here: the first track cannot be created, and the builder fails.
  for (int i = 0; i < count_ && !builder.Failed(); ++i) {
    builder.Add(items_[static_cast<size_t>(i)]);
  }
  return builder.Finish(createdTracks);
}

namespace {

// The dump's sector count (a cut last sector counts), the file at its start; 0 for no sector.
long long DumpSectors(std::FILE* file) {
  if (!file || fseeko(file, 0, SEEK_END) != 0) {
    return 0;
  }
  const off_t length = ftello(file);
  if (length <= 0 || fseeko(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  // Rounds up, so one byte beyond two full sectors makes three. The seek above has put the file
  // back at its start, which is what allows the dump to be read a second time.
  return (static_cast<long long>(length) + MTKDumpReader::kSectorSize - 1) / MTKDumpReader::kSectorSize;
}

// What ForEachDumpSector would decode, only counted (MTKDumpReader::CountSectorInOrder), and the
// sectors it would leave out.
void CountDumpSectors(std::FILE* file, int64_t nowUtc, int* decoded, int* plausible, std::vector<int>* leftOut) {
  const long long sectors = DumpSectors(file);
  MTKDumpReader reader(file, 0);
  for (long long n = 0; n < sectors; ++n) {
    if (!reader.CountSectorInOrder(nowUtc, decoded, plausible)) {
      break;
    }
  }
  if (leftOut) {
    *leftOut = reader.LeftOutSectors();
  }
}

// Decodes the dump a sector at a time into one list, cleared for each sector, without satellites;
// visit(list, places) sees each sector's points and, when withPlaces, their places. False when the
// file has no sector.
template <class Visit>
bool ForEachDumpSector(std::FILE* file, bool withPlaces, Visit visit) {
  const long long sectors = DumpSectors(file);
  if (sectors == 0) {
    return false;
  }
  MTKDumpReader reader(file, 0);
  reader.SetWithoutSatellites(true);
  MTKLogList list;
  std::vector<MTKRecordPlace> places;
  reader.SetPlaces(withPlaces ? &places : nullptr);
  for (long long n = 0; n < sectors; ++n) {
    // The points and their places are cleared together, because a place is matched to its point by
    // the same index.
    list.Clear();
    places.clear();
    if (!reader.DecodeSectorToMTKLog(list)) {
      break;
    }
    if (!visit(list, places)) {
      break;
    }
  }
  // True only says that there was something to read; an early stop by the reader or by visit gives
  // true as well. The import takes its result from the builder instead.
  return true;
}

}  // namespace

DumpImportResult ImportDumpTracks(std::FILE* file, krnProject_C* project, krnType_C* lineType, int separateMinutes,
                                  PtrList& createdTracks, std::vector<DumpPointPlace>* places, DumpReadNote* note) {
  // First only counted, so that bytes of another kind make nothing in the project.
  int decoded = 0, plausible = 0;
  std::vector<int> leftOut;
  CountDumpSectors(file, PlausibleNowUtc(), &decoded, &plausible, note ? &leftOut : nullptr);
  // Also ends the import for a null or empty file, where both counts stay 0.
  if (!IsPlausibleLog(plausible, decoded)) {
    return DumpImportResult::kNotADump;
  }
  // Filled as soon as the dump is recognised, so the caller has the note even when no track can be
  // made afterwards.
  if (note) {
    note->records = decoded;
    note->leftOut = std::move(leftOut);
  }
  if (!project) {
    return DumpImportResult::kNoTracks;
  }
  LogTrackBuilder builder(project, lineType, separateMinutes, DisplayClock::FromSettings());
  std::vector<DumpPointPlace> made;
  if (places) {
    made.reserve(static_cast<size_t>(decoded));  // at most one point per record: grown once
  }
  ForEachDumpSector(
      file, places != nullptr, [&](const MTKLogList& list, const std::vector<MTKRecordPlace>& sectorPlaces) {
        for (int i = 0; i < list.GetCount() && !builder.Failed(); ++i) {
          // Only points that were really stored get a place. Index i is valid for the sector's
          // places because they are requested exactly when the caller wants them.
          if (krnWayPoint_C* point = builder.Add(list.GetAt(i))) {
            if (places) {
              made.push_back(
                  DumpPointPlace{point->GetId(), sectorPlaces[static_cast<size_t>(i)], RawColumnBits(list.GetAt(i))});
            }
          }
        }
        return !builder.Failed();
      });
  // The places reach the caller only behind this test, so a failed import leaves the caller's
  // vector as it was.
  if (!builder.Finish(createdTracks)) {
    return builder.StoreFailed() ? DumpImportResult::kStoreFailed : DumpImportResult::kNoTracks;
  }
  if (places) {
    *places = std::move(made);
  }
  return DumpImportResult::kTracks;
}

// Goes through the records once, with a store command around the whole import. Each failure path
// deletes the lines made so far before it undoes the command, and reports a store failure. An
// array with only waypoint records succeeds without adding a track to the list.
int ImportTrackLogAsTracks(krnProject_C* project, krnType_C* lineType, const TrackLogArray& array,
                           PtrList& createdTracks, const DisplayClock& clock) {
  if (!project) {
    return kLogImportNoData;
  }
  StoreCommand command(project);
  int colour = CountLines(project);
  PtrList made;
  if (command.Refused()) {
    command.Undo();
    return kLogImportStoreFailed;
  }
  krnLine_C* track = nullptr;
  bool taken = false;
  for (int i = 0; i < array.GetCount(); ++i) {
    if (command.Refused()) {
      DeleteObjectsInList(made);
      command.Undo();
      return kLogImportStoreFailed;
    }
    const TrackLogRecord& r = array.GetAt(i);
    // Records without a time or with a speed outside 0 to 1000 are left out; both limits
    // themselves are accepted.
    if (r.time == 0 || r.speed < 0.0f || r.speed > 1000.0f) {
      continue;
    }
    GpsTime stamp;
    stamp.SetFromTime64(r.time, 0);
    taken = true;
    const GeoPoint position(r.longitude, r.latitude, r.height);
    // A waypoint of its own becomes a POI without a view point and neither starts nor ends a
    // track, so the points around it stay in one line.
    if (r.kind == TrackLogRecord::kWaypointOnly) {
      const std::u16string name = ButtonWaypointName(r.latitude, r.longitude, r.height);
      AddImportWaypoint(project, name.c_str(), nullptr, position, &stamp);
      continue;
    }
    // The first point opens a track even if its record carries no segment mark.
    if (!track || r.newSegment != 0) {
      if (track) {
        track->Generalize(0);
      }
      std::u16string name;
      // The record's own name wins; otherwise the local start time makes one, such as
      // "Track2009/03/05_07:08".
      if (r.name && *r.name) {
        name = r.name;
      } else {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        clock.LocalFields(stamp, &y, &mo, &d, &h, &mi, &s);
        name = FormatWide(u"Track%d/%02d/%02d_%02d:%02d", y, mo, d, h, mi);
      }
      track = CreateImportTrack(project, lineType, name.c_str(), stamp, &colour);
      if (!track) {
        DeleteObjectsInList(made);
        command.Undo();
        return kLogImportStoreFailed;
      }
      made.AddTail(track);
    }
    krnWayPoint_C* point = AddImportTrackPoint(project, track, position, stamp, r.speed, r.temperature, r.pressure,
                                               r.heartRate, r.rpm, 0, 0, 0, 0);
    if (r.kind == TrackLogRecord::kButtonPoint) {
      const std::u16string name = ButtonWaypointName(r.latitude, r.longitude, r.height);
      AddImportWaypoint(project, name.c_str(), point, position, &stamp);
    }
  }
  if (!taken) {
    return kLogImportNoData;
  }
  if (track) {
    track->Generalize(0);
  }
  if (!command.Commit()) {
    DeleteObjectsInList(made);
    command.Undo();
    return kLogImportStoreFailed;
  }
  // The lines change hands only now, after the commit, and nothing below can fail.
  AppendAll(made, createdTracks);
  return kLogImportOk;
}

}  // namespace btd
