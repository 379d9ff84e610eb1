// The other roads that write the working folder, each into a working folder that fills up part-way
// (the volume under SQLite refusing growth past a room, a file size limit, as root a small tmpfs):
// Read from device of a serial logger's long log after a small read, the track selections with
// tracks unticked or cancelled while the volume fills, and a drive logger's session read. After every
// case the store holds what memory holds, track by track and POI by POI; the tracks read before are
// whole; the command is whole or said to have stopped with nothing of it added; the grids show what
// is there, a following Save writes it and says so, and the next read works once there is room.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/ExternalTool.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "log/MsdBinRecord.h"
#include "platform/SysfsTtyList.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectMgr.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnObjTable_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiPrompter.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/grids/CSelectTrackDlg.h"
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
using testing::ExpectSameTracks;
using testing::PoisInMemory;
using testing::PoisInStore;
using testing::ReadAll;
using testing::RoadUser;
using testing::TrackPoints;
using testing::TracksInMemory;
using testing::TracksInStore;

using FolderRoad = testing::Road;

class FullWorkingFolderRoadsTest : public testing::WorkingFolderRoadsFixture {
 protected:
  // The checks after a command: the store and memory agree, track by track and POI by POI; the
  // tracks of before are whole; the command is whole (the tracks whole says it adds) or said to have
  // stopped and then left nothing; the grid shows the tracks, Save writes them and says so. 1 when
  // the command was said to stop.
  int Check(const Before& was, const std::function<void(const TrackPoints&)>& whole) {
    krnProject_C* project = mgr_->project;
    const TrackPoints& before = was.tracks;
    const bool stopped = user_.StoppedSince(was.messages);
    const TrackPoints after = TracksInMemory(project);
    EXPECT_EQ(TracksInStore(project), after) << "the store and the objects in memory agree";
    EXPECT_EQ(PoisInStore(project), PoisInMemory(project)) << "and so do their POIs";
    if (stopped) {
      EXPECT_EQ(PoisInMemory(project), was.pois) << "a stopped command leaves no POI of its own";
    }
    for (const auto& [id, points] : before) {
      auto it = after.find(id);
      EXPECT_TRUE(it != after.end() && it->second == points) << "track " << id << " read before is whole";
    }
    if (stopped) {
      EXPECT_EQ(after, before) << "nothing of a stopped command stays";
      RefusedLeftAllAsItWas(was.files, was.messages);
    } else {
      TrackPoints made;
      for (const auto& [id, points] : after) {
        if (!before.count(id)) {
          made[id] = points;
        }
      }
      whole(made);
    }
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(after.size()));
    for (const TrackGridRow& row : dlg_->TrackGrid()->Model()->Rows()) {
      EXPECT_TRUE(after.count(row.trackId)) << "grid row of track " << row.trackId;
    }
    if (!after.empty()) {
      SaveIsHonest(after.size());
    }
    return stopped ? 1 : 0;
  }

  void SaveIsHonest(size_t tracks) {
    const std::string gpx = (root_ / "out/saved.gpx").string();
    const size_t beforeSave = SaveTo(gpx);
    ASSERT_EQ(user_.messages.size(), beforeSave + 1);
    EXPECT_EQ(user_.messages.back(), u"Successfully exported track(s)!");
    EXPECT_EQ(CountTracksInGpx(gpx), static_cast<int>(tracks));
  }

  // With room back, the next read works: the small dump's tracks come in whole beside the others.
  void NextReadWorks() {
    SCOPED_TRACE("the next read");
    const Before was = Now();
    user_.selection = nullptr;
    ReadFile(Utf8ToUtf16(small_));
    EXPECT_FALSE(user_.StoppedSince(was.messages));
    Check(was, [&](const TrackPoints& made) { ExpectSameTracks(made, smallTracks_); });
  }
  // Merge Tracks of every track then: no row of a track dropped before comes back into the merge.
  void MergeIsWhole() {
    SCOPED_TRACE("a merge");
    const Before was = Now();
    dlg_->Button(1021)->click();
    const TrackPoints after = TracksInMemory(mgr_->project);
    EXPECT_EQ(TracksInStore(mgr_->project), after) << "no orphan points";
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(CountPoints(after), CountPoints(was.tracks));
  }

  // Read from device on the test volume with the room given, into a fresh project: the read is whole
  // (the tracks whole) or counted in stopped; then the next read works.
  void DeviceCase(int64_t room, const TrackPoints& whole, int* stopped) {
    ASSERT_TRUE(Fresh());
    const Before was = Now();
    Limit(FolderRoad::kFullVolume, room);
    ReadFromDevice();
    Lift();
    const int said = Check(was, [&](const TrackPoints& made) { ExpectSameTracks(made, whole); });
    *stopped += said;
    if (said == 0) {
      BinOfTracksBeforeIsTheSmallDump(was.tracks.size());
    }
    NextReadWorks();
  }

  // Save as BIN of the tracks read before (the first rows: the small dump's) writes the bytes read,
  // whatever came after them.
  void BinOfTracksBeforeIsTheSmallDump(size_t before) {
    const std::string bin = (root_ / "out/before.bin").string();
    user_.selection = [before](CSelectTrackDlg& dlg) {
      for (int r = static_cast<int>(before); r < dlg.Grid()->RowCount(); ++r) {
        dlg.Grid()->SetRowChecked(r, false);
      }
      return IDOK;
    };
    const size_t beforeSave = SaveTo(bin);
    user_.selection = nullptr;
    ASSERT_EQ(user_.messages.size(), beforeSave + 1);
    EXPECT_EQ(user_.messages.back(), u"Successfully exported track(s)!");
    EXPECT_TRUE(ReadAll(bin) == ReadAll(small_)) << "the tracks read before keep their BIN";
  }

  // The tracks the small dump gives, with their points, in a project of their own.
  void LearnSmall() {
    ASSERT_TRUE(Fresh());
    smallTracks_ = TracksInMemory(mgr_->project);
    ASSERT_EQ(smallTracks_.size(), 3u);
  }

  // A log of copies of the small dump end to end. The emulated logger paces its answers as a real
  // one does (4 MiB, 64 copies, take about a minute), so the cases read 8 copies: 512 KiB, 24 tracks.
  static constexpr int kCopies = 8;
  std::vector<uint8_t> BigLog() const {
    const std::string one = ReadAll(small_);
    std::vector<uint8_t> big;
    for (int i = 0; i < kCopies; ++i) {
      big.insert(big.end(), one.begin(), one.end());
    }
    return big;
  }
};

// Read from device of a long log after a small read, swept from no room to room to spare.
TEST_F(FullWorkingFolderRoadsTest, AFullVolumeSweptOverADownload) {
  ASSERT_TRUE(vfs_.ok());
  LearnSmall();
  PlugLogger(BigLog(), 817 * kCopies);
  ASSERT_TRUE(Fresh());
  const Before first = Now();
  const int64_t start = StoreSize();
  ReadFromDevice();
  ASSERT_TRUE(mgr_->project->GetLibrary()->GetDB()->BeginCommand());
  const int64_t span = StoreSize() - start;
  TrackPoints whole;
  for (const auto& [id, points] : TracksInMemory(mgr_->project)) {
    if (!first.tracks.count(id)) {
      whole[id] = points;
    }
  }
  ASSERT_GE(whole.size(), static_cast<size_t>(3 * kCopies));
  ASSERT_GT(span, 0);
  int stopped = 0;
  for (const int64_t room : {int64_t{0}, span / 2, 3 * span}) {
    SCOPED_TRACE("room " + std::to_string(room));
    DeviceCase(room, whole, &stopped);
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(stopped, 0) << "the sweep reaches a full volume";
  EXPECT_LT(stopped, 3) << "and room for the whole download";
}

// The volume fills while the download's track selection is open: the tracks unticked there, or all
// of them on Cancel, go in the same command as the download; a file size limit does the same.
TEST_F(FullWorkingFolderRoadsTest, ADownloadsSelectionMeetsAFullVolume) {
  ASSERT_TRUE(vfs_.ok());
  LearnSmall();
  PlugLogger(BigLog(), 817 * kCopies);
  struct Case {
    FolderRoad road;
    int64_t room;
    bool cancel;
  } cases[] = {{FolderRoad::kFullVolume, 0, false}, {FolderRoad::kFileSizeLimit, 0, true}};
  int stopped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("room " + std::to_string(c.room) + (c.cancel ? ", cancelled" : ", two unticked"));
    ASSERT_TRUE(Fresh());
    const Before was = Now();
    size_t offered = 0;
    user_.selection = [&](CSelectTrackDlg& dlg) {
      offered = static_cast<size_t>(dlg.Grid()->RowCount());
      dlg.Grid()->SetRowChecked(1, false);
      dlg.Grid()->SetRowChecked(5, false);
      Limit(c.road, c.room);
      return c.cancel ? IDCANCEL : IDOK;
    };
    ReadFromDevice();
    user_.selection = nullptr;
    Lift();
    EXPECT_GE(offered, static_cast<size_t>(3 * kCopies));
    stopped += Check(was, [&](const TrackPoints& made) {
      EXPECT_EQ(made.size(), c.cancel ? 0u : offered - 2) << "the ticked tracks, whole";
    });
    NextReadWorks();
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GE(stopped, 1) << "the full volume stops the command";
}

// Read from file of a dump, its selection open while the volume fills: tracks unticked or all
// cancelled, swept over the room the dropping and the commit need.
TEST_F(FullWorkingFolderRoadsTest, ADumpsSelectionMeetsAFullVolume) {
  ASSERT_TRUE(vfs_.ok());
  LearnSmall();
  int stopped = 0;
  int cases = 0;
  for (const bool cancel : {false, true}) {
    for (const int64_t room : {0, 1024, 4096, 16384, 65536, 1 << 22}) {
      SCOPED_TRACE("room " + std::to_string(room) + (cancel ? ", cancelled" : ", one unticked"));
      ASSERT_TRUE(Fresh());
      const Before was = Now();
      user_.selection = [&](CSelectTrackDlg& dlg) {
        dlg.Grid()->SetRowChecked(1, false);
        vfs_.SetRoom(room);
        return cancel ? IDCANCEL : IDOK;
      };
      ReadFile(Utf8ToUtf16(small_));
      user_.selection = nullptr;
      Lift();
      ++cases;
      stopped += Check(was, [&](const TrackPoints& made) {
        // The rows follow the tracks: the first and the third are kept.
        std::vector<int> points;
        for (const auto& [id, n] : smallTracks_) {
          points.push_back(n);
        }
        const TrackPoints expected = cancel ? TrackPoints() : TrackPoints{{1, points[0]}, {3, points[2]}};
        ExpectSameTracks(made, expected);
      });
      NextReadWorks();
      MergeIsWhole();
      if (HasFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(stopped, 0) << "the sweep reaches a full volume";
  EXPECT_LT(stopped, cases) << "and room for the whole read";
}

// A drive logger's session read of two files with button presses, swept from no room to room to
// spare, and once with the volume filling while its selection is open.
TEST_F(FullWorkingFolderRoadsTest, AFullVolumeSweptOverADriveSessionRead) {
  ASSERT_TRUE(vfs_.ok());
  LearnSmall();
  testing::FakeDriveTree tree;
  PlugDriveLogger(tree);
  ASSERT_TRUE(Fresh());
  const Before first = Now();
  const int64_t start = StoreSize();
  ReadFromDevice();
  ASSERT_TRUE(mgr_->project->GetLibrary()->GetDB()->BeginCommand());
  const int64_t span = StoreSize() - start;
  ASSERT_GT(span, 0);
  const Before all = Now();
  ASSERT_EQ(all.tracks.size(), first.tracks.size() + 2);
  ASSERT_GT(all.pois.size(), first.pois.size()) << "the button presses are POIs";
  const TrackPoints whole = [&] {
    TrackPoints made;
    for (const auto& [id, points] : all.tracks) {
      if (!first.tracks.count(id)) {
        made[id] = points;
      }
    }
    return made;
  }();
  int stopped = 0;
  constexpr int kSteps = 4;
  for (int step = 0; step <= kSteps + 1; ++step) {
    const int64_t room = step > kSteps ? 3 * span : span * step / kSteps + (step % 2) * 4096;
    SCOPED_TRACE("room " + std::to_string(room));
    DeviceCase(room, whole, &stopped);
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(stopped, 0) << "the sweep reaches a full volume";
  EXPECT_LT(stopped, kSteps + 2) << "and room for the whole read";

  // The second file's track unticked while the volume fills.
  ASSERT_TRUE(Fresh());
  const Before was = Now();
  user_.selection = [&](CSelectTrackDlg& dlg) {
    dlg.Grid()->SetRowChecked(1, false);
    vfs_.SetRoom(0);
    return IDOK;
  };
  ReadFromDevice();
  user_.selection = nullptr;
  Lift();
  EXPECT_EQ(Check(was, [](const TrackPoints&) { ADD_FAILURE() << "the full volume stops the read"; }), 1);
  NextReadWorks();
}

// As root, Read from device of the long log into a small tmpfs under the home.
TEST_F(FullWorkingFolderRoadsTest, ADownloadIntoASmallTmpfs) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  LearnSmall();
  PlugLogger(BigLog(), 817 * kCopies);
  OnSmallTmpfs({"1m", "2m"}, [&] {
    const Before was = Now();
    ReadFromDevice();
    Check(was, [&](const TrackPoints& made) {
      // A dump the volume could not hold stops the download before any track: said as a stop, with
      // the working folder and its reason.
      EXPECT_GE(made.size(), static_cast<size_t>(3 * kCopies))
          << "a download not said to stop is whole: " << Utf16ToUtf8(user_.SaidSince(was.messages));
    });
  });
  // The dump itself meets the full volume: less room is left beside the project than the log takes.
  OnSmallTmpfs({"4m"}, [&] {
    const fs::path filler = root_ / "small" / "filler";
    struct statvfs volume {};
    ASSERT_EQ(statvfs((root_ / "small").c_str(), &volume), 0);
    const uint64_t room = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    constexpr uint64_t kLeft = 128 << 10;
    ASSERT_GT(room, kLeft);
    {
      std::ofstream out(filler, std::ios::binary);
      out << std::string(room - kLeft, 'x');
    }
    const Before was = Now();
    ReadFromDevice();
    fs::remove(filler);
    EXPECT_EQ(Check(was, [](const TrackPoints&) { ADD_FAILURE() << "the dump does not fit"; }), 1);
    // With room back the download works.
    const Before again = Now();
    ReadFromDevice();
    Check(again, [&](const TrackPoints& made) { EXPECT_GE(made.size(), static_cast<size_t>(3 * kCopies)); });
  });
}

}  // namespace
}  // namespace btd
