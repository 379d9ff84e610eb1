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
#include "store/ControlPoint.h"
#include "store/Map.h"
#include "store/ObjTypeTable.h"
#include "store/ViewPoint.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

// One query that can be run repeatedly: run fills the list and returns its count, name only labels
// a failure. Each test runs the same set three times, from the file, from memory during the stall
// and from the file again.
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
    // The three lines are made before this command begins, so undoing a command later does not
    // take them back. Each test does the same again after adding its own data.
    ASSERT_TRUE(db_->BeginCommand());
  }
  // Runs before the members are destroyed, so the fixture closes its store on a volume without
  // limits. As fx_ is declared after vfs_, it is also destroyed first, while the volume still
  // exists.
  void TearDown() override {
    vfs_.SetRoom(-1);
    vfs_.SetCopyOnWrite(false);
    vfs_.RefuseTruncateUnder(0);
  }

  // A command that meets the full volume of a copy-on-write volume, whose rollback cannot finish there.
  void StallTheRollback() {
    vfs_.SetCopyOnWrite(true);
    vfs_.RefuseTruncateUnder(4096);
    // The limit is 65536, little more than 3 for each of the 20000 points made next, so the line
    // cannot fit.
    vfs_.SetRoom(64 << 10);
    krnLine_C* made = fx_.MakeLine(u"made", 20000);
    // The result is not checked: running out of room is what this step is for, and the state is
    // judged by the undo below.
    db_->FlushPending();
    // MakeLine may give null once the volume is full. If it did give a line, that line is deleted,
    // as the lists compared afterwards must hold only what existed before the stall.
    if (made) {
      made->Delete(true);
    }
    // False means the rollback could not finish. Callers still assert Stalled() themselves, since
    // a failed expectation here would not stop them.
    EXPECT_FALSE(db_->UndoCommand(nullptr));
  }

  // Ids in the order the query gave them; the count it returned last.
  std::vector<int32_t> Ids(const Query& q) {
    PtrList list;
    const int n = q.run(list);
    std::vector<int32_t> ids;
    for (PtrListNode* node = list.GetHeadPosition(); node; node = node->next) {
      // Every query in these tests lists store objects, so the id from the common base serves
      // points, lines, maps and the rest alike.
      ids.push_back(static_cast<krnObj_C*>(node->value)->GetId());
    }
    // A wrong count is reported with the query's name and the ids are still returned for
    // comparison. A fatal ASSERT is not possible here, because the function returns a value.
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
  // The counter gives the first of the 40 points order 400 and the last order 10, so ids rise
  // while orders fall. That lets the test tell sorting by order from sorting by id.
  for (krnWayPoint_C* w = alpha_->GetFirstWaypoint(); w; w = w->GetNext()) {
    ASSERT_TRUE(w->SetOrder(400 - 10 * at++, true));
  }
  // The pair serves as lowest and highest order, both included: 370 is 400 - 10 * 3 and 310 is 400
  // - 10 * 9, which makes seven points. A default GridPoint() sets no range.
  const GridPoint range(310, 370);
  // Starts a new command so that the reordering above is not part of what StallTheRollback undoes.
  ASSERT_TRUE(db_->BeginCommand());
  const std::vector<Query> queries = {
      {"every line", [&](PtrList& l) { return p->ListLines(l, nullptr, true); }},
      {"groups only", [&](PtrList& l) { return p->ListLines(l, nullptr, false); }},
      {"a name in either case", [&](PtrList& l) { return p->ListLines(l, u"alpha", true); }},
      {"a name with a wildcard of LIKE's", [&](PtrList& l) { return p->ListLines(l, u"a_p", true); }},
      {"a line's points",
       [&](PtrList& l) {
         // Only the line id narrows this query; the zero map id, empty rectangle, empty box and
         // default range leave all 30 points of beta in.
         return lib->QueryWaypoints(l, kObjWP, beta_->GetId(), 0, GridRect(), GeoBox(), GridPoint());
       }},
      {"a range of them",
       [&](PtrList& l) { return lib->QueryWaypoints(l, kObjWP, alpha_->GetId(), 0, GridRect(), GeoBox(), range); }},
      {"points in a box",
       [&](PtrList& l) {
         // The corners are given as longitude, then latitude. The box ends at 8.6 and 47.6, short
         // of the 9.0 and 48.0 given for beta.
         return lib->QueryWaypoints(l, kObjWP, 0, 0, GridRect(),
                                    GeoBox(GeoPoint(8.01, 46.9, 0), GeoPoint(8.6, 47.6, 0)), GridPoint());
       }},
      {"styles", [&](PtrList& l) { return p->ListStyles(l); }},
      {"maps", [&](PtrList& l) { return p->ListMaps(l, nullptr, false, true); }},
      {"types", [&](PtrList& l) { return p->ListChildTypes(l, nullptr); }},
      {"a line's view points", [&](PtrList& l) { return alpha_->ListViewPoints(l); }},
  };
  // Entry i belongs to queries[i]; the later loops rely on both keeping the same order.
  std::vector<std::vector<int32_t>> fromFile;
  for (const Query& q : queries) {
    fromFile.push_back(Ids(q));
  }
  // These checks pin down some of the file's answers first, so that the comparisons below do not
  // merely match one empty or wrong list with another.
  ASSERT_EQ(fromFile[0].size(), 3u);
  ASSERT_EQ(fromFile[2].size(), 2u) << "LIKE matches ASCII letters in either case";
  ASSERT_EQ(fromFile[4].size(), 30u);
  ASSERT_EQ(fromFile[5].size(), 7u);
  // Ascending order starts at 310, the tenth point made, and ends at 370, the fourth, so the first
  // id listed is the larger.
  ASSERT_GT(fromFile[5].front(), fromFile[5].back()) << "by their order, not their ids";
  ASSERT_FALSE(fromFile[6].empty());

  StallTheRollback();
  // If the rollback had finished, the queries below could run on the file and the comparison would
  // say nothing about memory.
  ASSERT_TRUE(db_->GetConnection()->Stalled()) << "the rollback waits for room";

  // Taken after the stall, which itself causes refusals, so that only those met by the queries
  // would change it.
  const int refusals = vfs_.Refusals();
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(Ids(queries[i]), fromFile[i]) << queries[i].name << ", from memory";
  }
  EXPECT_EQ(vfs_.Refusals(), refusals) << "no statement ran on the store";

  // Room back: the next command finishes the rollback, and the file gives the same again.
  vfs_.SetRoom(-1);
  // Lifting the limit alone does not end the stall; this call finishes the rollback, so it must
  // come before the queries are run against the file.
  ASSERT_TRUE(db_->BeginCommand());
  EXPECT_FALSE(db_->GetConnection()->Stalled());
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(Ids(queries[i]), fromFile[i]) << queries[i].name << ", from the file";
  }
}

// Every query form on data of every kind, with names that are empty, differ in case or hold LIKE's
// wildcards, and boxes whose edges fall on their six-decimal bounds: while the rollback waits, memory
// answers each as the file does, and none goes unanswered.
TEST_F(StalledStoreQueryTest, EveryQueryFormAnswersFromMemoryAsItsStatement) {
  krnProject_C* p = fx_.project();
  krnLib_C* lib = fx_.lib();
  krnType_C* type = CreateTypeDefinition(p, u"Button", u"b.png", nullptr, nullptr, 9, true);
  ASSERT_NE(type, nullptr);
  Map* global = p->GetCurrentMap();
  // An empty name and no calibration, beside a map that has both a name and a calibration, give
  // the name and calibration filters a map on either side.
  Map* child = lib->CreateMap(kObjMap, u"", u"c.png", global, false);
  Map* calibrated = lib->CreateMap(kObjMap, u"Cal 100%", u"d.png", global, false);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(calibrated, nullptr);
  ASSERT_TRUE(calibrated->Calibrate(GeoBox(GeoPoint(70.0, 47.0, 0), GeoPoint(70.5, 47.5, 0))));
  // The edge: 70.273339 as the C library reads it, which SQLite may read an ulp apart.
  const double edge = 70.273339;
  // The names are paired with the searches below. For instance, in a substring search _p% read as
  // wildcards also fits Alpha, through its lp, while read literally it fits only a_p%x, so the two
  // readings give different lists.
  const char16_t* names[] = {u"", u"Alpha", u"ALPHA beta", u"a_p%x", u"it's"};
  std::vector<krnPOI_C*> pois;
  for (int i = 0; i < 5; ++i) {
    // POI i lies i millionths of a degree east of the edge and at pixel 10 * i. Only 1 and 3 are
    // on the child map, so the map filter has POIs to leave out.
    pois.push_back(CreatePOI(p, names[i], type, GridPoint(10 * i, 10 * i),
                             GeoPoint(edge + i * 1e-6, 47.1 + i * 1e-6, 0), i % 2 ? child : nullptr, false));
    ASSERT_NE(pois.back(), nullptr);
    // Control points step the other way, west of the edge, so the box that ends at the edge has
    // several of them near both its bounds: 0 to 3 by plain arithmetic, with 4 beyond the far
    // side.
    ASSERT_NE(lib->CreateControlPoint(kObjCP, names[i], i % 2 ? child : calibrated, GridPoint(10 * i, 5),
                                      GeoPoint(edge - i * 1e-6, 47.2, 0)),
              nullptr);
  }
  krnLine_C* edgeLine = CreateLine(p, u"", fx_.lineType(), nullptr, nullptr);
  ASSERT_NE(edgeLine, nullptr);
  for (int i = 0; i < 4; ++i) {
    // The offsets are -1, 0, 1 and 2 millionths, so the line has one point below the edge, one on
    // it and two above.
    ASSERT_NE(CreateWaypointWithLog(p, edgeLine, GridPoint(i, i), GeoPoint(edge + (i - 1) * 1e-6, 47.3, 400), child,
                                    30000000u, 2000 + i, 10.0, nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0),
              nullptr);
  }
  krnLine_C* group = CreateGroupLine(p, u"Group a_p", fx_.lineType(), child);
  ASSERT_NE(group, nullptr);
  // One view point has a POI and the other has none, and they belong to different lines, so the
  // queries by line, by POI and by point each have one to find and one to leave out.
  ViewPoint* vpPoi = CreateViewPoint(p, u"Alpha view", type, alpha_, pois[1], alpha_->GetFirstWaypoint(), nullptr);
  ViewPoint* vpWp = CreateViewPoint(p, u"", type, beta_, nullptr, beta_->GetFirstWaypoint(), nullptr);
  ASSERT_NE(vpPoi, nullptr);
  ASSERT_NE(vpWp, nullptr);
  // Gives the queries for lines of a view point a line to find.
  ASSERT_NE(CreateLineWithViewPoint(p, u"child", fx_.lineType(), vpPoi, nullptr), nullptr);
  // Every POI gets the same kinds of records, so a query for the owner pois[4] or the start
  // pois[2] must pick by id. The relations all end at one type, so the query by end covers all
  // five.
  for (krnPOI_C* poi : pois) {
    ASSERT_NE(lib->CreatePropInt(kObjPropInt, poi, u"n", poi->GetId(), 0), nullptr);
    ASSERT_NE(lib->CreatePropText(kObjPropText, poi, u"", u"", 0), nullptr);
    ASSERT_NE(lib->CreateRelation(kObjNTag, poi, type), nullptr);
  }
  ASSERT_TRUE(alpha_->SetAnnotation(u"note"));
  // Everything created so far has to survive the undo in StallTheRollback, so a new command begins
  // here.
  ASSERT_TRUE(db_->BeginCommand());

  // Both boxes share the edge, as lower bound here and as upper bound in the next one. Latitudes
  // 47.0 to 47.4 take in the POIs near 47.1, the control points at 47.2 and the points at 47.3, so
  // longitude alone decides for these.
  const GeoBox onEdge(GeoPoint(edge, 47.0, 0), GeoPoint(edge + 2e-6, 47.4, 0));
  const GeoBox belowEdge(GeoPoint(edge - 3e-6, 47.0, 0), GeoPoint(edge, 47.4, 0));
  // POI 2, at (20, 20), sits exactly on the corner, so the rectangle tests its bounds as well.
  const GridRect rect(0, 0, 20, 20);
  std::vector<Query> queries;
  // Type numbers start at 1 and kObjTypeCount is itself a type, hence the <=.
  for (uint8_t t = 1; t <= kObjTypeCount; ++t) {
    // t is captured by value, because the query runs after the loop has ended, when a reference to
    // t would dangle.
    queries.push_back({"every row of a table", [this, t](PtrList& l) { return db_->QueryAll(l, t); }});
  }
  const std::vector<Query> forms = {
      {"types by parent", [&](PtrList& l) { return db_->QueryByLink(l, kObjTypeD, kObjTypeD, 0); }},
      {"POIs of a type", [&](PtrList& l) { return db_->QueryByLink(l, kObjPOI, kObjTypeD, type->GetId()); }},
      {"POIs of a type on a map",
       [&](PtrList& l) { return db_->QueryByLink(l, kObjPOI, kObjTypeD, type->GetId(), kObjMap, child->GetId()); }},
      {"child maps", [&](PtrList& l) { return db_->QueryByLink(l, kObjMap, kObjMap, global->GetId()); }},
      {"control points of a map", [&](PtrList& l) { return db_->QueryByLink(l, kObjCP, kObjMap, child->GetId()); }},
      {"points of a map", [&](PtrList& l) { return db_->QueryByLink(l, kObjWP, kObjMap, child->GetId()); }},
      {"lines of a view point", [&](PtrList& l) { return db_->QueryByLink(l, kObjLine, kObjVP, vpPoi->GetId()); }},
      {"view points of a POI", [&](PtrList& l) { return db_->QueryByLink(l, kObjVP, kObjPOI, pois[1]->GetId()); }},
      {"relations by start",
       [&](PtrList& l) { return db_->QueryByTwoLinks(l, kObjNTag, kObjPOI, pois[2]->GetId(), 0, 0); }},
      {"relations by end",
       [&](PtrList& l) { return db_->QueryByTwoLinks(l, kObjNTag, 0, 0, kObjTypeD, type->GetId()); }},
      {"relations by both",
       [&](PtrList& l) {
         // Both ends are given here, where the two forms before leave one end as 0, 0 to mean that
         // it does not matter.
         return db_->QueryByTwoLinks(l, kObjNTag, kObjPOI, pois[3]->GetId(), kObjTypeD, type->GetId());
       }},
      {"properties of an owner",
       [&](PtrList& l) { return db_->FindProperty(l, kObjPropInt, kObjPOI, pois[4]->GetId()); }},
      {"text properties of a line",
       [&](PtrList& l) { return db_->FindProperty(l, kObjPropText, kObjLine, alpha_->GetId()); }},
      {"POIs by an empty name", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, {}, 0, u""); }},
      {"POIs by a name in another case", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, {}, 0, u"alpha"); }},
      {"POIs by a wildcard", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, {}, 0, u"_p%"); }},
      {"POIs by a quote", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, {}, 0, u"'"); }},
      {"POIs of a map", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, {}, child->GetId(), nullptr); }},
      {"POIs in a rectangle", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, rect, {}, 0, nullptr); }},
      {"POIs in a box from the edge", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, onEdge, 0, nullptr); }},
      {"POIs in a box to the edge", [&](PtrList& l) { return db_->QueryPOIs(l, kObjPOI, {}, belowEdge, 0, nullptr); }},
      {"control points by an empty name",
       [&](PtrList& l) { return db_->QueryControlPoints(l, kObjCP, {}, {}, 0, u""); }},
      {"control points of a map by name",
       [&](PtrList& l) { return db_->QueryControlPoints(l, kObjCP, {}, {}, child->GetId(), u"ALPHA"); }},
      {"control points in a rectangle",
       [&](PtrList& l) { return db_->QueryControlPoints(l, kObjCP, rect, {}, 0, nullptr); }},
      {"control points in a box to the edge",
       [&](PtrList& l) { return db_->QueryControlPoints(l, kObjCP, {}, belowEdge, 0, nullptr); }},
      {"control points in a box from the edge",
       [&](PtrList& l) { return db_->QueryControlPoints(l, kObjCP, {}, onEdge, 0, nullptr); }},
      {"view points of a line",
       [&](PtrList& l) { return db_->QueryViewPoints(l, kObjVP, alpha_->GetId(), 0, 0, nullptr); }},
      {"view points of a POI",
       [&](PtrList& l) { return db_->QueryViewPoints(l, kObjVP, 0, pois[1]->GetId(), 0, nullptr); }},
      {"view points of a point",
       [&](PtrList& l) { return db_->QueryViewPoints(l, kObjVP, 0, 0, beta_->GetFirstWaypoint()->GetId(), nullptr); }},
      {"view points by an empty name", [&](PtrList& l) { return db_->QueryViewPoints(l, kObjVP, 0, 0, 0, u""); }},
      {"points in a box from the edge",
       [&](PtrList& l) { return db_->QueryWaypoints(l, kObjWP, 0, 0, {}, onEdge, GridPoint()); }},
      {"points in a box to the edge",
       [&](PtrList& l) { return db_->QueryWaypoints(l, kObjWP, 0, 0, {}, belowEdge, GridPoint()); }},
      {"points of a map in a rectangle",
       [&](PtrList& l) {
         // The four points of the edge line lie at (0, 0) to (3, 3) on this map, so starting at 1
         // leaves the first one out.
         return db_->QueryWaypoints(l, kObjWP, 0, child->GetId(), GridRect(1, 1, 3, 3), {}, GridPoint());
       }},
      {"points of a line in a range",
       [&](PtrList& l) { return db_->QueryWaypoints(l, kObjWP, beta_->GetId(), 0, {}, {}, GridPoint(2, 5)); }},
      {"lines by an empty name", [&](PtrList& l) { return db_->QueryLines(l, kObjLine, 0, 0, false, 0, u""); }},
      {"lines by a wildcard", [&](PtrList& l) { return db_->QueryLines(l, kObjLine, 0, 0, false, 0, u"a_p"); }},
      {"groups of a map",
       [&](PtrList& l) { return db_->QueryLines(l, kObjLine, 0, 0, true, child->GetId(), nullptr); }},
      {"lines of a view point",
       [&](PtrList& l) { return db_->QueryLines(l, kObjLine, 0, vpPoi->GetId(), false, 0, nullptr); }},
      {"global maps", [&](PtrList& l) { return db_->QueryMaps(l, kObjMap, 2, 0, nullptr, 0); }},
      {"other maps, calibrated", [&](PtrList& l) { return db_->QueryMaps(l, kObjMap, 1, 2, nullptr, 0); }},
      {"maps not calibrated", [&](PtrList& l) { return db_->QueryMaps(l, kObjMap, 0, 1, nullptr, 0); }},
      {"maps by an empty name", [&](PtrList& l) { return db_->QueryMaps(l, kObjMap, 0, 0, u"", 0); }},
      {"maps by a wildcard", [&](PtrList& l) { return db_->QueryMaps(l, kObjMap, 0, 0, u"0%", 0); }},
      {"child maps by name", [&](PtrList& l) { return db_->QueryMaps(l, kObjMap, 0, 0, u"cal", global->GetId()); }},
  };
  // The table queries come first, so form k has the index kObjTypeCount + k in the numbers that
  // failures print.
  queries.insert(queries.end(), forms.begin(), forms.end());
  std::vector<std::vector<int32_t>> fromFile;
  for (const Query& q : queries) {
    // The answers must be taken before the stall, while statements still run on the store.
    fromFile.push_back(Ids(q));
  }

  StallTheRollback();
  ASSERT_TRUE(db_->GetConnection()->Stalled()) << "the rollback waits for room";
  // Compared as a difference, so earlier unanswered queries would not upset the check.
  const uint32_t unanswered = db_->GetUnansweredQueries();
  for (size_t i = 0; i < queries.size(); ++i) {
    // The index is printed too, because all the table queries share one name.
    EXPECT_EQ(Ids(queries[i]), fromFile[i]) << queries[i].name << " #" << i << ", from memory";
  }
  // A query memory cannot answer gives 0 and an empty list, which would pass unnoticed wherever
  // the file's list is empty too; the counter shows it.
  EXPECT_EQ(db_->GetUnansweredQueries(), unanswered) << "every form is answered from memory";
  // A clause of the caller's is none the filter describes: memory says it cannot answer it.
  PtrList clause;
  // The switch is static, so it is not tied to this store and has to be set back below. Only
  // non-fatal checks stand in between, so a failure cannot skip that.
  krnLibDB_C::SetStrictMemoryAnswers(false);
  // Outside strict mode the query returns 0 and raises the counter by one, instead of ending the
  // program.
  EXPECT_EQ(db_->RunIdQuery(clause, kObjPOI, u"WHERE fZero=0"), 0);
  EXPECT_EQ(db_->GetUnansweredQueries(), unanswered + 1);
  // Strict mode must be on again before the exit check that follows. That check runs its statement
  // in a child process, so this test carries on with the store still stalled.
  krnLibDB_C::SetStrictMemoryAnswers(true);
  // Tests run strict: such a query stops the program with the assertion report.
  EXPECT_EXIT(db_->RunIdQuery(clause, kObjPOI, u"WHERE fZero=0"), ::testing::ExitedWithCode(1), "");

  vfs_.SetRoom(-1);
  // With room again, this finishes the rollback that was waiting, so the last loop reads the file.
  ASSERT_TRUE(db_->BeginCommand());
  // The same lists once more show that the rollback removed the oversized line and nothing that
  // was made before it.
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(Ids(queries[i]), fromFile[i]) << queries[i].name << " #" << i << ", from the file";
  }
}

}  // namespace
}  // namespace btd
