#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "fakes/TreeSnapshot.h"
#include "platform/FileLock.h"
#include "platform/TreeRemoval.h"

namespace {

// Seams in place of the system's openat and flock: while one is set, it is called (once per call,
// not from within itself) just before the real call, so that a test can change the folders at that
// very moment, as another process could.
std::atomic<bool> g_openAtSeamSet{false};
std::atomic<bool> g_flockSeamSet{false};
std::function<void(int dirFd, const char* path)> g_beforeOpenAt;
std::function<void(int fd)> g_beforeFlock;
thread_local bool g_inSeam = false;

}  // namespace

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  using Real = int (*)(int, const char*, int, ...);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "openat"));
  if (g_openAtSeamSet.load() && !g_inSeam) {
    g_inSeam = true;
    g_beforeOpenAt(dirFd, path);
    g_inSeam = false;
  }
  return real(dirFd, path, flags, mode);
}

extern "C" int flock(int fd, int operation) noexcept {
  using Real = int (*)(int, int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "flock"));
  if (g_flockSeamSet.load() && !g_inSeam) {
    g_inSeam = true;
    g_beforeFlock(fd);
    g_inSeam = false;
  }
  return real(fd, operation);
}

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::SnapshotTree;
using testing::Stands;

struct OpenAtSeam {
  explicit OpenAtSeam(std::function<void(int, const char*)> seam) {
    g_beforeOpenAt = std::move(seam);
    g_openAtSeamSet = true;
  }
  ~OpenAtSeam() {
    g_openAtSeamSet = false;
    g_beforeOpenAt = nullptr;
  }
};

struct FlockSeam {
  explicit FlockSeam(std::function<void(int)> seam) {
    g_beforeFlock = std::move(seam);
    g_flockSeamSet = true;
  }
  ~FlockSeam() {
    g_flockSeamSet = false;
    g_beforeFlock = nullptr;
  }
};

// What a link may name: a folder with files and a sub-folder, a folder standing for the home with
// the user's documents in it, a file, or nothing.
using Outside = testing::UserFilesOutside;
using testing::LinkTarget;
using testing::NameOf;

// A copy with an image folder, and in them a link to each of the user's places.
void PlantCopyWithLinks(const ScratchFolder& tmp, const Outside& outside) {
  tmp.WriteFile("copy/imagegrid/a.jpg", "x");
  fs::create_symlink(outside.Target(LinkTarget::kFolder), tmp / "copy/link");
  fs::create_symlink(outside.Target(LinkTarget::kHome), tmp / "copy/imagegrid/home");
  fs::create_symlink(outside.Target(LinkTarget::kFile), tmp / "copy/imagegrid/file");
  fs::create_symlink(outside.Target(LinkTarget::kNothing), tmp / "copy/dangling");
}

TEST(TreeRemoval, ALinkGoesItselfWhereverItStands) {
  for (LinkTarget target : {LinkTarget::kFolder, LinkTarget::kHome, LinkTarget::kFile, LinkTarget::kNothing}) {
    for (const char* at : {"", "link", "a/link", "a/b/c/link"}) {
      SCOPED_TRACE(std::string("a link to ") + NameOf(target) + " at tree/" + at);
      Outside outside;
      ScratchFolder tmp;
      ASSERT_TRUE(outside.ok() && tmp.ok());
      const auto before = outside.Snapshot();
      fs::path removed = tmp / "tree";
      if (*at == '\0') {
        fs::create_symlink(outside.Target(target), removed);  // the path removed is the link itself
      } else {
        tmp.WriteFile("tree/a/b/own.txt", "the program's");
        tmp.WriteFile("tree/own.txt", "the program's");
        fs::create_directories((tmp / "tree" / at).parent_path());
        fs::create_symlink(outside.Target(target), tmp / "tree" / at);
      }
      EXPECT_TRUE(RemoveTree(removed.string()));
      EXPECT_FALSE(Stands(removed));
      EXPECT_EQ(outside.Snapshot(), before);
      EXPECT_EQ(tmp.Listing(), std::vector<std::string>{});
    }
  }
  // "folder/" names the folder itself; for a link the link goes all the same.
  Outside outside;
  ScratchFolder tmp;
  const auto before = outside.Snapshot();
  fs::create_symlink(outside.Target(LinkTarget::kFolder), tmp / "link");
  EXPECT_TRUE(RemoveTree((tmp / "link").string() + "/"));
  EXPECT_FALSE(Stands(tmp / "link"));
  EXPECT_EQ(outside.Snapshot(), before);
}

TEST(TreeRemoval, RefusesAPathThatNamesNoEntryOfItsOwnAndTakesNothingThereAsDone) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("tree/a.txt", "a");
  const auto before = SnapshotTree(tmp.path());
  for (const std::string& path : std::vector<std::string>{"", "/", "//", ".", "..", "./", (tmp / "tree/.").string(),
                                                          (tmp / "tree/a/..").string(), (tmp / "tree/..").string()}) {
    SCOPED_TRACE("'" + path + "'");
    errno = 0;
    EXPECT_FALSE(RemoveTree(path));
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(SnapshotTree(tmp.path()), before);
  EXPECT_TRUE(RemoveTree((tmp / "absent").string()));
  EXPECT_TRUE(RemoveTree((tmp / "absent/below").string()));
  EXPECT_TRUE(RemoveTree((tmp / "tree/a.txt").string()));
  EXPECT_EQ(tmp.Listing("tree"), std::vector<std::string>{});
}

// A folder of the tree swapped for a link between the look at it and its opening: the link goes, and
// neither what it names nor the folder moved away is touched.
TEST(TreeRemoval, AFolderSwappedForALinkDuringTheWalkIsNotEntered) {
  Outside outside;
  ScratchFolder tmp;
  ASSERT_TRUE(outside.ok() && tmp.ok());
  tmp.WriteFile("tree/own.txt", "x");
  tmp.WriteFile("tree/victim/inner.txt", "the program's, moved away before it is entered");
  const auto before = outside.Snapshot();
  int swaps = 0;
  {
    OpenAtSeam seam([&](int, const char* path) {
      if (std::string(path) == "victim" && swaps == 0) {
        ++swaps;
        fs::rename(tmp / "tree/victim", tmp / "moved");
        fs::create_symlink(outside.Target(LinkTarget::kHome), tmp / "tree/victim");
      }
    });
    EXPECT_TRUE(RemoveTree((tmp / "tree").string()));
  }
  EXPECT_EQ(swaps, 1) << "the walk opened the folder through the seam";
  EXPECT_FALSE(Stands(tmp / "tree"));
  EXPECT_EQ(outside.Snapshot(), before);
  EXPECT_EQ(tmp.ReadFile("moved/inner.txt"), "the program's, moved away before it is entered");
}

TEST(TreeRemoval, TheEntriesOfAnOpenFolderGoAllButTheOneKept) {
  Outside outside;
  ScratchFolder tmp;
  ASSERT_TRUE(outside.ok() && tmp.ok());
  tmp.WriteFile("copy/hvuser.lock", "");
  PlantCopyWithLinks(tmp, outside);
  const auto before = outside.Snapshot();
  const int fd = ::open((tmp / "copy").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(RemoveFolderEntries(fd, "hvuser.lock"), 0);
  ::close(fd);
  EXPECT_EQ(tmp.Listing("copy"), std::vector<std::string>{"hvuser.lock"});
  EXPECT_EQ(outside.Snapshot(), before);
}

TEST(TreeRemoval, ARealFolderIsNoLinkToOne) {
  Outside outside;
  ScratchFolder tmp;
  tmp.MakeDir("real");
  fs::create_symlink(outside.Target(LinkTarget::kFolder), tmp / "link");
  fs::create_symlink(outside.Target(LinkTarget::kNothing), tmp / "dangling");
  tmp.WriteFile("file", "x");
  EXPECT_TRUE(IsRealFolder((tmp / "real").string()));
  EXPECT_TRUE(IsRealFolder((tmp / "real").string() + "/"));
  for (const char* name : {"link", "link/", "dangling", "file", "absent"}) {
    EXPECT_FALSE(IsRealFolder((tmp / name).string())) << name;
  }
  EXPECT_FALSE(IsRealFolder(""));
}

// A lock file is made only in a real folder, and never where a link takes it.
TEST(FileLockAndLinks, NoLockFileIsMadeThroughALink) {
  Outside outside;
  ScratchFolder tmp;
  ASSERT_TRUE(outside.ok() && tmp.ok());
  const auto before = outside.Snapshot();
  fs::create_symlink(outside.Target(LinkTarget::kFolder), tmp / "linkdir");
  tmp.MakeDir("copy");
  fs::create_symlink(outside.Target(LinkTarget::kFile), tmp / "copy/file.lock");
  fs::create_symlink(outside.Target(LinkTarget::kNothing), tmp / "copy/dangling.lock");
  for (const char* path : {"linkdir/hvuser.lock", "copy/file.lock", "copy/dangling.lock"}) {
    SCOPED_TRACE(path);
    FileLock lock;
    EXPECT_FALSE(lock.Lock((tmp / path).string(), 3));
    EXPECT_EQ(lock.LastError(), ELOOP);
    EXPECT_FALSE(lock.IsLocked());
  }
  EXPECT_EQ(outside.Snapshot(), before);
  FileLock real;
  EXPECT_TRUE(real.Lock((tmp / "copy/hvuser.lock").string()));
}

// The folder swapped for a link after the lock file was opened, before it is locked: the lock is not
// taken, and nothing is made where the link goes.
TEST(FileLockAndLinks, AFolderSwappedForALinkWhileLockingIsNotTaken) {
  Outside outside;
  ScratchFolder tmp;
  ASSERT_TRUE(outside.ok() && tmp.ok());
  tmp.WriteFile("copy/hvuser.poi", "x");
  const auto before = outside.Snapshot();
  int swaps = 0;
  FileLock lock;
  {
    FlockSeam seam([&](int) {
      if (swaps++ == 0) {
        fs::rename(tmp / "copy", tmp / "moved");
        fs::create_symlink(outside.Target(LinkTarget::kFolder), tmp / "copy");
      }
    });
    EXPECT_FALSE(lock.Lock((tmp / "copy/hvuser.lock").string(), 3));
  }
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(lock.LastError(), ELOOP) << "the next try finds the link";
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(outside.Snapshot(), before);
}

TEST(FileLockAndLinks, AFolderIsRemovedOnlyWhileItsLockIsHeldInIt) {
  Outside outside;
  ScratchFolder tmp;
  ASSERT_TRUE(outside.ok() && tmp.ok());
  tmp.WriteFile("copy/hvuser.poi", "store");
  tmp.WriteFile("other/x", "x");
  PlantCopyWithLinks(tmp, outside);
  const auto before = outside.Snapshot();
  const auto copyBefore = SnapshotTree(tmp / "copy");
  {
    FileLock none;
    errno = 0;
    EXPECT_FALSE(none.UnlockAndRemoveFolder((tmp / "copy").string()));
    EXPECT_EQ(errno, ENOLCK);
    FileLock elsewhere;
    ASSERT_TRUE(elsewhere.Lock((tmp / "other/hvuser.lock").string()));
    errno = 0;
    EXPECT_FALSE(elsewhere.UnlockAndRemoveFolder((tmp / "copy").string()));
    EXPECT_EQ(errno, ENOLCK);
    EXPECT_FALSE(elsewhere.IsLocked());
    FileLock folder;
    ASSERT_TRUE(folder.LockFolder((tmp / "copy").string()));
    errno = 0;
    EXPECT_FALSE(folder.UnlockAndRemoveFolder((tmp / "copy").string()));
    EXPECT_EQ(errno, ENOLCK);
  }
  EXPECT_EQ(SnapshotTree(tmp / "copy"), copyBefore);

  // Locked, then the folder moved away and a link put at its path: the link names another folder.
  {
    FileLock lock;
    ASSERT_TRUE(lock.Lock((tmp / "copy/hvuser.lock").string()));
    fs::rename(tmp / "copy", tmp / "moved");
    fs::create_symlink(outside.Target(LinkTarget::kHome), tmp / "copy");
    errno = 0;
    EXPECT_FALSE(lock.UnlockAndRemoveFolder((tmp / "copy").string()));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(outside.Snapshot(), before);
    EXPECT_TRUE(fs::is_symlink(tmp / "copy"));
    fs::remove(tmp / "copy");
    fs::rename(tmp / "moved", tmp / "copy");
  }

  FileLock lock;
  ASSERT_TRUE(lock.Lock((tmp / "copy/hvuser.lock").string()));
  EXPECT_TRUE(lock.UnlockAndRemoveFolder((tmp / "copy/").string(), "hvuser.poi"));
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_FALSE(Stands(tmp / "copy"));
  EXPECT_EQ(outside.Snapshot(), before);
}

}  // namespace
}  // namespace btd
