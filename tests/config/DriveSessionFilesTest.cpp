/*
 * Checks which files an erase or a reset covers, and what is left on the drive after either one
 * runs or stops. EraseFileSet turns one session file into a list by name alone, and
 * RemoveDriveFiles works through such a list in order up to the first failure. ResetDriveLogger
 * empties the session folders for its kind and then reduces the name file to its byte order mark.
 * Both removals report through DriveRemoval, whose messageId and failedPath describe the stop.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/DriveSessionFiles.h"
#include "fakes/ScratchFolder.h"

namespace btd {
namespace {

using testing::ScratchFolder;

// Kind 1 adds .DAT and .POI, kind 4 only .DAT. The folder BINDER is there as a trap: a replacement
// that searched the whole path for "BIN" would alter the folder instead of the extension.
TEST(EraseFileSet, CompanionsPerKindFromTheNameOnly) {
  const std::u16string bin = u"/media/BINDER/SESSION/GPSLOG/22082501.BIN";
  EXPECT_EQ((std::vector<std::u16string>{bin, u"/media/BINDER/SESSION/GPSLOG/22082501.DAT",
                                         u"/media/BINDER/SESSION/GPSLOG/22082501.POI"}),
            EraseFileSet(bin, 1));
  EXPECT_EQ((std::vector<std::u16string>{bin, u"/media/BINDER/SESSION/GPSLOG/22082501.DAT"}), EraseFileSet(bin, 4));
  EXPECT_EQ((std::vector<std::u16string>{u"/m/SESSION/GPSLOG/a.txt"}), EraseFileSet(u"/m/SESSION/GPSLOG/a.txt", 0));
  // "BIN" as the name's first characters does not count.
  EXPECT_EQ(1u, EraseFileSet(u"/m/SESSION/GPSLOG/BINARY", 2).size());
}

// Kind 3 and an unknown kind such as -1 both give no folders.
TEST(ResetSessionFolders, ByKind) {
  EXPECT_EQ(1u, ResetSessionFolders(0).size());
  EXPECT_TRUE(ResetSessionFolders(3).empty());
  EXPECT_EQ(3u, ResetSessionFolders(7).size());
  EXPECT_EQ(4u, ResetSessionFolders(5).size());
  EXPECT_TRUE(ResetSessionFolders(-1).empty());
}

// A new fixture object, and so a new scratch folder, is made for each test, which lets tests
// delete files freely.
class DriveFilesRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.WriteFile("SESSION/GPSLOG/22082501.BIN", "bin");
    drive.WriteFile("SESSION/GPSLOG/22082501.DAT", "dat");
    drive.WriteFile("SESSION/GPSLOG/22082501.POI", "poi");
    drive.WriteFile("SESSION/GPSLOG/22082602.BIN", "bin");
    drive.WriteFile("SESSION/CIRCUIT/22082501.BIN", "bin");
    drive.WriteFile("SESSION/DRAG/22082501.BIN", "bin");
    drive.WriteFile("SESSION/RALLY/22082501.BIN", "bin");
    // The length of 6 is needed because the text contains zero bytes, at which a plain C string
    // would end.
    drive.WriteFile("CONFIG/DeviceName.txt", std::string("\xFF\xFEM\0y\0", 6));
  }
  ScratchFolder drive;
};

TEST_F(DriveFilesRemoval, EraseWithCompanionsKind1) {
  const DriveRemoval r = RemoveDriveFiles(EraseFileSet(drive.Wide("SESSION/GPSLOG/22082501.BIN"), 1), drive.Wide());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ((std::vector<std::string>{"22082602.BIN"}), drive.Listing("SESSION/GPSLOG"));
}

// The set still lists the .DAT although it is gone, and removal stops there. The .BIN ahead of it
// is already deleted and is not brought back, so the order of the list decides what survives.
TEST_F(DriveFilesRemoval, MissingCompanionStopsWithItsPath) {
  std::filesystem::remove(drive / "SESSION/GPSLOG/22082501.DAT");
  std::vector<std::u16string> files = EraseFileSet(drive.Wide("SESSION/GPSLOG/22082501.BIN"), 4);
  files.push_back(drive.Wide("SESSION/GPSLOG/22082602.BIN"));
  const DriveRemoval r = RemoveDriveFiles(files, drive.Wide());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(61858u, r.messageId);
  EXPECT_EQ(drive.Wide("SESSION/GPSLOG/22082501.DAT"), r.failedPath);
  EXPECT_FALSE(drive.Exists("SESSION/GPSLOG/22082501.BIN"));
  EXPECT_TRUE(drive.Exists("SESSION/GPSLOG/22082602.BIN"));  // later files stay
}

// The path begins inside SESSION/GPSLOG but its ".." parts lead to CONFIG, so comparing only the
// start of the text would let it through. The target exists, which rules out a plain not-found
// failure.
TEST_F(DriveFilesRemoval, NothingOutsideTheSessionFolder) {
  const DriveRemoval r = RemoveDriveFiles({drive.Wide("SESSION/GPSLOG/../../CONFIG/DeviceName.txt")}, drive.Wide());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(61861u, r.messageId);
  EXPECT_TRUE(drive.Exists("CONFIG/DeviceName.txt"));
}

TEST_F(DriveFilesRemoval, ResetPerKindAndDeviceName) {
  ASSERT_TRUE(ResetDriveLogger(5, drive.Wide()).ok);
  for (const char* folder : {"SESSION/GPSLOG", "SESSION/CIRCUIT", "SESSION/DRAG", "SESSION/RALLY"}) {
    EXPECT_TRUE(drive.Listing(folder).empty()) << folder;
  }
  EXPECT_EQ(std::string("\xFF\xFE"), drive.ReadFile("CONFIG/DeviceName.txt"));
}

TEST_F(DriveFilesRemoval, ResetKind4KeepsRallyAndKind3OnlyName) {
  ASSERT_TRUE(ResetDriveLogger(4, drive.Wide()).ok);
  EXPECT_TRUE(drive.Exists("SESSION/RALLY/22082501.BIN"));
  EXPECT_TRUE(drive.Listing("SESSION/DRAG").empty());
  // Kind 4 has already emptied GPSLOG, so a new file is needed to show that kind 3 leaves the
  // folder alone.
  drive.WriteFile("SESSION/GPSLOG/x.BIN", "bin");
  ASSERT_TRUE(ResetDriveLogger(3, drive.Wide()).ok);
  EXPECT_TRUE(drive.Exists("SESSION/GPSLOG/x.BIN"));
  EXPECT_EQ(std::string("\xFF\xFE"), drive.ReadFile("CONFIG/DeviceName.txt"));
}

// A subfolder among the session files stops the reset as denied. The name file still begins with
// its old "M", because it is only touched after the folders have been emptied.
TEST_F(DriveFilesRemoval, ResetStopsAtASubfolder) {
  drive.MakeDir("SESSION/GPSLOG/0sub");
  const DriveRemoval r = ResetDriveLogger(0, drive.Wide());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(61861u, r.messageId);
  EXPECT_EQ(std::string("\xFF\xFE", 2) + "M", drive.ReadFile("CONFIG/DeviceName.txt").substr(0, 3));
}

// The name file is replaced, not rewritten in place: a second link to the old file keeps the old
// name (a drive pulled out meanwhile keeps it too), and the name file's own temporary sibling of a
// writer killed earlier goes; another file's sibling is not the name file's to remove.
TEST_F(DriveFilesRemoval, ResetReplacesTheNameFileWhole) {
  // Gets a process id that no longer runs, to act as the killed writer. The waitpid call matters:
  // until the child is reaped, its id still exists in the process table.
  const pid_t dead = ::fork();
  if (dead == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(dead, &status, 0);
  const std::string pid = std::to_string(dead);
  drive.WriteFile("CONFIG/.DeviceName.txt.tmp-" + pid, "cut short");
  drive.WriteFile("CONFIG/.SYSTEM.CFG.tmp-" + pid + "-1", "cut short");
  const std::string before = drive.ReadFile("CONFIG/DeviceName.txt");
  ASSERT_FALSE(before.empty());
  // Both names refer to the same file data, so writing in place would change old-name.txt too,
  // while replacing the file leaves it with the old bytes. The link sits outside CONFIG to keep it
  // out of the listing below.
  std::filesystem::create_hard_link(drive / "CONFIG/DeviceName.txt", drive / "old-name.txt");
  ASSERT_TRUE(ResetDriveLogger(3, drive.Wide()).ok);
  EXPECT_EQ(std::string("\xFF\xFE"), drive.ReadFile("CONFIG/DeviceName.txt"));
  EXPECT_EQ(before, drive.ReadFile("old-name.txt"));
  EXPECT_EQ(drive.Listing("CONFIG"), (std::vector<std::string>{".SYSTEM.CFG.tmp-" + pid + "-1", "DeviceName.txt"}));
}

}  // namespace
}  // namespace btd
