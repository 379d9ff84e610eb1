/*
 * Checks the NMEA import from file text to the tracks, points and waypoints it leaves in a
 * project. Most tests build sentences with valid checksums, write them to a scratch file, import
 * that file and read the new track back as plain values. The rules covered are which sentences
 * make a point, how altitude and fix type from GGA and GSA find their RMC, and what happens on
 * damaged, empty, cancelled or unreadable input. The last tests compare whole logs with the
 * program's own writer and with gpsbabel. Message boxes are recorded, so a test can also require
 * that none came up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/GeoBox.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScopedHook.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestData.h"
#include "fakes/TestPaths.h"
#include "log/LogImport.h"
#include "log/LogTestFiles.h"
#include "log/NmeaCharParser.h"
#include "log/NmeaImport.h"
#include "log/NmeaLineStream.h"
#include "log/NmeaSentence.h"
#include "log/PointGridWriters.h"
#include "log/RawLogMap.h"
#include "log/UnicsvRows.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "store/ProjectTables.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using btd::testing::ScratchFolder;

// The checksum is the XOR of the characters between "$" and "*", written as two upper-case hex
// digits. No line end is added, so callers choose CRLF, LF, CR or none.
std::string ImportWithChecksum(const std::string& body) {
  unsigned x = 0;
  for (char ch : body) {
    x ^= static_cast<unsigned char>(ch);
  }
  return "$" + body + FormatNarrow("*%02X", x);
}

// Message boxes answered and recorded in place of the user.
class RecordingPrompter : public Prompter {
 public:
  // SetPrompter returns the prompter it replaces; the destructor puts that one back, so nested
  // instances have to end in reverse order.
  RecordingPrompter() : previous_(SetPrompter(this)) {}
  ~RecordingPrompter() override { SetPrompter(previous_); }
  int MessageBox(const MessageBoxRequest& request) override {
    texts.push_back(request.text);
    return IDOK;
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult*) override { return false; }
  std::vector<std::u16string> texts;

 private:
  Prompter* previous_;
};

// Plain copy of a point, still usable after its track is deleted. A point without a GPS log has
// speed, seconds and ms at 0, which the dump test uses to tell such points apart.
struct ImportedPoint {
  double lat, lon, alt, speed;
  int64_t seconds;
  int ms;
};

// Walks the track's own chain of waypoints, so the result is in track order.
std::vector<ImportedPoint> ImportedPointsOf(krnLine_C* line) {
  std::vector<ImportedPoint> out;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    uint32_t high = 0, low = 0;
    double speed = 0;
    ImportedPoint q{p->GetLatitude(), p->GetLongitude(), p->GetAltitude(), 0, 0, 0};
    if (p->GetGpsLog(&high, &low, &speed)) {
      q.speed = speed;
      GpsTime(high, low).ToTime64(&q.seconds, &q.ms);
    }
    out.push_back(q);
  }
  return out;
}

// A fresh NewPrj of the process-wide manager under a scratch data root, as at program start.
class NmeaImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    mgr_ = testing::OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
  }
  // The manager is process-wide and outlives the test, so the project is closed here for the next
  // test to open its own.
  void TearDown() override { mgr_->CloseProject(false); }

  // Writes the text to a file and imports it; the new tracks.
  std::vector<krnLine_C*> Import(const std::string& text, const char* file = "in.nmea") {
    // The same file name serves repeated imports in one test; the tracks of earlier imports stay
    // in the project, and the result holds just those of this run.
    root_.WriteFile(file, text);
    PtrList tracks;
    ImportNmeaFile(root_.Wide(file).c_str(), tracks, {});
    std::vector<krnLine_C*> out;
    for (krnLine_C* l : tracks.As<krnLine_C>()) {
      out.push_back(l);
    }
    return out;
  }

  ScratchFolder root_;
  ProjectMgr* mgr_ = nullptr;
  RecordingPrompter prompter_;
};

const std::string kClassic = ImportWithChecksum("GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230309,,");

// The name is built from month, day, hour and minute of the first fix: 23 March, 12:35 gives
// Track0323_1235. The track's start time is that fix's time as well.
TEST_F(NmeaImport, ClassicRmcMakesANamedTrackAndPoint) {
  std::vector<krnLine_C*> tracks = Import(kClassic + "\r\n");
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(std::u16string(tracks[0]->GetName()), u"Track0323_1235");
  std::vector<ImportedPoint> pts = ImportedPointsOf(tracks[0]);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_NEAR(pts[0].lat, 48.1173, 1e-9);
  EXPECT_NEAR(pts[0].lon, 11.516666667, 1e-8);
  EXPECT_EQ(pts[0].seconds, MakeTime64Utc(2009, 3, 23, 12, 35, 19));
  EXPECT_NEAR(pts[0].speed, 41.4848, 1e-4);
  uint32_t high = 0, low = 0;
  ASSERT_TRUE(tracks[0]->GetStartTime(&high, &low));
  int64_t start = 0;
  GpsTime(high, low).ToTime64(&start, nullptr);
  EXPECT_EQ(start, pts[0].seconds);
  VStyle* style = GetOwnStyle(tracks[0]);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetWidth(), 5);
  EXPECT_EQ(style->GetPattern(), 0);
  EXPECT_TRUE(prompter_.texts.empty());
}

// A track is named by its first fix on the display clock (the Options' Berlin with summer time),
// whatever the system's zone (UTC here).
TEST_F(NmeaImport, TrackNamesShowTheDisplayClock) {
  // Must exist before the settings below are changed, so that they go to a temporary root.
  TempSettingsRoot settings;
  ASSERT_TRUE(SetPresetDispTimeZone(WideString(u"W. Europe Standard Time")));
  ASSERT_TRUE(SetDaylightSaving(true));
  // The bias counts minutes and is negative east of Greenwich, so -120 is UTC+2, the summer value.
  // The March and December cases still have to come out at UTC+1, which means the offset is worked
  // out for the date of the fix.
  ASSERT_TRUE(SetTimeZoneBias(-120));
  // 08:00 UTC on 1 June becomes 10:00, 12:35 on 23 March becomes 13:35, and 23:15 on 31 December
  // becomes 00:15 on 1 January, so the day and month in the name move too.
  const struct {
    std::string rmc;
    const char16_t* name;
  } cases[] = {
      {ImportWithChecksum("GPRMC,080000.000,A,4807.0380,N,01131.0000,E,0,0,010623,,"), u"Track0601_1000"},  // summer
      {kClassic, u"Track0323_1335"},  // 2009-03-23: still winter time
      {ImportWithChecksum("GPRMC,231500.000,A,4807.0380,N,01131.0000,E,0,0,311223,,"), u"Track0101_0015"},  // next day
  };
  for (const auto& c : cases) {
    std::vector<krnLine_C*> tracks = Import(c.rmc + "\r\n");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(tracks[0]->GetName()), Utf16ToUtf8(c.name));
  }
  // A clock given to the import is the one it names by: read once, not from the settings per track.
  root_.WriteFile("tokyo.nmea", cases[0].rmc + "\r\n");
  PtrList made;
  // -540 is UTC+9, so 08:00 UTC is named 17:00 although the settings still say Berlin.
  NmeaImportSession tokyo(DisplayClock(-540));
  ASSERT_EQ(tokyo.Run(root_.Wide("tokyo.nmea").c_str(), made, {}), NmeaImportOutcome::kTrack);
  std::vector<std::string> names;
  for (krnLine_C* line : made.As<krnLine_C>()) {
    names.push_back(Utf16ToUtf8(line->GetName()));
  }
  EXPECT_EQ(names, std::vector<std::string>{"Track0601_1700"});
}

// Each import keeps its own state: a second one run in the middle of the first neither sees the
// first's altitude and fix nor takes its track.
TEST_F(NmeaImport, ImportsInTheMiddleOfAnotherKeepTheirOwnState) {
  // This session is fed by hand, one call at a time, so that a complete import of a file can run
  // between two of its fixes.
  NmeaImportSession first;
  // The record is zeroed, so it carries just quality and altitude. 812.5 is exact in a float,
  // which lets the test compare it for equality later.
  NmeaGgaRecord gga{};
  gga.fixQuality = 2;
  gga.altitude = 812.5f;
  first.OnSentence(kNmeaGGA, &gga);
  GpsTime t1, t2;
  ASSERT_TRUE(NmeaImport_SetDateTime(&t1, 9, 3, 23, 12, 35, 19, 0));
  ASSERT_TRUE(NmeaImport_SetDateTime(&t2, 9, 3, 23, 12, 35, 20, 0));
  ASSERT_TRUE(first.AddRmcPoint(48.1, 11.5, t1));

  std::vector<krnLine_C*> middle = Import(kClassic + "\r\n");
  ASSERT_EQ(middle.size(), 1u);
  std::vector<ImportedPoint> pts = ImportedPointsOf(middle[0]);
  ASSERT_EQ(pts.size(), 1u);
  // With shared state the altitude would be 812.5 and the fix mode 4, both from the outer
  // session's GGA.
  EXPECT_EQ(pts[0].alt, 0);  // the file has no GGA
  krnWayPoint_C* point = middle[0]->GetFirstWaypoint();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetFixMode(), 0);

  // The first import goes on with its own track, altitude and DGPS fix.
  ASSERT_TRUE(first.AddRmcPoint(48.2, 11.6, t2));
  // Nothing calls Run on this session, so the test makes the closing call itself before it looks
  // at the points.
  first.AddPendingPoint();
  // The inner track still has its single point: the outer session's second fix did not land on it.
  EXPECT_EQ(middle[0]->GetFirstWaypoint()->GetNext(), nullptr);
  const krnWayPoint_C* mine = nullptr;
  PtrList lines;
  mgr_->project->ListLines(lines, nullptr, true);
  for (krnLine_C* l : lines.As<krnLine_C>()) {
    // The project holds two tracks now, and the one that is not the inner import's belongs to the
    // outer session.
    if (l != middle[0]) {
      mine = l->GetFirstWaypoint();
    }
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetAltitude(), 812.5);
  EXPECT_EQ(mine->GetFixMode(), 4);
  ASSERT_NE(mine->GetNext(), nullptr);
  EXPECT_NEAR(mine->GetNext()->GetLatitude(), 48.2, 1e-12);
}

TEST_F(NmeaImport, HighPrecisionSentencesLongerThan82CharactersImport) {
  // A receiver's RMC and GGA with nine-digit minute fractions and extra fields: 120 characters.
  std::string body = "GNRMC,123519.000,A,4807.038012345,N,01131.000098765,E,022.4,084.4,230309,000.0,E,A,V";
  // Pads to exactly 120 characters: 4 go to "$", "*" and the two checksum digits, 1 to the comma
  // added here, and zeros fill the rest.
  body += "," + std::string(120 - 4 - body.size() - 1, '0');
  const std::string rmc = ImportWithChecksum(body);
  ASSERT_EQ(rmc.size(), 120u);
  const std::string gga = ImportWithChecksum(
      "GNGGA,123520.000,4807.038112345,N,01131.000198765,E,4,31,0.55,545.4321,M,47.0123,M,1.0,0000,"
      "extension-field-of-the-receiver-0123456789-0123456789");
  ASSERT_GT(gga.size(), 82u);
  std::vector<krnLine_C*> tracks = Import(rmc + "\r\n" + gga + "\r\n");
  ASSERT_EQ(tracks.size(), 1u);
  std::vector<ImportedPoint> pts = ImportedPointsOf(tracks[0]);
  ASSERT_EQ(pts.size(), 2u);
  // One unit in the ninth decimal of a minute is about 1.7e-11 degrees, so the tolerance of 1e-11
  // shows up a lost last digit.
  EXPECT_NEAR(pts[0].lat, 48 + 7.038012345 / 60, 1e-11);
  EXPECT_NEAR(pts[0].lon, 11 + 31.000098765 / 60, 1e-11);
  EXPECT_EQ(pts[0].seconds, MakeTime64Utc(2009, 3, 23, 12, 35, 19));
  EXPECT_NEAR(pts[1].lat, 48 + 7.038112345 / 60, 1e-11);
  EXPECT_NEAR(pts[1].alt, 545.4321, 1e-3);
}

TEST_F(NmeaImport, SentenceRulesOfTheImport) {
  // The times carry the rules: against the classic fix at 12:35:19, this RMC is one second later,
  // the GGA two, the GLL three, and "back" nine seconds earlier.
  const std::string rmc2 = ImportWithChecksum("GNRMC,123520,A,4807.0390,N,01131.0010,E,0,0,230309,,");
  const std::string gga = ImportWithChecksum("GPGGA,123521,4807.0400,N,01131.0020,E,1,08,0.9,545.4,M,46.9,M,,");
  const std::string ggaNoFix = ImportWithChecksum("GPGGA,123521,4807.0400,N,01131.0020,E,0,08,0.9,545.4,M,46.9,M,,");
  const std::string gll = ImportWithChecksum("GPGLL,4807.0500,N,01131.0030,E,123522,A,A");
  const std::string back = ImportWithChecksum("GPRMC,123510,A,4807.0000,N,01131.0000,E,0,0,230309,,");
  struct Case {
    const char* what;
    std::string text;
    size_t points;  // 0: no track at all
    double lastLat;
  } cases[] = {
      {"status V adds nothing", ImportWithChecksum("GPRMC,123519,V,4807.0380,N,01131.0000,E,0,0,230309,,"), 0, 0},
      {"year 00 adds nothing", ImportWithChecksum("GPRMC,123519,A,4807.0380,N,01131.0000,E,0,0,230300,,"), 0, 0},
      {"GGA and GLL alone make no track", gga + "\n" + gll, 0, 0},
      {"GNRMC like GPRMC", kClassic + "\n" + rmc2, 2, 48 + 7.039 / 60},
      {"a GGA after the last RMC adds a point", kClassic + "\n" + gga, 2, 48 + 7.04 / 60},
      {"a GGA without a fix adds none", kClassic + "\n" + ggaNoFix, 1, 48.1173},
      {"a GLL after the last RMC adds a point", kClassic + "\n" + gll, 2, 48 + 7.05 / 60},
      {"the following RMC replaces the pending GGA", kClassic + "\n" + gga + "\n" + rmc2, 2, 48 + 7.039 / 60},
      {"an RMC back in time is skipped", kClassic + "\n" + back, 1, 48.1173},
      {"an equal time is taken", kClassic + "\n" + kClassic, 2, 48.1173},
  };
  // A GGA or GLL has no date, so without an RMC before it there is no track. In the "replaces"
  // case the GGA of 12:35:21 is still pending when the RMC of 12:35:20 arrives; the RMC must not
  // be refused as going back in time, because a pending position is not yet a fix. An RMC with the
  // same time as the last fix is accepted.
  for (const Case& c : cases) {
    std::vector<krnLine_C*> tracks = Import(c.text + "\r\n");
    if (c.points == 0) {
      EXPECT_TRUE(tracks.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(tracks.size(), 1u) << c.what;
    std::vector<ImportedPoint> pts = ImportedPointsOf(tracks[0]);
    ASSERT_EQ(pts.size(), c.points) << c.what;
    EXPECT_NEAR(pts.back().lat, c.lastLat, 1e-9) << c.what;
  }
  // The GGA point carries the GGA altitude, its own time on the last RMC's date and that RMC's speed.
  std::vector<ImportedPoint> pts = ImportedPointsOf(Import(kClassic + "\r\n" + gga + "\r\n")[0]);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[1].alt, 545.4, 1e-4);
  EXPECT_EQ(pts[1].seconds, MakeTime64Utc(2009, 3, 23, 12, 35, 21));
  // A GGA has no speed field, so the point repeats the 22.4 knots of the RMC before it.
  EXPECT_NEAR(pts[1].speed, pts[0].speed, 1e-9);
}

// Each fix takes the altitude of the GGA of its own time of day, whether that GGA comes before or
// after its RMC; a GGA or GLL of the last fix's time adds no point of its own.
TEST_F(NmeaImport, EachFixTakesTheAltitudeOfItsOwnTime) {
  // The three helpers share date and longitude and end in CRLF; just time, latitude and altitude
  // vary. Time is passed as text so that a case can add milliseconds or leave it empty.
  auto rmc = [](const char* time, const char* lat) {
    return ImportWithChecksum(std::string("GPRMC,") + time + ",A," + lat + ",N,01131.0000,E,0,0,230309,,") + "\r\n";
  };
  auto gga = [](const char* time, const char* lat, const char* alt) {
    return ImportWithChecksum(std::string("GPGGA,") + time + "," + lat + ",N,01131.0000,E,1,08,0.9," + alt +
                              ",M,46.9,M,,") +
           "\r\n";
  };
  auto gll = [](const char* time, const char* lat) {
    return ImportWithChecksum(std::string("GPGLL,") + lat + ",N,01131.0000,E," + time + ",A,A") + "\r\n";
  };
  // This program's own writer: RMC, GGA, GLL, GSA of each point.
  auto written = [](int second, double alt) {
    // Year 9 means 2009, the same date as the hand-written sentences, so both kinds are checked
    // against one base time.
    GpsTime t;
    NmeaImport_SetDateTime(&t, 9, 3, 23, 12, 35, second, 0);
    std::string out;
    AppendNmeaPositionSentences(out, 48.1 + second * 1e-4, 11.5, alt, 10, 45, t, 8);
    AppendNmeaGsaSentence(out, "GPGSA,A,3,,,,,,,,,,,,,1.2,0.9,0.8");
    return out;
  };
  // Fixes at 12:35:19, :20 and :21 with a fix at 12:35:19.500 (altitude 888) that goes back in time
  // after the first `refusedAfter` of them, each fix's GGA before or after its RMC and then its GLL.
  auto withRefusedFix = [&](bool ggaFirst, int refusedAfter) {
    auto fix = [&](const char* time, const char* lat, const char* alt) {
      return (ggaFirst ? gga(time, lat, alt) + rmc(time, lat) : rmc(time, lat) + gga(time, lat, alt)) + gll(time, lat);
    };
    const std::string fixes[] = {fix("123519", "4807.0380", "501.5"), fix("123520", "4807.0390", "502.5"),
                                 fix("123521", "4807.0400", "503.5")};
    std::string text;
    // Runs one step past the three good fixes so that refusedAfter = 3 can put the refused one
    // last. With 2 the order is :19, :20, :19.500, :21; with 3 it is :19, :20, :21, :19.500.
    for (int i = 0; i <= 3; ++i) {
      text += i == refusedAfter ? fix("123519.500", "4807.0500", "888") : "";
      text += i < 3 ? fixes[i] : "";
    }
    return text;
  };
  // 19500 stands for 12:35:19.500, so seconds and milliseconds are compared as one number.
  struct Want {
    int ms;  // after 12:35:00 UTC
    double alt;
  };
  struct Case {
    const char* what;
    std::string text;
    std::vector<Want> points;  // empty: no track
    int marked;                // the point with the "LOG NOW" waypoint, -1 none
    int32_t fixMode;           // of every point
  } cases[] = {
      {"RMC then GGA",
       rmc("123519", "4807.0380") + gga("123519", "4807.0380", "501.5") + rmc("123520", "4807.0390") +
           gga("123520", "4807.0390", "502.5"),
       {{19000, 501.5}, {20000, 502.5}},
       -1,
       2},
      {"GGA then RMC",
       gga("123519", "4807.0380", "501.5") + rmc("123519", "4807.0380") + gga("123520", "4807.0390", "502.5") +
           rmc("123520", "4807.0390"),
       {{19000, 501.5}, {20000, 502.5}},
       -1,
       2},
      {"this program's writer",
       written(19, 501.25) + written(20, -3.5) + "LOG NOW\r\n" + written(21, 1200),
       {{19000, 501.25}, {20000, -3.5}, {21000, 1200}},
       2,
       6},
      {"RMC alone", rmc("123519", "4807.0380") + rmc("123520", "4807.0390"), {{19000, 0}, {20000, 0}}, -1, 0},
      {"GGA alone", gga("123519", "4807.0380", "501.5") + gga("123520", "4807.0390", "502.5"), {}, -1, 0},
      {"a GGA of a time between two fixes gives the second its altitude",
       rmc("123519", "4807.0380") + gga("123519", "4807.0380", "501.5") + gga("123519.500", "4807.0385", "509.5") +
           rmc("123520", "4807.0390"),
       {{19000, 501.5}, {20000, 509.5}},
       -1,
       2},
      {"a GGA and GLL of later times after the last fix add one point at the last one's own time",
       rmc("123519", "4807.0380") + gga("123519", "4807.0380", "501.5") + gll("123519", "4807.0380") +
           gga("123520", "4807.0390", "502.5") + gll("123521", "4807.0400"),
       {{19000, 501.5}, {21000, 502.5}},
       -1,
       2},
      {"milliseconds tell fixes apart",
       rmc("123519.250", "4807.0380") + gga("123519.250", "4807.0380", "501.5") + rmc("123519.500", "4807.0390") +
           gga("123519.500", "4807.0390", "502.5") + gga("123519.750", "4807.0400", "503.5"),
       {{19250, 501.5}, {19500, 502.5}, {19750, 503.5}},
       -1,
       2},
      {"a file cut after a GGA: the last position at the GGA's time",
       gga("123519", "4807.0380", "501.5") + rmc("123519", "4807.0380") + gga("123520", "4807.0390", "502.5") +
           rmc("123520", "4807.0390") + gga("123521", "4807.0400", "503.5"),
       {{19000, 501.5}, {20000, 502.5}, {21000, 503.5}},
       -1,
       2},
      {"a last position without a time of its own adds no point",
       gga("123519", "4807.0380", "501.5") + rmc("123519", "4807.0380") + gga("", "4807.0390", "502.5"),
       {{19000, 501.5}},
       -1,
       2},
      {"a refused fix last, RMC first, leaves no point of its own",
       withRefusedFix(false, 3),
       {{19000, 501.5}, {20000, 502.5}, {21000, 503.5}},
       -1,
       2},
      {"a refused fix last, GGA first, leaves no point of its own",
       withRefusedFix(true, 3),
       {{19000, 501.5}, {20000, 502.5}, {21000, 503.5}},
       -1,
       2},
      {"a refused fix in mid-file, RMC first, gives the next fixes nothing",
       withRefusedFix(false, 2),
       {{19000, 501.5}, {20000, 502.5}, {21000, 503.5}},
       -1,
       2},
      {"a refused fix in mid-file, GGA first, gives the next fixes nothing",
       withRefusedFix(true, 2),
       {{19000, 501.5}, {20000, 502.5}, {21000, 503.5}},
       -1,
       2},
      {"a file cut in the middle of a fix",
       written(19, 501.25) + written(20, 502.25) + written(21, 503.25).substr(0, 100),
       {{19000, 501.25}, {20000, 502.25}, {21000, 502.25}},
       -1,
       6},
      {"a fix back in time is refused",
       rmc("123520", "4807.0390") + gga("123520", "4807.0390", "502.5") + "LOG NOW\r\n" + rmc("123519", "4807.0380") +
           rmc("123521", "4807.0400"),
       {{20000, 502.5}, {21000, 502.5}},
       1,
       2},
  };
  // A fix without a GGA of its own keeps the altitude in force before it: 502.25 for the fix whose
  // GGA is cut off, 502.5 for the RMC at :21 in the last case, and 0 when no GGA has come at all.
  // The last case also shows that a "LOG NOW" mark survives a refused fix: :19 is skipped and the
  // waypoint goes to :21, at index 1.
  for (const Case& c : cases) {
    std::vector<krnLine_C*> tracks = Import(c.text);
    if (c.points.empty()) {
      EXPECT_TRUE(tracks.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(tracks.size(), 1u) << c.what;
    std::vector<ImportedPoint> pts = ImportedPointsOf(tracks[0]);
    EXPECT_EQ(pts.size(), c.points.size()) << c.what;
    // The loop stops at the shorter list, so a wrong point count is reported together with the
    // values that can still be compared.
    for (size_t i = 0; i < pts.size() && i < c.points.size(); ++i) {
      EXPECT_EQ((pts[i].seconds - MakeTime64Utc(2009, 3, 23, 12, 35, 0)) * 1000 + pts[i].ms, c.points[i].ms)
          << c.what << " point " << i;
      EXPECT_NEAR(pts[i].alt, c.points[i].alt, 1e-9) << c.what << " point " << i;
    }
    int i = 0;
    // One mode is expected for all points of a case: 0 without GGA, 2 with a GGA of quality 1
    // alone, and 6 when the writer's GSA adds fix type 3.
    for (krnWayPoint_C* p = tracks[0]->GetFirstWaypoint(); p; p = p->GetNext(), ++i) {
      EXPECT_EQ(p->GetFixMode(), c.fixMode) << c.what << " point " << i;
    }
    PtrList vps;
    const int marks = tracks[0]->ListViewPoints(vps);
    EXPECT_EQ(marks, c.marked < 0 ? 0 : 1) << c.what;
    if (marks == 1 && c.marked >= 0) {
      // Walks from the first point to the index in "marked", since the waypoint has to link to
      // that very object and not just to an equal position.
      krnWayPoint_C* expected = tracks[0]->GetFirstWaypoint();
      for (int k = 0; k < c.marked && expected; ++k) {
        expected = expected->GetNext();
      }
      EXPECT_EQ(static_cast<ViewPoint*>(vps.GetHead())->GetWaypoint(), expected) << c.what;
    }
  }
}

TEST_F(NmeaImport, LogNowMakesALinkedWaypoint) {
  // The mark stands before the first sentence, when there is neither a track nor a position. It
  // has to wait for the next fix and be used up by it, so the second RMC gets no waypoint.
  std::vector<krnLine_C*> tracks =
      Import("LOG NOW\r\n" + kClassic + "\r\n" +
             ImportWithChecksum("GPRMC,123520,A,4807.0390,N,01131.0010,E,0,0,230309,,") + "\r\n");
  ASSERT_EQ(tracks.size(), 1u);
  PtrList vps;
  ASSERT_EQ(tracks[0]->ListViewPoints(vps), 1);
  auto* vp = static_cast<ViewPoint*>(vps.GetHead());
  krnPOI_C* poi = vp->GetPOI();
  ASSERT_NE(poi, nullptr);
  // The waypoint is named by its position to six decimals: 11 + 31 / 60 = 11.51666... becomes
  // 11.516667. Its time is that of the fix.
  EXPECT_EQ(std::u16string(poi->GetName()), u"Lat:48.117300, Lon:11.516667");
  EXPECT_EQ(vp->GetWaypoint(), tracks[0]->GetFirstWaypoint());
  uint32_t high = 0, low = 0;
  ASSERT_TRUE(poi->GetTime(&high, &low));
  int64_t s = 0;
  GpsTime(high, low).ToTime64(&s, nullptr);
  EXPECT_EQ(s, MakeTime64Utc(2009, 3, 23, 12, 35, 19));
  VStyle* style = GetOwnStyle(poi);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(std::u16string(style->GetIconName()), u"push_to_log.png");
}

// A file several read buffers long, with a "LOG NOW" and sentences cut by the buffer's edges: every
// fix arrives, and the waypoint goes to the fix after the mark.
TEST_F(NmeaImport, AFileLongerThanTheReadBufferArrivesWhole) {
  const size_t edge = NmeaLineStream::kDefaultBufferSize;
  // The index serves as seconds of the day and as the fraction of the minute, so a lost or doubled
  // fix shows at once: index 75 is 00:01:15 at 4807.0075.
  auto fix = [](int i) {
    return ImportWithChecksum(FormatNarrow("GPRMC,%02d%02d%02d,A,4807.%04d,N,01131.0000,E,0,0,230309,,", i / 3600,
                                           i / 60 % 60, i % 60, i % 10000)) +
           "\r\n";
  };
  std::string text;
  int fixes = 0;
  // A sentence here is 58 bytes with its line end, so the loop leaves at least 143 bytes before
  // the edge. The filler length below therefore cannot drop under zero.
  while (text.size() < edge - 200) {
    text += fix(fixes++);
  }
  // The mark starts three bytes before the first edge.
  text += std::string(edge - 3 - text.size() - 2, 'x') + "\r\n";
  text += "LOG NOW\r\n";
  // Fixes are counted from 0, so the number written so far is the index of the first fix after the
  // mark.
  const int marked = fixes;
  while (text.size() < 3 * edge + 100) {
    text += fix(fixes++);
  }
  // A sentence runs across the second edge too.
  ASSERT_NE(text[2 * edge - 1], '\n');
  ASSERT_NE(text[2 * edge], '$');
  std::vector<krnLine_C*> tracks = Import(text);
  ASSERT_EQ(tracks.size(), 1u);
  std::vector<ImportedPoint> pts = ImportedPointsOf(tracks[0]);
  ASSERT_EQ(pts.size(), static_cast<size_t>(fixes));
  // Stops at the first wrong fix, since one missing sentence would shift all later ones.
  for (int i = 0; i < fixes; ++i) {
    ASSERT_EQ(pts[static_cast<size_t>(i)].seconds, MakeTime64Utc(2009, 3, 23, i / 3600, i / 60 % 60, i % 60)) << i;
    ASSERT_NEAR(pts[static_cast<size_t>(i)].lat, 48 + (7 + (i % 10000) / 10000.0) / 60, 1e-9) << i;
  }
  PtrList vps;
  ASSERT_EQ(tracks[0]->ListViewPoints(vps), 1);
  krnWayPoint_C* linked = static_cast<ViewPoint*>(vps.GetHead())->GetWaypoint();
  krnWayPoint_C* expected = tracks[0]->GetFirstWaypoint();
  // Steps to the fix numbered "marked"; the waypoint must link to it although the mark itself was
  // split between two buffers.
  for (int i = 0; i < marked && expected; ++i) {
    expected = expected->GetNext();
  }
  EXPECT_EQ(linked, expected);
  EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(NmeaImport, SuccessiveImportsGetSuccessivePaletteColours) {
  std::vector<krnLine_C*> a = Import(kClassic + "\r\n", "a.nmea");
  std::vector<krnLine_C*> b = Import(kClassic + "\r\n", "b.nmea");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_NE(a[0], b[0]);
  uint8_t r1 = 0, g1 = 0, b1 = 0, r2 = 0, g2 = 0, b2 = 0;
  GetOwnStyle(a[0])->GetFillColour(&r1, &g1, &b1, nullptr);
  GetOwnStyle(b[0])->GetFillColour(&r2, &g2, &b2, nullptr);
  EXPECT_NE(PackRgba(r1, g1, b1, 255), PackRgba(r2, g2, b2, 255));
  // Neighbouring palette entries.
  bool found = false;
  // Which palette entry the first import gets is left open. The loop looks for some n whose colour
  // is that of the first track while n + 1 is that of the second.
  for (int n = 0; n < GetLineColourCount(); ++n) {
    uint8_t r = 0, g = 0, bb = 0, aa = 0, rn = 0, gn = 0, bn = 0;
    GetDefaultLineColour(n, &r, &g, &bb, &aa);
    GetDefaultLineColour(n + 1, &rn, &gn, &bn, &aa);
    found = found || (r == r1 && g == g1 && bb == b1 && rn == r2 && gn == g2 && bn == b2);
  }
  EXPECT_TRUE(found);
}

TEST_F(NmeaImport, MalformedLines) {
  // Southern and western hemisphere, half a second and three-decimal minutes in one sentence;
  // "next" follows half a second later in the north-east, so it is never refused for its time.
  const std::string good = ImportWithChecksum("GPRMC,010203.5,A,4807.038,S,01131.000,W,1.0,2.0,010120,,");
  const std::string next = ImportWithChecksum("GPRMC,010204,A,4807.0380,N,01131.0000,E,1.0,2.0,010120,,");
  struct Case {
    const char* what;
    std::string text;
    size_t points;
  } cases[] = {
      {"bad checksum", "$GPRMC,010203,A,4807.038,N,01131.000,E,1.0,2.0,010120,,*00\r\n" + next + "\r\n", 1},
      {"no checksum", "$GPRMC,010203,A,4807.038,N,01131.000,E,1.0,2.0,010120,,\r\n" + next + "\r\n", 2},
      {"truncated before the star", "$GPRMC,010203,A,4807.0\r\n" + next + "\r\n", 1},
      {"empty fields",
       ImportWithChecksum("GPRMC,010203,A,,,,,1.0,2.0,010120,,") + "\r\n" +
           ImportWithChecksum("GPGGA,010203,,,,,1,05,1.6,209.8,M,,M,,") + "\r\n" + next + "\r\n",
       1},
      {"three-decimal minutes", good + "\r\n", 1},
      {"CR only", good + "\r" + next + "\r", 2},
      {"no final line end", good + "\r\n" + next, 2},
      {"LF only", good + "\n" + next + "\n", 2},
      {"binary junk and NUL bytes", std::string("\x01\xff$$\0*", 6) + "\n" + next + "\n", 1},
  };
  // A wrong checksum drops the sentence, but a missing one does not, so that case has two points.
  // An RMC with status A and no coordinates makes no point, nor does a GGA with empty position
  // fields. The junk text is given with its length of 6 because it holds a NUL byte, which would
  // otherwise end the string early.
  for (const Case& c : cases) {
    std::vector<krnLine_C*> tracks = Import(c.text);
    ASSERT_EQ(tracks.size(), 1u) << c.what;
    std::vector<ImportedPoint> pts = ImportedPointsOf(tracks[0]);
    ASSERT_EQ(pts.size(), c.points) << c.what;
    // Some cases end on the southern fix and some on the northern one, hence the absolute value.
    EXPECT_NEAR(std::fabs(pts.back().lat), 48 + 7.038 / 60, 1e-9) << c.what;  // both fixes lie at 48.1173
  }
  // Three decimals are thousandths of a minute, not ten-thousandths; milliseconds from the digits.
  std::vector<ImportedPoint> pts = ImportedPointsOf(Import(good + "\r\n")[0]);
  ASSERT_EQ(pts.size(), 1u);
  // South and west come back as negative degrees. Read as ten-thousandths, .038 would give 7.0038
  // minutes instead of 7.038, far outside the tolerance.
  EXPECT_NEAR(pts[0].lat, -(48 + 7.038 / 60), 1e-9);
  EXPECT_NEAR(pts[0].lon, -(11 + 31.0 / 60), 1e-9);
  // The digits after the point are a decimal fraction: .5 is 500 ms, not 5.
  EXPECT_EQ(pts[0].ms, 500);
}

TEST_F(NmeaImport, UnreadableFileIsReported) {
  // Supplies a text for id 4430 and an empty one for other ids, so the message is known here; %1
  // is where the path goes.
  testing::ScopedHook texts(SetUiTextLoader,
                            [](unsigned id) { return id == 4430 ? u"Open file %1 fail" : std::u16string(); });
  PtrList tracks;
  std::u16string path = root_.Wide("missing.nmea");
  ImportNmeaFile(path.c_str(), tracks, {});
  EXPECT_TRUE(tracks.IsEmpty());
  // The import itself shows this message, unlike the results for empty files and files without a
  // fix, which it leaves to its caller.
  ASSERT_EQ(prompter_.texts.size(), 1u);
  EXPECT_EQ(prompter_.texts[0], u"Open file " + path + u" fail");
}

TEST_F(NmeaImport, ProgressReportsCreatingLines) {
  std::string text;
  // The 50 sentences have equal length, which leaves 2 percent per sentence and lets the reports
  // rise strictly, one for each line, up to 100.
  for (int i = 0; i < 50; ++i) {
    text += ImportWithChecksum(FormatNarrow("GPRMC,1235%02d,A,4807.0380,N,01131.0000,E,0,0,230309,,", i)) + "\r\n";
  }
  root_.WriteFile("p.nmea", text);
  std::vector<int> percents;
  PtrList tracks;
  const NmeaImportOutcome outcome =
      ImportNmeaFile(root_.Wide("p.nmea").c_str(), tracks, [&](int percent, int code, int argument) {
        // Code and argument stay the same through the whole read; just the percentage changes.
        EXPECT_EQ(code, 104);
        EXPECT_EQ(argument, 1);
        percents.push_back(percent);
        return true;
      });
  EXPECT_EQ(outcome, NmeaImportOutcome::kTrack);
  ASSERT_EQ(tracks.GetCount(), 1);
  EXPECT_EQ(ImportedPointsOf(static_cast<krnLine_C*>(tracks.GetHead())).size(), 50u);
  ASSERT_EQ(percents.size(), 50u);
  for (size_t i = 1; i < percents.size(); ++i) {
    EXPECT_GT(percents[i], percents[i - 1]);
  }
  EXPECT_EQ(percents.back(), 100);
}

// A cancel half-way stops the read; the project keeps no half track and no waypoint of it.
TEST_F(NmeaImport, CancelStopsTheReadAndLeavesNoTrack) {
  std::string text;
  for (int i = 0; i < 50; ++i) {
    // The mark comes early so that a waypoint is already due long before the cancel; the clean-up
    // then has more than the track to remove.
    if (i == 3) {
      text += "LOG NOW\r\n";
    }
    text += ImportWithChecksum(FormatNarrow("GPRMC,1235%02d,A,4807.0380,N,01131.0000,E,0,0,230309,,", i)) + "\r\n";
  }
  root_.WriteFile("c.nmea", text);
  int reports = 0;
  PtrList tracks;
  const NmeaImportOutcome outcome = ImportNmeaFile(root_.Wide("c.nmea").c_str(), tracks, [&](int, int, int) {
    // True for reports 1 to 19 and false for the 20th. A count of exactly 20 afterwards proves
    // that the import asked no more once it was told to stop.
    return ++reports < 20;  // Cancel pressed during the 20th report
  });
  EXPECT_EQ(outcome, NmeaImportOutcome::kCancelled);
  EXPECT_EQ(reports, 20);
  EXPECT_TRUE(tracks.IsEmpty());
  PtrList lines;
  // Cancelled means nothing remains: the project is asked for its lines and its waypoints
  // directly, since an empty result list alone would not show leftovers.
  EXPECT_EQ(mgr_->project->ListLines(lines, nullptr, true), 0);
  PtrList pois;
  EXPECT_EQ(mgr_->project->ListPOIs(pois, nullptr, GeoBox()), 0);
  EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(NmeaImport, EmptyAndFixlessFilesSaySo) {
  PtrList tracks;
  root_.WriteFile("empty.nmea", "");
  EXPECT_EQ(ImportNmeaFile(root_.Wide("empty.nmea").c_str(), tracks, {}), NmeaImportOutcome::kEmpty);
  // The file has well-formed sentences, but status V, quality 0 and a line of plain text, so the
  // outcome is kNoFix rather than kEmpty.
  root_.WriteFile("void.nmea", ImportWithChecksum("GPRMC,123519.000,V,,,,,,,230309,,") + "\r\n" +
                                   ImportWithChecksum("GPGGA,123519,,,,,0,00,,,M,,M,,") + "\r\nnot nmea at all\r\n");
  EXPECT_EQ(ImportNmeaFile(root_.Wide("void.nmea").c_str(), tracks, {}), NmeaImportOutcome::kNoFix);
  EXPECT_TRUE(tracks.IsEmpty());
  EXPECT_TRUE(prompter_.texts.empty());  // the caller says it, after its progress window has gone
}

// GGA quality and GSA mode reach the points: a 3D fix is no "No Fix".
TEST_F(NmeaImport, PointsKeepTheFixTheFileGives) {
  // With quality 1 the GSA type decides: 3 gives 6, 2 gives 5, and no GSA leaves 2. For the other
  // qualities listed the mode is 1 shifted left by the quality, so 2 gives 4, 4 gives 16, 5 gives
  // 32 and 6 gives 64, whatever the GSA says. Without either sentence it is 0.
  struct Case {
    const char* gga;  // quality field
    const char* gsa;  // fix type field, nullptr for no GSA
    int32_t fixMode;
  } cases[] = {
      {"1", "3", 6},  {"1", "2", 5},      {"1", nullptr, 2}, {"2", "3", 4},
      {"4", "3", 16}, {"5", nullptr, 32}, {"6", "1", 64},    {nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string text;
    // GSA and GGA come before the RMC and the GGA has the RMC's time, so both apply to that one
    // fix and add no point.
    if (c.gsa) {
      text += ImportWithChecksum(std::string("GPGSA,A,") + c.gsa + ",04,05,09,12,,,,,,,,,2.5,1.3,2.1") + "\r\n";
    }
    if (c.gga) {
      text +=
          ImportWithChecksum(std::string("GPGGA,123519,4807.038,N,01131.000,E,") + c.gga + ",08,0.9,545.4,M,46.9,M,,") +
          "\r\n";
    }
    text += kClassic + "\r\n";
    std::vector<krnLine_C*> tracks = Import(text);
    ASSERT_EQ(tracks.size(), 1u);
    krnWayPoint_C* p = tracks[0]->GetFirstWaypoint();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFixMode(), c.fixMode) << (c.gga ? c.gga : "-") << " " << (c.gsa ? c.gsa : "-");
  }
}

// Every serial dump at hand, saved as NMEA by the point grid's writer and read again, gives back its
// own points: as many, with their times and altitudes (and positions) to the text's precision. The
// tracks go in start-time order whatever the list's order, so a list with a later track first (two
// sessions read newest first) reads back whole too.
TEST_F(NmeaImport, SavedNmeaOfEveryDumpReadsBackAsItsPoints) {
  std::vector<fs::path> dumps;
  // The shared dump may be absent; the two corpus folders are read from the source tree in any
  // case.
  if (const std::string shared = testing::TestDataIfPresent("mtk/mtk_logger.bin"); !shared.empty()) {
    dumps.emplace_back(shared);
  }
  for (const char* folder : {"fuzz/corpus/mtk_dump", "fuzz/corpus/bin_import"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(testing::TestSourcePath()) / folder)) {
      dumps.push_back(entry.path());
    }
  }
  int roundTrips = 0, severalTracks = 0;
  std::set<std::string> seen;  // the corpus holds copies of the shared dump
  for (const fs::path& dump : dumps) {
    std::ifstream bytes(dump, std::ios::binary);
    // The set holds the full bytes of the files, so copies are recognised whatever their name or
    // folder.
    if (!bytes || !seen.insert(std::string(std::istreambuf_iterator<char>(bytes), {})).second) {
      continue;
    }
    std::FILE* f = std::fopen(dump.c_str(), "rb");
    ASSERT_NE(f, nullptr) << dump;
    PtrList made;
    const DumpImportResult result = ImportDumpTracks(f, mgr_->project, GetRouteType(), 30, made, nullptr);
    std::fclose(f);
    if (result != DumpImportResult::kTracks) {
      continue;  // not a serial dump with fixes (a header alone, a drive logger's session)
    }
    // The import makes the tracks in time order; the points of all of them, in that order.
    std::vector<ImportedPoint> want;
    // Adding at the head reverses the order. Both lists point to the same tracks, so the objects
    // are deleted once, through "made".
    PtrList newestFirst;
    for (krnLine_C* line : made.As<krnLine_C>()) {
      newestFirst.AddHead(line);
      for (const ImportedPoint& p : ImportedPointsOf(line)) {
        if (p.seconds != 0) {  // only points with a log are written
          want.push_back(p);
        }
      }
    }
    // Counts dumps with more than one track, because with a single track the two orders are the
    // same and the sorting would go untested.
    severalTracks += made.GetCount() > 1 ? 1 : 0;
    for (const PtrList* order : {&made, &newestFirst}) {
      const std::string what = dump.string() + (order == &made ? " in time order" : " newest first");
      const std::u16string nmea = root_.Wide("round.nmea");
      ASSERT_TRUE(WritePointGridNmea(nmea.c_str(), *order, RawLogMap())) << what;
      PtrList read;
      ASSERT_EQ(ImportNmeaFile(nmea.c_str(), read, {}), NmeaImportOutcome::kTrack) << what;
      // The saved text has no border between tracks, so they come back as one. That is why "want"
      // strings the points of all tracks together.
      ASSERT_EQ(read.GetCount(), 1) << what;
      std::vector<ImportedPoint> got = ImportedPointsOf(static_cast<krnLine_C*>(read.GetHead()));
      ASSERT_EQ(got.size(), want.size()) << what;
      for (size_t i = 0; i < got.size(); ++i) {
        // Seconds to hundredths, ten-thousandths of a minute, altitudes as a float reads them.
        const int64_t gotMs = got[i].seconds * 1000 + got[i].ms, wantMs = want[i].seconds * 1000 + want[i].ms;
        // Times are written to hundredths of a second, so rounding moves them by at most 5 ms.
        ASSERT_LE(std::llabs(gotMs - wantMs), 5) << what << " point " << i;
        // Half a ten-thousandth of a minute is about 8.3e-7 degrees, just inside the tolerance.
        ASSERT_NEAR(got[i].lat, want[i].lat, 1e-6) << what << " point " << i;
        ASSERT_NEAR(got[i].lon, want[i].lon, 1e-6) << what << " point " << i;
        // The tolerance grows with the altitude because a float's precision is relative: at 1000 m
        // it allows 2 mm.
        ASSERT_NEAR(got[i].alt, want[i].alt, 1e-3 + std::fabs(want[i].alt) * 1e-6) << what << " point " << i;
      }
      // The track read back lies in the same project as the dump's tracks, so it is removed before
      // the next order is tried.
      DeleteObjectsInList(read);
    }
    DeleteObjectsInList(made);
    ++roundTrips;
  }
  // These two limits keep the test from passing on nothing when the dumps are skipped or hold one
  // track each.
  EXPECT_GE(roundTrips, 3);  // the fixtures' own dumps at least
  EXPECT_GE(severalTracks, 1);
}

// The real log against gpsbabel's GPX of it: the same fixes, positions, times and altitudes.
TEST_F(NmeaImport, SampleLogMatchesGpsbabelsGpx) {
  BTD_TEST_DATA(nmeaPath, "nmea/sample.nmea");
  BTD_TEST_DATA(gpxPath, "nmea/sample.gpx");
  std::ifstream nmea(nmeaPath, std::ios::binary);
  std::ifstream gpx(gpxPath, std::ios::binary);
  ASSERT_TRUE(nmea && gpx);
  std::string g((std::istreambuf_iterator<char>(gpx)), {});
  struct Want {
    double lat, lon, ele;
    std::string time;
  };
  std::vector<Want> want;
  // Plain text search instead of an XML parser. The values are looked for from the start of the
  // point onwards, so it relies on each point having both attributes, an elevation and a time; a
  // missing one would be taken from the next point.
  for (size_t at = g.find("<trkpt "); at != std::string::npos; at = g.find("<trkpt ", at + 1)) {
    // The added numbers skip the search text itself: 5 characters for the attributes and the
    // elevation tag, 6 for the time tag.
    size_t la = g.find("lat=\"", at) + 5, lo = g.find("lon=\"", at) + 5;
    size_t el = g.find("<ele>", at) + 5, ti = g.find("<time>", at) + 6;
    want.push_back({ParseDouble(g.c_str() + la), ParseDouble(g.c_str() + lo), ParseDouble(g.c_str() + el),
                    g.substr(ti, g.find('<', ti) - ti)});
  }
  // Guards the search above: the sample has 154 points, and a different count means the GPX was
  // misread.
  ASSERT_EQ(want.size(), 154u);
  PtrList tracks;
  ImportNmeaFile(Utf8ToUtf16(nmeaPath).c_str(), tracks, {});
  ASSERT_EQ(tracks.GetCount(), 1);
  std::vector<ImportedPoint> pts = ImportedPointsOf(static_cast<krnLine_C*>(tracks.GetHead()));
  ASSERT_EQ(pts.size(), want.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].lat, want[i].lat, 1e-6) << i;
    EXPECT_NEAR(pts[i].lon, want[i].lon, 1e-6) << i;
    EXPECT_NEAR(pts[i].alt, want[i].ele, 1e-4) << i;  // the GGA altitude is a float
    TimeFields tf{};
    ASSERT_TRUE(GmTime64(pts[i].seconds, &tf));
    // Compares the time as text, down to milliseconds, so the GPX times must have three decimals
    // and end in Z.
    EXPECT_EQ(FormatNarrow("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tf.year, tf.month, tf.day, tf.hour, tf.minute,
                           tf.second, pts[i].ms),
              want[i].time)
        << i;
  }
}

// gpsbabel's NMEA of the serial dump fixture (three-decimal minutes, RMC before GGA) imports with
// the positions gpsbabel itself reads from it.
TEST_F(NmeaImport, GpsbabelNmeaOfTheDumpFixture) {
  BTD_TEST_DATA(bin, "mtk/mtk_logger.bin");
  std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel is not installed (a developer machine)";
  }
  const std::string nmea = (root_.path() / "dump.nmea").string(), csv = (root_.path() / "dump.csv").string();
  // The fixture is turned into NMEA by gpsbabel at test time, so the import meets sentences from a
  // writer other than this program's.
  ASSERT_EQ(testing::RunProgram({gpsbabel, "-t", "-i", "mtk-bin", "-f", bin, "-o", "nmea", "-F", nmea}), 0);
  // gpgga=0 makes gpsbabel take its positions from RMC alone, which gives one row for each fix to
  // compare with.
  ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "nmea,gpgga=0", nmea, csv));
  std::vector<testing::UnicsvRow> rows = testing::ReadUnicsv(csv);
  // Makes sure the comparison covers a real amount of data before the counts are matched.
  ASSERT_GT(rows.size(), 100u);
  PtrList tracks;
  ImportNmeaFile(Utf8ToUtf16(nmea).c_str(), tracks, {});
  ASSERT_EQ(tracks.GetCount(), 1);
  std::vector<ImportedPoint> pts = ImportedPointsOf(static_cast<krnLine_C*>(tracks.GetHead()));
  // The GGA after each RMC is of the same fix: no point twice.
  ASSERT_EQ(pts.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(pts[i].lat, testing::Num(rows[i], "Latitude"), 1e-6) << i;
    EXPECT_NEAR(pts[i].lon, testing::Num(rows[i], "Longitude"), 1e-6) << i;
  }
}

}  // namespace
}  // namespace btd
