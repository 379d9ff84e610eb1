/*
 * EventRecorder subscribes on construction and collects events until it is destroyed, while
 * MakeTrack builds a track from PointSpec values by calling AddPoint for each one. The tracks are
 * made in the project of the ProjectFixture passed in. ModelCheck works through a process-wide
 * message handler and a static counter, so use one at a time.
 */
#pragma once
// Helpers of the grid tests: a listener that records the project events it gets, tracks with chosen
// times and values, and a model checker whose findings fail the test.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "fakes/TestText.h"
#include "store/ProjectFixture.h"
#include "store/ProjectListener.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd::testing {

class EventRecorder {
 public:
  struct Event {
    int sender;
    int code;
    krnLine_C* track;  // of event 9
  };
  // The listener is registered with the address of this object, which is why copying is disabled
  // and the destructor unregisters it.
  EventRecorder() { id_ = RegisterProjectListener(&EventRecorder::Callback, this); }
  ~EventRecorder() { UnregisterProjectListener(id_); }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  int Count(int code) const {
    int n = 0;
    for (const Event& e : events) {
      n += e.code == code ? 1 : 0;
    }
    return n;
  }
  int id() const { return id_; }
  std::vector<Event> events;

 private:
  static void Callback(int sender, int code, void* payload, void* user) {
    auto* self = static_cast<EventRecorder*>(user);
    krnLine_C* track = nullptr;
    // The payload is read as ShowTrackPayload for this code alone; for other events track stays
    // null.
    if (code == PEV_SHOW_TRACK && payload) {
      track = static_cast<ShowTrackPayload*>(payload)->track;
    }
    self->events.push_back(Event{sender, code, track});
  }
  int id_;
};

// Builds a time from UTC calendar fields; the milliseconds are handed over separately because the
// 64-bit time is made from whole seconds.
inline GpsTime UtcTime(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(y, mo, d, h, mi, s), ms);
  return t;
}

// One point of a test track. Longitude comes before latitude, as in GeoPoint, and whatever follows
// the two may be left out of the braces. Without a log, time and speed are not used.
struct PointSpec {
  double lon;
  double lat;
  double alt = 100;
  GpsTime time;
  double speed = 10;
  double temperature = 0;  // where the imports keep the RCR bits
  // Handed over with its sign changed: 6 reaches the waypoint as -6.
  int fixMode = 6;
  bool withLog = true;
};

// Adds one point to the end of the building steps of MakeTrack, or to a line a test already has.
// withLog decides whether CreateWaypointWithLog stores time and speed too, or AddWaypoint makes a
// point from position, temperature and fix mode.
inline krnWayPoint_C* AddPoint(ProjectFixture& fx, krnLine_C* line, const PointSpec& s) {
  const GeoPoint pos(s.lon, s.lat, s.alt);
  if (!s.withLog) {
    return krnLine_C::AddWaypoint(fx.project(), line, GridPoint(), pos, nullptr, nullptr, s.temperature, 0, 0, 0,
                                  -s.fixMode, 0, 0, 0);
  }
  return CreateWaypointWithLog(fx.project(), line, GridPoint(), pos, nullptr, s.time.high, s.time.low, s.speed, nullptr,
                               s.temperature, 0, 0, 0, -s.fixMode, 0, 0, 0, 0, 0, 0);
}

// Points are added in the order given, and the start time comes from the first one, not from the
// earliest. An empty list, or a first point without a log, leaves the start time unset. Returns
// null when no line could be created.
inline krnLine_C* MakeTrack(ProjectFixture& fx, const char16_t* name, const std::vector<PointSpec>& points) {
  krnLine_C* line = CreateLine(fx.project(), name, fx.lineType(), nullptr, nullptr);
  for (const PointSpec& p : points) {
    AddPoint(fx, line, p);
  }
  if (line && !points.empty() && points.front().withLog) {
    line->SetStartTime(points.front().time.high, points.front().time.low);  // as the importers do
  }
  if (line) {
    line->Generalize(0);
  }
  return line;
}

inline std::string N(const std::u16string& s) { return Utf8(s); }
inline std::string N(const QString& s) { return s.toStdString(); }

// Every line of the project, in its list order.
inline std::vector<krnLine_C*> ProjectLinesOf(const krnProject_C* project) {
  PtrList list;
  project->ListLines(list, nullptr, true);
  std::vector<krnLine_C*> lines;
  for (krnLine_C* l : list.As<krnLine_C>()) {
    lines.push_back(l);
  }
  return lines;
}

// Counts what QAbstractItemModelTester reports while it watches a model.
class ModelCheck {
 public:
  // The model must outlive this object, since the tester watches it until the destructor runs.
  explicit ModelCheck(QAbstractItemModel* model);
  ~ModelCheck();
  int Failures() const { return failures_; }

 private:
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
  QtMessageHandler previous_;
  QAbstractItemModelTester* tester_;
  // Static because a Qt message handler is a plain function without a user pointer. The
  // constructor sets it back to 0, so the count covers the current check only.
  static int failures_;
};

}  // namespace btd::testing
