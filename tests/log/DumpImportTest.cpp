// The dump import read a sector at a time makes the same store rows as the tracks made from the
// whole decoded dump, and nothing from bytes of another kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/PtrList.h"
#include "fakes/ExternalTool.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "store/ProjectFixture.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using fakes::MtkDumpBuilder;
using fakes::MtkPoint;

// Every table of the store file, each row in SQL literal form.
std::string StoreRows(const testing::SqliteCli& cli, const std::string& db) {
  bool ok = false;
  const std::string names = cli.Query(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;", &ok);
  EXPECT_TRUE(ok);
  std::vector<std::string> tables;
  size_t start = 0;
  for (size_t end = names.find('\n'); end != std::string::npos; start = end + 1, end = names.find('\n', start)) {
    tables.push_back(names.substr(start, end - start));
  }
  const std::string rows = cli.DumpTables(db, tables, &ok);
  EXPECT_TRUE(ok);
  return rows;
}

struct DumpCase {
  const char* what;
  int separateMinutes;
  // Writes the dump's sectors.
  std::function<void(MtkDumpBuilder&)> build;
  size_t tracks;  // the tracks both imports make
};

void Walk(MtkDumpBuilder& b, int first, int count, int perSector, uint32_t skipAfter = 0, int skipAt = -1) {
  for (int i = 0; i < count; ++i) {
    if (i % perSector == 0) {
      b.BeginSector(MtkDumpBuilder::kFullMask);
    }
    MtkPoint p = fakes::SamplePoint(first + i, (first + i) % 9);
    if (skipAt >= 0 && i >= skipAt) {
      p.utc += skipAfter;
    }
    ASSERT_TRUE(b.AddPoint(p));
    if (i % 7 == 3) {
      ASSERT_TRUE(b.AddGSensor("-040", "+001", "+250"));
    }
  }
  b.EndSector();
}

TEST(DumpImport, ReadASectorAtATimeItMakesTheRowsOfTheWholeDecode) {
  const testing::SqliteCli cli;
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 is not installed (a developer machine)";
  }
  const std::vector<DumpCase> cases = {
      {"one sector", 0, [](MtkDumpBuilder& b) { Walk(b, 0, 30, 40); }, 1},
      {"many sectors, a gap split", 60, [](MtkDumpBuilder& b) { Walk(b, 0, 200, 30, 3 * 3600, 120); }, 2},
      {"time goes back in the next sector", 0,
       [](MtkDumpBuilder& b) {
         Walk(b, 500, 50, 25);
         Walk(b, 0, 50, 25);
       },
       2},
      {"a sector of simulator and implausible points between", 0,
       [](MtkDumpBuilder& b) {
         Walk(b, 0, 20, 20);
         b.BeginSector(MtkDumpBuilder::kFullMask);
         MtkPoint sim = fakes::SamplePoint(30, 4);
         sim.valid = 0x0100;
         ASSERT_TRUE(b.AddPoint(sim));
         MtkPoint far = fakes::SamplePoint(31, 4);
         far.lat = 123.0;
         ASSERT_TRUE(b.AddPoint(far));
         b.EndSector();
         Walk(b, 40, 20, 20);
       },
       1},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFolder dir;
    MtkDumpBuilder b;
    c.build(b);
    const fs::path dump = dir / "log.bin";
    ASSERT_TRUE(b.WriteFile(dump.string()));

    testing::ProjectFixture whole, streamed;
    ASSERT_TRUE(whole.Open());
    ASSERT_TRUE(streamed.Open());
    std::FILE* f = std::fopen(dump.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    MTKLogList list;
    ASSERT_GT(list.LoadDumpFile(f), 0);
    PtrList a, s;
    ASSERT_TRUE(list.ImportTracks(whole.project(), whole.lineType(), a, c.separateMinutes));
    std::vector<DumpPointPlace> places;
    ASSERT_EQ(DumpImportResult::kTracks,
              ImportDumpTracks(f, streamed.project(), streamed.lineType(), c.separateMinutes, s, &places));
    std::fclose(f);
    EXPECT_EQ(c.tracks, static_cast<size_t>(a.GetCount()));
    ASSERT_EQ(a.GetCount(), s.GetCount());
    // Each new point is listed once, in track order, with a place inside the file.
    size_t k = 0;
    for (const krnLine_C* line : s.As<krnLine_C>()) {
      for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext(), ++k) {
        ASSERT_LT(k, places.size());
        EXPECT_EQ(p->GetId(), places[k].pointId);
        EXPECT_LT(places[k].place.offset, fs::file_size(dump));
      }
    }
    EXPECT_EQ(places.size(), k);
    whole.Close();
    streamed.Close();
    EXPECT_EQ(StoreRows(cli, whole.file()), StoreRows(cli, streamed.file()));
  }
}

TEST(DumpImport, BytesOfAnotherKindMakeNothing) {
  testing::ScratchFolder dir;
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  struct Case {
    const char* what;
    std::string bytes;
    DumpImportResult expected;
  };
  MtkDumpBuilder b;
  Walk(b, 0, 10, 10);
  const std::string good(b.Bytes().begin(), b.Bytes().end());
  // A sector of implausible points after the good one: fewer than half are plausible.
  MtkDumpBuilder bad;
  Walk(bad, 0, 10, 10);
  bad.BeginSector(MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 11; ++i) {
    MtkPoint p = fakes::SamplePoint(i, 0);
    p.utc = 12;
    ASSERT_TRUE(bad.AddPoint(p));
  }
  bad.EndSector();
  const std::vector<Case> cases = {
      {"empty", "", DumpImportResult::kNotADump},
      {"text", std::string(70000, 'x'), DumpImportResult::kNotADump},
      {"mostly implausible", std::string(bad.Bytes().begin(), bad.Bytes().end()), DumpImportResult::kNotADump},
      {"a dump", good, DumpImportResult::kTracks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("in.bin", c.bytes);
    std::FILE* f = std::fopen((dir / "in.bin").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    PtrList made;
    std::vector<DumpPointPlace> places;
    const int linesBefore = [&] {
      PtrList lines;
      return fx.project()->ListLines(lines, nullptr, true);
    }();
    EXPECT_EQ(c.expected, ImportDumpTracks(f, fx.project(), fx.lineType(), 0, made, &places));
    std::fclose(f);
    PtrList lines;
    const int linesAfter = fx.project()->ListLines(lines, nullptr, true);
    if (c.expected == DumpImportResult::kTracks) {
      EXPECT_EQ(1, made.GetCount());
      EXPECT_EQ(10u, places.size());
      EXPECT_EQ(linesBefore + 1, linesAfter);
    } else {
      EXPECT_TRUE(made.IsEmpty());
      EXPECT_TRUE(places.empty());
      EXPECT_EQ(linesBefore, linesAfter);
    }
  }
}

}  // namespace
}  // namespace btd
