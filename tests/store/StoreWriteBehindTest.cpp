// A long pending list is written by the writer thread while the caller goes on. The file then holds
// the same rows, in the same order, as when every flush is written at once; a query, a direct
// insert, a commit or a close while a job is with the writer sees or keeps every row; a row of such
// a job that the file refuses is set back and reported by the next FlushPending.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "ProjectFixture.h"
#include "base/PtrList.h"
#include "fakes/ExternalTool.h"
#include "fakes/SqliteCli.h"
#include "store/krnLibDB_C.h"
#include "store/krnPOI_C.h"

namespace btd {
namespace {

using testing::ProjectFixture;

// Appends n points with their log rows; after every 997th point a POI and after every 1499th a log
// row of its own, both inserted directly, as an import of a log with button presses does.
void AppendMixed(ProjectFixture& f, krnLine_C* line, int first, int n) {
  for (int i = first; i < first + n; ++i) {
    const GeoPoint pos(8.0 + i * 0.0001, 47.0 + i * 0.00001, 400 + i % 50);
    ASSERT_NE(CreateWaypointWithLog(f.project(), line, GridPoint(), pos, nullptr, 30000000u, 1000 + i, 10.0 + i % 7,
                                    nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0),
              nullptr);
    if (i % 997 == 0) {
      const std::u16string name = u"Press " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      ASSERT_NE(CreatePOI(f.project(), name.c_str(), f.lineType(), GridPoint(), pos, nullptr, false), nullptr);
    }
    if (i % 1499 == 0) {
      bool reused = true;
      krnObj_C* log = f.lib()->AllocObject(kObjGPSLog, &reused);
      ASSERT_NE(log, nullptr);
      ASSERT_TRUE(f.lib()->InsertObject(log));
    }
  }
}

int Count(const testing::SqliteCli& cli, const std::string& db, const std::string& sql) {
  bool ok = false;
  const std::string answer = cli.Query(db, sql, &ok);
  EXPECT_TRUE(ok) << sql;
  return ok ? std::stoi(answer) : -1;
}

// 20,000 points make about ten jobs for the writer; a query halfway, while one is with it, sees
// every point made so far.
TEST(StoreWriteBehindTest, TheFileHoldsTheSameRowsInTheSameOrderAsWhenWrittenAtOnce) {
  BTD_REQUIRE_TOOL("sqlite3");
  testing::SqliteCli cli;
  std::string dumps[2];
  for (int behind = 0; behind < 2; ++behind) {
    SCOPED_TRACE(behind);
    ProjectFixture f;
    ASSERT_TRUE(f.Open());
    f.lib()->GetDB()->SetWriteBehind(behind == 1);
    krnLine_C* line = f.MakeLine(u"Track", 1);
    ASSERT_NE(line, nullptr);
    AppendMixed(f, line, 1, 9999);
    PtrList points;
    EXPECT_EQ(f.lib()->QueryWaypoints(points, kObjWP, line->GetId(), 0, GridRect(), GeoBox(), GridPoint()), 10000);
    AppendMixed(f, line, 10000, 10000);
    EXPECT_EQ(f.lib()->GetDB()->GetJobsWrittenBehind() > 5, behind == 1);
    EXPECT_TRUE(f.lib()->GetDB()->FlushPending());
    EXPECT_EQ(f.lib()->GetErrorText().str(), u"");
    ASSERT_TRUE(f.lib()->Commit());
    f.Close();
    bool ok = false;
    dumps[behind] = cli.DumpTables(f.file(), {"WP", "GPSLog", "POI", "Line", "HV_KRNLib"}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM WP;"), 20000);
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM POI;"), 20);
    // Every point's log row, and the direct ones, in the order they were made.
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM GPSLog WHERE fID <> rowid;"), 0);
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM GPSLog;"), 20000 + 13);
  }
  EXPECT_EQ(dumps[1], dumps[0]);
}

// Closing (without a commit first) and dropping the project while a job is with the writer keeps
// every row: the close waits for the writer and commits.
TEST(StoreWriteBehindTest, ACloseWhileTheWriterWorksKeepsEveryRow) {
  BTD_REQUIRE_TOOL("sqlite3");
  testing::SqliteCli cli;
  for (bool viaClose : {true, false}) {
    SCOPED_TRACE(viaClose);
    ProjectFixture f;
    ASSERT_TRUE(f.Open());
    krnLine_C* line = f.MakeLine(u"Track", 4500);
    ASSERT_NE(line, nullptr);
    ASSERT_GE(f.lib()->GetDB()->GetJobsWrittenBehind(), 1u);
    const int32_t lineId = line->GetId();
    if (viaClose) {
      f.lib()->Close();
    }
    f.Close();
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM WP;"), 4500);
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM GPSLog;"), 4500);
    EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM WP WHERE fNextID <> fID + 1;"), 1);

    ASSERT_TRUE(f.Open());
    krnLine_C* reopened = f.lib()->Get<krnLine_C>(kObjLine, lineId);
    ASSERT_NE(reopened, nullptr);
    int n = 0;
    for (krnWayPoint_C* p = reopened->GetFirstWaypoint(); p; p = p->GetNext()) {
      ++n;
    }
    EXPECT_EQ(n, 4500);
  }
}

// A row planted in the point table after the store was opened makes the INSERT of that id fail on
// the writer: the store's record is set back as unwritten, the next FlushPending (and only it)
// fails with the error text, and every other row is written.
TEST(StoreWriteBehindTest, ARowTheFileRefusesIsReportedByTheNextFlush) {
  BTD_REQUIRE_TOOL("sqlite3");
  testing::SqliteCli cli;
  ProjectFixture f;
  ASSERT_TRUE(f.Open());
  krnLine_C* line = f.MakeLine(u"Track", 3);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(f.lib()->GetDB()->FlushPending());
  sqlite3* handle = f.lib()->GetDB()->GetConnection()->Handle();
  ASSERT_EQ(sqlite3_exec(handle, "INSERT INTO WP (fID, fZero) VALUES (2000, 0);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const uint32_t logWrites = f.lib()->GetWriteCount(kObjGPSLog);
  AppendMixed(f, line, 3, 9000);
  ASSERT_GE(f.lib()->GetDB()->GetJobsWrittenBehind(), 1u);
  EXPECT_FALSE(f.lib()->GetDB()->FlushPending());
  EXPECT_EQ(f.lib()->GetErrorText().str(), u"update row data failed.");
  EXPECT_TRUE(f.lib()->GetDB()->FlushPending());
  EXPECT_EQ(f.lib()->GetWriteCount(kObjGPSLog), logWrites + 9000 + 6);
  ASSERT_TRUE(f.lib()->Commit());
  f.Close();
  EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM WP;"), 9003);
  EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM WP WHERE fLongitude IS NULL;"), 1);
  EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM WP WHERE fID = 2000 AND fLongitude IS NULL;"), 1);
  EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM GPSLog;"), 9003 + 6);
  EXPECT_EQ(Count(cli, f.file(), "SELECT count(*) FROM POI;"), 9);
}

}  // namespace
}  // namespace btd
