/*
 * Checks the fixed colour and scale tables, the project's object access and block pool, and the
 * life of drawing styles. A style is tied to an object by a VSTag relation running from the object
 * to the style; making a new own style for an object replaces that link, and a style is deleted
 * when its last link is removed. The table tests need no store, while the others open one through
 * ProjectFixture and check the objects in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "ProjectFixture.h"
#include "base/PtrList.h"
#include "store/ProjectTables.h"
#include "store/VStyle.h"
#include "store/krnPOI_C.h"
#include "store/krnRelation_C.h"

namespace btd {
namespace {

TEST(ProjectTablesTest, PaletteWrapsAtTen) {
  // The index is taken modulo 10: cases 0 and 10 give the same colour, and 13 gives entry 3.
  struct Case {
    int n;
    uint8_t r, g, b, a;
  } cases[] = {{0, 0x55, 0x00, 0xFF, 0xFF},
               {13, 0xAA, 0x55, 0xFF, 0xFF},
               {9, 0x00, 0x55, 0x7F, 0xFF},
               {10, 0x55, 0x00, 0xFF, 0xFF},
               {7, 0xFF, 0xFF, 0x7F, 0xFF}};
  for (const Case& c : cases) {
    uint8_t r, g, b, a;
    EXPECT_TRUE(GetDefaultLineColour(c.n, &r, &g, &b, &a));
    EXPECT_EQ(r, c.r) << c.n;
    EXPECT_EQ(g, c.g) << c.n;
    EXPECT_EQ(b, c.b) << c.n;
    EXPECT_EQ(a, c.a) << c.n;
  }
  EXPECT_EQ(GetLineColourCount(), 10);
}

TEST(ProjectTablesTest, ZoomScalesAreFilledOnceForMapType0) {
  const double* s = GetZoomScales(0);
  // The checked values fit a scale that halves per level: 5.24288 / 4 = 1.31072 at level 2 and
  // 5.24288 / 2^17 = 0.00004 at level 17.
  EXPECT_DOUBLE_EQ(s[0], 5.24288);
  EXPECT_DOUBLE_EQ(s[2], 1.31072);
  EXPECT_DOUBLE_EQ(s[17], 0.00004);
  EXPECT_EQ(GetZoomScales(1), s);
  EXPECT_DOUBLE_EQ(GetZoomScales(1)[0], 5.24288);  // a filled table is kept
  // Type n is looked up at index n - 1: type 9 reads flags[8], which is 1, and type 10 reads
  // flags[9], which is 0.
  const uint8_t flags[19] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
  EXPECT_EQ(HasTypeFlag(flags, 9), 1);
  EXPECT_EQ(HasTypeFlag(flags, 10), 0);
  EXPECT_EQ(HasTypeFlag(flags, 11), 1);
}

TEST(ProjectCoreTest, ObjectsBlocksAndTypes) {
  testing::ProjectFixture fx;
  krnProject_C empty;
  EXPECT_EQ(empty.GetState(), krnProject_C::kNotOpened);
  EXPECT_EQ(empty.GetObject(kObjMap, 1), nullptr);
  ASSERT_TRUE(fx.Open());
  krnProject_C* p = fx.project();
  Map* map = p->Get<Map>(kObjMap, 1);
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->IsGlobal());
  EXPECT_EQ(krnProject_C::TypeOf(map), kObjMap);
  EXPECT_EQ(krnProject_C::TypeOf(nullptr), 0);
  EXPECT_TRUE(krnProject_C::IsOfType(map, kObjMap));
  EXPECT_FALSE(krnProject_C::IsOfType(map, kObjLine));
  // Object 1 of this type exists, but it is a Map; asking for it as a krnLine_C gives null rather
  // than a wrongly cast pointer.
  EXPECT_EQ(p->Get<krnLine_C>(kObjMap, 1), nullptr);
  SegmentBlock* a = p->AllocSegmentBlock();
  SegmentBlock* b = p->AllocSegmentBlock();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->pointCount, 0);
  p->FreeSegmentBlock(a);
  EXPECT_EQ(p->AllocSegmentBlock(), a);  // back from the pool, zeroed
  EXPECT_EQ(a->firstPoint, nullptr);
}

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fx.Open()); }
  int LinksFrom(const krnObj_C* obj) {
    // The two zeros leave the end of the relation open, so the count does not depend on which
    // style is linked.
    PtrList list;
    return fx.lib()->ListRelations(list, kObjVSTag, obj->GetType(), obj->GetId(), 0, 0);
  }
  testing::ProjectFixture fx;
};

TEST_F(StyleTest, PackedColoursReadBackWithFullAlpha) {
  EXPECT_EQ(static_cast<uint32_t>(PackRgba(255, 0, 0, 128)), 0x800000FFu);
  // Red goes into the low byte and alpha into the high one. Components are cut to 8 bits, so 0x112
  // becomes 0x12 and does not spill into green.
  EXPECT_EQ(static_cast<uint32_t>(PackRgba(0x112, 0x34, 0x56, 0x78)), 0x78563412u);
  VStyle* s = CreateOwnStyle(fx.project(), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(s->GetName()), u"system");
  EXPECT_EQ(s->GetVSDefineType(), 0);
  PtrList links;
  EXPECT_EQ(s->ListLinks(links), 0);
  ASSERT_TRUE(s->SetFillColour(255, 0, 0, 128));
  uint8_t r, g, b, a;
  s->GetFillColour(&r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // The getter reports 255 although 128 was set; the 128 survives only in the packed value checked
  // next.
  EXPECT_EQ(a, 255);
  EXPECT_EQ(static_cast<uint32_t>(s->GetVSFColor()), 0x800000FFu);
  ASSERT_TRUE(s->SetBackColour(1, 2, 3, 4));
  s->GetBackColour(&r, &g, &b, &a);
  EXPECT_EQ(b, 3);
  ASSERT_TRUE(s->SetFontName(u"Sans"));
  ASSERT_TRUE(s->SetPatternName(u"dots"));
  ASSERT_TRUE(s->SetFontSize(12));
  ASSERT_TRUE(s->SetHeight(7));
  ASSERT_TRUE(s->StorePattern(3));
  EXPECT_EQ(std::u16string(s->GetFontName()), u"Sans");
  EXPECT_EQ(std::u16string(s->GetPatternName()), u"dots");
  EXPECT_EQ(s->GetFontSize(), 12);
  EXPECT_EQ(s->GetHeight(), 7);
  EXPECT_EQ(s->GetPattern(), 3);
}

TEST_F(StyleTest, OwnStyleIsNamedAndReplaced) {
  krnLine_C* line = fx.MakeLine(u"styled", 2);
  VStyle* first = CreateOwnStyle(fx.project(), line);
  ASSERT_NE(first, nullptr);
  // The name is built from type and id. Adding the id to u'0' yields one digit, which holds for
  // ids up to 9.
  EXPECT_EQ(std::u16string(first->GetName()), u"Line_" + std::u16string(1, u'0' + line->GetId()));
  EXPECT_EQ(first->GetVSDefineType(), kObjLine);
  EXPECT_EQ(GetOwnStyle(line), first);
  EXPECT_EQ(FindStyleOf(fx.project(), line), first);
  ASSERT_NE(FindStyleLink(line), nullptr);
  EXPECT_EQ(FindStyleLink(line)->GetEndID(), first->GetId());
  VStyle* second = CreateOwnStyle(fx.project(), line);
  ASSERT_NE(second, nullptr);
  // The old style served only this line: it was deleted (and its id went to the new style).
  int live = 0;
  // Styles are counted instead of asking first->IsDeleted(), because first's id now belongs to
  // second.
  for (krnObj_C* o = fx.lib()->FirstObject(kObjVStyle); o; o = fx.lib()->NextObject(o)) {
    ++live;
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(LinksFrom(line), 1);
  EXPECT_EQ(GetOwnStyle(line), second);
  // A style shared with another object survives losing one link.
  krnLine_C* other = fx.MakeLine(u"other", 2);
  // With this link second serves two objects, so giving line its third style removes one link and
  // leaves second alive.
  second->LinkTo(other);
  VStyle* third = CreateOwnStyle(fx.project(), line);
  EXPECT_FALSE(second->IsDeleted());
  EXPECT_EQ(GetOwnStyle(other), second);
  EXPECT_EQ(GetOwnStyle(line), third);
  PtrList links;
  EXPECT_EQ(second->ListLinks(links), 1);
  // Unlinking everything deletes the style; so does unlinking a style without links.
  ASSERT_TRUE(second->Unlink(nullptr));
  EXPECT_TRUE(second->IsDeleted());
  EXPECT_EQ(GetOwnStyle(other), nullptr);
  VStyle* lonely = CreateOwnStyle(fx.project(), nullptr);
  ASSERT_TRUE(lonely->Unlink(nullptr));
  EXPECT_TRUE(lonely->IsDeleted());
}

TEST_F(StyleTest, PoiDeleteTakesItsLinksAndStyle) {
  krnType_C* type = fx.lib()->CreateTypeDef(kObjTypeD, u"Marks", u"m.png", nullptr, 9);
  krnPOI_C* poi = CreatePOI(fx.project(), u"p", type, GridPoint(1, 2), GeoPoint(3, 4, 5), nullptr, true);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->GetUserFlag(), 0x80);
  EXPECT_EQ(CreatePOI(fx.project(), u"p", nullptr, GridPoint(), GeoPoint(), nullptr, false), nullptr);
  VStyle* style = CreateOwnStyle(fx.project(), poi);
  auto* tag = fx.lib()->CreateTagOrFile(kObjTagD, u"summer", nullptr, 0, nullptr);
  fx.lib()->CreateRelation(kObjNTag, poi, tag);
  // The style hangs on this POI alone and so is deleted with it. The tag relation goes as well,
  // which the last check looks up through the id the deleted POI still reports.
  ASSERT_TRUE(poi->Delete());
  EXPECT_TRUE(poi->IsDeleted());
  EXPECT_TRUE(style->IsDeleted());
  PtrList tags;
  EXPECT_EQ(fx.lib()->ListRelations(tags, kObjNTag, kObjPOI, poi->GetId(), 0, 0), 0);
}

}  // namespace
}  // namespace btd
