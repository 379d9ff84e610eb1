#include "log/TrackFileExports.h"

#include <unordered_set>

#include "base/GeoPoint.h"
#include "log/CsvTrackWriter.h"
#include "log/Pcx5Writer.h"
#include "log/TrackPointFileWriter.h"
#include "store/ViewPoint.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

bool ExportTrackPointFile(const char16_t* path, PtrList& lines) {
  if (lines.IsEmpty()) {
    return false;
  }
  SortByStartTime(lines);
  TrackPointFileWriter w;
  if (!w.Open(path)) {
    return false;
  }
  w.Begin(0);
  for (krnLine_C* line : lines.As<krnLine_C>()) {
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      uint32_t high = 0, low = 0;
      double speed = 0;
      if (p->GetGpsLog(&high, &low, &speed)) {
        w.AddPoint(p->GetLatitude(), p->GetLongitude(), p->GetAltitude(), high, low);
      }
    }
  }
  return w.Save(path);
}

bool ExportPcx5(const char16_t* path, PtrList& lines) {
  if (lines.IsEmpty()) {
    return false;
  }
  SortByStartTime(lines);
  Pcx5Writer w;
  if (!w.Open(path)) {
    return false;
  }
  for (krnLine_C* line : lines.As<krnLine_C>()) {
    w.BeginTrack(line->GetName());
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      uint32_t high = 0, low = 0;
      double speed = 0;
      if (p->GetGpsLog(&high, &low, &speed)) {
        w.AddPoint(p->GetLatitude(), p->GetLongitude(), p->GetAltitude(), high, low);
      }
    }
  }
  return w.Save(path);
}

bool ExportCsvTracks(const char16_t* path, PtrList& lines, int minuteOffset) {
  return ExportCsvTracks(path, lines, minuteOffset, 0);
}

bool ExportCsvTracks(const char16_t* path, PtrList& lines, int minuteOffset, int mode) {
  if (lines.IsEmpty()) {
    return false;
  }
  SortByStartTime(lines);
  CsvTrackWriter w(minuteOffset, mode);
  if (!w.Open(path)) {
    return false;
  }
  w.Begin();
  int trackId = 0;
  for (krnLine_C* line : lines.As<krnLine_C>()) {
    ++trackId;
    // The points that carry a view point, collected once rather than searched per point.
    std::unordered_set<int32_t> marked;
    PtrList vps;
    line->ListViewPoints(vps);
    for (ViewPoint* v : vps.As<ViewPoint>()) {
      marked.insert(v->GetWPID());
    }
    double heading = 0;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      krnWayPoint_C* next = p->GetNext();
      // The last point keeps the heading towards it.
      if (next) {
        heading = GreatCircleBearing(p->GetLongitude(), p->GetLatitude(), next->GetLongitude(), next->GetLatitude());
      }
      uint32_t high = 0, low = 0;
      double speed = 0;
      if (!p->GetGpsLog(&high, &low, &speed)) {
        continue;
      }
      double gx = 0, gy = 0, gz = 0;
      p->GetGSensor(&gx, &gy, &gz);
      w.AddPoint(trackId, 0, p->GetLatitude(), p->GetLongitude(), p->GetAltitude(), high, low, speed, heading,
                 p->GetFixMode(), gx, gy, gz, marked.count(p->GetId()) ? 1 : 0);
    }
  }
  return w.Save(path);
}

}  // namespace btd
