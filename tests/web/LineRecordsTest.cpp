// Path text, replay points and line records of the web-map page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ChinaOffset.h"
#include "base/TextBuffer.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TimedTrackBuilder.h"
#include "store/VStyle.h"
#include "web/LineRecords.h"
#include "web/PagePosition.h"
#include "web/WebTestUtil.h"

namespace btd {
namespace {

using testing::MakeTimedLine;
using testing::Narrow;
using testing::ParsePairs;

// Builds short tracks in a scratch project and compares the script text made from them with exact
// strings and numbers. MakeTimedLine stores the points; BuildLinePathText, BuildLinePlayPoints or
// AppendLineRecord turns the line into wide text; Narrow and ParsePairs bring that back to bytes
// and number pairs for comparison. The position filter is checked first on its own, because its
// limits explain which points are missing from the later paths, replays and records. The fixture
// gives each test a project of its own, but the China offset table is set through a free function
// and outlives a test, so the test that fills it also empties it.
constexpr int64_t kStart = 1262347200;  // 2010-01-01 12:00:00 UTC

class LineRecordsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use the project
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(f_.Open()); }

  // Uses a new buffer for each call, so the returned text holds this replay alone. The text is
  // returned even when the build fails; the empty-line test relies on that to see that nothing was
  // written.
  std::string PlayPoints(krnLine_C* line, bool china = false, bool* result = nullptr) {
    TextBuffer page;
    const bool ok = BuildLinePlayPoints(line, &page, china);
    if (result) {
      *result = ok;
    }
    return Narrow(page.View());
  }

  testing::ProjectFixture f_;
};

TEST(PagePositionTest, PositionsThePageLeavesOut) {
  struct Case {
    double lon, lat;
    bool written;
  } cases[] = {
      {0.0, 0.0, false},    {0.0, 10.0, true},     {10.0, 0.0, true},      {8.0, 89.0, false},
      {8.0, 88.99, true},   {8.0, -90.0, false},   {8.0, -89.99, true},    {180.0, 10.0, true},
      {-180.0, 10.0, true}, {180.01, 10.0, false}, {-180.01, 10.0, false}, {-5000.0, -5000.0, false},
  };
  for (const Case& c : cases) {
    // The filter takes a pointer to a changeable point, so each case gets its own copy. The table
    // fixes the edges: longitude 180 is still written, latitude 89 is not, and a zero in one
    // coordinate alone does no harm.
    GeoPoint p(c.lon, c.lat, 0);
    EXPECT_EQ(PreparePagePosition(&p, false), c.written) << c.lon << " " << c.lat;
  }
}

TEST_F(LineRecordsTest, PathTextOfATwoPointTrack) {
  krnLine_C* line = MakeTimedLine(f_, u"Two", {GeoPoint(8.0, 47.0, 400), GeoPoint(8.002, 47.001, 410)}, kStart, 100);
  int count = 0;
  WideString text;
  GeoPoint maxP;
  GeoPoint minP;
  ASSERT_TRUE(BuildLinePathText(line, &count, &text, false, &maxP, &minP));
  // Pairs are latitude first, while GeoPoint takes longitude first: GeoPoint(8.0, 47.0) comes out
  // as [47.000000,8.000000].
  EXPECT_EQ(Narrow(text), "[[47.000000,8.000000],[47.001000,8.002000]]");
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(minP.lat, 47.0);
  EXPECT_DOUBLE_EQ(minP.lon, 8.0);
  EXPECT_DOUBLE_EQ(maxP.lat, 47.001);
  EXPECT_DOUBLE_EQ(maxP.lon, 8.002);
}

TEST_F(LineRecordsTest, PathTextSkipsPointsWithoutLevelAndPositionsOffTheMap) {
  // A straight run: the generalisation gives the middle points no level, so only the ends remain.
  std::vector<GeoPoint> pts;
  for (int i = 0; i < 5; ++i) {
    pts.emplace_back(8.0 + i * 0.001, 47.0, 0);
  }
  krnLine_C* straight = MakeTimedLine(f_, u"Straight", pts, kStart, 1);
  int count = 0;
  WideString text;
  GeoPoint maxP;
  GeoPoint minP;
  ASSERT_TRUE(BuildLinePathText(straight, &count, &text, false, &maxP, &minP));
  int levelled = 0;
  // The expected count is taken from the levels the line really has, so the test does not fix what
  // the generalisation decides. An end with a negative level is added because ends are written
  // regardless: levels -1,-1,-1,-1,-1 would give 0 + 2 points, and 0,-1,-1,-1,0 would give 2 + 0.
  for (krnWayPoint_C* p = straight->GetFirstWaypoint(); p; p = p->GetNext()) {
    levelled += p->GetLevel() >= 0 ? 1 : 0;
  }
  const int ends =
      (straight->GetFirstWaypoint()->GetLevel() < 0 ? 1 : 0) + (straight->GetLastWaypoint()->GetLevel() < 0 ? 1 : 0);
  EXPECT_EQ(count, levelled + ends);

  // A first point at latitude 89 is left out, one at 88.99 is written.
  krnLine_C* polar = MakeTimedLine(f_, u"Polar", {GeoPoint(8.0, 89.0, 0), GeoPoint(8.0, 88.99, 0)}, kStart, 1);
  ASSERT_TRUE(BuildLinePathText(polar, &count, &text, false, &maxP, &minP));
  // The count and text still held the straight track, so an exact match also shows that the call
  // starts both afresh.
  EXPECT_EQ(Narrow(text), "[[88.990000,8.000000]]");
  EXPECT_EQ(count, 1);
  TextBuffer page;
  // One written point is too few for a record, and a refused record must leave the buffer
  // untouched, since the caller may already have other records in it.
  EXPECT_FALSE(AppendLineRecord(&page, polar, false, false));
  EXPECT_EQ(page.GetCount(), 0);
}

TEST_F(LineRecordsTest, ATrackAtZeroZeroGivesNoRecord) {
  krnLine_C* line =
      MakeTimedLine(f_, u"Null island", {GeoPoint(0, 0, 0), GeoPoint(0, 0, 0), GeoPoint(0, 0, 0)}, kStart, 10);
  // Starts at -1 so that the 0 expected below must have been stored by the call.
  int count = -1;
  WideString text;
  GeoPoint maxP;
  GeoPoint minP;
  ASSERT_TRUE(BuildLinePathText(line, &count, &text, false, &maxP, &minP));
  EXPECT_EQ(Narrow(text), "[]");
  EXPECT_EQ(count, 0);
  // No point was written, so the bounds keep their inverted starting values: maximum -1000,
  // minimum 1000. A caller has to look at the count before using them.
  EXPECT_EQ(maxP.lat, -1000.0);
  EXPECT_EQ(minP.lon, 1000.0);
  TextBuffer page;
  EXPECT_FALSE(AppendLineRecord(&page, line, false, false));
  // An empty line has no path at all.
  krnLine_C* empty = CreateLine(f_.project(), u"Empty", f_.lineType(), nullptr, nullptr);
  // A line without points fails outright, unlike the track of left-out points above, which
  // succeeds with "[]".
  EXPECT_FALSE(BuildLinePathText(empty, &count, &text, false, &maxP, &minP));
  bool ok = true;
  EXPECT_EQ(PlayPoints(empty, false, &ok), "");
  EXPECT_FALSE(ok);
}

TEST_F(LineRecordsTest, TwoPointTrackReplaysThroughAHundredPoints) {
  const GeoPoint a(8.0, 47.0, 0);
  const GeoPoint b(8.002, 47.001, 0);
  struct Case {
    const char* name;
    bool withLog;
    int firstCount;  // points written at a, the rest at b
  } cases[] = {
      // 100 s apart: every sample target (start + k s, k < 100) lies before the second point.
      {"by time", true, 99},
      // No times: sample k is point k * 2 / 100, so k = 50 on reaches the second point.
      {"by index", false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    krnLine_C* line = MakeTimedLine(f_, u"Two", {a, b}, kStart, 100, c.withLog);
    bool ok = false;
    auto pairs = ParsePairs(PlayPoints(line, false, &ok));
    EXPECT_TRUE(ok);
    ASSERT_EQ(pairs.size(), 100u);
    for (size_t i = 0; i < pairs.size(); ++i) {
      // By time the first point fills 99 pairs, not 100: the closing pair is the track's last
      // point even though its target, start + 99 s, still lies before it. By index, 49 * 2 / 100
      // is 0 and 50 * 2 / 100 is 1 in whole numbers, so the change falls at sample 50.
      const GeoPoint& want = static_cast<int>(i) < c.firstCount ? a : b;
      EXPECT_DOUBLE_EQ(pairs[i].first, want.lat) << i;
      EXPECT_DOUBLE_EQ(pairs[i].second, want.lon) << i;
    }
  }
}

TEST_F(LineRecordsTest, SamplesFollowTheTimeAtWholeSeconds) {
  // 101 points one second apart: the track lasts 100 s, so the step is 1 s and sample k is the last
  // point logged before start + k s, which is point k - 1.
  std::vector<GeoPoint> pts;
  for (int i = 0; i <= 100; ++i) {
    // Longitude grows by 0.0001 a point and so identifies the point. That step is 200 times the
    // tolerance of 5e-7 used below, so a sample taken from a neighbouring point fails.
    pts.emplace_back(8.0 + i * 0.0001, 47.0 + (i % 7) * 0.0001, 0);
  }
  krnLine_C* line = MakeTimedLine(f_, u"Hundred", pts, kStart, 1);
  auto pairs = ParsePairs(PlayPoints(line));
  ASSERT_EQ(pairs.size(), 100u);
  EXPECT_DOUBLE_EQ(pairs[0].second, pts[0].lon);
  // Sample 0 has no point before its target and falls back to the first one. Samples 1 to 98 give
  // points 0 to 97, and the closing pair then jumps to point 100, so points 98 and 99 do not
  // appear.
  for (int k = 1; k <= 98; ++k) {
    EXPECT_NEAR(pairs[k].second, pts[k - 1].lon, 5e-7) << k;
    EXPECT_NEAR(pairs[k].first, pts[k - 1].lat, 5e-7) << k;
  }
  EXPECT_NEAR(pairs[99].second, pts[100].lon, 5e-7);

  // A track of ten seconds: the step is 0.1 s and the target is cut to whole seconds.
  std::vector<GeoPoint> ten(pts.begin(), pts.begin() + 11);
  krnLine_C* shortLine = MakeTimedLine(f_, u"Ten", ten, kStart, 1);
  pairs = ParsePairs(PlayPoints(shortLine));
  ASSERT_EQ(pairs.size(), 100u);
  for (int k = 1; k <= 98; ++k) {
    // For k = 25 the target is 2.5 s, cut to 2, and the last point before it is point 1. Samples 1
    // to 19 all stay on point 0, since targets 0 and 1 both lead there.
    const int target = k / 10;                       // whole seconds after the start
    const int index = target == 0 ? 0 : target - 1;  // last point before the target
    EXPECT_NEAR(pairs[k].second, ten[index].lon, 5e-7) << k;
  }
}

TEST_F(LineRecordsTest, ALastPointAtZeroZeroEndsTheReplay) {
  krnLine_C* line = MakeTimedLine(f_, u"Lost", {GeoPoint(8.0, 47.0, 0), GeoPoint(0, 0, 0)}, kStart, 100);
  auto pairs = ParsePairs(PlayPoints(line));
  // The closing pair would be the last point, but 0,0 is not written, so 99 pairs of the first
  // point remain.
  ASSERT_EQ(pairs.size(), 99u);
  for (const auto& p : pairs) {
    EXPECT_DOUBLE_EQ(p.first, 47.0);
  }
}

TEST_F(LineRecordsTest, ChinaFlagShiftsPositionsAndBounds) {
  // Position first as longitude, latitude, then the shifts the other way round: 0.25 is added to
  // latitude and 0.5 to longitude. The one entry serves both points of the track: 39.02 becomes
  // 39.27 and 116.01 becomes 116.51.
  const ChinaOffsetRecord table[] = {{116.0, 39.0, 0.25, 0.5}};
  UseChinaOffsetTable(table);
  // Empties the table on every way out, including the return of a failed ASSERT. It is declared
  // after the array and so is destroyed first, while the array still exists.
  struct Restore {
    ~Restore() { UseChinaOffsetTable({}); }
  } restore;
  krnLine_C* line = MakeTimedLine(f_, u"Beijing", {GeoPoint(116.0, 39.0, 0), GeoPoint(116.01, 39.02, 0)}, kStart, 100);
  int count = 0;
  WideString text;
  GeoPoint maxP;
  GeoPoint minP;
  ASSERT_TRUE(BuildLinePathText(line, &count, &text, true, &maxP, &minP));
  EXPECT_EQ(Narrow(text), "[[39.250000,116.500000],[39.270000,116.510000]]");
  // The bounds are taken after the shift; unshifted bounds would frame the map beside the drawn
  // path.
  EXPECT_DOUBLE_EQ(minP.lat, 39.25);
  EXPECT_DOUBLE_EQ(minP.lon, 116.5);
  EXPECT_DOUBLE_EQ(maxP.lat, 39.27);
  EXPECT_DOUBLE_EQ(maxP.lon, 116.51);
  TextBuffer page;
  ASSERT_TRUE(AppendLineRecord(&page, line, true, false));
  const std::string record = Narrow(page.View());
  EXPECT_NE(record.find("'minLat':39.250000,'minLon':116.500000,'maxLat':39.270000,'maxLon':116.510000,"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("'playPoints': [[39.250000,116.500000],"), std::string::npos);
}

TEST_F(LineRecordsTest, RecordFieldsStyleNameAndEnds) {
  krnLine_C* line = MakeTimedLine(f_, u"Tom's \"run\" </script>",
                                  {GeoPoint(-122.5, -45.25, 0), GeoPoint(-122.75, -45.5, 0)}, kStart, 100);
  TextBuffer page;
  ASSERT_TRUE(AppendLineRecord(&page, line, false, false));
  std::string r = Narrow(page.View());
  EXPECT_EQ(r.rfind("{'id':", 0), 0u) << r;
  // The name sits in a double-quoted script string inside an HTML page. Both kinds of quote get a
  // backslash, and "<" becomes \x3C because an HTML parser would otherwise end the script block at
  // "</script>".
  EXPECT_NE(r.find("'name':\"Tom\\'s \\\"run\\\" \\x3C/script>\","), std::string::npos) << r;
  EXPECT_NE(r.find("'pathAry':[[-45.250000,-122.500000],[-45.500000,-122.750000]],'color':\"null\",'width':0,"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("'startLat':-45.250000,'startLon':-122.500000,'endLat':-45.500000,'endLon':-122.750000,"
                   "'playPoints': ["),
            std::string::npos)
      << r;
  EXPECT_EQ(r.substr(r.size() - 35), "],'marker':null,'startMarker':null}");

  VStyle* style = CreateOwnStyle(f_.project(), line);
  ASSERT_NE(style, nullptr);
  // The fourth value, 0x80, does not reach the record: the colour text is built from the first
  // three, in lower case and with leading zeros, so 0x03 gives "03".
  style->SetFillColour(0x12, 0xab, 0x03, 0x80);
  style->StoreWidth(4);
  TextBuffer styled;
  ASSERT_TRUE(AppendLineRecord(&styled, line, false, true));
  r = Narrow(styled.View());
  EXPECT_NE(r.find("'color':\"#12ab03\",'width':4,"), std::string::npos) << r;
  // Level mode carries the encoded levels in place of the path pairs.
  EXPECT_EQ(r.find("'pathAry'"), std::string::npos);
  EXPECT_NE(r.find("'lev':\""), std::string::npos);
}

TEST_F(LineRecordsTest, ABackslashOfTheEncodedPathIsEscaped) {
  // A latitude step of -15e-5 degrees encodes as the single character '\\'.
  krnLine_C* line =
      MakeTimedLine(f_, u"Slash", {GeoPoint(8.0, 47.000005, 0), GeoPoint(8.0, 46.999855, 0)}, kStart, 100);
  TextBuffer encoded;
  TextBuffer levels;
  ASSERT_TRUE(line->EncodePath(&encoded, &levels, false));
  const std::string raw = Narrow(encoded.View());
  // Without a backslash in the encoded path the check below would pass without testing the
  // escaping. The step is -15 units of 1e-5: doubled it is -30, inverted 29, and 29 + 63 is 92,
  // the code of the backslash.
  ASSERT_NE(raw.find('\\'), std::string::npos) << raw;
  std::string escaped;
  for (char c : raw) {
    if (c == '\\') {
      escaped.push_back('\\');
    }
    escaped.push_back(c);
  }
  TextBuffer page;
  ASSERT_TRUE(AppendLineRecord(&page, line, false, false));
  EXPECT_NE(Narrow(page.View()).find("'num':\"" + escaped + "\","), std::string::npos) << Narrow(page.View());
}

}  // namespace
}  // namespace btd
