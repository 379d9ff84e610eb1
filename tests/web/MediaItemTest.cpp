/*
 * Checks how a media item classifies its file by name, takes its time from the file, and finds a
 * place on a track for a moment of playback. With an active project, the item gets a file object
 * whose runtime data points back to the item, and the lookups by POI return such runtime objects.
 * Tests that need this therefore set up the project before the item; without one, the file object
 * is null. Times are unsigned counts of 100 ns ticks, with 0 meaning no time, while elapsed times
 * are signed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/NativePath.h"
#include "base/PtrList.h"
#include "store/FileD.h"
#include "store/krnProject_C.h"
#include "web/MediaItem.h"
#include "web/PhotoProject.h"

namespace btd {
namespace {

// The extension alone decides, since none of these files has to exist. A dot in a folder name does
// not count: dir.mov/x is no media file.
TEST(MediaItemTest, MediaKindsIgnoreCase) {
  struct Case {
    const char16_t* name;
    bool media;
    bool mp4;
  } cases[] = {{u"clip.MP4", true, true},     {u"clip.mp4", true, true},   {u"song.Wav", true, false},
               {u"show.dvr-ms", true, false}, {u"clip.mkv", false, false}, {u"noext", false, false},
               {u"photo.jpg", false, false},  {u"dir.mov/x", false, false}};
  for (const Case& c : cases) {
    MediaItem item(std::u16string(u"/nowhere/") + c.name, 0, 0, nullptr);
    // Copies six characters of the name for the message. The shortest name, noext, has five
    // letters plus its terminator, so a shorter one added to the table would be read past its end.
    EXPECT_EQ(item.IsMediaFile(), c.media) << std::string(c.name, c.name + 6);
    EXPECT_EQ(item.IsMp4(), c.mp4);
    EXPECT_EQ(item.GetFile(), nullptr);  // no active project
  }
}

TEST(MediaItemTest, MakesItsFileObjectAndTakesTheFileTime) {
  testing::ActivePhotoProject ap;
  ASSERT_TRUE(ap.ok());
  ap.p().dir().WriteFile("sound.wav", "RIFF");
  const std::u16string path = ap.p().dir().Wide("sound.wav");
  MediaItem item(path, 0, 0, nullptr);
  ASSERT_NE(item.GetFile(), nullptr);
  EXPECT_EQ(item.GetFile()->GetKind(), 7);
  EXPECT_EQ(std::u16string(item.GetFile()->GetDescription()), path);
  EXPECT_EQ(std::u16string(item.GetFile()->GetName()), u"sound.wav");
  // This back pointer leads from the stored file object to the live item.
  EXPECT_EQ(item.GetFile()->GetRuntimeData(), &item);
  GpsTime now;
  now.SetNow();
  // The file was written a moment ago, so its time must lie near now; the window leaves room for
  // clocks that differ slightly.
  EXPECT_GT(item.GetTime(), now.Ticks() - 600 * kTicksPerSecond);
  EXPECT_LE(item.GetTime(), now.Ticks() + 10 * kTicksPerSecond);
  // The time was at most 10 s ahead of now, so moving it back 60 s must put it before now.
  EXPECT_TRUE(item.ShiftTime(-kTicksPerMinute));
  EXPECT_LT(item.GetTime(), now.Ticks());
  MediaItem missing(ap.p().dir().Wide("gone.avi"), 0, 0, nullptr);
  EXPECT_EQ(missing.GetTime(), 0u);
}

// A file modified 10^12 s after 1970: seconds times 10^7 ticks overflows a signed 64-bit number, so the
// item has no time. ext4 clamps such a time to the year 2446; tmpfs keeps it.
TEST(MediaItemTest, AFileTimeNoStampCanHoldIsNoTime) {
  // In ticks this is 10^19, above the signed 64-bit limit of about 9.22 * 10^18.
  constexpr time_t kFarAhead = 1000000000000;
  std::vector<std::filesystem::path> folders;
  if (std::filesystem::is_directory("/dev/shm")) {
    folders.push_back("/dev/shm");
  }
  folders.push_back(std::filesystem::temp_directory_path());
  for (const std::filesystem::path& base : folders) {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and tmpl then
    // holds the real folder name.
    std::string tmpl = (base / "btd-media-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      continue;
    }
    const std::filesystem::path dir = tmpl;
    const std::filesystem::path file = dir / "clip.mp4";
    std::ofstream(file) << "ftyp";
    const struct timespec times[2] = {{kFarAhead, 0}, {kFarAhead, 0}};
    struct stat st {};
    // Setting the time can succeed and still store a clamped value, so it is read back and
    // compared before the result counts.
    const bool kept = ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0 && ::stat(file.c_str(), &st) == 0 &&
                      st.st_mtim.tv_sec == kFarAhead;
    const MediaItem item(WidePath(file), 0, 0, nullptr);
    std::error_code ec;
    // Removed before the checks and the early return, so the folder is cleaned up on either path.
    // The error code overload does not throw if removal fails.
    std::filesystem::remove_all(dir, ec);
    if (kept) {
      EXPECT_TRUE(item.IsMediaFile());
      EXPECT_EQ(item.GetTime(), 0u);
      return;
    }
  }
  GTEST_SKIP() << "no file system here keeps a file time of 10^12 s";
}

TEST(MediaItemTest, FindsTheRuntimeObjectsOfAPoi) {
  testing::ActivePhotoProject ap;
  ASSERT_TRUE(ap.ok());
  krnPOI_C* poi = CreatePOI(ap.project(), u"Spot", ap.p().PoiType(), GridPoint(), GeoPoint(8, 47, 0), nullptr, false);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(FindMediaOfPoi(poi), nullptr);
  EXPECT_EQ(FindPhotoOfPoi(poi), nullptr);
  MediaItem item(ap.p().dir().Wide("film.avi"), 0, 0, nullptr);
  item.SetPoi(poi);
  EXPECT_EQ(FindMediaOfPoi(poi), &item);
  EXPECT_EQ(FindPhotoOfPoi(poi), nullptr);  // kind 7 is no photo
  FileD* photoFile = CreatePhotoFile(ap.project(), u"p.jpg", u"/x/p.jpg", 5, nullptr, poi);
  // The test compares just the address, so a plain int can stand for the photo object.
  int marker = 0;
  photoFile->SetRuntimeData(&marker);
  EXPECT_EQ(static_cast<void*>(FindPhotoOfPoi(poi)), &marker);
  item.SetPoi(nullptr);
  // The photo file is still attached to the POI here, so this also shows that a photo is not taken
  // for media.
  EXPECT_EQ(FindMediaOfPoi(poi), nullptr);
  EXPECT_EQ(FindPhotoOfPoi(nullptr), nullptr);
}

// Elapsed time counts from the bound waypoint, and without one there is no position even at 0. At
// 15 s the item is halfway through the second leg, so longitude is midway between 8.0 and 8.2. The
// last two points share the time of 20 s, and 21 s lies past the end, which gives false.
TEST(MediaItemTest, PositionAlongTheTrack) {
  testing::ActivePhotoProject ap;
  ASSERT_TRUE(ap.ok());
  const int64_t t0 = 1600000000;
  krnLine_C* line = ap.p().AddTrack(
      u"T", {{8.0, 47.0, 400, t0}, {8.0, 47.1, 400, t0 + 10}, {8.2, 47.1, 400, t0 + 20}, {8.3, 47.1, 400, t0 + 20}});
  ASSERT_NE(line, nullptr);
  MediaItem item(ap.p().dir().Wide("film.avi"), 0, 0, nullptr);
  double lat = 0, lon = 0;
  EXPECT_FALSE(item.GetPositionAt(0, &lat, &lon));
  item.SetBoundWaypoint(testing::OpenProject::PointAt(line, 0));
  ASSERT_TRUE(item.GetPositionAt(0, &lat, &lon));
  EXPECT_DOUBLE_EQ(lat, 47.0);
  EXPECT_DOUBLE_EQ(lon, 8.0);
  // 2.5 s after the start: a quarter of the way to the second point.
  ASSERT_TRUE(item.GetPositionAt(25000000, &lat, &lon));
  EXPECT_NEAR(lat, 47.025, 1e-9);
  EXPECT_NEAR(lon, 8.0, 1e-9);
  ASSERT_TRUE(item.GetPositionAt(150000000, &lat, &lon));
  EXPECT_NEAR(lon, 8.1, 1e-9);
  EXPECT_FALSE(item.GetPositionAt(210000000, &lat, &lon));
}

// Point times span the whole unsigned tick range and the elapsed time the whole signed one: a track
// from 2020 to a point 2^64 - 1 ticks after 1601, asked at both ends of the elapsed range.
TEST(MediaItemTest, PositionAtTheEndsOfTheTickRange) {
  testing::ActivePhotoProject ap;
  ASSERT_TRUE(ap.ok());
  krnLine_C* line = CreateLine(ap.project(), u"T", ap.p().LineType(), nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  GpsTime start;
  start.SetFromTime64(1600000000, 0);
  // Both halves with all bits set make the largest tick count, 2^64 - 1.
  const GpsTime last(0xFFFFFFFFu, 0xFFFFFFFFu);
  for (const auto& [t, lat] : {std::pair{start, 47.0}, std::pair{last, 48.0}}) {
    ASSERT_NE(CreateWaypointWithLog(ap.project(), line, GridPoint(), GeoPoint(8.0, lat, 400), nullptr, t.high, t.low, 0,
                                    nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0),
              nullptr);
  }
  line->Generalize(0);
  MediaItem item(ap.p().dir().Wide("film.avi"), 0, 0, nullptr);
  item.SetBoundWaypoint(testing::OpenProject::PointAt(line, 0));
  double lat = 0, lon = 0;
  // One second in: still all but at the start, on the way to the far point.
  ASSERT_TRUE(item.GetPositionAt(static_cast<int64_t>(kTicksPerSecond), &lat, &lon));
  EXPECT_NEAR(lat, 47.0, 1e-9);
  EXPECT_NEAR(lon, 8.0, 1e-9);
  // About 9.22 * 10^18 of the 1.83 * 10^19 ticks between the points have passed, so the latitude
  // should be near 47.5. A sum or difference forced into signed 64 bits would not fit here.
  ASSERT_TRUE(item.GetPositionAt(INT64_MAX, &lat, &lon));
  EXPECT_GT(lat, 47.0);
  EXPECT_LT(lat, 48.0);
  // Cleared so that the next check proves the call wrote the value. A moment before the start
  // gives the first point, not a failure.
  lat = 0;
  ASSERT_TRUE(item.GetPositionAt(INT64_MIN, &lat, &lon));
  EXPECT_DOUBLE_EQ(lat, 47.0);
}

// The offset is in minutes and can change the date: 00:30:15 on 1 January less 60 minutes is
// 23:30:15 on 31 December of the year before. An item without a time gives an empty date text.
TEST(MediaItemTest, TextsOfTheTimeFollowTheDisplayOffset) {
  MediaItem item(u"/nowhere/x.wav", 0, 60, nullptr);
  EXPECT_EQ(item.GetLocalDateText(), u"");
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(2020, 1, 1, 0, 30, 15), 0);
  EXPECT_EQ(PhotoDateText(t.Ticks(), -60), u"2019/12/31");
  EXPECT_EQ(PhotoTimeText(t.Ticks(), -60), u"23:30:15");
  EXPECT_EQ(PhotoTimeText(t.Ticks(), 0), u"00:30:15");
}

}  // namespace
}  // namespace btd
