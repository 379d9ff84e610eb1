// Tags and their links, relations, and photo file objects with their links to POIs.
#include <gtest/gtest.h>

#include <string>

#include "base/PtrList.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "store/FileD.h"
#include "store/ObjTypeTable.h"
#include "store/TagD.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnRelation_C.h"

namespace btd {
namespace {

// Gives each test an open store in a scratch folder. Checks on the objects work without the
// sqlite3 program; checks on rows of the file commit first and are left out when the program is
// missing.
class TagAndFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  }
  std::string File() const { return (dir / "hvuser.poi").string(); }
  krnPOI_C* Poi(const char16_t* name) {
    return lib.CreatePOIObject(kObjPOI, name, GridPoint(1, 1), GeoPoint(8, 47, 400), 0, nullptr, nullptr);
  }
  TagD* Tag(const char16_t* name) {
    krnTagFile_C* t = lib.CreateTagOrFile(kObjTagD, name, nullptr, 0, nullptr);
    return t ? t->As<TagD>() : nullptr;
  }
  FileD* Photo(const char16_t* name) {
    krnTagFile_C* f = lib.CreateTagOrFile(kObjFileD, name, u"desc", 5, u"user");
    return f ? f->As<FileD>() : nullptr;
  }
  NTag* Link(krnObj_C* obj, TagD* tag) {
    krnRelation_C* r = lib.CreateRelation(kObjNTag, obj, tag);
    return r ? r->As<NTag>() : nullptr;
  }
  // Live FTag rows of the store: "start|end" lines, read back with the sqlite3 program.
  std::string FileLinkRows() {
    // The sqlite3 program is a separate process and sees only committed rows. The returned text
    // cannot match a list of rows, so a failed commit shows up in the caller's comparison.
    if (!lib.Commit()) {
      return "commit failed";
    }
    // fZero = 0 picks the rows still in use. A row comes out as start>end: 1>2 means POI 1 linked
    // to file 2.
    return cli.Query(File(), "SELECT fStartID || '>' || fEndID FROM FTag WHERE fZero = 0 ORDER BY fID;");
  }
  // Members are built in this order and destroyed in reverse: path needs dir, and lib must go
  // before the folder holding its file.
  testing::ScratchFolder dir;
  std::u16string path = dir.Wide("hvuser.poi");
  testing::SqliteCli cli;
  krnLib_C lib;
};

TEST_F(TagAndFileTest, TagShowNameAndApplicationString) {
  TagD* tag = Tag(u"hiking");
  ASSERT_NE(tag, nullptr);
  EXPECT_FALSE(tag->HasShowName());
  EXPECT_EQ(tag->GetShowName(), nullptr);
  EXPECT_FALSE(tag->SetShowName(nullptr));
  EXPECT_FALSE(tag->HasShowName());
  EXPECT_TRUE(tag->SetShowName(u"Hiking"));
  // The second name replaces the first: the query below expects a single live _CAShowName row with
  // Wandern.
  EXPECT_TRUE(tag->SetShowName(u"Wandern"));
  EXPECT_TRUE(tag->HasShowName());
  EXPECT_EQ(std::u16string(tag->GetShowName()), u"Wandern");
  EXPECT_TRUE(tag->SetAppString(u"app"));
  EXPECT_EQ(std::u16string(tag->GetAppString()), u"app");
  if (cli.Available() && lib.Commit()) {
    EXPECT_EQ(cli.Query(File(), "SELECT fName, fValue FROM PropText WHERE fZero = 0 AND fObjType = 2 ORDER BY fID;"),
              "_CAShowName|Wandern\n_CAAppStr|app\n");
  }
}

TEST_F(TagAndFileTest, TagLinksAndDelete) {
  TagD* tag = Tag(u"t");
  TagD* other = Tag(u"o");
  krnPOI_C* a = Poi(u"a");
  krnPOI_C* b = Poi(u"b");
  NTag* la = Link(a, tag);
  Link(b, tag);
  // This link ends at another tag and has to survive the delete below: it is the one live NTag row
  // counted last.
  Link(b, other);
  EXPECT_EQ(la->GetStartPOI(), a);
  EXPECT_EQ(la->GetEndTag(), tag);
  PtrList links;
  EXPECT_EQ(tag->ListTagLinks(links), 2);
  PtrList pois;
  EXPECT_EQ(tag->ListTaggedPOIs(pois), 2);
  EXPECT_EQ(pois.GetHead(), a);
  EXPECT_EQ(pois.GetTail(), b);
  EXPECT_TRUE(tag->Delete());
  EXPECT_TRUE(tag->IsDeleted());
  PtrList none;
  EXPECT_EQ(tag->ListTagLinks(none), 0);
  if (cli.Available() && lib.Commit()) {
    EXPECT_EQ(cli.Query(File(), "SELECT count(*) FROM NTag WHERE fZero = 0 AND fEndType = 2 AND fEndID = 1;"), "0\n");
    EXPECT_EQ(cli.Query(File(), "SELECT count(*) FROM NTag WHERE fZero = 0;"), "1\n");
  }
}

TEST_F(TagAndFileTest, RelationStartAndEnd) {
  TagD* tag = Tag(u"t");
  krnPOI_C* a = Poi(u"a");
  krnPOI_C* b = Poi(u"b");
  NTag* link = Link(a, tag);
  EXPECT_TRUE(link->SetStart(b));
  EXPECT_EQ(link->GetStartPOI(), b);
  // The end may be an object of another type: GetEndTag then gives null while GetEndObject still
  // returns it.
  EXPECT_TRUE(link->SetEnd(a));
  EXPECT_EQ(link->GetEndTag(), nullptr);  // the end is no tag now
  EXPECT_EQ(link->GetEndObject(), a);
  // A relation does not stay without a start, so clearing the start deletes it.
  EXPECT_TRUE(link->SetStart(nullptr));
  EXPECT_TRUE(link->IsDeleted());
}

TEST_F(TagAndFileTest, AttachWithoutExclusiveNeverLinksTwice) {
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 CLI not installed";
  }
  krnPOI_C* a = Poi(u"a");
  krnPOI_C* b = Poi(u"b");
  FileD* f = Photo(u"IMG_1.JPG");
  EXPECT_TRUE(f->AttachTo(a, false));
  // Attaching again to the same POI succeeds but adds no row, as the list below shows.
  EXPECT_TRUE(f->AttachTo(a, false));
  EXPECT_EQ(FileLinkRows(), "1>1\n");
  EXPECT_TRUE(f->AttachTo(b, false));
  EXPECT_EQ(FileLinkRows(), "1>1\n2>1\n");
  // Exclusive: every old link goes, also the one to the same POI, and one new link remains.
  EXPECT_TRUE(f->AttachTo(b, true));
  EXPECT_EQ(FileLinkRows(), "2>1\n");
  EXPECT_EQ(f->GetFirstLinkedPOI(), b);
  PtrList pois;
  EXPECT_EQ(f->ListLinkedPOIs(pois), 1);
  EXPECT_EQ(pois.GetHead(), b);
}

TEST_F(TagAndFileTest, DetachDeleteAndLinkLists) {
  krnPOI_C* a = Poi(u"a");
  krnPOI_C* b = Poi(u"b");
  FileD* f = Photo(u"IMG_1.JPG");
  FileD* g = Photo(u"IMG_2.JPG");
  ASSERT_TRUE(f->AttachTo(a, false));
  ASSERT_TRUE(f->AttachTo(b, false));
  ASSERT_TRUE(g->AttachTo(a, false));
  PtrList links;
  EXPECT_EQ(f->ListFileLinks(links), 2);
  auto* first = static_cast<FTag*>(links.GetHead());
  EXPECT_EQ(first->GetPOI(), a);
  EXPECT_EQ(first->GetFile(), f);
  EXPECT_TRUE(f->DetachFrom(a));
  EXPECT_EQ(f->GetFirstLinkedPOI(), b);
  // Attached again so that Delete has two links to remove; only g's link, POI 1 to file 2, may
  // remain.
  ASSERT_TRUE(f->AttachTo(a, false));
  EXPECT_TRUE(f->Delete());
  EXPECT_TRUE(f->IsDeleted());
  if (cli.Available()) {
    EXPECT_EQ(FileLinkRows(), "1>2\n");
  }
  // With null no particular POI is named, and the photo still loses its link to a.
  EXPECT_TRUE(g->DetachFrom(nullptr));
  EXPECT_EQ(g->GetFirstLinkedPOI(), nullptr);
}

TEST_F(TagAndFileTest, ServiceIdentifiers) {
  FileD* f = Photo(u"IMG_1.JPG");
  const char16_t* id = nullptr;
  const char16_t* src = nullptr;
  const char16_t* thumb = nullptr;
  EXPECT_FALSE(f->GetFlickrIds(&id, &src));
  EXPECT_TRUE(f->SetFlickrIds(u"123", u"http://farm/1.jpg"));
  EXPECT_TRUE(f->GetFlickrIds(&id, &src));
  EXPECT_EQ(std::u16string(id), u"123");
  EXPECT_EQ(std::u16string(src), u"http://farm/1.jpg");
  // Leaving out the source clears the old one; the id alone is enough for GetFlickrIds to return
  // true.
  EXPECT_TRUE(f->SetFlickrIds(u"456", nullptr));
  EXPECT_TRUE(f->GetFlickrIds(&id, &src));
  EXPECT_EQ(std::u16string(id), u"456");
  EXPECT_EQ(src, nullptr);
  // Two of the three: false, and the outputs are left alone.
  krnLib_C* l = f->GetLibrary();
  // Creating the text properties directly allows just two of the three to exist, where
  // SetSocialIds takes all three values at once.
  ASSERT_NE(l->CreatePropText(kObjPropText, f, u"fbID", u"9", 0), nullptr);
  ASSERT_NE(l->CreatePropText(kObjPropText, f, u"fbSrc", u"s", 0), nullptr);
  thumb = u"untouched";
  EXPECT_FALSE(f->GetSocialIds(&id, &src, &thumb));
  EXPECT_EQ(std::u16string(thumb), u"untouched");
  EXPECT_TRUE(f->SetSocialIds(u"10", u"src", u"th"));
  EXPECT_TRUE(f->GetSocialIds(&id, &src, &thumb));
  EXPECT_EQ(std::u16string(id) + u"|" + src + u"|" + thumb, u"10|src|th");
}

TEST_F(TagAndFileTest, PictureNamesAndRuntimeSlot) {
  FileD* f = nullptr;
  // Twelve photos bring the id to two digits, and the repeated name shows that the paths depend on
  // the id: folder img, then t or p, then 12 and .jpg.
  for (int i = 1; i <= 12; ++i) {
    f = Photo(u"p");
    ASSERT_NE(f, nullptr);
  }
  ASSERT_EQ(f->GetId(), 12);
  std::u16string out;
  EXPECT_TRUE(FormatThumbPath(f, &out, u"img"));
  EXPECT_EQ(out, u"img/t12.jpg");
  EXPECT_TRUE(FormatPhotoPath(f, &out, u"img"));
  EXPECT_EQ(out, u"img/p12.jpg");
  EXPECT_EQ(f->GetKind(), 5);
  EXPECT_TRUE(f->SetKind(7));
  int marker = 0;
  // The slot holds a bare pointer in memory. It is not stored, so after the store is reopened each
  // photo starts with null, while the kind 7 set above comes back from the file.
  f->SetDword16(&marker);
  EXPECT_EQ(f->GetRuntimeData(), &marker);
  // After the close f is no longer used; the photo is looked up again by its id, 12.
  lib.Close();
  ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  for (krnObj_C* o = lib.FirstObject(kObjFileD); o; o = lib.NextObject(o)) {
    EXPECT_EQ(static_cast<FileD*>(o)->GetRuntimeData(), nullptr);
  }
  EXPECT_EQ(lib.Get<FileD>(kObjFileD, 12)->GetKind(), 7);
}

}  // namespace
}  // namespace btd
