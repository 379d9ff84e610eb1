#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "store/FileD.h"
#include "store/ProjectListener.h"
#include "store/krnPOI_C.h"
#include "web/CPhotoManager.h"
#include "web/ExifProperties.h"
#include "web/PhotoPoiValues.h"
#include "web/PhotoProject.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

using testing::WritePhoto;

constexpr int64_t kManagerT0 = 1600000000;  // the track's first point, Unix seconds

struct EventLog {
  std::vector<std::pair<int, int>> kinds;  // (kind, id) of event 12
  int sender = -1;
  static void Listen(int senderId, int code, void* payload, void* user) {
    auto* self = static_cast<EventLog*>(user);
    if (code == PEV_OBJECTS_CHANGED) {
      auto* p = static_cast<ObjectsChangedPayload*>(payload);
      self->kinds.emplace_back(p->kind, p->id);
      self->sender = senderId;
    }
  }
};

class PhotoManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ap_.ok()); }
  std::filesystem::path At(const std::string& name) { return ap_.p().dir() / name; }
  CPhoto* Add(const std::string& name, int64_t unixSeconds, const double* latLon = nullptr) {
    WritePhoto(At(name), unixSeconds, latLon);
    return mgr_.AddPhotoFile(WidePath(At(name)));
  }
  static void AskForBinding() {
    ObjectsChangedPayload payload{1, 0, nullptr};
    NotifyProjectListeners(0, PEV_OBJECTS_CHANGED, &payload);
  }
  int CountPois() {
    PtrList all;
    return ap_.project()->ListPOIs(all, nullptr, GeoBox());
  }

  testing::ActivePhotoProject ap_;
  CPhotoManager mgr_;
};

TEST_F(PhotoManagerTest, BindsByTimeWithinTheTolerance) {
  // Points at 0, 30 and 60 minutes; a second point at 0 minutes does not enter the table.
  krnLine_C* line = ap_.p().AddTrack(u"Walk", {{8.00, 47.0, 400, kManagerT0},
                                               {8.50, 47.5, 410, kManagerT0},
                                               {8.01, 47.0, 420, kManagerT0 + 1800},
                                               {8.02, 47.0, 430, kManagerT0 + 3600}});
  ASSERT_NE(line, nullptr);
  krnWayPoint_C* p0 = testing::OpenProject::PointAt(line, 0);
  krnWayPoint_C* p1 = testing::OpenProject::PointAt(line, 2);
  krnWayPoint_C* p2 = testing::OpenProject::PointAt(line, 3);
  struct Case {
    const char* name;
    int64_t minutes;  // from the first point
    krnWayPoint_C* expected;
  } cases[] = {
      {"m-121.jpg", -121, nullptr},  // before the start, out of tolerance
      {"m-90.jpg", -90, p0},         // before the start: the first point
      {"m0.jpg", 1, p0},             // just after the doubled first time: its first point
      {"exact.jpg", 30, p1},         // exactly at a point: that point, not the one before
      {"between.jpg", 55, p1},       // between: the earlier point, though the later is nearer
      {"p+90.jpg", 60 + 90, p2},     // after the end: the last point, not the one before it
      {"p+121.jpg", 60 + 121, nullptr},
  };
  std::vector<CPhoto*> photos;
  for (const Case& c : cases) {
    photos.push_back(Add(c.name, kManagerT0 + c.minutes * 60));
    ASSERT_NE(photos.back(), nullptr) << c.name;
  }
  AskForBinding();
  for (size_t i = 0; i < photos.size(); ++i) {
    EXPECT_EQ(photos[i]->GetBoundWaypoint(), cases[i].expected) << cases[i].name;
    EXPECT_EQ(photos[i]->GetPoi() != nullptr, cases[i].expected != nullptr) << cases[i].name;
  }
  // The bound photos sit on their points' POIs: one POI per point (merged), auto-bound, with the
  // point's time and a view point on the line.
  EXPECT_EQ(CountPois(), 3);
  krnPOI_C* poi = photos[3]->GetPoi();
  ASSERT_NE(poi, nullptr);
  EXPECT_TRUE(IsAutoBoundPoi(poi));
  EXPECT_FALSE(IsManualBoundPoi(poi));
  EXPECT_EQ(std::u16string(poi->GetName()), u"exact.jpg");
  EXPECT_DOUBLE_EQ(poi->GetRealLong(), 8.01);
  EXPECT_EQ(poi->GetFirstViewPointLineId(), line->GetId());
  uint32_t h = 0, l = 0;
  ASSERT_TRUE(poi->GetTime(&h, &l));
  EXPECT_EQ(GpsTime(h, l).Ticks(), testing::OpenProject::TimeOf(kManagerT0 + 1800, 0).Ticks());
  EXPECT_EQ(photos[4]->GetPoi(), poi);  // "between" joined the same point's POI
  double lat = 0, lon = 0, alt = 0;
  ASSERT_TRUE(photos[5]->GetPosition(&lat, &lon, &alt));
  EXPECT_DOUBLE_EQ(lon, 8.02);
  EXPECT_DOUBLE_EQ(alt, 430);
  EXPECT_TRUE(photos[5]->IsGpsDirty());
  EXPECT_EQ(FindPhotoOfPoi(poi), photos[3]);
  std::vector<CPhoto*> onPoi;
  EXPECT_EQ(mgr_.CollectPhotosOfPoi(poi, onPoi), 2);
  // A second binding replaces the POIs it made instead of piling new ones up.
  AskForBinding();
  EXPECT_EQ(CountPois(), 3);
  EXPECT_EQ(photos[4]->GetBoundWaypoint(), p1);
}

TEST_F(PhotoManagerTest, TimeOffsetMovesPhotosOntoTheTrack) {
  krnLine_C* line = ap_.p().AddTrack(u"Walk", {{8.0, 47.0, 400, kManagerT0}, {8.1, 47.0, 400, kManagerT0 + 3600}});
  CPhoto* photo = Add("late.jpg", kManagerT0 + 3600 + 200 * 60);  // camera clock 200 minutes ahead
  ASSERT_NE(photo, nullptr);
  mgr_.AutoBindPhotos();
  EXPECT_EQ(photo->GetBoundWaypoint(), nullptr);
  mgr_.SetTimeOffset(-200);
  mgr_.AutoBindPhotos();
  EXPECT_EQ(photo->GetBoundWaypoint(), testing::OpenProject::PointAt(line, 1));
}

TEST_F(PhotoManagerTest, PhotosMergeIntoAPoiCloserThanFiftyMetres) {
  const double kmPerDegree = GreatCircleDistanceKm(8.0, 47.0, 8.0, 48.0);
  struct Case {
    double metres;
    int pois;
  } cases[] = {{49, 1}, {51, 2}};
  for (const Case& c : cases) {
    mgr_.Clear();
    PtrList old;
    ap_.project()->ListPOIs(old, nullptr, GeoBox());
    for (krnPOI_C* poi : old.As<krnPOI_C>()) {
      poi->Delete();
    }
    const double a[2] = {47.0, 8.0};
    const double b[2] = {47.0 + c.metres / 1000.0 / kmPerDegree, 8.0};
    ASSERT_NEAR(GreatCircleDistanceKm(a[1], a[0], b[1], b[0]) * 1000, c.metres, 0.01);
    CPhoto* first = Add("a" + std::to_string(c.pois) + ".jpg", kManagerT0, a);
    CPhoto* second = Add("b" + std::to_string(c.pois) + ".jpg", kManagerT0 + 60, b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(first->HasGps());
    mgr_.AutoBindPhotos();  // no track: each photo goes where its own GPS says
    EXPECT_EQ(CountPois(), c.pois) << c.metres;
    EXPECT_EQ(first->GetPoi() == second->GetPoi(), c.pois == 1) << c.metres;
    EXPECT_FALSE(first->IsGpsDirty());
  }
}

TEST_F(PhotoManagerTest, RemovingTheLastPhotoOfAnAutoPoiDeletesItAndSaysSo) {
  EventLog log;
  const int id = RegisterProjectListener(&EventLog::Listen, &log);
  const double pos[2] = {46.5, 7.5};
  CPhoto* photo = Add("only.jpg", kManagerT0, pos);
  CPhoto* other = Add("other.jpg", kManagerT0 + 5, pos);
  ASSERT_NE(photo, nullptr);
  mgr_.AutoBindPhotos();
  krnPOI_C* poi = photo->GetPoi();
  ASSERT_NE(poi, nullptr);
  ASSERT_EQ(other->GetPoi(), poi);
  const int poiId = poi->GetId();
  log.kinds.clear();
  mgr_.RemovePhoto(other);
  EXPECT_TRUE(log.kinds.empty());  // the POI still has a photo
  EXPECT_EQ(CountPois(), 1);
  mgr_.RemovePhoto(photo);
  ASSERT_EQ(log.kinds.size(), 1u);
  EXPECT_EQ(log.kinds[0], std::make_pair(4, poiId));
  EXPECT_EQ(log.sender, mgr_.GetListenerId());
  EXPECT_EQ(CountPois(), 0);
  EXPECT_EQ(mgr_.GetPhotoCount(), 0);
  EXPECT_EQ(mgr_.FindPhotoByPath(WidePath(At("only.jpg"))), nullptr);
  PtrList files;
  EXPECT_EQ(ap_.project()->ListFiles(files, 5), 0);
  UnregisterProjectListener(id);
}

TEST_F(PhotoManagerTest, HandPlacedPoiSurvivesBinding) {
  krnPOI_C* mine =
      CreatePOI(ap_.project(), u"Hut", GetPlaceMarkType(), GridPoint(), GeoPoint(9, 46, 0), nullptr, false);
  ASSERT_NE(mine, nullptr);
  MarkPoiAutoBound(mine);
  CPhoto* photo = Add("hut.jpg", kManagerT0);
  ASSERT_NE(photo, nullptr);
  photo->SetPoi(mine, true);
  EXPECT_TRUE(IsManualBoundPoi(mine));
  mgr_.AutoBindPhotos();
  EXPECT_EQ(photo->GetPoi(), mine);
  EXPECT_EQ(CountPois(), 1);
  std::vector<CPhoto*> onPoi;
  EXPECT_EQ(mgr_.CollectPhotosOfPoi(mine, onPoi), 1);
}

TEST_F(PhotoManagerTest, AutoPoiTextsPassToItsPhotoOnRebinding) {
  const double pos[2] = {46.5, 7.5};
  CPhoto* photo = Add("named.jpg", kManagerT0, pos);
  mgr_.AutoBindPhotos();
  krnPOI_C* poi = photo->GetPoi();
  ASSERT_NE(poi, nullptr);
  poi->SetName(u"Renamed by the user");
  mgr_.AutoBindPhotos();
  ASSERT_NE(photo->GetPoi(), nullptr);
  EXPECT_EQ(std::u16string(photo->GetPoi()->GetName()), u"Renamed by the user");
  EXPECT_EQ(CountPois(), 1);
}

TEST_F(PhotoManagerTest, FolderScanListsAndExportsPhotosAndMedia) {
  ap_.p().dir().MakeDir("shots/sub");
  WritePhoto(At("shots/b.jpg"), kManagerT0 + 100);
  WritePhoto(At("shots/a.jpg"), kManagerT0 + 200);
  WritePhoto(At("shots/sub/c.jpg"), kManagerT0 + 50);
  ap_.p().dir().WriteFile("shots/voice.WAV", "RIFF");
  ap_.p().dir().WriteFile("shots/notes.txt", "text");
  struct Seen {
    std::vector<std::u16string> texts;
    int stopAt = -1;
    static bool Fn(int, const char16_t* text, void* data) {
      auto* s = static_cast<Seen*>(data);
      s->texts.emplace_back(text);
      return static_cast<int>(s->texts.size()) != s->stopAt;
    }
  } seen;
  ASSERT_TRUE(mgr_.LoadPhotoFolder(WidePath(At("shots")), true, &Seen::Fn, &seen));
  EXPECT_EQ(mgr_.GetPhotoCount(), 3);
  EXPECT_EQ(mgr_.GetMediaCount(), 1);
  ASSERT_FALSE(seen.texts.empty());
  EXPECT_EQ(seen.texts[0], u"0 " + WidePath(At("shots/a.jpg")));
  // Sorted by time: c, b, a.
  std::vector<CPhoto*> list = mgr_.GetPhotoList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->GetFileName(), u"c.jpg");
  EXPECT_EQ(list[2]->GetFileName(), u"a.jpg");
  EXPECT_EQ(mgr_.GetCurrentPhoto(), list[0]);
  EXPECT_EQ(mgr_.AddPhotoFile(WidePath(At("shots/a.jpg"))), list[2]);  // known path
  EXPECT_EQ(mgr_.GetPhotoCount(), 3);
  std::vector<std::u16string> models;
  EXPECT_EQ(mgr_.ListCameraModels(models), 1);  // all even seconds: "Cam 0"
  // Thumbnails in the manager's own private folder.
  std::u16string name;
  MakePhotoFileName(list[0], &name, u"p");
  EXPECT_TRUE(std::filesystem::exists(FsPath(mgr_.GetTempFolder() + name)));
  struct stat st {};
  ASSERT_EQ(::stat(NativePath(mgr_.GetTempFolder()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Page files.
  ap_.p().dir().MakeDir("page");
  seen.texts.clear();
  ASSERT_TRUE(mgr_.ExportPhotoFiles(WidePath(At("page")), 480, list, &Seen::Fn, &seen, true, 160));
  ASSERT_EQ(seen.texts.size(), 3u);
  EXPECT_EQ(seen.texts[0], u"Preparing c.jpg");
  for (CPhoto* p : list) {
    MakePhotoFileName(p, &name, u"p");
    EXPECT_TRUE(std::filesystem::exists(FsPath(WidePath(At("page")) + u"/" + name)));
    MakePhotoFileName(p, &name, u"t");
    EXPECT_TRUE(std::filesystem::exists(FsPath(WidePath(At("page")) + u"/" + name)));
  }
  seen.texts.clear();
  seen.stopAt = 2;
  EXPECT_FALSE(mgr_.ExportPhotoFiles(WidePath(At("page")), 480, list, &Seen::Fn, &seen, false, 0));
  // The project keeps them: a rebuild from the project finds all, and drops the one whose file went.
  std::filesystem::remove(At("shots/b.jpg"));
  mgr_.LoadFromProject();
  EXPECT_EQ(mgr_.GetPhotoCount(), 2);
  EXPECT_EQ(mgr_.GetMediaCount(), 1);
  PtrList files;
  EXPECT_EQ(ap_.project()->ListFiles(files, 5), 2);
}

TEST_F(PhotoManagerTest, PagePoisComeFromPhotosThenTheProject) {
  const double pos[2] = {46.5, 7.5};
  CPhoto* photo = Add("page.jpg", kManagerT0, pos);
  mgr_.AutoBindPhotos();
  krnPOI_C* own = CreatePOI(ap_.project(), u"Mine", GetPlaceMarkType(), GridPoint(), GeoPoint(1, 2, 0), nullptr, false);
  PtrList pois;
  EXPECT_EQ(mgr_.CollectPhotosForPage(mgr_.GetPhotoList(), pois), 2);
  EXPECT_EQ(pois.GetHead(), photo->GetPoi());
  EXPECT_EQ(pois.GetTail(), own);
  PtrList none;
  EXPECT_EQ(mgr_.CollectPhotosForPage({}, none), 1);  // the auto-bound POI comes only with its photo
}

TEST_F(PhotoManagerTest, TimeShiftOfAllPhotosAndMedia) {
  CPhoto* photo = Add("shift.jpg", kManagerT0);
  ap_.p().dir().WriteFile("clip.avi", "RIFF");
  MediaItem* clip = mgr_.AddMediaFile(WidePath(At("clip.avi")));
  ASSERT_NE(clip, nullptr);
  const uint64_t clipTime = clip->GetTime();
  ASSERT_TRUE(mgr_.ShiftAllTimes(false, 1, 2, 3, 4, nullptr, nullptr));
  const uint64_t shift = 1 * 864000000000ULL + 2 * 36000000000ULL + 3 * 600000000ULL + 4 * 10000000ULL;
  EXPECT_EQ(photo->GetTime(), testing::OpenProject::TimeOf(kManagerT0, 0).Ticks() - shift);
  EXPECT_EQ(clip->GetTime(), clipTime - shift);
  CPhoto reread(WidePath(At("shift.jpg")), 0, 0, nullptr);
  EXPECT_EQ(reread.GetTime(), photo->GetTime());
}

}  // namespace
}  // namespace btd
