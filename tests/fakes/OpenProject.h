/*
 * Holds one project over a store file in its own scratch folder and adds content through the
 * store's creation functions. Open comes first, because the builders pass project() on and it is
 * null until then. LineType and PoiType create their type on first use and keep the pointer, so
 * tracks added after one Open share a type, as do buttons. A usual run is Open, AddTrack, PointAt
 * to pick a point, then AddButton with it.
 */
#pragma once
// A project opened the way the program opens one (krnProject_C::Open on a store file in a scratch
// folder), with builders for types, tracks, POIs and button waypoints.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "fakes/ScratchFolder.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd::testing {

// speed and milliseconds count only when utcSeconds is not 0; AddTrack drops both for a point
// without a time but passes heartRate either way.
struct TrackPointSpec {
  double lon;
  double lat;
  double alt;
  int64_t utcSeconds;  // 0: no GPS log row
  int milliseconds = 0;
  double heartRate = 0;
  double speed = 0;
};

class OpenProject {
 public:
  OpenProject() : path_(dir_.Wide("hvuser.poi")) {}

  bool Open() {
    // The assignment destroys any earlier project before Open touches the file again; the cached
    // types are dropped because they were created in that earlier project.
    project_ = std::make_unique<krnProject_C>();
    lineType_ = poiType_ = nullptr;
    return project_->Open(path_.c_str());
  }
  void Close() { project_.reset(); }

  krnProject_C* project() const { return project_.get(); }
  krnLib_C* lib() const { return project_ ? project_->GetLibrary() : nullptr; }
  std::string file() const { return (dir_ / "hvuser.poi").string(); }
  const std::u16string& path() const { return path_; }
  const ScratchFolder& dir() const { return dir_; }

  krnType_C* LineType() {
    if (!lineType_) {
      lineType_ = CreateTypeDefinition(project(), u"Track", u"track.png", nullptr, nullptr, 11, true);
    }
    return lineType_;
  }
  krnType_C* PoiType() {
    if (!poiType_) {
      poiType_ = CreateTypeDefinition(project(), u"Button", u"button.png", nullptr, nullptr, 9, true);
    }
    return poiType_;
  }

  static GpsTime TimeOf(int64_t utcSeconds, int milliseconds) {
    GpsTime t;
    // 0 leaves the default-constructed GpsTime, so the Unix epoch itself cannot be given as a
    // time.
    if (utcSeconds != 0) {
      t.SetFromTime64(utcSeconds, milliseconds);
    }
    return t;
  }

  krnLine_C* AddTrack(const char16_t* name, const std::vector<TrackPointSpec>& points) {
    krnLine_C* line = CreateLine(project(), name, LineType(), nullptr, nullptr);
    for (size_t i = 0; line && i < points.size(); ++i) {
      const TrackPointSpec& p = points[i];
      const GeoPoint pos(p.lon, p.lat, p.alt);
      if (p.utcSeconds == 0) {
        krnLine_C::AddWaypoint(project(), line, GridPoint(), pos, nullptr, nullptr, 0, 0, p.heartRate, 0, -6, 0, 0, 0);
      } else {
        const GpsTime t = TimeOf(p.utcSeconds, p.milliseconds);
        CreateWaypointWithLog(project(), line, GridPoint(), pos, nullptr, t.high, t.low, p.speed, nullptr, 0, 0,
                              p.heartRate, 0, -6, 0, 0, 0, 0, 0, 0);
      }
    }
    if (line) {
      line->Generalize(0);
      // Only the first point is asked for its time: if GetGpsLog fails there, no start time is set
      // even when later points have one.
      if (krnWayPoint_C* first = line->GetFirstWaypoint()) {
        uint32_t h = 0, l = 0;
        double speed = 0;
        if (first->GetGpsLog(&h, &l, &speed)) {
          line->SetStartTime(h, l);
        }
      }
    }
    return line;
  }
  // The n-th point (from 0) of the line; NULL past the end.
  static krnWayPoint_C* PointAt(krnLine_C* line, int n) {
    krnWayPoint_C* p = line ? line->GetFirstWaypoint() : nullptr;
    for (int i = 0; p && i < n; ++i) {
      p = p->GetNext();
    }
    return p;
  }
  // A button waypoint: a POI at the point's position shown by a view point of the line at it.
  krnPOI_C* AddButton(krnLine_C* line, krnWayPoint_C* wp, const char16_t* name) {
    // wp must not be null, which PointAt can return, as its position is read at once.
    krnPOI_C* poi = CreatePOI(project(), name, PoiType(), GridPoint(), wp->GetPosition(), nullptr, true);
    if (poi) {
      CreateViewPoint(project(), name, PoiType(), line, poi, wp, nullptr);
    }
    return poi;
  }

 private:
  // Must stay ahead of the others: path_ is built from it, and project_, destroyed earlier, is
  // gone before the folder is removed.
  ScratchFolder dir_;
  std::u16string path_;
  std::unique_ptr<krnProject_C> project_;
  krnType_C* lineType_ = nullptr;
  krnType_C* poiType_ = nullptr;
};

}  // namespace btd::testing
