// The working copies the project manager removes on its own (the start-up sweep, the close, a failed
// open) against what a working area may hold besides them: only the program's own copies go, a link
// goes itself or stays and is never entered, and another instance's copy stays.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/ConvertUtf.h"
#include "fakes/LockHolder.h"
#include "fakes/RecordingPrompter.h"
#include "fakes/ScopedEnv.h"
#include "fakes/ScopedMount.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TreeSnapshot.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"

namespace {

// A seam in place of the system's opening of a file that is made when missing (O_CREAT), as a lock
// file is: while set, it is called with the file's full path and opens it through the function it is
// given, so that a test can change the folders around that very moment, as another instance could.
using CreatingOpen = std::function<int(const std::string& path, const std::function<int()>& open)>;
std::atomic<bool> g_creatingOpenSet{false};
CreatingOpen g_creatingOpen;
thread_local bool g_inCreatingOpen = false;

bool CreatingOpenWanted(int flags) { return (flags & O_CREAT) != 0 && g_creatingOpenSet.load() && !g_inCreatingOpen; }

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// The path made absolute, its links followed (as far as it exists), so that two ways of naming a
// file compare equal.
std::string Canonical(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return (ec ? path.lexically_normal() : canonical).string();
}

std::string FullPathOf(int dirFd, const char* path) {
  if (path[0] == '/') {
    return Canonical(path);
  }
  char folder[4096] = {};
  if (dirFd == AT_FDCWD) {
    if (::getcwd(folder, sizeof folder) == nullptr) {
      folder[0] = '\0';
    }
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    const ssize_t n = ::readlink(link, folder, sizeof folder - 1);
    folder[n > 0 ? n : 0] = '\0';
  }
  return Canonical(std::string(folder) + "/" + path);
}

int OpenThroughSeam(int dirFd, const char* path, const std::function<int()>& open) {
  g_inCreatingOpen = true;
  const int fd = g_creatingOpen(FullPathOf(dirFd, path), open);
  g_inCreatingOpen = false;
  return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  using Real = int (*)(const char*, int, ...);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "open"));
  if (CreatingOpenWanted(flags)) {
    return OpenThroughSeam(AT_FDCWD, path, [&] { return real(path, flags, mode); });
  }
  return real(path, flags, mode);
}

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  using Real = int (*)(int, const char*, int, ...);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "openat"));
  if (CreatingOpenWanted(flags)) {
    return OpenThroughSeam(dirFd, path, [&] { return real(dirFd, path, flags, mode); });
  }
  return real(dirFd, path, flags, mode);
}

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::LockHolder;
using testing::ScratchFolder;
using testing::SnapshotTree;
using testing::Stands;

struct CreatingOpenSeam {
  explicit CreatingOpenSeam(CreatingOpen seam) {
    g_creatingOpen = std::move(seam);
    g_creatingOpenSet = true;
  }
  ~CreatingOpenSeam() {
    g_creatingOpenSet = false;
    g_creatingOpen = nullptr;
  }
};

// The roads on which the manager removes a working copy by itself.
enum class Road { kStartUpSweep, kClose, kFailedOpen };
// What a working area may hold besides the copy the road takes.
enum class Entry { kLinkToFolder, kLinkToHome, kLinkToFile, kDanglingLink, kEndedCopy, kLiveCopy };

const char* NameOf(Road road) {
  switch (road) {
    case Road::kStartUpSweep:
      return "StartUpSweep";
    case Road::kClose:
      return "Close";
    case Road::kFailedOpen:
      return "FailedOpen";
  }
  return "?";
}

const char* NameOf(Entry entry) {
  switch (entry) {
    case Entry::kLinkToFolder:
      return "LinkToFolder";
    case Entry::kLinkToHome:
      return "LinkToHome";
    case Entry::kLinkToFile:
      return "LinkToFile";
    case Entry::kDanglingLink:
      return "DanglingLink";
    case Entry::kEndedCopy:
      return "EndedCopy";
    case Entry::kLiveCopy:
      return "LiveCopy";
  }
  return "?";
}

void PrintTo(Road road, std::ostream* out) { *out << NameOf(road); }
void PrintTo(Entry entry, std::ostream* out) { *out << NameOf(entry); }

bool IsLink(Entry entry) { return entry != Entry::kEndedCopy && entry != Entry::kLiveCopy; }

// The names in a snapshot of the lock files and their set-aside names.
std::vector<std::string> LockFilesIn(const std::map<std::string, std::string>& snapshot) {
  std::vector<std::string> locks;
  for (const auto& [path, what] : snapshot) {
    if (fs::path(path).filename().string().rfind("hvuser.lock", 0) == 0) {
      locks.push_back(path);
    }
  }
  return locks;
}

// A home of the test's own (the scratch root, with the data root "Documents/" in it as a user's has),
// the user's files beside the data root, and the manager's folders.
class WorkingAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    root_.MakeDir("Documents");
    root_.MakeDir("program/icon");
    root_.WriteFile("userdata/thesis.txt", "chapter one");
    root_.WriteFile("userdata/sub/notes.txt", "notes");
    root_.WriteFile("userfile.txt", "a file of the user's");
    root_.WriteFile("Documents/letter.txt", "a document of the user's");
    ResetProjectListenersForTesting();
  }
  void TearDown() override {
    mounts_.clear();
    ResetProjectListenersForTesting();
  }

  fs::path Docs() const { return root_ / "Documents"; }
  fs::path Active() const { return Docs() / "ActiveProject"; }
  void Start(ProjectMgr& mgr) {
    const std::u16string root = root_.Wide("Documents/");
    mgr.dataRoot = WideString(std::u16string_view(root));
    mgr.OpenWorkspace(root_.Wide("program").c_str());
  }
  fs::path LinkTarget(Entry entry) const {
    switch (entry) {
      case Entry::kLinkToFolder:
        return root_ / "userdata";
      case Entry::kLinkToHome:
        return root_.path();
      case Entry::kLinkToFile:
        return root_ / "userfile.txt";
      default:
        return root_ / "nowhere";
    }
  }
  // The entry at path: a link, a copy an ended run left, or a copy another instance holds open.
  void Place(Entry entry, const fs::path& path) {
    fs::create_directories(path.parent_path());
    if (IsLink(entry)) {
      fs::create_symlink(LinkTarget(entry), path);
      return;
    }
    const std::string store = entry == Entry::kLiveCopy ? "the other instance's store" : "left by a run";
    fs::create_directories(path / "imagegrid");
    fs::create_directories(path / "attachfile");
    WriteAt(path / "hvuser.poi", store);
    WriteAt(path / "hvuser.zmv", "descriptor");
    WriteAt(path / "hvuser.lock", "");
    WriteAt(path / "imagegrid/a.jpg", "picture");
    if (entry == Entry::kLiveCopy) {
      fs::create_symlink(root_ / "userdata", path / "attachfile/link");
      holders_.push_back(std::make_unique<LockHolder>(path / "hvuser.lock"));
      ASSERT_TRUE(holders_.back()->held());
    }
  }
  static void WriteAt(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  ScratchFolder root_;
  testing::ScopedEnv home_{"HOME", root_.path().string()};
  testing::RecordingPrompter prompter_;
  std::vector<std::unique_ptr<LockHolder>> holders_;
  // Unmounted before the scratch root goes.
  std::vector<std::unique_ptr<testing::ScopedMount>> mounts_;
};

class RemovalRoadTest : public WorkingAreaTest, public ::testing::WithParamInterface<std::tuple<Road, Entry>> {};

// After each road every file outside the program's own copies is there byte for byte, no lock file
// was made outside them, the copies the road takes are gone, and nothing was asked of the user.
TEST_P(RemovalRoadTest, TakesOnlyTheProgramsOwnCopies) {
  const auto [road, entry] = GetParam();
  const fs::path spot = Active() / "entry";
  std::vector<fs::path> owned;  // the program's copies that the road takes
  ProjectMgr mgr;
  int planted = 0;
  std::map<std::string, std::string> before;
  switch (road) {
    case Road::kStartUpSweep: {
      // At the top of the area the entry itself; a link also inside a copy that an ended run left.
      Place(entry, spot);
      if (IsLink(entry)) {
        Place(Entry::kEndedCopy, Active() / "Ended");
        Place(entry, Active() / "Ended/entry");
        Place(entry, Active() / "Ended/imagegrid/deeper/entry");
        owned.push_back(Active() / "Ended");
      } else if (entry == Entry::kEndedCopy) {
        owned.push_back(spot);
      }
      before = SnapshotTree(root_.path(), owned);
      Start(mgr);
      break;
    }
    case Road::kClose: {
      Start(mgr);
      WideString name(u"NewPrj");
      int code = -1;
      ASSERT_NE(mgr.NewProject(name, code), nullptr);
      const fs::path working = Active() / "NewPrj";
      ASSERT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), working.string() + "/");
      if (IsLink(entry)) {
        Place(entry, working / "entry");
        Place(entry, working / "imagegrid/deeper/entry");
      } else {
        Place(entry, spot);  // beside the open copy
        root_.WriteFile("Documents/ActiveProject/NewPrj/imagegrid/pic/a.jpg", "the copy's own");
      }
      owned.push_back(working);
      before = SnapshotTree(root_.path(), owned);
      EXPECT_EQ(mgr.CloseProject(false), kProjectMgrOk);
      break;
    }
    case Road::kFailedOpen: {
      // A stored project whose descriptor does not read: its working copy is made, then removed.
      root_.WriteFile("Documents/Broken/hvuser.zmv", "not a descriptor");
      root_.WriteFile("Documents/Broken/hvuser.poi", "x");
      root_.MakeDir("Documents/Broken/imagegrid");
      Start(mgr);
      const fs::path working = Active() / "Broken";
      if (!IsLink(entry)) {
        Place(entry, spot);
      }
      owned.push_back(working);
      before = SnapshotTree(root_.path(), owned);
      // The entries go into the new copy as soon as it is claimed, when its lock file is made.
      CreatingOpenSeam seam([&](const std::string& path, const std::function<int()>& open) {
        if (path == Canonical(working / "hvuser.lock") && planted++ == 0) {
          if (IsLink(entry)) {
            Place(entry, working / "entry");
            Place(entry, working / "deeper/nested/entry");
          } else {
            root_.WriteFile("Documents/ActiveProject/Broken/deeper/pic.jpg", "the copy's own");
          }
        }
        return open();
      });
      int code = -1;
      EXPECT_EQ(mgr.OpenProject(WideString(u"Broken"), code), nullptr);
      EXPECT_EQ(code, kProjectOpenFailed);
      EXPECT_EQ(planted, 1) << "the copy was claimed through the seam";
      break;
    }
  }
  for (const fs::path& copy : owned) {
    EXPECT_FALSE(Stands(copy)) << copy;
  }
  const auto after = SnapshotTree(root_.path(), owned);
  EXPECT_EQ(LockFilesIn(after), LockFilesIn(before)) << "no lock file is made outside the program's copies";
  EXPECT_EQ(after, before);
  if (IsLink(entry) && road == Road::kStartUpSweep) {
    EXPECT_TRUE(fs::is_symlink(spot)) << "a link at the top of the area is left alone";
  }
  if (entry == Entry::kLiveCopy) {
    EXPECT_TRUE(IsWorkingCopyLocked(spot.u16string().c_str()));
  }
  EXPECT_TRUE(fs::is_directory(Active()));
  EXPECT_TRUE(prompter_.texts.empty()) << "nothing is asked of the user";
}

INSTANTIATE_TEST_SUITE_P(Roads, RemovalRoadTest,
                         ::testing::Combine(::testing::Values(Road::kStartUpSweep, Road::kClose, Road::kFailedOpen),
                                            ::testing::Values(Entry::kLinkToFolder, Entry::kLinkToHome,
                                                              Entry::kLinkToFile, Entry::kDanglingLink,
                                                              Entry::kEndedCopy, Entry::kLiveCopy)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, Entry>>& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" + NameOf(std::get<1>(info.param));
                         });

// Where a volume is mounted in the working area: a folder of the user's bind-mounted (the same volume,
// so the same device) as an entry of the area, inside a copy that an ended run left, inside a live
// copy (another instance's for the sweep, the road's own for the close and a failed open), and a small
// tmpfs as an entry.
enum class MountAt { kBindAsEntry, kBindInEndedCopy, kBindInLiveCopy, kTmpfsAsEntry };

const char* NameOf(MountAt at) {
  switch (at) {
    case MountAt::kBindAsEntry:
      return "BindAsEntry";
    case MountAt::kBindInEndedCopy:
      return "BindInEndedCopy";
    case MountAt::kBindInLiveCopy:
      return "BindInLiveCopy";
    case MountAt::kTmpfsAsEntry:
      return "TmpfsAsEntry";
  }
  return "?";
}

void PrintTo(MountAt at, std::ostream* out) { *out << NameOf(at); }

class RemovalRoadMountTest : public WorkingAreaTest, public ::testing::WithParamInterface<std::tuple<Road, MountAt>> {
 protected:
  // The volume mounted at target: a folder of the user's with a copy's look (a store, a picture, no
  // lock file), or a tmpfs with a file of its own.
  void MountAtTarget(MountAt at, const fs::path& target) {
    const bool tmpfs = at == MountAt::kTmpfsAsEntry;
    if (!tmpfs) {
      root_.WriteFile("userdata2/m.txt", "mounted");
      root_.WriteFile("userdata2/hvuser.poi", "the user's, looking like a store");
      root_.WriteFile("userdata2/imagegrid/a.jpg", "the user's picture");
    }
    mounts_.push_back(std::make_unique<testing::ScopedMount>(
        tmpfs ? testing::ScopedMount::Kind::kTmpfs : testing::ScopedMount::Kind::kBind, root_ / "userdata2", target));
    ASSERT_TRUE(mounts_.back()->ok()) << mounts_.back()->why();
    if (tmpfs) {
      WriteAt(target / "m.txt", "on the stick");
    }
    volume_ = tmpfs ? target : root_ / "userdata2";
    target_ = target;
  }
  fs::path volume_;  // where the mounted files live
  fs::path target_;  // where they are mounted
};

// After each road every file on the mounted volume is there byte for byte, still mounted, with no
// lock file made on it; everything else outside the program's copies is as it was; of a copy the
// road takes only the folders on the way to a mount in it are left; nothing is asked of the user.
TEST_P(RemovalRoadMountTest, LeavesTheMountedVolumeAsItStands) {
  if (const std::string why = testing::WhyNoMountHere(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const auto [road, at] = GetParam();
  const bool entry = at == MountAt::kBindAsEntry || at == MountAt::kTmpfsAsEntry;
  const fs::path entryTarget = Active() / (at == MountAt::kTmpfsAsEntry ? "usb" : "NewPrj7");
  ProjectMgr mgr;
  fs::path owned;  // the program's copy that the road takes
  bool mountInOwned = false;
  std::map<std::string, std::string> volumeBefore;
  std::map<std::string, std::string> before;
  auto skipped = [&] { return std::vector<fs::path>{owned, target_, root_ / "userdata2"}; };
  auto takeBefore = [&] {
    volumeBefore = SnapshotTree(volume_);
    before = SnapshotTree(root_.path(), skipped());
  };
  int closed = kProjectMgrOk;
  switch (road) {
    case Road::kStartUpSweep: {
      owned = Active() / "Ended";
      Place(Entry::kEndedCopy, owned);
      if (entry) {
        MountAtTarget(at, entryTarget);
      } else if (at == MountAt::kBindInEndedCopy) {
        MountAtTarget(at, owned / "imagegrid/mnt");
        mountInOwned = true;
      } else {
        Place(Entry::kLiveCopy, Active() / "Live");
        MountAtTarget(at, Active() / "Live/imagegrid/mnt");
      }
      takeBefore();
      Start(mgr);
      break;
    }
    case Road::kClose: {
      Start(mgr);
      WideString name(u"NewPrj");
      int code = -1;
      ASSERT_NE(mgr.NewProject(name, code), nullptr);
      owned = Active() / "NewPrj";
      if (entry) {
        MountAtTarget(at, entryTarget);
      } else if (at == MountAt::kBindInEndedCopy) {
        Place(Entry::kEndedCopy, Active() / "Ended");
        MountAtTarget(at, Active() / "Ended/imagegrid/mnt");
      } else {
        MountAtTarget(at, owned / "imagegrid/deeper/mnt");  // put in the open copy before the quit
        mountInOwned = true;
      }
      takeBefore();
      closed = mgr.CloseProject(false);
      break;
    }
    case Road::kFailedOpen: {
      root_.WriteFile("Documents/Broken/hvuser.zmv", "not a descriptor");
      root_.WriteFile("Documents/Broken/hvuser.poi", "x");
      root_.MakeDir("Documents/Broken/imagegrid");
      Start(mgr);
      owned = Active() / "Broken";
      if (entry) {
        MountAtTarget(at, entryTarget);
      } else if (at == MountAt::kBindInEndedCopy) {
        Place(Entry::kEndedCopy, Active() / "Ended");
        MountAtTarget(at, Active() / "Ended/imagegrid/mnt");
      }
      if (at != MountAt::kBindInLiveCopy) {
        takeBefore();
      } else {
        // The volume is mounted in the new copy as soon as it is claimed, when its lock file is made.
        target_ = owned / "deeper/mnt";
        volume_ = root_ / "userdata2";
        mountInOwned = true;
        before = SnapshotTree(root_.path(), skipped());
      }
      int planted = 0;
      CreatingOpenSeam seam([&](const std::string& path, const std::function<int()>& open) {
        if (at == MountAt::kBindInLiveCopy && path == Canonical(owned / "hvuser.lock") && planted++ == 0) {
          MountAtTarget(at, target_);
          volumeBefore = SnapshotTree(volume_);
        }
        return open();
      });
      int code = -1;
      EXPECT_EQ(mgr.OpenProject(WideString(u"Broken"), code), nullptr);
      EXPECT_EQ(code, kProjectOpenFailed);
      if (at == MountAt::kBindInLiveCopy) {
        ASSERT_EQ(planted, 1) << "the copy was claimed through the seam";
      }
      break;
    }
  }
  ASSERT_FALSE(volumeBefore.empty());
  const auto volumeAfter = SnapshotTree(volume_);
  EXPECT_EQ(volumeAfter, volumeBefore) << "every file on the mounted volume stays";
  EXPECT_EQ(SnapshotTree(target_), volumeBefore) << "the volume is still mounted there";
  EXPECT_EQ(LockFilesIn(volumeAfter), std::vector<std::string>{}) << "no lock file is made on the volume";
  const auto after = SnapshotTree(root_.path(), skipped());
  EXPECT_EQ(LockFilesIn(after), LockFilesIn(before)) << "no lock file is made outside the program's copies";
  EXPECT_EQ(after, before);
  if (mountInOwned) {
    // Nothing of the copy is left but the folders on the way to the mount.
    std::map<std::string, std::string> left;
    for (fs::path part = target_.lexically_relative(owned).parent_path(); !part.empty(); part = part.parent_path()) {
      left[part.string()] = "dir";
    }
    EXPECT_EQ(SnapshotTree(owned, {target_}), left);
  } else {
    EXPECT_FALSE(Stands(owned)) << owned;
  }
  if (road == Road::kClose) {
    EXPECT_EQ(closed, mountInOwned ? kProjectCloseFailed : kProjectMgrOk);
  }
  if (road == Road::kStartUpSweep && at == MountAt::kBindInLiveCopy) {
    EXPECT_TRUE(IsWorkingCopyLocked((Active() / "Live").u16string().c_str()));
  }
  EXPECT_TRUE(prompter_.texts.empty()) << "nothing is asked of the user";
}

INSTANTIATE_TEST_SUITE_P(Roads, RemovalRoadMountTest,
                         ::testing::Combine(::testing::Values(Road::kStartUpSweep, Road::kClose, Road::kFailedOpen),
                                            ::testing::Values(MountAt::kBindAsEntry, MountAt::kBindInEndedCopy,
                                                              MountAt::kBindInLiveCopy, MountAt::kTmpfsAsEntry)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, MountAt>>& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" + NameOf(std::get<1>(info.param));
                         });

// Another instance works on the name while the sweep comes to it. Removed and made again between the
// listing and the lock: the sweep cannot lock what it listed and leaves the new copy alone. Swapped
// for a link just after the lock file was opened: the lock is not taken, nothing is made or removed
// where the link goes.
TEST_F(WorkingAreaTest, TheSweepLeavesACopyThatChangesBeforeItIsLocked) {
  enum class Race { kRemovedAndMadeAgain, kSwappedForALink };
  for (Race race : {Race::kRemovedAndMadeAgain, Race::kSwappedForALink}) {
    SCOPED_TRACE(race == Race::kRemovedAndMadeAgain ? "removed and made again" : "swapped for a link");
    std::error_code ec;
    fs::remove_all(Active(), ec);
    fs::remove_all(root_ / "moved", ec);
    Place(Entry::kEndedCopy, Active() / "NewPrj");
    const fs::path copy = Active() / "NewPrj";
    const fs::path lock = copy / "hvuser.lock";
    const std::vector<fs::path> changed = {copy, root_ / "moved"};
    const auto before = SnapshotTree(root_.path(), changed);
    int held = -1;
    int seen = 0;
    {
      CreatingOpenSeam seam([&](const std::string& path, const std::function<int()>& open) {
        if (path != Canonical(lock) || seen++ != 0) {
          return open();
        }
        if (race == Race::kRemovedAndMadeAgain) {
          fs::remove_all(copy);  // the run that had it ends
          const int fd = open();
          const int error = errno;
          // Another instance claims the name at once: makes the folder, locks it and fills it.
          fs::create_directories(copy);
          held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
          EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
          WriteAt(copy / "hvuser.poi", "the other instance's store");
          errno = error;
          return fd;
        }
        const int fd = open();
        const int error = errno;
        fs::rename(copy, root_ / "moved");
        fs::create_symlink(root_ / "userdata", copy);
        errno = error;
        return fd;
      });
      ProjectMgr mgr;
      Start(mgr);
    }
    EXPECT_EQ(seen, 1) << "the sweep came to the copy";
    EXPECT_EQ(SnapshotTree(root_.path(), changed), before);
    if (race == Race::kRemovedAndMadeAgain) {
      EXPECT_EQ(root_.ReadFile("Documents/ActiveProject/NewPrj/hvuser.poi"), "the other instance's store");
      struct stat byPath {};
      struct stat byFd {};
      ASSERT_EQ(::stat(lock.c_str(), &byPath), 0);
      ASSERT_EQ(::fstat(held, &byFd), 0);
      EXPECT_EQ(byPath.st_ino, byFd.st_ino) << "the other instance's lock file stays";
      EXPECT_TRUE(IsWorkingCopyLocked(copy.u16string().c_str()));
      ::close(held);
    } else {
      EXPECT_TRUE(fs::is_symlink(copy));
      EXPECT_EQ(root_.ReadFile("moved/hvuser.poi"), "left by a run");
    }
  }
}

// A copy that someone moved away while it was open, with a link put at its path: the close removes
// nothing, and says that it failed.
TEST_F(WorkingAreaTest, TheCloseLeavesALinkPutInPlaceOfTheCopy) {
  ProjectMgr mgr;
  Start(mgr);
  WideString name(u"NewPrj");
  int code = -1;
  ASSERT_NE(mgr.NewProject(name, code), nullptr);
  const fs::path copy = Active() / "NewPrj";
  fs::rename(copy, root_ / "moved");
  fs::create_symlink(root_ / "userdata", copy);
  const auto before = SnapshotTree(root_.path(), {root_ / "moved"});
  EXPECT_EQ(mgr.CloseProject(false), kProjectCloseFailed);
  EXPECT_EQ(SnapshotTree(root_.path(), {root_ / "moved"}), before);
  EXPECT_TRUE(mgr.workingFolder.IsEmpty());
  EXPECT_TRUE(prompter_.texts.empty());
}

// A working area that is itself a link names folders the program did not make: none is swept, and
// none gets a lock file. The program's own copy there goes with its close.
TEST_F(WorkingAreaTest, AWorkingAreaReachedThroughALinkIsNotSwept) {
  root_.WriteFile("elsewhere/Old/hvuser.poi", "x");
  root_.WriteFile("elsewhere/Old/imagegrid/a.jpg", "x");
  root_.WriteFile("elsewhere/photos/p.jpg", "a photo");
  fs::create_symlink(root_ / "elsewhere", Active());
  const auto before = SnapshotTree(root_.path());
  ProjectMgr mgr;
  Start(mgr);
  EXPECT_EQ(SnapshotTree(root_.path()), before);
  WideString name(u"NewPrj");
  int code = -1;
  ASSERT_NE(mgr.NewProject(name, code), nullptr);
  EXPECT_TRUE(fs::exists(root_ / "elsewhere/NewPrj/hvuser.poi"));
  EXPECT_EQ(mgr.CloseProject(false), kProjectMgrOk);
  EXPECT_FALSE(Stands(root_ / "elsewhere/NewPrj"));
  EXPECT_EQ(SnapshotTree(root_.path(), {Docs() / "NewPrj"}), before);  // the stored project is new
}

}  // namespace
}  // namespace btd
