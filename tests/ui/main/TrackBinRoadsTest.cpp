// Every road that gives tracks raw bytes, each read twice from two sources of one file name where the
// road names its files (a second logger, or the logger erased and recorded again), both reads kept:
// Save as BIN of each source's tracks is that source's bytes, and of both it is refused, never a
// success with another's bytes or with less. A merge of tracks of two sources has no BIN either.
#include <gtest/gtest.h>

#include <QLabel>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "device/job/GPSDeviceJob.h"
#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/MtkDumpBuilder.h"
#include "log/MsdBinRecord.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/MergeTracksCommand.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// OK to each message (kept), every session of the drive picker, every row of a read's track
// selection; a save's selection ticked as queued, its file dialog answered with the queued path as a
// BIN (cancelled when the BIN type is not offered); any other dialog cancelled.
class BinRoadUser : public UiPrompter {
 public:
  BinRoadUser() : previous_(SetUiPrompter(this)) {}
  ~BinRoadUser() override { SetUiPrompter(previous_); }
  BinRoadUser(const BinRoadUser&) = delete;
  BinRoadUser& operator=(const BinRoadUser&) = delete;

  int MessageBox(const MessageBoxRequest& request) override {
    messages.push_back(request.text);
    return IDOK;
  }
  bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) override {
    if (files.empty()) {
      return false;
    }
    const std::u16string path = files.front();
    files.pop_front();
    if (request.save) {
      binOffered = SplitFileFilter(request.filter).size() == 5;
      if (!binOffered) {
        return false;
      }
    }
    out->paths = {path};
    out->filterIndex = request.save ? 5 : 2;
    return true;
  }
  int RunDialog(BtdDialog& dialog) override {
    dialog.EnsureInitialized();
    if (auto* picker = dynamic_cast<CDlgMsdReadLog*>(&dialog)) {
      for (int r = 0; r < picker->Grid()->RowCount(); ++r) {
        picker->Grid()->SetRowChecked(r, true);
      }
      picker->OnOK();
      return IDOK;
    }
    if (auto* select = dynamic_cast<CSelectTrackDlg*>(&dialog)) {
      if (cancelSelection) {
        dialog.setResult(IDCANCEL);
        return IDCANCEL;
      }
      if (!ticks.empty()) {
        for (int r = 0; r < select->Grid()->RowCount(); ++r) {
          auto* line = static_cast<krnLine_C*>(select->Grid()->GetRowTrack(r));
          select->Grid()->SetRowChecked(r, ticks.front().count(line->GetId()) != 0);
        }
        ticks.pop_front();
      }
      dialog.setResult(IDOK);
      return IDOK;
    }
    // Any other (the model select of a logger that was not found): given up.
    dialog.setResult(IDCANCEL);
    return IDCANCEL;
  }

  std::deque<std::u16string> files;
  std::deque<std::set<int32_t>> ticks;  // the ids of the tracks a save ticks
  std::vector<std::u16string> messages;
  bool binOffered = false;
  bool cancelSelection = false;

 private:
  UiPrompter* previous_;
};

// count session records a second apart from the minute given.
Bytes SessionBytes(int count, int minute) {
  Bytes s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    MsdBinRecord r;
    r.reason = 'T';
    r.latitude = 4807.038 + minute * 0.01;
    r.longitude = 1131.0 + (i % 60) * 0.01;
    r.utc = static_cast<uint32_t>(MakeTime64Utc(2020, 5, 17, 10, minute, 0) + i);
    r.speed = 36.0f;
    r.height = 512.5f;
    r.fixMode = 3;
    r.Encode(reinterpret_cast<uint8_t*>(&s[static_cast<size_t>(i) * MsdBinRecord::kSize]));
  }
  return s;
}

Bytes AsBytes(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// A wrapped 1 MiB log that the logger stops answering in once the blocks up to its write position
// came: a cut log, whose newest tracks are kept under the dump's partial name.
constexpr uint32_t kCutFlash = 0x100000;
constexpr uint32_t kCutAfter = 0xE0000;

enum class Road { kFileDump, kFileSession, kDriveSession, kDownload, kCutDownload };

struct RoadCase {
  const char* name;
  Road road;
};

class TrackBinRoadsTest : public testing::UiProjectFixture, public ::testing::WithParamInterface<RoadCase> {
 protected:
  void SetUp() override {
    testing::UiProjectFixture::SetUp();
    ASSERT_TRUE(emu_.ok());
    // No drive and no serial port of the machine: only what a case plugs in is found.
    drives_.Install();
    unsetenv(kExtraSerialPortsEnv);
    previousScale_ = SetDefaultDeviceJobTimeScale(0.05);
    dlg_ = std::make_unique<CroamFolio_prjDlg>();
    dlg_->EnsureInitialized();
  }
  void TearDown() override {
    dlg_.reset();
    logger_.reset();
    SetDefaultDeviceJobTimeScale(previousScale_);
    unsetenv(kExtraSerialPortsEnv);
    testing::UiProjectFixture::TearDown();
  }

  std::set<int32_t> LineIds() const {
    std::set<int32_t> ids;
    for (krnLine_C* line : testing::ProjectLinesOf(GetProjectMgr()->project)) {
      ids.insert(line->GetId());
    }
    return ids;
  }
  void PlugLogger(const std::vector<uint8_t>& flash, uint32_t memoryUsed, uint32_t records, bool cut) {
    if (!logger_) {
      logger_ = std::make_unique<testing::EmulatedLogger>(emu_, 5, "BNV5200");
    }
    logger_->FallSilentAfterChunks(0);
    logger_->Edit([&](testing::EmulatedLoggerState& s) {
      s.flashSize = cut ? kCutFlash : static_cast<uint32_t>(flash.size());
      s.firmware = "B-core_1.0";
      s.recordingMethod = 1;  // overwrite: a full memory goes on at its start
    });
    logger_->LoadFlash(flash, memoryUsed, records);
    emu_.SetSilent(false);
    if (cut) {
      logger_->FallSilentAfterChunks(static_cast<int>(kCutAfter / 2048));
    }
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
  }

  // Reads source n (0 or 1) by the road, keeping all its tracks: the bytes the tracks came from.
  Bytes ReadSource(Road road, int n) {
    switch (road) {
      case Road::kFileDump: {
        const Bytes bytes = AsBytes(fakes::OneSectorLog(1714521600 + 7200 * n, 40 + 20 * n, 45.0 + n));
        root_.WriteFile("in" + std::to_string(n) + "/LOG.bin", bytes);
        user_.files.push_back(root_.Wide("in" + std::to_string(n) + "/LOG.bin"));
        dlg_->Button(1008)->click();
        return bytes;
      }
      case Road::kFileSession: {
        const Bytes bytes = SessionBytes(60 + 60 * n, 20 * n);
        root_.WriteFile("in" + std::to_string(n) + "/S0001.BIN", bytes);
        user_.files.push_back(root_.Wide("in" + std::to_string(n) + "/S0001.BIN"));
        dlg_->Button(1008)->click();
        return bytes;
      }
      case Road::kDriveSession: {
        // The logger erased and recorded again: its next session file has the first one's name.
        if (n == 0) {
          drives_.AddDrive("LOGGER", "sdb", 1, true);
          drives_.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS",
                                 "Version:1.0\r\nRK-5200MV logger for identification\r\n");
        }
        const Bytes bytes = SessionBytes(60 + 60 * n, 20 * n);
        drives_.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220825_100000.BIN", bytes);
        dlg_->Button(1014)->click();
        return bytes;
      }
      case Road::kDownload: {
        const std::vector<uint8_t> flash = fakes::OneSectorLog(1714521600 + 7200 * n, 30 + 10 * n, 45.0 + n);
        PlugLogger(flash, 512 + (30 + 10 * n) * 32, 30 + 10 * n, false);
        dlg_->Button(1014)->click();
        return AsBytes(flash);
      }
      case Road::kCutDownload: {
        // The cut log first, then a whole one.
        if (n == 1) {
          return ReadSource(Road::kDownload, 1);
        }
        const fakes::WrappedLog log = fakes::MakeWrappedLog(kCutFlash, 13, false);
        PlugLogger(log.flash, log.memoryUsed, log.records, true);
        const size_t before = user_.messages.size();
        dlg_->Button(1014)->click();
        // Said cut, and kept under the partial name only.
        const std::u16string cut = LoadUiString(4164).substr(0, 40);
        bool said = false;
        for (size_t i = before; i < user_.messages.size(); ++i) {
          said = said || user_.messages[i].rfind(cut, 0) == 0;
        }
        EXPECT_TRUE(said);
        int partial = 0;
        for (const auto& e : fs::directory_iterator(Utf16ToUtf8(mgr_->workingFolder.str()))) {
          const std::string name = e.path().filename().string();
          EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".bin") << name;
          partial += name.size() > 12 && name.substr(name.size() - 12) == ".bin.partial" ? 1 : 0;
        }
        EXPECT_EQ(partial, 1);
        return AsBytes(std::vector<uint8_t>(log.flash.begin(), log.flash.begin() + kCutAfter));
      }
    }
    return Bytes();
  }

  // Save as BIN of the tracks: the saved bytes, or empty with the message said.
  Bytes SaveBin(const std::set<int32_t>& ticked, const std::string& out, std::u16string* said) {
    user_.ticks.push_back(ticked);
    user_.files.push_back(root_.Wide("out/" + out));
    const size_t before = user_.messages.size();
    dlg_->Button(1018)->click();
    *said = user_.messages.size() > before ? user_.messages.back() : u"(nothing said)";
    std::ifstream in(root_ / ("out/" + out), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testing::FakeDriveTree drives_;
  BinRoadUser user_;
  std::unique_ptr<CroamFolio_prjDlg> dlg_;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<testing::EmulatedLogger> logger_;
  testing::LoggerEmulator emu_;
  double previousScale_ = 1.0;
};

TEST_P(TrackBinRoadsTest, EachSourcesTracksSaveTheirOwnBytesAndBothAreRefused) {
  const Road road = GetParam().road;
  Bytes bytes[2];
  std::set<int32_t> tracks[2];
  for (int n = 0; n < 2; ++n) {
    const std::set<int32_t> before = LineIds();
    bytes[n] = ReadSource(road, n);
    for (int32_t id : LineIds()) {
      if (before.count(id) == 0) {
        tracks[n].insert(id);
      }
    }
    ASSERT_FALSE(tracks[n].empty()) << "read " << n;
  }
  ASSERT_NE(bytes[0], bytes[1]);
  const std::u16string done = LoadUiString(531);
  std::u16string said;
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE("source " + std::to_string(n));
    EXPECT_EQ(SaveBin(tracks[n], "all" + std::to_string(n) + ".bin", &said), bytes[n]);
    EXPECT_TRUE(user_.binOffered);
    EXPECT_EQ(said, done) << Utf16ToUtf8(said);
    // The first track alone.
    EXPECT_EQ(SaveBin({*tracks[n].begin()}, "one" + std::to_string(n) + ".bin", &said), bytes[n]);
    EXPECT_EQ(said, done) << Utf16ToUtf8(said);
  }
  std::set<int32_t> both = tracks[0];
  both.insert(tracks[1].begin(), tracks[1].end());
  EXPECT_EQ(SaveBin(both, "both.bin", &said), Bytes());
  EXPECT_EQ(said, LoadUiString(4150)) << Utf16ToUtf8(said);
  EXPECT_FALSE(fs::exists(root_ / "out/both.bin"));
}

INSTANTIATE_TEST_SUITE_P(Roads, TrackBinRoadsTest,
                         ::testing::Values(RoadCase{"FileDump", Road::kFileDump},
                                           RoadCase{"FileSession", Road::kFileSession},
                                           RoadCase{"DriveSession", Road::kDriveSession},
                                           RoadCase{"Download", Road::kDownload},
                                           RoadCase{"CutDownload", Road::kCutDownload}),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// A track merged from tracks of two files has no file that holds its bytes: Save as BIN refuses it.
// Merged from tracks of one file, it keeps that file's bytes.
TEST_F(TrackBinRoadsTest, AMergeOfTwoSourcesHasNoBin) {
  // A dump of two tracks, two hours apart.
  fakes::MtkDumpBuilder b;
  b.BeginSector(0x3F);
  for (int i = 0; i < 60; ++i) {
    fakes::MtkPoint p;
    p.utc = 1714521600 + static_cast<uint32_t>(i < 30 ? i : 7200 + i);
    p.valid = 2;
    p.lat = 45.0 + i * 1e-4;
    p.lon = 11.5;
    p.speed = 12.0f;
    ASSERT_TRUE(b.AddPoint(p));
  }
  b.EndSector();
  const Bytes dump = AsBytes(b.Bytes());
  root_.WriteFile("in0/LOG.bin", dump);
  user_.files.push_back(root_.Wide("in0/LOG.bin"));
  dlg_->Button(1008)->click();
  const std::vector<krnLine_C*> ofDump = testing::ProjectLinesOf(GetProjectMgr()->project);
  ASSERT_EQ(ofDump.size(), 2u);
  ReadSource(Road::kFileSession, 1);
  krnLine_C* ofSession = testing::ProjectLinesOf(GetProjectMgr()->project).back();
  ASSERT_NE(ofSession, ofDump.back());

  // The two tracks of one file: still that file's bytes.
  PtrList same;
  same.AddTail(ofDump[0]);
  same.AddTail(ofDump[1]);
  ASSERT_EQ(MergeTracksCommand(same, nullptr)->status, 1);
  krnLine_C* merged = static_cast<krnLine_C*>(same.GetHead());
  std::u16string said;
  EXPECT_EQ(SaveBin({merged->GetId()}, "same.bin", &said), dump);
  EXPECT_EQ(said, LoadUiString(531)) << Utf16ToUtf8(said);

  // With a track of the other file: refused.
  PtrList mixed;
  mixed.AddTail(merged);
  mixed.AddTail(ofSession);
  ASSERT_EQ(MergeTracksCommand(mixed, nullptr)->status, 1);
  merged = static_cast<krnLine_C*>(mixed.GetHead());
  EXPECT_EQ(SaveBin({merged->GetId()}, "mixed.bin", &said), Bytes());
  EXPECT_EQ(said, LoadUiString(4150)) << Utf16ToUtf8(said);
  EXPECT_FALSE(fs::exists(root_ / "out/mixed.bin"));
}

// A session read whose track selection is cancelled leaves none of its copies in the working folder,
// as a dump read so does; a kept one stays.
TEST_F(TrackBinRoadsTest, ACancelledSelectionLeavesNoCopy) {
  const auto working = [this] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Utf16ToUtf8(mgr_->workingFolder.str()))) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && name.rfind("hvuser", 0) != 0) {
        names.push_back(name);
      }
    }
    return names;
  };
  ASSERT_EQ(working(), std::vector<std::string>());
  // One file read from file.
  root_.WriteFile("in0/S0001.BIN", SessionBytes(60, 0));
  user_.cancelSelection = true;
  user_.files.push_back(root_.Wide("in0/S0001.BIN"));
  dlg_->Button(1008)->click();
  EXPECT_EQ(working(), std::vector<std::string>());
  // Five session files of the drive.
  drives_.AddDrive("LOGGER", "sdb", 1, true);
  drives_.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "Version:1.0\r\nRK-5200MV logger for identification\r\n");
  for (int i = 0; i < 5; ++i) {
    drives_.WriteDriveFile("LOGGER", "SESSION/GPSLOG/22082" + std::to_string(i) + "_100000.BIN",
                           SessionBytes(60, 10 * i));
  }
  dlg_->Button(1014)->click();
  EXPECT_EQ(working(), std::vector<std::string>());
  EXPECT_TRUE(testing::ProjectLinesOf(GetProjectMgr()->project).empty());
  // Kept, the copy stays: the BIN of its track.
  user_.cancelSelection = false;
  user_.files.push_back(root_.Wide("in0/S0001.BIN"));
  dlg_->Button(1008)->click();
  EXPECT_EQ(working(), std::vector<std::string>{"S0001.BIN"});
}

}  // namespace
}  // namespace btd
