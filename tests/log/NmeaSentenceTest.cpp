/*
 * Tests both directions of NMEA text: points written as sentences, and sentences read into typed
 * records. The writing tests turn the UTF-16 output into UTF-8 and compare fields, checksums and
 * rounding; one of them hands the sentences to gpsbabel and compares the positions it reads back.
 * The reading tests pass text, much of it built with WithChecksum, through ParseText, which
 * gathers the parser's callbacks in a Collected, and then check how many records arrived and what
 * they hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "fakes/ExternalTool.h"
#include "log/NmeaCharParser.h"
#include "log/NmeaSentence.h"

namespace btd {
namespace {

std::string N(const WideString& w) { return Utf16ToUtf8(w.str()); }

GpsTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(y, mo, d, h, mi, s), ms);
  return t;
}

TEST(NmeaSentence, CoordinateFields) {
  struct Case {
    double v;
    bool lat;
    const char* want;
  } cases[] = {
      {-33.5, true, "3330.0000,S"},
      {48.1, true, "4806.0000,N"},
      {8.05, false, "00803.0000,E"},
      {-122.25, false, "12215.0000,W"},
      {0.0, true, "0000.0000,N"},
      {48.1173, true, "4807.0380,N"},
      // Just under a whole minute / degree: rounding carries instead of printing 60.0000.
      {48.99999999, true, "4900.0000,N"},
      {11.1666666666, false, "01110.0000,E"},
      {10.0 + 59.99999 / 60.0, true, "1100.0000,N"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(N(c.lat ? FormatNmeaLatitude(c.v) : FormatNmeaLongitude(c.v)), c.want) << c.v;
  }
}

TEST(NmeaSentence, ChecksumOfFixedGsaIs32) {
  std::u16string fixed = kFixedGpgsa;
  // The checksum covers what lies between '$' and '*', with both left out.
  WideString body(fixed.substr(1, fixed.find(u'*') - 1));
  // Filled beforehand to show that success replaces the content, while the empty body below
  // returns false and leaves its string as it was.
  WideString sum(u"keep");
  ASSERT_TRUE(NmeaChecksum(body, sum));
  EXPECT_EQ(N(sum), "32");
  WideString untouched(u"xx");
  EXPECT_FALSE(NmeaChecksum(WideString(), untouched));
  EXPECT_EQ(N(untouched), "xx");
}

TEST(NmeaSentence, PointSentencesFields) {
  WideString out;
  // 18.52 km/h is 10 knots at 1.852 km/h each, 0.5167 * 60 gives 31.0020 minutes, and 56.789 s
  // rounds to 56.79. With nullptr as GSA text, kFixedGpgsa is the fourth line.
  AppendNmeaPointSentences(out, 48.1173, 11.5167, 545.4, 18.52, 84.4, At(2009, 7, 5, 12, 34, 56, 789), 7, nullptr);
  std::string text = N(out);
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) {
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), '\r');
    lines.push_back(l.substr(0, l.size() - 1));
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find('*')),
            "$GPRMC,123456.79,A,4807.0380,N,01131.0020,E,10.000000,84.400000,050709,,");
  EXPECT_EQ(lines[1].substr(0, lines[1].find('*')),
            "$GPGGA,123456.79,4807.0380,N,01131.0020,E,1,07,0.0,545.400000,M,0.0,M,,");
  EXPECT_EQ(lines[2].substr(0, lines[2].find('*')), "$GPGLL,4807.0380,N,01131.0020,E,123456.79,A,");
  EXPECT_EQ(lines[3] + "\r\n", N(WideString(kFixedGpgsa)));
  // Every sentence carries its own correct checksum.
  for (const auto& l : lines) {
    unsigned x = 0;
    size_t star = l.find('*');
    for (size_t i = 1; i < star; ++i) {
      x ^= static_cast<unsigned char>(l[i]);
    }
    EXPECT_EQ(std::strtoul(l.substr(star + 1).c_str(), nullptr, 16), x) << l;
  }
}

TEST(NmeaSentence, ZeroSpeedAndGivenGsaAndSecondsCarry) {
  WideString out;
  // 59.996 s rounds to 60.00 at two decimals, so the carry runs through minute, hour, day, month
  // and year to 00:00:00.00 on 1 January 2021. The GSA text is given without '$' and checksum, and
  // the output must have both.
  AppendNmeaPointSentences(out, 1, 2, 3, 0, 0, At(2020, 12, 31, 23, 59, 59, 996), 0,
                           u"GPGSA,A,3,01,,,,,,,,,,,,1.0,1.0,1.0");
  std::string text = N(out);
  EXPECT_NE(text.find(",0.000000,0.000000,010121,,"), std::string::npos) << text;
  EXPECT_NE(text.find("$GPRMC,000000.00,A"), std::string::npos) << text;
  EXPECT_NE(text.find("$GPGSA,A,3,01,,,,,,,,,,,,1.0,1.0,1.0*"), std::string::npos);
  EXPECT_EQ(text.find("0.0,0.0,0.0*32"), std::string::npos);
}

// gpsbabel reads our sentences back: every point, same positions.
TEST(NmeaSentence, GpsbabelReadsBackRandomPoints) {
  BTD_REQUIRE_TOOL("gpsbabel");
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> lat(-89.9, 89.9), lon(-179.9, 179.9);
  struct P {
    double lat, lon;
  };
  std::vector<P> pts;
  WideString out;
  for (int i = 0; i < 60; ++i) {
    P p{lat(rng), lon(rng)};
    if (i % 5 == 0) {
      // A value just under a whole minute, the boundary the minutes rounding must carry.
      p.lat = std::floor(p.lat) + (std::floor((p.lat - std::floor(p.lat)) * 60) + 0.9999999) / 60.0;
    }
    pts.push_back(p);
    // i is also the second of the minute, so 60 points are the most this pattern holds, and row n
    // must come back with the time 05:06:n.
    AppendNmeaPointSentences(out, p.lat, p.lon, 100 + i, 10, 0, At(2021, 3, 4, 5, 6, i, 0), 5, nullptr);
  }
  auto dir = std::filesystem::temp_directory_path() / ("btd_nmea_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string in = (dir / "ours.nmea").string(), csv = (dir / "back.csv").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // gpsbabel starts. Binary mode keeps CR LF as written.
  std::ofstream(in, std::ios::binary) << N(out);
  // gpsbabel pairs an RMC with the GGA before it, and ours follows it, so it reads RMC alone here:
  // the RMC sentences carry every position and time compared.
  std::string cmd = "gpsbabel -t -i nmea,gpgga=0 -f '" + in + "' -o unicsv -F '" + csv + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(csv);
  std::string header;
  std::getline(f, header);
  if (!header.empty() && header.back() == '\r') {
    header.pop_back();
  }
  std::vector<std::string> cols;
  std::stringstream hs(header);
  for (std::string c; std::getline(hs, c, ',');) {
    cols.push_back(c);
  }
  // Columns are looked up by name, so their order in the file does not matter. The CR had to go
  // first, or the last name would not match.
  size_t latCol = std::find(cols.begin(), cols.end(), "Latitude") - cols.begin();
  size_t lonCol = std::find(cols.begin(), cols.end(), "Longitude") - cols.begin();
  size_t timeCol = std::find(cols.begin(), cols.end(), "Time") - cols.begin();
  ASSERT_LT(timeCol, cols.size());
  ASSERT_LT(latCol, cols.size());
  size_t n = 0;
  for (std::string line; std::getline(f, line); ++n) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::vector<std::string> v;
    std::stringstream ls(line);
    for (std::string c; std::getline(ls, c, ',');) {
      v.push_back(c);
    }
    ASSERT_LT(n, pts.size());
    // Four decimals of a minute round by up to 0.00005 / 60, about 8.3e-7 degrees; 2e-6 leaves
    // some room for the rounding in the csv.
    EXPECT_NEAR(std::strtod(v[latCol].c_str(), nullptr), pts[n].lat, 2e-6) << n;
    EXPECT_NEAR(std::strtod(v[lonCol].c_str(), nullptr), pts[n].lon, 2e-6) << n;
    char want[16];
    std::snprintf(want, sizeof want, "05:06:%02zu", n);
    EXPECT_EQ(v[timeCol], want);
  }
  // Points lost at the end show up here, while ASSERT_LT in the loop stops at a surplus row before
  // pts is indexed.
  EXPECT_EQ(n, pts.size()) << N(out).substr(0, 400);
  std::filesystem::remove_all(dir);
}

// Copies of the records by kind, in order of arrival; raw only counts the kNmeaRaw callbacks.
struct Collected {
  std::vector<NmeaRmcRecord> rmc;
  std::vector<NmeaGgaRecord> gga;
  std::vector<NmeaGllRecord> gll;
  std::vector<NmeaVtgRecord> vtg;
  int raw = 0;
};

// Feeds the text in one piece to a fresh parser. The type tells which record rec points to, so
// each case must cast to the struct of its own kind. EndLine finishes a last line that has no line
// end, so its record is in the result too.
Collected ParseText(const std::string& text) {
  Collected c;
  NmeaCharParser p;
  p.Reset([&c](NmeaCharParser&, int type, const void* rec) {
    switch (type) {
      case kNmeaRMC:
        c.rmc.push_back(*static_cast<const NmeaRmcRecord*>(rec));
        break;
      case kNmeaGGA:
        c.gga.push_back(*static_cast<const NmeaGgaRecord*>(rec));
        break;
      case kNmeaGLL:
        c.gll.push_back(*static_cast<const NmeaGllRecord*>(rec));
        break;
      case kNmeaVTG:
        c.vtg.push_back(*static_cast<const NmeaVtgRecord*>(rec));
        break;
      case kNmeaRaw:
        ++c.raw;
        break;
    }
  });
  p.Feed(text.data(), text.size());
  p.EndLine();
  return c;
}

// XORs the characters of body, which comes without '$' and '*', and adds both plus two hex digits;
// the caller appends any line end. The cast keeps x within 0 to 255 even where char is signed, so
// the sum stays at two digits.
std::string WithChecksum(const std::string& body) {
  unsigned x = 0;
  for (char ch : body) {
    x ^= static_cast<unsigned char>(ch);
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X", x);
  return "$" + body + buf;
}

TEST(NmeaCharParser, RmcFieldsOfTheClassicSentence) {
  Collected c = ParseText(WithChecksum("GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230309,,") + "\r\n");
  ASSERT_EQ(c.rmc.size(), 1u);
  const auto& r = c.rmc[0];
  EXPECT_TRUE(r.time.valid);
  EXPECT_EQ(r.time.hour, 12);
  EXPECT_EQ(r.time.minute, 35);
  EXPECT_EQ(r.time.second, 19);
  EXPECT_EQ(r.status, 'A');
  EXPECT_NEAR(NmeaCoordToDegrees(r.latitude), 48.1173, 1e-9);
  EXPECT_NEAR(NmeaCoordToDegrees(r.longitude), 11.516666667, 1e-8);
  EXPECT_FLOAT_EQ(r.speedKnots, 22.4f);
  EXPECT_FLOAT_EQ(r.course, 84.4f);
  EXPECT_EQ(r.day, 23);
  EXPECT_EQ(r.month, 3);
  // The year is kept as its two digits, so 09 reads as 9.
  EXPECT_EQ(r.year, 9);
  EXPECT_EQ(c.raw, 1);
}

// A wrong or non-hex checksum gives no record, but a sentence with none is accepted, which is why
// the truncated line counts too and makes 2. A '$' inside a sentence starts a new one and discards
// the part before it. The overlong cases also check that the good sentence after them is still
// read.
TEST(NmeaCharParser, MalformedLines) {
  const std::string good = WithChecksum("GPRMC,010203.5,A,4807.038,S,01131.000,W,1.0,2.0,010120,,");
  struct Case {
    const char* name;
    std::string text;
    size_t rmc;
  } cases[] = {
      {"good, three-decimal minutes", good + "\r\n", 1},
      {"bad checksum", "$GPRMC,010203,A,4807.038,N,01131.000,E,1.0,2.0,010120,,*00\r\n", 0},
      {"non-hex checksum", "$GPRMC,010203,A,4807.038,N,01131.000,E,1.0,2.0,010120,,*ZZ\r\n", 0},
      {"no checksum", "$GPRMC,010203,A,4807.038,N,01131.000,E,1.0,2.0,010120,,\r\n", 1},
      {"truncated before star, next line intact", "$GPRMC,010203,A,4807.0\n" + good + "\n", 2},
      {"CR only line ends", good + "\r" + good + "\r", 2},
      {"no final line end", good, 1},
      {"sentence cut by the next one", "$GPRMC,0102" + good + "\r\n", 1},
      {"overlong sentence dropped", "$GPRMC," + std::string(600, '1') + "\r\n" + good, 1},
      {"overlong sentence with checksum dropped", WithChecksum("GPRMC," + std::string(600, '1')) + "\r\n" + good, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseText(c.text).rmc.size(), c.rmc) << c.name;
  }
  Collected g = ParseText(good);
  ASSERT_EQ(g.rmc.size(), 1u);
  // The digits after the point are a fraction of a second: .5 is 500 ms, not 5.
  EXPECT_EQ(g.rmc[0].time.milliseconds, 500);
  EXPECT_NEAR(NmeaCoordToDegrees(g.rmc[0].latitude), -(48 + 7.038 / 60), 1e-9);
  EXPECT_NEAR(NmeaCoordToDegrees(g.rmc[0].longitude), -(11 + 31.0 / 60), 1e-9);
  // The truncated sentence was handed on with no position rather than a wrong one.
  Collected t = ParseText("$GPRMC,010203,A,4807.0\n");
  ASSERT_EQ(t.rmc.size(), 1u);
  EXPECT_FALSE(t.rmc[0].latitude.valid);
}

TEST(NmeaCharParser, SentencesUpTo511CharactersAreRead) {
  // An RMC padded in its last field to a whole length, counted from '$' to the checksum's end.
  auto rmcOfLength = [](size_t length) {
    std::string body = "GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230309,,,";
    // The 4 stands for '$' and the three characters of the checksum with its star. body starts
    // with 65 characters, so length must be at least 69 or the unsigned subtraction wraps; 82 adds
    // 13 of 'A'.
    body += std::string(length - 4 - body.size(), 'A');
    return WithChecksum(body);
  };
  struct Case {
    size_t length;
    size_t rmc;
  } cases[] = {{82, 1}, {83, 1}, {120, 1}, {510, 1}, {511, 1}, {512, 0}, {513, 0}, {1000, 0}};
  for (const Case& c : cases) {
    const std::string sentence = rmcOfLength(c.length);
    ASSERT_EQ(sentence.size(), c.length);
    // Sent twice to show that one sentence does not spoil the next; c.rmc is the count for one,
    // hence the factor 2 below.
    Collected got = ParseText(sentence + "\r\n" + sentence + "\r\n");
    EXPECT_EQ(got.rmc.size(), 2 * c.rmc) << c.length;
    if (c.rmc) {
      EXPECT_EQ(got.rmc[0].status, 'A');
      EXPECT_NEAR(NmeaCoordToDegrees(got.rmc[0].latitude), 48.1173, 1e-9);
    }
  }
  // A dropped sentence does not take the next one with it.
  Collected after = ParseText(rmcOfLength(700) + rmcOfLength(90) + "\r\n");
  EXPECT_EQ(after.rmc.size(), 1u);
}

TEST(NmeaCharParser, EmptyFieldsMeanNoPosition) {
  // Sentences with blank fields still arrive as records: position and time are marked not valid,
  // numbers read 0, and the status letter is kept.
  Collected c = ParseText(WithChecksum("GPGGA,,,,,,0,,,,M,,M,,") + "\r\n" + WithChecksum("GPRMC,,V,,,,,,,,,") + "\r\n" +
                          WithChecksum("GPGLL,,,,,,V,N") + "\r\n");
  ASSERT_EQ(c.gga.size(), 1u);
  EXPECT_FALSE(c.gga[0].latitude.valid);
  EXPECT_FALSE(c.gga[0].time.valid);
  EXPECT_EQ(c.gga[0].satellites, 0);
  ASSERT_EQ(c.rmc.size(), 1u);
  EXPECT_FALSE(c.rmc[0].longitude.valid);
  EXPECT_EQ(c.rmc[0].year, 0);
  ASSERT_EQ(c.gll.size(), 1u);
  EXPECT_EQ(c.gll[0].status, 'V');
}

TEST(NmeaCharParser, GgaGllVtgAndOtherTalkers) {
  // Talker GN is read like GP. The first two sentences carry literal checksums, so a change to
  // their text needs a new checksum, or the parser drops them.
  Collected c = ParseText(
      "$GPGGA,032908.379,4231.8291,N,08807.3033,W,1,05,1.6,209.8,M,-34.2,M,0.0,0000*46\r\n"
      "$GPVTG,138.92,T,,M,0.17,N,0.3,K*64\r\n" +
      WithChecksum("GNGLL,4807.0380,N,01131.0000,E,123519.25,A,A") + "\r\n" +
      WithChecksum("GNRMC,123519,A,4807.0380,N,01131.0000,E,0,0,230309,,") + "\r\n");
  ASSERT_EQ(c.gga.size(), 1u);
  EXPECT_EQ(c.gga[0].fixQuality, 1);
  EXPECT_EQ(c.gga[0].satellites, 5);
  EXPECT_FLOAT_EQ(c.gga[0].hdop, 1.6f);
  EXPECT_FLOAT_EQ(c.gga[0].altitude, 209.8f);
  EXPECT_EQ(c.gga[0].time.milliseconds, 379);
  EXPECT_NEAR(NmeaCoordToDegrees(c.gga[0].latitude), 42.530485, 1e-6);
  // West makes the value negative: 88 + 7.3033 / 60 is 88.121721667.
  EXPECT_NEAR(NmeaCoordToDegrees(c.gga[0].longitude), -88.121721667, 1e-8);
  ASSERT_EQ(c.vtg.size(), 1u);
  EXPECT_FLOAT_EQ(c.vtg[0].courseTrue, 138.92f);
  EXPECT_FLOAT_EQ(c.vtg[0].speedKmh, 0.3f);
  EXPECT_EQ(c.vtg[0].trueField, 0);
  ASSERT_EQ(c.gll.size(), 1u);
  EXPECT_EQ(c.gll[0].status, 'A');
  EXPECT_EQ(c.gll[0].mode, 'A');
  EXPECT_EQ(c.gll[0].time.milliseconds, 250);
  EXPECT_EQ(c.rmc.size(), 1u);
}

}  // namespace
}  // namespace btd
