// The library's lookups by owner (FindPropInt, ListRelations, the properties deleted with their
// owner) against a plain scan of every record, after each step of a table of changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/PtrList.h"
#include "fakes/ScratchFolder.h"
#include "store/ObjTypeTable.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProp_C.h"
#include "store/krnRelation_C.h"

namespace btd {
namespace {

using Owner = std::pair<uint8_t, int32_t>;  // type and id

// The ids keep the order of the list, so comparing two of these vectors checks the order of the
// results as well as which records are in them.
std::vector<int32_t> Ids(const PtrList& list) {
  std::vector<int32_t> ids;
  for (auto* o : list.As<krnObj_C>()) {
    ids.push_back(o->GetId());
  }
  return ids;
}

// What a lookup must answer: every live record in id order, looked at one by one.
std::vector<int32_t> ScanRelations(krnLib_C& lib, uint8_t type, Owner start, Owner end) {
  std::vector<int32_t> ids;
  // Ids start at 1 and the highest one is included. Going upwards gives the expected id order
  // without a sort.
  for (uint32_t id = 1; id <= lib.GetHighestId(type); ++id) {
    krnObj_C* o = lib.GetObject(type, static_cast<int32_t>(id));
    // An id may have no object, or one that is marked as deleted. Both are passed over, so a freed
    // id counts again only once a new record has taken it.
    if (!o || o->IsDeleted()) {
      continue;
    }
    auto* r = static_cast<krnRelation_C*>(o);
    // An end type of 0 stands for any end, and the end id is then not looked at. The start must
    // match in both type and id, because a POI and a map can have the same id.
    if (r->GetStartType() == start.first && r->GetStartID() == start.second &&
        (end.first == 0 || (r->GetEndType() == end.first && r->GetEndID() == end.second))) {
      ids.push_back(o->GetId());
    }
  }
  return ids;
}

// Returns the id of the lowest live match, or 0 for none. 0 cannot be mistaken for a record since
// the scan starts at 1.
int32_t ScanPropInt(krnLib_C& lib, Owner owner, const char16_t* name) {
  const std::u16string wanted = name;
  for (uint32_t id = 1; id <= lib.GetHighestId(kObjPropInt); ++id) {
    krnObj_C* o = lib.GetObject(kObjPropInt, static_cast<int32_t>(id));
    if (!o || o->IsDeleted()) {
      continue;
    }
    auto* p = static_cast<PropInt*>(o);
    // A property without a name matches nothing, and the null check has to come before the
    // comparison. Comparing with a u16string compares the characters, not the pointers.
    if (p->GetObjType() == owner.first && p->GetObjID() == owner.second && p->GetName() && wanted == p->GetName()) {
      return o->GetId();
    }
  }
  return 0;
}

class OwnerLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is kept in the fixture because a later step closes the library and opens the same
    // file again.
    path = dir.Wide("hvuser.poi");
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  }
  krnPOI_C* Poi(const char16_t* name) {
    return lib.CreatePOIObject(kObjPOI, name, GridPoint(), GeoPoint(8, 47, 0), 0, nullptr, nullptr);
  }
  // Steps fetch objects by type and id when they run instead of keeping pointers between steps,
  // which also lets them work after the library has been reopened.
  krnObj_C* Obj(Owner o) { return lib.GetObject(o.first, o.second); }
  krnRelation_C* Rel(uint8_t type, int32_t id) { return lib.Get<krnRelation_C>(type, id); }
  PropInt* Prop(int32_t id) { return lib.Get<PropInt>(kObjPropInt, id); }

  // Every owner, name and end asked of the library and of the scan.
  void ExpectLookupsMatchScan(const std::string& step) {
    // Ids 1 and 2 occur under both types, so a lookup that went by id alone would mix a POI's
    // records with a map's.
    const std::vector<Owner> owners = {{kObjPOI, 1}, {kObjPOI, 2}, {kObjPOI, 3}, {kObjMap, 1}, {kObjMap, 2}};
    std::vector<Owner> ends = owners;
    // The pair of zeros asks for relations to any end, next to the questions about one particular
    // end.
    ends.push_back({0, 0});
    for (const Owner& owner : owners) {
      krnObj_C* obj = Obj(owner);
      // A failed ASSERT leaves only this helper. The caller's loop still goes on to the next step.
      ASSERT_NE(obj, nullptr) << step;
      for (const char16_t* name : {u"t1", u"t2", u"x"}) {
        PropInt* found = lib.FindPropInt(kObjPropInt, obj, name);
        // Ids are compared, with 0 for nothing found, so picking the wrong one of two properties
        // with the same name fails too.
        EXPECT_EQ(found ? found->GetId() : 0, ScanPropInt(lib, owner, name))
            << step << ": property of " << int(owner.first) << "/" << owner.second;
      }
      for (uint8_t type : {kObjNTag, kObjVal}) {
        for (const Owner& end : ends) {
          PtrList list;
          const int n = lib.ListRelations(list, type, owner.first, owner.second, end.first, end.second);
          const std::vector<int32_t> expected = ScanRelations(lib, type, owner, end);
          EXPECT_EQ(Ids(list), expected) << step << ": relations " << int(type) << " of " << int(owner.first) << "/"
                                         << owner.second << " to " << int(end.first) << "/" << end.second;
          EXPECT_EQ(n, static_cast<int>(expected.size())) << step;
        }
      }
    }
  }

  testing::ScratchFolder dir;
  std::u16string path;
  krnLib_C lib;
};

// The steps build on each other in one library, so their order matters: ids freed in one step are
// reused in the next, and later steps name records by those ids.
TEST_F(OwnerLookupTest, ResultsAndOrderMatchAScanThroughAddsRemovesReaddsAndMoves) {
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"owners of two types with the same ids",
       [&] {
         Poi(u"p1");
         Poi(u"p2");
         Poi(u"p3");
         lib.CreateMap(kObjMap, u"m1", u"m1.jpg", nullptr, false);
         lib.CreateMap(kObjMap, u"m2", u"m2.jpg", nullptr, false);
       }},
      {"adds on several owners",
       [&] {
         krnObj_C* p1 = Obj({kObjPOI, 1});
         krnObj_C* m1 = Obj({kObjMap, 1});
         lib.CreatePropInt(kObjPropInt, p1, u"t1", 1, 0);  // prop 1
         lib.CreatePropInt(kObjPropInt, p1, u"t2", 2, 0);  // prop 2
         lib.CreatePropInt(kObjPropInt, m1, u"t1", 3, 0);  // prop 3, same id as p1, other type
         lib.CreatePropInt(kObjPropInt, Obj({kObjPOI, 2}), u"x", 4, 0);
         lib.CreateRelation(kObjNTag, p1, Obj({kObjPOI, 2}));  // rel 1
         lib.CreateRelation(kObjNTag, p1, m1);                 // rel 2
         lib.CreateRelation(kObjNTag, Obj({kObjPOI, 2}), p1);  // rel 3
         lib.CreateRelation(kObjNTag, m1, p1);                 // rel 4
         lib.CreateRelation(kObjNTag, p1, Obj({kObjPOI, 2}));  // rel 5, a second to the same end
         lib.CreateValue(kObjVal, p1, nullptr, u"v1");
         lib.CreateValue(kObjVal, m1, nullptr, u"v2");
       }},
      {"removes",
       [&] {
         lib.DeleteObject(Prop(1));
         lib.DeleteObject(Rel(kObjNTag, 1));
         lib.DeleteObject(Rel(kObjNTag, 4));
       }},
      {"re-adds into freed ids, below the owner's others",
       [&] {
         // The id freed last is taken first: 1 and then 4 were deleted, so 4 comes back before 1.
         // POI 1 now has relations 2, 4 and 5, and POI 2 has 1 and 3. The newest record is
         // therefore not the last in its owner's list, and a lookup that merely appended would
         // give the wrong order.
         lib.CreateRelation(kObjNTag, Obj({kObjPOI, 1}), Obj({kObjPOI, 3}));  // reuses rel 4
         lib.CreateRelation(kObjNTag, Obj({kObjPOI, 2}), Obj({kObjPOI, 3}));  // reuses rel 1
         lib.CreatePropInt(kObjPropInt, Obj({kObjPOI, 2}), u"t1", 5, 0);      // reuses prop 1
         lib.CreatePropInt(kObjPropInt, Obj({kObjPOI, 1}), u"t2", 6, 0);      // a second t2: the first stays
       }},
      {"starts and owners moved, written and not",
       [&] {
         // Each move must take the record out of the old owner's results and put it into the new
         // owner's. Relation 5 changes only its start type, from POI 1 to map 1, so the id alone
         // would not show the move.
         Rel(kObjNTag, 2)->SetStartID(3, false);
         Rel(kObjNTag, 3)->SetStart(Obj({kObjMap, 2}));
         Rel(kObjNTag, 5)->SetStartType(kObjMap, true);
         Prop(2)->SetObjID(3, false);
         Prop(3)->SetObjType(kObjPOI, true);  // now p1's t1, in front of nothing else
       }},
      {"moved back to where they were",
       [&] {
         Rel(kObjNTag, 2)->SetStartID(1, false);
         // Property 2 returns in front of property 5, the second t2 of POI 1. The lookup must
         // answer 2 again, although 5 was the answer while 2 was away.
         Prop(2)->SetObjID(1, true);
       }},
      {"an owner deleted takes its properties, and its id comes back",
       [&] {
         lib.DeleteObject(Obj({kObjPOI, 1}));
         // The new POI has to get id 1 again, as the check after the step looks up POI 1 and needs
         // an object there.
         Poi(u"p1 again");
       }},
      {"more on the owner of the reused id",
       [&] {
         lib.CreatePropInt(kObjPropInt, Obj({kObjPOI, 1}), u"t1", 7, 0);
         lib.CreateRelation(kObjNTag, Obj({kObjPOI, 1}), Obj({kObjMap, 1}));
       }},
      {"closed and opened again",
       [&] {
         lib.Close();
         // The scan also runs on the reopened library, so the expected answers come from the
         // records as loaded. ASSERT leaves only this lambda, not the test.
         ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
       }},
      {"changes after loading",
       [&] {
         lib.CreatePropInt(kObjPropInt, Obj({kObjMap, 2}), u"x", 8, 0);
         lib.DeleteObject(Rel(kObjNTag, 3));
         lib.CreateRelation(kObjNTag, Obj({kObjMap, 2}), Obj({kObjPOI, 1}));
         // Property 1 was re-added as t1 of POI 2. Changing only the type hands it to map 2,
         // another owner with the same id.
         Prop(1)->SetObjType(kObjMap, false);
       }},
  };
  for (const Step& step : steps) {
    step.run();
    ExpectLookupsMatchScan(step.what);
  }
  // The table is not what made the steps pass: the owners do hold what was made for them.
  PtrList p1Tags;
  EXPECT_GT(lib.ListRelations(p1Tags, kObjNTag, kObjPOI, 1, 0, 0), 0);
  EXPECT_NE(lib.FindPropInt(kObjPropInt, Obj({kObjPOI, 1}), u"t1"), nullptr);
}

}  // namespace
}  // namespace btd
