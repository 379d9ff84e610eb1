#pragma once
// The fixture the tests of a working folder that refuses writes share: the user of the test, the
// main dialog over a fresh project with the small dump read, the test volume under SQLite and a file
// size limit, lifted again after each case.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ConvertUtf.h"
#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/ExternalTool.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "platform/FolderWrite.h"
#include "platform/SysfsTtyList.h"
#include "store/ProjectMgr.h"
#include "store/krnProject_C.h"
#include "ui/UiProjectFixture.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/WorkingFolderRoads.h"

namespace btd::testing {

// How the working folder runs out of room: the test volume's room, a file size limit, a small volume
// of the system's own.
enum class Road { kFullVolume, kFileSizeLimit, kTmpfs };

// User answers the messages and the dialogs; it needs the files and messages of RoadUser.
template <class User>
class WorkingFolderFixture : public UiProjectFixture {
 protected:
  void SetUp() override {
    UiProjectFixture::SetUp();
    UseSmallDump();
  }
  void TearDown() override {
    Lift();
    dlg_.reset();
    UiProjectFixture::TearDown();
  }

  // The logger's small dump, or a skipped test without it.
  void UseSmallDump() {
    BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
    small_ = dump;
    // A write past the file size limit is to fail with EFBIG, not to end the test.
    std::signal(SIGXFSZ, SIG_IGN);
  }

  // The 4 MiB dump: 64 copies of the logger's small dump end to end.
  std::string BigDump() const {
    const std::string one = ReadAll(small_);
    std::string big;
    for (int i = 0; i < 64; ++i) {
      big += one;
    }
    return big;
  }
  // A large NMEA log: 30000 fixes a second apart, a new day every 10000 (one track: the file's).
  static std::string BigNmea() {
    std::string nmea;
    for (int i = 0; i < 30000; ++i) {
      char body[128];
      std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.000,A,4807.%03d,N,01131.%03d,E,12.5,90.0,170520,,",
                    i / 3600 % 24, i / 60 % 60, i % 60, i % 1000, (i * 7) % 1000);
      nmea += LoggerEmulator::Frame(body);
    }
    return nmea;
  }

  // Between closing the project and opening the next, for a fixture that needs a clean slate.
  virtual void BeforeFreshProject() {}

  // A fresh project under the data root (the scratch root's or the given one), the small dump read
  // (after beforeRead, when given); false when no project could be made there.
  bool Fresh(const std::u16string& dataRoot = std::u16string(), const std::function<void()>& beforeRead = nullptr) {
    dlg_.reset();
    mgr_->CloseProject(false);
    BeforeFreshProject();
    if (dataRoot.empty()) {
      EXPECT_NE(OpenManagerProject(root_), nullptr);
    } else {
      mgr_->dataRoot = WideString(std::u16string_view(dataRoot));
      mgr_->OpenWorkspace(root_.Wide("program").c_str());
      WideString name(u"NewPrj");
      int code = -1;
      mgr_->NewProject(name, code);
    }
    if (!mgr_->project) {
      return false;
    }
    dlg_ = std::make_unique<CroamFolio_prjDlg>();
    dlg_->EnsureInitialized();
    if (beforeRead) {
      beforeRead();
    }
    ReadFile(Utf8ToUtf16(small_));
    freshFiles_ = WorkingFiles();
    return true;
  }
  // Read from file of the path, given to the file dialog.
  void ReadFile(const std::u16string& path) {
    user_.files.push_back(path);
    dlg_->Button(1008)->click();
  }
  std::string Store() const { return Utf16ToUtf8(mgr_->workingFolder.str()) + "hvuser.poi"; }
  int64_t StoreSize() const { return static_cast<int64_t>(std::filesystem::file_size(Store())); }

  // Room bytes more for the store on the road (a small volume is full by itself).
  void Limit(Road road, int64_t room) {
    if (road == Road::kFullVolume) {
      vfs_.SetRoom(room);
    } else if (road == Road::kFileSizeLimit) {
      LimitFileSize(StoreSize() + room);
    }
  }
  void LimitFileSize(int64_t bytes) {
    struct rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    saved_ = r;
    limited_ = true;
    r.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &r);
  }
  // All the room back, and the volume no longer copy-on-write.
  void Lift() {
    vfs_.SetRoom(-1);
    vfs_.RefuseJournalUnder(0);
    vfs_.SetCopyOnWrite(false);
    vfs_.RefuseTruncateUnder(0);
    if (limited_) {
      setrlimit(RLIMIT_FSIZE, &saved_);
      limited_ = false;
    }
  }

  // Save into the GPX file, none there before; how many messages had been said before it.
  size_t SaveTo(const std::string& gpx) {
    std::filesystem::remove(gpx);
    user_.files.push_back(Utf8ToUtf16(gpx));
    const size_t before = user_.messages.size();
    dlg_->Button(1018)->click();
    return before;
  }

  // A small tmpfs of each size in turn under the scratch root (only root may mount one), the case run
  // on a fresh project there; stops at the first failure.
  void OnSmallTmpfs(std::initializer_list<const char*> sizes, const std::function<void()>& run) {
    const std::filesystem::path home = root_ / "small";
    for (const char* size : sizes) {
      SCOPED_TRACE(size);
      std::filesystem::create_directories(home);
      const std::string options = std::string("size=") + size;
      if (mount("tmpfs", home.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
      }
      // Too small a volume holds no project, or not even the first read: then nothing was kept before.
      if (Fresh(Utf8ToUtf16((home / "").string())) && !TracksInMemory(mgr_->project).empty()) {
        run();
      }
      dlg_.reset();
      mgr_->CloseProject(false);
      umount2(home.c_str(), MNT_DETACH);
      if (HasFailure()) {
        return;
      }
    }
  }

  // The working folder's files by name and size, the store's own left out: its size follows each
  // write, and its reserve the room kept.
  using Files = std::map<std::string, uintmax_t>;
  Files WorkingFiles() const {
    Files files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Utf16ToUtf8(mgr_->workingFolder.str()), ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("hvuser.poi", 0) != 0 && e.is_regular_file(ec)) {
        files[name] = e.file_size(ec);
      }
    }
    return files;
  }

  // After a refused command, the room back: the working folder holds the files it held before, the
  // messages since name the working folder and the system's reason and blame no logger, and Save as
  // BIN of the tracks read before (the small dump's) writes the bytes they were read from.
  void RefusedLeftAllAsItWas(const Files& files, size_t messages) {
    EXPECT_EQ(WorkingFiles(), files) << "the working folder holds what it held before";
    std::u16string said;
    for (size_t i = messages; i < user_.messages.size(); ++i) {
      said += user_.messages[i] + u"\n";
    }
    SCOPED_TRACE("told: " + Utf16ToUtf8(said));
    std::u16string folder = mgr_->workingFolder.str();
    while (folder.size() > 1 && folder.back() == u'/') {
      folder.pop_back();
    }
    EXPECT_NE(said.find(u" " + folder + u" "), std::u16string::npos) << "the working folder is named";
    bool reason = false;
    for (const int error : {ENOSPC, EFBIG, EIO, EDQUOT}) {
      reason = reason || said.find(u"(" + Utf8ToUtf16(SystemErrorText(error)) + u")") != std::u16string::npos;
    }
    EXPECT_TRUE(reason) << "and the system's reason";
    EXPECT_EQ(said.find(u"Failed to write data into GPS module"), std::u16string::npos) << "the logger is not blamed";
    if (TracksInMemory(mgr_->project).empty()) {
      return;
    }
    const std::string bin = (root_ / "out/before.bin").string();
    const size_t beforeSave = SaveTo(bin);
    ASSERT_EQ(user_.messages.size(), beforeSave + 1);
    EXPECT_EQ(user_.messages.back(), u"Successfully exported track(s)!");
    EXPECT_TRUE(ReadAll(bin) == ReadAll(small_)) << "Save as BIN of the tracks read before writes the bytes read";
  }

  // What was there before a command: its tracks, its POIs, how many messages had been said, and the
  // working folder's files.
  struct Before {
    TrackPoints tracks;
    std::vector<int32_t> pois;
    size_t messages;
    Files files;
  };
  Before Now() {
    krnProject_C* project = mgr_->project;
    Before b{TracksInMemory(project), PoisInMemory(project), user_.messages.size(), WorkingFiles()};
    EXPECT_EQ(TracksInStore(project), b.tracks);
    EXPECT_EQ(PoisInStore(project), b.pois);
    return b;
  }

  User user_;
  FullVolumeVfs vfs_;
  std::unique_ptr<CroamFolio_prjDlg> dlg_;
  std::string small_;
  Files freshFiles_;  // the working folder's files once the fresh project's small dump is read
  struct rlimit saved_ {};
  bool limited_ = false;
};

// The fixture of the other roads into the working folder: Read from device of a serial logger the
// port scan finds, or of a drive logger's sessions, with a progress clock of the test's own.
class WorkingFolderRoadsFixture : public WorkingFolderFixture<RoadUser> {
 protected:
  void SetUp() override {
    UiProjectFixture::SetUp();
    UseSmallDump();
  }
  void TearDown() override {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    WorkingFolderFixture::TearDown();
  }

  // The serial logger with the log in its flash, found by the port scan as COM7.
  void PlugLogger(const std::vector<uint8_t>& flash, uint32_t records) {
    sysfs_.MakeDir("sys/class/tty");
    SetSysfsRoot(sysfs_.path().string() + "/sys");
    logger_ = std::make_unique<EmulatedLogger>(emu_, 5, "BNV5200");
    logger_->LoadFlash(flash, static_cast<uint32_t>(flash.size()), records);
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
  }
  // A drive logger on the tree with two session files of button presses, a day apart.
  static void PlugDriveLogger(FakeDriveTree& tree) {
    tree.Install();
    tree.AddDrive("LOGGER", "sdb", 1, true);
    tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "Version:1.0\r\nRK-5200MV logger for identification\r\n");
    tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220825_100000.BIN", SessionBytes(25, 600));
    tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220826_100000.BIN", SessionBytes(26, 600));
  }
  void ReadFromDevice() { dlg_->Button(1014)->click(); }

  // The tracks the small dump gives, with their points.
  TrackPoints smallTracks_;
  ScratchFolder sysfs_;
  FakeProgressClock clock_;
  std::unique_ptr<EmulatedLogger> logger_;
  LoggerEmulator emu_;
};

}  // namespace btd::testing
