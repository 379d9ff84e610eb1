// POIs, view points, maps and control points of an open project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PtrList.h"
#include "fakes/OpenProject.h"
#include "fakes/SqliteCli.h"
#include "store/ControlPoint.h"
#include "store/FileD.h"
#include "store/Map.h"
#include "store/TagD.h"
#include "store/VStyle.h"
#include "store/Val.h"
#include "store/ValD.h"

namespace btd {
namespace {

using testing::OpenProject;

// Each test gets a newly opened project with one line of six track points and no view points, so
// tests can build a list from nothing and rely on small, known ids.
class PoiViewPointMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.dir().ok());
    ASSERT_TRUE(p.Open());
    std::vector<testing::TrackPointSpec> pts;
    for (int i = 0; i < 6; ++i) {
      // Point i lies at longitude 8 + i * 0.01, so point 2 is at 8.02, which a later test expects
      // as a view point's position. The last number differs for each point, so the points can be
      // told apart by time.
      pts.push_back({8 + i * 0.01, 47, 400, 5000 + i});
    }
    line = p.AddTrack(u"line", pts);
    ASSERT_NE(line, nullptr);
  }
  krnProject_C* project() { return p.project(); }
  krnWayPoint_C* At(int i) { return OpenProject::PointAt(line, i); }
  // With no view point given in after, the new one goes to the end of the line's list, whatever
  // its track point.
  ViewPoint* Vp(const char16_t* name, int point, ViewPoint* after = nullptr, krnPOI_C* poi = nullptr) {
    return CreateViewPoint(project(), name, p.PoiType(), line, poi, At(point), after);
  }
  // The line's list as names, first to last, checked against the line's ends.
  std::u16string Chain() {
    std::u16string out;
    // Stays null for an empty list, so the check below then expects the line to have no last view
    // point either.
    ViewPoint* last = nullptr;
    for (ViewPoint* v = line->GetFirstViewPoint(); v; v = v->GetNext()) {
      out += v->GetName();
      last = v;
    }
    // The walk uses only the next links, so this catches a line whose stored end no longer agrees
    // with them. It has to be EXPECT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(line->GetLastViewPoint(), last);
    return out;
  }
  krnPOI_C* Poi(const char16_t* name, krnType_C* type = nullptr, Map* map = nullptr) {
    return CreatePOI(project(), name, type ? type : p.PoiType(), GridPoint(3, 4), GeoPoint(8.5, 47.5, 410), map, false);
  }
  std::string Sql(const std::string& sql) {
    // The query reads the project's file, not the objects in memory, so pending changes must be
    // committed first. Without the tool or the commit the result is a word that matches none of
    // the expected rows.
    if (!cli.Available() || !project()->Commit()) {
      return "unavailable";
    }
    return cli.Query(p.file(), sql);
  }

  OpenProject p;
  testing::SqliteCli cli;
  krnLine_C* line = nullptr;
};

TEST_F(PoiViewPointMapTest, PoiTimeFallsBackToItsFirstViewPointsLog) {
  krnPOI_C* poi = Poi(u"p");
  uint32_t h = 1, l = 1;
  EXPECT_FALSE(poi->GetTime(&h, &l));
  // "t1" alone is not a time: the first view point's track point gives it.
  ASSERT_NE(project()->GetLibrary()->CreatePropInt(kObjPropInt, poi, u"t1", 77, 0), nullptr);
  // Two view points at different track points show which one is used: the time must be that of
  // point 3, not of point 4.
  Vp(u"v", 3, nullptr, poi);
  Vp(u"w", 4, nullptr, poi);
  uint32_t wh = 0, wl = 0;
  double speed = 0;
  ASSERT_TRUE(At(3)->GetGpsLog(&wh, &wl, &speed));
  ASSERT_TRUE(poi->GetTime(&h, &l));
  EXPECT_EQ(h, wh);
  EXPECT_EQ(l, wl);
  // The t1 of 77 made above is overwritten and not joined by a second one, which is why the query
  // below finds exactly one t1 and one t2.
  EXPECT_TRUE(poi->SetTime(5, 6));
  ASSERT_TRUE(poi->GetTime(&h, &l));
  EXPECT_EQ(h, 5u);
  EXPECT_EQ(l, 6u);
  EXPECT_EQ(Sql("SELECT fName, fValue FROM PropInt WHERE fObjType = 9 AND fZero = 0 ORDER BY fName;"), "t1|5\nt2|6\n");
  EXPECT_EQ(poi->GetFirstViewPointLineId(), line->GetId());
  PtrList vps;
  EXPECT_EQ(poi->ListViewPoints(vps), 2);
}

TEST_F(PoiViewPointMapTest, PoiTypeChangeToSiblingKeepsSharedAttributes) {
  krnType_C* root = CreateTypeDefinition(project(), u"Places", u"p.png", nullptr, nullptr, 9, false);
  krnType_C* cafe = CreateTypeDefinition(project(), u"Cafe", u"c.png", root, nullptr, 0, false);
  krnType_C* bar = CreateTypeDefinition(project(), u"Bar", u"b.png", root, nullptr, 0, false);
  // Both siblings have their own rating definition with the same name and the same number 9, while
  // cake exists only under Cafe. That gives one value that can be carried over and one that
  // cannot.
  ValD* cafeRating = NewValueDefinition(project(), u"rating", cafe, 9, nullptr, false);
  ValD* cafeCake = NewValueDefinition(project(), u"cake", cafe, 0, nullptr, false);
  ValD* barRating = NewValueDefinition(project(), u"rating", bar, 9, nullptr, false);
  krnPOI_C* poi = Poi(u"p", cafe);
  SetPoiValue(project(), u"4", poi, cafeRating);
  SetPoiValue(project(), u"yes", poi, cafeCake);
  PtrList own;
  EXPECT_EQ(poi->ListValues(own, cafe), 2);
  // The value 4 stays but must now point to Bar's rating definition, a different record from
  // Cafe's. The cake value has no counterpart and goes, leaving one of the two values.
  ASSERT_TRUE(poi->SetType(bar));
  EXPECT_EQ(poi->GetType(), bar);
  PtrList values;
  ASSERT_EQ(poi->ListValues(values, nullptr), 1);
  auto* v = static_cast<Val*>(values.GetHead());
  EXPECT_EQ(v->GetDefinition(), barRating);
  EXPECT_EQ(std::u16string(v->GetText()), u"4");
  EXPECT_EQ(Sql("SELECT fTypeID FROM POI WHERE fID = " + std::to_string(poi->GetId()) + ";"),
            std::to_string(bar->GetId()) + "\n");
  // Null stands for values of every type here, as it does for ListValues.
  EXPECT_TRUE(poi->DeleteValuesOfType(nullptr));
  PtrList none;
  EXPECT_EQ(poi->ListValues(none, nullptr), 0);
}

TEST_F(PoiViewPointMapTest, PoiMapFilesTagsAndDelete) {
  krnPOI_C* poi = Poi(u"p");
  EXPECT_EQ(poi->GetMap(), project()->GetCurrentMap());  // no map of its own: the global map
  EXPECT_FALSE(poi->IsSystem());
  ASSERT_TRUE(poi->SetGridPoint(GridPoint(9, 10)));
  EXPECT_EQ(poi->GetGridPoint(), GridPoint(9, 10));
  FileD* photo = CreatePhotoFile(project(), u"a.jpg", u"d", 5, nullptr, poi);
  ASSERT_NE(photo, nullptr);
  // The second file has another type number, so asking for type 5 finds one file and asking for 0,
  // which means any type, finds both.
  CreatePhotoFile(project(), u"b.mp4", u"d", 7, nullptr, poi);
  PtrList links, photos, any;
  EXPECT_EQ(poi->ListFileLinks(links), 2);
  EXPECT_EQ(static_cast<FTag*>(links.GetHead())->GetFile(), photo);
  EXPECT_EQ(poi->ListFiles(photos, 5), 1);
  EXPECT_EQ(poi->ListFiles(any, 0), 2);
  TagD* tag = CreateTag(project(), u"tag", u"Tag", nullptr);
  EXPECT_FALSE(poi->HasTags());
  ASSERT_NE(CreateTagLink(project(), poi, tag), nullptr);
  // A link without a tag is refused with null, and the single entry in the list below shows that
  // nothing was added for it.
  EXPECT_EQ(CreateTagLink(project(), poi, nullptr), nullptr);
  EXPECT_TRUE(poi->HasTags());
  PtrList tags;
  EXPECT_EQ(poi->ListTags(tags), 1);
  EXPECT_EQ(tags.GetHead(), tag);
  // The style, the value and the view point are there to give the delete below something of each
  // kind to clean up, besides the file links and the tag link.
  VStyle* style = CreateOwnStyle(project(), poi);
  EXPECT_EQ(GetObjectStyle(poi), style);
  ValD* def = NewValueDefinition(project(), u"note", p.PoiType(), 0, nullptr, false);
  SetPoiValue(project(), u"n", poi, def);
  ViewPoint* vp = Vp(u"v", 2, nullptr, poi);
  // The delete takes the POI's view point, own style, values and links with it. The photo is a
  // record of its own that was only linked, so it stays and merely loses its POI.
  ASSERT_TRUE(poi->Delete());
  EXPECT_TRUE(vp->IsDeleted());
  EXPECT_TRUE(style->IsDeleted());
  EXPECT_FALSE(photo->IsDeleted());
  EXPECT_EQ(photo->GetFirstLinkedPOI(), nullptr);
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM FTag WHERE fZero = 0) || ',' || (SELECT count(*) FROM NTag WHERE fZero "
                "= 0) || ',' || (SELECT count(*) FROM Val WHERE fZero = 0) || ',' || (SELECT count(*) FROM VSTag WHERE "
                "fZero = 0);"),
            "0,0,0,0\n");
}

TEST_F(PoiViewPointMapTest, CreatePhotoFileLinksOnce) {
  krnPOI_C* poi = Poi(u"p");
  FileD* f = CreatePhotoFile(project(), u"IMG.JPG", u"desc", 5, u"user", poi);
  ASSERT_NE(f, nullptr);
  // A missing name or a missing project gives null. The two queries below must still find a single
  // link and a single file, so a refused call may leave no half-made records behind.
  EXPECT_EQ(CreatePhotoFile(project(), nullptr, u"", 5, nullptr, poi), nullptr);
  EXPECT_EQ(CreatePhotoFile(nullptr, u"x", u"", 5, nullptr, poi), nullptr);
  EXPECT_EQ(Sql("SELECT fStartType, fStartID, fEndType, fEndID FROM FTag WHERE fZero = 0;"),
            "9|" + std::to_string(poi->GetId()) + "|3|" + std::to_string(f->GetId()) + "\n");
  EXPECT_EQ(Sql("SELECT fName, fObjType, fDescription, fUserText FROM FileD WHERE fZero = 0;"),
            "IMG.JPG|5|desc|user\n");
}

TEST_F(PoiViewPointMapTest, ViewPointListAppendInsertAndDelete) {
  ViewPoint* a = Vp(u"A", 0);
  ViewPoint* b = Vp(u"B", 2);
  ViewPoint* c = Vp(u"C", 4);
  EXPECT_EQ(Chain(), u"ABC");
  EXPECT_EQ(line->GetFirstViewPoint(), a);
  // A view point stores the id of the next one, and 0 marks the end of the list.
  EXPECT_EQ(c->GetVPID(), 0);
  // Removing the middle one must make A point to C, and the query checks that the new link reached
  // the file as well.
  ASSERT_TRUE(b->Delete());
  EXPECT_EQ(Chain(), u"AC");
  EXPECT_EQ(Sql("SELECT fVPID FROM VP WHERE fID = " + std::to_string(a->GetId()) + ";"),
            std::to_string(c->GetId()) + "\n");
  // With the last one gone, A has to become the line's end as well as its start. Both columns of
  // the line therefore hold A's id.
  ASSERT_TRUE(c->Delete());
  EXPECT_EQ(Chain(), u"A");
  EXPECT_EQ(Sql("SELECT fStartID, fEndID FROM Line WHERE fID = " + std::to_string(line->GetId()) + ";"),
            std::to_string(a->GetId()) + "|" + std::to_string(a->GetId()) + "\n");
  // This call finds the place from the track point instead of being told it. A sits at point 0, so
  // a view point at point 3 goes behind it.
  ViewPoint* mid = CreateViewPointAtWaypoint(project(), u"M", p.PoiType(), line, nullptr, At(3));
  EXPECT_EQ(Chain(), u"AM");  // after the view point before point 3
  CreateViewPointAtWaypoint(project(), u"S", p.PoiType(), line, nullptr, At(0));
  EXPECT_EQ(Chain(), u"SAM");  // the line's first point: at the front
  // Here the place does not depend on the track point: F is at point 1 and still goes ahead of S,
  // which is at point 0.
  ViewPoint* front = CreateViewPointAtFront(project(), u"F", p.PoiType(), line, nullptr, At(1));
  EXPECT_EQ(Chain(), u"FSAM");
  EXPECT_EQ(front->GetWaypoint(), At(1));
  EXPECT_EQ(mid->GetLine(), line);
  krnLine_C* empty = CreateLine(project(), u"empty", p.LineType(), nullptr, nullptr);
  krnLine_C* single = p.AddTrack(u"single", {{9, 46, 1, 7000}});
  // A line without track points cannot take a view point this way. The line with a single point
  // can, and that view point is then both first and last.
  EXPECT_EQ(CreateViewPointAtFront(project(), u"E", p.PoiType(), empty, nullptr, nullptr), nullptr);
  ViewPoint* only = CreateViewPointAtFront(project(), u"O", p.PoiType(), single, nullptr, single->GetFirstWaypoint());
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(single->GetFirstViewPoint(), only);
  EXPECT_EQ(single->GetLastViewPoint(), only);
}

TEST_F(PoiViewPointMapTest, ViewPointMoveAfter) {
  ViewPoint* a = Vp(u"A", 0);
  ViewPoint* b = Vp(u"B", 2);
  ViewPoint* c = Vp(u"C", 4);
  // Moving the first one to the end touches every link: B becomes the line's first, C points to A,
  // and A points to nothing and becomes the line's last.
  ASSERT_TRUE(a->MoveAfter(c));
  EXPECT_EQ(Chain(), u"BCA");
  EXPECT_EQ(line->GetLastViewPoint(), a);
  EXPECT_EQ(a->GetVPID(), 0);
  // Null means to the front, which undoes the move above.
  ASSERT_TRUE(a->MoveAfter(nullptr));
  EXPECT_EQ(Chain(), u"ABC");
  // C was the last, so the line's end has to go back to B, its predecessor.
  ASSERT_TRUE(c->MoveAfter(a));
  EXPECT_EQ(Chain(), u"ACB");
  EXPECT_EQ(line->GetLastViewPoint(), b);
  // A view point cannot follow itself. Linking it that way would make a loop, and a walk such as
  // Chain would not end.
  EXPECT_FALSE(c->MoveAfter(c));
  // The ids are 1 for A, 2 for B and 3 for C, so the order ACB is stored as 1 to 3, 3 to 2, and 2
  // to 0.
  EXPECT_EQ(Sql("SELECT fID, fVPID FROM VP ORDER BY fID;"),
            "1|" + std::to_string(c->GetId()) + "\n2|0\n3|" + std::to_string(b->GetId()) + "\n");
  krnLine_C* other = p.AddTrack(u"other", {{9, 46, 1, 7000}});
  ViewPoint* stranger =
      CreateViewPoint(project(), u"X", p.PoiType(), other, nullptr, other->GetFirstWaypoint(), nullptr);
  // The target must be in the same line. The chain is checked once more at the end to show that
  // the refused moves changed nothing.
  EXPECT_FALSE(a->MoveAfter(stranger));
  EXPECT_FALSE(stranger->MoveAfter(nullptr));  // a single view point in its line
  EXPECT_EQ(Chain(), u"ACB");
}

TEST_F(PoiViewPointMapTest, ViewPointRenumberPositionTypeAndLinkedLines) {
  ViewPoint* a = Vp(u"A", 0);
  ViewPoint* b = Vp(u"B", 2);
  ViewPoint* c = Vp(u"C", 4);
  c->SetOrder(9, true);
  // The first one gets the given number plus one, and each later one is raised only if it is not
  // already above its predecessor. An order such as 9, with a gap before it, is kept.
  ASSERT_TRUE(a->Renumber(0));
  EXPECT_EQ(a->GetOrder(), 1);
  EXPECT_EQ(b->GetOrder(), 2);  // was 0, not above 1
  EXPECT_EQ(c->GetOrder(), 9);  // above 2: the walk stops
  GeoPoint pos;
  ASSERT_TRUE(b->GetPosition(&pos));
  EXPECT_DOUBLE_EQ(pos.lon, 8.02);
  GridPoint grid;
  EXPECT_TRUE(b->GetGridPoint(&grid));
  // Without a POI the view point is on the current map. Once it has a POI, the POI's map is the
  // answer, as the check after SetPOI shows.
  EXPECT_EQ(b->GetMap(), project()->GetCurrentMap());
  Map* raster = NewMap(project(), u"r", u"r.jpg", nullptr, nullptr);
  krnPOI_C* poi = Poi(u"p", nullptr, raster);
  ASSERT_TRUE(b->SetPOI(poi));
  EXPECT_EQ(b->GetMap(), raster);
  EXPECT_EQ(b->GetPOI(), poi);
  // The position comes from the track point alone. The POI set above has a geo point of its own,
  // 8.5 and 47.5, but it does not stand in when the track point is gone.
  ASSERT_TRUE(b->SetWaypoint(nullptr));
  EXPECT_FALSE(b->GetPosition(&pos));
  EXPECT_EQ(b->GetType(), p.PoiType());
  krnType_C* other = CreateTypeDefinition(project(), u"Other", u"o.png", nullptr, nullptr, 9, false);
  ValD* def = NewValueDefinition(project(), u"d", p.PoiType(), 0, nullptr, false);
  // The value hangs on the view point itself and not on its POI, so changing the view point's type
  // has a value of its own to deal with.
  ASSERT_NE(project()->GetLibrary()->CreateValue(kObjVal, b, def, u"x"), nullptr);
  PtrList values;
  EXPECT_EQ(b->ListValues(values, p.PoiType()), 1);
  ASSERT_TRUE(b->SetType(other));  // no common ancestor: the value goes
  PtrList none;
  EXPECT_EQ(b->ListValues(none, nullptr), 0);
  krnLine_C* sub = CreateLineWithViewPoint(project(), u"sub", p.LineType(), c, nullptr);
  PtrList linked;
  EXPECT_EQ(c->ListLinkedLines(linked), 1);
  EXPECT_EQ(linked.GetHead(), sub);
  // A line that starts from a view point depends on it and is deleted with it.
  ASSERT_TRUE(c->Delete());
  EXPECT_TRUE(sub->IsDeleted());
}

TEST_F(PoiViewPointMapTest, ValueDefinitionsGoBehindTheChain) {
  krnType_C* t = CreateTypeDefinition(project(), u"T", u"t.png", nullptr, nullptr, 9, false);
  ValD* a = NewValueDefinition(project(), u"A", t, 0, nullptr, false);
  ValD* b = NewValueDefinition(project(), u"B", t, 0, nullptr, true);
  ValD* n = NewValueDefinition(project(), u"N", t, 0, nullptr, false);
  // X names A as its predecessor and so goes between A and B, while the definitions made with null
  // go to the end. The chain is therefore A, X, B, N.
  ValD* between = NewValueDefinition(project(), u"X", t, 0, a, false);
  PtrList chain;
  t->ListValueDefs(chain, false);
  std::u16string names;
  for (auto* d : chain.As<ValD>()) {
    names += d->GetName();
  }
  // The hidden B is still in the list, so hiding a definition does not take it out of the chain.
  EXPECT_EQ(names, u"AXBN");
  EXPECT_TRUE(b->IsHidden());
  // The chain is linked both ways, so one link of each direction is checked: N back to B, and X
  // forward to B. An insert has to keep both in step.
  EXPECT_EQ(n->GetPrevID(), b->GetId());
  EXPECT_EQ(between->GetNextID(), b->GetId());
  EXPECT_EQ(NewValueDefinition(project(), u"Y", nullptr, 0, nullptr, false), nullptr);
  krnType_C* u = CreateTypeDefinition(project(), u"U", u"u.png", nullptr, nullptr, 9, false);
  EXPECT_EQ(NewValueDefinition(project(), u"Z", u, 0, a, false), nullptr);  // a is in T's chain
  EXPECT_EQ(SetPoiValue(project(), u"v", nullptr, a), nullptr);
}

TEST_F(PoiViewPointMapTest, MapsOrderBoxesAndCalibration) {
  Map* global = project()->GetCurrentMap();
  Map* a = NewMap(project(), u"A", u"a.jpg", nullptr, nullptr);
  Map* b = NewMap(project(), u"B", u"b.jpg", nullptr, nullptr);
  // C names A as the map to follow and gets the order 3, which pushes B to 4.
  Map* c = NewMap(project(), u"C", u"c.jpg", nullptr, a);
  EXPECT_EQ(NewMap(project(), u"D", nullptr, nullptr, nullptr), nullptr);
  // GLOBAL has order 0 here: every sibling is renumbered.
  EXPECT_EQ(global->GetOrder(), 1);
  EXPECT_EQ(a->GetOrder(), 2);
  EXPECT_EQ(c->GetOrder(), 3);
  EXPECT_EQ(b->GetOrder(), 4);
  // Null means to the front among the siblings, so even the global map moves back by one.
  ASSERT_TRUE(b->MoveAfter(nullptr));
  EXPECT_EQ(b->GetOrder(), 1);
  EXPECT_EQ(global->GetOrder(), 2);

  EXPECT_FALSE(a->GetBox().IsSet());
  const GeoBox box(GeoPoint(10, 40, 0), GeoPoint(12, 42, 0));
  ASSERT_TRUE(a->Calibrate(box));
  EXPECT_TRUE(a->IsCalibrated());
  EXPECT_TRUE(a->IsGlobalOrCalibrated());
  const GeoBox got = a->GetBox();
  EXPECT_DOUBLE_EQ(got.min.lon, 10);
  EXPECT_DOUBLE_EQ(got.max.lat, 42);
  // The two points of the box become four corners: left bottom 10, 40, left top 10, 42, right top
  // 12, 42 and right bottom 12, 40.
  EXPECT_EQ(Sql("SELECT fBeCal, fMapLBLong, fMapLBLati, fMapLULong, fMapLULati, fMapRULong, fMapRULati, fMapRBLong, "
                "fMapRBLati FROM Map WHERE fName = 'A';"),
            "1|10.0|40.0|10.0|42.0|12.0|42.0|12.0|40.0\n");
  // The global map grew to take the box in.
  EXPECT_DOUBLE_EQ(global->GetMapRULong(), 12);
  EXPECT_DOUBLE_EQ(global->GetMapRULati(), 42);

  // A box inside the corners changes nothing and writes nothing.
  const std::string before = Sql("SELECT * FROM Map WHERE fName = 'A';");
  // Having nothing to extend still counts as success. The whole row is compared before and after,
  // so a change in any column would show.
  EXPECT_TRUE(a->ExtendToBox(GeoBox(GeoPoint(10.5, 40.5, 0), GeoPoint(11, 41, 0)), true));
  EXPECT_EQ(Sql("SELECT * FROM Map WHERE fName = 'A';"), before);
  // Each side moves outwards only. The left goes from 10 to 9 and the top from 42 to 43, while the
  // right stays at 12 and the bottom at 40, as the new box ends inside them.
  ASSERT_TRUE(a->ExtendToBox(GeoBox(GeoPoint(9, 40.5, 0), GeoPoint(11, 43, 0)), true));
  EXPECT_DOUBLE_EQ(a->GetMapLULong(), 9);
  EXPECT_DOUBLE_EQ(a->GetMapRULati(), 43);
  EXPECT_DOUBLE_EQ(a->GetMapRBLati(), 40);

  PtrList overlapping;
  ASSERT_TRUE(c->Calibrate(GeoBox(GeoPoint(11.5, 41.5, 0), GeoPoint(20, 50, 0))));
  // An empty box makes the map use its own area. A's right top reaches 12, 43 and C starts at
  // 11.5, 41.5, so they overlap. Neither A itself nor the global map is in the result.
  EXPECT_EQ(a->ListOverlappingMaps(overlapping, GeoBox()), 1);
  EXPECT_EQ(overlapping.GetHead(), c);
  PtrList fromGlobal;
  // A and C are found. B was never calibrated and is left out.
  EXPECT_EQ(global->ListOverlappingMaps(fromGlobal, GeoBox()), 2);  // every calibrated map
  PtrList viaProject;
  // C reaches to 20, 50 and so touches this box, while A ends at longitude 12.
  EXPECT_EQ(project()->ListMapsOverlapping(viaProject, GeoBox(GeoPoint(19, 49, 0), GeoPoint(30, 60, 0))), 1);

  // No area: corners and calibration go, the global map stays as it was.
  const double globalRight = global->GetMapRULong();
  ASSERT_TRUE(c->Calibrate(GeoBox()));
  EXPECT_FALSE(c->IsCalibrated());
  EXPECT_DOUBLE_EQ(c->GetMapRULong(), 0);
  EXPECT_DOUBLE_EQ(global->GetMapRULong(), globalRight);

  ASSERT_TRUE(a->SetLevelAndSize(3, 256, 1024, 768));
  uint8_t level = 0;
  uint16_t gsize = 0;
  int32_t w = 0, h = 0;
  a->GetLevelAndSize(&level, &gsize, &w, &h);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(gsize, 256);
  // Only the width and height are replaced. The query shows that the level 3 and the 256 set
  // before are still there.
  ASSERT_TRUE(a->SetSize(GridPoint(640, 480)));
  EXPECT_EQ(a->GetSize(), GridPoint(640, 480));
  EXPECT_EQ(Sql("SELECT fMapLevel, fMapGSize, fMapWidth, fMapHeight FROM Map WHERE fName = 'A';"), "3|256|640|480\n");
}

TEST_F(PoiViewPointMapTest, MapDeleteMovesOrDeletesContents) {
  Map* global = project()->GetCurrentMap();
  // The global map refuses to be deleted, as contents of other deleted maps are moved to it.
  EXPECT_FALSE(global->Delete(true));
  EXPECT_FALSE(global->IsDeleted());
  Map* cal = NewMap(project(), u"cal", u"c.jpg", nullptr, nullptr);
  ASSERT_TRUE(cal->Calibrate(GeoBox(GeoPoint(1, 1, 0), GeoPoint(2, 2, 0))));
  // The child map is left without calibration on purpose, so one delete shows both outcomes: what
  // is on the calibrated map moves, what is on the child goes.
  Map* child = NewMap(project(), u"child", u"d.jpg", cal, nullptr);
  krnPOI_C* moved = Poi(u"moved", nullptr, cal);
  krnPOI_C* dropped = Poi(u"dropped", nullptr, child);
  krnLine_C* track = CreateLine(project(), u"t", p.LineType(), cal, nullptr);
  ControlPoint* cp = NewControlPoint(project(), u"cp", cal, GridPoint(5, 6), GeoPoint(1.5, 1.5, 0));
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->GetMap(), cal);
  EXPECT_EQ(cp->GetPixel(), GridPoint(5, 6));
  // The altitude passed in was 0, but a control point gives back -5000 whatever was passed here,
  // so it must not be read as a real height.
  EXPECT_DOUBLE_EQ(cp->GetGeoPoint().alt, -5000);
  ASSERT_TRUE(cp->SetPosition(GridPoint(7, 8), GeoPoint(1.25, 1.75, 0)));
  EXPECT_EQ(Sql("SELECT fPosX, fPosY, fLongitude, fLatitude, fName FROM CP;"), "7|8|1.25|1.75|cp\n");
  PtrList cps, children, pois, lines;
  EXPECT_EQ(cal->ListControlPoints(cps), 1);
  EXPECT_EQ(cal->ListChildMaps(children), 1);
  EXPECT_EQ(cal->ListPOIs(pois), 1);
  EXPECT_EQ(cal->ListLines(lines), 1);
  EXPECT_EQ(child->GetParentMap(), cal);
  ASSERT_TRUE(cal->Delete(false));
  EXPECT_TRUE(cal->IsDeleted());
  EXPECT_TRUE(child->IsDeleted());
  EXPECT_TRUE(cp->IsDeleted());
  EXPECT_FALSE(moved->IsDeleted());
  // Moved contents must point to the global map's id, or they would still refer to a map that is
  // deleted.
  EXPECT_EQ(moved->GetMapID(), global->GetId());
  EXPECT_FALSE(track->IsDeleted());
  EXPECT_EQ(track->GetMapID(), global->GetId());
  EXPECT_TRUE(dropped->IsDeleted());  // the child map was not calibrated
  PtrList points;
  // These are the six points of the fixture's line. The track moved over from the deleted map is
  // on the global map too but has no points to add.
  EXPECT_EQ(global->ListWaypoints(points, -1), 6);
  PtrList shown;
  EXPECT_EQ(global->ListWaypoints(shown, 0), 2);  // the generalised line's ends
}

}  // namespace
}  // namespace btd
