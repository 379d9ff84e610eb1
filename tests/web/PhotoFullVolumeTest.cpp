// The photo manager's POIs in a working folder that fills up part-way (the volume under SQLite
// refusing growth past a room): matching the photos to the track and removing a photo are each one
// command of the store. Whatever the room, the store holds the POIs memory holds; a refused command
// says so and leaves the POIs and the photos' links as they were; with room back it works.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/NativePath.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/OpenProject.h"
#include "fakes/StorePois.h"
#include "store/FileD.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectMgr.h"
#include "store/VStyle.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnObjTable_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"
#include "web/CPhotoManager.h"
#include "web/MediaItem.h"
#include "web/PhotoProject.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

constexpr int64_t kFullVolumeT0 = 1600000000;  // the track's first point, Unix seconds

using testing::PoisInMemory;
using testing::PoisInStore;

class PhotoFullVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vfs_.ok());
    ASSERT_TRUE(ap_.ok());
  }
  CPhoto* Add(const std::string& name, int64_t unixSeconds) {
    const std::filesystem::path path = ap_.p().dir() / name;
    testing::WritePhoto(path, unixSeconds);
    return mgr_.AddPhotoFile(WidePath(path));
  }
  krnProject_C* Project() { return ap_.project(); }
  bool Commit() { return Project()->GetLibrary()->GetDB()->BeginCommand(); }

  // Opened before the project: the store's connection goes through it.
  testing::FullVolumeVfs vfs_;
  testing::ActivePhotoProject ap_;
  CPhotoManager mgr_;
};

// Photos along a track, matched again and again (each match deletes the POIs it placed before and
// places new ones), swept from no room to room to spare.
TEST_F(PhotoFullVolumeTest, MatchingSweptOverAFullVolume) {
  std::vector<testing::TrackPointSpec> points;
  for (int i = 0; i < 80; ++i) {
    points.push_back({8.0 + i * 0.01, 47.0, 400.0 + i, kFullVolumeT0 + i * 60});
  }
  ASSERT_NE(ap_.p().AddTrack(u"Walk", points), nullptr);
  std::vector<CPhoto*> photos;
  for (int i = 0; i < 8; ++i) {
    photos.push_back(Add("p" + std::to_string(i) + ".jpg", kFullVolumeT0 + i * 300));
    ASSERT_NE(photos.back(), nullptr);
  }
  ASSERT_TRUE(mgr_.AutoBindPhotos());
  ASSERT_TRUE(Commit());
  int refused = 0;
  int minutes = 0;
  const std::vector<int64_t> rooms = {0, 512, 2048, 4096, 8192, 32768, 1 << 20};
  for (const int64_t room : rooms) {
    SCOPED_TRACE("room " + std::to_string(room));
    const std::vector<int32_t> before = PoisInMemory(Project());
    ASSERT_EQ(PoisInStore(Project()), before);
    std::vector<krnPOI_C*> linked;
    std::vector<double> longitudes;
    for (CPhoto* p : photos) {
      linked.push_back(p->GetPoi());
      longitudes.push_back(p->GetPoi()->GetRealLong());
    }
    // A minute on: every photo moves to another point, and so gets a new POI.
    mgr_.SetTimeOffset(++minutes);
    vfs_.SetRoom(room);
    const bool done = mgr_.AutoBindPhotos();
    vfs_.SetRoom(-1);
    const std::vector<int32_t> after = PoisInMemory(Project());
    EXPECT_EQ(PoisInStore(Project()), after) << "the store and the objects in memory agree";
    if (!done) {
      ++refused;
      EXPECT_EQ(after, before) << "a refused match leaves the POIs as they were";
      for (size_t i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(photos[i]->GetPoi(), linked[i]) << "photo " << i << " keeps its POI";
        EXPECT_EQ(photos[i]->GetPoi()->GetRealLong(), longitudes[i]) << "where it was";
      }
    } else {
      for (size_t i = 0; i < photos.size(); ++i) {
        krnWayPoint_C* wp = photos[i]->GetBoundWaypoint();
        ASSERT_NE(wp, nullptr);
        EXPECT_NE(photos[i]->GetPoi()->GetRealLong(), longitudes[i]) << "photo " << i << " moved";
        EXPECT_NEAR(photos[i]->GetPoi()->GetRealLong(), wp->GetLongitude(), 1e-9) << "to its point";
      }
    }
    for (CPhoto* p : photos) {
      ASSERT_NE(p->GetPoi(), nullptr);
      EXPECT_FALSE(p->GetPoi()->IsDeleted()) << "a photo's POI is a live one";
    }
    // With room back the next match works.
    ASSERT_TRUE(mgr_.AutoBindPhotos());
    EXPECT_EQ(PoisInStore(Project()), PoisInMemory(Project()));
    ASSERT_TRUE(Commit());
  }
  EXPECT_GT(refused, 0) << "the sweep reaches a full volume";
  EXPECT_LT(refused, static_cast<int>(rooms.size())) << "and room for the whole match";
}

// Live rows of the tables a match writes beside its POIs: file links, styles and their links, view
// points; from the store's file and from memory.
std::vector<int> LinksInStore(krnProject_C* project) {
  std::vector<int> counts;
  krnSQLiteDB_C* db = project->GetLibrary()->GetDB()->GetConnection();
  for (const char16_t* table : {u"FTag", u"VStyle", u"VSTag", u"VP", u"PropText", u"PropInt"}) {
    bool row = false;
    counts.push_back(db->Prepare(std::u16string(u"SELECT COUNT(*) FROM ") + table + u" WHERE fZero=0;") &&
                             db->Step(&row) && row
                         ? db->ColumnInt(1)
                         : -1);
    db->Finalize();
  }
  return counts;
}

std::vector<int> LinksInMemory(krnProject_C* project) {
  std::vector<int> counts;
  for (uint8_t type : {kObjFTag, kObjVStyle, kObjVSTag, kObjVP, kObjPropText, kObjPropInt}) {
    krnObjTable_C* t = project->GetLibrary()->GetDB()->GetObjTable(type);
    counts.push_back(static_cast<int>(t->GetHighestId() - t->GetFreeCount()));
  }
  return counts;
}

// A clip recorded beside a POI of the user's: the match gives that POI the clip's file link and a
// style. Refused, it leaves the user's POI without either, in memory and in the file.
TEST_F(PhotoFullVolumeTest, ARefusedMatchLeavesNothingOnAPoiItFound) {
  std::vector<testing::TrackPointSpec> points;
  for (int i = 0; i < 20; ++i) {
    points.push_back({8.0 + i * 0.01, 47.0, 400.0 + i, kFullVolumeT0 + i * 60});
  }
  ASSERT_NE(ap_.p().AddTrack(u"Walk", points), nullptr);
  krnPOI_C* hut =
      CreatePOI(Project(), u"Hut", GetPlaceMarkType(), GridPoint(), GeoPoint(8.05, 47.0, 0), nullptr, false);
  ASSERT_NE(hut, nullptr);
  ap_.p().dir().WriteFile("clip.avi", "RIFF");
  MediaItem* clip = mgr_.AddMediaFile(ap_.p().dir().Wide("clip.avi"));
  ASSERT_NE(clip, nullptr);
  // At the 6th point, where the hut stands.
  ASSERT_TRUE(clip->ShiftTime(static_cast<int64_t>(testing::OpenProject::TimeOf(kFullVolumeT0 + 5 * 60, 0).Ticks()) -
                              static_cast<int64_t>(clip->GetTime())));
  ASSERT_TRUE(Commit());
  const std::vector<int> before = LinksInMemory(Project());
  ASSERT_EQ(LinksInStore(Project()), before);
  int refused = 0;
  // Swept, so that the volume fills before the match, inside it and at its commit.
  for (int64_t room = 0; room <= (int64_t{48} << 10); room += 1024) {
    SCOPED_TRACE("room " + std::to_string(room));
    vfs_.SetRoom(room);
    const bool done = mgr_.AutoBindPhotos();
    vfs_.SetRoom(-1);
    if (done) {
      continue;
    }
    ++refused;
    EXPECT_EQ(LinksInMemory(Project()), before) << "nothing of the match stays in memory";
    EXPECT_EQ(clip->GetPoi(), nullptr);
    ASSERT_TRUE(Commit());
    EXPECT_EQ(LinksInStore(Project()), before) << "nor in the file";
    EXPECT_EQ(GetObjectStyle(hut), nullptr) << "the hut has no style of the match";
  }
  EXPECT_GT(refused, 0);
  // With room the match gives the hut the clip.
  ASSERT_TRUE(mgr_.AutoBindPhotos());
  EXPECT_EQ(clip->GetPoi(), hut);
}

std::vector<FileD*> FilesOf(krnPOI_C* poi) {
  PtrList files;
  poi->ListFiles(files, 0);
  std::vector<FileD*> out;
  for (auto* f : files.As<FileD>()) {
    out.push_back(f);
  }
  return out;
}

// The POI the file's live link in the store's file names, if that POI's row is live; 0 else.
int32_t LinkedPoiInStore(krnProject_C* project, const FileD* file) {
  krnSQLiteDB_C* db = project->GetLibrary()->GetDB()->GetConnection();
  bool row = false;
  const bool ok = db->Prepare(
                      u"SELECT FTag.fStartID FROM FTag JOIN POI ON POI.fID=FTag.fStartID WHERE FTag.fZero=0 "
                      u"AND POI.fZero=0 AND FTag.fEndID=" +
                      std::u16string(FormatWide(u"%d", file->GetId())) + u";") &&
                  db->Step(&row) && row;
  const int32_t id = ok ? db->ColumnInt(1) : 0;
  db->Finalize();
  return id;
}

// Two photos the program placed on one POI: the removal of the one refused, the other removed
// with room again: the POI stays under the first, in memory and in the file, and goes with it.
TEST_F(PhotoFullVolumeTest, APoiStaysWhileAPhotoStandsOnIt) {
  const double pos[2] = {46.5, 7.5};
  for (const char* name : {"a.jpg", "b.jpg"}) {
    testing::WritePhoto(ap_.p().dir() / name, kFullVolumeT0, pos);
  }
  CPhoto* a = mgr_.AddPhotoFile(ap_.p().dir().Wide("a.jpg"));
  CPhoto* b = mgr_.AddPhotoFile(ap_.p().dir().Wide("b.jpg"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(mgr_.AutoBindPhotos());
  krnPOI_C* poi = a->GetPoi();
  ASSERT_NE(poi, nullptr);
  ASSERT_EQ(b->GetPoi(), poi) << "the program placed both on one POI";
  ASSERT_EQ(FilesOf(poi).size(), 2u);
  ASSERT_TRUE(Commit());
  vfs_.SetRoom(0);
  EXPECT_FALSE(mgr_.RemovePhoto(a));
  vfs_.SetRoom(-1);
  EXPECT_EQ(FilesOf(poi).size(), 2u) << "the refused removal leaves both files on the POI";
  EXPECT_TRUE(mgr_.RemovePhoto(b));
  EXPECT_FALSE(poi->IsDeleted()) << "photo a still stands on the POI";
  EXPECT_EQ(a->GetPoi(), poi);
  EXPECT_EQ(FilesOf(poi), std::vector<FileD*>{a->GetFile()});
  ASSERT_TRUE(Commit());
  EXPECT_EQ(LinkedPoiInStore(Project(), a->GetFile()), poi->GetId()) << "in the file too";
  EXPECT_EQ(PoisInStore(Project()), PoisInMemory(Project()));
  EXPECT_TRUE(mgr_.RemovePhoto(a));
  EXPECT_TRUE(poi->IsDeleted()) << "the last photo takes its POI with it";
  EXPECT_EQ(PoisInStore(Project()), PoisInMemory(Project()));
}

// Removing a photo on a full volume: refused, the photo and its POI stay; with room it goes.
TEST_F(PhotoFullVolumeTest, RemovingAPhotoOnAFullVolume) {
  const double pos[2] = {46.5, 7.5};
  const std::filesystem::path path = ap_.p().dir() / "only.jpg";
  testing::WritePhoto(path, kFullVolumeT0, pos);
  CPhoto* photo = mgr_.AddPhotoFile(WidePath(path));
  ASSERT_NE(photo, nullptr);
  ASSERT_TRUE(mgr_.AutoBindPhotos());
  krnPOI_C* poi = photo->GetPoi();
  ASSERT_NE(poi, nullptr);
  ASSERT_TRUE(Commit());
  vfs_.SetRoom(0);
  EXPECT_FALSE(mgr_.RemovePhoto(photo));
  vfs_.SetRoom(-1);
  EXPECT_EQ(mgr_.GetPhotoCount(), 1);
  EXPECT_EQ(photo->GetPoi(), poi);
  EXPECT_FALSE(poi->IsDeleted());
  EXPECT_EQ(PoisInStore(Project()), PoisInMemory(Project()));
  EXPECT_EQ(FilesOf(poi), std::vector<FileD*>{photo->GetFile()}) << "the POI lists its photo again";
  EXPECT_EQ(LinkedPoiInStore(Project(), photo->GetFile()), poi->GetId());
  EXPECT_TRUE(mgr_.RemovePhoto(photo));
  EXPECT_EQ(mgr_.GetPhotoCount(), 0);
  EXPECT_TRUE(PoisInMemory(Project()).empty());
  EXPECT_EQ(PoisInStore(Project()), PoisInMemory(Project()));
}

}  // namespace
}  // namespace btd
