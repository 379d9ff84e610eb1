// A command as one unit of the store: BeginCommand commits what came before, UndoCommand takes the
// file and the objects in memory back to it together, also when SQLite gave the transaction up on a
// full volume (a test VFS that refuses writes past a room).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/PtrList.h"
#include "fakes/FullVolumeVfs.h"
#include "store/ProjectTables.h"
#include "store/StoreCommand.h"
#include "store/ViewPoint.h"
#include "store/krnLibDB_C.h"
#include "store/krnPOI_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnType_C.h"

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

// The single number a query of the store's connection gives; -1 when it gives none.
int Rows(krnLibDB_C* db, const char16_t* sql) {
  krnSQLiteDB_C* c = db->GetConnection();
  bool row = false;
  const int n = c->Prepare(sql) && c->Step(&row) && row ? c->ColumnInt(1) : -1;
  c->Finalize();
  return n;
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

// A record the command made and left live goes with its undo, also on a volume that takes nothing
// more: its rows went with the rolled-back transaction, and nothing of it is to be written back.
TEST_F(StoreCommandTest, ARecordTheCommandLeftLiveGoesOnAFullVolume) {
  ASSERT_TRUE(db_->BeginCommand());
  const std::map<std::u16string, int> before = LiveRows(db_);
  const uint32_t lines = db_->GetObjTable(kObjLine)->GetHighestId();
  vfs_.SetRoom(65536);
  krnLine_C* made = fx_.MakeLine(u"made", 20000);
  db_->FlushPending();
  ASSERT_NE(made, nullptr);
  vfs_.Fill();
  std::vector<krnObj_C*> unrestored;
  EXPECT_TRUE(db_->UndoCommand(&unrestored));
  EXPECT_TRUE(unrestored.empty());
  EXPECT_EQ(db_->GetObjTable(kObjLine)->GetHighestId(), lines) << "the live track is taken back";
  EXPECT_EQ(LiveRecords(db_), before);
  vfs_.SetRoom(-1);
  EXPECT_EQ(LiveRows(db_), before);
  EXPECT_EQ(Points(kept_), 200);
}

// A command that deletes a POI of before and makes one of its own (photo matching does both) may give
// the new POI the deleted one's id. Undone, it leaves the user's POI as it was: without the view point
// the command made for its own POI, in memory and in the file.
TEST_F(StoreCommandTest, AnUndoneCommandGivesAReusedIdBackAsTheUsersPoi) {
  krnType_C* type = CreateTypeDefinition(fx_.project(), u"Button", u"button.png", nullptr, nullptr, 9, true);
  ASSERT_NE(type, nullptr);
  krnPOI_C* users = CreatePOI(fx_.project(), u"users", type, GridPoint(), GeoPoint(8.1, 47.0, 400), nullptr, false);
  ASSERT_NE(users, nullptr);
  const int32_t id = users->GetId();
  ASSERT_TRUE(fx_.project()->Commit());
  {
    StoreCommand command(fx_.project());
    ASSERT_FALSE(command.Refused());
    ASSERT_TRUE(users->Delete());
    krnPOI_C* made = CreatePOI(fx_.project(), u"made", type, GridPoint(), GeoPoint(8.2, 47.0, 400), nullptr, false);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetId(), id) << "the freed id is given out again";
    ASSERT_NE(CreateViewPoint(fx_.project(), u"made", type, kept_, made, kept_->GetFirstWaypoint(), nullptr), nullptr);
    command.Undo();
  }
  krnPOI_C* back = fx_.project()->Get<krnPOI_C>(kObjPOI, id);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->IsDeleted());
  EXPECT_EQ(std::u16string(back->GetName()), u"users");
  PtrList views;
  EXPECT_EQ(back->ListViewPoints(views), 0) << "no view point of the command stays on the user's POI";
  EXPECT_EQ(kept_->GetFirstViewPoint(), nullptr);
  EXPECT_EQ(Rows(db_, u"SELECT COUNT(*) FROM VP WHERE fZero=0;"), 0);
  EXPECT_EQ(Rows(db_, u"SELECT COUNT(*) FROM POI WHERE fZero=0;"), 1);
  EXPECT_EQ(Points(kept_), 200);
}

// A command inside another that is undone leaves the outer one to be undone whole: its Refused says
// so before its Commit fails, so that no caller goes on to build on it.
TEST_F(StoreCommandTest, AnInnerUndoRefusesTheOuterCommand) {
  StoreCommand outer(fx_.project());
  ASSERT_FALSE(outer.Refused());
  {
    StoreCommand inner(fx_.project());
    ASSERT_FALSE(inner.Refused());
    ASSERT_NE(fx_.MakeLine(u"inner", 10), nullptr);
    inner.Undo();
  }
  EXPECT_TRUE(outer.Refused());
  EXPECT_FALSE(outer.Commit());
  outer.Undo();
  EXPECT_EQ(Points(kept_), 200);
}

}  // namespace
}  // namespace btd
