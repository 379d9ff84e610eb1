#include "log/PointGridColumns.h"

#include "base/Format.h"
#include "base/GeoCoord.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "log/CMTKLog.h"
#include "log/RawLogMap.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

const int kPointColumnOrder[kPointColumnCount] = {
    kPtIndex,      kPtRcr,       kPtUtc,       kPtLocalTime, kPtMillisecond, kPtValid,    kPtLatitude,
    kPtNorthSouth, kPtLongitude, kPtEastWest,  kPtHeight,    kPtSpeed,       kPtHeading,  kPtGSensorX,
    kPtGSensorY,   kPtGSensorZ,  kPtDsta,      kPtDage,      kPtPdop,        kPtHdop,     kPtVdop,
    kPtNsat,       kPtSid,       kPtElevation, kPtAzimuth,   kPtSnr,         kPtDistance,
};

namespace {

constexpr double kRawAxisScale = 1.0 / 256.0;

using Args = PointCellArgs;

bool ForCsv(const Args& a) { return a.use == PointTextUse::kCsvField; }
bool HasLog(const Args& a) { return (a.row.flags & PointGridRow::kHasLog) != 0; }

// Each byte widens to the same code point (no sign extension of bytes above 0x7F).
std::u16string Latin1(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return out;
}

GpsTime TimeOf(const PointGridRow& row) {
  GpsTime t;
  t.SetTicks(row.ticks);
  return t;
}

// The grid shows "yyyy/mm/dd hh:mm:ss"; the CSV file has date and time as two unpadded fields.
std::u16string DateTime(const Args& a, int64_t offsetSeconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  const bool ok =
      HasLog(a) && TimeOf(a.row).ToUtcFields(&year, &month, &day, &hour, &minute, &second, offsetSeconds, &ms);
  if (ForCsv(a)) {
    return ok ? FormatWide(u"%d/%d/%d,%d:%d:%d", year, month, day, hour, minute, second) : u",";
  }
  return ok ? FormatWide(u"%d/%.2d/%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second) : std::u16string();
}

int64_t LocalOffsetSeconds(const Args& a) { return static_cast<int64_t>(a.settings.timeZoneBias) * -60; }

std::u16string Satellites(const Args& a, bool id, bool elevation, bool azimuth, bool snr) {
  WideString text;
  if (!a.raw || !a.raw->FormatSatelliteList(text, id, elevation, azimuth, snr)) {
    return std::u16string();
  }
  return text.str();
}

template <class Fn>
std::u16string FromRaw(const Args& a, Fn&& fn) {
  return a.raw ? fn(*a.raw) : std::u16string();
}

std::u16string Index(const Args& a) { return FormatWide(ForCsv(a) ? u"%d" : u"%5d", a.index + 1); }

std::u16string Rcr(const Args& a) {
  return a.row.rcr ? std::u16string(1, static_cast<char16_t>(a.row.rcr)) : std::u16string();
}

std::u16string Utc(const Args& a) { return DateTime(a, 0); }

std::u16string LocalTime(const Args& a) { return DateTime(a, LocalOffsetSeconds(a)); }

std::u16string Millisecond(const Args& a) {
  if (ForCsv(a)) {
    int ms = a.raw ? a.raw->GetMillisecond() : 0;
    int64_t seconds = 0;
    if (HasLog(a)) {
      TimeOf(a.row).ToTime64(&seconds, &ms);
    }
    return FormatWide(u"%3d", ms);
  }
  if (HasLog(a)) {
    return FormatWide(u"%3d", static_cast<int>(a.row.ticks % kTicksPerSecond / 10000));
  }
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%3d", r.GetMillisecond()); });
}

std::u16string Valid(const Args& a) { return FormatFixMode(a.row.fixMode); }

std::u16string Latitude(const Args& a) {
  return ForCsv(a) ? FormatWide(u"%.10f", a.row.latitude)
                   : FormatGridCoordinate(a.row.latitude, true, a.settings.latLongUnit);
}

std::u16string NorthSouth(const Args& a) { return a.row.latitude < 0 ? u"S" : u"N"; }

std::u16string Longitude(const Args& a) {
  return ForCsv(a) ? FormatWide(u"%.10f", a.row.longitude)
                   : FormatGridCoordinate(a.row.longitude, false, a.settings.latLongUnit);
}

std::u16string EastWest(const Args& a) { return a.row.longitude < 0 ? u"W" : u"E"; }

std::u16string Height(const Args& a) {
  if (a.row.altitude <= kNoGeoValue) {
    return u"-";
  }
  WideString value, unit;
  a.settings.units.FormatHeight(a.row.altitude, value, unit, !ForCsv(a));
  return value.str();
}

std::u16string Speed(const Args& a) {
  if (!ForCsv(a) && !HasLog(a)) {
    return std::u16string();
  }
  WideString value, unit;
  a.settings.units.FormatSpeed(a.row.speed, value, unit, 3, !ForCsv(a));
  return value.str();
}

std::u16string Heading(const Args& a) { return FormatWide(u"%.6f", a.row.heading); }

std::u16string GSensorX(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.4f", r.GetGSensorX() * kRawAxisScale); });
}

std::u16string GSensorY(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.4f", r.GetGSensorY() * kRawAxisScale); });
}

std::u16string GSensorZ(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.4f", r.GetGSensorZ() * kRawAxisScale); });
}

std::u16string Dsta(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%d", static_cast<int>(r.GetDsta())); });
}

std::u16string Dage(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.3f", static_cast<double>(r.GetDage())); });
}

std::u16string Pdop(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.1f", r.GetPdop()); });
}

std::u16string Hdop(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.1f", r.GetHdop()); });
}

std::u16string Vdop(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%.1f", r.GetVdop()); });
}

std::u16string Nsat(const Args& a) {
  return FromRaw(a, [](const CMTKLog& r) { return FormatWide(u"%d", r.GetNsatUsed()); });
}

std::u16string Sid(const Args& a) { return Satellites(a, true, false, false, false); }
std::u16string Elevation(const Args& a) { return Satellites(a, false, true, false, false); }
std::u16string Azimuth(const Args& a) { return Satellites(a, false, false, true, false); }
std::u16string Snr(const Args& a) { return Satellites(a, false, false, false, true); }

std::u16string Distance(const Args& a) {
  double d = a.row.distanceKm * 1000.0;
  if (a.settings.units.distanceUnit == kDistanceMiles) {
    d *= kMetresToFeet;
  }
  return FormatWide(u"%.2f", d);
}

using K = PointUnitKind;

// By column flag.
const PointColumnInfo kPointColumns[kPointColumnCount] = {
    {kPtIndex, 421, u"", K::kNone, u"INDEX", false, Index},
    {kPtUtc, 501, u"", K::kNone, u"UTC DATE,UTC TIME", false, Utc},
    {kPtLocalTime, 502, u"", K::kNone, u"LOCAL DATE,LOCAL TIME", false, LocalTime},
    {kPtRcr, 0, u"RCR", K::kNone, u"RCR", false, Rcr},
    {kPtMillisecond, 432, u"", K::kNone, u"MS", true, Millisecond},
    {kPtSpeed, 360, u"", K::kSpeed, u"SPEED (%s)", false, Speed},
    {kPtDistance, 383, u"", K::kLength, u"Distance (%s)", false, Distance},
    {kPtValid, 503, u"", K::kNone, u"VALID", false, Valid},
    {kPtLatitude, 64, u"", K::kNone, u"LATITUDE", false, Latitude},
    {kPtNorthSouth, 0, u"N/S", K::kNone, u"N/S", false, NorthSouth},
    {kPtLongitude, 65, u"", K::kNone, u"LONGITUDE", false, Longitude},
    {kPtEastWest, 0, u"E/W", K::kNone, u"E/W", false, EastWest},
    {kPtHeight, 428, u"", K::kHeight, u"HEIGHT (%s)", false, Height},
    {kPtHeading, 429, u"", K::kNone, u"HEADING", false, Heading},
    {kPtGSensorX, 422, u"(X)", K::kNone, u"G-sensor(X)", true, GSensorX},
    {kPtGSensorY, 422, u"(Y)", K::kNone, u"G-sensor(Y)", true, GSensorY},
    {kPtGSensorZ, 422, u"(Z)", K::kNone, u"G-sensor(Z)", true, GSensorZ},
    {kPtPdop, 0, u"PDOP", K::kNone, u"PDOP", true, Pdop},
    {kPtHdop, 0, u"HDOP", K::kNone, u"HDOP", true, Hdop},
    {kPtVdop, 0, u"VDOP", K::kNone, u"VDOP", true, Vdop},
    {kPtDsta, 0, u"DSTA", K::kNone, u"DSTA", true, Dsta},
    {kPtDage, 0, u"DAGE", K::kNone, u"DAGE", true, Dage},
    {kPtNsat, 0, u"NSAT", K::kNone, u"NSAT", true, Nsat},
    {kPtSid, 0, u"SID", K::kNone, u"SID", true, Sid},
    {kPtElevation, 215, u"", K::kNone, u"Elevation", true, Elevation},
    {kPtAzimuth, 504, u"", K::kNone, u"Azimuth", true, Azimuth},
    {kPtSnr, 0, u"SNR", K::kNone, u"SNR", true, Snr},
};

// The grid names the units as the unit settings format them; the CSV header only knows metric and
// imperial.
std::u16string GridUnitName(PointUnitKind kind, const UnitSettings& units) {
  WideString value, unit;
  switch (kind) {
    case K::kHeight:
      units.FormatHeight(0, value, unit, false);
      return unit.str();
    case K::kSpeed:
      units.FormatSpeed(0, value, unit, 3, false);
      return unit.str();
    case K::kLength:
      return units.distanceUnit == kDistanceMiles ? u"ft" : u"m";
    case K::kNone:
      break;
  }
  return std::u16string();
}

std::u16string CsvUnitName(PointUnitKind kind, const UnitSettings& units) {
  const bool imperial = units.distanceUnit == kDistanceMiles;
  if (kind == K::kSpeed) {
    return imperial ? u"mph" : u"km/h";
  }
  return imperial ? u"ft" : u"m";
}

bool IsZeroPoint(const krnWayPoint_C* p) { return p->GetLatitude() == 0 || p->GetLongitude() == 0; }

}  // namespace

// ---- texts

std::u16string FormatGridCoordinate(double degrees, bool latitude, int latLongUnit) {
  const int kind = latitude ? kGeoCoordLatitude : kGeoCoordLongitude;
  GeoCoord coord = GeoCoord::GeoCoordFromValue(degrees, kind, "%c");
  if (latLongUnit != 0) {
    return Latin1(coord.GetText()) + u"\u00b0";
  }
  // One format, so that seconds rounded up to a whole minute carry into the minutes and degrees.
  return Latin1(coord.Format("%D\xb0%2M'%2S\"%H"));
}

std::u16string FormatFixMode(int fixMode) {
  switch (fixMode) {
    case 2:
      return u"SPS";
    case 4:
      return u"DGPS";
    case 5:
      return u"2D-Fix";
    case 6:
      return u"3D-Fix";
    case 8:
      return u"PPS";
    case 16:
      return u"RTK";
    case 32:
      return u"FRTK";
    case 64:
      return u"Estimated (dead reckoning)";
    case 128:
      return u"Manual Input Mode";
    case 256:
      return u"Simulator";
    default:
      return u"No Fix";
  }
}

char RcrLetter(int value) {
  switch (value) {
    case 1:
      return 'T';
    case 2:
      return 'S';
    case 4:
      return 'D';
    case 8:
      return 'B';
    case 16:
      return 'R';
    case 32:
      return 'N';
    case 64:
      return 'M';
    default:
      return 0;
  }
}

void RawColumnSwitches::Take(const CMTKLog& raw) {
  if (raw.GetHeading() != 0) {
    on[kPtHeading] = true;
  }
  if (raw.GetDistance() != 0) {
    on[kPtDistance] = true;
  }
  if (raw.GetGSensorX() != 0 || raw.GetGSensorY() != 0 || raw.GetGSensorZ() != 0) {
    on[kPtGSensorX] = on[kPtGSensorY] = on[kPtGSensorZ] = true;
  }
  if (raw.GetPdop() != 0) {
    on[kPtPdop] = true;
  }
  if (raw.GetHdop() != 0) {
    on[kPtHdop] = true;
  }
  if (raw.GetVdop() != 0) {
    on[kPtVdop] = true;
  }
  if (raw.GetDsta() != 0) {
    on[kPtDsta] = true;
  }
  if (raw.GetDage() != 0) {
    on[kPtDage] = true;
  }
  if (raw.GetNsatUsed() != 0) {
    on[kPtNsat] = true;
  }
}

const CMTKLog* FindRowRaw(const RawLogMap& logs, const PointGridRow& row) {
  if (logs.GetCount() == 0) {
    return nullptr;
  }
  GpsTime time;
  if (row.flags & PointGridRow::kHasLog) {
    time.SetTicks(row.ticks);
  }
  return logs.Find(row.pointId, time);
}

// ---- the table

const PointColumnInfo& PointColumnOf(int column) { return kPointColumns[column]; }

std::u16string PointColumnText(int column, const PointCellArgs& args) {
  if (column < 0 || column >= kPointColumnCount) {
    return std::u16string();
  }
  return kPointColumns[column].format(args);
}

std::u16string PointColumnTitle(int column, const UnitSettings& units,
                                const std::function<std::u16string(unsigned id)>& text) {
  if (column < 0 || column >= kPointColumnCount) {
    return std::u16string();
  }
  const PointColumnInfo& info = kPointColumns[column];
  std::u16string title = info.titleId != 0 ? text(info.titleId) : std::u16string();
  title += info.titleText;
  if (info.unit != K::kNone) {
    title += u'(' + GridUnitName(info.unit, units) + u')';
  }
  return title;
}

std::u16string PointColumnCsvHeader(int column, const UnitSettings& units) {
  if (column < 0 || column >= kPointColumnCount) {
    return std::u16string();
  }
  const PointColumnInfo& info = kPointColumns[column];
  if (info.unit == K::kNone) {
    return info.csvHeader;
  }
  return FormatWide(info.csvHeader, CsvUnitName(info.unit, units).c_str());
}

std::vector<int> ShownPointColumns(const std::vector<bool>& flags) {
  std::vector<int> columns;
  for (int c : kPointColumnOrder) {
    if (c < static_cast<int>(flags.size()) && flags[c]) {
      columns.push_back(c);
    }
  }
  return columns;
}

// ---- rows

int CountPointGridRows(const krnLine_C* track) {
  int total = 0;
  for (const krnWayPoint_C* p = track ? track->GetFirstWaypoint() : nullptr; p; p = p->GetNext()) {
    total += IsZeroPoint(p) ? 0 : 1;
  }
  return total;
}

PointGridFill BuildPointGridRows(const krnLine_C* track, const RawLogMap& logs,
                                 const std::function<void(int row, int total)>& progress) {
  PointGridFill fill;
  if (!track) {
    return fill;
  }
  const int rowTotal = CountPointGridRows(track);
  std::vector<PointGridRow>& rows = fill.rows;
  rows.reserve(static_cast<size_t>(rowTotal));
  const bool anyRaw = logs.GetCount() > 0;
  double cumulativeKm = 0;
  double previousRowKm = 0;
  double lastSpeed = 0;
  bool havePreviousSpeed = false;
  // Each point's trigonometry is worked out once, for the distance from the point before and the
  // bearing from the row before.
  GeoTrig previous{};
  GeoTrig previousRow{};
  bool first = true;
  int lastPercent = 0;
  for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
    const GeoPoint pos = p->GetPosition();
    const GeoTrig trig = MakeGeoTrig(pos.lon, pos.lat);
    if (!first) {
      cumulativeKm += GeoTrigDistanceKm(previous, trig);  // as the line measures its length
    }
    first = false;
    previous = trig;
    if (IsZeroPoint(p)) {
      continue;  // a point without a position has no row
    }
    PointGridRow row{};
    row.latitude = pos.lat;
    row.longitude = pos.lon;
    row.altitude = pos.alt;
    row.pointId = p->GetId();
    row.fixMode = static_cast<uint16_t>(p->GetFixMode());
    row.rcr = RcrLetter(static_cast<int>(p->GetTemperature()));
    GpsTime time;
    double speed = 0;
    if (p->GetGpsLog(&time.high, &time.low, &speed)) {
      row.flags |= PointGridRow::kHasLog;
      row.ticks = time.Ticks();
      if (speed < 0 && havePreviousSpeed) {
        speed = lastSpeed;  // the first row has none to take
      }
      lastSpeed = speed;
      havePreviousSpeed = true;
      row.speed = speed;
    } else {
      time = GpsTime();
    }
    if (anyRaw) {
      if (const CMTKLog* raw = logs.Find(row.pointId, time)) {
        fill.switches.Take(*raw);
      }
    }
    if (!rows.empty()) {
      row.distanceKm = cumulativeKm - previousRowKm;
      rows.back().heading = GreatCircleBearing(previousRow, trig);
    }
    previousRow = trig;
    previousRowKm = cumulativeKm;
    if (row.rcr == 'B') {
      fill.buttonRows.push_back(static_cast<int>(rows.size()));
    }
    rows.push_back(row);
    const int r = static_cast<int>(rows.size());
    const int percent = static_cast<int>(static_cast<int64_t>(r) * 100 / rowTotal);
    if (percent > lastPercent) {
      lastPercent = percent;
      if (progress) {
        progress(r, rowTotal);
      }
    }
  }
  return fill;
}

std::vector<PointGridRow> BuildPointCsvRows(const PtrList& points) {
  std::vector<PointGridRow> rows;
  rows.reserve(static_cast<size_t>(points.GetCount()));
  const krnWayPoint_C* previous = nullptr;
  for (PtrListNode* n = points.GetHeadPosition(); n; n = n->next) {
    const auto* point = static_cast<const krnWayPoint_C*>(n->value);
    const auto* next = n->next ? static_cast<const krnWayPoint_C*>(n->next->value) : nullptr;
    PointGridRow row{};
    row.latitude = point->GetLatitude();
    row.longitude = point->GetLongitude();
    row.altitude = point->GetAltitude();
    row.pointId = point->GetId();
    // Beyond 16 bits no fix mode has a name: "No Fix", as 0 has.
    const int32_t fixMode = point->GetFixMode();
    row.fixMode = fixMode >= 0 && fixMode <= 0xFFFF ? static_cast<uint16_t>(fixMode) : 0;
    row.rcr = RcrLetter(static_cast<int>(point->GetTemperature()));
    GpsTime time;
    double speed = 0;
    if (point->GetGpsLog(&time.high, &time.low, &speed)) {
      row.flags |= PointGridRow::kHasLog;
      row.ticks = time.Ticks();
      row.speed = speed;
    }
    if (next) {
      row.heading =
          GreatCircleBearing(point->GetLongitude(), point->GetLatitude(), next->GetLongitude(), next->GetLatitude());
    }
    if (previous) {
      row.distanceKm = GeoPointDistanceKm(previous->GetPosition(), point->GetPosition());
    }
    previous = point;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace btd
