#pragma once
// The 27 columns of the point grid, described once: the grid's titles and cells and the CSV file's
// header and values all read the one table. The rows are plain values made from a track in one walk;
// the texts are made from a row when asked.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/DisplayClock.h"
#include "base/GeoPoint.h"
#include "base/PtrList.h"
#include "base/UnitSettings.h"

namespace btd {

class CMTKLog;
class RawLogMap;
class krnLine_C;
class krnWayPoint_C;

// The column flags by number; kPointColumnOrder gives the display order.
enum PointColumn : int {
  kPtIndex = 0,
  kPtUtc = 1,
  kPtLocalTime = 2,
  kPtRcr = 3,
  kPtMillisecond = 4,
  kPtSpeed = 5,
  kPtDistance = 6,
  kPtValid = 7,
  kPtLatitude = 8,
  kPtNorthSouth = 9,
  kPtLongitude = 10,
  kPtEastWest = 11,
  kPtHeight = 12,
  kPtHeading = 13,
  kPtGSensorX = 14,
  kPtGSensorY = 15,
  kPtGSensorZ = 16,
  kPtPdop = 17,
  kPtHdop = 18,
  kPtVdop = 19,
  kPtDsta = 20,
  kPtDage = 21,
  kPtNsat = 22,
  kPtSid = 23,
  kPtElevation = 24,
  kPtAzimuth = 25,
  kPtSnr = 26,
  kPointColumnCount = 27
};
extern const int kPointColumnOrder[kPointColumnCount];

// What one row keeps of its point; the texts are made from it on demand.
struct PointGridRow {
  double latitude;
  double longitude;
  double altitude;
  double speed;       // km/h of the GPS log (the grid replaces a negative one by the previous row's)
  double heading;     // bearing between this row's point and its neighbour, 0 at the end
  double distanceKm;  // along the track from the previous row's point, 0 for the first
  uint64_t ticks;     // GPS time, when kHasLog
  int32_t pointId;    // the raw record is looked up by it when a cell asks
  uint16_t fixMode;
  char rcr;  // the record-reason letter, 0 for none
  uint8_t flags;
  enum : uint8_t { kHasLog = 1 };
};

// The GPS time of a row's log, by which its raw record is looked up; zero for a row without a log.
GpsTime RowLogTime(const PointGridRow& row);
// The raw record of a row's point, looked up by its id and time; none when the map has none.
const CMTKLog* FindRowRaw(const RawLogMap& logs, const PointGridRow& row);

// The raw fields that switch optional columns on.
struct RawColumnSwitches {
  bool on[kPointColumnCount] = {};
  void Take(const CMTKLog& raw);
  // Switches on the columns of the bits (bit n for column n), as RawColumnBits gives them.
  void TakeBits(uint32_t bits);
};
static_assert(kPointColumnCount <= 32, "a column's bit fits in 32 bits");
// The raw columns the record has a value for, bit n for column n.
uint32_t RawColumnBits(const CMTKLog& raw);

// The settings the texts depend on, read once per fill or file.
struct PointGridSettings {
  DisplayClock clock;   // local time of the Options' display zone
  int latLongUnit = 0;  // 0 degrees-minutes-seconds, else decimal degrees
  UnitSettings units;
};

std::u16string FormatGridCoordinate(double degrees, bool latitude, int latLongUnit);
std::u16string FormatFixMode(int fixMode);
// The letter of an RCR value as the point keeps it (exactly one bit), 0 for any other value.
char RcrLetter(int value);

// Where a text goes: a grid cell, or a field of the CSV file (plain numbers, date and time as two
// fields).
enum class PointTextUse { kGridCell, kCsvField };

// The unit a column's title and CSV header name.
enum class PointUnitKind { kNone, kHeight, kSpeed, kLength };

struct PointCellArgs {
  const PointGridRow& row;
  int index;           // the row's place, from 0
  const CMTKLog* raw;  // the point's raw record; none for a grid row without one
  const PointGridSettings& settings;
  PointTextUse use;
};

struct PointColumnInfo {
  PointColumn column;
  unsigned titleId;           // string id of the grid title; 0 when titleText is the whole title
  const char16_t* titleText;  // appended to the string (or the whole title)
  PointUnitKind unit;         // named in parentheses after the title and in the CSV header
  const char16_t* csvHeader;  // the CSV header field(s), "%s" standing for the unit
  bool readsRaw;              // the text comes from the raw record
  // Appends the text, in Latin-1 (it is ASCII but for the grid's degree sign).
  void (*format)(std::string& out, const PointCellArgs& args);
};

// The table entry of a column flag (0 .. kPointColumnCount - 1).
const PointColumnInfo& PointColumnOf(int column);

// The text of a row's column.
std::u16string PointColumnText(int column, const PointCellArgs& args);
// The same appended to out in Latin-1, for writers that need no wide text.
void AppendPointColumnText(std::string& out, int column, const PointCellArgs& args);
// The grid title of a column; text loads a string by id.
std::u16string PointColumnTitle(int column, const UnitSettings& units,
                                const std::function<std::u16string(unsigned id)>& text);
// The CSV header field(s) of a column, without the trailing comma.
std::u16string PointColumnCsvHeader(int column, const UnitSettings& units);

// The shown columns of a set of flags, in display order.
std::vector<int> ShownPointColumns(const std::vector<bool>& flags);

// The rows of the grid for a track: points without a position have none; the distance is measured
// along every point, the heading points at the next row, and a negative speed takes the previous
// row's. rcrRows gets the rows of button presses ('B'), switches what the raw records switch on.
// progress (row, total) follows the walk.
struct PointGridFill {
  std::vector<PointGridRow> rows;
  std::vector<int> buttonRows;
  RawColumnSwitches switches;
};
// Points of the track that get a row.
int CountPointGridRows(const krnLine_C* track);
PointGridFill BuildPointGridRows(const krnLine_C* track, const RawLogMap& logs,
                                 const std::function<void(int row, int total)>& progress = {});

// The rows of the CSV file for a list of points (krnWayPoint_C*), one by one as the file is written:
// one per point, speed 0 without a log. Their headings and distances are SetRowLegs's.
class PointCsvRowWalk {
 public:
  explicit PointCsvRowWalk(const PtrList& points);
  // The next point's row; false after the last.
  bool Next(PointGridRow* row);

 private:
  const PtrListNode* node_;
};

// Sets the heading (to the next row's point, 0 for the last) and the distance (from the previous
// row's point, 0 for the first) of rows that follow each other in a track. A track's rows may come in
// pieces: before and after are the rows just outside this one, if any. Each point's trigonometry is
// worked out once, for the heading from it and the distance to it; what is not asked for stays 0.
void SetRowLegs(PointGridRow* rows, size_t count, const PointGridRow* before, const PointGridRow* after, bool heading,
                bool distance);

}  // namespace btd
