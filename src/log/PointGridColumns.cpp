/*
 * Turns a track's waypoints into plain rows, and a row's columns into Latin-1 text for a grid cell
 * or a CSV field. The grid gets its rows from one walk that also measures distances and headings;
 * the CSV writer takes bare rows one at a time and has their legs filled in afterwards, piece by
 * piece. Text is made last: a column number picks a table entry, whose formatter reads the row,
 * the raw record if there is one, and the settings. Titles and CSV headers come from that same
 * entry, so header and value must change together.
 */
#include "log/PointGridColumns.h"

#include <charconv>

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

// Read by place, unlike kPointColumns, which is read by column number. A column left out here
// would never be shown, and one listed twice would be shown twice.
const int kPointColumnOrder[kPointColumnCount] = {
    kPtIndex,      kPtRcr,       kPtUtc,       kPtLocalTime, kPtMillisecond, kPtValid,    kPtLatitude,
    kPtNorthSouth, kPtLongitude, kPtEastWest,  kPtHeight,    kPtSpeed,       kPtHeading,  kPtGSensorX,
    kPtGSensorY,   kPtGSensorZ,  kPtDsta,      kPtDage,      kPtPdop,        kPtHdop,     kPtVdop,
    kPtNsat,       kPtSid,       kPtElevation, kPtAzimuth,   kPtSnr,         kPtDistance,
};

namespace {

// A raw axis value of 256 gives 1.0000 and 128 gives 0.5000.
constexpr double kRawAxisScale = 1.0 / 256.0;

using Args = PointCellArgs;

bool ForCsv(const Args& a) { return a.use == PointTextUse::kCsvField; }
// Without this flag the row's ticks are just 0, not a time, so the formatters test it before they
// read them.
bool HasLog(const Args& a) { return (a.row.flags & PointGridRow::kHasLog) != 0; }

// Each byte widens to the same code point (no sign extension of bytes above 0x7F).
std::u16string Latin1(std::string_view s) {
  std::u16string out;
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(s[i]));
  }
  return out;
}

// Wide text of the number formatters as Latin-1; they give only ASCII.
void AppendNarrowed(std::string& out, std::u16string_view s) {
  for (char16_t c : s) {
    // A character beyond Latin-1 becomes one '?', so the text keeps its length.
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
}

std::string GridCoordinateLatin1(double degrees, bool latitude, int latLongUnit) {
  const int kind = latitude ? kGeoCoordLatitude : kGeoCoordLongitude;
  GeoCoord coord = GeoCoord::GeoCoordFromValue(degrees, kind, "%c");
  if (latLongUnit != 0) {
    // The degree sign is the single Latin-1 byte. As a UTF-8 pair it would turn into two
    // characters when Latin1 widens the text.
    return coord.GetText() + "\xb0";
  }
  // One format, so that seconds rounded up to a whole minute carry into the minutes and degrees.
  return coord.Format("%D\xb0%2M'%2S\"%H");
}

// Beyond 16 bits no fix mode has a name: "No Fix", as 0 has (never the low bits' name).
uint16_t RowFixMode(const krnWayPoint_C* point) {
  const int32_t fixMode = point->GetFixMode();
  // Cut to 16 bits, 65540 would become 4 and read as "DGPS"; here it becomes 0.
  return fixMode >= 0 && fixMode <= 0xFFFF ? static_cast<uint16_t>(fixMode) : 0;
}

// A row's fields that come from its point alone; with a log row, also its time and speed (time and
// speed are left as they are without one).
PointGridRow PointRowOf(const krnWayPoint_C* point, GpsTime* time, double* speed) {
  // The zeroed row matters: heading, distance, speed and ticks stay 0 unless a later step sets
  // them.
  PointGridRow row{};
  row.latitude = point->GetLatitude();
  row.longitude = point->GetLongitude();
  row.altitude = point->GetAltitude();
  row.pointId = point->GetId();
  row.fixMode = RowFixMode(point);
  row.rcr = RcrLetter(static_cast<int>(point->GetTemperature()));
  // The speed goes back to the caller and not into the row, because the grid replaces negative
  // speeds and the CSV does not.
  if (point->GetGpsLog(&time->high, &time->low, speed)) {
    row.flags |= PointGridRow::kHasLog;
    row.ticks = time->Ticks();
  }
  return row;
}

const char* FixModeName(int fixMode) {
  // The whole value is compared, not its bits: 4 is "DGPS", but 12 (4 and 8 together) is "No Fix".
  switch (fixMode) {
    case 2:
      return "SPS";
    case 4:
      return "DGPS";
    case 5:
      return "2D-Fix";
    case 6:
      return "3D-Fix";
    case 8:
      return "PPS";
    case 16:
      return "RTK";
    case 32:
      return "FRTK";
    case 64:
      return "Estimated (dead reckoning)";
    case 128:
      return "Manual Input Mode";
    case 256:
      return "Simulator";
    default:
      return "No Fix";
  }
}

// The CSV file's date and time of the second as two unpadded fields ("2024/3/5,7:04:09"), a lone
// separator when there is no time.
void CsvDateTime(std::string& out, const Args& a, int64_t offsetSeconds) {
  // A row's UTC and local fields are one text when the display zone is UTC: the last one is kept.
  struct LastText {
    // Needed beside the second, as second 0 is a real time and can't stand for "nothing kept yet".
    bool valid = false;
    int64_t second = 0;
    std::string text;
  };
  // One per thread, since the CSV batches are formatted on several workers. The key is the second
  // after the offset is added, so a text can be reused whichever column made it.
  thread_local LastText last;
  int64_t seconds = 0, shown = 0;
  if (HasLog(a)) {
    RowLogTime(a.row).ToTime64(&seconds, nullptr);
  }
  // The lone comma keeps the field count right: the header names two fields for this column, and
  // without it the rest of the line would shift left by one.
  if (!HasLog(a) || __builtin_add_overflow(seconds, offsetSeconds, &shown)) {
    out.push_back(',');
    return;
  }
  if (last.valid && last.second == shown) {
    out += last.text;
    return;
  }
  TimeFields tf;
  // A second that can't be split into a date also leaves two empty fields, and the kept text stays
  // as it was.
  if (!GmTime64(shown, &tf)) {
    out.push_back(',');
    return;
  }
  // Laid out on the stack and appended once: this runs twice for every row of a file.
  char text[48];
  char* p = std::to_chars(text, text + 24, tf.year).ptr;
  const int fields[] = {tf.month, tf.day, tf.hour, tf.minute, tf.second};
  // Separator i goes before field i, so the comma falls between day and hour and splits the text
  // into two CSV fields.
  const char separators[] = {'/', '/', ',', ':', ':'};
  for (int i = 0; i < 5; ++i) {
    *p++ = separators[i];
    p = std::to_chars(p, text + sizeof text, fields[i]).ptr;
  }
  last.text.assign(text, static_cast<size_t>(p - text));
  last.second = shown;
  last.valid = true;
  out += last.text;
}

// The grid shows "yyyy/mm/dd hh:mm:ss"; the CSV file has date and time as two unpadded fields.
void DateTime(std::string& out, const Args& a, int64_t offsetSeconds) {
  if (ForCsv(a)) {
    CsvDateTime(out, a, offsetSeconds);
    return;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  // A row without a log, or a time that can't be converted, leaves the grid cell empty.
  const bool ok =
      HasLog(a) && RowLogTime(a.row).ToUtcFields(&year, &month, &day, &hour, &minute, &second, offsetSeconds, &ms);
  if (ok) {
    AppendFormat(out, "%d/%.2d/%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
  }
}

// The offset is asked for at the row's own time, so rows of one track can differ, as on either
// side of a daylight-saving change. For a row without a log the result goes unused.
int64_t LocalOffsetSeconds(const Args& a) {
  GpsTime time;
  time.SetTicks(a.row.ticks);
  return a.settings.clock.OffsetSeconds(time);
}

// Serves four columns; each caller sets just one of the switches, so a cell lists one property of
// the satellites.
void Satellites(std::string& out, const Args& a, bool id, bool elevation, bool azimuth, bool snr) {
  WideString text;
  if (a.raw && a.raw->FormatSatelliteList(text, id, elevation, azimuth, snr)) {
    AppendNarrowed(out, text.str());
  }
}

// A raw record's value with that many decimals; nothing without a record.
void FromRaw(std::string& out, const Args& a, int decimals, double value) {
  // The value is worked out before this test runs, which is why the callers check a.raw themselves
  // before they read a field.
  if (a.raw) {
    AppendFixed(out, value, decimals);
  }
}

void Index(std::string& out, const Args& a) {
  // Index 0 is shown as 1, padded to five places in the grid and bare in the CSV.
  if (ForCsv(a)) {
    AppendInt(out, a.index + 1);
  } else {
    AppendFormat(out, "%5d", a.index + 1);
  }
}

void Rcr(std::string& out, const Args& a) {
  // Letter 0 means no reason; pushed as it is, it would put a NUL character into the text.
  if (a.row.rcr) {
    out.push_back(a.row.rcr);
  }
}

void Utc(std::string& out, const Args& a) { DateTime(out, a, 0); }

void LocalTime(std::string& out, const Args& a) { DateTime(out, a, LocalOffsetSeconds(a)); }

void Millisecond(std::string& out, const Args& a) {
  if (ForCsv(a)) {
    // The record's milliseconds are only the starting value: a row with a log overwrites them with
    // those of its own time. With neither, the field reads 0.
    int ms = a.raw ? a.raw->GetMillisecond() : 0;
    int64_t seconds = 0;
    if (HasLog(a)) {
      RowLogTime(a.row).ToTime64(&seconds, &ms);
    }
    AppendSpacePadded(out, ms, 3);
    return;
  }
  if (HasLog(a)) {
    // The remainder is the part of a second in ticks, 10000 to the millisecond: a remainder of
    // 2500000 shows 250.
    AppendFormat(out, "%3d", static_cast<int>(a.row.ticks % kTicksPerSecond / 10000));
  } else if (a.raw) {
    AppendFormat(out, "%3d", a.raw->GetMillisecond());
  }
}

void Valid(std::string& out, const Args& a) { out += FixModeName(a.row.fixMode); }

// Degrees in full in a CSV field, else in the unit the grid is set to.
void Coordinate(std::string& out, const Args& a, double degrees, bool latitude) {
  // The CSV ignores the grid's unit setting and keeps the sign, so a southern latitude is negative
  // there as well as marked 'S' in its own column.
  if (ForCsv(a)) {
    AppendFixed(out, degrees, 10);
  } else {
    out += GridCoordinateLatin1(degrees, latitude, a.settings.latLongUnit);
  }
}

void Latitude(std::string& out, const Args& a) { Coordinate(out, a, a.row.latitude, true); }

// A latitude of exactly 0 counts as north, as a longitude of 0 counts as east.
void NorthSouth(std::string& out, const Args& a) { out.push_back(a.row.latitude < 0 ? 'S' : 'N'); }

void Longitude(std::string& out, const Args& a) { Coordinate(out, a, a.row.longitude, false); }

void EastWest(std::string& out, const Args& a) { out.push_back(a.row.longitude < 0 ? 'W' : 'E'); }

void Height(std::string& out, const Args& a) {
  // Anything at or below kNoGeoValue means no altitude, shown as '-' in the grid and the CSV
  // alike.
  if (a.row.altitude <= kNoGeoValue) {
    out.push_back('-');
    return;
  }
  a.settings.units.AppendHeightText(out, a.row.altitude, !ForCsv(a));
}

void Speed(std::string& out, const Args& a) {
  // An empty grid cell tells "no log" from a standstill. The CSV field is written either way, as 0
  // when there is no log.
  if (!ForCsv(a) && !HasLog(a)) {
    return;
  }
  a.settings.units.AppendSpeedText(out, a.row.speed, 3, !ForCsv(a));
}

void Heading(std::string& out, const Args& a) { AppendFixed(out, a.row.heading, 6); }

void GSensorX(std::string& out, const Args& a) { FromRaw(out, a, 4, a.raw ? a.raw->GetGSensorX() * kRawAxisScale : 0); }

void GSensorY(std::string& out, const Args& a) { FromRaw(out, a, 4, a.raw ? a.raw->GetGSensorY() * kRawAxisScale : 0); }

void GSensorZ(std::string& out, const Args& a) { FromRaw(out, a, 4, a.raw ? a.raw->GetGSensorZ() * kRawAxisScale : 0); }

void Dsta(std::string& out, const Args& a) {
  if (a.raw) {
    AppendInt(out, static_cast<int>(a.raw->GetDsta()));
  }
}

void Dage(std::string& out, const Args& a) { FromRaw(out, a, 3, a.raw ? static_cast<double>(a.raw->GetDage()) : 0); }

void Pdop(std::string& out, const Args& a) { FromRaw(out, a, 1, a.raw ? a.raw->GetPdop() : 0); }

void Hdop(std::string& out, const Args& a) { FromRaw(out, a, 1, a.raw ? a.raw->GetHdop() : 0); }

void Vdop(std::string& out, const Args& a) { FromRaw(out, a, 1, a.raw ? a.raw->GetVdop() : 0); }

void Nsat(std::string& out, const Args& a) {
  if (a.raw) {
    AppendInt(out, a.raw->GetNsatUsed());
  }
}

void Sid(std::string& out, const Args& a) { Satellites(out, a, true, false, false, false); }
void Elevation(std::string& out, const Args& a) { Satellites(out, a, false, true, false, false); }
void Azimuth(std::string& out, const Args& a) { Satellites(out, a, false, false, true, false); }
void Snr(std::string& out, const Args& a) { Satellites(out, a, false, false, false, true); }

void Distance(std::string& out, const Args& a) {
  // The row keeps kilometres: 0.25 shows as 250.00, or as that many metres in feet when the unit
  // is miles. The test must match the ones in GridUnitName and CsvUnitName, or the title would
  // name the wrong unit.
  double d = a.row.distanceKm * 1000.0;
  if (a.settings.units.distanceUnit == kDistanceMiles) {
    d *= kMetresToFeet;
  }
  AppendFixed(out, d, 2);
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
  // The zero is formatted only to learn the unit's name; the value text is dropped.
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
  // Height and length share the last line. Columns without a unit don't get here, as
  // PointColumnCsvHeader returns before the call.
  if (kind == K::kSpeed) {
    return imperial ? u"mph" : u"km/h";
  }
  return imperial ? u"ft" : u"m";
}

// One coordinate at exactly 0 is enough: latitude 51.5 with longitude 0 counts as no position. The
// row count and the row walk must use this same test, since the count is the walk's total.
bool IsZeroPoint(const krnWayPoint_C* p) { return p->GetLatitude() == 0 || p->GetLongitude() == 0; }

}  // namespace

// ---- texts

std::u16string FormatGridCoordinate(double degrees, bool latitude, int latLongUnit) {
  return Latin1(GridCoordinateLatin1(degrees, latitude, latLongUnit));
}

std::u16string FormatFixMode(int fixMode) { return Latin1(FixModeName(fixMode)); }

// The whole value must match, so 3 (1 and 2 together) gives no letter. BuildPointGridRows finds
// the button presses by the 'B' made here.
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

// A value of 0 is taken as not logged. The heading and distance bits only switch their columns on:
// the text shown there is measured from the positions, not read from the record.
uint32_t RawColumnBits(const CMTKLog& raw) {
  auto bit = [](int column) { return uint32_t{1} << column; };
  uint32_t bits = 0;
  if (raw.GetHeading() != 0) {
    bits |= bit(kPtHeading);
  }
  if (raw.GetDistance() != 0) {
    bits |= bit(kPtDistance);
  }
  // One axis in use brings up all three columns, so that a true 0 on another axis is still shown:
  // 0, 0, 256 sets bits 14, 15 and 16.
  if (raw.GetGSensorX() != 0 || raw.GetGSensorY() != 0 || raw.GetGSensorZ() != 0) {
    bits |= bit(kPtGSensorX) | bit(kPtGSensorY) | bit(kPtGSensorZ);
  }
  if (raw.GetPdop() != 0) {
    bits |= bit(kPtPdop);
  }
  if (raw.GetHdop() != 0) {
    bits |= bit(kPtHdop);
  }
  if (raw.GetVdop() != 0) {
    bits |= bit(kPtVdop);
  }
  if (raw.GetDsta() != 0) {
    bits |= bit(kPtDsta);
  }
  if (raw.GetDage() != 0) {
    bits |= bit(kPtDage);
  }
  if (raw.GetNsatUsed() != 0) {
    bits |= bit(kPtNsat);
  }
  return bits;
}

void RawColumnSwitches::Take(const CMTKLog& raw) { TakeBits(RawColumnBits(raw)); }

void RawColumnSwitches::TakeBits(uint32_t bits) {
  // Switches are only turned on here, never off, so they add up over the records of a track. Bits
  // past the last column are ignored.
  for (int c = 0; c < kPointColumnCount; ++c) {
    if (bits & (uint32_t{1} << c)) {
      on[c] = true;
    }
  }
}

// Lookups of raw records go through this time, so it has to match the one BuildPointGridRows
// searches with: a plain GpsTime() when there is no log.
GpsTime RowLogTime(const PointGridRow& row) {
  GpsTime time;
  if (row.flags & PointGridRow::kHasLog) {
    time.SetTicks(row.ticks);
  }
  return time;
}

const CMTKLog* FindRowRaw(const RawLogMap& logs, const PointGridRow& row) {
  return logs.GetCount() == 0 ? nullptr : logs.Find(row.pointId, RowLogTime(row));
}

// ---- the table

const PointColumnInfo& PointColumnOf(int column) { return kPointColumns[column]; }

// The column number is the index into kPointColumns, so entry n must describe column n. A number
// out of range appends nothing.
void AppendPointColumnText(std::string& out, int column, const PointCellArgs& args) {
  if (column >= 0 && column < kPointColumnCount) {
    kPointColumns[column].format(out, args);
  }
}

std::u16string PointColumnText(int column, const PointCellArgs& args) {
  std::string text;
  AppendPointColumnText(text, column, args);
  return Latin1(text);
}

// The G-sensor columns share string 422 and differ by the text added, "(X)" to "(Z)". With id 0
// the loader isn't called and the fixed text is the whole title.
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
  // The result follows the display order, not the numbers: flags 1 and 3 give 3, then 1. A flag
  // list that is too short counts as off for the columns it lacks.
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

// Walks every point but makes rows only for those with a position. Two sets of "previous" values
// are kept: one for the last point, which feeds the running length, and one for the last row,
// which feeds distance and heading.
PointGridFill BuildPointGridRows(const krnLine_C* track, const RawLogMap& logs,
                                 const std::function<void(int row, int total)>& progress) {
  PointGridFill fill;
  if (!track) {
    return fill;
  }
  // Counted in a walk of its own beforehand, because progress needs the total from the first row
  // on.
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
    // Must come before the skip below, so that a point without a row still counts towards the
    // length.
    previous = trig;
    if (IsZeroPoint(p)) {
      continue;  // a point without a position has no row
    }
    GpsTime time;
    double speed = 0;
    PointGridRow row = PointRowOf(p, &time, &speed);
    if (row.flags & PointGridRow::kHasLog) {
      // After 42, a speed of -1 becomes 42, and so does the next negative one, because the
      // replaced value is what gets remembered. Rows without a log leave it unchanged.
      if (speed < 0 && havePreviousSpeed) {
        speed = lastSpeed;  // the first row has none to take
      }
      lastSpeed = speed;
      havePreviousSpeed = true;
      row.speed = speed;
    } else {
      // Brings the time back to what RowLogTime gives for such a row, so this lookup and a later
      // one by FindRowRaw use the same key.
      time = GpsTime();
    }
    if (anyRaw) {
      if (const CMTKLog* raw = logs.Find(row.pointId, time)) {
        fill.switches.Take(*raw);
      }
    }
    if (!rows.empty()) {
      // Covers the points skipped in between: if the last row stood at 1.2 km and the sum is now
      // 2.0, the distance is 0.8.
      row.distanceKm = cumulativeKm - previousRowKm;
      // A heading is known only once the next row is, so it is written into the row before. The
      // last row keeps its 0.
      rows.back().heading = GreatCircleBearing(previousRow, trig);
    }
    previousRow = trig;
    previousRowKm = cumulativeKm;
    if (row.rcr == 'B') {
      // Taken before the row is added, when the size is still the index this row will get.
      fill.buttonRows.push_back(static_cast<int>(rows.size()));
    }
    rows.push_back(row);
    const int r = static_cast<int>(rows.size());
    // The total can't be 0 here, as this row passed the test the count uses. The product is 64-bit
    // because 100 times the row number outgrows an int past about 21 million rows.
    const int percent = static_cast<int>(static_cast<int64_t>(r) * 100 / rowTotal);
    // Progress is reported when the whole percentage rises, so at most 100 times: with 1000 rows,
    // at every tenth.
    if (percent > lastPercent) {
      lastPercent = percent;
      if (progress) {
        progress(r, rowTotal);
      }
    }
  }
  return fill;
}

namespace {

// The CSV takes the log's speed as it is.
PointGridRow PointCsvRowOf(const krnWayPoint_C* point) {
  GpsTime time;
  double speed = 0;
  PointGridRow row = PointRowOf(point, &time, &speed);
  // A negative speed is kept here, unlike in the grid.
  row.speed = (row.flags & PointGridRow::kHasLog) ? speed : 0.0;
  return row;
}

GeoTrig TrigOf(const PointGridRow& row) { return MakeGeoTrig(row.longitude, row.latitude); }

}  // namespace

// Holds only a pointer into the list, so the list must outlive the walk and keep its nodes.
PointCsvRowWalk::PointCsvRowWalk(const PtrList& points) : node_(points.GetHeadPosition()) {}

// Unlike the grid's walk, it gives a row for a point at 0 too, so row numbers in the two can
// differ. At the end the caller's row is left untouched.
bool PointCsvRowWalk::Next(PointGridRow* row) {
  if (!node_) {
    return false;
  }
  *row = PointCsvRowOf(static_cast<const krnWayPoint_C*>(node_->value));
  node_ = node_->next;
  return true;
}

// Slides along the rows with the trigonometry of the previous, current and next one. Cutting a
// track into pieces doesn't change the result as long as neighbours are passed: the last row of a
// piece heads for "after", and the first row of the next measures from "before".
void SetRowLegs(PointGridRow* rows, size_t count, const PointGridRow* before, const PointGridRow* after, bool heading,
                bool distance) {
  // Also guards the read of rows[0] below.
  if (count == 0 || (!heading && !distance)) {
    return;
  }
  GeoTrig previous = before ? TrigOf(*before) : GeoTrig{};
  GeoTrig here = TrigOf(rows[0]);
  for (size_t i = 0; i < count; ++i) {
    // Inside the piece the next row is in the array; only the last row looks to "after".
    const PointGridRow* next = i + 1 < count ? &rows[i + 1] : after;
    const GeoTrig nextTrig = next ? TrigOf(*next) : GeoTrig{};
    if (next && heading) {
      rows[i].heading = GreatCircleBearing(here, nextTrig);
    }
    // The first row has a distance only when a row before the piece is given; otherwise "previous"
    // is an empty placeholder.
    if ((i > 0 || before) && distance) {
      rows[i].distanceKm = GeoTrigDistanceKm(previous, here);  // 0 when either position is invalid
    }
    // The order matters: "here" has to be saved before the next row's values replace it.
    previous = here;
    here = nextTrig;
  }
}

}  // namespace btd
