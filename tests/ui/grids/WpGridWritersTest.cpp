/*
 * Exports tracks from a point grid as CSV, KML and NMEA and checks the text that comes back. Each
 * test builds tracks inside an open project, may attach raw records to single points through the
 * grid's PointLogMap, and hands a list of tracks to an export call. The files are read back from a
 * scratch folder, then cut into lines and fields or searched for substrings. Column choice and
 * units come from stored settings, so a test has to set them before it exports. Where xmllint or
 * gpsbabel is installed, some tests also let those programs read the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/SettingsStore.h"
#include "fakes/ExternalTool.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "log/UnicsvRows.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnPOI_C.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {
namespace {

using testing::PointSpec;
using testing::UtcTime;

// Splits at CR LF only, so a line ended by a bare LF would stay joined to the next. A final CR LF
// adds no empty line, and a tail without one is kept: "a\r\nb\r\n" and "a\r\nb" both give two
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Splits at every comma and knows no quoting, so it suits only lines whose values contain no
// commas. "1,2," gives three fields, the last one empty, and header and rows are counted alike.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);  // after the last comma: empty for a well-formed line
  return fields;
}

// Counts matches that do not overlap, because each search resumes after the previous match. The
// searched text must not be empty, or the position would never move on.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Leaves the column choice and units at their defaults in fresh settings. Tests that need others
// save them before exporting.
class WpGridWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
    ASSERT_TRUE(out_.ok());
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }

  // The export calls take UTF-16 paths, while the external programs get the narrow path from
  // OutPath.
  std::u16string Out(const std::string& name) { return out_.Wide(name); }
  std::string OutPath(const std::string& name) { return (out_ / name).string(); }
  std::string Read(const std::string& name) { return out_.ReadFile(name); }

  // Follows the chain from the first point, so the index in the result matches the index of the
  // spec the point was made from.
  static std::vector<krnWayPoint_C*> Points(krnLine_C* line) {
    std::vector<krnWayPoint_C*> v;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      v.push_back(p);
    }
    return v;
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
  testing::ScratchFolder out_;
};

TEST_F(WpGridWritersTest, EmptyListOrUnwritablePathWritesNothing) {
  CWpGridListWnd grid;
  PtrList none;
  EXPECT_FALSE(grid.ExportCsv(Out("a.csv").c_str(), none, 0));
  EXPECT_FALSE(grid.ExportKml(Out("a.kml").c_str(), none, 0, false, 0, true));
  EXPECT_FALSE(grid.ExportNmea(Out("a.nmea").c_str(), none));
  // Looking at the folder proves more than the return values: an export that created its file
  // before noticing the empty list would leave it here.
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));

  PointSpec p{8, 47};
  p.time = UtcTime(2022, 1, 1, 0, 0, 0);
  PtrList one;
  one.AddTail(testing::MakeTrack(fx_, u"T", {p}));
  // The list is valid this time. Only the parent folder is missing, so each result depends on
  // opening the file.
  EXPECT_FALSE(grid.ExportCsv(Out("no/such/a.csv").c_str(), one, 0));
  EXPECT_FALSE(grid.ExportKml(Out("no/such/a.kml").c_str(), one, 0, false, 0, true));
  EXPECT_FALSE(grid.ExportNmea(Out("no/such/a.nmea").c_str(), one));
}

// The files are written as they are formatted: a track far longer than one flush gives every row,
// and a device that refuses the bytes fails each export instead of reporting a success.
TEST_F(WpGridWritersTest, LongTracksAreWrittenWholeAndRefusedBytesFail) {
  std::vector<PointSpec> specs;
  for (int i = 0; i < 40000; ++i) {
    // Steps of 1/65536 degree are exact in binary, and 400 + i % 7 keeps every altitude whole,
    // which the count of ".000000 " below relies on.
    PointSpec p{8 + i / 65536.0, 47 + i / 65536.0, 400.0 + i % 7, UtcTime(2022, 1, 1, 0, 0, 0)};
    specs.push_back(p);
  }
  PtrList tracks;
  tracks.AddTail(testing::MakeTrack(fx_, u"Long", specs));
  CWpGridListWnd grid;
  ASSERT_TRUE(grid.ExportCsv(Out("long.csv").c_str(), tracks, 0));
  ASSERT_TRUE(grid.ExportNmea(Out("long.nmea").c_str(), tracks));
  ASSERT_TRUE(grid.ExportKml(Out("long.kml").c_str(), tracks, 0, false, 0, false));
  const std::string csv = Read("long.csv"), nmea = Read("long.nmea"), kml = Read("long.kml");
  EXPECT_EQ(CountOf(csv, "\r\n"), specs.size() + 1);  // the header and every row
  // The last row's number shows that the end of the track arrived, not just the right number of
  // line ends.
  EXPECT_NE(csv.find("\r\n40000,"), std::string::npos);
  // More than 4 MiB, so the output is far too large to be passed on in one small buffer.
  ASSERT_GT(nmea.size(), size_t{4} << 20);
  EXPECT_EQ(CountOf(nmea, "$GPRMC,"), specs.size());
  EXPECT_EQ(CountOf(nmea, "$GPGSA,"), specs.size());
  EXPECT_EQ(nmea.substr(nmea.size() - 2), "\r\n");
  EXPECT_EQ(CountOf(kml, ".000000 "), specs.size());  // one triple per point, ending in its whole altitude
  EXPECT_EQ(kml.substr(kml.size() - 6), "</kml>");

  // On Linux this device opens normally and fails each write with "no space left", which reaches
  // the error path after a successful open. Systems without it skip the check.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(grid.ExportCsv(u"/dev/full", tracks, 0));
    EXPECT_FALSE(grid.ExportNmea(u"/dev/full", tracks));
    EXPECT_FALSE(grid.ExportKml(u"/dev/full", tracks, 0, false, 0, false));
  }
}

TEST_F(WpGridWritersTest, CsvOfTheDefaultColumnsInLocalTimeWithByteOrderMark) {
  // A bias of -540 means nine hours ahead of UTC: 10:15:30 becomes 19:15:30, and 23:59:59 becomes
  // 8:59:59 on the next day.
  SetTimeZoneBias(-540);
  std::vector<PointSpec> specs(3);
  // The values after the time are speed, record reason bits and fix mode. Here 8 gives the letter
  // B and 6 gives 3D-Fix.
  specs[0] = {8.5, 47.25, 412.7, UtcTime(2022, 8, 25, 10, 15, 30, 250), 5.5, 8, 6};
  specs[1] = {-8.25, -25.5, -5000, UtcTime(2022, 8, 25, 23, 59, 59, 0), 123.4567, 0, 2};
  specs[2] = {0, 0, 7, GpsTime(), 0, 2, 5};
  // Without a log the date and time columns stay empty, while the reason letter, position, height
  // and speed are still written.
  specs[2].withLog = false;
  PtrList tracks;
  tracks.AddTail(testing::MakeTrack(fx_, u"T", specs));
  CWpGridListWnd grid;
  ASSERT_TRUE(grid.ExportCsv(Out("t.csv").c_str(), tracks, 0));

  const std::string text = Read("t.csv");
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  // The height is cut, not rounded (412.7 gives 412), and -5000 gives a dash. Speed is rounded to
  // three decimals, and milliseconds are padded with blanks to three places. Coordinates lose
  // their sign only in the hemisphere letter's favour in no column: -25.5 is written with both the
  // minus and the S.
  EXPECT_EQ(text.substr(3),
            "INDEX,RCR,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,VALID,LATITUDE,N/S,LONGITUDE,E/W,HEIGHT (m),"
            "SPEED (km/h),\r\n"
            "1,B,2022/8/25,10:15:30,2022/8/25,19:15:30,250,3D-Fix,47.2500000000,N,8.5000000000,E,412,5.500,\r\n"
            "2,,2022/8/25,23:59:59,2022/8/26,8:59:59,  0,SPS,-25.5000000000,S,-8.2500000000,W,-,123.457,\r\n"
            "3,S,,,,,  0,2D-Fix,0.0000000000,N,0.0000000000,E,7,0.000,\r\n");
}

TEST_F(WpGridWritersTest, CsvOfTwoTracksHasAHeaderBeforeEachInStartTimeOrder) {
  PointSpec early{8, 47}, late{9, 48};
  early.time = UtcTime(2021, 3, 1, 8, 0, 0);
  late.time = UtcTime(2021, 3, 2, 8, 0, 0);
  PtrList tracks;
  // The later track is added first, so list order alone would fail the checks. The row numbers
  // also start again at 1 after the second header.
  tracks.AddTail(testing::MakeTrack(fx_, u"late", {late, late}));
  tracks.AddTail(testing::MakeTrack(fx_, u"early", {early}));
  CWpGridListWnd grid;
  ASSERT_TRUE(grid.ExportCsv(Out("t.csv").c_str(), tracks, 0));
  std::vector<std::string> lines = Lines(Read("t.csv").substr(3));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("INDEX,RCR,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("1,,2021/3/1,8:0:0,", 0), 0u);
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3].rfind("1,,2021/3/2,8:0:0,", 0), 0u);
  EXPECT_EQ(lines[4].rfind("2,,2021/3/2,8:0:0,", 0), 0u);
}

// Rows of long tracks are formatted apart, batch by batch, and still come out in order: each track's
// header before its rows, every row with its own point's values and its own raw record.
TEST_F(WpGridWritersTest, CsvRowsOfLongTracksKeepTheirOrderAndTheirRawRecords) {
  std::vector<bool> all(kWpGridListTermCount, true);
  ASSERT_TRUE(SaveWpGridListTerms(all));
  CWpGridListWnd grid;
  PtrList tracks;
  std::vector<std::vector<krnWayPoint_C*>> points;
  for (const int count : {2600, 1100}) {  // the later track first: the file orders by start time
    std::vector<PointSpec> specs;
    for (int i = 0; i < count; ++i) {
      // count / 1000 is 2 or 1, so the long track lies near latitude 49 on 2 January and the short
      // one near 48 on 1 January. A row that landed in the wrong track shows at once.
      specs.push_back(
          {8 + i * 1e-5, 47 + count / 1000 + i * 1e-5, 100, UtcTime(2022, 1, count / 1000, 0, i / 60, i % 60)});
    }
    krnLine_C* line = testing::MakeTrack(fx_, u"T", specs);
    tracks.AddTail(line);
    points.push_back(Points(line));
  }
  // A raw record on two points of three, with its own PDOP and up to three satellites.
  auto rawOf = [](int i) {
    CMTKLog raw;
    raw.SetPdop(static_cast<uint16_t>(i % 97 * 10));
    for (int k = 0; k < i % 4; ++k) {
      raw.SetSatId(k, 1 + (i + k) % 32);
      raw.SetSatSnr(k, static_cast<int16_t>(i % 50));
    }
    return raw;
  };
  for (const auto& track : points) {
    for (size_t i = 0; i < track.size(); ++i) {
      // Every third point, starting with the second, stays without a record, so a record handed to
      // a neighbouring row is noticed.
      if (i % 3 != 1) {
        ASSERT_TRUE(grid.PointLogMap.Attach(track[i], rawOf(static_cast<int>(i))));
      }
    }
  }
  ASSERT_TRUE(grid.ExportCsv(Out("t.csv").c_str(), tracks, 0));
  const std::vector<std::string> lines = Lines(Read("t.csv").substr(3));
  // Two headers, one for each track, plus all the rows.
  ASSERT_EQ(lines.size(), 2u + 2600 + 1100);
  const std::vector<std::string> header = Fields(lines[0]);
  // Gives the header's size for a name it does not find, a value that the assertions below can
  // tell from a real column.
  auto column = [&](const std::string& name) {
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] == name) {
        return c;
      }
    }
    return header.size();
  };
  const size_t index = column("INDEX"), latitude = column("LATITUDE"), pdop = column("PDOP"), sid = column("SID"),
               heading = column("HEADING");
  // The title of this column carries the unit, so it is found by its beginning.
  size_t distance = header.size();
  for (size_t c = 0; c < header.size(); ++c) {
    if (header[c].rfind("Distance", 0) == 0) {
      distance = c;
    }
  }
  ASSERT_LT(sid, header.size());
  ASSERT_LT(heading, header.size());
  ASSERT_LT(distance, header.size());
  size_t at = 0;
  // The order is the reverse of the one in which the tracks were built, so the shorter track's
  // points are at index 1.
  for (const int count : {1100, 2600}) {
    ASSERT_EQ(lines[at++], lines[0]);
    const std::vector<krnWayPoint_C*>& track = points[count == 2600 ? 0 : 1];
    for (int i = 0; i < count; ++i, ++at) {
      const std::vector<std::string> f = Fields(lines[at]);
      ASSERT_EQ(f.size(), header.size()) << lines[at];
      EXPECT_EQ(f[index], std::to_string(i + 1));
      // Uses the same expression as the specs above, so that both sides round alike to ten
      // decimals. For row 5 of the short track it gives 48.0000500000.
      EXPECT_EQ(f[latitude], FormatNarrow("%.10f", 47 + count / 1000 + i * 1e-5));
      // The legs across the rows' batches too: to the next point, from the previous one.
      const krnWayPoint_C* here = track[static_cast<size_t>(i)];
      // The heading looks forward to the next point, so the last row has none and reads zero.
      const double bearing = i + 1 < count
                                 ? GreatCircleBearing(here->GetLongitude(), here->GetLatitude(),
                                                      track[i + 1]->GetLongitude(), track[i + 1]->GetLatitude())
                                 : 0.0;
      // The distance looks back to the previous point, so the first row reads zero. Kilometres
      // become metres before formatting.
      const double km = i > 0 ? GeoPointDistanceKm(track[i - 1]->GetPosition(), here->GetPosition()) : 0.0;
      EXPECT_EQ(f[heading], FormatNarrow("%.6f", bearing)) << "row " << i;
      EXPECT_EQ(f[distance], FormatNarrow("%.2f", km * 1000.0)) << "row " << i;
      // A point without a record is expected to read like an empty CMTKLog, with PDOP 0.0 and no
      // satellites.
      const CMTKLog raw = i % 3 != 1 ? rawOf(i) : CMTKLog();
      EXPECT_EQ(f[pdop], FormatNarrow("%.1f", raw.GetPdop())) << lines[at];
      WideString ids;
      raw.FormatSatelliteList(ids, true, false, false, false);
      EXPECT_EQ(f[sid], Utf16ToUtf8(ids.str())) << lines[at];
    }
  }
}

TEST_F(WpGridWritersTest, CsvOfEveryColumnInImperialUnitsKeepsTheHeadersFieldCount) {
  std::vector<bool> all(kWpGridListTermCount, true);
  ASSERT_TRUE(SaveWpGridListTerms(all));
  SetDistanceUnit(1);
  std::vector<PointSpec> specs(3);
  // The path goes 0.001 degree east along the equator and then the same distance north, so the
  // headings are 90 and 0 degrees, followed by the zero of the last row.
  specs[0] = {0.001, 0, 100, UtcTime(2020, 1, 1, 0, 0, 0), 10, 1, 6};
  specs[1] = {0.002, 0, 100, UtcTime(2020, 1, 1, 0, 0, 1), 10, 0, 6};
  specs[2] = {0.002, 0.001, 100, UtcTime(2020, 1, 1, 0, 0, 2), 10, 0, 6};
  krnLine_C* line = testing::MakeTrack(fx_, u"T", specs);
  std::vector<krnWayPoint_C*> points = Points(line);
  CMTKLog raw;
  raw.SetPdop(123);
  raw.SetHdop(250);
  raw.SetVdop(99);
  // The high byte 0x0A is the 10 expected in the NSAT column. The low byte 2 does not appear
  // there.
  raw.SetNsat(0x0A02);
  raw.SetDsta(17);
  raw.SetDage(2.5f);
  raw.SetGSensorX(256);
  raw.SetGSensorY(-128);
  raw.SetGSensorZ(64);
  raw.SetSatId(0, 5 | CMTKLog::kSatUsedInFix);
  raw.SetSatElevation(0, 45);
  raw.SetSatAzimuth(0, 120);
  raw.SetSatSnr(0, 38);
  raw.SetSatId(1, 7);
  raw.SetSatElevation(1, 10);
  raw.SetSatAzimuth(1, 300);
  raw.SetSatSnr(1, 20);
  CWpGridListWnd grid;
  ASSERT_TRUE(grid.PointLogMap.Attach(points[0], raw));

  PtrList tracks;
  tracks.AddTail(line);
  ASSERT_TRUE(grid.ExportCsv(Out("t.csv").c_str(), tracks, 0));
  std::vector<std::string> lines = Lines(Read("t.csv").substr(3));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "INDEX,RCR,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,VALID,LATITUDE,N/S,LONGITUDE,E/W,HEIGHT (ft),"
            "SPEED (mph),HEADING,G-sensor(X),G-sensor(Y),G-sensor(Z),DSTA,DAGE,PDOP,HDOP,VDOP,NSAT,SID,Elevation,"
            "Azimuth,SNR,Distance (ft),");
  const std::vector<std::string> header = Fields(lines[0]);
  // The first row lists two satellites inside single columns. A comma used to separate them would
  // raise its field count above the header's.
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(Fields(lines[i]).size(), header.size()) << lines[i];
    EXPECT_EQ(lines[i].back(), ',');
  }
  // An unknown column gives "?", which equals none of the expected values, so a misspelt or
  // renamed title fails the check.
  auto field = [&](size_t row, const std::string& name) {
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] == name) {
        return Fields(lines[row])[c];
      }
    }
    return std::string("?");
  };
  WideString sid;
  // The expected list comes from the record's own formatter, so the check is whether the export
  // passes that text on unchanged.
  ASSERT_TRUE(raw.FormatSatelliteList(sid, true, false, false, false));
  // The raw record sets no record reason, so the T comes from the 1 in the first spec.
  EXPECT_EQ(field(1, "RCR"), "T");
  // 100 m is 328.08 ft, and the fraction is cut off as in metric units.
  EXPECT_EQ(field(1, "HEIGHT (ft)"), "328");
  EXPECT_EQ(field(1, "SPEED (mph)"), "6.215");
  EXPECT_EQ(field(1, "HEADING"), "90.000000");
  EXPECT_EQ(field(1, "G-sensor(X)"), "1.0000");
  EXPECT_EQ(field(1, "G-sensor(Y)"), "-0.5000");
  EXPECT_EQ(field(1, "G-sensor(Z)"), "0.2500");
  EXPECT_EQ(field(1, "DSTA"), "17");
  EXPECT_EQ(field(1, "DAGE"), "2.500");
  // Hundredths are rounded to one decimal: 123 gives 1.2, 250 gives 2.5 and 99 gives 1.0.
  EXPECT_EQ(field(1, "PDOP"), "1.2");
  EXPECT_EQ(field(1, "HDOP"), "2.5");
  EXPECT_EQ(field(1, "VDOP"), "1.0");
  EXPECT_EQ(field(1, "NSAT"), "10");
  EXPECT_EQ(field(1, "SID"), testing::N(sid.str()));
  EXPECT_NE(field(1, "SID").find('#'), std::string::npos);
  EXPECT_EQ(field(1, "Distance (ft)"), "0.00");
  // The second point has no raw record: its raw columns read zero.
  EXPECT_EQ(field(2, "G-sensor(X)"), "0.0000");
  EXPECT_EQ(field(2, "PDOP"), "0.0");
  EXPECT_EQ(field(2, "NSAT"), "0");
  EXPECT_EQ(field(2, "SID"), "");
  EXPECT_EQ(field(2, "HEADING"), "0.000000");
  // 0.001 degree of the equator: 111.195 m.
  EXPECT_NEAR(ParseDouble(field(2, "Distance (ft)").c_str()), 111.19508 * 3.2808399, 0.02);
  EXPECT_EQ(field(3, "HEADING"), "0.000000");
}

// Adds a track whose points differ in record reason, for the tests that look at icons and style
// references.
class KmlWriterTest : public WpGridWritersTest {
 protected:
  // Points with the record reasons BS, D, B, T and one without a raw record.
  krnLine_C* MakeRcrTrack(CWpGridListWnd& grid) {
    std::vector<PointSpec> specs;
    for (int i = 0; i < 5; ++i) {
      PointSpec p{11.0 + 0.01 * i, 48.0 + 0.003 * i * i, 500.0 + i};
      p.time = UtcTime(2023, 5, 6, 7, 8, i);
      specs.push_back(p);
    }
    specs[4].alt = -5000;
    krnLine_C* line = testing::MakeTrack(fx_, u"Ride & <back>", specs);
    std::vector<krnWayPoint_C*> points = Points(line);
    // 8 | 2 is the double reason BS. The array has four entries for five points, so the last point
    // keeps no record, and it is also the one without an altitude.
    const uint16_t reasons[] = {8 | 2, 4, 8, 1};
    for (int i = 0; i < 4; ++i) {
      CMTKLog raw;
      raw.SetRcr(reasons[i]);
      grid.PointLogMap.Attach(points[i], raw);
    }
    return line;
  }
};

TEST_F(KmlWriterTest, RecordReasonIconsStylesPoisAndTheTrack) {
  CWpGridListWnd grid;
  krnLine_C* line = MakeRcrTrack(grid);
  VStyle* style = CreateOwnStyle(fx_.project(), line);
  ASSERT_TRUE(style);
  style->SetFillColour(255, 0, 0, 255);
  style->StoreWidth(3);
  std::vector<krnWayPoint_C*> points = Points(line);
  krnType_C* poiType = CreateTypeDefinition(fx_.project(), u"Button", u"button.png", nullptr, nullptr, 9, true);
  krnPOI_C* poi = CreatePOI(fx_.project(), u"Stop & go", poiType, GridPoint(), points[1]->GetPosition(), nullptr, true);
  ASSERT_TRUE(poi);
  ASSERT_TRUE(CreateViewPoint(fx_.project(), u"Stop & go", poiType, line, poi, points[1], nullptr));

  PtrList tracks;
  tracks.AddTail(line);
  ASSERT_TRUE(grid.ExportKml(Out("t.kml").c_str(), tracks, 0, false, 0, true));
  const std::string text = Read("t.kml");
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  // The id is part of the style name expected below, so it is pinned first. Otherwise a different
  // number would show up only as a missing string.
  ASSERT_EQ(style->GetId(), 1);
  const std::string styleId = "Line_1_1";  // "<style name>_<style id>" of the track's own style
  EXPECT_NE(text.find("<Style id=\"" + styleId + "\">"), std::string::npos);
  // KML writes colours as alpha, blue, green, red, so opaque red is ff0000ff.
  EXPECT_NE(text.find("<color>ff0000ff</color>"), std::string::npos);
  EXPECT_NE(text.find("<width>3</width>"), std::string::npos);
  for (const char* icon : {"B", "S", "D"}) {
    EXPECT_NE(text.find(std::string("<href>http://maps.google.com/mapfiles/kml/paddle/") + icon + ".png</href>"),
              std::string::npos);
  }
  const size_t folder = text.find("<name>WayPointsRCRIcon</name>");
  const size_t tracksFolder = text.find("<name>Tracks</name>");
  ASSERT_NE(folder, std::string::npos);
  ASSERT_NE(tracksFolder, std::string::npos);
  // Cuts the text at the folder's end, so that placemarks of the POI and the track are not counted
  // with the icons.
  const std::string icons = text.substr(folder, text.find("</Folder>", folder) - folder);
  // Five points give three placemarks: neither the one with reason T nor the one without a record
  // gets an icon.
  EXPECT_EQ(CountOf(icons, "<Placemark>"), 3u);
  const size_t s = icons.find("<styleUrl>#sIcon</styleUrl>");
  const size_t d = icons.find("<styleUrl>#dIcon</styleUrl>");
  const size_t b = icons.find("<styleUrl>#bIcon</styleUrl>");
  ASSERT_NE(s, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(s, d);  // "BS" takes the S icon; the points keep their order
  EXPECT_LT(d, b);
  EXPECT_NE(text.find("<name>Stop &amp; go</name>"), std::string::npos);
  EXPECT_NE(text.find("<name>Ride &amp; &lt;back&gt;</name>"), std::string::npos);
  // The search starts at the Tracks folder, because an earlier match would not show that the track
  // itself uses the style.
  EXPECT_NE(text.find("<styleUrl>#" + styleId + "</styleUrl>", tracksFolder), std::string::npos);
  EXPECT_NE(text.find("11.040000,48.048000,0.000000"), std::string::npos);  // no altitude: 0

  const std::string xmllint = testing::FindProgram("xmllint");
  if (!xmllint.empty()) {
    // With --noout xmllint only parses, and exit code 0 means that the XML is well formed.
    EXPECT_EQ(testing::RunProgram({xmllint, "--noout", OutPath("t.kml")}), 0);
  }
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    // Skipping here drops only the gpsbabel part. A failure recorded by the checks above still
    // fails the test.
    GTEST_SKIP() << "gpsbabel not installed";
  }
  // The -t option asks for tracks alone, so the POI and the icon placemarks add no rows and each
  // row stands for one track point.
  ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "kml", OutPath("t.kml"), OutPath("t.csv")));
  std::vector<testing::UnicsvRow> rows = testing::ReadUnicsv(OutPath("t.csv"));
  ASSERT_EQ(rows.size(), points.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(testing::Num(rows[i], "Latitude"), points[i]->GetLatitude(), 1e-6);
    EXPECT_NEAR(testing::Num(rows[i], "Longitude"), points[i]->GetLongitude(), 1e-6);
  }
}

// xmllint reads every styleUrl of the file and every Style id: each reference is defined.
TEST_F(KmlWriterTest, EveryStyleUrlIsDefinedInTheFile) {
  // On a CI machine a missing xmllint is a failure, so the check cannot vanish there unnoticed.
  // Elsewhere the test is skipped.
  const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
  if (!testing::HaveTool("xmllint")) {
    if (ci) {
      FAIL() << "xmllint is needed";
    }
    GTEST_SKIP() << "xmllint not installed (a developer machine)";
  }
  CWpGridListWnd grid;
  krnLine_C* line = MakeRcrTrack(grid);
  ASSERT_TRUE(CreateOwnStyle(fx_.project(), line));
  std::vector<krnWayPoint_C*> points = Points(line);
  krnType_C* poiType = CreateTypeDefinition(fx_.project(), u"Button", u"button.png", nullptr, nullptr, 9, true);
  // The two POIs sit on different points and have styles of their own, so the file refers to more
  // than the track's style.
  for (int i : {0, 2}) {
    krnPOI_C* poi = CreatePOI(fx_.project(), u"mark", poiType, GridPoint(), points[i]->GetPosition(), nullptr, true);
    ASSERT_TRUE(poi);
    ASSERT_TRUE(CreateOwnStyle(fx_.project(), poi));
    ASSERT_TRUE(CreateViewPoint(fx_.project(), u"mark", poiType, line, poi, points[i], nullptr));
  }
  PtrList tracks;
  tracks.AddTail(line);
  // Both settings are tried, because the icon styles and the placemarks that use them depend on
  // the same flag. The second pass overwrites the first file.
  for (bool icons : {false, true}) {
    ASSERT_TRUE(grid.ExportKml(Out("s.kml").c_str(), tracks, 0, false, 0, icons));
    // Runs an XPath query and returns the distinct values, one taken from each output line. The
    // expression stands in single quotes for the shell, so it has to use double quotes inside.
    auto query = [&](const std::string& xpath) {
      int status = -1;
      std::string out = testing::RunCapture("xmllint --xpath '" + xpath + "' '" + OutPath("s.kml") + "'", &status);
      std::set<std::string> values;
      std::istringstream lines(out);
      for (std::string v; std::getline(lines, v);) {
        const size_t quote = v.find('"');
        if (quote != std::string::npos) {  // id="..." of an attribute node
          v = v.substr(quote + 1, v.rfind('"') - quote - 1);
        }
        if (!v.empty()) {
          values.insert(v);
        }
      }
      return values;
    };
    // KML elements are in a default namespace, where a plain element name in XPath 1.0 matches
    // nothing. Comparing local-name() avoids that.
    const std::set<std::string> urls = query("//*[local-name()=\"styleUrl\"]/text()");
    const std::set<std::string> ids = query("//*[local-name()=\"Style\"]/@id");
    // Without this lower bound an empty query result would pass, since the loop below would have
    // nothing to check.
    ASSERT_GE(urls.size(), icons ? 5u : 2u);  // the track's, the POIs', and the record-reason icons
    for (const std::string& url : urls) {
      // The leading # refers to a style in the same document and is removed before looking up the
      // id.
      ASSERT_EQ(url[0], '#') << url;
      EXPECT_TRUE(ids.count(url.substr(1))) << url << " is not defined (icons " << icons << ")";
    }
  }
}

TEST_F(KmlWriterTest, SimplifyKeepsOnlyThePointsWithADisplayLevelAndNoIconsWithoutTheFlag) {
  std::vector<PointSpec> specs;
  for (int i = 0; i < 40; ++i) {
    // An almost straight line: the latitude moves by at most 0.00002 degree, in a pattern that
    // repeats every three points.
    PointSpec p{7.0 + 0.0001 * i, 46.0 + 0.00001 * (i % 3), 300};
    p.time = UtcTime(2023, 5, 6, 7, 0, i);
    specs.push_back(p);
  }
  krnLine_C* line = testing::MakeTrack(fx_, u"wiggle", specs);
  int levelled = 0, all = 0;
  for (krnWayPoint_C* p : Points(line)) {
    ++all;
    // A level of zero or more marks a point that the simplified file keeps. A negative level means
    // that it is left out.
    levelled += p->GetLevel() >= 0 ? 1 : 0;
  }
  // If every point had a level, both files would be the same and the test would show nothing.
  ASSERT_LT(levelled, all);
  CWpGridListWnd grid;
  PtrList tracks;
  tracks.AddTail(line);
  ASSERT_TRUE(grid.ExportKml(Out("all.kml").c_str(), tracks, 0, false, 0, false));
  ASSERT_TRUE(grid.ExportKml(Out("simple.kml").c_str(), tracks, 0, true, 0, false));
  // All points share the altitude 300, so this text occurs once for each coordinate triple and
  // counts the points written.
  EXPECT_EQ(CountOf(Read("all.kml"), ",300.000000 "), static_cast<size_t>(all));
  EXPECT_EQ(CountOf(Read("simple.kml"), ",300.000000 "), static_cast<size_t>(levelled));
  EXPECT_EQ(Read("all.kml").find("WayPointsRCRIcon"), std::string::npos);
  EXPECT_EQ(Read("all.kml").find("paddle"), std::string::npos);
}

// Each point's GSA and GGA carry its own record's DOPs and satellites, whichever track the grid shows:
// a point without a record, or a DOP its record does not log, leaves the field empty, never another
// point's value.
TEST_F(WpGridWritersTest, NmeaCarriesEachPointsOwnDopsAndSatellites) {
  std::vector<PointSpec> specs(4);
  specs[0] = {8.5, 47.25, 412.7, UtcTime(2022, 8, 25, 10, 15, 30, 250), 36, 0, 6};
  specs[1] = {8.5005, 47.2504, 413, UtcTime(2022, 8, 25, 10, 15, 31), 36, 0, 6};
  specs[2] = {8.5007, 47.2506, 414, GpsTime(), 0, 0, 6};
  specs[2].withLog = false;
  specs[3] = {-8.25, -25.5, 20, UtcTime(2022, 8, 25, 10, 15, 33), 1, 0, 6};
  krnLine_C* first = testing::MakeTrack(fx_, u"first", specs);
  std::vector<krnWayPoint_C*> points = Points(first);
  CWpGridListWnd grid;
  CMTKLog raw;
  raw.SetPdop(123);
  raw.SetHdop(250);
  raw.SetVdop(99);
  raw.SetNsat(0x0A02);
  ASSERT_TRUE(grid.PointLogMap.Attach(points[0], raw));
  // The same object is used again, so all four fields are set anew before each Attach. A zero DOP
  // counts as not logged.
  raw.SetPdop(310);  // a log of PDOP alone
  raw.SetHdop(0);
  raw.SetVdop(0);
  raw.SetNsat(0x0700);
  ASSERT_TRUE(grid.PointLogMap.Attach(points[3], raw));

  PointSpec q{9, 48};
  q.time = UtcTime(2022, 8, 26, 0, 0, 0);
  krnLine_C* second = testing::MakeTrack(fx_, u"second", {q});
  raw.SetPdop(177);
  raw.SetHdop(140);
  raw.SetVdop(105);
  raw.SetNsat(0x0905);
  ASSERT_TRUE(grid.PointLogMap.Attach(second->GetFirstWaypoint(), raw));

  PtrList tracks;
  tracks.AddTail(first);
  tracks.AddTail(second);
  // The same file with either track shown, or none.
  ASSERT_TRUE(grid.ExportNmea(Out("none.nmea").c_str(), tracks));
  grid.ShowTrack(first);
  ASSERT_TRUE(grid.ExportNmea(Out("t.nmea").c_str(), tracks));
  grid.ShowTrack(second);
  ASSERT_TRUE(grid.ExportNmea(Out("second.nmea").c_str(), tracks));
  const std::string text = Read("t.nmea");
  EXPECT_EQ(text, Read("none.nmea"));
  EXPECT_EQ(text, Read("second.nmea"));
  ASSERT_EQ(text.compare(0, 7, "$GPRMC,"), 0);  // no byte-order mark
  std::vector<std::string> gsa, gga;
  for (const std::string& l : Lines(text)) {
    if (l.rfind("$GPGSA", 0) == 0) {
      // Cuts off the checksum, so that the expected text holds only the fields.
      gsa.push_back(l.substr(0, l.find('*')));
    }
    if (l.rfind("$GPGGA", 0) == 0) {
      gga.push_back(l);
    }
  }
  ASSERT_EQ(gsa.size(), 4u);  // the point without a log writes nothing
  // The stored 123, 250 and 99 are hundredths and are rounded to one decimal. The satellite slots
  // before them stay empty.
  EXPECT_EQ(gsa[0], "$GPGSA,A,3,,,,,,,,,,,,,1.2,2.5,1.0");
  EXPECT_EQ(gsa[1], "$GPGSA,A,3,,,,,,,,,,,,,,,");  // no record
  EXPECT_EQ(gsa[2], "$GPGSA,A,3,,,,,,,,,,,,,3.1,,");
  EXPECT_EQ(gsa[3], "$GPGSA,A,3,,,,,,,,,,,,,1.8,1.4,1.1");
  ASSERT_EQ(gga.size(), 4u);
  // Field 0 is the sentence name and field 7 the number of satellites in use, in two digits. It
  // comes from the high byte of NSAT: 0x0A02 gives 10 and 0x0700 gives 07.
  EXPECT_EQ(Fields(gga[0])[7], "10");
  EXPECT_EQ(Fields(gga[1])[7], "00");  // no record: none in use, not the last record's
  EXPECT_EQ(Fields(gga[2])[7], "07");
  EXPECT_EQ(Fields(gga[3])[7], "09");

  // A track without any record, never shown: no DOPs.
  krnLine_C* bare = testing::MakeTrack(fx_, u"bare", {q});
  CWpGridListWnd fresh;
  PtrList only;
  only.AddTail(bare);
  ASSERT_TRUE(fresh.ExportNmea(Out("h.nmea").c_str(), only));
  // The asterisk starts the checksum, so including it proves that nothing follows the empty DOP
  // fields.
  EXPECT_NE(Read("h.nmea").find("$GPGSA,A,3,,,,,,,,,,,,,,,*"), std::string::npos);

  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel not installed";
  }
  // gpsbabel pairs a GGA with the RMC after it; the RMC and GSA of each point are read alone.
  ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "nmea,gpgga=0", OutPath("t.nmea"), OutPath("t.csv")));
  std::vector<testing::UnicsvRow> rows = testing::ReadUnicsv(OutPath("t.csv"));
  // The third point is left out because it writes no sentences, which keeps these entries in step
  // with gpsbabel's rows.
  const std::vector<const PointSpec*> logged = {&specs[0], &specs[1], &specs[3], &q};
  // PDOP, HDOP, VDOP as gpsbabel reads each GSA; an empty field is no value (-1 here).
  const std::vector<std::vector<double>> dops = {{1.2, 2.5, 1.0}, {-1, -1, -1}, {3.1, -1, -1}, {1.8, 1.4, 1.1}};
  ASSERT_EQ(rows.size(), logged.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // NMEA carries positions as degrees and minutes with limited decimals, hence a wider tolerance
    // than in the KML test.
    EXPECT_NEAR(testing::Num(rows[i], "Latitude"), logged[i]->lat, 2e-6) << i;
    EXPECT_NEAR(testing::Num(rows[i], "Longitude"), logged[i]->lon, 2e-6) << i;
    const char* names[] = {"PDOP", "HDOP", "VDOP"};
    for (int k = 0; k < 3; ++k) {
      // The -1 is only a marker in the table. The column's text is compared in that case, so an
      // empty field is told apart from a zero.
      if (dops[i][k] < 0) {
        EXPECT_EQ(testing::Text(rows[i], names[k]), "") << i << " " << names[k];
      } else {
        EXPECT_NEAR(testing::Num(rows[i], names[k]), dops[i][k], 1e-9) << i << " " << names[k];
      }
    }
  }
}

}  // namespace
}  // namespace btd
