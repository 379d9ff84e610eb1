/*
 * Shows a track's points as a table, one row for each point that has a position. FillRows walks
 * the line's chain once to count the rows and again to build them, then hands rows, columns,
 * titles and settings to the model in one reset. The model keeps plain numbers and formats a
 * cell's text when the view asks for it, looking up raw logger records in the shared PointLogMap.
 * Row numbers kept for the point-of-interest buttons and the DOP lookup are valid for the current
 * fill and are dropped by ResetLayout.
 */
#include "ui/CWpGridListWnd.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <algorithm>

#include "base/Format.h"
#include "base/GeoCoord.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/SettingsStore.h"
#include "platform/Prompter.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/ProgressWindow.h"
#include "ui/QtText.h"
#include "ui/UiStrings.h"
#include "ui/WaitCursor.h"

namespace btd {

// Left-to-right order of the columns. Entries are column numbers, which also index the flags and
// widths; the position on screen depends on which of them are shown.
const int kPointColumnOrder[kPointColumnCount] = {
    kPtIndex,      kPtRcr,       kPtUtc,       kPtLocalTime, kPtMillisecond, kPtValid,    kPtLatitude,
    kPtNorthSouth, kPtLongitude, kPtEastWest,  kPtHeight,    kPtSpeed,       kPtHeading,  kPtGSensorX,
    kPtGSensorY,   kPtGSensorZ,  kPtDsta,      kPtDage,      kPtPdop,        kPtHdop,     kPtVdop,
    kPtNsat,       kPtSid,       kPtElevation, kPtAzimuth,   kPtSnr,         kPtDistance,
};

namespace {

// Initial widths by column flag.
constexpr int kColumnWidth[kPointColumnCount] = {
    80, 170, 170, 40, 60, 170, 170, 100, 170, 40, 170, 40, 60, 100, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80,
};

// Turns a raw axis reading into the displayed value: 256 becomes 1.0000 and 128 becomes 0.5000.
constexpr double kRawAxisScale = 1.0 / 256.0;

// Each byte widens to the same code point (no sign extension of bytes above 0x7F).
std::u16string Latin1(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return out;
}

// Splits the 64-bit tick count into the two 32-bit halves GpsTime takes. A time that cannot be
// broken into fields gives an empty cell.
std::u16string TimeText(uint64_t ticks, int64_t offsetSeconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!GpsTime(static_cast<uint32_t>(ticks >> 32), static_cast<uint32_t>(ticks))
           .ToUtcFields(&year, &month, &day, &hour, &minute, &second, offsetSeconds, &ms)) {
    return std::u16string();
  }
  return FormatWide(u"%d/%.2d/%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

// Callers switch on one of the four flags, so that each satellite column lists a single property;
// without a raw record the cell is empty.
std::u16string SatelliteText(const CMTKLog* raw, bool id, bool elevation, bool azimuth, bool snr) {
  WideString text;
  if (!raw || !raw->FormatSatelliteList(text, id, elevation, azimuth, snr)) {
    return std::u16string();
  }
  return text.str();
}

// Reads as a number below zero (leading blanks allowed).
bool ReadsNegative(const std::u16string& text) {
  // The sign is checked before parsing, and the parsed number must still be below zero, so a text
  // such as "-0.00" does not count as negative.
  size_t i = text.find_first_not_of(u' ');
  if (i == std::u16string::npos || text[i] != u'-') {
    return false;
  }
  return ParseDouble(text.c_str() + i) < 0;
}

QString UnitTitle(unsigned id, const char16_t* unit) {
  return UiText(id) + QLatin1Char('(') + Qs(unit) + QLatin1Char(')');
}

std::vector<QString> MakeTitles(const std::vector<int>& columns, const UnitSettings& units) {
  // The zero passed to the formatters is a dummy: the value text is ignored and the unit text goes
  // into the titles.
  WideString value, speedUnit, heightUnit;
  units.FormatSpeed(0, value, speedUnit, 3, false);
  units.FormatHeight(0, value, heightUnit, false);
  // Has to match the distance case of CellText, which converts to feet under the same condition.
  const char16_t* lengthUnit = units.distanceUnit == kDistanceMiles ? u"ft" : u"m";
  std::vector<QString> titles;
  for (int c : columns) {
    QString t;
    switch (c) {
      case kPtIndex:
        t = UiText(421);
        break;
      case kPtRcr:
        t = QStringLiteral("RCR");
        break;
      case kPtUtc:
        t = UiText(501);
        break;
      case kPtLocalTime:
        t = UiText(502);
        break;
      case kPtMillisecond:
        t = UiText(432);
        break;
      case kPtValid:
        t = UiText(503);
        break;
      case kPtLatitude:
        t = UiText(64);
        break;
      case kPtNorthSouth:
        t = QStringLiteral("N/S");
        break;
      case kPtLongitude:
        t = UiText(65);
        break;
      case kPtEastWest:
        t = QStringLiteral("E/W");
        break;
      case kPtHeight:
        t = UnitTitle(428, heightUnit.GetBuffer());
        break;
      case kPtSpeed:
        t = UnitTitle(360, speedUnit.GetBuffer());
        break;
      case kPtHeading:
        t = UiText(429);
        break;
      case kPtGSensorX:
        t = UiText(422) + QStringLiteral("(X)");
        break;
      case kPtGSensorY:
        t = UiText(422) + QStringLiteral("(Y)");
        break;
      case kPtGSensorZ:
        t = UiText(422) + QStringLiteral("(Z)");
        break;
      case kPtDsta:
        t = QStringLiteral("DSTA");
        break;
      case kPtDage:
        t = QStringLiteral("DAGE");
        break;
      case kPtPdop:
        t = QStringLiteral("PDOP");
        break;
      case kPtHdop:
        t = QStringLiteral("HDOP");
        break;
      case kPtVdop:
        t = QStringLiteral("VDOP");
        break;
      case kPtNsat:
        t = QStringLiteral("NSAT");
        break;
      case kPtSid:
        t = QStringLiteral("SID");
        break;
      case kPtElevation:
        t = UiText(215);
        break;
      case kPtAzimuth:
        t = UiText(504);
        break;
      case kPtSnr:
        t = QStringLiteral("SNR");
        break;
      case kPtDistance:
        t = UnitTitle(383, lengthUnit);
        break;
      default:
        break;
    }
    // A title is added even for an unknown column, which keeps titles and columns aligned by
    // position for headerData.
    titles.push_back(t);
  }
  return titles;
}

// Flags are indexed by column number, but the result follows kPointColumnOrder, so an entry's
// index is its position on screen.
std::vector<int> ShownColumns(const std::vector<bool>& flags) {
  std::vector<int> columns;
  for (int c : kPointColumnOrder) {
    if (flags[c]) {
      columns.push_back(c);
    }
  }
  return columns;
}

// One coordinate of exactly 0 is enough. Both passes of FillRows use this test, which keeps the
// counted total equal to the number of rows built.
bool IsZeroPoint(const krnWayPoint_C* p) { return p->GetLatitude() == 0 || p->GetLongitude() == 0; }

}  // namespace

// ---- texts

std::u16string FormatGridCoordinate(double degrees, bool latitude, int latLongUnit) {
  const int kind = latitude ? kGeoCoordLatitude : kGeoCoordLongitude;
  GeoCoord coord = GeoCoord::GeoCoordFromValue(degrees, kind, "%c");
  // A non-zero unit gives the coordinate's own text plus a degree sign; zero gives degrees,
  // minutes, seconds and hemisphere. The format string holds the degree sign as the single byte
  // 0xB0, which Latin1 widens to the right character.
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

// Matches single values, not combinations: 8 gives 'B', while 3 gives 0, which CellText shows as
// an empty cell. FillRows treats 'B' as a point of interest.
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

// Called once per raw record and only ever switches columns on, so one non-zero value anywhere in
// the track is enough to show a column. Heading and distance cells are computed from the
// positions; the raw values here merely decide whether those columns appear.
void RawColumnSwitches::Take(const CMTKLog& raw) {
  if (raw.GetHeading() != 0) {
    on[kPtHeading] = true;
  }
  if (raw.GetDistance() != 0) {
    on[kPtDistance] = true;
  }
  // The three axes appear together, even if just one of them ever has a reading.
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

// ---- model

int PointGridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell is being asked for children, and a table's cells have none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PointGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Everything is replaced between the begin and end calls, so the view never sees new rows with old
// columns or titles.
void PointGridModel::Reset(std::vector<PointGridRow> rows, std::vector<int> columns, std::vector<QString> titles,
                           const PointGridSettings& settings) {
  beginResetModel();
  rows_ = std::move(rows);
  columns_ = std::move(columns);
  titles_ = std::move(titles);
  settings_ = settings;
  endResetModel();
}

void PointGridModel::Clear() {
  beginResetModel();
  // Assigning a fresh vector, unlike clear(), also gives back the memory of a long track.
  rows_ = std::vector<PointGridRow>();
  columns_.clear();
  titles_.clear();
  endResetModel();
}

void PointGridModel::SetHighlight(bool on) {
  if (highlight_ == on) {
    return;
  }
  highlight_ = on;
  // An empty table has no last cell to name in the signal. The background role alone is announced,
  // because the texts do not change.
  if (!rows_.empty() && !columns_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  }
}

// A row without a log entry is looked up with a default time, the same key FillRows uses when it
// decides the columns, so both find the same record.
const CMTKLog* PointGridModel::RawOf(int r) const {
  if (!logs_ || logs_->GetCount() == 0) {
    return nullptr;
  }
  const PointGridRow& row = rows_[r];
  GpsTime time;
  if (row.flags & PointGridRow::kHasLog) {
    time.SetTicks(row.ticks);
  }
  return logs_->Find(row.pointId, time);
}

namespace {

// Relies on the numbers from kPtGSensorX to kPtSnr being a closed range of columns that read the
// raw record; other columns are spared the lookup.
bool IsRawColumn(int column) { return column == kPtMillisecond || (column >= kPtGSensorX && column <= kPtSnr); }

}  // namespace

std::u16string PointGridModel::CellText(int r, int column) const {
  const PointGridRow& row = rows_[r];
  const CMTKLog* raw = IsRawColumn(column) ? RawOf(r) : nullptr;
  const bool hasLog = (row.flags & PointGridRow::kHasLog) != 0;
  WideString value, unit;
  switch (column) {
    case kPtIndex:
      return FormatWide(u"%5d", r + 1);
    case kPtRcr:
      return row.rcr ? std::u16string(1, static_cast<char16_t>(row.rcr)) : std::u16string();
    case kPtUtc:
      return hasLog ? TimeText(row.ticks, 0) : std::u16string();
    case kPtLocalTime:
      // The bias is in minutes and is subtracted from UTC: a bias of -480 becomes an offset of
      // +28800 seconds, eight hours ahead.
      return hasLog ? TimeText(row.ticks, static_cast<int64_t>(settings_.timeZoneBias) * -60) : std::u16string();
    case kPtMillisecond:
      if (hasLog) {
        // The remainder within the second divided by 10000 gives milliseconds: 4560000 ticks left
        // over show as 456. The log row's time goes before the raw record's.
        return FormatWide(u"%3d", static_cast<int>(row.ticks % kTicksPerSecond / 10000));
      }
      return raw ? FormatWide(u"%3d", raw->GetMillisecond()) : std::u16string();
    case kPtValid:
      return FormatFixMode(row.fixMode);
    case kPtLatitude:
      return FormatGridCoordinate(row.latitude, true, settings_.latLongUnit);
    case kPtNorthSouth:
      return row.latitude < 0 ? u"S" : u"N";
    case kPtLongitude:
      return FormatGridCoordinate(row.longitude, false, settings_.latLongUnit);
    case kPtEastWest:
      return row.longitude < 0 ? u"W" : u"E";
    case kPtHeight:
      // At or below kNoGeoValue the altitude is unknown, so a dash is shown instead of a converted
      // number.
      if (row.altitude <= kNoGeoValue) {
        return u"-";
      }
      settings_.units.FormatHeight(row.altitude, value, unit, true);
      return value.str();
    case kPtSpeed:
      if (!hasLog) {
        return std::u16string();
      }
      settings_.units.FormatSpeed(row.speed, value, unit, 3, true);
      return value.str();
    case kPtHeading:
      return FormatWide(u"%.6f", row.heading);
    case kPtGSensorX:
      return raw ? FormatWide(u"%.4f", raw->GetGSensorX() * kRawAxisScale) : std::u16string();
    case kPtGSensorY:
      return raw ? FormatWide(u"%.4f", raw->GetGSensorY() * kRawAxisScale) : std::u16string();
    case kPtGSensorZ:
      return raw ? FormatWide(u"%.4f", raw->GetGSensorZ() * kRawAxisScale) : std::u16string();
    case kPtDsta:
      return raw ? FormatWide(u"%d", static_cast<int>(raw->GetDsta())) : std::u16string();
    case kPtDage:
      return raw ? FormatWide(u"%.3f", static_cast<double>(raw->GetDage())) : std::u16string();
    case kPtPdop:
      return raw ? FormatWide(u"%.1f", raw->GetPdop()) : std::u16string();
    case kPtHdop:
      return raw ? FormatWide(u"%.1f", raw->GetHdop()) : std::u16string();
    case kPtVdop:
      return raw ? FormatWide(u"%.1f", raw->GetVdop()) : std::u16string();
    case kPtNsat:
      return raw ? FormatWide(u"%d", raw->GetNsatUsed()) : std::u16string();
    case kPtSid:
      return SatelliteText(raw, true, false, false, false);
    case kPtElevation:
      return SatelliteText(raw, false, true, false, false);
    case kPtAzimuth:
      return SatelliteText(raw, false, false, true, false);
    case kPtSnr:
      return SatelliteText(raw, false, false, false, true);
    case kPtDistance: {
      // A stored 0.25 km shows as 250.00 in metres, or is converted further to feet when distances
      // are in miles.
      double d = row.distanceKm * 1000.0;
      if (settings_.units.distanceUnit == kDistanceMiles) {
        d *= kMetresToFeet;
      }
      return FormatWide(u"%.2f", d);
    }
    default:
      return std::u16string();
  }
}

QVariant PointGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return QVariant();
  }
  if (role == Qt::DisplayRole) {
    return Qs(CellText(index.row(), columns_[index.column()]));
  }
  if (role == Qt::BackgroundRole) {
    const int r = index.row();
    // Positions count shown columns: with the index and RCR columns visible, position 1 is the RCR
    // letter. This test comes first, so a highlighted point of interest keeps its gold colour even
    // if the second test would also match.
    if (highlight_ && columns_.size() > 1 && CellText(r, columns_[1]) == u"B") {
      return QColor(255, 215, 0);
    }
    // With the eleven columns before it shown, position 11 is the speed.
    if (columns_.size() > 11 && ReadsNegative(CellText(r, columns_[11]))) {
      return QColor(0, 215, 255);
    }
  }
  return QVariant();
}

QVariant PointGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < static_cast<int>(titles_.size())) {
    return titles_[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- grid

CWpGridListWnd::CWpGridListWnd(QWidget* parent) : QTableView(parent), columnFlags_(kPointColumnCount, true) {
  setObjectName(QStringLiteral("c1234"));
  model_.SetRawLogs(&PointLogMap);
  setModel(&model_);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  horizontalHeader()->setHighlightSections(false);
}

// model_ is a member and is destroyed before the QTableView base, so the view lets go of it first.
CWpGridListWnd::~CWpGridListWnd() { setModel(nullptr); }

void CWpGridListWnd::ShowTrack(krnLine_C* track, int) {
  tooManyAskedFor_ = 0;  // a new selection asks again
  if (!track) {
    ResetLayout();
    return;
  }
  FillRows(track);
}

// Unlike ShowTrack, leaves tooManyAskedFor_ as it is, so refilling an oversized track stays
// silent.
void CWpGridListWnd::RefreshTrack(krnLine_C* track) {
  if (!track) {
    ResetLayout();
    return;
  }
  FillRows(track);
}

// The point-of-interest list and the point-to-row map hold row numbers, so they must go together
// with the rows. Column flags are kept.
void CWpGridListWnd::ResetLayout() {
  model_.Clear();
  filledTrack_ = nullptr;
  poiRows_.clear();
  currentPoi_ = -1;
  rowOfPoint_.clear();
  rowOfPointBuilt_ = false;
}

// Loads the flags from the settings, then adds the columns for which some raw record has data; it
// never hides one. Returns the number shown, or the full count without a track. FillRows needs
// this separate walk when the track is too long for rows to be built.
int CWpGridListWnd::DecideColumns(krnLine_C* track) {
  LoadWpGridListTerms(columnFlags_);
  if (!track) {
    return kPointColumnCount;
  }
  RawColumnSwitches switches;
  if (PointLogMap.GetCount() > 0) {
    for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
      if (const CMTKLog* raw = PointLogMap.Find(p)) {
        switches.Take(*raw);
      }
    }
  }
  int shown = 0;
  for (int c = 0; c < kPointColumnCount; ++c) {
    if (switches.on[c]) {
      columnFlags_[c] = true;
    }
    shown += columnFlags_[c] ? 1 : 0;
  }
  return shown;
}

void CWpGridListWnd::FillRows(krnLine_C* track) {
  WaitCursor wait;
  // showAll_ serves a single fill: it is copied and cleared here, and the next fill goes back to
  // the configured columns.
  const bool showAll = showAll_;
  if (showAll) {
    columnFlags_.assign(kPointColumnCount, true);
    showAll_ = false;
  }
  ResetLayout();
  if (!track) {
    return;
  }
  ProgressWindow progress;
  progress.HideCancel();
  progress.Start();

  int rowTotal = 0;
  // Counting first lets an oversized track be turned away before any rows are allocated, and gives
  // the progress bar its range.
  for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
    rowTotal += IsZeroPoint(p) ? 0 : 1;
  }

  PointGridSettings settings;
  settings.timeZoneBias = GetTimeZoneBias();
  settings.latLongUnit = GetLatLongUnit();
  settings.units = GetUnitSettings();
  settings.units.distanceUnit = GetDistanceUnit();

  if (rowTotal > kMaxPointGridRows) {
    if (!showAll) {
      DecideColumns(track);
    }
    std::vector<int> columns = ShownColumns(columnFlags_);
    std::vector<QString> titles = MakeTitles(columns, settings.units);
    // The headers still appear above an empty grid. filledTrack_ stays null from ResetLayout,
    // since no rows of this track are held.
    model_.Reset({}, std::move(columns), std::move(titles), settings);
    progress.Collapse();
    // Once per selection of the track: the refreshes that follow (an import, a colour edit, the
    // export itself) show it again without asking again.
    if (tooManyAskedFor_ == track->GetId()) {
      return;
    }
    // Recorded before the question and the export callback, so a refresh set off by either finds
    // the track already asked about.
    tooManyAskedFor_ = track->GetId();
    if (ShowMessageBox(LoadUiString(530), MB_YESNO, this) == IDYES && onExportInstead) {
      onExportInstead();
    }
    return;
  }
  progress.SetPosRange(0, rowTotal);

  std::vector<PointGridRow> rows;
  rows.reserve(static_cast<size_t>(rowTotal));
  RawColumnSwitches switches;
  const bool anyRaw = PointLogMap.GetCount() > 0;
  // Distance runs over every point, including those that get no row, and each row takes the
  // difference since the row before. Running totals of 0, 0.3 and 0.8 km give rows of 0, 0.3 and
  // 0.5 km.
  double cumulativeKm = 0;
  double previousRowKm = 0;
  double lastSpeed = 0;
  bool havePreviousSpeed = false;
  GeoPoint previous;
  bool first = true;
  int lastPercent = 0;
  for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
    const GeoPoint pos = p->GetPosition();
    if (!first) {
      cumulativeKm += GeoPointDistanceKm(previous, pos);  // as the line measures its length
    }
    first = false;
    previous = pos;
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
      // A negative speed takes the previous logged one: 12, -1, 15 becomes 12, 12, 15. Negative
      // speeds at the very start stay negative, as -1, -1, 7 does, because the value carried
      // forward is itself negative.
      if (speed < 0 && havePreviousSpeed) {
        speed = lastSpeed;  // the first row has none to take
      }
      lastSpeed = speed;
      havePreviousSpeed = true;
      row.speed = speed;
    } else {
      // Back to the default time, so that the lookup below uses the key RawOf will use for this
      // row.
      time = GpsTime();
    }
    if (anyRaw) {
      if (const CMTKLog* raw = PointLogMap.Find(row.pointId, time)) {
        switches.Take(*raw);
      }
    }
    if (!rows.empty()) {
      row.distanceKm = cumulativeKm - previousRowKm;
      PointGridRow& before = rows.back();
      // The heading points from a row to the next one, so it is filled in when the next row is
      // known. The last row keeps the 0 it was initialised with.
      before.heading = GreatCircleBearing(before.longitude, before.latitude, row.longitude, row.latitude);
    }
    previousRowKm = cumulativeKm;
    if (row.rcr == 'B') {
      // Taken before the row is appended, when the size equals the index the row is about to get.
      poiRows_.push_back(static_cast<int>(rows.size()));
    }
    rows.push_back(row);
    const int r = static_cast<int>(rows.size());
    // The product is widened to 64 bits so that it cannot overflow. Progress moves only when the
    // whole percentage grows: with 250 rows the first update comes at row 3.
    const int percent = static_cast<int>(static_cast<int64_t>(r) * 100 / rowTotal);
    if (percent > lastPercent) {
      lastPercent = percent;
      progress.SetPos(r);
      ProgressWindow::Yield();
    }
  }

  // Same rule as DecideColumns, using the switches gathered while the rows were built instead of
  // walking the chain again.
  if (!showAll) {
    LoadWpGridListTerms(columnFlags_);
    for (int c = 0; c < kPointColumnCount; ++c) {
      if (switches.on[c]) {
        columnFlags_[c] = true;
      }
    }
  }
  std::vector<int> columns = ShownColumns(columnFlags_);
  std::vector<QString> titles = MakeTitles(columns, settings.units);
  // rows, columns and titles are moved from here on, which is why the shown columns are read back
  // from the model below.
  model_.Reset(std::move(rows), std::move(columns), std::move(titles), settings);
  filledTrack_ = track;

  rowHeight_ = fontMetrics().height();
  verticalHeader()->setDefaultSectionSize(rowHeight_ + 4);
  const std::vector<int>& shown = model_.Columns();
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    // These are screen positions: with all columns shown they are UTC, local time, milliseconds
    // and height. The width table, however, is indexed by column number, hence shown[i].
    if (i != 2 && i != 3 && i != 4 && i != 10) {
      resizeColumnToContents(i);  // the wider of the title and the texts
    } else {
      // These keep their set width unless their title or texts need more.
      setColumnWidth(i,
                     std::max({kColumnWidth[shown[i]], horizontalHeader()->sectionSizeHint(i), sizeHintForColumn(i)}));
    }
  }
  progress.Collapse();
}

void CWpGridListWnd::SetHighlightPoi(bool on) {
  model_.SetHighlight(on);
  viewport()->update();
}

// The colour depends on the row and not on the cell, so column 0 can stand for the whole row. A
// row out of range gives an empty value.
QVariant CWpGridListWnd::GetCellBackColor(int row) const {
  if (row < 0 || row >= model_.rowCount() || model_.columnCount() == 0) {
    return QVariant();
  }
  return model_.data(model_.index(row, 0), Qt::BackgroundRole);
}

void CWpGridListWnd::FocusRow(int row) {
  QModelIndex index = model_.index(row, 0);
  setCurrentIndex(index);
  scrollTo(index);
}

// currentPoi_ is an index into poiRows_, not a grid row; -1 means none has been visited since the
// last fill.
void CWpGridListWnd::GoFirstPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  currentPoi_ = 0;
  FocusRow(poiRows_[0]);
}

void CWpGridListWnd::GoLastPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  currentPoi_ = static_cast<int>(poiRows_.size()) - 1;
  FocusRow(poiRows_[currentPoi_]);
}

// From -1 the first step lands on the first point of interest. With poiRows_ of 4 and 9, three
// calls go to row 4, go to row 9 and then stay there.
void CWpGridListWnd::GoNextPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  if (currentPoi_ < static_cast<int>(poiRows_.size()) - 1) {
    ++currentPoi_;
    FocusRow(poiRows_[currentPoi_]);
  }
}

// Does nothing at the first entry or while none has been visited; there is no wrap to the end.
void CWpGridListWnd::GoPrevPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  if (currentPoi_ > 0) {
    --currentPoi_;
    FocusRow(poiRows_[currentPoi_]);
  }
}

// Answers for a DOP column that is currently shown and a point that has both a row and a raw
// record. On false the output is left untouched; a null value pointer just asks whether there is
// one.
bool CWpGridListWnd::GetShownDop(int column, int32_t pointId, double* value) const {
  const std::vector<int>& columns = model_.Columns();
  if ((column != kPtPdop && column != kPtHdop && column != kPtVdop) ||
      std::find(columns.begin(), columns.end(), column) == columns.end()) {
    return false;
  }
  const std::vector<PointGridRow>& rows = model_.Rows();
  // Built on the first request after a fill, which spares fills that never need it. emplace keeps
  // the first row if a point id occurs twice.
  if (!rowOfPointBuilt_) {
    rowOfPoint_.clear();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      rowOfPoint_.emplace(rows[r].pointId, r);
    }
    rowOfPointBuilt_ = true;
  }
  auto it = rowOfPoint_.find(pointId);
  if (it == rowOfPoint_.end()) {
    return false;
  }
  const CMTKLog* raw = model_.RawOf(it->second);
  if (!raw) {
    return false;
  }
  if (value) {
    *value = column == kPtPdop ? raw->GetPdop() : column == kPtHdop ? raw->GetHdop() : raw->GetVdop();
  }
  return true;
}

}  // namespace btd
