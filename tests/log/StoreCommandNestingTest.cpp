// An import inside an open store command (a read with its track selection) is part of it: it commits
// nothing itself, and when it is refused the whole outer command is taken back, in the file and in
// memory, leaving what came before whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/PtrList.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MsdBinImport.h"
#include "store/ProjectMgr.h"
#include "store/ProjectTables.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

constexpr uint32_t kNesting10h = 1709632800;  // 2024-03-05 10:00:00 UTC

// A log of count fixes a second apart from the time on.
void NestingFill(MTKLogList& list, uint32_t from, int count) {
  for (int i = 0; i < count; ++i) {
    CMTKLog log;
    log.SetUtc(from + static_cast<uint32_t>(i));
    log.SetValid(2);
    log.SetRcr(1);
    log.SetLatitude(47.0 + i * 1e-4);
    log.SetLongitude(8.0);
    log.SetHeight(400.0f);
    log.SetSpeed(12.5f);
    ASSERT_TRUE(list.Add(log));
  }
}

class StoreCommandNestingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vfs_.ok());
    ASSERT_TRUE(root_.ok());
    mgr_ = testing::OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
  }
  void TearDown() override {
    vfs_.SetRoom(-1);
    mgr_->CloseProject(false);
  }
  krnProject_C* project() { return mgr_->project; }
  // The tracks of a day's log, imported as a session file is.
  bool Import(uint32_t from, int count, PtrList* made) {
    MTKLogList list;
    NestingFill(list, from, count);
    return BuildTracksFromMTKLog(&list, project(), GetRouteType(), made, u"Trail", nullptr);
  }
  int LiveLines() {
    PtrList lines;
    return project()->ListLines(lines, nullptr, true);
  }
  // Rows of the table as the sqlite3 program reads them after a commit: deleted ones counted too.
  std::string Sql(const std::string& query) {
    EXPECT_TRUE(project()->Commit());
    bool ok = false;
    std::string out = cli_.Query(Utf16ToUtf8(mgr_->workingFolder.str()) + "hvuser.poi", query, &ok);
    EXPECT_TRUE(ok) << query;
    return out;
  }

  testing::FullVolumeVfs vfs_;  // before the project: its store is opened through it
  testing::ScratchFolder root_;
  testing::SqliteCli cli_;
  ProjectMgr* mgr_ = nullptr;
};

TEST_F(StoreCommandNestingTest, AnImportInsideACommandCommitsNothingOfItsOwn) {
  PtrList first;
  ASSERT_TRUE(Import(kNesting10h, 20, &first));
  ASSERT_EQ(LiveLines(), 1);
  {
    StoreCommand read(project());
    ASSERT_FALSE(read.Refused());
    PtrList made;
    ASSERT_TRUE(Import(kNesting10h + 86400, 20, &made));
    EXPECT_EQ(LiveLines(), 2);
    read.Undo();  // as a cancelled selection: the read's track goes with it
  }
  EXPECT_EQ(LiveLines(), 1);
  EXPECT_FALSE(static_cast<krnLine_C*>(first.GetHead())->IsDeleted());
  // Its rows were never committed: the undo leaves not even deleted ones.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line;"), "1\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WP WHERE fZero=0;"), "20\n");
}

TEST_F(StoreCommandNestingTest, ARefusedImportInsideACommandUndoesTheWholeCommand) {
  PtrList first;
  ASSERT_TRUE(Import(kNesting10h, 20, &first));
  ASSERT_TRUE(project()->Commit());
  {
    StoreCommand read(project());
    ASSERT_FALSE(read.Refused());
    PtrList made;
    ASSERT_TRUE(Import(kNesting10h + 86400, 300, &made)) << "the first file of the read comes in";
    vfs_.SetRoom(0);
    // The second meets the full volume: refused on the way, or at the latest by the read's commit.
    PtrList second;
    Import(kNesting10h + 2 * 86400, 20000, &second);
    EXPECT_FALSE(read.Commit()) << "the read is to be undone whole";
    read.Undo();
    vfs_.SetRoom(-1);
  }
  EXPECT_EQ(LiveLines(), 1) << "nothing of the read stays, the first file's track neither";
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0;"), "1\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WP WHERE fZero=0;"), "20\n");
  // With room the next import works and is committed on its own.
  PtrList next;
  EXPECT_TRUE(Import(kNesting10h + 3 * 86400, 20, &next));
  EXPECT_EQ(LiveLines(), 2);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0;"), "2\n");
}

}  // namespace
}  // namespace btd
