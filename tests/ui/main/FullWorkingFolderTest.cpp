// Read from file into a working folder that fills up part-way, swept over the whole import as SQLite
// tests itself: a volume under SQLite that refuses writes past a room (SQLITE_FULL, ENOSPC), a file
// size limit (RLIMIT_FSIZE with SIGXFSZ ignored: EFBIG) and, as root, a small tmpfs under the home.
// After every case the tracks read before are whole in the store, in memory and in the track grid;
// the read is either whole or said to have stopped with nothing of it added; and a following Save
// writes exactly the tracks that are there and says so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "store/ProjectMgr.h"
#include "store/ProjectTables.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiPrompter.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/WorkingFolderFixture.h"
#include "ui/main/WorkingFolderRoads.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

using testing::CountPoints;
using testing::CountTracksInGpx;
using testing::TrackPoints;
using testing::TracksInMemory;
using testing::TracksInStore;

using Road = testing::Road;

class FullWorkingFolderTest : public testing::WorkingFolderFixture<testing::RoadUser> {
 protected:
  void SetUp() override {
    WorkingFolderFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    root_.WriteFile("in/big.bin", BigDump());
    root_.WriteFile("in/big.nmea", BigNmea());
  }

  std::u16string Big(bool nmea) { return In(nmea ? "big.nmea" : "big.bin"); }

  // One case: the big file read with the room given, then the checks and a save. 1 when the read
  // was said to stop, 0 when it came in whole.
  int Case(Road road, bool nmea, int64_t room, const TrackPoints& whole) {
    SCOPED_TRACE("room " + std::to_string(room));
    krnProject_C* project = mgr_->project;
    const TrackPoints before = TracksInMemory(project);
    if (road != Road::kTmpfs) {
      EXPECT_FALSE(before.empty());
    }
    EXPECT_EQ(TracksInStore(project), before);
    const size_t messages = user_.messages.size();
    const Files files = WorkingFiles();
    Limit(road, room);
    ReadFile(Big(nmea));
    Lift();
    const bool stopped = user_.StoppedSince(messages);
    const TrackPoints after = TracksInMemory(project);
    EXPECT_EQ(TracksInStore(project), after) << "the store and the objects in memory agree";
    for (const auto& [id, points] : before) {
      auto it = after.find(id);
      EXPECT_TRUE(it != after.end() && it->second == points) << "track " << id << " read before is whole";
    }
    if (stopped) {
      EXPECT_EQ(after, before) << "nothing of a stopped read stays";
      RefusedLeftAllAsItWas(files, messages);
    } else {
      EXPECT_EQ(after.size(), before.size() + whole.size()) << "a read not said to stop is whole";
      EXPECT_EQ(CountPoints(after), CountPoints(before) + CountPoints(whole));
    }
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(after.size()));
    if (after.empty()) {
      return stopped ? 1 : 0;  // Save has nothing to offer
    }
    SaveIsHonest(after.size());
    return stopped ? 1 : 0;
  }

  // The tracks the big file gives with room to spare.
  TrackPoints Whole(bool nmea) {
    EXPECT_TRUE(Fresh());
    const TrackPoints before = TracksInMemory(mgr_->project);
    ReadFile(Big(nmea));
    TrackPoints made;
    for (const auto& [id, points] : TracksInMemory(mgr_->project)) {
      if (!before.count(id)) {
        made[id] = points;
      }
    }
    return made;
  }

  void Sweep(Road road, bool nmea) {
    const TrackPoints whole = Whole(nmea);
    ASSERT_FALSE(whole.empty());
    // What the whole read takes in the store, the sweep's span.
    ASSERT_TRUE(Fresh());
    const int64_t start = StoreSize();
    ReadFile(Big(nmea));
    ASSERT_TRUE(mgr_->project->GetLibrary()->GetDB()->BeginCommand());
    const int64_t span = StoreSize() - start;
    ASSERT_GT(span, 0);
    // From nothing to more than the read needs, in steps; the last with room to spare.
    constexpr int kSteps = 7;
    int stopped = 0;
    for (int step = 0; step <= kSteps + 1; ++step) {
      ASSERT_TRUE(Fresh());
      const int64_t room = step > kSteps ? 3 * span : span * step / kSteps + (step % 2) * 4096;
      stopped += Case(road, nmea, room, whole);
      if (HasFailure()) {
        return;
      }
    }
    EXPECT_GT(stopped, 0) << "the sweep reaches a full volume";
    EXPECT_LT(stopped, kSteps + 2) << "and room for the whole read";
  }

  // A following Save writes exactly the tracks that are there and says so.
  void SaveIsHonest(size_t tracks) {
    const std::string gpx = (root_ / "out/saved.gpx").string();
    const size_t beforeSave = SaveTo(gpx);
    EXPECT_EQ(user_.messages.size(), beforeSave + 1);
    EXPECT_EQ(user_.messages.back(), u"Successfully exported track(s)!");
    EXPECT_EQ(CountTracksInGpx(gpx), static_cast<int>(tracks));
  }

  // One command of the main window with the room given, after the small dump was read: it is done
  // whole or, said to have failed, leaves the tracks as they were, in the store, in memory and in
  // the grid. 1 when it failed.
  int EditCase(int64_t room, const std::function<void()>& edit, const std::u16string& failure,
               const std::function<void(const TrackPoints&, const TrackPoints&)>& whole) {
    SCOPED_TRACE("room " + std::to_string(room));
    krnProject_C* project = mgr_->project;
    const TrackPoints before = TracksInMemory(project);
    EXPECT_GE(before.size(), 2u);
    EXPECT_EQ(TracksInStore(project), before);
    const size_t messages = user_.messages.size();
    const Files files = WorkingFiles();
    vfs_.SetRoom(room);
    edit();
    vfs_.SetRoom(-1);
    const bool failed = user_.StoppedSince(messages, failure);
    const TrackPoints after = TracksInMemory(project);
    EXPECT_EQ(TracksInStore(project), after) << "the store and the objects in memory agree";
    if (failed) {
      EXPECT_EQ(after, before) << "a refused command leaves the tracks as they were";
      RefusedLeftAllAsItWas(files, messages);
    } else {
      whole(before, after);
    }
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(after.size()));
    for (const TrackGridRow& row : dlg_->TrackGrid()->Model()->Rows()) {
      EXPECT_TRUE(after.count(row.trackId)) << "grid row of track " << row.trackId;
    }
    SaveIsHonest(after.size());
    return failed ? 1 : 0;
  }
};

TEST_F(FullWorkingFolderTest, AFullVolumeSweptOverADump) {
  ASSERT_TRUE(vfs_.ok());
  Sweep(Road::kFullVolume, false);
}

TEST_F(FullWorkingFolderTest, AFullVolumeSweptOverAnNmeaLog) {
  ASSERT_TRUE(vfs_.ok());
  Sweep(Road::kFullVolume, true);
}

TEST_F(FullWorkingFolderTest, AFileSizeLimitSweptOverADump) { Sweep(Road::kFileSizeLimit, false); }

TEST_F(FullWorkingFolderTest, AFileSizeLimitSweptOverAnNmeaLog) { Sweep(Road::kFileSizeLimit, true); }

// A real small volume under the home, of the sizes that lost tracks: only root may mount one.
TEST_F(FullWorkingFolderTest, ASmallTmpfsUnderTheHome) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  const TrackPoints whole = Whole(false);
  OnSmallTmpfs({"100k", "1m", "2m", "2560k", "3m", "3584k", "4m", "5m", "6m", "7m", "7680k", "8m", "12m"},
               [&] { Case(Road::kTmpfs, false, 0, whole); });
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

// Merge Tracks of the small dump's tracks, every one ticked, swept from no room to room to spare.
TEST_F(FullWorkingFolderTest, AFullVolumeSweptOverAMerge) {
  ASSERT_TRUE(vfs_.ok());
  int failed = 0;
  for (const int64_t room : {0, 1024, 4096, 16384, 65536, 262144, 1 << 20, 1 << 24}) {
    ASSERT_TRUE(Fresh());
    failed += EditCase(
        room, [this] { dlg_->Button(1021)->click(); }, u"Failed to merge tracks!",
        [](const TrackPoints& before, const TrackPoints& after) {
          EXPECT_EQ(after.size(), 1u) << "a merge not said to fail is whole";
          EXPECT_EQ(CountPoints(after), CountPoints(before));
        });
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(failed, 0) << "the sweep reaches a full volume";
  EXPECT_LT(failed, 8) << "and room for the whole merge";
}

}  // namespace
}  // namespace btd
