// A drive whose folders or files are symbolic links: what the program writes, truncates or deletes
// must stay on the drive. Each case lays out a real folder tree (a mounted drive of FakeDriveTree and a
// user's folder beside it), runs one drive operation and checks the user's files afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/DrivePath.h"
#include "config/DriveFiles.h"
#include "config/DriveSessionFiles.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/ShippedFiles.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::FakeDriveTree;

constexpr unsigned kDenied = 61861;

std::u16string LinksWide(const fs::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());  // the test folders are ASCII
}

class DriveLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tree_.AddDrive("LOGGER", "sdb", 1, true);
    drive_ = fs::path(root_);
    home_ = tree_.Folder() / "home";
    tree_.Folder().WriteFile("home/notes.txt", "the user's own text");
    tree_.Folder().WriteFile("home/photo.jpg", "jpeg");
    tree_.Folder().WriteFile("home/SYSTEM.CFG", "the user's file of that name");
    tree_.Folder().WriteFile("mnt/LOGGER/CONFIG/DEVICE.SYS", "RK-5200KR for identification\r\n");
  }
  std::u16string Root() const { return LinksWide(drive_) + u"/"; }
  void Write(const std::string& relative, const std::string& content) {
    tree_.Folder().WriteFile("mnt/LOGGER/" + relative, content);
  }
  // The user's folder exactly as SetUp left it.
  void ExpectHomeUntouched() {
    EXPECT_EQ((std::vector<std::string>{"SYSTEM.CFG", "notes.txt", "photo.jpg"}), tree_.Folder().Listing("home"));
    EXPECT_EQ("the user's own text", tree_.Folder().ReadFile("home/notes.txt"));
    EXPECT_EQ("jpeg", tree_.Folder().ReadFile("home/photo.jpg"));
    EXPECT_EQ("the user's file of that name", tree_.Folder().ReadFile("home/SYSTEM.CFG"));
  }

  FakeDriveTree tree_;
  std::string root_;
  fs::path drive_;
  fs::path home_;
};

// A drive folder replaced by a link to the user's folder.
void LinkFolder(const fs::path& at, const fs::path& target) {
  fs::remove_all(at);
  fs::create_directories(at.parent_path());
  fs::create_directory_symlink(target, at);
}

TEST_F(DriveLinks, SettingsAreNotSavedThroughAConfigLinkOffTheDrive) {
  tree_.Folder().WriteFile("mnt/LOGGER/CONFIG/SYSTEM.CFG", std::string(96, '\0'));
  SetDefaultSettingsFolder(testing::SourcePathU16("res/DevDefaultConfig/"));
  LinkFolder(drive_ / "CONFIG", home_);

  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(Root());  // reads the user's SYSTEM.CFG: reading harms nothing
  EXPECT_EQ(DriveSystemCfg::SaveResult::kFailed, cfg.Save());
  EXPECT_EQ(DeviceNameWrite::kFailed, WriteDeviceNameIfChanged(Root(), u"", u"Bike"));
  EXPECT_FALSE(RestoreDefaultSettingsFile(Root(), kDefaultConfig5200KR));
  SetDefaultSettingsFolder(std::u16string());
  ExpectHomeUntouched();
}

TEST_F(DriveLinks, ResetDoesNotTruncateANameFileLinkedToAUsersFile) {
  Write("SESSION/GPSLOG/22082501.BIN", "bin");
  fs::create_symlink(home_ / "notes.txt", drive_ / "CONFIG/DeviceName.txt");

  const DriveRemoval reset = ResetDriveLogger(1, Root());
  EXPECT_FALSE(reset.ok);
  EXPECT_EQ(kDenied, reset.messageId);
  EXPECT_EQ(ResolveDrivePath(Root(), kDeviceNamePath), reset.failedPath);
  EXPECT_EQ(DeviceNameWrite::kFailed, WriteDeviceNameIfChanged(Root(), u"Car", u"Bike"));
  ExpectHomeUntouched();
}

TEST_F(DriveLinks, ADanglingNameLinkCreatesNothingOffTheDrive) {
  fs::create_symlink(home_ / "created.txt", drive_ / "CONFIG/DeviceName.txt");
  EXPECT_FALSE(ResetDriveLogger(3, Root()).ok);
  EXPECT_EQ(DeviceNameWrite::kFailed, WriteDeviceNameIfChanged(Root(), u"Car", u"Bike"));
  ExpectHomeUntouched();
}

// Reset and Erase over session folders that lead to the user's folder: refused as denied, nothing
// deleted there, and never a success.
TEST_F(DriveLinks, SessionLinksOffTheDriveStopResetAndErase) {
  const struct {
    const char* link;    // the drive folder that is a link to the user's folder
    const char* erased;  // the session file an erase is asked for, seen through the link
  } kCases[] = {
      {"SESSION", "SESSION/notes.txt"},
      {"SESSION/GPSLOG", "SESSION/GPSLOG/notes.txt"},
      {"SESSION/RALLY", "SESSION/RALLY/photo.jpg"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(drive_ / "SESSION");
    Write("SESSION/GPSLOG/22082501.BIN", "bin");
    Write("SESSION/CIRCUIT/22082501.BIN", "bin");
    LinkFolder(drive_ / c.link, home_);
    tree_.Folder().WriteFile("mnt/LOGGER/CONFIG/DeviceName.txt", std::string("\xFF\xFEM\0y\0", 6));

    const DriveRemoval reset = ResetDriveLogger(5, Root());
    EXPECT_FALSE(reset.ok);
    EXPECT_EQ(kDenied, reset.messageId);
    const DriveRemoval erase = RemoveDriveFiles({LinksWide(drive_ / c.erased)}, Root());
    EXPECT_FALSE(erase.ok);
    EXPECT_EQ(kDenied, erase.messageId);
    ExpectHomeUntouched();
    // The reset stopped before the name file.
    EXPECT_EQ(std::string("\xFF\xFEM\0y\0", 6), tree_.Folder().ReadFile("mnt/LOGGER/CONFIG/DeviceName.txt"));
  }
}

TEST_F(DriveLinks, ASessionFileLinkedOffTheDriveIsNotErased) {
  Write("SESSION/GPSLOG/22082501.BIN", "bin");
  fs::create_symlink(home_ / "notes.txt", drive_ / "SESSION/GPSLOG/22082501.DAT");
  const DriveRemoval erase =
      RemoveDriveFiles(EraseFileSet(LinksWide(drive_ / "SESSION/GPSLOG/22082501.BIN"), 4), Root());
  EXPECT_FALSE(erase.ok);
  EXPECT_EQ(kDenied, erase.messageId);
  EXPECT_EQ(LinksWide(drive_ / "SESSION/GPSLOG/22082501.DAT"), erase.failedPath);
  EXPECT_TRUE(fs::is_symlink(drive_ / "SESSION/GPSLOG/22082501.DAT"));
  ExpectHomeUntouched();
}

// Links that stay on the drive are the drive's own folders: everything works through them.
TEST_F(DriveLinks, LinksWithinTheDriveStillWork) {
  Write("STORE/CONFIG/DEVICE.SYS", "RK-5200KR for identification\r\n");
  Write("STORE/LOGS/22082501.BIN", "bin");
  Write("STORE/LOGS/22082602.BIN", "bin");
  LinkFolder(drive_ / "CONFIG", drive_ / "STORE/CONFIG");
  LinkFolder(drive_ / "SESSION/GPSLOG", fs::path("../STORE/LOGS"));

  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(Root());
  EXPECT_EQ(DriveSystemCfg::SaveResult::kWritten, cfg.Save());
  EXPECT_EQ(96u, fs::file_size(drive_ / "STORE/CONFIG/SYSTEM.CFG"));
  EXPECT_EQ(DeviceNameWrite::kWritten, WriteDeviceNameIfChanged(Root(), u"", u"B"));
  EXPECT_EQ(std::string("\xFF\xFE"
                        "B\0",
                        4),
            tree_.Folder().ReadFile("mnt/LOGGER/STORE/CONFIG/DeviceName.txt"));
  const DriveRemoval reset = ResetDriveLogger(1, Root());
  EXPECT_TRUE(reset.ok) << std::string(reset.failedPath.begin(), reset.failedPath.end());
  EXPECT_TRUE(tree_.Folder().Listing("mnt/LOGGER/STORE/LOGS").empty());
  EXPECT_EQ(std::string("\xFF\xFE", 2), tree_.Folder().ReadFile("mnt/LOGGER/STORE/CONFIG/DeviceName.txt"));
  ExpectHomeUntouched();
}

}  // namespace
}  // namespace btd
