// A command as one unit of the store: BeginCommand commits what came before, UndoCommand takes the
// file and the objects in memory back to it together, also when SQLite gave the transaction up on a
// full volume (a test VFS that refuses writes past a room).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "fakes/FullVolumeVfs.h"
#include "store/ProjectTables.h"
#include "store/krnLibDB_C.h"
#include "store/krnSQLiteDB_C.h"

namespace btd {
namespace {

// Live rows per table as the store's connection reads them, and as the record tables hold them.
std::map<std::u16string, int> LiveRows(krnLibDB_C* db) {
  std::map<std::u16string, int> rows;
  for (const char16_t* table : {u"Line", u"WP", u"GPSLog", u"VStyle"}) {
    krnSQLiteDB_C* c = db->GetConnection();
    bool row = false;
    if (c->Prepare(std::u16string(u"SELECT COUNT(*) FROM ") + table + u" WHERE fZero=0;") && c->Step(&row) && row) {
      rows[table] = c->ColumnInt(1);
    }
    c->Finalize();
  }
  return rows;
}

std::map<std::u16string, int> LiveRecords(krnLibDB_C* db) {
  std::map<std::u16string, int> rows;
  for (uint8_t type : {kObjLine, kObjWP, kObjGPSLog, kObjVStyle}) {
    krnObjTable_C* t = db->GetObjTable(type);
    rows[db->GetTableName(type)] = static_cast<int>(t->GetHighestId() - t->GetFreeCount());
  }
  return rows;
}

int Points(krnLine_C* line) {
  int n = 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    ++n;
  }
  return n;
}

class StoreCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vfs_.ok());
    ASSERT_TRUE(fx_.Open());
    kept_ = fx_.MakeLine(u"kept", 200);
    ASSERT_NE(kept_, nullptr);
    db_ = fx_.lib()->GetDB();
  }
  void TearDown() override { vfs_.SetRoom(-1); }

  testing::FullVolumeVfs vfs_;  // before the store opens, so that its files are on the volume
  testing::ProjectFixture fx_;
  krnLine_C* kept_ = nullptr;
  krnLibDB_C* db_ = nullptr;
};

TEST_F(StoreCommandTest, AnUndoneCommandLeavesWhatCameBeforeInBoth) {
  ASSERT_TRUE(db_->BeginCommand());
  const std::map<std::u16string, int> before = LiveRows(db_);
  const uint32_t lines = db_->GetObjTable(kObjLine)->GetHighestId();
  ASSERT_TRUE(kept_->SetName(u"renamed"));
  krnLine_C* made = fx_.MakeLine(u"made", 300);
  ASSERT_NE(made, nullptr);
  made->Delete(true);
  std::vector<krnObj_C*> unrestored;
  EXPECT_TRUE(db_->UndoCommand(&unrestored));
  EXPECT_TRUE(unrestored.empty());
  EXPECT_EQ(std::u16string(kept_->GetName()), u"kept") << "a changed record is read again from its row";
  EXPECT_EQ(db_->GetObjTable(kObjLine)->GetHighestId(), lines) << "the command's ids are taken back";
  EXPECT_EQ(LiveRows(db_), before);
  EXPECT_EQ(LiveRecords(db_), before);
  EXPECT_EQ(Points(kept_), 200);
  // The ids are given out again, and written as new rows.
  krnLine_C* next = fx_.MakeLine(u"next", 10);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(next->GetId()), lines + 1);
  EXPECT_TRUE(db_->FlushPending());
  EXPECT_EQ(LiveRows(db_), LiveRecords(db_));
}

// Swept over the command's writes: wherever the volume fills, the undo leaves the kept track whole
// in the file and in memory, and nothing of the command.
TEST_F(StoreCommandTest, AFullVolumeAnywhereInTheCommandIsUndoneWhole) {
  for (int64_t room : {0, 4096, 32768, 131072}) {
    SCOPED_TRACE(room);
    ASSERT_TRUE(db_->BeginCommand());
    const std::map<std::u16string, int> before = LiveRows(db_);
    const uint32_t failures = db_->GetWriteFailures();
    vfs_.SetRoom(room);
    krnLine_C* made = fx_.MakeLine(u"made", 20000);
    db_->FlushPending();
    vfs_.SetRoom(-1);
    ASSERT_GT(db_->GetWriteFailures(), failures) << "the volume filled";
    if (made) {
      made->Delete(true);
    }
    EXPECT_TRUE(db_->UndoCommand(nullptr));
    EXPECT_EQ(LiveRows(db_), before);
    EXPECT_EQ(LiveRecords(db_), before);
    EXPECT_EQ(Points(kept_), 200);
  }
}

// A record of the command that stays live cannot go, and a volume that takes nothing more cannot
// take its rows again: it is named, and the result says the undo did not come out whole.
TEST_F(StoreCommandTest, ARecordThatCannotBeBroughtBackIsNamed) {
  ASSERT_TRUE(db_->BeginCommand());
  vfs_.SetRoom(65536);
  krnLine_C* made = fx_.MakeLine(u"made", 20000);
  db_->FlushPending();
  ASSERT_NE(made, nullptr);
  vfs_.Fill();
  std::vector<krnObj_C*> unrestored;
  EXPECT_FALSE(db_->UndoCommand(&unrestored));
  bool named = false;
  for (krnObj_C* rec : unrestored) {
    named = named || rec == made;
  }
  EXPECT_TRUE(named);
  vfs_.SetRoom(-1);
}

}  // namespace
}  // namespace btd
