// Read from device on a serial logger: the emulated logger on a pseudo-terminal is found by the
// automatic scan through the extra-port map (no sysfs ports), its memory is downloaded into the
// working folder, decoded into tracks of a real project, shown in both grids and told with event 2.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "device/job/gpsCmdObj.h"
#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/ExternalTool.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/TestData.h"
#include "log/UnicsvRows.h"
#include "platform/Registry.h"
#include "platform/SysfsTtyList.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/dlgGPSModelSelect.h"

namespace btd {
namespace {

using testing::N;

std::vector<uint8_t> SerialReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<krnLine_C*> SerialProjectLines() { return testing::ProjectLinesOf(GetProjectMgr()->project); }

// The latitudes of every point of the lines, line after line.
std::vector<double> Latitudes(const std::vector<krnLine_C*>& lines) {
  std::vector<double> lats;
  for (const krnLine_C* line : lines) {
    for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      lats.push_back(p->GetLatitude());
    }
  }
  return lats;
}

int SerialPointCount(const krnLine_C* line) {
  int n = 0;
  for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    ++n;
  }
  return n;
}

class SerialRoadTest : public testing::UiProjectFixture {
 protected:
  void SetUp() override {
    UiProjectFixture::SetUp();
    sysfs_.MakeDir("sys/class/tty");
    SetSysfsRoot(sysfs_.path().string() + "/sys");
    unsetenv(kExtraSerialPortsEnv);
  }
  void TearDown() override {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    UiProjectFixture::TearDown();
  }

  // The emulated logger with the real dump in its flash, listed as a CP210x port. Only the tests that
  // plug it need the reference data; the rest run on a clone alone.
  void PlugLogger(const std::string& dump) {
    logger_ = std::make_unique<testing::EmulatedLogger>(emu_, 5, "BNV5200");
    flash_ = SerialReadBytes(dump);
    logger_->LoadFlash(flash_, static_cast<uint32_t>(flash_.size()), 817);
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
  }
  // Read from device through the main window: the connect prompt answered, every track kept.
  void ReadFromDevice(CroamFolio_prjDlg& dlg) {
    prompter_.AnswerMessageTicked(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
    AnswerSelection();
    dlg.Button(1014)->click();
  }
  void AnswerSelection() {
    prompter_.AnswerDialog([](BtdDialog& d) {
      auto& dlg = static_cast<CSelectTrackDlg&>(d);
      EXPECT_EQ("Please select tracks to add to current project:", N(dlg.Control<QLabel>(1260)->text()));
      EXPECT_GT(dlg.Grid()->RowCount(), 0);
      return IDOK;
    });
  }
  // The settings as a later run reads them: the hive file opened afresh.
  void ReopenSettings() {
    SetRegistryRoot(std::string());
    SetRegistryRoot(settings_.Folder());
  }

  std::vector<uint8_t> flash_;
  testing::ScratchFolder sysfs_;
  testing::FakeProgressClock clock_;
  testing::ScriptedPrompter prompter_;
  std::unique_ptr<testing::EmulatedLogger> logger_;
  testing::LoggerEmulator emu_;
};

TEST_F(SerialRoadTest, ReadFromDeviceDownloadsDecodesFillsBothGridsAndTellsTheListeners) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  testing::EventRecorder events;
  prompter_.AnswerMessageTicked(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  AnswerSelection();
  dlg.Button(1014)->click();

  ASSERT_EQ(1u, prompter_.messages.size());
  EXPECT_EQ(u"Connect the logger", prompter_.messages[0].caption);
  EXPECT_EQ(10, prompter_.messages[0].timeoutSeconds);
  EXPECT_EQ(u"Don't show again", prompter_.messages[0].checkText);
  const std::vector<krnLine_C*> lines = SerialProjectLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(static_cast<int>(lines.size()), dlg.TrackGrid()->model()->rowCount());
  EXPECT_EQ(SerialPointCount(lines[0]), dlg.PointGrid()->model()->rowCount());
  ASSERT_EQ(1, events.Count(2));
  EXPECT_EQ(GetGpsCmdObj()->GetListenerId(), events.events[0].sender);

  // The dump is in the working folder: the logger's memory byte for byte. Its write position stands at
  // the start of the erased sector after it: of the flash past it only 16 bytes each of that sector
  // and of the flash's last sector were asked for, to see that the log has not wrapped, before the
  // switch to the fast rate; then the blocks.
  const std::u16string found = mgr_->FindBinLog().str();
  ASSERT_FALSE(found.empty());
  const std::vector<uint8_t> got = SerialReadBytes(NativePath(found));
  ASSERT_EQ(flash_.size(), got.size());
  EXPECT_TRUE(std::equal(flash_.begin(), flash_.end(), got.begin()))
      << "first difference at " << (std::mismatch(flash_.begin(), flash_.end(), got.begin()).first - flash_.begin());
  using Request = std::pair<uint32_t, uint32_t>;
  const std::vector<Request> requests = logger_->BlockRequests();
  ASSERT_GE(requests.size(), 2u);
  const std::vector<Request> looks = {{0x10000u, 0x10u}, {0x3F0000u, 0x10u}};
  EXPECT_EQ(std::vector<Request>(requests.begin(), requests.begin() + 2), looks);
  EXPECT_EQ(requests.back().second, 0x8000u);
  // Every point shows its raw record.
  int points = 0;
  for (krnLine_C* line : lines) {
    points += SerialPointCount(line);
  }
  EXPECT_EQ(static_cast<size_t>(points), dlg.PointGrid()->PointLogMap.GetCount());
  EXPECT_EQ(7, GetGPSComPort());
  EXPECT_EQ(921600, GetGPSBaudRate());

  // A later run: the reminder stays away; the same memory read again gives every new point its record.
  ReopenSettings();
  AnswerSelection();
  dlg.Button(1014)->click();
  EXPECT_EQ(1u, prompter_.messages.size());
  const std::vector<krnLine_C*> twice = SerialProjectLines();
  ASSERT_EQ(2 * lines.size(), twice.size());
  EXPECT_EQ(static_cast<size_t>(2 * points), dlg.PointGrid()->PointLogMap.GetCount());
  EXPECT_EQ(2, events.Count(2));
}

// The progress clock of the start pause: it moves only while the pause sleeps, and each sleep notes
// what the logger's side of the line showed at that moment.
class PauseWatchClock : public ProgressClock {
 public:
  explicit PauseWatchClock(const testing::LoggerEmulator& emu) : emu_(emu), previous_(SetProgressClock(this)) {}
  ~PauseWatchClock() override { SetProgressClock(previous_); }
  PauseWatchClock(const PauseWatchClock&) = delete;
  PauseWatchClock& operator=(const PauseWatchClock&) = delete;

  int64_t NowMs() override { return now_; }
  void SleepMs(int ms) override {
    now_ += ms;
    slept += ms;
    const testing::LoggerEmulator::LineState line = emu_.HostLine();
    sleeps.push_back({line.valid && line.raw ? line.baud : 0u, emu_.ReceivedBodies().size()});
  }

  struct Sleep {
    uint32_t hostBaud;      // 0 while the host has not set the port up
    size_t framesReceived;  // by the logger so far
  };
  std::vector<Sleep> sleeps;
  int64_t slept = 0;

 private:
  const testing::LoggerEmulator& emu_;
  ProgressClock* previous_;
  int64_t now_ = 1000000;
};

// The second after the progress window starts runs while the port is opened and listened to: the
// port is set up before the pause is waited out, nothing reaches the logger before the pause is
// over, and the pause is waited in full.
TEST_F(SerialRoadTest, TheStartPauseRunsWhileThePortOpensAndNothingIsSentBeforeItsEnd) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  PauseWatchClock clock(emu_);
  prompter_.AnswerMessage(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  AnswerSelection();
  dlg.Button(1014)->click();
  ASSERT_FALSE(SerialProjectLines().empty());
  EXPECT_EQ(clock.slept, 1000);
  ASSERT_FALSE(clock.sleeps.empty());
  for (const PauseWatchClock::Sleep& s : clock.sleeps) {
    EXPECT_EQ(s.hostBaud, 115200u);
    EXPECT_EQ(s.framesReceived, 0u);
  }
  const std::vector<std::string> sent = emu_.ReceivedBodies();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "PWQO000,WQO");
}

// No logger at all: the pause is still waited in full before the model select is offered.
TEST_F(SerialRoadTest, WithoutALoggerTheStartPauseIsWaitedBeforeTheModelSelect) {
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  PauseWatchClock clock(emu_);
  prompter_.AnswerMessage(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  int64_t sleptAtSelect = -1;
  prompter_.AnswerDialog([&](BtdDialog& d) {
    EXPECT_NE(nullptr, dynamic_cast<dlgGPSModelSelect*>(&d));
    sleptAtSelect = clock.slept;
    return IDCANCEL;
  });
  prompter_.AnswerMessage(IDOK, u"Failed to connect GPS module!");
  dlg.Button(1014)->click();
  EXPECT_EQ(sleptAtSelect, 1000);
  EXPECT_TRUE(SerialProjectLines().empty());
}

TEST_F(SerialRoadTest, NoLoggerAndACancelledModelSelectSayFailedToConnect) {
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  testing::EventRecorder events;
  prompter_.AnswerMessage(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  prompter_.AnswerDialog([](BtdDialog& d) {
    EXPECT_NE(nullptr, dynamic_cast<dlgGPSModelSelect*>(&d));
    return IDCANCEL;
  });
  prompter_.AnswerMessage(IDOK, u"Failed to connect GPS module!");
  dlg.Button(1014)->click();
  ASSERT_EQ(2u, prompter_.messages.size());
  EXPECT_EQ(static_cast<unsigned>(MB_ICONERROR), prompter_.messages[1].style & MB_ICONMASK);
  EXPECT_TRUE(SerialProjectLines().empty());
  EXPECT_EQ(0, events.Count(2));
  EXPECT_TRUE(mgr_->FindBinLog().IsEmpty());
}

TEST_F(SerialRoadTest, ACancelledTrackSelectionDropsTheDownloadButKeepsTheDump) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  testing::EventRecorder events;
  prompter_.AnswerMessage(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  prompter_.AnswerDialog([](BtdDialog& d) {
    EXPECT_NE(nullptr, dynamic_cast<CSelectTrackDlg*>(&d));
    return IDCANCEL;
  });
  dlg.Button(1014)->click();
  EXPECT_TRUE(SerialProjectLines().empty());
  EXPECT_EQ(0, dlg.TrackGrid()->model()->rowCount());
  EXPECT_EQ(0u, dlg.PointGrid()->PointLogMap.GetCount());
  EXPECT_EQ(0, events.Count(2));
  EXPECT_FALSE(mgr_->FindBinLog().IsEmpty());
  EXPECT_EQ(1u, prompter_.messages.size());
}

TEST_F(SerialRoadTest, EraseAndResetReachTheLogger) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  logger_->Edit([](testing::EmulatedLoggerState& s) { s.mask = 0x0002107F; });  // heading (bit 6), NSAT (12)
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  prompter_.AnswerMessage(IDYES, u"Are you sure you want to clear all data?");
  prompter_.AnswerMessage(IDOK, u"Data log storage is empty now!");
  dlg.Button(1015)->click();
  EXPECT_EQ(0u, logger_->State().memoryUsed);
  EXPECT_EQ(static_cast<unsigned>(MB_ICONINFORMATION), prompter_.messages[1].style & MB_ICONMASK);
  EXPECT_EQ(7, GetGPSComPort());

  logger_->LoadFlash(flash_, static_cast<uint32_t>(flash_.size()), 817);
  prompter_.AnswerMessage(IDYES, LoadUiString(280));
  prompter_.AnswerMessage(IDOK, u"Successfully reset device");
  dlg.Button(1223)->click();
  const testing::EmulatedLoggerState after = logger_->State();
  EXPECT_EQ(0u, after.memoryUsed);  // the reset clears the log too
  // Heading and satellite count are switched off after the reset; the other fields stay.
  EXPECT_EQ(0x0002003Fu, after.mask);
  EXPECT_EQ(4u, prompter_.messages.size());
}

TEST_F(SerialRoadTest, AnotherScanFromTheModelSelectFindsTheLoggerPluggedInMeanwhile) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  const std::string port = "COM7=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge";
  unsetenv(kExtraSerialPortsEnv);  // not plugged in yet
  SetGPSBaudRate(115200);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  prompter_.AnswerMessage(IDYES, u"Are you sure you want to clear all data?");
  prompter_.AnswerDialog([&port](BtdDialog& d) {
    EXPECT_NE(nullptr, dynamic_cast<dlgGPSModelSelect*>(&d));
    setenv(kExtraSerialPortsEnv, port.c_str(), 1);
    return IDOK;
  });
  prompter_.AnswerMessage(IDOK, u"Data log storage is empty now!");
  dlg.Button(1015)->click();
  EXPECT_EQ(0u, logger_->State().memoryUsed);
  EXPECT_EQ(921600, GetGPSBaudRate());
  EXPECT_EQ(7, GetGPSComPort());
}

// A good download, then one cut by a pulled cable: the second says the logger was disconnected and
// that nothing of it was kept, its partial dump stays only under the partial name, and Save to file
// offers and copies the dump the shown tracks came from.
TEST_F(SerialRoadTest, ACutDownloadSaysDisconnectedAndSaveOffersTheDumpOfTheShownTracks) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  ReadFromDevice(dlg);
  const std::vector<krnLine_C*> lines = SerialProjectLines();
  ASSERT_FALSE(lines.empty());
  std::vector<std::filesystem::path> dumps;
  const std::filesystem::path folder(NativePath(mgr_->workingFolder.str()));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".bin") {
      dumps.push_back(entry.path());
    }
  }
  ASSERT_EQ(1u, dumps.size());
  const std::vector<uint8_t> whole = SerialReadBytes(dumps[0].string());
  ASSERT_TRUE(std::equal(flash_.begin(), flash_.end(), whole.begin()));

  // One 32 KiB block comes whole, then the cable is pulled.
  logger_->PullCableAfter(logger_->ChunkBytesSent() + 0x9000);
  const size_t before = prompter_.messages.size();
  prompter_.AnswerMessage(IDOK, LoadUiString(kLoggerDisconnectedText));
  prompter_.AnswerMessage(IDOK);  // logging was paused for the download and may still be off
  const auto start = std::chrono::steady_clock::now();
  dlg.Button(1014)->click();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(before + 2, prompter_.messages.size());
  EXPECT_EQ(u"The logger was disconnected during the download. What was read so far was not kept.",
            prompter_.messages[before].text);
  EXPECT_EQ(static_cast<unsigned>(MB_ICONERROR), prompter_.messages[before].style & MB_ICONMASK);
  EXPECT_EQ(static_cast<unsigned>(MB_ICONWARNING), prompter_.messages.back().style & MB_ICONMASK);
  // Said when the port went, not after the block read's 12 s time-out.
  EXPECT_LT(seconds, 12.0);
  EXPECT_EQ(lines.size(), SerialProjectLines().size());
  size_t wholeDumps = 0, partialDumps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    wholeDumps += entry.path().extension() == ".bin" ? 1 : 0;
    partialDumps += name.size() > 12 && name.substr(name.size() - 12) == ".bin.partial" ? 1 : 0;
  }
  EXPECT_EQ(1u, wholeDumps);
  EXPECT_EQ(1u, partialDumps);

  // Saved outside the working copy, which the program deletes.
  const std::filesystem::path target = root_ / "out/saved.bin";
  prompter_.AnswerDialog([](BtdDialog&) { return IDOK; });
  prompter_.AnswerFile({WidePath(target.string())}, 5);
  prompter_.AnswerMessage(IDOK, u"Successfully exported track(s)!");
  dlg.Button(1018)->click();
  EXPECT_EQ(u"Successfully exported track(s)!", prompter_.messages.back().text);
  EXPECT_TRUE(SerialReadBytes(target.string()) == whole);
}

// A 2 MiB log that has wrapped (fakes::MakeWrappedLog): the logger writes in sector 5 now, so sectors
// 6 to 31 hold the oldest records and sector 0 goes on from sector 31. The write sector is still open,
// or it has just filled and closed while sector 6 still holds the older lap. Read from device and Read
// from file of the saved dump both give the tracks and points oldest first; the saved dump is the
// flash, and gpsbabel decodes the same points from it.
class WrappedLogTest : public SerialRoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WrappedLogTest, ComesInTimeOrderAndItsDumpIsTheFlash) {
  constexpr uint32_t kFlash = 0x200000;
  constexpr int kSectors = 32;
  constexpr int kWriteSector = 5;
  const fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, kWriteSector, GetParam());
  const std::vector<uint8_t>& flash = log.flash;
  ASSERT_EQ(flash.size(), kFlash);
  const std::vector<double>& expected = log.latitudes;
  // Sectors 6 to 30 a track each, 31 and 0 one, 1 to 5 a track each.
  const size_t expectedTracks = kSectors - 1;

  logger_ = std::make_unique<testing::EmulatedLogger>(emu_, 5, "BNV5200");
  logger_->Edit([](testing::EmulatedLoggerState& s) { s.flashSize = kFlash; });
  logger_->LoadFlash(flash, log.memoryUsed, log.records);
  setenv(kExtraSerialPortsEnv, ("COM7=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  prompter_.AnswerMessageTicked(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  // The selection lists the tracks oldest first.
  std::vector<double> offered;
  auto answerInTimeOrder = [&](BtdDialog& d) {
    auto& select = static_cast<CSelectTrackDlg&>(d);
    offered.clear();
    for (int row = 0; row < select.Grid()->RowCount(); ++row) {
      auto* line = static_cast<krnLine_C*>(select.Grid()->GetRowTrack(row));
      offered.push_back(line->GetFirstWaypoint()->GetLatitude());
    }
    return IDOK;
  };
  prompter_.AnswerDialog(answerInTimeOrder);
  dlg.Button(1014)->click();

  const std::vector<krnLine_C*> lines = SerialProjectLines();
  ASSERT_EQ(expectedTracks, lines.size());
  const std::vector<double> lats = Latitudes(lines);
  ASSERT_EQ(expected.size(), lats.size());
  for (size_t k = 0; k < lats.size(); ++k) {
    ASSERT_NEAR(expected[k], lats[k], 1e-9) << "point " << k;
  }
  ASSERT_EQ(expectedTracks, offered.size());
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
  EXPECT_NEAR(40.0, offered.front(), 1e-9);
  // The first row of the track grid is the oldest track.
  EXPECT_EQ(static_cast<int>(expectedTracks), dlg.TrackGrid()->model()->rowCount());
  // Every point has its raw record.
  EXPECT_EQ(expected.size(), dlg.PointGrid()->PointLogMap.GetCount());

  // The dump in the working folder is the flash image, in address order.
  const std::u16string found = mgr_->FindBinLog().str();
  ASSERT_FALSE(found.empty());
  const std::vector<uint8_t> saved = SerialReadBytes(NativePath(found));
  EXPECT_TRUE(saved == flash) << "saved " << saved.size() << " bytes";

  // The same dump read from file: the same tracks in the same order.
  prompter_.AnswerFile({found});
  prompter_.AnswerDialog(answerInTimeOrder);
  dlg.Button(1008)->click();
  const std::vector<krnLine_C*> all = SerialProjectLines();
  ASSERT_EQ(2 * expectedTracks, all.size());
  const std::vector<krnLine_C*> fromFile(all.begin() + static_cast<long>(expectedTracks), all.end());
  const std::vector<double> fileLats = Latitudes(fromFile);
  ASSERT_EQ(expected.size(), fileLats.size());
  for (size_t k = 0; k < fileLats.size(); ++k) {
    ASSERT_NEAR(expected[k], fileLats[k], 1e-9) << "point " << k;
  }
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));

  // gpsbabel finds the same points in the saved flash.
  const std::string gpsbabel = testing::FindTool("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel is not installed (a developer machine)";
  }
  const std::filesystem::path copy = root_ / "oracle/flash.bin";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(NativePath(found), copy);
  const std::string csv = (root_ / "oracle/flash.u.csv").string();
  ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "mtk-bin", copy.string(), csv));
  std::vector<double> theirs;
  for (const testing::UnicsvRow& row : testing::ReadUnicsv(csv)) {
    theirs.push_back(testing::Num(row, "Latitude"));
  }
  std::sort(theirs.begin(), theirs.end());
  ASSERT_EQ(expected.size(), theirs.size());
  for (size_t k = 0; k < theirs.size(); ++k) {
    ASSERT_NEAR(expected[k], theirs[k], 1e-6) << "point " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(WriteSector, WrappedLogTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "JustClosed" : "Open");
                         });

// Two downloads in the project: the BIN saved for the first download's tracks is the first dump,
// whatever came later; tracks of both dumps ticked together say so and save no file.
TEST_F(SerialRoadTest, SaveToFileSavesTheDumpOfTheTickedTracksAndRefusesTracksOfTwoDumps) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  ReadFromDevice(dlg);
  const std::vector<krnLine_C*> first = SerialProjectLines();
  ASSERT_FALSE(first.empty());

  // Another log on the logger, downloaded into the same project.
  const std::vector<uint8_t> other = fakes::OneSectorLog(1714521600, 30, 45.0);
  logger_->LoadFlash(other, 512 + 30 * 32, 30);
  AnswerSelection();
  dlg.Button(1014)->click();
  const std::vector<krnLine_C*> both = SerialProjectLines();
  ASSERT_EQ(first.size() + 1, both.size());
  const krnLine_C* second = both.back();

  auto tick = [this](std::function<bool(const krnLine_C*)> ticked) {
    prompter_.AnswerDialog([ticked](BtdDialog& d) {
      auto& select = static_cast<CSelectTrackDlg&>(d);
      for (int row = 0; row < select.Grid()->RowCount(); ++row) {
        select.Grid()->SetRowChecked(row, ticked(static_cast<krnLine_C*>(select.Grid()->GetRowTrack(row))));
      }
      return IDOK;
    });
  };
  // Saved outside the working copy, which the program deletes.
  const std::filesystem::path folder = root_ / "out";
  std::filesystem::create_directories(folder);
  struct Case {
    const char* what;
    std::function<bool(const krnLine_C*)> ticked;
    std::vector<uint8_t> bin;
  } cases[] = {
      {"the first download's tracks", [second](const krnLine_C* l) { return l != second; }, flash_},
      {"the second download's track", [second](const krnLine_C* l) { return l == second; }, other},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path target = folder / ("saved" + std::to_string(++n) + ".bin");
    tick(c.ticked);
    prompter_.AnswerFile({WidePath(target.string())}, 5);
    prompter_.AnswerMessage(IDOK, u"Successfully exported track(s)!");
    dlg.Button(1018)->click();
    EXPECT_EQ(u"Successfully exported track(s)!", prompter_.messages.back().text) << c.what;
    EXPECT_TRUE(SerialReadBytes(target.string()) == c.bin) << c.what;
  }

  // Tracks of both dumps: said, and no file.
  const std::filesystem::path mixed = folder / "mixed.bin";
  tick([](const krnLine_C*) { return true; });
  prompter_.AnswerFile({WidePath(mixed.string())}, 5);
  const std::u16string twoDumps = LoadUiString(4150);
  prompter_.AnswerMessage(IDOK, twoDumps);
  const size_t before = prompter_.messages.size();
  dlg.Button(1018)->click();
  ASSERT_EQ(before + 1, prompter_.messages.size());
  EXPECT_EQ(twoDumps, prompter_.messages.back().text);
  EXPECT_FALSE(std::filesystem::exists(mixed));
  // Another format of the same tracks is still written.
  const std::filesystem::path gpx = folder / "both.gpx";
  tick([](const krnLine_C*) { return true; });
  prompter_.AnswerFile({WidePath(gpx.string())}, 1);
  prompter_.AnswerMessage(IDOK, u"Successfully exported track(s)!");
  dlg.Button(1018)->click();
  EXPECT_TRUE(std::filesystem::exists(gpx));
}

// A dump read from file gets the bytes imported as its BIN, whatever became of the user's file since
// (rewritten with other bytes of the same size, or deleted). Tracks of two dumps, read from two files
// or one read from file and one downloaded, are refused; two reads of the same bytes are one dump.
TEST_F(SerialRoadTest, TheBinOfADumpReadFromFileIsTheBytesImported) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  PlugLogger(dump);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  ReadFromDevice(dlg);
  const std::vector<krnLine_C*> downloaded = SerialProjectLines();
  ASSERT_FALSE(downloaded.empty());

  // Reads the file and gives the tracks it added.
  auto read = [&](const std::filesystem::path& file) {
    const size_t before = SerialProjectLines().size();
    prompter_.AnswerFile({WidePath(file.string())});
    AnswerSelection();
    dlg.Button(1008)->click();
    const std::vector<krnLine_C*> all = SerialProjectLines();
    EXPECT_GT(all.size(), before);
    return std::vector<krnLine_C*>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
  };
  auto tick = [this](std::vector<krnLine_C*> lines) {
    prompter_.AnswerDialog([lines](BtdDialog& d) {
      auto& select = static_cast<CSelectTrackDlg&>(d);
      for (int row = 0; row < select.Grid()->RowCount(); ++row) {
        const auto* track = static_cast<krnLine_C*>(select.Grid()->GetRowTrack(row));
        select.Grid()->SetRowChecked(row, std::find(lines.begin(), lines.end(), track) != lines.end());
      }
      return IDOK;
    });
  };
  const std::filesystem::path in = root_ / "in";
  const std::filesystem::path out = root_ / "out";
  int saves = 0;
  // Saves the lines as BIN; the bytes saved, or nothing when the tracks are said to be of two dumps.
  auto saveBin = [&](std::vector<krnLine_C*> lines, bool mixed) -> std::optional<std::vector<uint8_t>> {
    const std::filesystem::path target = out / ("saved" + std::to_string(++saves) + ".bin");
    tick(std::move(lines));
    prompter_.AnswerFile({WidePath(target.string())}, 5);
    prompter_.AnswerMessage(IDOK, mixed ? LoadUiString(4150) : u"Successfully exported track(s)!");
    dlg.Button(1018)->click();
    if (!std::filesystem::exists(target)) {
      return std::nullopt;
    }
    return SerialReadBytes(target.string());
  };

  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
  } cases[] = {
      {"rewritten with other bytes of the same size",
       [](const std::filesystem::path& p) {
         const std::vector<uint8_t> other = fakes::OneSectorLog(1714608000, 30, 46.0);
         ASSERT_EQ(std::filesystem::file_size(p), other.size());
         std::ofstream(p, std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
       }},
      {"deleted", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
  };
  std::vector<std::vector<krnLine_C*>> fromFiles;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> original = fakes::OneSectorLog(1714521600 + 7200 * n, 30, 45.0 + n);
    const std::filesystem::path file = in / ("user" + std::to_string(++n) + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
    fromFiles.push_back(read(file));
    ASSERT_EQ(1u, fromFiles.back().size());
    c.change(file);
    const auto saved = saveBin(fromFiles.back(), false);
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(*saved == original) << saved->size() << " bytes";
  }

  // Two files, or a file and the download: two dumps, said, and no file.
  std::vector<krnLine_C*> twoFiles = fromFiles[0];
  twoFiles.push_back(fromFiles[1][0]);
  std::vector<krnLine_C*> fileAndDownload = downloaded;
  fileAndDownload.push_back(fromFiles[0][0]);
  EXPECT_FALSE(saveBin(twoFiles, true).has_value());
  EXPECT_FALSE(saveBin(fileAndDownload, true).has_value());
  EXPECT_EQ(LoadUiString(4150), prompter_.messages.back().text);

  // The same bytes read twice, and the download's own dump read back from file: one dump each.
  const std::vector<uint8_t> same = fakes::OneSectorLog(1714800000, 30, 47.0);
  std::ofstream(in / "same.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(same.data()), static_cast<std::streamsize>(same.size()));
  std::vector<krnLine_C*> twice = read(in / "same.bin");
  const std::vector<krnLine_C*> again = read(in / "same.bin");
  twice.insert(twice.end(), again.begin(), again.end());
  const auto sameSaved = saveBin(twice, false);
  ASSERT_TRUE(sameSaved.has_value());
  EXPECT_TRUE(*sameSaved == same);
  std::vector<krnLine_C*> downloadTwice = downloaded;
  const std::vector<krnLine_C*> readBack = read(NativePath(mgr_->FindBinLog().str()));
  ASSERT_EQ(downloaded.size(), readBack.size());
  downloadTwice.insert(downloadTwice.end(), readBack.begin(), readBack.end());
  const auto flashSaved = saveBin(downloadTwice, false);
  ASSERT_TRUE(flashSaved.has_value());
  EXPECT_TRUE(*flashSaved == flash_);
}

// Without a logger each showing of the model select says why it is there: no serial port at all, or
// the ports that were tried and where nothing answered.
TEST_F(SerialRoadTest, TheModelSelectSaysWhyItIsShown) {
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  std::vector<std::string> reasons;
  auto answer = [&](int code) {
    prompter_.AnswerDialog([&reasons, code](BtdDialog& d) {
      auto* select = dynamic_cast<dlgGPSModelSelect*>(&d);
      EXPECT_NE(nullptr, select);
      if (select != nullptr) {
        EXPECT_FALSE(select->Reason()->isHidden());
        reasons.push_back(N(select->Reason()->text().toStdU16String()));
      }
      return code;
    });
  };
  prompter_.AnswerMessage(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  answer(IDOK);  // search again: still nothing
  answer(IDCANCEL);
  prompter_.AnswerMessage(IDOK, u"Failed to connect GPS module!");
  dlg.Button(1014)->click();
  const std::string noPort =
      "No serial port was found. Connect the logger, choose its model and press OK to search again.";
  EXPECT_EQ((std::vector<std::string>{noPort, noPort}), reasons);

  // A port where nothing answers is named with its device.
  setenv(kExtraSerialPortsEnv, ("COM9=" + emu_.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
  reasons.clear();
  prompter_.AnswerMessage(IDOK, u"Connecting to GPS module...\nPlease connect the data logger.");
  answer(IDCANCEL);
  prompter_.AnswerMessage(IDOK, LoadUiString(259));
  dlg.Button(1014)->click();
  EXPECT_EQ((std::vector<std::string>{"No logger answered on COM9 (" + emu_.SlavePath() +
                                      "). Check that it is switched on and connected, choose its model and press OK "
                                      "to search again."}),
            reasons);
  EXPECT_TRUE(SerialProjectLines().empty());
}

}  // namespace
}  // namespace btd
