/*
 * Checks the NMEA export against lines built in a project of the test's own. The fixture makes
 * lines and logged points, the export writes them to a scratch folder, and the checks read the
 * bytes back, pick out sentences by type and split them into fields. One test lets gpsbabel read
 * the file as an independent judge. The last one drives the export state and the single-point
 * writer directly, without a list of lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "fakes/ScratchFolder.h"
#include "log/LogTestFiles.h"
#include "log/NmeaExport.h"
#include "log/UnicsvRows.h"
#include "store/ProjectFixture.h"

namespace btd {
namespace {

// Compares the first six characters of a line, so the type must have three letters and the talker
// must be GP. Results come without their line end, and a last line that lacks CRLF still counts.
std::vector<std::string> SentencesOf(const std::string& text, const std::string& type) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.compare(0, 6, "$GP" + type) == 0) {
      out.push_back(line);
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return out;
}

// The checksum is cut off first so that it does not stick to the last field. Index 0 is the
// sentence name; in an RMC, 1 is the time, 3 to 6 the position, 7 the speed, 8 the heading and 9
// the date.
std::vector<std::string> Fields(const std::string& sentence) {
  return testing::SplitCsvLine(sentence.substr(0, sentence.find('*')));
}

class NmeaExport : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fx.Open()); }

  GpsTime At(int64_t seconds, int ms = 0) {
    GpsTime t;
    t.SetFromTime64(seconds, ms);
    return t;
  }
  // The speed is in km/h: 18.52 comes out as 10 knots in the tests below.
  krnWayPoint_C* Logged(krnLine_C* line, const GeoPoint& p, GpsTime t, double speed) {
    return CreateWaypointWithLog(fx.project(), line, GridPoint(), p, nullptr, t.high, t.low, speed, nullptr, 0, 0, 0, 0,
                                 -6, 0, 0, 0, 0, 0, 0);
  }
  // The export orders lines by this start time, so callers pass the time of the line's first
  // point.
  krnLine_C* NewLine(const char16_t* name, int64_t start) {
    krnLine_C* line = CreateLine(fx.project(), name, fx.lineType(), nullptr, nullptr);
    GpsTime t = At(start);
    line->SetStartTime(t.high, t.low);
    return line;
  }
  std::u16string Path(const char* name) { return Utf8ToUtf16(dir.File(name)); }

  testing::ProjectFixture fx;
  testing::TempDir dir;
  const int64_t kDay = MakeTime64Utc(2009, 7, 5, 12, 34, 56);
};

TEST_F(NmeaExport, EmptyListWritesNoFile) {
  PtrList none;
  EXPECT_FALSE(ExportNmea(Path("none.nmea").c_str(), none));
  EXPECT_FALSE(std::ifstream(dir.File("none.nmea")).good());
}

TEST_F(NmeaExport, SortedLinesHeadingsAndUnloggedPoints) {
  krnLine_C* late = NewLine(u"late", kDay + 3600);
  // GeoPoint takes the longitude first: this is 8.05 E, 33.5 S at 12 m.
  Logged(late, GeoPoint(8.05, -33.5, 12), At(kDay + 3600), 0);
  krnLine_C* early = NewLine(u"early", kDay);
  Logged(early, GeoPoint(11.5, 48.1, 500), At(kDay, 789), 18.52);
  // No GPS log: no sentences, but the next point's heading is taken from it.
  krnLine_C::AddWaypoint(fx.project(), early, GridPoint(), GeoPoint(11.5, 48.2, 505), nullptr, nullptr, 0, 0, 0, 0, 0,
                         0, 0, 0);
  Logged(early, GeoPoint(11.6, 48.2, 510), At(kDay + 1), 36);
  PtrList lines;
  // The later line goes in first, so the sentences can only come out in time order if the export
  // sorts.
  lines.AddTail(late);
  lines.AddTail(early);
  ASSERT_TRUE(ExportNmea(Path("t.nmea").c_str(), lines));
  EXPECT_EQ(lines.GetHead(), late) << "the caller's list is left as it was";

  std::string text = testing::ReadFileBytes(dir.File("t.nmea"));
  ASSERT_EQ(text.substr(0, 7), "$GPRMC,") << "UTF-8 without a byte-order mark";
  std::vector<std::string> rmc = SentencesOf(text, "RMC"), gga = SentencesOf(text, "GGA");
  ASSERT_EQ(rmc.size(), 3u);
  ASSERT_EQ(gga.size(), 3u);
  EXPECT_EQ(SentencesOf(text, "GLL").size(), 3u);
  std::vector<std::string> gsa = SentencesOf(text, "GSA");
  ASSERT_EQ(gsa.size(), 3u);
  EXPECT_EQ(gsa[0], "$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32");

  // The early line's first point: 56.789 s rounds to 56.79, 48.1 degrees is 48 degrees 6 minutes,
  // hence 4806.0000, and 18.52 km/h divided by 1.852 is 10 knots.
  std::vector<std::string> f0 = Fields(rmc[0]);
  EXPECT_EQ(f0[1], "123456.79");
  EXPECT_EQ(f0[3] + "," + f0[4], "4806.0000,N");
  EXPECT_EQ(f0[7], "10.000000");
  EXPECT_EQ(f0[8], "0.000000") << "the first point of a line has heading 0";
  EXPECT_EQ(f0[9], "050709");
  std::vector<std::string> f1 = Fields(rmc[1]);
  // Bearing from the unlogged point (48.2 N, 11.5 E) due east, not from the first point.
  double heading = ParseDouble(f1[8].c_str());
  // The initial great-circle bearing along 48.2 N, from the spherical formula.
  EXPECT_NEAR(heading, 89.962726, 1e-6);
  // Taken from the first point at 48.1 N, the bearing would be about 34 degrees.
  EXPECT_GT(heading, 85.0);
  std::vector<std::string> f2 = Fields(rmc[2]);
  EXPECT_EQ(f2[3] + "," + f2[4], "3330.0000,S");
  EXPECT_EQ(f2[5] + "," + f2[6], "00803.0000,E");
  EXPECT_EQ(f2[8], "0.000000") << "a new line starts again at heading 0";
  EXPECT_EQ(Fields(gga[0])[7], "00") << "the export writes 0 satellites";
  EXPECT_EQ(Fields(gga[1])[9], "510.000000");
}

// gpsbabel reads every exported point back, at random positions and just under whole minutes.
TEST_F(NmeaExport, GpsbabelReadsBackEveryPoint) {
  std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel not installed";
  }
  std::mt19937 rng(2024);
  // The ranges stop short of the poles and the 180th meridian, so the nudge to just under a whole
  // minute below cannot push a point out of range.
  std::uniform_real_distribution<double> lat(-89.9, 89.9), lon(-179.9, 179.9);
  std::vector<GeoPoint> want;
  PtrList lines;
  for (int l = 0; l < 3; ++l) {
    krnLine_C* line = NewLine(l == 0 ? u"a" : l == 1 ? u"b" : u"c", kDay + l * 600);
    lines.AddTail(line);
    for (int i = 0; i < 40; ++i) {
      GeoPoint p(lon(rng), lat(rng), 100 + i);
      if (i % 4 == 0) {
        // Just under a whole minute: the rounding must carry into the next minute or degree.
        double whole = std::floor(std::fabs(p.lat) * 60.0) + 0.99999999;
        p.lat = std::copysign(whole / 60.0, p.lat);
        // For example 11 degrees 59.999999 minutes must be written as 01200.0000, not as
        // 01160.0000. Working on the absolute value and putting the sign back treats west like
        // east.
        p.lon = std::copysign((std::floor(std::fabs(p.lon)) + 59.999999 / 60.0), p.lon);
      }
      want.push_back(p);
      Logged(line, p, At(kDay + l * 600 + i), 5);
    }
  }
  ASSERT_TRUE(ExportNmea(Path("ours.nmea").c_str(), lines));
  std::string text = testing::ReadFileBytes(dir.File("ours.nmea"));
  // Altitudes run from 100 to 139, so their six-decimal text cannot contain this string; a 160
  // there would.
  EXPECT_EQ(text.find("60.0000"), std::string::npos);
  // Our GGA follows its RMC and gpsbabel pairs an RMC with the GGA before it: read RMC alone.
  ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "nmea,gpgga=0", dir.File("ours.nmea"), dir.File("b.csv")));
  std::vector<testing::UnicsvRow> rows = testing::ReadUnicsv(dir.File("b.csv"));
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Four decimals of a minute round by up to 0.00005 minutes, about 8.3e-7 degrees, which fits
    // within 2e-6.
    EXPECT_NEAR(testing::Num(rows[i], "Latitude"), want[i].lat, 2e-6) << i;
    EXPECT_NEAR(testing::Num(rows[i], "Longitude"), want[i].lon, 2e-6) << i;
    // Lines start 600 s apart and hold 40 points one second apart, so row 85 is point 5 of the
    // third line, at kDay + 1205.
    int64_t s = kDay + static_cast<int64_t>(i / 40) * 600 + static_cast<int64_t>(i % 40);
    TimeFields tf{};
    ASSERT_TRUE(GmTime64(s, &tf));
    EXPECT_EQ(testing::Text(rows[i], "Time"), FormatNarrow("%02d:%02d:%02d", tf.hour, tf.minute, tf.second)) << i;
  }
}

TEST_F(NmeaExport, StateWritesSatellitesAndSentenceWriterUsesThePoint) {
  NmeaExportState state;
  GpsTime t = At(kDay);
  // The GSA text is passed without "$" and checksum; the state adds both, as the search below
  // shows.
  state.AddPointWithSatellites(48.1, 11.5, 500, 0, 0, t.high, t.low, 7, u"GPGSA,A,3,,,,,,,,,,,,,1.2,0.9,0.8");
  state.AddPoint(48.1, 11.5, 500, 0, 0, t.high, t.low, nullptr);
  std::string text(state.Text().View());
  std::vector<std::string> gga = SentencesOf(text, "GGA");
  ASSERT_EQ(gga.size(), 2u);
  EXPECT_EQ(Fields(gga[0])[7], "07");
  EXPECT_EQ(Fields(gga[1])[7], "00");
  EXPECT_NE(text.find("$GPGSA,A,3,,,,,,,,,,,,,1.2,0.9,0.8*"), std::string::npos);
  ASSERT_TRUE(state.Save(Path("s.nmea").c_str()));
  EXPECT_EQ(testing::ReadFileBytes(dir.File("s.nmea")), text);

  krnLine_C* line = NewLine(u"p", kDay);
  krnWayPoint_C* p = Logged(line, GeoPoint(8.05, -33.5, 12.5), t, 0);
  WideString out(u"old text");
  // The point was logged with speed 0, yet 10.00 knots is expected: speed, heading, time and
  // satellites come from the arguments, position and altitude from the point. The old content of
  // the string must be replaced, not appended to.
  WriteNmeaPointSentences(out, p, 18.52, 90, t.high, t.low, 5, nullptr);
  std::string s = Utf16ToUtf8(out.str());
  EXPECT_EQ(s.find("old text"), std::string::npos);
  EXPECT_EQ(s.substr(0, 49), "$GPRMC,123456.00,A,3330.0000,S,00803.0000,E,10.00");
  EXPECT_NE(s.find(",1,05,0.0,12.500000,M,"), std::string::npos);
}

}  // namespace
}  // namespace btd
