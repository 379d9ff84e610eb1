// The roads that write the working folder as one command (Read from device, a dump's track selection,
// a drive logger's session read through its picker, the photo matching) on a copy-on-write volume
// that fills up: the journal may not be made at all, or a rollback may not finish. After every case,
// the room back, the store holds what memory holds track by track and POI by POI; the tracks read
// before are whole, listed in the grids and saved by a following Save; a stopped command names the
// real reason and leaves nothing of its own; and the next command works.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "log/LogImport.h"
#include "platform/SysfsTtyList.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "ui/UiProjectFixture.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/WorkingFolderFixture.h"
#include "ui/main/WorkingFolderRoads.h"
#include "web/CPhoto.h"
#include "web/CPhotoManager.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

using testing::PoisInMemory;
using testing::PoisInStore;
using testing::ReadAll;
using testing::RoadUser;
using testing::TrackPoints;
using testing::TracksInFile;
using testing::TracksInMemory;
using testing::TracksInStore;

// The two ways a copy-on-write volume refuses: no journal below a room, or a rollback that needs
// room to write its pages back and to cut the store short.
struct Mode {
  const char* name;
  int64_t journalNeeds;
  bool copyOnWrite;
  int64_t truncateNeeds;
};
constexpr int64_t kJournalNeeds = int64_t{64} << 10;
// Btrfs also needs room to cut a file short: so the rollback of a command that mostly adds rows
// cannot finish either.
const Mode kModes[] = {{"no journal", kJournalNeeds, false, 0},
                       {"copy on write", 0, true, 0},
                       {"copy on write, no truncation", 0, true, 4096}};

class WorkingFolderJournalRoadsTest : public testing::WorkingFolderRoadsFixture {
 protected:
  void SetUp() override {
    testing::UiProjectFixture::SetUp();
    ASSERT_TRUE(vfs_.ok());
    UseSmallDump();
  }
  void TearDown() override {
    Lift();  // the room back before the photos are let go
    photos_.reset();
    WorkingFolderRoadsFixture::TearDown();
  }

  // A project of its own, no track source file of the last one left.
  void BeforeFreshProject() override { ClearTrackSourceFiles(); }
  // A fresh project with the small dump read, and its command committed.
  void Fresh() {
    photos_.reset();
    ASSERT_TRUE(WorkingFolderRoadsFixture::Fresh());
    ASSERT_FALSE(TracksInMemory(mgr_->project).empty());
    Commit();
  }
  // What the next command does first: commit what is open, or undo again what a refused one left.
  bool Commit() { return mgr_->project->GetLibrary()->GetDB()->BeginCommand(); }

  void Refuse(const Mode& mode, int64_t room) {
    vfs_.SetRoom(room);
    vfs_.RefuseJournalUnder(mode.journalNeeds);
    vfs_.SetCopyOnWrite(mode.copyOnWrite);
    vfs_.RefuseTruncateUnder(mode.truncateNeeds);
  }

  int ProjectListsTracks() {
    PtrList all;
    mgr_->project->ListLines(all, nullptr, true);
    return all.GetCount();
  }

  // The store, as the project's connection and as a connection of its own read it, holds what
  // memory holds, once the next command has begun.
  void StoreAgrees(const char* when) {
    SCOPED_TRACE(when);
    krnProject_C* project = mgr_->project;
    EXPECT_TRUE(Commit()) << "the store takes a command again";
    const TrackPoints memory = TracksInMemory(project);
    EXPECT_EQ(TracksInStore(project), memory) << "the store and the objects in memory agree";
    EXPECT_EQ(TracksInFile(Store()), memory) << "and so does the file";
    EXPECT_EQ(PoisInStore(project), PoisInMemory(project)) << "and their POIs";
  }

  // The checks after a command run under a mode, the room back: 1 when it was said to stop (a
  // message holding stopText), 0 when it is done (whole checks what it added).
  int Check(const Before& was, const std::function<void(const TrackPoints&)>& whole,
            const std::u16string& stopText = u"Nothing of the file was added") {
    krnProject_C* project = mgr_->project;
    const std::u16string said = user_.SaidSince(was.messages);
    SCOPED_TRACE("told: " + Utf16ToUtf8(said));
    const bool stopped = user_.StoppedSince(was.messages, stopText);
    const TrackPoints after = TracksInMemory(project);
    for (const auto& [id, points] : was.tracks) {
      auto it = after.find(id);
      EXPECT_TRUE(it != after.end() && it->second == points) << "track " << id << " read before is whole";
    }
    if (stopped) {
      EXPECT_EQ(after, was.tracks) << "nothing of a stopped command stays";
      EXPECT_EQ(PoisInMemory(project), was.pois) << "nor a POI of its own";
      EXPECT_EQ(said.find(u"No such file or directory"), std::u16string::npos) << "the real reason";
      EXPECT_TRUE(said.find(u"(No space left on device)") != std::u16string::npos ||
                  said.find(u"(Input/output error)") != std::u16string::npos)
          << "the reason is named";
      RefusedLeftAllAsItWas(was.files, was.messages);
    } else {
      TrackPoints made;
      for (const auto& [id, points] : after) {
        if (!was.tracks.count(id)) {
          made[id] = points;
        }
      }
      whole(made);
    }
    EXPECT_EQ(said.find(u"could not be kept whole"), std::u16string::npos) << "no track lost";
    Listed(after);
    SaveIsHonest(after.size());
    StoreAgrees("after the command");
    return stopped ? 1 : 0;
  }

  // The project, the track grid and the point grid show the tracks.
  void Listed(const TrackPoints& tracks) {
    EXPECT_EQ(ProjectListsTracks(), static_cast<int>(tracks.size())) << "the project lists its tracks";
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(tracks.size()));
    for (const TrackGridRow& row : dlg_->TrackGrid()->Model()->Rows()) {
      EXPECT_TRUE(tracks.count(row.trackId)) << "grid row of track " << row.trackId;
    }
    EXPECT_GT(dlg_->PointGrid()->model()->rowCount(), 0) << "the point grid shows the tracks";
  }

  // A following Save writes exactly these tracks and says so.
  void SaveIsHonest(size_t tracks) {
    const std::string gpx = (root_ / "out/saved.gpx").string();
    const size_t beforeSave = SaveTo(gpx);
    EXPECT_EQ(user_.messages.size(), beforeSave + 1) << "Save says what it did";
    if (user_.messages.size() != beforeSave + 1) {
      user_.files.clear();
      return;
    }
    EXPECT_EQ(user_.messages.back(), u"Successfully exported track(s)!");
    EXPECT_EQ(testing::CountTracksInGpx(gpx), static_cast<int>(tracks));
    user_.files.clear();
  }

  // The next read works: the small dump's tracks come in beside the others, and the file holds them.
  void NextReadWorks() {
    SCOPED_TRACE("the next read");
    const Before was = Now();
    user_.selection = nullptr;
    ReadFile(Utf8ToUtf16(small_));
    EXPECT_EQ(user_.SaidSince(was.messages), u"");
    const TrackPoints after = TracksInMemory(mgr_->project);
    EXPECT_EQ(after.size(), was.tracks.size() + smallTracks_.size()) << "the next read works once there is room";
    Listed(after);
    StoreAgrees("after the next read");
  }

  void LearnSmall() {
    Fresh();
    smallTracks_ = TracksInMemory(mgr_->project);
    ASSERT_EQ(smallTracks_.size(), 3u);
  }

  // The serial logger with the small dump in its flash, found by the port scan as COM7.
  void PlugLogger() {
    const std::string one = ReadAll(small_);
    WorkingFolderRoadsFixture::PlugLogger(std::vector<uint8_t>(one.begin(), one.end()), 817);
  }

  // The room a command needs on a copy-on-write volume, and the tracks it adds.
  int64_t Learn(const std::function<void()>& command, TrackPoints* made) {
    Fresh();
    const Before was = Now();
    vfs_.SetCopyOnWrite(true);
    vfs_.WatchPeak();
    command();
    EXPECT_TRUE(Commit());
    Lift();
    for (const auto& [id, points] : TracksInMemory(mgr_->project)) {
      if (!was.tracks.count(id)) {
        (*made)[id] = points;
      }
    }
    return vfs_.Peak();
  }

  // The command under each mode: with no room; with room for the first journal but not for a later
  // one; and on the copy-on-write volume with one byte less than the command needs, so that its last
  // write, one of the store's own pages after the journal, is refused and the rollback has to write
  // the pages back.
  void Sweep(const std::function<void()>& command, int64_t need, const TrackPoints& whole) {
    int stopped = 0;
    int journals = 0;
    int unfinished = 0;
    for (const Mode& mode : kModes) {
      const int64_t part = mode.copyOnWrite ? need - 1 : mode.journalNeeds + need / 2;
      for (const int64_t room : {int64_t{0}, part}) {
        if (room == 0 && mode.truncateNeeds > 0) {
          continue;  // nothing written, nothing to cut short: the copy-on-write volume's own case
        }
        SCOPED_TRACE(std::string(mode.name) + ", room " + std::to_string(room));
        Fresh();
        const Before was = Now();
        const int refusedBefore = vfs_.Refusals() + vfs_.JournalRefusals();
        const int journalsBefore = vfs_.JournalRefusals();
        Refuse(mode, room);
        command();
        unfinished += StoreReadError(mgr_->project) != 0 ? 1 : 0;
        Lift();
        journals += vfs_.JournalRefusals() > journalsBefore ? 1 : 0;
        EXPECT_GT(vfs_.Refusals() + vfs_.JournalRefusals(), refusedBefore) << "the volume refused";
        stopped += Check(was, [&](const TrackPoints& made) { testing::ExpectSameTracks(made, whole); });
        NextReadWorks();
        if (HasFailure()) {
          return;
        }
      }
    }
    EXPECT_GT(stopped, 0) << "the sweep stops the command";
    EXPECT_GT(journals, 0) << "the sweep reaches a journal that cannot be made";
    EXPECT_GT(unfinished, 0) << "and a rollback that cannot finish";
  }

  std::unique_ptr<CPhotoManager> photos_;
};

// Read from device of a small log after a small read.
TEST_F(WorkingFolderJournalRoadsTest, ADownload) {
  LearnSmall();
  PlugLogger();
  TrackPoints whole;
  const int64_t need = Learn([&] { ReadFromDevice(); }, &whole);
  ASSERT_EQ(whole.size(), 3u);
  ASSERT_GT(need, 0);
  Sweep([&] { ReadFromDevice(); }, need, whole);
}

// A drive logger's session read of two files with button presses, through its picker.
TEST_F(WorkingFolderJournalRoadsTest, ADriveSessionRead) {
  LearnSmall();
  testing::FakeDriveTree tree;
  PlugDriveLogger(tree);
  TrackPoints whole;
  const int64_t need = Learn([&] { ReadFromDevice(); }, &whole);
  ASSERT_EQ(whole.size(), 2u);
  ASSERT_GT(PoisInMemory(mgr_->project).size(), 0u) << "the button presses are POIs";
  ASSERT_GT(need, 0);
  Sweep([&] { ReadFromDevice(); }, need, whole);
}

// Read from file of a dump, its selection open while the volume turns: one track unticked, or all
// cancelled.
TEST_F(WorkingFolderJournalRoadsTest, ADumpsSelection) {
  LearnSmall();
  std::vector<int> points;
  for (const auto& [id, n] : smallTracks_) {
    points.push_back(n);
  }
  int stopped = 0;
  for (const Mode& mode : kModes) {
    for (const bool cancel : {false, true}) {
      for (const int64_t room : {int64_t{0}, mode.journalNeeds + 4096}) {
        SCOPED_TRACE(std::string(mode.name) + ", room " + std::to_string(room) +
                     (cancel ? ", cancelled" : ", one unticked"));
        Fresh();
        const Before was = Now();
        user_.selection = [&](CSelectTrackDlg& dlg) {
          dlg.Grid()->SetRowChecked(1, false);
          Refuse(mode, room);
          return cancel ? IDCANCEL : IDOK;
        };
        ReadFile(Utf8ToUtf16(small_));
        user_.selection = nullptr;
        Lift();
        stopped += Check(was, [&](const TrackPoints& made) {
          const TrackPoints expected = cancel ? TrackPoints() : TrackPoints{{1, points[0]}, {3, points[2]}};
          testing::ExpectSameTracks(made, expected);
        });
        NextReadWorks();
        if (HasFailure()) {
          return;
        }
      }
    }
  }
  EXPECT_GT(stopped, 0) << "the sweep stops the read";
}

// Photos along the small dump's tracks matched again (each match deletes the POIs it placed and
// places new ones). The photo manager tells no one itself: its answer is the match's result.
TEST_F(WorkingFolderJournalRoadsTest, PhotoMatching) {
  LearnSmall();
  int refused = 0;
  for (const Mode& mode : kModes) {
    for (const int64_t room : {int64_t{0}, mode.journalNeeds + 2048}) {
      SCOPED_TRACE(std::string(mode.name) + ", room " + std::to_string(room));
      Fresh();
      // Six photos spread along the tracks, two minutes after their points.
      std::vector<int64_t> times;
      PtrList lines;
      mgr_->project->ListLines(lines, nullptr, true);
      for (krnLine_C* line : lines.As<krnLine_C>()) {
        for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
          uint32_t h = 0, l = 0;
          double speed = 0;
          int64_t seconds = 0;
          int ms = 0;
          if (p->GetGpsLog(&h, &l, &speed) && GpsTime(h, l).ToTime64(&seconds, &ms)) {
            times.push_back(seconds);
          }
        }
      }
      ASSERT_GE(times.size(), 12u);
      photos_ = std::make_unique<CPhotoManager>();
      std::vector<CPhoto*> photos;
      for (size_t i = 0; i < 6; ++i) {
        const fs::path path = root_ / ("in/p" + std::to_string(i) + ".jpg");
        testing::WritePhoto(path, times[i * times.size() / 6] + 120);
        photos.push_back(photos_->AddPhotoFile(WidePath(path)));
        ASSERT_NE(photos.back(), nullptr);
      }
      ASSERT_TRUE(photos_->AutoBindPhotos());
      for (CPhoto* p : photos) {
        ASSERT_NE(p->GetPoi(), nullptr) << "each photo is placed";
      }
      const Before was = Now();
      std::vector<krnPOI_C*> linked;
      for (CPhoto* p : photos) {
        linked.push_back(p->GetPoi());
      }
      // A minute back: every photo moves to another point, and so gets a new POI.
      photos_->SetTimeOffset(-1);
      Refuse(mode, room);
      const bool done = photos_->AutoBindPhotos();
      Lift();
      refused += done ? 0 : 1;
      if (!done) {
        EXPECT_EQ(PoisInMemory(mgr_->project), was.pois) << "a refused match leaves the POIs as they were";
        for (size_t i = 0; i < photos.size(); ++i) {
          EXPECT_EQ(photos[i]->GetPoi(), linked[i]) << "photo " << i << " keeps its POI";
        }
      }
      for (CPhoto* p : photos) {
        ASSERT_NE(p->GetPoi(), nullptr);
        EXPECT_FALSE(p->GetPoi()->IsDeleted()) << "a photo's POI is a live one";
      }
      EXPECT_EQ(TracksInMemory(mgr_->project), was.tracks) << "the tracks are whole";
      Listed(was.tracks);
      SaveIsHonest(was.tracks.size());
      StoreAgrees("after the match");
      // With room back the next match works.
      photos_->SetTimeOffset(-2);
      EXPECT_TRUE(photos_->AutoBindPhotos());
      StoreAgrees("after the next match");
      if (HasFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(refused, 0) << "the sweep refuses a match";
}

}  // namespace
}  // namespace btd
