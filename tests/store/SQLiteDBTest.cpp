#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "store/krnSQLiteDB_C.h"

namespace btd {
namespace {

class SQLiteDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    path = dir.Wide("test.db");
    bool isNew = false;
    ASSERT_TRUE(db.Open(path.c_str(), &isNew));
    EXPECT_TRUE(isNew);
    ASSERT_TRUE(Run(u"CREATE TABLE T (fID INT PRIMARY KEY, fText TEXT, fValue DOUBLE);"));
  }
  bool Run(const char16_t* sql) {
    bool row = false;
    const bool ok = db.Prepare(sql) && db.Step(&row);
    db.Finalize();
    return ok;
  }
  testing::ScratchFolder dir;
  std::u16string path;
  krnSQLiteDB_C db;
};

TEST_F(SQLiteDBTest, NewFileIsUtf16AndReopeningReportsExisting) {
  EXPECT_EQ(db.GetConnState(), krnSQLiteDB_C::kOpen);
  EXPECT_EQ(db.GetPath(), path.c_str());
  ASSERT_TRUE(db.Close());
  EXPECT_EQ(db.GetConnState(), krnSQLiteDB_C::kClosed);
  EXPECT_EQ(db.GetPath(), nullptr);
  bool isNew = true;
  ASSERT_TRUE(db.Open(path.c_str(), &isNew));
  EXPECT_FALSE(isNew);
  db.Close();
  testing::SqliteCli cli;
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 CLI not installed";
  }
  EXPECT_EQ(cli.Query((dir / "test.db").string(), "PRAGMA encoding;"), "UTF-16le\n");
}

TEST_F(SQLiteDBTest, BindsNeedAPreparedUnsteppedStatement) {
  EXPECT_FALSE(db.BindInt(1, 5));
  ASSERT_TRUE(db.Prepare(u"INSERT INTO T VALUES (?, ?, ?);"));
  EXPECT_TRUE(db.BindInt(1, 1));
  EXPECT_FALSE(db.BindText(2, nullptr));  // leaves the parameter NULL
  EXPECT_TRUE(db.BindDouble(3, 2.5));
  bool row = true;
  ASSERT_TRUE(db.Step(&row));
  EXPECT_FALSE(row);
  EXPECT_FALSE(db.BindInt(1, 2));
  EXPECT_TRUE(db.Finalize());
  EXPECT_FALSE(db.Finalize());  // nothing left to finalize

  ASSERT_TRUE(db.Prepare(u"SELECT fText IS NULL, fValue FROM T WHERE fID=1;"));
  ASSERT_TRUE(db.Step(&row));
  ASSERT_TRUE(row);
  EXPECT_EQ(db.ColumnInt(1), 1);
  EXPECT_EQ(db.ColumnDouble(2), 2.5);
  db.Finalize();
}

TEST_F(SQLiteDBTest, ColumnsNeedACurrentRow) {
  ASSERT_TRUE(Run(u"INSERT INTO T VALUES (1, 'abc', 1.5);"));
  ASSERT_TRUE(db.Prepare(u"SELECT fID, fText, fValue FROM T;"));
  EXPECT_EQ(db.ColumnInt(1), 0);
  EXPECT_EQ(db.ColumnText(2), nullptr);
  EXPECT_EQ(db.ColumnDouble(3), 0.0);
  bool row = false;
  ASSERT_TRUE(db.Step(&row));
  ASSERT_TRUE(row);
  EXPECT_EQ(db.ColumnInt(1), 1);
  EXPECT_EQ(std::u16string(db.ColumnText(2)), u"abc");
  EXPECT_EQ(db.ColumnDouble(3), 1.5);
  ASSERT_TRUE(db.Step(&row));  // past the last row: success, no row
  EXPECT_FALSE(row);
  EXPECT_EQ(db.ColumnInt(1), 0);
  EXPECT_TRUE(db.Finalize());
  EXPECT_EQ(db.ColumnInt(1), 0);
  EXPECT_EQ(db.ColumnText(2), nullptr);
  EXPECT_EQ(db.ColumnDouble(3), 0.0);
}

TEST_F(SQLiteDBTest, SecondPrepareWithoutStepIsRefusedAndFirstStays) {
  ASSERT_TRUE(db.Prepare(u"SELECT 1;"));
  EXPECT_FALSE(db.Prepare(u"SELECT 2;"));
  bool row = false;
  ASSERT_TRUE(db.Step(&row));
  ASSERT_TRUE(row);
  EXPECT_EQ(db.ColumnInt(1), 1);
  // After a step, a prepare ends the stepped statement and takes its place.
  ASSERT_TRUE(db.Prepare(u"SELECT 2;"));
  EXPECT_EQ(db.GetStmtState(), krnSQLiteDB_C::kPrepared);
  ASSERT_TRUE(db.Step(&row));
  EXPECT_EQ(db.ColumnInt(1), 2);
  db.Finalize();
}

TEST_F(SQLiteDBTest, FailingStepReturnsFalseAndStateIdle) {
  ASSERT_TRUE(Run(u"INSERT INTO T VALUES (1, 'a', 0);"));
  ASSERT_TRUE(db.Prepare(u"INSERT INTO T VALUES (1, 'b', 0);"));
  bool row = true;
  EXPECT_FALSE(db.Step(&row));
  EXPECT_FALSE(row);
  EXPECT_EQ(db.GetStmtState(), krnSQLiteDB_C::kIdle);
  EXPECT_TRUE(db.Finalize());
  // The cached statement of the failed insert works again after the error.
  ASSERT_TRUE(db.Prepare(u"INSERT INTO T VALUES (1, 'b', 0);"));
  EXPECT_FALSE(db.Step(&row));
  db.Finalize();
  EXPECT_FALSE(db.Prepare(u"SELECT * FROM NoSuchTable;"));
  EXPECT_EQ(db.GetStmtState(), krnSQLiteDB_C::kIdle);
}

TEST_F(SQLiteDBTest, CachedStatementsStartWithoutOldBindings) {
  bool row = false;
  ASSERT_TRUE(db.Prepare(u"SELECT ?;"));
  ASSERT_TRUE(db.BindInt(1, 77));
  ASSERT_TRUE(db.Step(&row));
  EXPECT_EQ(db.ColumnInt(1), 77);
  db.Finalize();
  ASSERT_TRUE(db.Prepare(u"SELECT ?;"));
  ASSERT_TRUE(db.Step(&row));
  EXPECT_EQ(db.ColumnText(1), nullptr);
  db.Finalize();
}

TEST_F(SQLiteDBTest, ExecKeepsItsTagAndCloseClearsIt) {
  EXPECT_FALSE(db.Exec(0, u"SELECT 1;"));
  EXPECT_TRUE(db.Exec(42, u"INSERT INTO T VALUES (9, 'x', 0);"));
  EXPECT_EQ(db.GetTag(), 42u);
  EXPECT_FALSE(db.Exec(43, u"INSERT INTO T VALUES (9, 'x', 0);"));
  EXPECT_EQ(db.GetTag(), 42u);
  EXPECT_TRUE(db.Close());
  EXPECT_EQ(db.GetTag(), 0u);
  EXPECT_FALSE(db.Exec(44, u"SELECT 1;"));
}

TEST_F(SQLiteDBTest, TransactionsCommitAndRollBack) {
  EXPECT_TRUE(db.Transaction(true));
  ASSERT_TRUE(Run(u"INSERT INTO T VALUES (1, 'a', 0);"));
  EXPECT_TRUE(db.Transaction(false));
  EXPECT_TRUE(db.Transaction(true));
  ASSERT_TRUE(Run(u"INSERT INTO T VALUES (2, 'b', 0);"));
  EXPECT_EQ(db.Changes(), 1);
  EXPECT_TRUE(db.Rollback());
  EXPECT_FALSE(db.Rollback());  // none open
  bool row = false;
  ASSERT_TRUE(db.Prepare(u"SELECT COUNT(*) FROM T;"));
  ASSERT_TRUE(db.Step(&row));
  EXPECT_EQ(db.ColumnInt(1), 1);
  db.Finalize();
  EXPECT_TRUE(db.SetSynchronous(true));
  EXPECT_TRUE(db.SetSynchronous(false));
  EXPECT_TRUE(db.NoCountChanges());
}

TEST_F(SQLiteDBTest, BusyCloseKeepsTheConnectionOpen) {
  ASSERT_TRUE(Run(u"INSERT INTO T VALUES (1, 'abc', 0);"));
  sqlite3_blob* blob = nullptr;
  ASSERT_EQ(sqlite3_blob_open(db.Handle(), "main", "T", "fText", 1, 0, &blob), SQLITE_OK);
  EXPECT_FALSE(db.Close());
  EXPECT_EQ(db.GetConnState(), krnSQLiteDB_C::kOpen);
  EXPECT_EQ(db.GetPath(), path.c_str());
  sqlite3_blob_close(blob);
  EXPECT_TRUE(db.Close());
  EXPECT_EQ(db.GetConnState(), krnSQLiteDB_C::kClosed);
}

TEST(SQLiteDBOpenTest, FailedOpenSetsState2) {
  testing::ScratchFolder dir;
  krnSQLiteDB_C db;
  std::u16string bad = dir.Wide("no/such/folder/x.db");
  bool isNew = false;
  EXPECT_FALSE(db.Open(bad.c_str(), &isNew));
  EXPECT_EQ(db.GetConnState(), krnSQLiteDB_C::kOpenFailed);
  EXPECT_FALSE(db.Prepare(u"SELECT 1;"));
  EXPECT_TRUE(db.Close());
  EXPECT_EQ(db.GetConnState(), krnSQLiteDB_C::kClosed);
}

}  // namespace
}  // namespace btd
