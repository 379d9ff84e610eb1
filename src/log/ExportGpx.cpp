/*
 * Feeds project objects to a GpxWriter that streams them into a file. ExportGpx opens the writer,
 * writes the points as waypoints and passes each line to WriteLine, which walks the line's chain
 * of points and takes names and descriptions from a map built beforehand. Waypoints go first
 * because the GPX 1.1 schema places them ahead of routes and tracks. Only the times of line points
 * are shifted by the minute offset.
 */
#include "log/ExportGpx.h"

#include <unordered_map>

#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// Gives NULL when there is no tag or the object has no value for it; the writer then leaves the
// element out.
const char16_t* ValueText(const ValD* tag, const krnObj_C* obj) {
  const Val* v = tag ? tag->FindValueOfObject(obj) : nullptr;
  return v ? v->GetText() : nullptr;
}

// The POI shown at each track point of the line: the first view point of the line's list at that
// point that has one. One walk of the list instead of one per point.
std::unordered_map<int32_t, krnPOI_C*> PoisByPoint(const krnLine_C* line) {
  std::unordered_map<int32_t, krnPOI_C*> out;
  krnLib_C* lib = line->GetLibrary();
  if (!lib) {
    return out;
  }
  // The highest id plus one bounds the walk, so it ends even if the chain runs in a circle.
  uint32_t steps = lib->GetHighestId(kObjVP) + 1;
  for (ViewPoint* vp = line->GetFirstViewPoint(); vp && steps > 0; vp = vp->GetNext(), --steps) {
    krnPOI_C* poi = vp->GetPOI();
    if (poi && !poi->IsDeleted() && vp->GetWPID() != 0) {
      // emplace leaves an existing entry alone: if two view points name track point 12, the POI of
      // the earlier one stays.
      out.emplace(vp->GetWPID(), poi);
    }
  }
  return out;
}

void ShiftMinutes(uint32_t* high, uint32_t* low, int minuteOffset) {
  // A time of zero means no time. Shifting it would make it nonzero, and the writer would then
  // print a date for a point that has none.
  if ((*high == 0 && *low == 0) || minuteOffset == 0) {
    return;
  }
  GpsTime t(*high, *low);
  // Worked out in signed 64 bits so that offsets can be negative: -90 minutes are -5400 seconds,
  // times the ticks in a second.
  const int64_t shift = static_cast<int64_t>(minuteOffset) * 60 * static_cast<int64_t>(kTicksPerSecond);
  t.SetTicks(static_cast<uint64_t>(static_cast<int64_t>(t.Ticks()) + shift));
  *high = t.high;
  *low = t.low;
}

// The line's points from the first to its last. Bounded by the number of track records, so a damaged
// chain cannot loop for ever.
template <class F>
void ForEachPoint(krnLine_C* line, F&& visit) {
  krnLib_C* lib = line->GetLibrary();
  uint32_t steps = lib ? lib->GetHighestId(kObjWP) + 1 : 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p && steps > 0; p = p->GetNext(), --steps) {
    visit(p);
    // Tested after the visit so that the last point is included; whatever the chain holds beyond
    // it is not followed.
    if (p->GetId() == line->GetLastWPID()) {
      break;
    }
  }
}

void WriteLine(GpxWriter& w, krnLine_C* line, const ValD* descTag, bool route, bool levelFilter, int minuteOffset) {
  if (route) {
    w.BeginRoute(line->GetName());
  } else {
    w.BeginTrack(line->GetName());
  }
  const std::unordered_map<int32_t, krnPOI_C*> pois = PoisByPoint(line);
  ForEachPoint(line, [&](krnWayPoint_C* p) {
    // This return leaves only the lambda: the point is skipped and the walk goes on.
    if (levelFilter && p->GetLevel() < 0) {
      return;
    }
    const char16_t* name = nullptr;
    const char16_t* desc = nullptr;
    auto it = pois.find(p->GetId());
    if (it != pois.end()) {
      name = it->second->GetName();
      desc = ValueText(descTag, it->second);
    }
    uint32_t high = 0;
    uint32_t low = 0;
    double speed = 0;
    // Without a log entry the point is still written, but the zeros make the writer leave out its
    // time.
    if (!p->GetGpsLog(&high, &low, &speed)) {
      high = low = 0;
      speed = 0;
    }
    ShiftMinutes(&high, &low, minuteOffset);
    const GeoPoint pos = p->GetPosition();
    if (route) {
      w.AddRoutePoint(pos.lat, pos.lon, pos.alt, speed, high, low, name, desc);
    } else {
      w.AddTrackPoint(pos.lat, pos.lon, pos.alt, speed, high, low, name, desc, static_cast<int>(p->GetHeartRate()));
    }
  });
  if (route) {
    w.EndRoute();
  } else {
    w.EndTrack();
  }
}

}  // namespace

bool ExportGpx(const char16_t* path, const PtrList& lines, const PtrList& points, const ValD* descTag,
               const ValD* extTypeTag, int headerMode, int routeFlag, bool levelFilter, int minuteOffset,
               const GpxWriterOptions& options) {
  // The constructor already puts the document header into the writer's text, and Open then takes
  // it along into the file.
  GpxWriter w(headerMode, minuteOffset, options);
  // Written as it is formatted: the document never sits in memory whole.
  if (!w.Open(path)) {
    return false;
  }
  // A NULL entry ends this loop, whereas the loop over the lines below skips one and goes on.
  for (PtrListNode* n = points.GetHeadPosition(); n && n->value; n = n->next) {
    auto* poi = static_cast<krnPOI_C*>(n->value);
    uint32_t high = 0;
    uint32_t low = 0;
    if (!poi->GetTime(&high, &low)) {
      high = low = 0;
    }
    const GeoPoint pos = poi->GetPosition();
    w.AddWaypoint(poi->GetName(), pos.lat, pos.lon, pos.alt, high, low, ValueText(descTag, poi),
                  ValueText(extTypeTag, poi));
  }
  for (auto* line : lines.As<krnLine_C>()) {
    if (line) {
      WriteLine(w, line, descTag, routeFlag == 1, levelFilter, minuteOffset);
    }
  }
  return w.Finish(path);
}

}  // namespace btd
