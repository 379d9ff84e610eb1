// While a rollback waits for room (a copy-on-write volume that cannot write the journal's pages back
// or cut the store short), no statement runs on the store: each list is answered from the records in
// memory, the same records in the same order as the file gives once its rollback is done.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/GeoBox.h"
#include "base/GridRect.h"
#include "base/PtrList.h"
#include "fakes/FullVolumeVfs.h"
#include "store/ObjTypeTable.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

struct Query {
  const char* name;
  std::function<int(PtrList&)> run;
};

class StalledStoreQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vfs_.ok());
    ASSERT_TRUE(fx_.Open());
    alpha_ = fx_.MakeLine(u"Alpha", 40);
    beta_ = fx_.MakeLine(u"beta", 30, 9.0, 48.0);
    ASSERT_NE(fx_.MakeLine(u"Gamma ALPHA", 20, 8.5, 47.5), nullptr);
    ASSERT_NE(alpha_, nullptr);
    ASSERT_NE(beta_, nullptr);
    db_ = fx_.lib()->GetDB();
    ASSERT_TRUE(db_->BeginCommand());
  }
  void TearDown() override {
    vfs_.SetRoom(-1);
    vfs_.SetCopyOnWrite(false);
    vfs_.RefuseTruncateUnder(0);
  }

  // Ids in the order the query gave them; the count it returned last.
  std::vector<int32_t> Ids(const Query& q) {
    PtrList list;
    const int n = q.run(list);
    std::vector<int32_t> ids;
    for (PtrListNode* node = list.GetHeadPosition(); node; node = node->next) {
      ids.push_back(static_cast<krnObj_C*>(node->value)->GetId());
    }
    EXPECT_EQ(n, static_cast<int>(ids.size())) << q.name;
    return ids;
  }

  testing::FullVolumeVfs vfs_;  // before the store opens, so that its files are on the volume
  testing::ProjectFixture fx_;
  krnLine_C* alpha_ = nullptr;
  krnLine_C* beta_ = nullptr;
  krnLibDB_C* db_ = nullptr;
};

TEST_F(StalledStoreQueryTest, ListsComeFromMemoryAsTheFileGivesThem) {
  krnProject_C* p = fx_.project();
  krnLib_C* lib = fx_.lib();
  // Alpha's points ordered backwards, from 400 down by tens: the 4th to the 10th are 310 to 370.
  int at = 0;
  for (krnWayPoint_C* w = alpha_->GetFirstWaypoint(); w; w = w->GetNext()) {
    ASSERT_TRUE(w->SetOrder(400 - 10 * at++, true));
  }
  const GridPoint range(310, 370);
  ASSERT_TRUE(db_->BeginCommand());
  const std::vector<Query> queries = {
      {"every line", [&](PtrList& l) { return p->ListLines(l, nullptr, true); }},
      {"groups only", [&](PtrList& l) { return p->ListLines(l, nullptr, false); }},
      {"a name in either case", [&](PtrList& l) { return p->ListLines(l, u"alpha", true); }},
      {"a name with a wildcard of LIKE's", [&](PtrList& l) { return p->ListLines(l, u"a_p", true); }},
      {"a line's points",
       [&](PtrList& l) {
         return lib->QueryWaypoints(l, kObjWP, beta_->GetId(), 0, GridRect(), GeoBox(), GridPoint());
       }},
      {"a range of them",
       [&](PtrList& l) { return lib->QueryWaypoints(l, kObjWP, alpha_->GetId(), 0, GridRect(), GeoBox(), range); }},
      {"points in a box",
       [&](PtrList& l) {
         return lib->QueryWaypoints(l, kObjWP, 0, 0, GridRect(),
                                    GeoBox(GeoPoint(8.01, 46.9, 0), GeoPoint(8.6, 47.6, 0)), GridPoint());
       }},
      {"styles", [&](PtrList& l) { return p->ListStyles(l); }},
      {"maps", [&](PtrList& l) { return p->ListMaps(l, nullptr, false, true); }},
      {"types", [&](PtrList& l) { return p->ListChildTypes(l, nullptr); }},
      {"a line's view points", [&](PtrList& l) { return alpha_->ListViewPoints(l); }},
  };
  std::vector<std::vector<int32_t>> fromFile;
  for (const Query& q : queries) {
    fromFile.push_back(Ids(q));
  }
  ASSERT_EQ(fromFile[0].size(), 3u);
  ASSERT_EQ(fromFile[2].size(), 2u) << "LIKE matches ASCII letters in either case";
  ASSERT_EQ(fromFile[4].size(), 30u);
  ASSERT_EQ(fromFile[5].size(), 7u);
  ASSERT_GT(fromFile[5].front(), fromFile[5].back()) << "by their order, not their ids";
  ASSERT_FALSE(fromFile[6].empty());

  // A command that meets the full volume, and whose rollback cannot finish there.
  vfs_.SetCopyOnWrite(true);
  vfs_.RefuseTruncateUnder(4096);
  vfs_.SetRoom(64 << 10);
  krnLine_C* made = fx_.MakeLine(u"made", 20000);
  db_->FlushPending();
  if (made) {
    made->Delete(true);
  }
  EXPECT_FALSE(db_->UndoCommand(nullptr));
  ASSERT_TRUE(db_->GetConnection()->Stalled()) << "the rollback waits for room";

  const int refusals = vfs_.Refusals();
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(Ids(queries[i]), fromFile[i]) << queries[i].name << ", from memory";
  }
  EXPECT_EQ(vfs_.Refusals(), refusals) << "no statement ran on the store";

  // Room back: the next command finishes the rollback, and the file gives the same again.
  vfs_.SetRoom(-1);
  ASSERT_TRUE(db_->BeginCommand());
  EXPECT_FALSE(db_->GetConnection()->Stalled());
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(Ids(queries[i]), fromFile[i]) << queries[i].name << ", from the file";
  }
}

}  // namespace
}  // namespace btd
