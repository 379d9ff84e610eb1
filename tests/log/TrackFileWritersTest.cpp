/*
 * Feeds fixed points straight to the three track writers, without a project, and compares their
 * text with the expected lines, byte for byte where the whole text is given. A writer gathers its
 * text in memory, where Text() shows it, and Save() puts it in a file, so tests check both and
 * catch what saving adds. The CSV tests go through the column sets chosen by the mode and the
 * words for the fix values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/GpsTime.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestText.h"
#include "log/CsvTrackWriter.h"
#include "log/LogTestFiles.h"
#include "log/Pcx5Writer.h"
#include "log/TrackPointFileWriter.h"

namespace btd {
namespace {

using testing::FindProgram;
using testing::RunProgram;
using testing::TempDir;

GpsTime WriterAt(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(y, mo, d, h, mi, s), ms);
  return t;
}

// One overload for each string width, so the checks read the same whether a writer hands out wide
// or narrow text.
std::string Utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }  // ASCII only
std::string Utf8(std::string_view s) { return std::string(s); }

std::u16string WriterWide(const std::string& s) { return testing::Utf16(s); }

// The five fixed lines before the count line, which Begin() writes from its argument.
const char kTrackPointHeader[] =
    "Halvex-Tech Track Point File Version 1.1.8\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
    "0,2,255,My Track,0,0,2,8421376\r\n";

TEST(TrackPointFile, GoldenLinesAndPlainUtf8) {
  TrackPointFileWriter w;
  w.Begin(2);
  GpsTime t = WriterAt(2009, 8, 23, 12, 35, 19);
  w.AddPoint(48.1173, 11.5167, 500, t.high, t.low);
  GpsTime u = WriterAt(2010, 1, 2, 3, 4, 5);
  // Altitudes lose their fraction toward zero: -10 m is -32.8 ft and is written as -32, where
  // rounding would give -33.
  w.AddPoint(-33.5, -70.25, -10, u.high, u.low);
  // The fifth column is days since 1899-12-30 with the time as a fraction: 03:04:05 is 11045 s,
  // and 11045 / 86400 = 0.127836.
  EXPECT_EQ(Utf8(w.Text().View()), std::string(kTrackPointHeader) +
                                       "2\r\n"
                                       "48.117300,11.516700,0,1640,40048.524525,2009/08/23,12:35:19\r\n"
                                       "-33.500000,-70.250000,0,-32,40180.127836,2010/01/02,03:04:05\r\n");
  TempDir dir;
  ASSERT_TRUE(w.Save(WriterWide(dir.File("t.plt")).c_str()));
  EXPECT_EQ(testing::ReadFileBytes(dir.File("t.plt")), Utf8(w.Text().View()));  // no byte-order mark
}

TEST(TrackPointFile, GpsbabelReadsPositions) {
  std::string gpsbabel = FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel not installed";
  }
  TrackPointFileWriter w;
  // The count line says 0 though two points follow; the checks below show that gpsbabel reads both
  // all the same.
  w.Begin(0);
  GpsTime t = WriterAt(2009, 8, 23, 12, 35, 19);
  w.AddPoint(48.1173, 11.5167, 500, t.high, t.low);
  GpsTime u = WriterAt(2009, 8, 23, 12, 36, 19);
  w.AddPoint(48.1180, 11.5200, 510, u.high, u.low);
  TempDir dir;
  ASSERT_TRUE(w.Save(WriterWide(dir.File("track.plt")).c_str()));
  ASSERT_EQ(RunProgram({gpsbabel, "-i", "ozi", "-f", dir.File("track.plt"), "-o", "gpx", "-F", dir.File("out.gpx")}),
            0);
  std::string gpx = testing::ReadFileBytes(dir.File("out.gpx"));
  EXPECT_NE(gpx.find("<trkpt lat=\"48.117300000\" lon=\"11.516700000\">"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<ele>499.872</ele>"), std::string::npos) << gpx;  // 1640 ft
  EXPECT_NE(gpx.find("<trkpt lat=\"48.118000000\" lon=\"11.520000000\">"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<ele>509.930</ele>"), std::string::npos) << gpx;  // 1673 ft
  // Matched only to the tens of seconds. A day fraction of six decimals moves in steps of about
  // 0.09 s, so the last digit may depend on how the reader rounds.
  EXPECT_NE(gpx.find("<time>2009-08-23T12:36:1"), std::string::npos) << gpx;
}

TEST(Pcx5, HeaderTrackAndPointLines) {
  Pcx5Writer w;
  w.BeginTrack(u"Morning");
  GpsTime t = WriterAt(2009, 8, 23, 12, 35, 19);
  w.AddPoint(48.1173, 11.5167, 500.9, t.high, t.low);
  GpsTime u = WriterAt(2011, 12, 5, 1, 2, 3);
  // Edge values: latitude 0 comes out as S, since N needs a value above zero; -0.5 has 0 degrees
  // and 30 minutes, giving "W030.00000"; and -3.7 is cut to -3.
  w.AddPoint(0, -0.5, -3.7, u.high, u.low);
  w.AddPoint(-33.75, 151.25, 12, u.high, u.low);
  std::string expected =
      "H  SOFTWARE NAME & VERSION\r\n"
      "I  PCX5 2.09\r\n\r\n"
      "H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n"
      "M  G WGS 84               121 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00\r\n\r\n"
      "H  COORDINATE SYSTEM\r\n"
      "U  LAT LON DM\r\n\r\n\r\n"
      "\r\nH  TN Morning\r\n"
      "H  LATITUDE    LONGITUDE    DATE      TIME     ALT  ;track\r\n"
      "T  N48 7.03800 E1131.00200 23-AUG-09 12:35:19 500\r\n"
      "T  S0 0.00000 W030.00000 05-DEC-11 01:02:03 -3\r\n"
      "T  S3345.00000 E15115.00000 05-DEC-11 01:02:03 12\r\n";
  EXPECT_EQ(Utf8(w.Text().View()), expected);
  TempDir dir;
  ASSERT_TRUE(w.Save(WriterWide(dir.File("t.trk")).c_str()));
  // The byte-order mark is added by Save() and is not part of Text(), unlike the Track Point File,
  // which has none.
  EXPECT_EQ(testing::ReadFileBytes(dir.File("t.trk")), "\xEF\xBB\xBF" + expected);
}

TEST(CsvTrack, HeadersOfTheModes) {
  struct Case {
    int mode;
    const char* header;
  };
  // Mode 2 has a LAP ID column that mode 0 lacks, mode 1 is the short set with RCR, and an unknown
  // mode such as 7 gets the columns of mode 0.
  const Case cases[] = {
      {1, "INDEX,RCR,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,VALID,LATITUDE,N/S,LONGITUDE,E/W,HEIGHT,SPEED\r\n"},
      {2,
       "INDEX,TRACK ID,LAP ID,VALID,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,LATITUDE,N/S,LONGITUDE,E/W,ALTITUDE,"
       "SPEED,HEADING,G-X,G-Y,G-Z\r\n"},
      {0,
       "INDEX,TRACK ID,VALID,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,LATITUDE,N/S,LONGITUDE,E/W,ALTITUDE,SPEED,"
       "HEADING,G-X,G-Y,G-Z\r\n"},
      {7,
       "INDEX,TRACK ID,VALID,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,LATITUDE,N/S,LONGITUDE,E/W,ALTITUDE,SPEED,"
       "HEADING,G-X,G-Y,G-Z\r\n"},
  };
  for (const Case& c : cases) {
    CsvTrackWriter w(0, c.mode);
    w.Begin();
    EXPECT_EQ(Utf8(w.Text().View()), c.header) << c.mode;
  }
}

TEST(CsvTrack, PointLinesOfTheModes) {
  GpsTime t = WriterAt(2009, 8, 3, 0, 5, 0, 250);
  // An hour behind UTC, with a time five minutes past midnight, so the local date must fall back
  // too: 0:5:0 on the 3rd is 23:5:0 on the 2nd.
  CsvTrackWriter one(-60, 1);
  one.Begin();
  // The last argument marks a button record: 1 gives B and 0 gives T in the RCR column. Mode 1
  // drops the track id, heading and milliseconds passed here.
  one.AddPoint(1, 0, 48.1173, -11.5167, 500.5, t.high, t.low, 36.25, 90, 0, 0, 0, 0, 1);
  one.AddPoint(1, 0, -48.1173, 11.5167, 500.5, t.high, t.low, 36.25, 90, -2, 0, 0, 0, 0);
  // Counts points only; the heading line is not included.
  EXPECT_EQ(one.GetLineCount(), 2);
  std::string text = Utf8(one.Text().View());
  EXPECT_NE(text.find("\r\n1,B,2009/8/3,0:5:0,2009/8/2,23:5:0,FIXED,48.117300,N,11.516700,W,500.500,36.250\r\n"
                      "2,T,2009/8/3,0:5:0,2009/8/2,23:5:0,SPS,48.117300,S,11.516700,E,500.500,36.250\r\n"),
            std::string::npos)
      << text;

  CsvTrackWriter two(120, 2);
  two.Begin();
  // Mode 2 is the one with ten decimals in the position. It writes the lap id 4, and the fix value
  // -4 as DGPS.
  two.AddPoint(3, 4, 48.1173, 11.5167, 500.5, t.high, t.low, 36.25, 271.5, -4, 0.25, -1, 3.5, 0);
  EXPECT_NE(Utf8(two.Text().View())
                .find("\r\n1,3,4,DGPS,2009/8/3,0:5:0,2009/8/3,2:5:0,250,48.1173000000,N,11.5167000000,E,500.500000,"
                      "36.250000,271.500000,0.250000,-1.000000,3.500000\r\n"),
            std::string::npos)
      << Utf8(two.Text().View());

  CsvTrackWriter zero(0, 0);
  zero.Begin();
  // In mode 0 the lap id and the button mark leave no trace in the row.
  zero.AddPoint(3, 4, 48.1173, 11.5167, 500.5, t.high, t.low, 36.25, 271.5, 5, 0, 0, 0, 1);
  EXPECT_NE(Utf8(zero.Text().View())
                .find("\r\n1,3,FIXED,2009/8/3,0:5:0,2009/8/3,0:5:0,250,48.117300,N,11.516700,E,500.500000,"
                      "36.250000,271.500000,0.000000,0.000000,0.000000\r\n"),
            std::string::npos)
      << Utf8(zero.Text().View());
  zero.Begin();  // restarts the index
  zero.AddPoint(1, 0, 0, 0, 0, t.high, t.low, 0, 0, 0, 0, 0, 0, 0);
  // The earlier row began with 1,3, so a heading followed directly by 1,1, can only come from the
  // second Begin().
  EXPECT_NE(Utf8(zero.Text().View()).rfind("G-Z\r\n1,1,"), std::string::npos);

  TempDir dir;
  ASSERT_TRUE(one.Save(WriterWide(dir.File("t.csv")).c_str()));
  // The saved bytes equal the text taken earlier, so CSV files get no byte-order mark.
  EXPECT_EQ(testing::ReadFileBytes(dir.File("t.csv")), text);
}

TEST(CsvTrack, FixTexts) {
  struct Case {
    int value;
    const char* text;
  };
  // A negative value is read as a set of bits with the sign turned, and the lowest bit decides: -3
  // is 1 + 2 and gives NO FIX as -1 does, -6 is 2 + 4 and gives SPS as -2 does. Zero, positive
  // values and a bit without a text, such as 512, give FIXED.
  const Case cases[] = {{0, "FIXED"},
                        {7, "FIXED"},
                        {-1, "NO FIX"},
                        {-3, "NO FIX"},
                        {-2, "SPS"},
                        {-6, "SPS"},
                        {-4, "DGPS"},
                        {-8, "PPS"},
                        {-16, "RTK"},
                        {-32, "FRTK"},
                        {-64, "Estimated (dead reckoning)"},
                        {-128, "Manual Input Mode"},
                        {-256, "Simulator"},
                        {-512, "FIXED"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(CsvTrackWriter::FixText(c.value)), c.text) << c.value;
  }
}

}  // namespace
}  // namespace btd
