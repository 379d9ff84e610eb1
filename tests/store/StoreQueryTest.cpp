#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/PtrList.h"
#include "store/ControlPoint.h"
#include "store/ViewPoint.h"
#include "store/krnPOI_C.h"

namespace btd {
namespace {

class StoreQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fx.Open());
    lib = fx.lib();
    db = lib->GetDB();
    map = fx.project()->GetCurrentMap();
  }
  template <class T>
  static std::vector<int32_t> Ids(const PtrList& list) {
    std::vector<int32_t> ids;
    for (auto* o : list.As<T>()) {
      ids.push_back(o->GetId());
    }
    return ids;
  }
  krnPOI_C* Poi(const char16_t* name, double lon, double lat, const GridPoint& grid, Map* m) {
    return lib->CreatePOIObject(kObjPOI, name, grid, GeoPoint(lon, lat, 0), 0, nullptr, m);
  }
  testing::ProjectFixture fx;
  krnLib_C* lib = nullptr;
  krnLibDB_C* db = nullptr;
  Map* map = nullptr;
};

TEST_F(StoreQueryTest, TypesAndMapsComeInOrderOthersInTableOrder) {
  krnType_C* a = lib->CreateTypeDef(kObjTypeD, u"a", u"i", nullptr, 9);
  krnType_C* b = lib->CreateTypeDef(kObjTypeD, u"b", u"i", nullptr, 9);
  fx.lineType()->SetOrder(3, true);
  a->SetOrder(2, true);
  b->SetOrder(1, true);
  PtrList types;
  EXPECT_EQ(db->QueryAll(types, kObjTypeD), 3);
  EXPECT_EQ(Ids<krnObj_C>(types), (std::vector<int32_t>{b->GetId(), a->GetId(), fx.lineType()->GetId()}));
  krnLine_C* l1 = fx.MakeLine(u"l1", 1);
  krnLine_C* l2 = fx.MakeLine(u"l2", 1);
  PtrList lines;
  EXPECT_EQ(lib->ListAll(kObjLine, lines), 2);
  EXPECT_EQ(Ids<krnObj_C>(lines), (std::vector<int32_t>{l1->GetId(), l2->GetId()}));
  lib->DeleteObject(l1);
  PtrList after;
  EXPECT_EQ(lib->ListAll(kObjLine, after), 1);  // deleted rows never come back
}

TEST_F(StoreQueryTest, LinkQueries) {
  Map* c2 = lib->CreateMap(kObjMap, u"c2", u"c2.jpg", map, false);
  Map* c1 = lib->CreateMap(kObjMap, u"c1", u"c1.jpg", map, false);
  c2->SetOrder(2, true);
  c1->SetOrder(1, true);
  PtrList children;
  EXPECT_EQ(lib->QueryByLink(children, kObjMap, kObjMap, map->GetId()), 2);
  EXPECT_EQ(Ids<krnObj_C>(children), (std::vector<int32_t>{c1->GetId(), c2->GetId()}));
  PtrList none;
  EXPECT_EQ(lib->QueryByLink(none, kObjMap, kObjTypeD, 1), 0);  // no link column from maps to types
  krnType_C* t = lib->CreateTypeDef(kObjTypeD, u"t", u"i", nullptr, 9);
  krnPOI_C* p1 = lib->CreatePOIObject(kObjPOI, u"p1", GridPoint(), GeoPoint(1, 1, 0), 0, t, map);
  lib->CreatePOIObject(kObjPOI, u"p2", GridPoint(), GeoPoint(1, 1, 0), 0, t, c1);
  PtrList pois;
  EXPECT_EQ(lib->QueryByLink(pois, kObjPOI, kObjTypeD, t->GetId(), kObjMap, map->GetId()), 1);
  EXPECT_EQ(pois.GetHead(), p1);
  PtrList rels;
  lib->CreateRelation(kObjNTag, p1, t);
  EXPECT_EQ(db->QueryByTwoLinks(rels, kObjNTag, kObjPOI, p1->GetId(), 0, 0), 1);
  EXPECT_EQ(db->QueryByTwoLinks(rels, kObjNTag, 0, 0, 0, 0), 0);
  EXPECT_EQ(db->QueryByTwoLinks(rels, kObjPOI, kObjPOI, p1->GetId(), 0, 0), 0);  // relations only
}

TEST_F(StoreQueryTest, MapSelectors) {
  Map* raster = lib->CreateMap(kObjMap, u"raster", u"r.jpg", nullptr, false);
  raster->SetBeCal(1, true);
  lib->CreateMap(kObjMap, u"plain", u"p.jpg", nullptr, false);
  PtrList global;
  EXPECT_EQ(lib->QueryMaps(global, kObjMap, 2, 0, nullptr, 0), 1);
  EXPECT_EQ(global.GetHead(), map);
  PtrList others;
  EXPECT_EQ(lib->QueryMaps(others, kObjMap, 1, 0, nullptr, 0), 2);
  PtrList calibrated;
  EXPECT_EQ(lib->QueryMaps(calibrated, kObjMap, 1, 2, nullptr, 0), 1);
  EXPECT_EQ(calibrated.GetHead(), raster);
  PtrList named;
  EXPECT_EQ(lib->QueryMaps(named, kObjMap, 0, 0, u"ast", 0), 1);
  PtrList wrongKind;
  EXPECT_EQ(lib->QueryMaps(wrongKind, kObjPOI, 0, 0, nullptr, 0), 0);
}

TEST_F(StoreQueryTest, PoiFiltersByMapNameRectangleAndBox) {
  Map* other = lib->CreateMap(kObjMap, u"o", nullptr, nullptr, false);
  krnPOI_C* a = Poi(u"Alpine hut", 8.5, 47.5, GridPoint(10, 10), map);
  krnPOI_C* b = Poi(u"O'Brien's pub", 8.6, 47.6, GridPoint(20, 20), map);
  krnPOI_C* c = Poi(u"50% off", 9.5, 48.5, GridPoint(30, 30), map);
  Poi(u"Alpine lake", 8.5, 47.5, GridPoint(10, 10), other);
  PtrList list;
  EXPECT_EQ(lib->QueryPOIs(list, kObjPOI, GridRect(), GeoBox(), map->GetId(), nullptr), 3);
  PtrList byName;
  EXPECT_EQ(lib->QueryPOIs(byName, kObjPOI, GridRect(), GeoBox(), 0, u"Alpine"), 2);
  PtrList quote;
  EXPECT_EQ(lib->QueryPOIs(quote, kObjPOI, GridRect(), GeoBox(), 0, u"O'Brien"), 1);
  EXPECT_EQ(quote.GetHead(), b);
  PtrList percent;
  EXPECT_EQ(lib->QueryPOIs(percent, kObjPOI, GridRect(), GeoBox(), 0, u"0%"), 1);
  EXPECT_EQ(percent.GetHead(), c);
  PtrList rect;
  EXPECT_EQ(lib->QueryPOIs(rect, kObjPOI, GridRect(5, 5, 20, 20), GeoBox(), map->GetId(), nullptr), 2);
  PtrList box;
  EXPECT_EQ(lib->QueryPOIs(box, kObjPOI, GridRect(), GeoBox(GeoPoint(8.4, 47.4, 0), GeoPoint(8.55, 47.55, 0)),
                           map->GetId(), nullptr),
            1);
  EXPECT_EQ(box.GetHead(), a);
  // Bounds are written with six decimals: a point well inside a bound is found, a point beyond the
  // rounding is not.
  krnPOI_C* edge = Poi(u"edge", 1.0000004, 2.0, GridPoint(), map);
  PtrList near;
  EXPECT_EQ(lib->QueryPOIs(near, kObjPOI, GridRect(), GeoBox(GeoPoint(0, 1, 0), GeoPoint(1.000001, 3, 0)), 0, nullptr),
            1);
  EXPECT_EQ(near.GetHead(), edge);
  PtrList beyond;
  EXPECT_EQ(
      lib->QueryPOIs(beyond, kObjPOI, GridRect(), GeoBox(GeoPoint(0, 1, 0), GeoPoint(0.999998, 3, 0)), 0, nullptr), 0);
}

TEST_F(StoreQueryTest, WaypointOrderRangeAndViewPoints) {
  krnLine_C* line = CreateLine(fx.project(), u"w", fx.lineType(), nullptr, nullptr);
  for (int i = 0; i < 10; ++i) {
    krnLine_C::AddWaypoint(fx.project(), line, GridPoint(i, i), GeoPoint(8 + i * 0.1, 47, 0), nullptr, nullptr, 0, 0, 0,
                           0, i, 0, 0, 0);
  }
  PtrList all;
  EXPECT_EQ(lib->QueryWaypoints(all, kObjWP, line->GetId(), 0, GridRect(), GeoBox(), GridPoint(-1, -1)), 10);
  PtrList range;
  EXPECT_EQ(lib->QueryWaypoints(range, kObjWP, line->GetId(), 0, GridRect(), GeoBox(), GridPoint(3, 7)), 5);
  PtrList rect;
  EXPECT_EQ(lib->QueryWaypoints(rect, kObjWP, 0, map->GetId(), GridRect(2, 2, 4, 4), GeoBox(), GridPoint(-1, -1)), 3);
  PtrList box;
  EXPECT_EQ(lib->QueryWaypoints(box, kObjWP, 0, 0, GridRect(), GeoBox(GeoPoint(8.05, 46, 0), GeoPoint(8.25, 48, 0)),
                                GridPoint(-1, -1)),
            2);
  krnWayPoint_C* wp = line->GetFirstWaypoint();
  ViewPoint* v1 = CreateViewPoint(fx.project(), u"first", nullptr, line, nullptr, wp, nullptr);
  ViewPoint* v2 = CreateViewPoint(fx.project(), u"second", nullptr, line, nullptr, wp->GetNext(), nullptr);
  v1->SetOrder(5, true);
  v2->SetOrder(1, true);
  PtrList vps;
  EXPECT_EQ(lib->QueryViewPoints(vps, kObjVP, line->GetId(), 0, 0, nullptr), 2);
  EXPECT_EQ(Ids<krnObj_C>(vps), (std::vector<int32_t>{v2->GetId(), v1->GetId()}));
  PtrList atWp;
  EXPECT_EQ(lib->QueryViewPoints(atWp, kObjVP, 0, 0, wp->GetId(), nullptr), 1);
  PtrList cps;
  lib->CreateControlPoint(kObjCP, u"cp", map, GridPoint(5, 5), GeoPoint(8, 47, 0));
  EXPECT_EQ(lib->QueryControlPoints(cps, kObjCP, GridRect(0, 0, 10, 10), GeoBox(), map->GetId(), u"c"), 1);
  PtrList lines;
  EXPECT_EQ(lib->QueryLines(lines, kObjLine, 0, 0, false, map->GetId(), u"w"), 1);
  PtrList groups;
  EXPECT_EQ(lib->QueryLines(groups, kObjLine, 0, 0, true, 0, nullptr), 0);
}

TEST_F(StoreQueryTest, PropertiesOfAnOwner) {
  krnLine_C* line = fx.MakeLine(u"p", 1);
  lib->CreatePropText(kObjPropText, line, u"a", u"1", 0);
  lib->CreatePropText(kObjPropText, line, u"b", u"2", 0);
  lib->CreatePropText(kObjPropText, map, u"a", u"3", 0);
  PtrList props;
  EXPECT_EQ(db->FindProperty(props, kObjPropText, kObjLine, line->GetId()), 2);
  PtrList wrong;
  EXPECT_EQ(db->FindProperty(wrong, kObjLine, kObjLine, line->GetId()), 0);
  PtrList clause;
  EXPECT_EQ(db->RunIdQuery(clause, kObjPropText, u"WHERE fZero=0 ORDER BY fID DESC"), 3);
  EXPECT_EQ(static_cast<krnObj_C*>(clause.GetHead())->GetId(), 3);
  PtrList broken;
  EXPECT_EQ(db->RunIdQuery(broken, kObjPropText, u"WHERE fNoSuchColumn=1"), 0);
}

}  // namespace
}  // namespace btd
