// CSV and trip text exports of the raw log, and the moving/stationary marking they share with the
// moving-segment import.
#include <cstdio>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/NarrowString.h"
#include "log/MTKLogList.h"

namespace btd {

namespace {

constexpr uint16_t kValidNoFix = 0x0001;
constexpr uint16_t kRcrStationary = 1;
constexpr uint16_t kRcrMoving = 2;
constexpr double kMovingKmh = 8.0;
constexpr double kGlitchKmh = 200.0;
// A run of fast points that a slow point ends stays travel only if it reaches both limits, this
// peak speed and the duration below.
constexpr double kRunMinPeakKmh = 25.0;
constexpr int64_t kRunMinSeconds = 15;

// The result of fwrite is not looked at here: the stream's error flag stays set, and the exports
// read it once with ferror at their end.
void Put(std::FILE* file, const std::string& text) {
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), file);
  }
}

}  // namespace

// The columns must keep the order of WriteCsvRow, which tests the same flags; a new field has to
// be added to both.
void MTKLogList::WriteCsvHeader(std::FILE* file, const LogFormatFlags& flags) {
  std::string h = "INDEX";
  if (flags.GetRcr()) {
    h += ", RCR";
  }
  if (flags.GetUtc()) {
    h += ", UTC DATE, UTC TIME, LOCAL DATE, LOCAL TIME";
  }
  if (flags.GetMs()) {
    h += ", MS";
  }
  if (flags.GetValid()) {
    h += ", VALID";
  }
  if (flags.GetLat()) {
    h += ", LATITUDE, N/S";
  }
  if (flags.GetLon()) {
    h += ", LONGITUDE, E/W";
  }
  if (flags.GetHeight()) {
    h += ", HEIGHT";
  }
  if (flags.GetSpeed()) {
    h += ", SPEED";
  }
  if (flags.GetHeading()) {
    h += ", HEADING";
  }
  if (flags.GetDsta()) {
    h += ", DSTA";
  }
  if (flags.GetDage()) {
    h += ", DAGE";
  }
  if (flags.GetPdop()) {
    h += ", PDOP";
  }
  if (flags.GetHdop()) {
    h += ", HDOP";
  }
  if (flags.GetVdop()) {
    h += ", VDOP";
  }
  if (flags.GetNsat()) {
    h += ", NSAT(USED/VIEW)";
  }
  // ELE, AZI and SNR have no columns of their own: they extend the satellite entries, and without
  // SID their flags add nothing.
  if (flags.GetSid()) {
    h += ", SAT INFO (SID";
    if (flags.GetEle()) {
      h += "-ELE";
    }
    if (flags.GetAzi()) {
      h += "-AZI";
    }
    if (flags.GetSnr()) {
      h += "-SNR";
    }
    h += ")";
  }
  if (flags.GetDistance()) {
    h += ", DISTANCE";
  }
  h += "\r\n";
  Put(file, h);
}

void MTKLogList::WriteCsvRow(std::FILE* file, const LogFormatFlags& flags, int row, const CMTKLog& point,
                             int minuteOffset) {
  std::string r = FormatNarrow("%d", row);
  if (flags.GetRcr()) {
    NarrowString rcr;
    point.FormatRcrA(rcr);
    r += FormatNarrow(", %s", rcr.GetBuffer());
  }
  if (flags.GetUtc()) {
    NarrowString utcDate, utcTime, localDate, localTime;
    // All four columns are written even when the time cannot be formatted, so that the later
    // fields stay under their headings.
    if (point.FormatUtcDateTimeA(utcDate, utcTime)) {
      point.FormatLocalDateTimeA(minuteOffset, localDate, localTime);
    }
    r += FormatNarrow(", %s, %s, %s, %s", utcDate.GetBuffer(), utcTime.GetBuffer(), localDate.GetBuffer(),
                      localTime.GetBuffer());
  }
  if (flags.GetMs()) {
    r += FormatNarrow(", %d", point.GetMillisecond());
  }
  if (flags.GetValid()) {
    NarrowString valid;
    point.FormatValidA(valid);
    r += FormatNarrow(", %s", valid.GetBuffer());
  }
  if (flags.GetLat() || flags.GetLon()) {
    NarrowString lat, ns, lon, ew;
    point.FormatLatLonA(lat, ns, lon, ew);
    if (flags.GetLat()) {
      r += FormatNarrow(", %s, %s", lat.GetBuffer(), ns.GetBuffer());
    }
    if (flags.GetLon()) {
      r += FormatNarrow(", %s, %s", lon.GetBuffer(), ew.GetBuffer());
    }
  }
  if (flags.GetHeight()) {
    r += FormatNarrow(", %.3f M", static_cast<double>(point.GetHeight()));
  }
  if (flags.GetSpeed()) {
    r += FormatNarrow(", %.3f km/h", static_cast<double>(point.GetSpeed()));
  }
  if (flags.GetHeading()) {
    r += FormatNarrow(", %.6f", static_cast<double>(point.GetHeading()));
  }
  if (flags.GetDsta()) {
    r += FormatNarrow(", %d", point.GetDsta());
  }
  if (flags.GetDage()) {
    r += FormatNarrow(", %.3f", static_cast<double>(point.GetDage()));
  }
  if (flags.GetPdop()) {
    r += FormatNarrow(", %.2f", point.GetPdop());
  }
  if (flags.GetHdop()) {
    r += FormatNarrow(", %.2f", point.GetHdop());
  }
  if (flags.GetVdop()) {
    r += FormatNarrow(", %.2f", point.GetVdop());
  }
  if (flags.GetNsat()) {
    NarrowString nsat;
    point.FormatNsatA(nsat);
    r += FormatNarrow(", %s", nsat.GetBuffer());
  }
  if (flags.GetSid()) {
    NarrowString sats;
    point.FormatSatelliteIdListA(sats, flags.GetEle() != 0, flags.GetAzi() != 0, flags.GetSnr() != 0);
    r += FormatNarrow(", %s", sats.GetBuffer());
  }
  if (flags.GetDistance()) {
    r += FormatNarrow(", %.2f M", point.GetDistance());
  }
  r += "\r\n";
  Put(file, r);
}

bool MTKLogList::WriteCsv(std::FILE* file, const LogFormatFlags& flags, int minuteOffset, bool skipMarked) const {
  if (count_ == 0 || file == nullptr) {
    return false;
  }
  WriteCsvHeader(file, flags);
  int row = 0;
  for (int i = 0; i < count_; ++i) {
    const CMTKLog& p = items_[i];
    // Skipped points take no number: with the second of three points marked, the rows are 1 and 2.
    if (skipMarked && p.IsMarked()) {
      continue;
    }
    WriteCsvRow(file, flags, ++row, p, minuteOffset);
  }
  return std::ferror(file) == 0;
}

// The caller provides room for one mark per point. Points above 8 km/h are marked moving at once
// and gathered into a run; the first point at 8 km/h or less ends the run, and only then is it
// judged and perhaps turned back to stationary. Speeds 10, 30, 12 and 5 at 0, 10, 20 and 30 s give
// a run of 20 s with a peak of 30, which stays moving; at 0, 5, 10 and 15 s the run lasts 10 s and
// becomes stationary.
void MTKLogList::ComputeMovingMarks(MovingMark* marks) const {
  for (int i = 0; i < count_; ++i) {
    marks[i] = {items_[i].GetRcr(), items_[i].GetValid()};
  }
  int runFirst = -1;
  int runLast = -1;
  double runPeak = 0;
  for (int i = 0; i < count_; ++i) {
    const CMTKLog& p = items_[i];
    // Without a fix the speed says nothing, so the point neither starts nor ends a run.
    if (p.GetValid() & kValidNoFix) {
      continue;
    }
    double speed = p.GetSpeed();
    if (speed > kGlitchKmh) {
      // A glitch: keeps its reason, neither starts nor breaks a run; only the fix bits stay.
      marks[i].valid = static_cast<uint16_t>(marks[i].valid & 0x00FE);
      continue;
    }
    if (speed > kMovingKmh) {
      marks[i].rcr = kRcrMoving;
      if (runFirst < 0) {
        runFirst = i;
        runPeak = speed;
      }
      runLast = i;
      if (speed > runPeak) {
        runPeak = speed;
      }
      continue;
    }
    marks[i].rcr = kRcrStationary;
    if (runFirst >= 0) {
      // A short or slow run is drift around a stop, not travel.
      int64_t seconds = static_cast<int64_t>(items_[runLast].GetUtc()) - items_[runFirst].GetUtc();
      // The difference is taken in 64 bits: a clock that stepped back gives a negative duration,
      // which counts as too short, not a huge unsigned one.
      if (seconds < kRunMinSeconds || runPeak < kRunMinPeakKmh) {
        for (int j = runFirst; j <= runLast; ++j) {
          marks[j].rcr = kRcrStationary;
        }
      }
      runFirst = runLast = -1;
      runPeak = 0;
    }
  }
}

// The original record reasons are overwritten, so a caller that still needs them works on the
// marks instead. A second call changes nothing, because the marks are decided by speed, time and
// VALID and not by the old RCR.
void MTKLogList::MarkMovingPoints() {
  if (count_ == 0) {
    return;
  }
  std::vector<MovingMark> marks(static_cast<size_t>(count_));
  ComputeMovingMarks(marks.data());
  for (int i = 0; i < count_; ++i) {
    items_[i].SetRcr(marks[i].rcr);
    items_[i].SetValid(marks[i].valid);
  }
}

namespace {

// The reason is a parameter and not read from the point, so that WriteTripLog can write computed
// marks while the list stays const.
void PutTripRecord(std::FILE* file, const CMTKLog& point, unsigned rcr) {
  if (point.GetValid() & kValidNoFix) {
    return;
  }
  TimeFields tf{};
  GmTime64(point.GetUtc(), &tf);
  std::string r = FormatNarrow("%02d/%02d/%02d|", tf.month, tf.day, tf.year);
  int hour = tf.hour;
  const char* half = hour >= 12 ? "PM" : "AM";
  if (hour > 12) {
    hour -= 12;
  }
  r += FormatNarrow("%02d:%02d:%02d %s|", hour, tf.minute, tf.second, half);
  r += FormatNarrow("%f|%f|", point.GetLatitude(), point.GetLongitude());
  r += FormatNarrow("%f|%f|", static_cast<double>(point.GetHeight()), static_cast<double>(point.GetSpeed()));
  // Four binary digits, the lowest bit last: stationary (1) gives 0001, moving (2) gives 0010 and
  // a button press (8) gives 1000. A value above 15 does not fit and leaves 0000.
  char reason[5] = "0000";
  if (rcr <= 15) {
    for (int bit = 0; bit < 4; ++bit) {
      reason[3 - bit] = (rcr & (1u << bit)) ? '1' : '0';
    }
  }
  r += FormatNarrow("%s#", reason);
  Put(file, r);
}

}  // namespace

void MTKLogList::WriteTripRecord(std::FILE* file, const CMTKLog& point) { PutTripRecord(file, point, point.GetRcr()); }

// Expects the marks of ComputeMovingMarks for this same list. Stop points are not reported by
// themselves: the latest one is remembered and offered as the lead-in when a stretch begins. After
// moving points, stops A, B and C leave C remembered, while a single stop A leaves nothing new,
// since it belongs to the stretch before.
void MTKLogList::WalkMovingSegments(const MovingMark* marks, const SegmentVisitor& visit) const {
  int segments = 0;
  int lastMoving = -1;
  int remembered = -1;
  bool previousMoving = false;
  for (int i = 0; i < count_; ++i) {
    const CMTKLog& p = items_[i];
    // Glitches above 200 km/h keep their own reason and would pass for moving or stationary points.
    if ((marks[i].valid & kValidNoFix) || p.GetSpeed() > kGlitchKmh) {
      continue;
    }
    if (!(marks[i].rcr & kRcrMoving)) {
      // The first point of a stop is where the last stretch ended; later ones may be where the next begins.
      if (!previousMoving) {
        remembered = i;
      }
      previousMoving = false;
      continue;
    }
    // The test for the first stretch must come first, as lastMoving is still -1 then. With the
    // last moving point at 1000 s, one at 1900 s continues the stretch and one at 1901 s starts
    // the next.
    if (segments == 0 || static_cast<int64_t>(p.GetUtc()) - items_[lastMoving].GetUtc() > 900) {
      ++segments;
      int leadIn = -1;
      if (remembered >= 0) {
        int64_t before = static_cast<int64_t>(p.GetUtc()) - items_[remembered].GetUtc();
        // The age limit also rejects a stop left over from inside the previous stretch: with
        // rising times it is older than the last moving point, hence more than 900 s back.
        if (before > 0 && before <= 60) {
          leadIn = remembered;
        }
      }
      visit(segments, leadIn, i);
      // Forgotten once a stretch has begun, so that one stop point cannot open two stretches.
      remembered = -1;
    } else {
      visit(0, -1, i);
    }
    lastMoving = i;
    previousMoving = true;
  }
}

// Each stretch starts with its number, as in $1|, and from the second on with a line break before
// it; its records follow on the same line, the lead-in first. A log in which nothing moved writes
// nothing and still gives true.
bool MTKLogList::WriteTripLog(std::FILE* file) const {
  if (count_ == 0 || file == nullptr) {
    return false;
  }
  std::vector<MovingMark> marks(static_cast<size_t>(count_));
  ComputeMovingMarks(marks.data());
  WalkMovingSegments(marks.data(), [&](int segment, int leadIn, int i) {
    if (segment > 0) {
      Put(file, FormatNarrow(segment == 1 ? "$%01d|" : "\r\n$%01d|", segment));
      if (leadIn >= 0) {
        PutTripRecord(file, items_[leadIn], marks[leadIn].rcr);
      }
    }
    PutTripRecord(file, items_[i], marks[i].rcr);
  });
  return std::ferror(file) == 0;
}

}  // namespace btd
