// The waiting INSERTs of a flush go out in multi-row statements: what reaches the file, which rows
// fail, the write counts and the error text are those of one statement per row, and every row is in
// the table (in the order it was made) before anything reads it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/PtrList.h"
#include "fakes/ExternalTool.h"
#include "fakes/SqliteCli.h"
#include "store/krnLibDB_C.h"

namespace btd {
namespace {

using testing::ProjectFixture;

// Appends n points with their log rows to the line, as an import does.
void Append(ProjectFixture& f, krnLine_C* line, int n, int first) {
  for (int i = first; i < first + n; ++i) {
    const GeoPoint pos(8.0 + i * 0.001, 47.0 + i * 0.0001, 400 + i);
    CreateWaypointWithLog(f.project(), line, GridPoint(), pos, nullptr, 30000000u, 1000 + i, 10.0 + i, nullptr, 0, 0, 0,
                          0, -6, 0, 0, 0, 0, 0, 0);
  }
}

// Every row of the point and log tables and the counters, in the order the tables hold them.
std::string DumpPoints(const testing::SqliteCli& cli, const std::string& db) {
  bool ok = false;
  std::string dump = cli.DumpTables(db, {"WP", "GPSLog", "HV_KRNLib"}, &ok);
  EXPECT_TRUE(ok);
  return dump;
}

std::vector<int> BatchIds(const std::string& lines) {
  std::vector<int> ids;
  size_t at = 0;
  while (at < lines.size()) {
    const size_t end = lines.find('\n', at);
    ids.push_back(std::stoi(lines.substr(at, end - at)));
    at = end == std::string::npos ? lines.size() : end + 1;
  }
  return ids;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> ids;
  for (int i = from; i <= to; ++i) {
    ids.push_back(i);
  }
  return ids;
}

struct Outcome {
  bool flushed = false;
  std::u16string error;
  uint32_t pointWrites = 0;
  uint32_t logWrites = 0;
  int pointsWithoutLog = 0;
  std::string dump;
};

// A store whose point table holds rows above its counted ones (planted with the sqlite3 program, as
// a file whose counters were never written), then 100 appended points: the INSERTs of the planted
// ids fail.
Outcome AppendOverPlantedRows(uint32_t batchRows, const char* plant) {
  Outcome out;
  testing::SqliteCli cli;
  ProjectFixture f;
  EXPECT_TRUE(f.Open());
  f.MakeLine(u"Base", 3);
  EXPECT_TRUE(f.lib()->Commit());
  f.Close();
  bool ok = false;
  cli.Query(f.file(), plant, &ok);
  EXPECT_TRUE(ok);

  EXPECT_TRUE(f.Open());
  f.lib()->GetDB()->SetBatchRows(batchRows);
  krnLine_C* line = f.lib()->Get<krnLine_C>(kObjLine, 1);
  EXPECT_NE(line, nullptr);
  if (!line) {
    return out;
  }
  Append(f, line, 100, 0);
  out.flushed = f.lib()->GetDB()->FlushPending();
  out.error = f.lib()->GetErrorText().str();
  out.pointWrites = f.lib()->GetWriteCount(kObjWP);
  out.logWrites = f.lib()->GetWriteCount(kObjGPSLog);
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    uint32_t h = 0, l = 0;
    double speed = 0;
    out.pointsWithoutLog += p->GetGpsLog(&h, &l, &speed) ? 0 : 1;
  }
  f.lib()->Commit();
  f.Close();
  out.dump = DumpPoints(cli, f.file());
  return out;
}

TEST(StoreBatchWriteTest, AFailedBatchFailsTheRowsThatSingleInsertsFail) {
  BTD_REQUIRE_TOOL("sqlite3");
  const struct {
    const char* name;
    const char* plant;
    std::vector<int> failed;  // point ids whose rows cannot be inserted
  } cases[] = {
      {"none", "SELECT 1;", {}},
      {"one in the first batch", "INSERT INTO WP (fID, fZero) VALUES (9, 0);", {9}},
      {"neighbours across a batch edge",
       "INSERT INTO WP (fID, fZero) VALUES (34, 0), (35, 0), (36, 0), (75, 0), (103, 0);",
       {34, 35, 36, 75, 103}},
      {"a point and a log",
       "INSERT INTO WP (fID, fZero) VALUES (50, 0); INSERT INTO GPSLog (fID, fZero) VALUES (12, 0);",
       {50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome single = AppendOverPlantedRows(1, c.plant);
    const Outcome batched = AppendOverPlantedRows(krnLibDB_C::kBatchRows, c.plant);
    EXPECT_EQ(batched.flushed, single.flushed);
    EXPECT_EQ(batched.error, single.error);
    EXPECT_EQ(batched.pointWrites, single.pointWrites);
    EXPECT_EQ(batched.logWrites, single.logWrites);
    EXPECT_EQ(batched.pointsWithoutLog, single.pointsWithoutLog);
    EXPECT_EQ(batched.dump, single.dump);

    EXPECT_EQ(batched.flushed, c.failed.empty());
    if (!c.failed.empty()) {
      EXPECT_EQ(batched.error, u"update row data failed.");
    }
    // The planted rows are left as they were; every other point has its row.
    const size_t first = batched.dump.find('\n') + 1;
    const std::string rows = batched.dump.substr(first, batched.dump.find("-- GPSLog\n") - first);
    int plantedLeft = 0;
    int pointRows = 0;
    size_t at = 0;
    while (at < rows.size()) {
      const size_t end = rows.find('\n', at);
      const std::string row = rows.substr(at, end - at);
      ++pointRows;
      plantedLeft += row.find(",0,NULL,NULL,NULL,NULL") != std::string::npos ? 1 : 0;
      at = end + 1;
    }
    EXPECT_EQ(plantedLeft, static_cast<int>(c.failed.size()));
    EXPECT_EQ(pointRows, 103);
  }
}

// The log rows wait in call order; where the file holds a log row above its counted ones, the log's
// INSERT is written at once, so the point that would have taken that log is made without one.
TEST(StoreBatchWriteTest, LogRowsWaitOnlyWhereTheirIdsAreFree) {
  BTD_REQUIRE_TOOL("sqlite3");
  const Outcome clean = AppendOverPlantedRows(krnLibDB_C::kBatchRows, "SELECT 1;");
  EXPECT_EQ(clean.pointsWithoutLog, 0);
  const Outcome planted =
      AppendOverPlantedRows(krnLibDB_C::kBatchRows, "INSERT INTO GPSLog (fID, fZero) VALUES (12, 0);");
  EXPECT_TRUE(planted.flushed);
  EXPECT_EQ(planted.pointsWithoutLog, 1);
}

// A log row that waits and then cannot be written (here a row of its id written past the library
// after the store was opened) fails at the flush, with the text of every failed waiting write, and
// only that row is missing.
TEST(StoreBatchWriteTest, AWaitingLogRowThatFailsIsReportedByTheFlush) {
  BTD_REQUIRE_TOOL("sqlite3");
  for (uint32_t rows : {1u, krnLibDB_C::kBatchRows}) {
    SCOPED_TRACE(rows);
    testing::SqliteCli cli;
    ProjectFixture f;
    ASSERT_TRUE(f.Open());
    f.lib()->GetDB()->SetBatchRows(rows);
    krnLine_C* line = f.MakeLine(u"Base", 3);
    ASSERT_TRUE(f.lib()->GetDB()->FlushPending());
    sqlite3* handle = f.lib()->GetDB()->GetConnection()->Handle();
    ASSERT_EQ(sqlite3_exec(handle, "INSERT INTO GPSLog (fID, fZero) VALUES (20, 0);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const uint32_t logWrites = f.lib()->GetWriteCount(kObjGPSLog);
    Append(f, line, 40, 3);
    EXPECT_FALSE(f.lib()->GetDB()->FlushPending());
    EXPECT_EQ(f.lib()->GetErrorText().str(), u"update row data failed.");
    EXPECT_EQ(f.lib()->GetWriteCount(kObjGPSLog), logWrites + 39);
    ASSERT_TRUE(f.lib()->Commit());
    f.Close();
    bool ok = false;
    EXPECT_EQ(cli.Query(f.file(), "SELECT count(*) FROM GPSLog WHERE fGPSTime1 IS NULL;", &ok), "1\n");
    EXPECT_EQ(cli.Query(f.file(), "SELECT count(*) FROM GPSLog;", &ok), "43\n");
    EXPECT_EQ(cli.Query(f.file(), "SELECT count(*) FROM WP;", &ok), "43\n");
    EXPECT_TRUE(ok);
  }
}

// A query while rows wait (a batch half full) sees every row; the rows reach each table in the order
// they were made, also when a log row is inserted directly between waiting ones.
TEST(StoreBatchWriteTest, RowsWaitingInABatchAreSeenByAQueryAndKeepTheirOrder) {
  BTD_REQUIRE_TOOL("sqlite3");
  testing::SqliteCli cli;
  ProjectFixture f;
  ASSERT_TRUE(f.Open());
  krnLine_C* line = f.MakeLine(u"Track", 45);
  ASSERT_NE(line, nullptr);
  PtrList points;
  EXPECT_EQ(f.lib()->QueryWaypoints(points, kObjWP, line->GetId(), 0, GridRect(), GeoBox(), GridPoint()), 45);
  PtrList logs;
  EXPECT_EQ(f.lib()->ListAll(kObjGPSLog, logs), 45);

  Append(f, line, 10, 45);
  bool reused = true;
  krnObj_C* direct = f.lib()->AllocObject(kObjGPSLog, &reused);
  ASSERT_NE(direct, nullptr);
  EXPECT_FALSE(reused);
  EXPECT_EQ(direct->GetId(), 56);
  ASSERT_TRUE(f.lib()->InsertObject(direct));
  Append(f, line, 20, 55);
  ASSERT_TRUE(f.lib()->Commit());
  f.Close();
  bool ok = false;
  EXPECT_EQ(BatchIds(cli.Query(f.file(), "SELECT fID FROM GPSLog ORDER BY rowid;", &ok)), Range(1, 76));
  EXPECT_EQ(BatchIds(cli.Query(f.file(), "SELECT fID FROM WP ORDER BY rowid;", &ok)), Range(1, 75));
  EXPECT_TRUE(ok);
}

// A held statement keeps what its parameters were last given and only the values that change are
// bound again: every row still holds its own values, whether a value repeats the one of the row
// before, of the row a whole statement before, or changes.
TEST(StoreBatchWriteTest, EveryRowHoldsItsOwnValuesWhereParametersAreKept) {
  BTD_REQUIRE_TOOL("sqlite3");
  for (uint32_t rows : {1u, krnLibDB_C::kBatchRows}) {
    SCOPED_TRACE(rows);
    testing::SqliteCli cli;
    ProjectFixture f;
    ASSERT_TRUE(f.Open());
    f.lib()->GetDB()->SetBatchRows(rows);
    krnLine_C* line = CreateLine(f.project(), u"Kept", f.lineType(), nullptr, nullptr);
    ASSERT_NE(line, nullptr);
    std::string expected;
    for (int i = 0; i < 150; ++i) {
      const double temperature = i % 3 == 0 ? 0.0 : (i % 32 < 16 ? 21.5 : -3.25);
      const int32_t fix = i % 64 < 40 ? -6 : (i % 2 ? 0 : -2);
      const double heart = i / 50 == 1 ? 120.0 + i : 0.0;
      const GeoPoint pos(8.0 + (i % 5) * 0.001, 47.0, 400);
      ASSERT_NE(CreateWaypointWithLog(f.project(), line, GridPoint(), pos, nullptr, 30000000u, 1000 + i, 10.0, nullptr,
                                      temperature, 0, heart, 0, fix, 0, 0, 0, 0, 0, 0),
                nullptr);
      char row[96];
      std::snprintf(row, sizeof row, "%d|%.3f|%.2f|%d|%.1f\n", i + 1, 8.0 + (i % 5) * 0.001, temperature, fix, heart);
      expected += row;
    }
    ASSERT_TRUE(f.lib()->Commit());
    f.Close();
    bool ok = false;
    const std::string got =
        cli.Query(f.file(),
                  "SELECT fID, printf('%.3f', fLongitude), printf('%.2f', fTemperature), fOrder, printf('%.1f', fBPM) "
                  "FROM WP ORDER BY fID;",
                  &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace btd
