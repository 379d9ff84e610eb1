/*
 * Tests the point grid from its text helpers up to the widget. Formatter tests call the free
 * functions with tables of inputs; the other tests build tracks in a temporary project, attach raw
 * log records to single points through PointLogMap, call ShowTrack and read back headers, cell
 * texts, colours and focus. The columns shown are the stored set plus those that the track's raw
 * records fill, so the tests save terms or attach records before the fill. Unit and time zone
 * settings are process-wide and are also set before the fill that uses them.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QTest>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {
namespace {

using testing::N;
using testing::PointSpec;
using testing::UtcTime;

// Gives each test English strings, a settings root of its own and an open project. The string
// manager is a singleton, so TearDown empties it; otherwise the loaded tables would still be there
// for the next test in the process.
class PointGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }

  // Fills once with another track first: what one fill decides must not carry over to the next.
  void UseStoredColumns(CWpGridListWnd& grid) {
    // The position is non-zero on purpose: a point with a zero coordinate gets no row, and the
    // warm-up fill is meant to be an ordinary one.
    PointSpec p{1, 1};
    p.time = UtcTime(2021, 1, 1, 0, 0, 0);
    grid.ShowTrack(testing::MakeTrack(fx_, u"warm-up", {p}));
  }

  // The column is a kPt field id, not a visible position. SID sits at position 22 when all 27
  // columns are shown and at 14 in the 15-column case further down, and kPtSid finds it in both.
  std::string Text(CWpGridListWnd& grid, int row, int column) { return N(grid.Model()->CellText(row, column)); }

  // Collects the titles in visible order, so comparing the result checks which columns are shown,
  // how many there are and their sequence in one step.
  std::vector<std::string> Headers(CWpGridListWnd& grid) {
    std::vector<std::string> h;
    for (int c = 0; c < grid.Model()->columnCount(); ++c) {
      h.push_back(N(grid.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    }
    return h;
  }

  // Declared before fx_, so the temporary settings exist before the project fixture is built and
  // outlive it at destruction.
  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
};

// Unit 1 is signed decimal degrees with six places; unit 0 is degrees, minutes and whole seconds
// with the sign turned into a hemisphere letter. For -33.8688 the fraction gives 52.128 minutes,
// and 0.128 minutes is 7.68 seconds, shown as 8 with a leading blank. The latitude flag picks N/S
// or E/W.
TEST(PointGridFormat, Coordinates) {
  struct Case {
    double degrees;
    bool latitude;
    int unit;
    const char16_t* text;
  } cases[] = {
      {25.5, true, 1, u"25.500000\u00b0"},         {25.5, true, 0, u"25\u00b030' 0\"N"},
      {-8.25, false, 1, u"-8.250000\u00b0"},       {-8.25, false, 0, u"8\u00b015' 0\"W"},
      {-33.8688, true, 0, u"33\u00b052' 8\"S"},    {151.209295, false, 0, u"151\u00b012'33\"E"},
      {151.209295, false, 1, u"151.209295\u00b0"}, {0.5, true, 0, u"0\u00b030' 0\"N"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N(std::u16string(c.text)), N(FormatGridCoordinate(c.degrees, c.latitude, c.unit))) << c.degrees;
  }
}

// Seconds and minutes that round up carry: the grid never shows 60 seconds or 60 minutes.
TEST(PointGridFormat, CoordinatesJustUnderAWholeMinuteOrDegreeCarry) {
  // Rounding has to happen before the value is split, or be carried afterwards. 9 degrees 59'
  // 59.7" rounds to 60 seconds, which makes 60 minutes, which makes 10 degrees 0' 0". The 59.4
  // second row is the counterpart that must not carry, and the decimal rows show that unit 1 keeps
  // the unrounded second: 59.6 seconds stays 12.583222.
  struct Case {
    double degrees;
    bool latitude;
    int unit;
    const char16_t* text;
  } cases[] = {
      {9.9999999, false, 0, u"10\u00b0 0' 0\"E"},
      {9 + 59 / 60.0 + 59.7 / 3600, false, 0, u"10\u00b0 0' 0\"E"},
      {12 + 34 / 60.0 + 59.6 / 3600, true, 0, u"12\u00b035' 0\"N"},
      {12 + 34 / 60.0 + 59.4 / 3600, true, 0, u"12\u00b034'59\"N"},
      {-(45 + 59 / 60.0 + 59.9 / 3600), true, 0, u"46\u00b0 0' 0\"S"},
      {179.99999999, false, 0, u"180\u00b0 0' 0\"E"},
      {9.9999999, false, 1, u"10.000000\u00b0"},
      {12 + 34 / 60.0 + 59.6 / 3600, true, 1, u"12.583222\u00b0"},
      {-(45 + 59 / 60.0 + 59.9 / 3600), true, 1, u"-45.999972\u00b0"},
  };
  for (const Case& c : cases) {
    const std::string text = N(FormatGridCoordinate(c.degrees, c.latitude, c.unit));
    EXPECT_EQ(N(std::u16string(c.text)), text) << c.degrees;
    // A plain search for "60" is enough because no expected text holds those digits in another
    // role. A new case such as 60 degrees would trip it.
    EXPECT_EQ(std::string::npos, text.find("60")) << text;
  }
}

// Modes are compared as whole values, not as bit flags: 5 and 6 have names of their own although
// they overlap 4, and 3 is not read as a combination but falls through to "No Fix", as 0 does.
TEST(PointGridFormat, FixModesAndRcrLetters) {
  const std::pair<int, const char*> fixes[] = {
      {2, "SPS"},
      {4, "DGPS"},
      {5, "2D-Fix"},
      {6, "3D-Fix"},
      {8, "PPS"},
      {16, "RTK"},
      {32, "FRTK"},
      {64, "Estimated (dead reckoning)"},
      {128, "Manual Input Mode"},
      {256, "Simulator"},
      {0, "No Fix"},
      {3, "No Fix"},
  };
  for (const auto& f : fixes) {
    EXPECT_EQ(f.second, N(FormatFixMode(f.first))) << f.first;
  }
  // Here too only single values count. 3 is 1 and 2 together and yields the zero character, which
  // the grid shows as an empty RCR cell; 128 has a fix mode text but no letter.
  const std::pair<int, char> letters[] = {{1, 'T'},  {2, 'S'},  {4, 'D'}, {8, 'B'}, {16, 'R'},
                                          {32, 'N'}, {64, 'M'}, {0, 0},   {3, 0},   {128, 0}};
  for (const auto& l : letters) {
    EXPECT_EQ(l.second, RcrLetter(l.first)) << l.first;
  }
}

// Shows five points that differ in what they lack (time, log, raw record, usable height or speed)
// with every column on, then compares single cells. The points are first gathered into a vector,
// so that raw records can be attached and distances recomputed by row number.
TEST_F(PointGridTest, CellsOfProjectPointsAndRawRecords) {
  // The bias is minutes to subtract from UTC, so -120 turns 10:15:30 into 12:15:30 in the local
  // column.
  SetTimeZoneBias(-120);
  SetLatLongUnit(1);
  SetDistanceUnit(0);
  // The last two numbers of a spec are the RCR value and the fix mode. In row 0 they are 8 and 6,
  // giving the letter B and "3D-Fix"; in row 1 they are 3 and 2, giving no letter and "SPS".
  std::vector<PointSpec> specs(5);
  specs[0] = {8.0, 47.0, 412.7, UtcTime(2022, 8, 25, 10, 15, 30, 250), 5.5, 8, 6};
  specs[1] = {8.001, 47.0, -5000, UtcTime(2022, 8, 25, 10, 15, 31, 0), -1, 3, 2};  // speed < 0: the previous one
  specs[2] = {8.002, 47.001, 12345, UtcTime(2022, 8, 25, 10, 15, 32, 0), 123.4567, 1, 0};
  // A default GpsTime stands for no time, so the UTC cell of row 3 has to be empty instead of
  // showing the epoch.
  specs[3] = {8.003, 47.002, 7, GpsTime(), 0, 64, 5};
  specs[3].withLog = false;
  specs[4] = {-8.25, 25.5, 20, UtcTime(2022, 8, 25, 10, 15, 34, 0), 1, 0, 256};
  krnLine_C* line = testing::MakeTrack(fx_, u"T", specs);
  std::vector<krnWayPoint_C*> points;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    points.push_back(p);
  }
  ASSERT_EQ(5u, points.size());

  // DOP values are stored as hundredths and shown with one decimal: 123 becomes 1.2, 250 becomes
  // 2.5, and 99 rounds up to 1.0.
  CMTKLog raw;
  raw.SetPdop(123);
  raw.SetHdop(250);
  raw.SetVdop(99);
  raw.SetNsat(0x0A02);  // 10 in use, 2 in view
  raw.SetDsta(17);
  raw.SetDage(2.5f);
  // One unit of acceleration is 256 counts, so 256, -128 and 0 read as 1.0000, -0.5000 and 0.0000.
  raw.SetGSensorX(256);
  raw.SetGSensorY(-128);
  raw.SetGSensorZ(0);
  // Differs from the 250 ms in the point's own time on purpose. Row 0 must show 250, which proves
  // that the raw millisecond is used only when the point has no GPS log.
  raw.SetMillisecond(777);
  raw.ReserveSatellites(2);
  // The flag is stored in the same value as the satellite number. It comes out as a "#" before the
  // entry in all four satellite columns, while the number itself is masked back to 7 and padded to
  // "07".
  raw.SetSatId(0, 7 | CMTKLog::kSatUsedInFix);
  raw.SetSatElevation(0, 45);
  raw.SetSatAzimuth(0, 120);
  raw.SetSatSnr(0, 38);
  raw.SetSatId(1, 12);
  raw.SetSatElevation(1, 10);
  raw.SetSatAzimuth(1, 300);
  raw.SetSatSnr(1, 22);
  CWpGridListWnd grid;
  ASSERT_TRUE(grid.PointLogMap.Attach(points[0], raw));
  CMTKLog other;
  other.SetMillisecond(42);
  ASSERT_TRUE(grid.PointLogMap.Attach(points[3], other));  // no GPS log: the raw millisecond

  // Saved before ShowTrack because the stored set is read when the grid is filled; the default set
  // would leave most of the raw fields without a column.
  ASSERT_TRUE(SaveWpGridListTerms(std::vector<bool>(kWpGridListTermCount, true)));  // every column
  grid.ShowTrack(line);
  ASSERT_EQ(27, grid.Model()->columnCount());
  ASSERT_EQ(5, grid.Model()->rowCount());
  const std::vector<std::string> expected = {
      "Index",       "RCR",         "UTC",       "Local Time", "millisecond", "Valid",       "Latitude",
      "N/S",         "Longitude",   "E/W",       "Height(m)",  "Speed(km/h)", "Heading",     "G-sensor(X)",
      "G-sensor(Y)", "G-sensor(Z)", "DSTA",      "DAGE",       "PDOP",        "HDOP",        "VDOP",
      "NSAT",        "SID",         "Elevation", "Azimuth",    "SNR",         "Distance(m)",
  };
  EXPECT_EQ(expected, Headers(grid));

  // Numbers are padded to a minimum width, five for the index, four for the height and three for
  // the millisecond, and longer ones are not cut: 12345 stays whole. Heights lose their fraction
  // (412.7 gives 412), while speeds are rounded to three places (123.4567 gives 123.457). A height
  // of -5000 reads as "-". Row 3 has a record without a PDOP and shows "0.0", unlike row 1, which
  // has no record and stays blank.
  struct Case {
    int row;
    int column;
    const char16_t* text;
  } cases[] = {
      {0, kPtIndex, u"    1"},
      {0, kPtRcr, u"B"},
      {1, kPtRcr, u""},
      {2, kPtRcr, u"T"},
      {3, kPtRcr, u"M"},
      {0, kPtUtc, u"2022/08/25 10:15:30"},
      {0, kPtLocalTime, u"2022/08/25 12:15:30"},
      {3, kPtUtc, u""},
      {0, kPtMillisecond, u"250"},
      {1, kPtMillisecond, u"  0"},
      {3, kPtMillisecond, u" 42"},
      {2, kPtMillisecond, u"  0"},
      {0, kPtValid, u"3D-Fix"},
      {1, kPtValid, u"SPS"},
      {2, kPtValid, u"No Fix"},
      {3, kPtValid, u"2D-Fix"},
      {4, kPtValid, u"Simulator"},
      {4, kPtLatitude, u"25.500000\u00b0"},
      {4, kPtNorthSouth, u"N"},
      {4, kPtLongitude, u"-8.250000\u00b0"},
      {4, kPtEastWest, u"W"},
      {0, kPtEastWest, u"E"},
      {0, kPtHeight, u" 412"},
      {1, kPtHeight, u"-"},
      {2, kPtHeight, u"12345"},
      {3, kPtHeight, u"   7"},
      {0, kPtSpeed, u"  5.500"},
      {1, kPtSpeed, u"  5.500"},
      {2, kPtSpeed, u"123.457"},
      {3, kPtSpeed, u""},
      {4, kPtHeading, u"0.000000"},
      {0, kPtGSensorX, u"1.0000"},
      {0, kPtGSensorY, u"-0.5000"},
      {0, kPtGSensorZ, u"0.0000"},
      {0, kPtDsta, u"17"},
      {0, kPtDage, u"2.500"},
      {0, kPtPdop, u"1.2"},
      {0, kPtHdop, u"2.5"},
      {0, kPtVdop, u"1.0"},
      {0, kPtNsat, u"10"},
      {0, kPtSid, u"#07;12"},
      {0, kPtElevation, u"#-45;-10"},
      {0, kPtAzimuth, u"#-120;-300"},
      {0, kPtSnr, u"#-38;-22"},
      {0, kPtDistance, u"0.00"},
      // A point without a raw record shows no raw fields, not the previous point's.
      {1, kPtPdop, u""},
      {1, kPtNsat, u""},
      {1, kPtSid, u""},
      {1, kPtGSensorX, u""},
      {1, kPtDsta, u""},
      {3, kPtPdop, u"0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N(std::u16string(c.text)), Text(grid, c.row, c.column)) << "row " << c.row << " column " << c.column;
  }
  // Heading and distance: bearing to the next point, distance from the previous one along the track.
  // Due east along 47 N: the great circle starts 0.000366 degrees north of east.
  EXPECT_EQ("89.999634", Text(grid, 0, kPtHeading));
  // GetDistanceTo counts kilometres along the track, so the difference of two neighbours times
  // 1000 is the step in metres. The cell has two decimals and can be off by 0.005 from rounding
  // alone; 0.006 leaves a little room for floating point noise.
  for (int r = 1; r < 5; ++r) {
    const double metres = (line->GetDistanceTo(points[r]) - line->GetDistanceTo(points[r - 1])) * 1000;
    EXPECT_NEAR(metres, ParseDouble(Text(grid, r, kPtDistance).c_str()), 0.006) << r;
  }

  // Imperial units and degrees-minutes-seconds.
  SetDistanceUnit(1);
  SetLatLongUnit(0);
  // The texts are checked after a new fill, which also rebuilds the titles with the new units. 5.5
  // km/h divided by 1.609344 is 3.4175, shown as 3.418.
  grid.ShowTrack(line);
  EXPECT_EQ("25\u00b030' 0\"N", Text(grid, 4, kPtLatitude));
  EXPECT_EQ("8\u00b015' 0\"W", Text(grid, 4, kPtLongitude));
  EXPECT_EQ("1354", Text(grid, 0, kPtHeight));  // 412.7 m in whole feet
  EXPECT_EQ("  3.418", Text(grid, 0, kPtSpeed));
  const std::vector<std::string> headers = Headers(grid);
  EXPECT_NE(headers.end(), std::find(headers.begin(), headers.end(), "Height(ft)"));
  EXPECT_NE(headers.end(), std::find(headers.begin(), headers.end(), "Speed(mph)"));
}

// Without any raw record a track gets just the default set, on the first fill of a fresh grid as
// well as on the second. DecideColumns asked directly must agree with what the fill has built.
TEST_F(PointGridTest, NmeaStyleTrackShowsTheTwelveDefaultColumns) {
  CWpGridListWnd grid;
  // Attached before the first fill so that it sees the model change from empty to filled. Its
  // failures are only counted, so each test that uses it has to check the count at the end.
  testing::ModelCheck check(grid.Model());
  std::vector<PointSpec> specs;
  for (int i = 0; i < 20; ++i) {
    specs.push_back({8 + i * 0.001, 47, 400, UtcTime(2022, 1, 1, 8, 0, i)});
  }
  krnLine_C* line = testing::MakeTrack(fx_, u"nmea", specs);
  grid.ShowTrack(line);
  EXPECT_EQ(12, grid.Model()->columnCount());  // the run's first fill as every other
  grid.ShowTrack(line);
  const std::vector<std::string> expected = {"Index",       "RCR",   "UTC",       "Local Time",
                                             "millisecond", "Valid", "Latitude",  "N/S",
                                             "Longitude",   "E/W",   "Height(m)", "Speed(km/h)"};
  EXPECT_EQ(expected, Headers(grid));
  EXPECT_EQ(20, grid.Model()->rowCount());
  EXPECT_EQ(12, grid.DecideColumns(line));
  EXPECT_EQ(0, check.Failures());
}

// Right after an import and every time the track is clicked again: the stored columns and those its
// own fields fill, never more on the first showing of a run.
TEST_F(PointGridTest, ATrackShowsTheSameColumnsEveryTime) {
  // Both tracks are made from the same points, so a difference in their columns can come only from
  // the raw records attached to one of them.
  std::vector<PointSpec> specs;
  for (int i = 0; i < 4; ++i) {
    specs.push_back({8 + i * 0.001, 47, 400, UtcTime(2022, 1, 1, 8, 0, i)});
  }
  krnLine_C* imported = testing::MakeTrack(fx_, u"imported", specs);
  krnLine_C* other = testing::MakeTrack(fx_, u"other", specs);
  CWpGridListWnd grid;
  CMTKLog raw;
  raw.SetHeading(45);  // the dump has headings, nothing else optional
  for (krnWayPoint_C* p = imported->GetFirstWaypoint(); p; p = p->GetNext()) {
    grid.PointLogMap.Attach(p, raw);
  }
  const std::vector<std::string> stored = {"Index",    "RCR", "UTC",       "Local Time", "millisecond", "Valid",
                                           "Latitude", "N/S", "Longitude", "E/W",        "Height(m)",   "Speed(km/h)"};
  std::vector<std::string> withHeading = stored;
  withHeading.push_back("Heading");

  grid.ShowTrack(imported);  // the first fill of the run, as after the import
  EXPECT_EQ(withHeading, Headers(grid));
  // A track without raw records in between must make the Heading column disappear again; a grid
  // that only ever added columns would fail here.
  grid.ShowTrack(other);
  EXPECT_EQ(stored, Headers(grid));
  grid.ShowTrack(imported);  // clicked again
  EXPECT_EQ(withHeading, Headers(grid));
  // A refresh runs through the same choice of columns as a click and may not fall back to the
  // stored set.
  grid.RefreshTrack(imported);
  EXPECT_EQ(withHeading, Headers(grid));
}

// Optional fields with a value add their columns to the twelve stored ones: Heading, HDOP and NSAT
// make 15. They are placed in field order, hence positions 12 to 14.
TEST_F(PointGridTest, RawDataSwitchesOptionalColumnsOn) {
  CWpGridListWnd grid;
  UseStoredColumns(grid);
  std::vector<PointSpec> specs;
  for (int i = 0; i < 3; ++i) {
    specs.push_back({8 + i * 0.001, 47, 400, UtcTime(2022, 1, 1, 8, 0, i)});
  }
  krnLine_C* line = testing::MakeTrack(fx_, u"dump", specs);
  CMTKLog raw;
  raw.SetHdop(120);
  raw.SetHeading(90);
  raw.SetNsat(0x0500);
  raw.ReserveSatellites(1);  // satellites never switch their columns on
  raw.SetSatId(0, 3);
  // Only the last point gets a record. One record anywhere in the track is enough to switch a
  // column on, and the rows without one stay blank in it.
  grid.PointLogMap.Attach(line->GetLastWaypoint(), raw);
  EXPECT_EQ(15, grid.DecideColumns(line));
  grid.ShowTrack(line);
  std::vector<std::string> headers = Headers(grid);
  ASSERT_EQ(15u, headers.size());
  EXPECT_EQ("Heading", headers[12]);
  EXPECT_EQ("HDOP", headers[13]);
  EXPECT_EQ("NSAT", headers[14]);
  EXPECT_EQ("1.2", Text(grid, 2, kPtHdop));
  EXPECT_EQ("", Text(grid, 0, kPtHdop));

  // The stored set counts too.
  std::vector<bool> terms(kWpGridListTermCount);
  // Loaded first and then changed in two places, so the other stored choices remain as they are
  // when the set is saved back.
  LoadWpGridListTerms(terms);
  terms[kPtSid] = true;
  terms[kPtRcr] = false;
  ASSERT_TRUE(SaveWpGridListTerms(terms));
  grid.ShowTrack(line);
  headers = Headers(grid);
  // The count alone proves nothing here: the stored set loses RCR and gains SID, so it is still 12
  // plus 3. The titles checked next show the exchange.
  EXPECT_EQ(15u, headers.size());
  EXPECT_EQ("UTC", headers[1]);
  EXPECT_EQ("SID", headers.back());
  // No "#" this time, because the satellite was stored without the used-in-fix flag.
  EXPECT_EQ("03", Text(grid, 2, kPtSid));
}

// Raw records are kept outside the project, so one can outlive its point. If the lookup went by id
// alone, the new point would inherit the PDOP of the deleted one and a thirteenth column would
// appear.
TEST_F(PointGridTest, ARecordOfADeadPointIsNotShownByItsSuccessor) {
  CWpGridListWnd grid;
  UseStoredColumns(grid);
  PointSpec p{8, 47, 400, UtcTime(2022, 1, 1, 8, 0, 0)};
  krnLine_C* first = testing::MakeTrack(fx_, u"first", {p});
  CMTKLog raw;
  raw.SetPdop(300);
  grid.PointLogMap.Attach(first->GetFirstWaypoint(), raw);
  // Read before the delete, since the waypoint may not be used once its track is gone.
  const int32_t id = first->GetFirstWaypoint()->GetId();
  ASSERT_TRUE(first->Delete(true));
  p.time = UtcTime(2022, 1, 2, 8, 0, 0);
  krnLine_C* second = testing::MakeTrack(fx_, u"second", {p});
  // A precondition, not the subject of the test: without a reused id the checks below would pass
  // for the wrong reason.
  ASSERT_EQ(id, second->GetFirstWaypoint()->GetId());  // the id is reused
  grid.ShowTrack(second);
  EXPECT_EQ(12, grid.Model()->columnCount());
  EXPECT_EQ(nullptr, grid.PointLogMap.Find(second->GetFirstWaypoint()));
}

// A point counts as having no position when either coordinate is exactly zero, not only when both
// are. The heights 1 to 5 serve as labels that tell which points survived.
TEST_F(PointGridTest, PointsWithoutAPositionHaveNoRow) {
  CWpGridListWnd grid;
  std::vector<PointSpec> specs = {
      {8.0, 47.0, 1, UtcTime(2022, 1, 1, 8, 0, 0)}, {0.0, 47.0, 2, UtcTime(2022, 1, 1, 8, 0, 1)},
      {8.0, 0.0, 3, UtcTime(2022, 1, 1, 8, 0, 2)},  {8.2, 47.2, 4, UtcTime(2022, 1, 1, 8, 0, 3)},
      {0.0, 0.0, 5, UtcTime(2022, 1, 1, 8, 0, 4)},
  };
  krnLine_C* line = testing::MakeTrack(fx_, u"gaps", specs);
  grid.ShowTrack(line);
  ASSERT_EQ(2, grid.Model()->rowCount());
  EXPECT_EQ("   1", Text(grid, 0, kPtHeight));
  EXPECT_EQ("   4", Text(grid, 1, kPtHeight));
  // The index numbers the rows shown, not the points of the track: the fourth point is the second
  // row and reads 2.
  EXPECT_EQ("    2", Text(grid, 1, kPtIndex));
}

// A POI is a row whose RCR letter is B. CurrentPoi is a position in PoiRows, with -1 for none, so
// 0 means grid row 2 and 1 means row 5 here.
TEST_F(PointGridTest, PoiRowsNavigationAndBackgrounds) {
  CWpGridListWnd grid;
  UseStoredColumns(grid);
  std::vector<PointSpec> specs;
  for (int i = 0; i < 8; ++i) {
    PointSpec s{8 + i * 0.001, 47, 400, UtcTime(2022, 1, 1, 8, 0, i)};
    // The temperature field of the spec carries the RCR value: 8 gives the letter B, 1 gives T.
    s.temperature = (i == 2 || i == 5) ? 8 : 1;
    specs.push_back(s);
  }
  specs[0].speed = -3;  // no previous row: a negative speed stays
  krnLine_C* line = testing::MakeTrack(fx_, u"pois", specs);
  grid.ShowTrack(line);
  EXPECT_EQ((std::vector<int>{2, 5}), grid.PoiRows());
  EXPECT_EQ(-1, grid.CurrentPoi());

  EXPECT_FALSE(grid.GetCellBackColor(2).isValid());
  EXPECT_EQ(QColor(0, 215, 255), grid.GetCellBackColor(0).value<QColor>());  // "Speed" reads negative
  grid.SetHighlightPoi(true);
  EXPECT_EQ(QColor(255, 215, 0), grid.GetCellBackColor(2).value<QColor>());
  // Asked through the model at a column picked at random, since the colour belongs to the whole
  // row and must reach the view by the background role as well.
  EXPECT_EQ(QColor(255, 215, 0), grid.Model()->index(5, 7).data(Qt::BackgroundRole).value<QColor>());
  EXPECT_FALSE(grid.GetCellBackColor(3).isValid());
  grid.SetHighlightPoi(false);
  EXPECT_FALSE(grid.GetCellBackColor(2).isValid());

  // With no current POI there is nothing to step back from, so the position stays at -1 and does
  // not jump to an end of the list.
  grid.GoPrevPoi();
  EXPECT_EQ(-1, grid.CurrentPoi());
  grid.GoNextPoi();
  EXPECT_EQ(0, grid.CurrentPoi());
  EXPECT_EQ(2, grid.currentIndex().row());
  // Two steps from the first POI, although only one more exists: the second call must stop at the
  // last one and not wrap around.
  grid.GoNextPoi();
  grid.GoNextPoi();
  EXPECT_EQ(1, grid.CurrentPoi());
  EXPECT_EQ(5, grid.currentIndex().row());
  grid.GoPrevPoi();
  EXPECT_EQ(0, grid.CurrentPoi());
  grid.GoLastPoi();
  EXPECT_EQ(1, grid.CurrentPoi());
  grid.GoFirstPoi();
  EXPECT_EQ(0, grid.CurrentPoi());
  EXPECT_EQ(2, grid.currentIndex().row());

  // A track without "B" rows leaves the focus alone.
  std::vector<PointSpec> plain = {{9, 48, 1, UtcTime(2022, 1, 1, 9, 0, 0)}, {9.1, 48, 1, UtcTime(2022, 1, 1, 9, 0, 1)}};
  grid.ShowTrack(testing::MakeTrack(fx_, u"plain", plain));
  // Focus is put on the second row first, so that a jump to row 0 by one of the three calls would
  // be noticed.
  grid.setCurrentIndex(grid.Model()->index(1, 0));
  grid.GoNextPoi();
  grid.GoFirstPoi();
  grid.GoLastPoi();
  EXPECT_EQ(-1, grid.CurrentPoi());
  EXPECT_EQ(1, grid.currentIndex().row());
}

// The limit of 500000 rows is inclusive. One point more and the grid asks whether to export
// instead, keeps its header and shows no rows whatever the answer is; only a yes calls
// onExportInstead.
TEST_F(PointGridTest, TooManyPointsAskAndShowNoRows) {
  testing::ScriptedPrompter prompter;
  CWpGridListWnd grid;
  UseStoredColumns(grid);
  krnLine_C* line = CreateLine(fx_.project(), u"huge", fx_.lineType(), nullptr, nullptr);
  // Steps of a millionth of a degree move the longitude by only half a degree in total, from 8 to
  // 8.5, so no point is dropped for a zero coordinate and the row count equals the point count.
  for (int i = 0; i < kMaxPointGridRows + 1; ++i) {
    krnLine_C::AddWaypoint(fx_.project(), line, GridPoint(), GeoPoint(8 + i * 1e-6, 47, 400), nullptr, nullptr, 0, 0, 0,
                           0, -6, 0, 0, 0);
  }
  int exports = 0;
  grid.onExportInstead = [&] { ++exports; };
  const std::u16string question = u"There are too many waypoints to display. Do you want to export the file directly? ";
  // The answer is queued before ShowTrack because the question is asked, and has to be answered,
  // inside that call.
  prompter.AnswerMessage(IDNO, question);
  grid.ShowTrack(line);
  ASSERT_EQ(1u, prompter.messages.size());
  EXPECT_EQ(static_cast<unsigned>(MB_YESNO), prompter.messages[0].style);
  EXPECT_EQ(0, grid.Model()->rowCount());
  EXPECT_EQ(12, grid.Model()->columnCount());  // the header is built
  EXPECT_EQ(0, exports);
  // Refreshes of the same selection show the header again without asking again.
  grid.RefreshTrack(line);
  grid.RefreshTrack(line);
  EXPECT_EQ(1u, prompter.messages.size());
  EXPECT_EQ(12, grid.Model()->columnCount());

  // Choosing the track again is a new request, so it asks again. The refresh that follows must not
  // repeat the export the user has already accepted.
  prompter.AnswerMessage(IDYES, question);
  grid.ShowTrack(line);
  EXPECT_EQ(0, grid.Model()->rowCount());
  EXPECT_EQ(1, exports);
  grid.RefreshTrack(line);
  EXPECT_EQ(1, exports);

  // One point fewer is shown.
  line->GetLastWaypoint()->Delete();
  // Now exactly at the limit: all rows appear, and the message count stays at the two questions
  // asked before.
  grid.ShowTrack(line);
  EXPECT_EQ(kMaxPointGridRows, grid.Model()->rowCount());
  EXPECT_EQ("500000", Text(grid, kMaxPointGridRows - 1, kPtIndex));
  EXPECT_EQ(2u, prompter.messages.size());
}

// Takes the model through the changes that most easily break its row and column signals: a fill
// with an extra PDOP column, a refill with highlighting on, a clear, another fill and a layout
// reset.
TEST_F(PointGridTest, ModelTesterWatchesFillsAndClears) {
  CWpGridListWnd grid;
  testing::ModelCheck check(grid.Model());
  std::vector<PointSpec> specs;
  for (int i = 0; i < 50; ++i) {
    PointSpec s{8 + i * 0.001, 47, 400, UtcTime(2022, 1, 1, 8, 0, i)};
    s.temperature = i % 10 == 0 ? 8 : 0;
    specs.push_back(s);
  }
  krnLine_C* line = testing::MakeTrack(fx_, u"t", specs);
  CMTKLog raw;
  raw.SetPdop(150);
  grid.PointLogMap.Attach(line->GetFirstWaypoint(), raw);
  grid.ShowTrack(line);
  grid.SetHighlightPoi(true);
  grid.ShowTrack(line);
  // A null track is the way to clear the grid; it leaves no rows.
  grid.ShowTrack(nullptr);
  EXPECT_EQ(0, grid.Model()->rowCount());
  grid.ShowTrack(line);
  grid.ResetLayout();
  EXPECT_EQ(0, check.Failures());
}

}  // namespace
}  // namespace btd
