#include "log/NmeaImport.h"

#include <memory>
#include <string>
#include <string_view>

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "log/LogImport.h"
#include "log/NmeaCharParser.h"
#include "log/NmeaLineStream.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

constexpr double kKmhPerKnot = 1.852;

constexpr int64_t kMsPerDay = 86400000;

// The point not yet written: a GGA or GLL position waiting for the end of the file, or an RMC fix
// still open to the GGA of its own time, which a writer may put after it.
struct PendingPoint {
  int32_t fixMode = 0;  // the point's fix as valid bits (2 SPS, 4 DGPS, 5 2D, 6 3D, ...), 0 none
  double latitude = 0;
  double longitude = 0;
  double speed = 0;  // km/h
  double altitude = 0;
  GpsTime time;
  bool rmc = false;     // an RMC fix
  bool logNow = false;  // of an RMC fix: a "LOG NOW" came before it
  // Of an RMC fix: its GGA came after it, so its fix is known only once the sentences of its time
  // (the GSA among them) have been read.
  bool ggaAfter = false;
  int ggaQuality = 0;
  // Of a GGA or GLL position: the time of day its own sentence gives, -1 none.
  int64_t positionTimeOfDayMs = -1;
};

// Milliseconds since midnight UTC.
int64_t TimeOfDayMs(const NmeaTime& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
}
int64_t TimeOfDayMs(const GpsTime& t) { return static_cast<int64_t>(t.Ticks() / 10000 % kMsPerDay); }

// The time of day on the date of t.
GpsTime OnDateOf(const GpsTime& t, int64_t timeOfDayMs) {
  constexpr uint64_t kTicksPerDay = static_cast<uint64_t>(kMsPerDay) * 10000;
  GpsTime out;
  out.SetTicks(t.Ticks() - t.Ticks() % kTicksPerDay + static_cast<uint64_t>(timeOfDayMs) * 10000);
  return out;
}

}  // namespace

// Kept between the sentences of one import.
struct NmeaImportSession::State {
  DisplayClock clock;
  krnProject_C* project = nullptr;
  krnLine_C* track = nullptr;
  bool logNow = false;
  PendingPoint pending;
  double lastSpeed = 0;     // km/h of the last RMC
  double lastAltitude = 0;  // metres of the last GGA
  int lastQuality = 0;      // GGA fix quality of the last GGA
  int lastFixType = 0;      // GSA fix type (2 2D, 3 3D) of the last GSA
  int day = 0, month = 0, year = 0;
  bool hasLastTime = false;
  GpsTime lastTime;  // of the last accepted RMC

  // A GGA or GLL of the time of day of the last accepted RMC belongs to that fix.
  bool IsTimeOfLastFix(const NmeaTime& t) const {
    return hasLastTime && t.valid && TimeOfDayMs(t) == TimeOfDayMs(lastTime);
  }
};

namespace {

// Runs for the life of the process, so successive imports get successive palette colours.
int& ColourCounter() {
  static int counter = 0;
  return counter;
}

// The fix a point shows: a GGA quality beyond plain GPS (DGPS, PPS, RTK, ...) says most; else the
// GSA's 2D or 3D; else a plain GPS fix from GGA; 0 when the file says nothing of it.
int32_t FixModeOf(int ggaQuality, int gsaFixType) {
  if (ggaQuality >= 2 && ggaQuality <= 8) {
    return 1 << ggaQuality;  // 2 DGPS -> 4, 3 PPS -> 8, 4 RTK -> 16, ... 8 simulator -> 256
  }
  if (gsaFixType == 2) {
    return 5;
  }
  if (gsaFixType == 3) {
    return 6;
  }
  return ggaQuality == 1 ? 2 : 0;
}

bool HasPosition(const NmeaCoord& latitude, const NmeaCoord& longitude) { return latitude.valid && longitude.valid; }

constexpr unsigned kOpenFailedText = 4430;  // "Open file %1 fail"

void ReportOpenFailure(const char16_t* path) {
  ShowMessageBox(FillArgument(LoadUiText(kOpenFailedText), path ? path : u""), MB_OK);
}

}  // namespace

bool NmeaImport_SetDateTime(GpsTime* time, int twoDigitYear, int month, int day, int hour, int minute, int second,
                            int milliseconds) {
  if (twoDigitYear <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60 || milliseconds < 0 || milliseconds > 999) {
    return false;
  }
  time->SetFromTime64(MakeTime64Utc(twoDigitYear + 2000, month, day, hour, minute, second), milliseconds);
  return true;
}

NmeaImportSession::NmeaImportSession(const DisplayClock& clock) : state_(std::make_unique<State>()) {
  state_->clock = clock;
}

NmeaImportSession::~NmeaImportSession() = default;

void NmeaImportSession::SetPendingPosition(double latitude, double longitude, const NmeaTime& time) {
  AddHeldFix();  // a position of another time: the fix held has had its GGA's chance
  State& s = *state_;
  s.pending = PendingPoint();
  s.pending.latitude = latitude;
  s.pending.longitude = longitude;
  s.pending.speed = s.lastSpeed;
  s.pending.altitude = s.lastAltitude;
  s.pending.time = s.lastTime;
  s.pending.fixMode = FixModeOf(s.lastQuality, s.lastFixType);
  s.pending.positionTimeOfDayMs = time.valid ? TimeOfDayMs(time) : -1;
}

void NmeaImportSession::AddPendingPoint() {
  State& s = *state_;
  PendingPoint& p = s.pending;
  // An RMC fix took its "LOG NOW" when it came; a mark read since then is the next fix's.
  const bool marked = p.rmc ? p.logNow : s.logNow;
  if (p.rmc && p.ggaAfter) {
    p.fixMode = FixModeOf(p.ggaQuality, s.lastFixType);
  }
  // A position is a point of its own time, on the last fix's date, only after the last fix: one
  // without a time, or of a fix refused for going back, would put another fix's time or a refused
  // place into the track.
  bool take = p.rmc;
  if (!p.rmc && p.positionTimeOfDayMs >= 0 && s.hasLastTime) {
    p.time = OnDateOf(s.lastTime, p.positionTimeOfDayMs);
    take = p.time.Ticks() > s.lastTime.Ticks();
  }
  if (take && s.track && (p.latitude != 0 || p.longitude != 0)) {
    const GeoPoint position(p.longitude, p.latitude, p.altitude);
    krnWayPoint_C* point =
        AddImportTrackPoint(s.project, s.track, position, p.time, p.speed, 0, 0, 0, 0, -p.fixMode, 0, 0, 0);
    if (marked) {
      std::u16string name = FormatWide(u"Lat:%f, Lon:%f", p.latitude, p.longitude);
      AddImportWaypoint(s.project, name.c_str(), point, position, &p.time);
    }
  }
  if (!p.rmc) {
    s.logNow = false;
  }
  p = PendingPoint();
}

void NmeaImportSession::AddHeldFix() {
  if (state_->pending.rmc) {
    AddPendingPoint();
  }
}

bool NmeaImportSession::AddRmcPoint(double latitude, double longitude, const GpsTime& time) {
  State& s = *state_;
  if (time.IsZero()) {
    return false;
  }
  ProjectMgr* mgr = GetProjectMgr();
  krnProject_C* project = mgr ? mgr->project : nullptr;
  krnType_C* lineType = project ? GetRouteType() : nullptr;
  if (!lineType) {
    return false;
  }
  // Equal times are taken; a fix that goes back in time is skipped.
  if (s.hasLastTime && time.Ticks() < s.lastTime.Ticks()) {
    return false;
  }
  if (!s.track) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!s.clock.LocalFields(time, &year, &month, &day, &hour, &minute, &second)) {
      return false;
    }
    std::u16string name = FormatWide(u"Track%02d%02d_%02d%02d", month, day, hour, minute);
    s.track = CreateImportTrack(project, lineType, name.c_str(), time, &ColourCounter());
    if (!s.track) {
      return false;
    }
    s.project = project;
  }
  // The fix before is complete now; a GGA or GLL position waiting for the end of the file is
  // replaced. The new fix keeps the last GGA's altitude unless the GGA of its time follows.
  AddHeldFix();
  PendingPoint& p = s.pending;
  p.latitude = latitude;
  p.longitude = longitude;
  p.speed = s.lastSpeed;
  p.altitude = s.lastAltitude;
  p.time = time;
  p.fixMode = FixModeOf(s.lastQuality, s.lastFixType);
  p.rmc = true;
  p.logNow = s.logNow;
  p.ggaQuality = s.lastQuality;
  s.logNow = false;
  s.lastTime = time;
  s.hasLastTime = true;
  return true;
}

void NmeaImportSession::OnSentence(int type, const void* record) {
  State& s = *state_;
  switch (type) {
    case kNmeaRMC: {
      const auto& r = *static_cast<const NmeaRmcRecord*>(record);
      if (r.status != 'A') {
        return;
      }
      s.day = r.day;
      s.month = r.month;
      s.year = r.year;
      s.lastSpeed = r.speedKnots * kKmhPerKnot;
      GpsTime time;
      // A fix without a time or a position adds nothing.
      if (!r.time.valid || !HasPosition(r.latitude, r.longitude) ||
          !NmeaImport_SetDateTime(&time, r.year, r.month, r.day, r.time.hour, r.time.minute, r.time.second,
                                  r.time.milliseconds)) {
        return;
      }
      AddRmcPoint(NmeaCoordToDegrees(r.latitude), NmeaCoordToDegrees(r.longitude), time);
      return;
    }
    case kNmeaGGA: {
      const auto& r = *static_cast<const NmeaGgaRecord*>(record);
      if (r.fixQuality <= 0) {
        return;
      }
      // Loggers write GGA before the RMC of the same second, so its altitude is kept even before
      // the first RMC; only the position waits for a date. This program writes it after the RMC:
      // the GGA of the last fix's time gives that fix its altitude and adds no position of its own.
      const bool sameFix = s.IsTimeOfLastFix(r.time);
      if (sameFix && s.pending.rmc) {
        s.pending.altitude = r.altitude;
        s.pending.ggaQuality = r.fixQuality;
        s.pending.ggaAfter = true;
      } else if (!sameFix) {
        AddHeldFix();
      }
      s.lastQuality = r.fixQuality;
      s.lastAltitude = r.altitude;
      if (!sameFix && s.year >= 1 && HasPosition(r.latitude, r.longitude)) {
        SetPendingPosition(NmeaCoordToDegrees(r.latitude), NmeaCoordToDegrees(r.longitude), r.time);
      }
      return;
    }
    case kNmeaGSA: {
      s.lastFixType = static_cast<const NmeaGsaRecord*>(record)->fixType;
      return;
    }
    case kNmeaGLL: {
      const auto& r = *static_cast<const NmeaGllRecord*>(record);
      // The GLL of the last fix's time repeats its position.
      if (r.status == 'A' && HasPosition(r.latitude, r.longitude) && !s.IsTimeOfLastFix(r.time)) {
        SetPendingPosition(NmeaCoordToDegrees(r.latitude), NmeaCoordToDegrees(r.longitude), r.time);
      }
      return;
    }
    default:
      return;
  }
}

NmeaImportOutcome ImportNmeaFile(const char16_t* path, PtrList& newTracks, const ImportProgressFn& progress) {
  NmeaImportSession import;
  return import.Run(path, newTracks, progress);
}

NmeaImportOutcome NmeaImportSession::Run(const char16_t* path, PtrList& newTracks, const ImportProgressFn& progress) {
  State& s = *state_;
  NmeaCharParser parser;
  parser.Reset([this](NmeaCharParser&, int type, const void* record) { OnSentence(type, record); });

  // The file goes through the parser a buffer at a time, never whole.
  NmeaLineStream lines;
  if (!lines.Open(path)) {
    ReportOpenFailure(path);
    return NmeaImportOutcome::kUnreadable;
  }
  const uint64_t total = lines.GetSize();
  if (total == 0) {
    return NmeaImportOutcome::kEmpty;
  }
  int lastPercent = 0;
  bool cancelled = false;
  bool storeFailed = false;
  krnProject_C* project = GetProjectMgr() ? GetProjectMgr()->project : nullptr;
  StoreCommand command(project);
  if (command.Refused()) {
    command.Undo();
    return NmeaImportOutcome::kStoreFailed;
  }
  // Lines end at LF; a CR left in the line also ends the sentence in the parser. The last line is
  // read to the end of the file, with or without a line end.
  std::string_view line;
  uint64_t end = 0;
  while (lines.Next(&line, &end)) {
    if (line.find("LOG NOW") != std::string_view::npos) {
      s.logNow = true;
    }
    parser.Feed(line.data(), line.size());
    parser.EndLine();
    const int percent = static_cast<int>(end * 100 / total);
    if (percent > lastPercent) {
      lastPercent = percent;
      // A refused write (a full volume) ends the read: what follows would be refused as well.
      if (command.Refused()) {
        storeFailed = true;
        break;
      }
      if (progress && !progress(percent, kNmeaImportProgressCode, 1)) {
        cancelled = true;
        break;
      }
    }
  }
  if (lines.Failed()) {
    // A file that cannot be read to its end is not imported in part.
    if (s.track) {
      PtrList half;
      half.AddTail(s.track);
      DeleteObjectsInList(half);
    }
    s = State();
    ReportOpenFailure(path);
    return NmeaImportOutcome::kUnreadable;
  }
  NmeaImportOutcome outcome = NmeaImportOutcome::kNoFix;
  if (!cancelled && !storeFailed && s.track) {
    AddPendingPoint();
    if (!command.Refused(true)) {
      s.track->Generalize(0);
    }
    storeFailed = !command.Commit();
  } else if (!cancelled && !storeFailed) {
    storeFailed = command.Refused(true);
  }
  if (cancelled || storeFailed) {
    outcome = storeFailed ? NmeaImportOutcome::kStoreFailed : NmeaImportOutcome::kCancelled;
    if (s.track) {
      // Half a track would look like the whole file: it goes with its points and waypoints.
      PtrList half;
      half.AddTail(s.track);
      DeleteObjectsInList(half);
    }
    if (storeFailed) {
      command.Undo();
    }
  } else if (s.track) {
    newTracks.AddTail(s.track);
    outcome = NmeaImportOutcome::kTrack;
  }
  s = State();
  return outcome;
}

}  // namespace btd
