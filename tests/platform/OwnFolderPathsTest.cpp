// The one way in to a folder the program made (OpenOwnFolder) and the lock, the locked removal and the
// tree removal that go through it: a link as any part of the path below the root, a "." or ".." part
// and a step onto another mount are refused, with nothing made or removed. Each case runs with the
// kernel resolving the path (openat2) and with the part-by-part walk a kernel without it takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/ScopedMount.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TreeSnapshot.h"
#include "platform/FileLock.h"
#include "platform/OwnFolderOpen.h"
#include "platform/TreeRemoval.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::LinkTarget;
using testing::ScopedMount;
using testing::ScratchFolder;
using testing::SnapshotTree;
using testing::Stands;
using testing::UserFilesOutside;

enum class Resolution { kByKernel, kPartByPart };

struct PathsWalkOnly {
  explicit PathsWalkOnly(Resolution resolution) {
    SetOwnFolderWalkOnlyForTesting(resolution == Resolution::kPartByPart);
  }
  ~PathsWalkOnly() { SetOwnFolderWalkOnlyForTesting(false); }
};

const char* NameOfResolution(Resolution resolution) {
  return resolution == Resolution::kByKernel ? "ByKernel" : "PartByPart";
}

// The names of the lock files (and their set-aside names) in a snapshot.
std::vector<std::string> LockFilesOfSnapshot(const std::map<std::string, std::string>& snapshot) {
  std::vector<std::string> locks;
  for (const auto& [path, what] : snapshot) {
    if (fs::path(path).filename().string().rfind("hvuser.lock", 0) == 0) {
      locks.push_back(path);
    }
  }
  return locks;
}

// The area the program works in (t), a copy of its own there, and a link to the user's folder, to a
// sub-folder of the user's and to the copy itself.
class OwnFolderPathsTest : public ::testing::TestWithParam<Resolution> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(outside_.ok() && tmp_.ok());
    tmp_.WriteFile("t/copy/hvuser.poi", "the program's store");
    tmp_.WriteFile("t/copy/sub/a.jpg", "the program's picture");
    fs::create_symlink(outside_.Target(LinkTarget::kFolder), tmp_ / "t/linkdir");
    fs::create_symlink(tmp_ / "t/copy", tmp_ / "t/linkcopy");
  }
  std::string T() const { return (tmp_ / "t").string(); }

  UserFilesOutside outside_;
  ScratchFolder tmp_;
  PathsWalkOnly walk_{GetParam()};
};

// Below the root: the path shapes that lead through a link or name a folder by "." or "..".
struct RefusedShape {
  const char* below;  // the folder's path below t
  int error;          // what the opener and the lock say
};

const RefusedShape kRefusedShapes[] = {
    {"linkdir/.", EINVAL},   {"linkdir/sub/..", EINVAL},  {"linkdir/sub", ELOOP},  {"linkdir", ELOOP},
    {"linkcopy/.", EINVAL},  {"linkcopy/sub/..", EINVAL}, {"linkcopy/sub", ELOOP}, {"copy/.", EINVAL},
    {"copy/sub/..", EINVAL}, {"./copy", EINVAL},          {"../t/copy", EINVAL},   {"copy/../copy", EINVAL},
};

TEST_P(OwnFolderPathsTest, TheOpenerRefusesEachShapeAndOpensARealFolder) {
  const int root = ::open(T().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  for (const RefusedShape& shape : kRefusedShapes) {
    SCOPED_TRACE(shape.below);
    errno = 0;
    const int fd = OpenOwnFolder(root, shape.below);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, shape.error);
    if (fd >= 0) {
      ::close(fd);
    }
  }
  errno = 0;
  EXPECT_LT(OpenOwnFolder(root, (tmp_ / "t/copy").string()), 0) << "an absolute path is refused";
  EXPECT_EQ(errno, EINVAL);
  for (const char* below : {"copy", "copy/sub", "copy//sub/", ""}) {
    SCOPED_TRACE(std::string("'") + below + "'");
    const int fd = OpenOwnFolder(root, below);
    ASSERT_GE(fd, 0);
    struct stat byFd {};
    struct stat byPath {};
    ASSERT_EQ(::fstat(fd, &byFd), 0);
    ASSERT_EQ(::lstat((tmp_ / "t" / below).c_str(), &byPath), 0);
    EXPECT_EQ(byFd.st_ino, byPath.st_ino);
    ::close(fd);
  }
  ::close(root);
}

// The lock takes none of the shapes, given as the root and the path below it or as one path, and
// makes no file anywhere.
TEST_P(OwnFolderPathsTest, TheLockRefusesEachShapeAndMakesNothing) {
  const auto outsideBefore = outside_.Snapshot();
  const auto before = SnapshotTree(tmp_.path());
  for (const RefusedShape& shape : kRefusedShapes) {
    SCOPED_TRACE(shape.below);
    const std::string below = std::string(shape.below) + "/hvuser.lock";
    FileLock byRoot;
    EXPECT_FALSE(byRoot.LockBelow(T(), below, 3));
    EXPECT_EQ(byRoot.LastError(), shape.error);
    EXPECT_FALSE(byRoot.IsLocked());
    // As one path the folder above the one that holds the file is the root: a "." or ".." there is
    // refused all the same.
    if (shape.error == EINVAL && std::string(shape.below).find("./") == std::string::npos) {
      FileLock byPath;
      EXPECT_FALSE(byPath.Lock(T() + "/" + below, 3));
      EXPECT_EQ(byPath.LastError(), EINVAL);
      EXPECT_FALSE(byPath.IsLocked());
    }
  }
  EXPECT_EQ(outside_.Snapshot(), outsideBefore);
  EXPECT_EQ(SnapshotTree(tmp_.path()), before);
  FileLock real;
  EXPECT_TRUE(real.LockBelow(T(), "copy/sub/hvuser.lock"));
}

// A lock held in the copy: the locked removal is asked for the folder by each shape, and refuses it
// with nothing removed, in the copy or at the user's.
TEST_P(OwnFolderPathsTest, TheLockedRemovalRefusesEachShapeAndRemovesNothing) {
  const auto outsideBefore = outside_.Snapshot();
  for (const RefusedShape& shape : kRefusedShapes) {
    SCOPED_TRACE(shape.below);
    FileLock lock;
    ASSERT_TRUE(lock.LockBelow(T(), "copy/hvuser.lock"));
    const auto before = SnapshotTree(tmp_.path());
    errno = 0;
    EXPECT_FALSE(lock.UnlockAndRemoveFolder(T() + "/" + shape.below, "hvuser.poi"));
    EXPECT_EQ(errno, ENOLCK) << "no lock is held in a folder named so";
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(SnapshotTree(tmp_.path()), before);
  }
  EXPECT_EQ(outside_.Snapshot(), outsideBefore);
}

// The locked copy reached through a link once it is locked: the area's folder moved and a link to it
// put in its place, so that the path as written names the very copy through the link. Nothing goes.
TEST_P(OwnFolderPathsTest, TheLockedRemovalRefusesALinkPutAboveTheCopy) {
  tmp_.WriteFile("t/area/copy/hvuser.poi", "store");
  FileLock lock;
  ASSERT_TRUE(lock.LockBelow(T(), "area/copy/hvuser.lock"));
  fs::rename(tmp_ / "t/area", tmp_ / "t/moved");
  fs::create_symlink(tmp_ / "t/moved", tmp_ / "t/area");
  const auto before = SnapshotTree(tmp_.path());
  errno = 0;
  EXPECT_FALSE(lock.UnlockAndRemoveFolder(T() + "/area/copy"));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(SnapshotTree(tmp_.path()), before);
  EXPECT_EQ(tmp_.ReadFile("t/moved/copy/hvuser.poi"), "store");
}

// The whole road of a copy: locked from the root, filled, removed; the root given with a trailing
// '/' and the folder with doubled ones.
TEST_P(OwnFolderPathsTest, ACopyLockedFromTheRootIsRemovedWhole) {
  const auto outsideBefore = outside_.Snapshot();
  fs::create_symlink(outside_.Target(LinkTarget::kHome), tmp_ / "t/copy/sub/home");
  FileLock lock;
  ASSERT_TRUE(lock.LockBelow(T() + "/", "copy/hvuser.lock"));
  EXPECT_TRUE(lock.UnlockAndRemoveFolder(T() + "//copy/", "hvuser.poi"));
  EXPECT_FALSE(Stands(tmp_ / "t/copy"));
  EXPECT_EQ(outside_.Snapshot(), outsideBefore);
  EXPECT_TRUE(fs::is_symlink(tmp_ / "t/linkcopy")) << "a link beside the copy stays";
}

// Where a mount stands in a tree: a bind mount of a folder of the user's (the same volume, so the same
// device: only the mount id tells it) at the top of the tree or deeper, a small tmpfs as an entry.
struct MountRow {
  const char* name;
  ScopedMount::Kind kind;
  const char* at;  // below the tree
};

const MountRow kMountRows[] = {
    {"BindAsEntry", ScopedMount::Kind::kBind, "entry"},
    {"BindDeeper", ScopedMount::Kind::kBind, "imagegrid/deeper/mnt"},
    {"TmpfsAsEntry", ScopedMount::Kind::kTmpfs, "usb"},
};

// The user's folder that a bind mount shows, or the tmpfs' own file, with a look of a working copy.
class MountedVolume {
 public:
  MountedVolume(const ScratchFolder& tmp, const MountRow& row, const fs::path& target) {
    if (row.kind == ScopedMount::Kind::kBind) {
      tmp.WriteFile("userdata2/m.txt", "mounted");
      tmp.WriteFile("userdata2/hvuser.poi", "the user's, looking like a store");
      tmp.WriteFile("userdata2/imagegrid/a.jpg", "the user's picture");
      files_ = tmp / "userdata2";
    } else {
      files_ = target;
    }
    mount_ = std::make_unique<ScopedMount>(row.kind, tmp / "userdata2", target);
    if (mount_->ok() && row.kind == ScopedMount::Kind::kTmpfs) {
      tmp.WriteFile(target.lexically_relative(tmp.path()) / "m.txt", "on the stick");
    }
  }
  const ScopedMount& mount() const { return *mount_; }
  // What the volume holds, seen where it lives (the bind mount's source) or at its mount.
  std::map<std::string, std::string> Snapshot() const { return SnapshotTree(files_); }
  std::map<std::string, std::string> SeenAtMount() const { return SnapshotTree(mount_->target()); }

 private:
  fs::path files_;
  std::unique_ptr<ScopedMount> mount_;
};

TEST_P(OwnFolderPathsTest, ATreeRemovalLeavesEachMountAsItStands) {
  if (const std::string why = testing::WhyNoMountHere(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  for (const MountRow& row : kMountRows) {
    SCOPED_TRACE(row.name);
    const fs::path tree = tmp_ / "tree";
    tmp_.WriteFile("tree/own.txt", "the program's");
    tmp_.WriteFile("tree/imagegrid/b.jpg", "the program's");
    {
      MountedVolume volume(tmp_, row, tree / row.at);
      ASSERT_TRUE(volume.mount().ok()) << volume.mount().why();
      const auto before = volume.Snapshot();
      ASSERT_FALSE(before.empty());
      errno = 0;
      EXPECT_FALSE(RemoveTree(tree.string()));
      EXPECT_EQ(errno, EXDEV);
      EXPECT_EQ(volume.Snapshot(), before) << "every file on the mounted volume stays";
      EXPECT_EQ(volume.SeenAtMount(), before) << "still mounted";
      EXPECT_EQ(LockFilesOfSnapshot(volume.Snapshot()), std::vector<std::string>{});
      // Of the tree only the mount point and the folders on the way to it are left.
      EXPECT_TRUE(fs::is_directory(tree / row.at));
      std::map<std::string, std::string> left;
      for (fs::path part = fs::path(row.at).parent_path(); !part.empty(); part = part.parent_path()) {
        left[part.string()] = "dir";
      }
      EXPECT_EQ(SnapshotTree(tree, {tree / row.at}), left);
      // The mount point itself named: refused, nothing taken.
      errno = 0;
      EXPECT_FALSE(RemoveTree((tree / row.at).string()));
      EXPECT_EQ(errno, EXDEV);
      EXPECT_EQ(volume.Snapshot(), before);
    }
    EXPECT_TRUE(RemoveTree(tree.string())) << "unmounted, the tree goes";
    std::error_code ec;
    fs::remove_all(tmp_ / "userdata2", ec);
  }
}

// The lock on a folder that is a mount point, or reached through one, and the locked removal of a copy
// with a mount in it: no lock file on the volume, none of its files removed.
TEST_P(OwnFolderPathsTest, TheLockAndTheLockedRemovalLeaveEachMountAsItStands) {
  if (const std::string why = testing::WhyNoMountHere(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  for (const MountRow& row : kMountRows) {
    SCOPED_TRACE(row.name);
    MountedVolume volume(tmp_, row, tmp_ / "t/copy" / row.at);
    ASSERT_TRUE(volume.mount().ok()) << volume.mount().why();
    const auto before = volume.Snapshot();
    const std::string mountBelow = std::string("copy/") + row.at;
    for (const std::string& below : {mountBelow + "/hvuser.lock", mountBelow + "/imagegrid/hvuser.lock"}) {
      SCOPED_TRACE(below);
      FileLock onMount;
      EXPECT_FALSE(onMount.LockBelow(T(), below));
      EXPECT_EQ(onMount.LastError(), EXDEV);
    }
    {
      FileLock single;
      EXPECT_FALSE(single.Lock((tmp_ / "t/copy" / row.at / "hvuser.lock").string()));
      EXPECT_EQ(single.LastError(), EXDEV);
    }
    EXPECT_EQ(volume.Snapshot(), before);
    FileLock lock;
    ASSERT_TRUE(lock.LockBelow(T(), "copy/hvuser.lock"));
    errno = 0;
    EXPECT_FALSE(lock.UnlockAndRemoveFolder(T() + "/copy", "hvuser.poi"));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(volume.Snapshot(), before) << "every file on the mounted volume stays";
    EXPECT_EQ(volume.SeenAtMount(), before) << "still mounted";
    EXPECT_FALSE(Stands(tmp_ / "t/copy/hvuser.poi"));
    EXPECT_FALSE(Stands(tmp_ / "t/copy/hvuser.lock"));
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, OwnFolderPathsTest,
                         ::testing::Values(Resolution::kByKernel, Resolution::kPartByPart),
                         [](const ::testing::TestParamInfo<Resolution>& info) {
                           return std::string(NameOfResolution(info.param));
                         });

}  // namespace
}  // namespace btd
