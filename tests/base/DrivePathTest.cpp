#include <gtest/gtest.h>

#include <filesystem>

#include "base/DrivePath.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

using testing::ScratchFolder;

TEST(ResolveDrivePath, MatchesEachComponentWithoutRegardToCase) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.WriteFile("Config/System.cfg", "x");
  drive.WriteFile("Config/Device.sys", "x");
  const std::u16string root = drive.Wide();  // with its trailing '/'
  std::u16string bare = root.substr(0, root.size() - 1);
  struct {
    std::u16string root;
    const char16_t* relative;
    std::u16string expected;
  } cases[] = {
      {root, u"CONFIG\\SYSTEM.CFG", drive.Wide("Config/System.cfg")},
      {bare, u"CONFIG\\DEVICE.SYS", drive.Wide("Config/Device.sys")},
      {root, u"config/system.cfg", drive.Wide("Config/System.cfg")},
      {root, u"CONFIG\\DeviceName.txt", drive.Wide("Config/DeviceName.txt")},  // a file to create
      {root, u"SESSION\\A\\B.BIN", drive.Wide("SESSION/A/B.BIN")},             // nothing of it there
      {root, u"CONFIG\\\\SYSTEM.CFG", drive.Wide("Config/System.cfg")},        // empty components skipped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ResolveDrivePath(c.root, c.relative));
  }
}

TEST(ResolveDrivePath, ExactSpellingFirstThenTheFirstInNameOrder) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.WriteFile("CONFIG/system.cfg", "lower");
  drive.WriteFile("CONFIG/SYSTEM.CFG", "upper");
  drive.WriteFile("CONFIG/System.Cfg", "mixed");
  EXPECT_EQ(drive.Wide("CONFIG/SYSTEM.CFG"), ResolveDrivePath(drive.Wide(), u"CONFIG\\SYSTEM.CFG"));
  EXPECT_EQ(drive.Wide("CONFIG/system.cfg"), ResolveDrivePath(drive.Wide(), u"CONFIG\\system.cfg"));
  // No exact match: the first of the case-insensitive equals in name order, ties by code units.
  EXPECT_EQ(drive.Wide("CONFIG/SYSTEM.CFG"), ResolveDrivePath(drive.Wide(), u"config\\SYSTEM.cfg"));
}

// The real place of a path against a drive in a scratch folder, with links that stay on the drive,
// leave it, dangle or loop; "user" is a folder beside the drive.
TEST(StaysOnDrive, FollowsEveryLinkAlongThePath) {
  namespace fs = std::filesystem;
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  scratch.WriteFile("drive/CONFIG/SYSTEM.CFG", "x");
  scratch.WriteFile("drive/STORE/a.BIN", "x");
  scratch.WriteFile("user/notes.txt", "x");
  fs::create_directory_symlink(scratch / "user", scratch / "drive/OUT");
  fs::create_directory_symlink("STORE", scratch / "drive/IN");
  fs::create_symlink(scratch / "user/notes.txt", scratch / "drive/CONFIG/name.txt");
  fs::create_symlink("../STORE/a.BIN", scratch / "drive/CONFIG/in.txt");
  fs::create_symlink(scratch / "user/new.txt", scratch / "drive/CONFIG/dangling.txt");
  fs::create_symlink("loop2", scratch / "drive/loop1");
  fs::create_symlink("loop1", scratch / "drive/loop2");
  fs::create_directory_symlink(scratch / "drive", scratch / "alias");
  const std::u16string root = scratch.Wide("drive/");
  const struct {
    std::u16string path;
    bool stays;
  } kCases[] = {
      {scratch.Wide("drive"), true},
      {scratch.Wide("drive/CONFIG/SYSTEM.CFG"), true},
      {scratch.Wide("drive/CONFIG/new/deeper.txt"), true},  // to be created
      {scratch.Wide("drive/IN/a.BIN"), true},
      {scratch.Wide("drive/CONFIG/in.txt"), true},
      {scratch.Wide("alias/CONFIG/SYSTEM.CFG"), true},  // the drive reached through a link
      {scratch.Wide("drive/OUT"), false},
      {scratch.Wide("drive/OUT/notes.txt"), false},
      {scratch.Wide("drive/OUT/missing/file"), false},
      {scratch.Wide("drive/OUT/../CONFIG/SYSTEM.CFG"), false},  // ".." of the user's folder
      {scratch.Wide("drive/CONFIG/name.txt"), false},
      {scratch.Wide("drive/CONFIG/dangling.txt"), false},
      {scratch.Wide("drive/loop1"), false},
      {scratch.Wide("drive/CONFIG/../../user/notes.txt"), false},
      {scratch.Wide("drive/missing/../../user/x"), false},
      {scratch.Wide("user/notes.txt"), false},
      {u"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(c.stays, StaysOnDrive(root, c.path));
  }
  EXPECT_TRUE(StaysOnDrive(scratch.Wide("alias"), scratch.Wide("drive/STORE/a.BIN")));
  EXPECT_FALSE(StaysOnDrive(scratch.Wide("no-such-drive/"), scratch.Wide("no-such-drive/x")));
}

}  // namespace
}  // namespace btd
