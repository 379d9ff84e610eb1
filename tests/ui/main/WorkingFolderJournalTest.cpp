// Read from file into a working folder on a copy-on-write file system that fills up: the journal may
// not be created at all, and a rollback may not finish (it writes pages back, which takes room).
// Played by the test volume under SQLite, by a file size limit lowered below the store's size, and,
// as root, by a small btrfs volume on a loop device under the home. After every case the tracks read
// before are whole in the store, in memory, in the grids and in the project's list; the message names
// the real reason; a following Save writes them; and the next read works once there is room.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QColor>
#include <QVariant>
#include <atomic>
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
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "fakes/ExternalTool.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/Stopwatch.h"
#include "log/MsdBinRecord.h"
#include "store/ProjectMgr.h"
#include "store/VStyle.h"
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

namespace {
std::atomic<int> g_syncfsCalls{0};
}  // namespace

// Every syncfs of the process is counted: syncing a whole file system is for the start or the end of
// a command, never for each refresh of the window.
extern "C" int syncfs(int fd) noexcept {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "syncfs"));
  g_syncfsCalls.fetch_add(1);
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd);
}

namespace btd {
namespace {

namespace fs = std::filesystem;

// OK to each message (kept), the next queued path to each file dialog, every row ticked.
class ReadingUser : public UiPrompter {
 public:
  ReadingUser() : previous_(SetUiPrompter(this)) {}
  ~ReadingUser() override { SetUiPrompter(previous_); }
  ReadingUser(const ReadingUser&) = delete;
  ReadingUser& operator=(const ReadingUser&) = delete;

  int MessageBox(const MessageBoxRequest& request) override {
    messages.push_back(request.text);
    return (request.style & 0xF) == MB_YESNO ? IDNO : IDOK;
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult* out) override {
    if (files.empty()) {
      return false;
    }
    out->paths = {files.front()};
    out->filterIndex = 1;
    files.pop_front();
    return true;
  }
  int RunDialog(BtdDialog& dialog) override {
    dialog.EnsureInitialized();
    dialog.setResult(IDOK);
    return IDOK;
  }

  std::deque<std::u16string> files;
  std::vector<std::u16string> messages;

 private:
  UiPrompter* previous_;
};

using testing::CountTracksInGpx;
using testing::TrackPoints;
using testing::TracksInFile;
using testing::TracksInMemory;

// A drive logger's session file of count records a second apart.
std::string JournalSessionBytes(int count) {
  std::string s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    MsdBinRecord r;
    r.reason = 'T';
    r.latitude = 4807.038 + (i / 60 % 600) * 0.001;
    r.longitude = 1131.0 + (i % 60) * 0.01;
    r.utc = static_cast<uint32_t>(MakeTime64Utc(2020, 5, 17, 0, 0, 0) + i);
    r.speed = 36.0f;
    r.height = 512.5f;
    r.heading = 90.0f;
    r.fixMode = 3;
    r.Encode(reinterpret_cast<uint8_t*>(&s[static_cast<size_t>(i) * MsdBinRecord::kSize]));
  }
  return s;
}

enum class Kind { kDump, kNmea, kSession };

const char* NameOf(Kind kind) {
  return kind == Kind::kDump ? "big.bin" : kind == Kind::kNmea ? "big.nmea" : "session.bin";
}

// A small btrfs volume in an image file, on a loop device, mounted at a folder. Only root makes one.
class BtrfsVolume {
 public:
  ~BtrfsVolume() {
    if (mounted_) {
      umount2(at_.c_str(), MNT_DETACH);
    }
  }
  // Empty when mounted, else why not.
  std::string Make(const fs::path& image, const fs::path& at, int64_t bytes) {
    if (geteuid() != 0) {
      return "a loop device needs root";
    }
    const std::string mkfs = testing::FindTool("mkfs.btrfs");
    if (mkfs.empty()) {
      return "mkfs.btrfs is not installed";
    }
    { std::ofstream out(image, std::ios::binary); }
    fs::resize_file(image, static_cast<uintmax_t>(bytes));
    int status = -1;
    testing::RunCapture(mkfs + " --mixed -q -f '" + image.string() + "' 2>&1", &status);
    if (status != 0) {
      return "mkfs.btrfs failed";
    }
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
      return std::string("no loop device: ") + std::strerror(errno);
    }
    std::string device;
    for (int attempt = 0; attempt < 10 && device.empty(); ++attempt) {
      const int n = ioctl(control, LOOP_CTL_GET_FREE);
      if (n < 0) {
        break;
      }
      const std::string name = "/dev/loop" + std::to_string(n);
      const int loop = open(name.c_str(), O_RDWR | O_CLOEXEC);
      const int file = open(image.c_str(), O_RDWR | O_CLOEXEC);
      if (loop >= 0 && file >= 0 && ioctl(loop, LOOP_SET_FD, file) == 0) {
        struct loop_info64 info {};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;  // gone with the mount
        ioctl(loop, LOOP_SET_STATUS64, &info);
        if (mount(name.c_str(), at.c_str(), "btrfs", 0, nullptr) == 0) {
          device = name;
        } else {
          ioctl(loop, LOOP_CLR_FD, 0);
        }
      }
      if (file >= 0) {
        close(file);
      }
      if (loop >= 0) {
        close(loop);
      }
    }
    close(control);
    if (device.empty()) {
      return std::string("no loop device could be mounted: ") + std::strerror(errno);
    }
    at_ = at;
    mounted_ = true;
    return std::string();
  }
  // Fills the volume with files of its own until about room bytes are left.
  void LeaveRoom(int64_t room) {
    for (int round = 0; round < 4; ++round) {
      const int64_t left = Free();
      if (left <= room + (64 << 10)) {
        return;
      }
      const std::string name = (at_ / ("filler" + std::to_string(fillers_++))).string();
      const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) {
        return;
      }
      posix_fallocate(fd, 0, left - room);
      fsync(fd);
      close(fd);
    }
  }
  // Gives the room back.
  void Empty() {
    for (int i = 0; i < fillers_; ++i) {
      fs::remove(at_ / ("filler" + std::to_string(i)));
    }
    fillers_ = 0;
    Sync();
  }
  int64_t Free() {
    Sync();
    struct statvfs s {};
    statvfs(at_.c_str(), &s);
    return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
  }

 private:
  void Sync() {
    const int fd = open(at_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      syncfs(fd);
      close(fd);
    }
  }

  fs::path at_;
  bool mounted_ = false;
  int fillers_ = 0;
};

class WorkingFolderJournalTest : public testing::WorkingFolderFixture<ReadingUser> {
 protected:
  // The big file of the kind, made on first use: about 4 MiB of log.
  std::u16string Big(Kind kind) {
    const std::string name = NameOf(kind);
    if (!fs::exists(root_ / "in" / name)) {
      if (kind == Kind::kDump) {
        root_.WriteFile("in/" + name, BigDump());
      } else if (kind == Kind::kNmea) {
        root_.WriteFile("in/" + name, BigNmea());
      } else {
        root_.WriteFile("in/" + name, JournalSessionBytes(40000));
      }
    }
    return In(name);
  }

  // A project of its own, no track source file of the last one left.
  void BeforeFreshProject() override { ClearTrackSourceFiles(); }
  // A fresh project under the data root (the scratch root's when empty), the small dump read; false
  // also when the read gave no track.
  bool Fresh(const std::u16string& dataRoot = std::u16string(), const std::function<void()>& beforeRead = nullptr) {
    return WorkingFolderFixture::Fresh(dataRoot, beforeRead) && !TracksInMemory(mgr_->project).empty();
  }
  krnSQLiteDB_C* Connection() { return mgr_->project->GetLibrary()->GetDB()->GetConnection(); }

  int ProjectListsTracks() {
    PtrList all;
    mgr_->project->ListLines(all, nullptr, true);
    return all.GetCount();
  }

  // After a read under a limit, the limit lifted: the read is whole or said to have stopped for the
  // reason given, with the tracks before whole everywhere; a Save writes them; the next read works.
  // 1 when the read was said to stop.
  // roomBack gives the volume its room again before the next read (when the room was not back yet).
  int Check(const TrackPoints& before, size_t messagesBefore, const std::vector<std::u16string>& reasons,
            const std::function<void()>& roomBack = nullptr,
            const std::u16string& stopText = u"Nothing of the file was added",
            const std::function<void(const TrackPoints&)>& done = nullptr) {
    krnProject_C* project = mgr_->project;
    std::u16string said;
    bool stopped = false;
    for (size_t i = messagesBefore; i < user_.messages.size(); ++i) {
      said += user_.messages[i] + u"\n";
      stopped = stopped || user_.messages[i].find(stopText) != std::u16string::npos;
    }
    SCOPED_TRACE("told: " + Utf16ToUtf8(said));
    const TrackPoints after = TracksInMemory(project);
    for (const auto& [id, points] : before) {
      auto it = after.find(id);
      EXPECT_TRUE((!stopped && done) || (it != after.end() && it->second == points))
          << "track " << id << " read before is whole";
    }
    if (!stopped && done) {
      done(after);
    }
    if (stopped) {
      EXPECT_EQ(after, before) << "nothing of a stopped read stays";
      EXPECT_EQ(said.find(u"No such file or directory"), std::u16string::npos) << "the real reason";
      RefusedLeftAllAsItWas(freshFiles_, messagesBefore);
    }
    if (stopped && !reasons.empty()) {
      bool named = false;
      for (const std::u16string& reason : reasons) {
        named = named || said.find(u"(" + reason + u")") != std::u16string::npos;
      }
      EXPECT_TRUE(named) << "the reason: " << Utf16ToUtf8(reasons.front());
    } else if (!stopped) {
      EXPECT_NE(after, before) << "a command not said to fail is done";
    }
    EXPECT_EQ(said.find(u"could not be kept whole"), std::u16string::npos) << "no track lost";
    EXPECT_EQ(ProjectListsTracks(), static_cast<int>(after.size())) << "the project lists its tracks";
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(after.size()));
    EXPECT_GT(dlg_->PointGrid()->model()->rowCount(), 0) << "the point grid shows the tracks";
    // A following Save writes exactly these tracks and says so.
    const std::string gpx = (root_ / "out/saved.gpx").string();
    const size_t beforeSave = SaveTo(gpx);
    EXPECT_EQ(user_.messages.size(), beforeSave + 1);
    if (user_.messages.size() > beforeSave) {
      EXPECT_EQ(user_.messages.back(), u"Successfully exported track(s)!");
    }
    EXPECT_EQ(CountTracksInGpx(gpx), static_cast<int>(after.size()));
    if (roomBack) {
      roomBack();
    }
    // The next read works, and the file holds what memory does.
    const size_t beforeNext = user_.messages.size();
    ReadFile(Utf8ToUtf16(small_));
    const TrackPoints next = TracksInMemory(project);
    EXPECT_GT(next.size(), after.size()) << "the next read works once there is room";
    for (size_t i = beforeNext; i < user_.messages.size(); ++i) {
      ADD_FAILURE() << "the next read: " << Utf16ToUtf8(user_.messages[i]);
    }
    EXPECT_EQ(ProjectListsTracks(), static_cast<int>(next.size()));
    mgr_->project->GetLibrary()->GetDB()->BeginCommand();
    EXPECT_EQ(TracksInFile(Store()), next) << "the store file holds the tracks in memory";
    return stopped ? 1 : 0;
  }
};

struct VfsCase {
  const char* name;
  bool copyOnWrite;
  int64_t journalNeeds;
};

// The journal refused while the room left is below a MiB, and a copy-on-write volume whose rollback
// cannot write its pages back, swept from no room to room to spare, for each kind of file.
TEST_F(WorkingFolderJournalTest, AJournalThatCannotBeMadeOrARollbackThatCannotFinish) {
  ASSERT_TRUE(vfs_.ok());
  const VfsCase cases[] = {{"no journal", false, 1 << 20}, {"copy on write", true, 0}, {"both", true, 1 << 20}};
  int stopped = 0;
  int journals = 0;
  for (const VfsCase& c : cases) {
    for (Kind kind : {Kind::kDump, Kind::kNmea, Kind::kSession}) {
      for (const int64_t room : {int64_t{0}, int64_t{300} << 10, int64_t{1200} << 10}) {
        SCOPED_TRACE(std::string(c.name) + ", " + NameOf(kind) + ", room " + std::to_string(room));
        const std::u16string big = Big(kind);
        ASSERT_TRUE(Fresh());
        const TrackPoints before = TracksInMemory(mgr_->project);
        const size_t messages = user_.messages.size();
        const int refusedBefore = vfs_.JournalRefusals();
        vfs_.SetRoom(room);
        vfs_.RefuseJournalUnder(c.journalNeeds);
        vfs_.SetCopyOnWrite(c.copyOnWrite);
        ReadFile(big);
        Lift();
        journals += vfs_.JournalRefusals() > refusedBefore ? 1 : 0;
        // Where the journal could not be made the folder is asked why; this volume is SQLite's only.
        stopped += Check(before, messages, {u"No space left on device", u"Input/output error"});
        if (HasFailure()) {
          return;
        }
      }
    }
  }
  EXPECT_GT(stopped, 0);
  EXPECT_GT(journals, 0) << "the sweep reaches a journal that cannot be made";
}

// Merge Tracks on a volume whose journal cannot be made or whose rollback cannot finish: failed and
// taken back whole, or done; the next read works once there is room.
TEST_F(WorkingFolderJournalTest, AMergeTheJournalOrTheRollbackRefuses) {
  ASSERT_TRUE(vfs_.ok());
  int failed = 0;
  for (const bool copyOnWrite : {false, true}) {
    for (const int64_t room : {int64_t{0}, int64_t{16} << 10, int64_t{256} << 10, int64_t{4} << 20}) {
      SCOPED_TRACE(std::string(copyOnWrite ? "copy on write" : "no journal") + ", room " + std::to_string(room));
      ASSERT_TRUE(Fresh());
      const TrackPoints before = TracksInMemory(mgr_->project);
      ASSERT_GE(before.size(), 2u);
      const size_t messages = user_.messages.size();
      vfs_.SetRoom(room);
      vfs_.RefuseJournalUnder(copyOnWrite ? 0 : int64_t{1} << 20);
      vfs_.SetCopyOnWrite(copyOnWrite);
      dlg_->Button(1021)->click();
      Lift();
      // The merge's message names no reason of its own.
      int points = 0;
      for (const auto& [id, n] : before) {
        points += n;
      }
      failed += Check(before, messages, {}, nullptr, u"Failed to merge tracks!", [points](const TrackPoints& after) {
        ASSERT_EQ(after.size(), 1u) << "a merge not said to fail is whole";
        EXPECT_EQ(after.begin()->second, points);
      });
      if (HasFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(failed, 0);
}

// A file size limit lowered below the store's size while the program runs: no write past it, not
// even the rollback's.
TEST_F(WorkingFolderJournalTest, AFileSizeLimitLoweredBelowTheStore) {
  int unreadable = 0;
  for (Kind kind : {Kind::kDump, Kind::kNmea, Kind::kSession}) {
    for (const double part : {0.5, 0.95}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + ", limit " + std::to_string(part));
      const std::u16string big = Big(kind);
      ASSERT_TRUE(Fresh());
      const TrackPoints before = TracksInMemory(mgr_->project);
      const size_t messages = user_.messages.size();
      LimitFileSize(static_cast<int64_t>(static_cast<double>(fs::file_size(Store())) * part));
      ReadFile(big);
      // The limit still stands: Save writes the tracks kept before, from memory where the store cannot
      // be read.
      unreadable += Connection()->Stalled() ? 1 : 0;
      const std::string gpx = (root_ / "out/limited.gpx").string();
      user_.files.push_back(Utf8ToUtf16(gpx));
      const size_t beforeSave = user_.messages.size();
      dlg_->Button(1018)->click();
      user_.files.clear();
      ASSERT_EQ(user_.messages.size(), beforeSave + 1) << "Save says what it did";
      const std::u16string saved = user_.messages.back();
      user_.messages.pop_back();
      EXPECT_EQ(saved, u"Successfully exported track(s)!");
      EXPECT_EQ(CountTracksInGpx(gpx), static_cast<int>(before.size()));
      Lift();
      EXPECT_EQ(Check(before, messages, {u"File too large"}), 1);
      if (HasFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(unreadable, 0) << "the limit reaches a store that cannot be read";
}

// A real btrfs home of 256 MiB, filled to a few MiB of room: what the journal and the rollback meet
// there is the system's own.
TEST_F(WorkingFolderJournalTest, ASmallBtrfsUnderTheHome) {
  const fs::path home = root_ / "btrfs";
  fs::create_directories(home);
  BtrfsVolume volume;
  const std::string why = volume.Make(root_ / "btrfs.img", home, int64_t{256} << 20);
  if (!why.empty()) {
    GTEST_SKIP() << "no btrfs volume here: " << why;
  }
  const auto clean = [&] {
    dlg_.reset();
    mgr_->CloseProject(false);
    for (const auto& entry : fs::directory_iterator(home)) {
      fs::remove_all(entry.path());
    }
  };
  // The first read into a fresh project on a volume with 3 MiB of room, the room the open store
  // keeps for a rollback counted in: it takes none of what the read needs.
  {
    SCOPED_TRACE("the first read, 3 MiB of room");
    const auto leave = [&] {
      const fs::path reserve = Store() + "-reserve";
      const int64_t kept = fs::exists(reserve) ? static_cast<int64_t>(fs::file_size(reserve)) : 0;
      volume.LeaveRoom((int64_t{3} << 20) - kept);
    };
    ASSERT_TRUE(Fresh(Utf8ToUtf16((home / "").string()), leave))
        << "the small dump is read on a volume with 3 MiB of room";
    volume.Empty();
    clean();
  }
  int stopped = 0;
  for (Kind kind : {Kind::kDump, Kind::kNmea, Kind::kSession}) {
    // 2 MiB: less than a 4 MiB read's rollback may need.
    for (const int64_t room : {int64_t{2} << 20, int64_t{3800} << 10, int64_t{5900} << 10}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + ", room " + std::to_string(room));
      const std::u16string big = Big(kind);
      const bool made = Fresh(Utf8ToUtf16((home / "").string()));
      ASSERT_TRUE(made);
      const TrackPoints before = TracksInMemory(mgr_->project);
      const size_t messages = user_.messages.size();
      volume.LeaveRoom(room);
      const int truncates = vfs_.TruncateFailures();
      const testing::SteadyClock::time_point start = testing::SteadyClock::now();
      ReadFile(big);
      // A refusal ends in seconds: nothing plays the journal back statement after statement.
      EXPECT_LT(testing::MsSince(start), 30000) << "the read and its refusal end in seconds";
      EXPECT_LE(vfs_.TruncateFailures() - truncates, 4) << "the store is cut back a few times at most";
      // Still full: the tracks before are listed and saved; then the next read once there is room.
      stopped += Check(before, messages, {u"No space left on device"}, [&] { volume.Empty(); });
      clean();
      if (HasFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(stopped, 0) << "the volume fills up";
}

// A colour or width edit that the working folder refuses keeps the old value and says why; with
// room back the same edit is kept.
TEST_F(WorkingFolderJournalTest, ARefusedColourOrWidthEditSaysWhy) {
  ASSERT_TRUE(vfs_.ok());
  ASSERT_TRUE(Fresh());
  TrackGridModel* rows = dlg_->TrackGrid()->Model();
  ASSERT_GE(rows->rowCount(), 1);
  const std::string name = rows->index(0, TrackGridModel::kName).data().toString().toStdString();
  struct Edit {
    const char* what;
    int column;
    QVariant value;
  };
  const Edit edits[] = {{"colour", TrackGridModel::kColor, QColor(1, 2, 3)},
                        {"width", TrackGridModel::kWidth, QVariant(7)}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    const QModelIndex cell = rows->index(0, e.column);
    const QVariant before = cell.data(e.column == TrackGridModel::kColor ? Qt::BackgroundRole : Qt::DisplayRole);
    const size_t messages = user_.messages.size();
    vfs_.Fill();
    rows->setData(cell, e.value, Qt::EditRole);
    Lift();
    ASSERT_EQ(user_.messages.size(), messages + 1) << "the refused edit is told";
    const std::string said = Utf16ToUtf8(user_.messages.back());
    EXPECT_NE(said.find("The change to the track " + name + " is not kept"), std::string::npos) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_EQ(rows->index(0, e.column).data(e.column == TrackGridModel::kColor ? Qt::BackgroundRole : Qt::DisplayRole),
              before);
    EXPECT_EQ(TracksInFile(Store()).size(), TracksInMemory(mgr_->project).size());
    RefusedLeftAllAsItWas(freshFiles_, messages);
    // With room the same edit is kept, and nothing is said.
    const size_t told = user_.messages.size();
    ASSERT_TRUE(rows->setData(rows->index(0, e.column), e.value, Qt::EditRole));
    EXPECT_EQ(user_.messages.size(), told);
    EXPECT_NE(rows->index(0, e.column).data(e.column == TrackGridModel::kColor ? Qt::BackgroundRole : Qt::DisplayRole),
              before);
  }
}

// A refused colour edit shows and keeps nothing of its value: not in the grid, not in the style the
// writers read (a KML saved then), whether the track had a style of its own or the edit was to make
// one; on a full volume and under file-size limits below the store's size, where the undo cannot
// read the store back.
TEST_F(WorkingFolderJournalTest, ARefusedColourEditLeavesNoTraceOfItsValue) {
  ASSERT_TRUE(vfs_.ok());
  struct Case {
    const char* name;
    int64_t sizeLimit;  // 0: a full volume
    bool ownStyle;
  };
  const Case cases[] = {{"full volume, no style of its own", 0, false},
                        {"full volume, a style of its own", 0, true},
                        {"limit 100,000 bytes, no style of its own", 100000, false},
                        {"limit 100,000 bytes, a style of its own", 100000, true},
                        {"limit 16 KiB, no style of its own", int64_t{16} << 10, false},
                        {"limit 16 KiB, a style of its own", int64_t{16} << 10, true}};
  int unreadable = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Fresh());
    TrackGridModel* rows = dlg_->TrackGrid()->Model();
    ASSERT_GE(rows->rowCount(), 1);
    krnLine_C* track = rows->Rows()[0].track;
    ASSERT_NE(track, nullptr);
    if (c.ownStyle) {
      ASSERT_TRUE(rows->setData(rows->index(0, TrackGridModel::kColor), QColor(10, 20, 30), Qt::EditRole));
    } else {
      // A track read without a style of its own.
      while (VSTag* link = FindStyleLink(track)) {
        if (VStyle* own = GetOwnStyle(track)) {
          ASSERT_TRUE(own->Delete());
        }
        ASSERT_TRUE(link->Delete());
      }
      ASSERT_TRUE(mgr_->project->Commit());
      dlg_->RefreshGrids();
      rows = dlg_->TrackGrid()->Model();
      ASSERT_EQ(rows->Rows()[0].track, track);
    }
    ASSERT_EQ(GetOwnStyle(track) != nullptr, c.ownStyle);
    const QVariant shown = rows->index(0, TrackGridModel::kColor).data(Qt::BackgroundRole);
    const size_t messages = user_.messages.size();
    if (c.sizeLimit != 0) {
      ASSERT_GT(StoreSize(), c.sizeLimit) << "the limit lies below the store's size";
      LimitFileSize(c.sizeLimit);
    } else {
      vfs_.Fill();
    }
    rows->setData(rows->index(0, TrackGridModel::kColor), QColor(1, 2, 3), Qt::EditRole);
    unreadable += Connection()->Stalled() ? 1 : 0;
    Lift();
    ASSERT_EQ(user_.messages.size(), messages + 1) << "the refused edit is told";
    const std::string said = Utf16ToUtf8(user_.messages.back());
    EXPECT_NE(said.find(c.sizeLimit != 0 ? "File too large" : "No space left on device"), std::string::npos) << said;
    if (c.sizeLimit != 0) {
      EXPECT_EQ(said.find("too little room"), std::string::npos) << "room is not what the limit needs: " << said;
    }
    // The store may still wait for the next command to finish its rollback: memory answers.
    dlg_->RefreshGrids();
    rows = dlg_->TrackGrid()->Model();
    EXPECT_EQ(rows->index(0, TrackGridModel::kColor).data(Qt::BackgroundRole), shown) << "the grid";
    VStyle* style = GetOwnStyle(track);
    ASSERT_EQ(style != nullptr, c.ownStyle) << "a style the edit made goes with it";
    if (style) {
      uint8_t r = 0, g = 0, b = 0, a = 0;
      style->GetFillColour(&r, &g, &b, &a);
      EXPECT_EQ(QColor(r, g, b), QColor(10, 20, 30)) << "the style the writers read";
    }
    VStyle* found = FindStyleOf(mgr_->project, track);
    if (found) {
      uint8_t r = 0, g = 0, b = 0, a = 0;
      found->GetFillColour(&r, &g, &b, &a);
      EXPECT_NE(QColor(r, g, b), QColor(1, 2, 3)) << "the style a KML export takes";
    }
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(unreadable, 0) << "a limit reaches a store that cannot be read back";
}

// A rollback that cannot finish while the working folder stays full: a copy-on-write volume without
// room to write the journal's pages back or to cut the store short, after a refused read; or a file
// size limit below the store's size, met by a colour edit. The refusal ends at once and nothing tries
// the store again before the next command; the tracks before stay listed, in both grids and savable;
// an edit then is refused without emptying the track grid; the file system is synced at most once a
// command, never by a refresh of the window.
TEST_F(WorkingFolderJournalTest, ARollbackWaitingForRoom) {
  ASSERT_TRUE(vfs_.ok());
  TrackGridModel* rows = nullptr;
  const auto editColour = [&](const QColor& colour) {
    rows = dlg_->TrackGrid()->Model();
    rows->setData(rows->index(0, TrackGridModel::kColor), colour, Qt::EditRole);
  };
  struct Case {
    const char* name;
    bool sizeLimit;
  };
  for (const Case& c : {Case{"full copy-on-write volume", false}, Case{"file size limit", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Fresh());
    const TrackPoints before = TracksInMemory(mgr_->project);
    const size_t messages = user_.messages.size();
    const int refusals = vfs_.Refusals();
    const int syncs = g_syncfsCalls.load();
    if (c.sizeLimit) {
      // Room for the edit's journal, not for the store's pages past the first few.
      LimitFileSize(int64_t{16} << 10);
      editColour(QColor(1, 2, 3));
    } else {
      vfs_.SetCopyOnWrite(true);
      vfs_.RefuseTruncateUnder(4096);
      vfs_.SetRoom(int64_t{300} << 10);
      ReadFile(Big(Kind::kDump));
    }
    ASSERT_TRUE(Connection()->Stalled()) << "the rollback waits for room";
    EXPECT_LE(vfs_.Refusals() - refusals, 8) << "the journal is not played back statement after statement";
    EXPECT_LE(g_syncfsCalls.load() - syncs, 1) << "one sync in the command";
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(before.size()));
    // Refreshing the window touches neither the store nor the file system.
    const int refreshed = g_syncfsCalls.load();
    const int refusedBeforeRefresh = vfs_.Refusals();
    for (int i = 0; i < 20; ++i) {
      dlg_->RefreshGrids();
    }
    EXPECT_EQ(g_syncfsCalls.load(), refreshed) << "no sync on a refresh";
    EXPECT_EQ(vfs_.Refusals(), refusedBeforeRefresh) << "no statement on a refresh";
    // An edit now is refused and said, and the grid still shows every track.
    const size_t beforeEdit = user_.messages.size();
    editColour(QColor(4, 5, 6));
    EXPECT_EQ(user_.messages.size(), beforeEdit + 1) << "the refused edit is told";
    EXPECT_LE(g_syncfsCalls.load() - refreshed, 1) << "one sync in the edit";
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(before.size())) << "the tracks stay shown";
    EXPECT_NE(rows->index(0, TrackGridModel::kColor).data(Qt::BackgroundRole).value<QColor>(), QColor(4, 5, 6));
    // Still full: listed, shown and saved from memory; then the next read once there is room. The
    // limit holds for every file the program writes, so it is lifted before the Save; the store still
    // waits for the next command to finish its rollback.
    if (c.sizeLimit) {
      Lift();
    }
    const auto roomBack = [&] {
      Lift();
      dlg_->RefreshGrids();
      EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), static_cast<int>(before.size()))
          << "the tracks stay shown once the store can be read";
    };
    EXPECT_EQ(Check(before, messages, {c.sizeLimit ? u"File too large" : u"No space left on device"}, roomBack,
                    c.sizeLimit ? u"is not kept" : u"Nothing of the file was added"),
              1);
    if (HasFailure()) {
      return;
    }
  }
}

// A small home of tmpfs, which rewrites a file in place: the first read of the small dump into
// 2.5 MiB is not refused for the room a rollback would need.
TEST_F(WorkingFolderJournalTest, AFirstReadIntoASmallTmpfs) {
  int read = 0;
  OnSmallTmpfs({"2560k"}, [&] {
    ++read;
    EXPECT_FALSE(fs::exists(Store() + "-reserve")) << "a volume that writes in place keeps no room for a rollback";
  });
  if (!IsSkipped()) {
    EXPECT_EQ(read, 1) << "the small dump is read into a 2.5 MiB home";
  }
}

}  // namespace
}  // namespace btd
