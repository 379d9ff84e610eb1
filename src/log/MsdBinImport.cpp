/*
 * Builds project tracks and waypoints from a decoded log, counts the records of a raw file and
 * finds which record each imported track point came from. The build runs inside one StoreCommand:
 * when the store refuses, the tracks made so far are deleted together with their raw log entries
 * before the command is undone, and the caller's list receives tracks only after the commit. The
 * matching relies on the build adding points in record order.
 */
#include "log/MsdBinImport.h"

#include "base/DisplayClock.h"
#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "log/CMTKLog.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MTKRecordFields.h"
#include "log/MsdBinRecord.h"
#include "log/RawLogMap.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

std::u16string TrackName(const std::u16string& deviceName, const GpsTime& start, const DisplayClock& clock) {
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = 0;
  // On failure the fields are set again, as the call may have filled some; the name then reads
  // "Track 0/00/00 -1:-1".
  if (!clock.LocalFields(start, &year, &month, &day, &hour, &minute, &second)) {
    year = month = day = 0;
    hour = minute = -1;
  }
  return FormatWide(u"%s %d/%02d/%02d %02d:%02d", deviceName.empty() ? u"Track" : deviceName.c_str(), year, month, day,
                    hour, minute);
}

void DeleteTracks(PtrList& tracks, RawLogMap* logs) {
  // EraseLine needs the line itself, so the map is cleared before the objects are deleted.
  if (logs) {
    for (krnLine_C* line : tracks.As<krnLine_C>()) {
      logs->EraseLine(line);
    }
  }
  DeleteObjectsInList(tracks);
}

}  // namespace

bool BuildTracksFromMTKLog(MTKLogList* list, krnProject_C* project, krnType_C* lineType, PtrList* newTracks,
                           const std::u16string& deviceName, RawLogMap* logs) {
  if (!list || list->GetCount() == 0 || !project) {
    return false;
  }
  PtrList counted;
  int colour = project->ListLines(counted, nullptr, true);
  PtrList made;
  krnLine_C* track = nullptr;
  GpsTime previous;
  bool taken = false;
  const int64_t now = PlausibleNowUtc();
  StoreCommand command(project);
  if (command.Refused()) {
    command.Undo();
    return false;
  }
  const DisplayClock clock = DisplayClock::FromSettings();  // once: reading the settings is slow
  for (int i = 0; i < list->GetCount(); ++i) {
    if (command.Refused()) {
      DeleteTracks(made, logs);  // a full volume: the read stops and leaves nothing
      command.Undo();
      return false;
    }
    const CMTKLog& r = list->GetAt(i);
    // Skipped before the time is compared, so that a record with an absurd time cannot split a
    // track.
    if ((r.GetValid() & kValidSimulator) || !IsPlausibleLogPoint(r, now)) {
      continue;
    }
    // The record's seconds are unsigned: times after 2038 stay after 2038.
    const GpsTime stamp = r.GetGpsTime();
    // Only time going backwards splits, whatever the gap: stamps 100, 105, 105, 90 give two
    // tracks, the second starting at 90. The taken flag keeps previous from being read before it
    // is set.
    if (!taken || stamp.Ticks() < previous.Ticks()) {
      if (track) {
        track->Generalize(0);
      }
      track = CreateImportTrack(project, lineType, TrackName(deviceName, stamp, clock).c_str(), stamp, &colour);
      if (!track) {
        DeleteTracks(made, logs);
        if (command.Refused(true)) {
          command.Undo();
        }
        return false;
      }
      made.AddTail(track);
    }
    taken = true;
    previous = stamp;
    const GeoPoint position(r.GetLongitude(), r.GetLatitude(), r.GetHeight());
    // VALID 0 and 1 are stored as 0, other values negated: 2 becomes -2.
    const int32_t fixMode = r.GetValid() <= 1 ? 0 : -static_cast<int32_t>(r.GetValid());
    krnWayPoint_C* point = AddImportTrackPoint(project, track, position, stamp, r.GetSpeed(), r.GetRcr(), 0, 0, 0,
                                               fixMode, r.GetGSensorX(), r.GetGSensorY(), r.GetGSensorZ());
    if (point && logs) {
      logs->Attach(point, r);
    }
    // A bit test, since reasons combine: 9 is a timed record with the button pressed.
    if (r.GetRcr() & kRcrButton) {
      const std::u16string name =
          FormatWide(u"Lat:%f, Lon:%f, Ele:%f", r.GetLatitude(), r.GetLongitude(), static_cast<double>(r.GetHeight()));
      AddImportWaypoint(project, name.c_str(), point, position, &stamp);
    }
  }
  if (!taken) {
    return false;
  }
  if (track) {
    track->Generalize(0);
  }
  if (command.Refused(true)) {
    DeleteTracks(made, logs);
    command.Undo();
    return false;
  }
  DropEmptyTracks(made);
  if (made.IsEmpty()) {
    return false;
  }
  if (!command.Commit()) {
    DeleteTracks(made, logs);
    command.Undo();
    return false;
  }
  // Filled last, so a failed import leaves the caller's list as it was.
  if (newTracks) {
    while (!made.IsEmpty()) {
      newTracks->AddTail(made.RemoveHead());
    }
  }
  return true;
}

MsdBinRecordCounts CountMsdBinRecords(std::FILE* file) {
  MsdBinRecordCounts counts;
  if (!file || std::fseek(file, 0, SEEK_SET) != 0) {
    return counts;
  }
  uint8_t bytes[MsdBinRecord::kSize];
  // An incomplete record at the end of the file is not counted.
  while (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
    const MsdBinRecord r = MsdBinRecord::Decode(bytes);
    ++counts.records;
    if (MsdBinToDegrees(r.latitude) == 0 || MsdBinToDegrees(r.longitude) == 0) {
      ++counts.withoutPosition;
    }
  }
  return counts;
}

// The result runs parallel to the tracks and their points: a null track gives an empty list, and a
// point without a match gives -1. The search only moves forward, so the tracks must come in the
// order of the import. This also separates duplicates: for records A, A, B and points A, A, B the
// indexes are 0, 1, 2.
std::vector<std::vector<int>> MatchImportedRecords(const MTKLogList& list, const std::vector<krnLine_C*>& tracks) {
  std::vector<std::vector<int>> result;
  int next = 0;  // the first record no point has taken yet
  for (const krnLine_C* track : tracks) {
    std::vector<int> indexes;
    for (const krnWayPoint_C* p = track ? track->GetFirstWaypoint() : nullptr; p; p = p->GetNext()) {
      GpsTime time;
      const bool hasLog = p->GetGpsLog(&time.high, &time.low, nullptr);
      int found = -1;
      for (int j = next; hasLog && j < list.GetCount(); ++j) {
        const CMTKLog& r = list.GetAt(j);
        if (!(r.GetValid() & kValidSimulator) && r.GetGpsTime().Ticks() == time.Ticks() &&
            r.GetLatitude() == p->GetLatitude() && r.GetLongitude() == p->GetLongitude()) {
          found = j;
          break;
        }
      }
      // A miss leaves next alone, so one unmatched point does not cost the following ones their
      // records.
      if (found >= 0) {
        next = found + 1;
      }
      indexes.push_back(found);
    }
    result.push_back(std::move(indexes));
  }
  return result;
}

}  // namespace btd
