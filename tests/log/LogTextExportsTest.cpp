/*
 * Checks, character for character, the CSV and trip text that MTKLogList writes, and the marking
 * of points as moving or stationary that the trip text builds on. Written runs a writer on a
 * temporary file and hands back its bytes, while Point builds a point whose time, speed, valid
 * bits and RCR a test can vary. The marking tests send speed sequences through Marked, many of
 * them shaped by MovingRun. There RCR is input and result at once: marking puts 1 for stationary
 * or 2 for moving in its place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "log/CMTKLog.h"
#include "log/LogFormatFlags.h"
#include "log/MTKLogList.h"

namespace btd {
namespace {

// What a writer put into a real file, read back.
std::string Written(const std::function<void(std::FILE*)>& write) {
  std::FILE* f = std::tmpfile();
  if (!f) {
    ADD_FAILURE() << "no temp file";
    return {};
  }
  write(f);
  // C needs a flush or a seek between writing a stream and reading it, and the read has to begin
  // at byte 0.
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
  }
  std::fclose(f);
  return out;
}

const uint32_t kT0 = static_cast<uint32_t>(MakeTime64Utc(2009, 8, 23, 12, 35, 19));

// The default valid 0x0002 counts as a fix. A height of 500.25 is exact in a float, so the
// expected texts hold no rounding of it.
CMTKLog Point(uint32_t utc, double speed, uint16_t valid = 0x0002, uint16_t rcr = 0x0001) {
  CMTKLog p;
  p.SetUtc(utc);
  p.SetSpeed(static_cast<float>(speed));
  p.SetValid(valid);
  p.SetRcr(rcr);
  p.SetLatitude(48.1173);
  p.SetLongitude(11.5167);
  p.SetHeight(500.25f);
  return p;
}

LogFormatFlags NoFlags() { return LogFormatFlags(0); }

TEST(LogCsv, HeaderFollowsFlags) {
  LogFormatFlags all(2);
  all.SetDistance(1);
  EXPECT_EQ(Written([&](std::FILE* f) { MTKLogList::WriteCsvHeader(f, all); }),
            "INDEX, RCR, UTC DATE, UTC TIME, LOCAL DATE, LOCAL TIME, MS, VALID, LATITUDE, N/S, LONGITUDE, E/W, "
            "HEIGHT, SPEED, HEADING, DSTA, DAGE, PDOP, HDOP, VDOP, NSAT(USED/VIEW), SAT INFO (SID-ELE-AZI-SNR), "
            "DISTANCE\r\n");

  // The title of the satellite column is put together from the chosen parts: with AZI off it reads
  // SID-ELE-SNR. INDEX is there even when no flag is set.
  LogFormatFlags sid = NoFlags();
  sid.SetSid(1);
  sid.SetEle(1);
  sid.SetSnr(1);
  EXPECT_EQ(Written([&](std::FILE* f) { MTKLogList::WriteCsvHeader(f, sid); }), "INDEX, SAT INFO (SID-ELE-SNR)\r\n");
  EXPECT_EQ(Written([&](std::FILE* f) { MTKLogList::WriteCsvHeader(f, NoFlags()); }), "INDEX\r\n");
}

TEST(LogCsv, UtcOnlyGivesFiveColumns) {
  MTKLogList list;
  list.Add(Point(kT0, 10));
  list.Add(Point(0, 10));  // no time: four empty columns
  // This one flag brings the UTC and the local pair of columns. The offset is in minutes: 120
  // turns 12:35:19 into 14:35:19.
  LogFormatFlags utc = NoFlags();
  utc.SetUtc(1);
  std::string text;
  bool ok = false;
  text = Written([&](std::FILE* f) { ok = list.WriteCsv(f, utc, 120, false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(text,
            "INDEX, UTC DATE, UTC TIME, LOCAL DATE, LOCAL TIME\r\n"
            "1, 2009/08/23, 12:35:19, 2009/08/23, 14:35:19\r\n"
            "2, , , , \r\n");
}

TEST(LogCsv, EveryColumnAndSkippedMarks) {
  // RCR 0x0009 has bits 0 and 3 set, which print as T and B.
  CMTKLog p = Point(kT0, 36.5, 0x0004, 0x0009);
  p.SetLatitude(-33.123456789);
  p.SetLongitude(-70.5);
  p.SetMillisecond(250);
  p.SetHeading(271.5f);
  p.SetDsta(17);
  p.SetDage(2.5f);
  // The three DOP values are held in hundredths, so 123 prints as 1.23.
  p.SetPdop(123);
  p.SetHdop(98);
  p.SetVdop(250);
  // The high byte is printed first: 0x0703 becomes 7/ 3.
  p.SetNsat(0x0703);
  p.SetSatId(0, 5 | CMTKLog::kSatUsedInFix);
  p.SetSatElevation(0, 45);
  p.SetSatAzimuth(0, 180);
  p.SetSatSnr(0, 40);
  // Satellites 12 and 30 get no details and no used flag, so they print with 00 parts and without
  // the # that satellite 5 has.
  p.SetSatId(1, 12);
  p.SetSatId(2, 30);
  p.SetDistance(1234.567);

  CMTKLog bare;  // no satellites, no fix bits, RCR 0
  bare.SetUtc(kT0 + 1);
  CMTKLog marked = Point(kT0 + 2, 5);
  marked.SetMark(1);

  MTKLogList list;
  list.Add(p);
  list.Add(marked);
  list.Add(bare);

  LogFormatFlags all(2);
  all.SetDistance(1);
  all.SetAzi(0);
  // With skipping on, the marked point in the middle leaves no gap in the numbering: the bare one
  // after it becomes row 2. The offset of -60 minutes moves 12:35:19 to 11:35:19.
  std::string text = Written([&](std::FILE* f) { EXPECT_TRUE(list.WriteCsv(f, all, -60, true)); });
  std::string header =
      "INDEX, RCR, UTC DATE, UTC TIME, LOCAL DATE, LOCAL TIME, MS, VALID, LATITUDE, N/S, LONGITUDE, E/W, "
      "HEIGHT, SPEED, HEADING, DSTA, DAGE, PDOP, HDOP, VDOP, NSAT(USED/VIEW), SAT INFO (SID-ELE-SNR), DISTANCE\r\n";
  EXPECT_EQ(text,
            header +
                "1, TB, 2009/08/23, 12:35:19, 2009/08/23, 11:35:19, 250, DGPS, 33.12345679, S, 70.50000000, W, "
                "500.250 M, 36.500 km/h, 271.500000, 17, 2.500, 1.23, 0.98, 2.50,  7/ 3, #05-45-40;12-00-00;30-00-00, "
                "1234.57 M\r\n"
                "2, , 2009/08/23, 12:35:20, 2009/08/23, 11:35:20, 0, , 0.00000000, N, 0.00000000, E, 0.000 M, "
                "0.000 km/h, 0.000000, 0, 0.000, 0.00, 0.00, 0.00,  0/ 0, , 0.00 M\r\n");

  // Without skipping, the marked point takes row 2.
  LogFormatFlags rcr = NoFlags();
  rcr.SetRcr(1);
  EXPECT_EQ(Written([&](std::FILE* f) { list.WriteCsv(f, rcr, 0, false); }), "INDEX, RCR\r\n1, TB\r\n2, T\r\n3, \r\n");
}

TEST(LogCsv, EmptyListWritesNothing) {
  MTKLogList list;
  // Starts as true, so the false checked below must come from WriteCsv. An empty list does not
  // even get a header.
  bool ok = true;
  EXPECT_EQ(Written([&](std::FILE* f) { ok = list.WriteCsv(f, LogFormatFlags(1), 0, false); }), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Written([&](std::FILE* f) { ok = list.WriteTripLog(f); }), "");
  EXPECT_FALSE(ok);
}

TEST(LogTrip, RecordClockAndReason) {
  struct Case {
    int hour, minute, second;
    uint16_t rcr;
    const char* expected;
  };
  // The rows sit at the edges of the 12-hour clock: hour 0 stays 00 with AM, 12 is PM and 13
  // becomes 01. The last field shows the four low RCR bits, highest first, so 0x000A gives 1010
  // and 0x0010 gives 0000.
  const Case cases[] = {
      {0, 5, 9, 0x0002, "08/23/2009|00:05:09 AM|48.117300|11.516700|500.250000|12.500000|0010#"},
      {11, 59, 59, 0x0001, "08/23/2009|11:59:59 AM|48.117300|11.516700|500.250000|12.500000|0001#"},
      {12, 0, 0, 0x000F, "08/23/2009|12:00:00 PM|48.117300|11.516700|500.250000|12.500000|1111#"},
      {23, 59, 59, 0x000A, "08/23/2009|11:59:59 PM|48.117300|11.516700|500.250000|12.500000|1010#"},
      {13, 1, 2, 0x0010, "08/23/2009|01:01:02 PM|48.117300|11.516700|500.250000|12.500000|0000#"},
  };
  for (const Case& c : cases) {
    CMTKLog p = Point(static_cast<uint32_t>(MakeTime64Utc(2009, 8, 23, c.hour, c.minute, c.second)), 12.5, 2, c.rcr);
    EXPECT_EQ(Written([&](std::FILE* f) { MTKLogList::WriteTripRecord(f, p); }), c.expected);
  }
  CMTKLog noFix = Point(kT0, 12.5, 0x0001);
  EXPECT_EQ(Written([&](std::FILE* f) { MTKLogList::WriteTripRecord(f, noFix); }), "");
}

// Speeds one second apart from the start time; returns the marked RCR values.
std::vector<uint16_t> Marked(const std::vector<double>& speeds, int stepSeconds = 1) {
  MTKLogList list;
  for (size_t i = 0; i < speeds.size(); ++i) {
    // RCR 8 is neither of the marks 1 and 2, so a point that marking passes over can be told from
    // a marked one.
    list.Add(Point(kT0 + static_cast<uint32_t>(i * stepSeconds), speeds[i], 0x0002, 0x0008));
  }
  list.MarkMovingPoints();
  std::vector<uint16_t> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    out.push_back(list.GetAt(i).GetRcr());
  }
  return out;
}

// A moving run of `seconds` (one point per second) peaking at `peak`, between stops.
std::vector<double> MovingRun(int seconds, double peak) {
  // The loop runs to `seconds` inclusive, so the first and last moving points are exactly that far
  // apart. With the two stops the result has seconds + 3 entries: 18 for a 15 s run.
  std::vector<double> s{0};
  for (int i = 0; i <= seconds; ++i) {
    s.push_back(i == seconds / 2 ? peak : 10);
  }
  s.push_back(0);
  return s;
}

TEST(LogMarking, ThresholdTable) {
  struct Case {
    const char* what;
    int seconds;
    double peak;
    bool staysMoving;
  };
  // A run between stops stays moving only if it lasts at least 15 s and also reaches 25 km/h. Rows
  // on both sides of each limit (14 and 15 s, 24.9 and 25 km/h) pin it down; failing either one
  // turns the whole run stationary.
  const Case cases[] = {
      {"10 s up to 60 km/h", 10, 60, false},     {"20 s up to 24 km/h", 20, 24, false},
      {"20 s reaching 30", 20, 30, true},        {"14 s reaching 30", 14, 30, false},
      {"15 s reaching 30", 15, 30, true},        {"20 s peaking at 25", 20, 25, true},
      {"20 s peaking at 24.9", 20, 24.9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> rcr = Marked(MovingRun(c.seconds, c.peak));
    ASSERT_EQ(rcr.size(), static_cast<size_t>(c.seconds + 3));
    EXPECT_EQ(rcr.front(), 1);
    EXPECT_EQ(rcr.back(), 1);
    for (size_t i = 1; i + 1 < rcr.size(); ++i) {
      EXPECT_EQ(rcr[i], c.staysMoving ? 2 : 1) << i;
    }
  }
}

TEST(LogMarking, SpeedLimitsAndGlitches) {
  // 8 km/h is stationary, just above is moving; a run at the end is never checked.
  EXPECT_EQ(Marked({8.0, 8.01, 9}), (std::vector<uint16_t>{1, 2, 2}));
  // 200 km/h counts as moving; above it the point keeps its own reason and does not break the run,
  // but is demoted with the run around it.
  EXPECT_EQ(Marked({0, 30, 200, 250, 30, 0}), (std::vector<uint16_t>{1, 1, 1, 1, 1, 1}));
  // At 10 s steps the run lasts from 10 to 30 s, long enough to stay moving, so the 250 km/h point
  // inside keeps its 8. In the row above the run lasts just 3 s.
  EXPECT_EQ(Marked({0, 30, 250, 30, 0}, 10), (std::vector<uint16_t>{1, 2, 8, 2, 1}));
  // A glitch outside any run keeps its reason.
  EXPECT_EQ(Marked({0, 250, 0}), (std::vector<uint16_t>{1, 8, 1}));

  MTKLogList list;
  // Above 200 km/h, so it keeps the RCR 0x0001 that Point gave it, but its valid bits are still
  // cut down.
  list.Add(Point(kT0, 250, 0x0102));
  list.Add(Point(kT0 + 1, 30, 0x0001, 0x0004));  // no fix: untouched
  list.MarkMovingPoints();
  EXPECT_EQ(list.GetAt(0).GetValid(), 0x0002);  // only bits 1 to 7 stay
  EXPECT_EQ(list.GetAt(0).GetRcr(), 0x0001);
  EXPECT_EQ(list.GetAt(1).GetRcr(), 0x0004);
}

TEST(LogTrip, SegmentsAndStartPoints) {
  // stop (3 points), stretch A (20 s at 30 km/h), stop, then stretch B after `gap` seconds.
  auto build = [](MTKLogList& list, uint32_t gap) {
    // Seconds after kT0: stops at 0 to 2, stretch A at 3 to 22, a stop at 23, another at gap - 8,
    // stretch B from gap + 22 to gap + 41, and a last stop. The gap runs from the last moving
    // point of A to the first of B.
    uint32_t t = kT0;
    for (int i = 0; i < 3; ++i) {
      list.Add(Point(t++, 0));
    }
    for (int i = 0; i < 20; ++i) {
      list.Add(Point(t++, 30));
    }
    list.Add(Point(t, 0));  // first point of the stop: never a start point
    uint32_t lastMoving = t - 1;
    list.Add(Point(lastMoving + gap - 30, 0));  // within 60 s before stretch B
    for (int i = 0; i < 20; ++i) {
      list.Add(Point(lastMoving + gap + i, 30));
    }
    list.Add(Point(lastMoving + gap + 20, 0));
  };
  for (uint32_t gap : {900u, 901u}) {
    SCOPED_TRACE(gap);
    MTKLogList list;
    build(list, gap);
    // Each point starts with RCR 1 and marking would make the moving ones 2, so a change to the
    // caller's list would show here.
    std::vector<uint16_t> before;
    for (int i = 0; i < list.GetCount(); ++i) {
      before.push_back(list.GetAt(i).GetRcr());
    }
    std::string text = Written([&](std::FILE* f) { EXPECT_TRUE(list.WriteTripLog(f)); });
    // The caller's list keeps its reasons.
    for (int i = 0; i < list.GetCount(); ++i) {
      EXPECT_EQ(list.GetAt(i).GetRcr(), before[i]);
    }
    // A '#' closes each record and occurs nowhere else, so counting it counts records.
    size_t records = 0;
    for (char ch : text) {
      records += ch == '#';
    }
    ASSERT_EQ(text.substr(0, 3), "$1|");
    // The third stop point (2 s before stretch A) opens segment 1.
    EXPECT_EQ(text.substr(3, 22), "08/23/2009|12:35:21 PM");
    EXPECT_NE(text.find("|0001#"), std::string::npos);
    // A gap of 900 s still joins both stretches into one segment; 901 s starts a second one, which
    // gets its own start point.
    if (gap == 900) {
      EXPECT_EQ(text.find("\r\n$2|"), std::string::npos);
      EXPECT_EQ(records, 41u);  // 40 moving points and one start point
    } else {
      size_t second = text.find("\r\n$2|");
      ASSERT_NE(second, std::string::npos);
      EXPECT_EQ(text.find("\r\n$3|"), std::string::npos);
      EXPECT_EQ(records, 42u);  // and the stop point 30 s before stretch B opens segment 2
      // The 5 skips the line break and "$2|". Date, time, latitude, longitude and height with the
      // four bars between them take 10 + 11 + 9 + 9 + 10 + 4 = 53 characters, so the match lies in
      // the segment's first record.
      EXPECT_EQ(text.substr(second + 5).find("|0.000000|0001#"), 53u);  // the first record, speed 0
    }
  }
}

TEST(LogTrip, StartPointAtMostSixtySecondsBefore) {
  for (uint32_t before : {59u, 60u, 61u}) {
    SCOPED_TRACE(before);
    MTKLogList list;
    // The first point of a stop is never a start point, so this one leaves the next free to be
    // chosen.
    list.Add(Point(kT0, 0));
    list.Add(Point(kT0 + 100 - before, 0));  // the latest stop point before the stretch
    for (uint32_t i = 0; i < 20; ++i) {
      list.Add(Point(kT0 + 100 + i, 30));
    }
    std::string text = Written([&](std::FILE* f) { list.WriteTripLog(f); });
    size_t records = 0;
    for (char ch : text) {
      records += ch == '#';
    }
    // At 61 s the stop point is too old and the segment opens with its first moving point, leaving
    // the 20 moving records alone.
    EXPECT_EQ(records, before <= 60 ? 21u : 20u);
    EXPECT_EQ(text.find("|0.000000|0001#") != std::string::npos, before <= 60);
  }
}

}  // namespace
}  // namespace btd
