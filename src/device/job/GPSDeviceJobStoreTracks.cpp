#include <cstdint>
#include <string>

#include "base/DisplayClock.h"
#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "device/job/GPSDeviceJob.h"
#include "log/LogImport.h"
#include "log/TrackLogArray.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"

namespace btd {

namespace {

constexpr int64_t kTicksPerSecond64 = 10000000;
constexpr int64_t kTwentyMinutes = 20 * 60 * kTicksPerSecond64;
constexpr int64_t kFiveHours = 5 * 3600 * kTicksPerSecond64;

std::u16string TrackName(const NarrowString& prefix, const GpsTime& time, const DisplayClock& clock) {
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = 0;
  clock.LocalFields(time, &year, &month, &day, &hour, &minute, &second);
  if (!prefix.IsEmpty()) {
    // Latin-1: each byte is its own code point.
    std::u16string wide;
    for (char c : prefix.str()) {
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return FormatWide(u"%s %d/%02d/%02d %02d:%02d", wide.c_str(), year, month, day, hour, minute);
  }
  return FormatWide(u"Track %d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
}

std::u16string WaypointName(const TrackLogRecord& r) {
  return FormatWide(u"Lat:%f, Lon:%f, Ele:%f", r.latitude, r.longitude, static_cast<double>(r.height));
}

}  // namespace

int GPSDeviceJob::StoreTracks(krnProject_C* project, krnType_C* lineType, const TrackLogArray& records,
                              const NarrowString& namePrefix, PtrList& createdLines, int splitSeconds) {
  const int n = records.GetCount();
  if (n == 0) {
    return kDeviceNoData;
  }
  const double step = static_cast<double>(progress.max - progress.pos) / n;
  const int start = progress.pos;
  int lastReported = start;

  int64_t previousTime = 0;
  float previousLat = 0.0f;
  float previousLon = 0.0f;
  bool first = true;
  krnLine_C* line = nullptr;
  int lineCounter = 0;
  if (project) {
    PtrList existing;
    lineCounter = project->ListLines(existing, nullptr, true);
  }
  int used = 0;
  int result = kDeviceOk;
  const int64_t now = PlausibleNowUtc();
  const DisplayClock clock = DisplayClock::FromSettings();  // once: reading the settings is slow
  // What this call made, so that a failed or cancelled store can take all of it back.
  PtrList madeLines;
  PtrList madeWaypoints;
  // One command of the store (or part of the download's own): a write the working folder refuses
  // takes every track of the download back, in the file and in memory alike.
  StoreCommand command(project);
  if (command.Refused()) {
    command.Undo();
    return kDeviceStoreFailed;
  }

  auto report = [&](int position) {
    progress.pos = position;
    DeviceProgressArgs args;
    args.first = lineCounter;
    lastReported = position;
    return progress.Report(kProgressCreatingLine, args);
  };

  for (int j = 0; j < n && result == kDeviceOk; ++j) {
    if (command.Refused()) {
      result = kDeviceStoreFailed;
      break;
    }
    const TrackLogRecord& r = records.GetAt(j);
    GpsTime time;
    time.SetFromTime64(r.time, r.milliseconds);
    const int64_t current = static_cast<int64_t>(time.Ticks());
    const int64_t back = previousTime - current;
    // A damaged record (a date long before these loggers, a position off the globe) is no point: the
    // same rule as a saved dump read from file, so that both give the same tracks.
    if (r.time == 0 || r.speed < 0.0f || (back > 0 && back < kTicksPerSecond64) || !IsPlausibleLogRecord(r, now)) {
      continue;
    }
    ++used;
    int position = start + static_cast<int>((j + 1) * step);
    if (position > progress.max - 1) {
      position = progress.max - 1;
    }

    if (r.kind != TrackLogRecord::kWaypointOnly) {
      const int64_t gap = current - previousTime;
      bool split = first || current < previousTime;
      if (!split && splitSeconds > 0) {
        split = gap > static_cast<int64_t>(splitSeconds) * kTicksPerSecond64;
      } else if (!split) {
        split = gap > kTwentyMinutes &&
                (gap > kFiveHours || GreatCircleDistanceKm(previousLon, previousLat, r.longitude, r.latitude) >= 1.0);
      }
      if (split) {
        first = false;
        if (line) {
          line->Generalize(0);
        }
        const std::u16string name = TrackName(namePrefix, time, clock);
        line = CreateImportTrack(project, lineType, name.c_str(), time, &lineCounter);
        if (!line) {
          result = kDeviceStoreFailed;
          break;
        }
        madeLines.AddTail(line);
        if (!report(position)) {
          result = kDeviceCancelled;
          break;
        }
      }
    }
    if (position >= lastReported + 5 && !report(position)) {
      result = kDeviceCancelled;
      break;
    }

    const GeoPoint where(r.longitude, r.latitude, r.height);
    if (r.kind == TrackLogRecord::kWaypointOnly) {
      const std::u16string name = WaypointName(r);
      if (krnPOI_C* poi = AddImportWaypoint(project, name.c_str(), nullptr, where, &time)) {
        madeWaypoints.AddTail(poi);
      }
      continue;
    }
    const int32_t fix = r.fix >= 2 ? -static_cast<int32_t>(r.fix) : 0;
    krnWayPoint_C* point = AddImportTrackPoint(project, line, where, time, r.speed, r.temperature, 0, 0, 0, fix,
                                               r.gsensorX, r.gsensorY, r.gsensorZ);
    if (r.kind == TrackLogRecord::kButtonPoint) {
      const std::u16string name = WaypointName(r);
      krnPOI_C* poi = AddImportWaypoint(project, name.c_str(), point, where, &time);
      if (poi && !point) {
        madeWaypoints.AddTail(poi);  // on no point of a track: deleted with none
      }
    }
    previousTime = current;
    previousLat = static_cast<float>(r.latitude);
    previousLon = static_cast<float>(r.longitude);
  }

  if (used == 0 && result == kDeviceOk) {
    return kDeviceNoData;
  }
  if (result == kDeviceOk && line) {
    line->Generalize(0);
  }
  // Rows still waiting, or written behind, may be refused too: the tracks are whole only when none was.
  if (result == kDeviceOk && command.Refused(true)) {
    result = kDeviceStoreFailed;
  }
  if (result == kDeviceOk) {
    DropEmptyTracks(madeLines);
    if (!command.Commit()) {
      result = kDeviceStoreFailed;
    }
  }
  if (result != kDeviceOk) {
    DeleteObjectsInList(madeLines);
    DeletePOIsInList(madeWaypoints);
    if (result == kDeviceStoreFailed || command.Refused(true)) {
      command.Undo();
      return kDeviceStoreFailed;
    }
    return result;
  }
  while (!madeLines.IsEmpty()) {
    createdLines.AddTail(madeLines.RemoveHead());
  }
  return kDeviceOk;
}

}  // namespace btd
