// Read from device of a logger whose log may have wrapped, run as its menu item runs it against an
// emulated logger found by the scan: where the logger leaves the look past its write position
// unanswered, or falls silent there, the download asks again and reads on as a wrapped log; a log it
// could not read whole is offered with a warning that names how many of the announced records came,
// without the offer to clear the logger and under the partial dump name. A Cancel once every block
// has come ends only the clean-up: the tracks are offered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/port/ComPortMap.h"
#include "device/progress/CommandUi.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeSysfsTree.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/QuietProgress.h"
#include "fakes/RecordingPrompter.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "log/MTKDumpReader.h"
#include "log/SectorNumbersText.h"
#include "log/TrackLogArray.h"
#include "platform/Prompter.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

using testing::EmulatedLogger;
using testing::EmulatedLoggerState;
using testing::LoggerEmulator;

// 1 MiB of flash, the logger writing in sector 13: 82 % of it used (88 % once the write sector has
// closed), enough for the offer to clear it after a whole download. The blocks up to the write
// position end at 0xDFFFF; the look past it reads the first 16 bytes of sector 14.
constexpr uint32_t kFlash = 0x100000;
constexpr int kWriteSector = 13;
constexpr uint32_t kAfter = 0xE0000;
const char kLastBlock[] = "PMTK182,7,D8000,8000";
const char kProbe[] = "PMTK182,7,E0000,10";
const char kAskAgain[] = "PMTK182,7,E0000,8000";
const char kResume[] = "PWQO182,LOG,1,1";
const char kReadBack[] = "PMTK182,2,7";
// "Reading %1 stopped: the working folder %2 cannot be written (%3). ..."
constexpr unsigned kStoreRefusedReadText = 4552;
// A time-out of a block is 600 ms at this scale.
constexpr double kTimeScale = 0.05;

// A progress window that is never cancelled unless cancelWhen says so; the track selection keeps
// every track and counts them.
class DownloadUi : public CommandUi {
 public:
  class Progress : public testing::QuietProgress {
   public:
    explicit Progress(DownloadUi* ui) : ui_(ui) {}
    bool IsCancelled() override {
      if (!ui_->cancelled && ui_->cancelWhen && ui_->cancelWhen()) {
        ui_->cancelled = true;
        ui_->bodiesAtPress = ui_->emu->ReceivedBodies().size();
      }
      return ui_->cancelled;
    }
    void Pause(int) override {}

   private:
    DownloadUi* ui_;
  };

  DownloadUi() : previous_(SetCommandUi(this)) {}
  ~DownloadUi() override { SetCommandUi(previous_); }
  std::unique_ptr<CommandProgress> MakeProgress() override {
    cancelled = false;
    return std::make_unique<Progress>(this);
  }
  void SetBusyCursor(bool) override {}
  int RunModelSelect() override { return IDCANCEL; }
  int SelectTracks(const std::vector<void*>& lines, unsigned, std::vector<bool>* ticked) override {
    offered.push_back(lines.size());
    ticked->assign(lines.size(), true);
    return IDOK;
  }

  const LoggerEmulator* emu = nullptr;
  std::function<bool()> cancelWhen;
  bool cancelled = false;
  size_t bodiesAtPress = 0;
  std::vector<size_t> offered;  // the tracks of each selection

 private:
  CommandUi* previous_;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The latitudes of the program's decoding of a dump, in the order it gives the records.
std::vector<double> DecodedLatitudes(std::vector<uint8_t> dump, uint32_t writePosition) {
  std::vector<double> lats;
  std::FILE* f = ::fmemopen(dump.data(), dump.size(), "rb");
  if (f == nullptr) {
    return lats;
  }
  TrackLogArray records(false);
  {
    MTKDumpReader reader(f, 0);
    reader.SetWritePosition(writePosition);
    reader.ReadAllToTrackLog(records);
  }
  std::fclose(f);
  for (int i = 0; i < records.GetCount(); ++i) {
    lats.push_back(records.GetAt(i).latitude);
  }
  return lats;
}

std::u16string Wide(size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// Runs of one body count once.
std::vector<std::string> Collapsed(const std::vector<std::string>& bodies) {
  std::vector<std::string> out;
  for (const std::string& b : bodies) {
    if (out.empty() || out.back() != b) {
      out.push_back(b);
    }
  }
  return out;
}

enum class Mode { kOverwrite = 1, kStop = 2 };
enum class Log { kWrapped, kWrappedAtSectorEnd, kNotWrapped };
enum class Fault { kNone, kProbeLostOnce, kProbeLostThrice, kSilentAfterLastBlock };
// The record count the logger announces: every record of its flash, only those up to its write
// position (fewer than a wrapped flash holds), or more than its flash holds.
enum class Announced { kAll, kNewest, kMore };

struct Case {
  const char* name;
  Mode mode;
  Log log;
  Fault fault;
  bool whole;                             // every record of the flash offered
  int probes;                             // looks past the write position
  int asksAgain;                          // the block there asked for again, all its requests
  std::vector<std::string> blocksBehind;  // the block requests that follow (runs once)
  int resumeTries;                        // rounds of the resume and its read-back
  Announced announced = Announced::kAll;
};

class WrappedLogDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    ASSERT_TRUE(root.ok());
    SetSysfsRoot(tree.SysRoot());
    SetDevRoot(tree.DevRoot());
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
    previousLoader_ = SetUiTextLoader([](unsigned id) {
      static const std::map<unsigned, std::u16string> kTexts = {
          {kLogCutText, u"cut: %1 of %2"},
          {kLogCutStopText, u"cut, more may follow: %1 of %2"},
          {kLogCutUncountedText, u"cut: %1"},
          {kLogCutUncountedStopText, u"cut, more may follow: %1"},
          {kLookCancelledText, u"cancelled, older may follow: %1"},
          {kLookCancelledStopText, u"cancelled, more may follow: %1"},
          {kLeftOutSectorsText, u"left out: %1 read, sectors %2"},
          {kStoreRefusedReadText, u"text 4552: %1"},
      };
      if (const auto known = kTexts.find(id); known != kTexts.end()) {
        return known->second;
      }
      std::u16string text = u"text ";
      for (char c : std::to_string(id)) {
        text += static_cast<char16_t>(c);
      }
      return text;
    });
    previousScale_ = SetDefaultDeviceJobTimeScale(kTimeScale);
    mgr = testing::OpenManagerProject(root);
    ASSERT_NE(mgr, nullptr);
    ui.emu = &emu;
    // The offer to clear the logger is declined: what the logger receives stays the download's.
    prompter.answer = IDCANCEL;
  }
  void TearDown() override {
    if (mgr != nullptr) {
      mgr->CloseProject(false);
    }
    SetDefaultDeviceJobTimeScale(previousScale_);
    SetUiTextLoader(previousLoader_);
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    SetDevRoot("");
  }
  // A logger of its own for each case, answering everything.
  void Plug(const std::vector<uint8_t>& flash, uint32_t memoryUsed, uint32_t records, int recordingMethod) {
    auto next = std::make_unique<EmulatedLogger>(emu, 5, "BNV5200");
    logger.swap(next);
    logger->Edit([&](EmulatedLoggerState& s) {
      s.flashSize = static_cast<uint32_t>(flash.size());
      s.firmware = "B-core_1.0";  // at the link's rate
      s.recordingMethod = recordingMethod;
    });
    logger->LoadFlash(flash, memoryUsed, records);
    emu.SetSilent(false);
    emu.DropRepliesTo(kProbe, 0);
    emu.DropRepliesTo(kResume, 0);
    emu.DropRepliesTo(kReadBack, 0);
    prompter.requests.clear();
    ui.offered.clear();
    ui.cancelWhen = nullptr;
  }
  std::set<int32_t> LineIds() {
    std::set<int32_t> ids;
    PtrList lines;
    mgr->project->ListLines(lines, nullptr, true);
    for (krnLine_C* line : lines.As<krnLine_C>()) {
      ids.insert(line->GetId());
    }
    return ids;
  }
  // The latitudes of the points of the tracks not in `before`, track after track in list order.
  std::vector<double> NewLatitudes(const std::set<int32_t>& before) {
    std::vector<double> lats;
    PtrList lines;
    mgr->project->ListLines(lines, nullptr, true);
    for (krnLine_C* line : lines.As<krnLine_C>()) {
      if (before.count(line->GetId()) != 0) {
        continue;
      }
      for (const krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
        lats.push_back(p->GetLatitude());
      }
    }
    return lats;
  }
  // The points of the tracks not in `before` are these latitudes, in order.
  void ExpectNewLatitudes(const std::set<int32_t>& before, const std::vector<double>& expected) {
    const std::vector<double> got = NewLatitudes(before);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
      ASSERT_NEAR(got[k], expected[k], 1e-9) << "point " << k;
    }
  }
  // Read from device with the window cancelled when cancelWhen says so: the command succeeds all the
  // same, and the tracks it offers (all kept) hold these latitudes; *dumpPath the dump it kept.
  void ExpectCancelledAndOffered(const std::vector<double>& expected, std::u16string* dumpPath) {
    const std::set<int32_t> before = LineIds();
    CommandResult* result = GetGpsCmdObj()->DownloadLog(*dumpPath, nullptr);
    ASSERT_TRUE(ui.cancelled);
    EXPECT_EQ(result->status, 1);
    ASSERT_EQ(ui.offered.size(), 1u);
    ExpectNewLatitudes(before, expected);
    ASSERT_FALSE(dumpPath->empty());
  }
  std::vector<std::string> SentSince(size_t from) const { return emu.BodiesSentSince(from); }
  // The texts of the messages shown, without the reminder to plug the logger in.
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> out;
    for (const MessageBoxRequest& r : prompter.requests) {
      if (r.text != ConnectReminderBox(nullptr).text) {
        out.push_back(r.text);
      }
    }
    return out;
  }
  bool Shown(const std::u16string& text) const {
    const std::vector<std::u16string> texts = Messages();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  bool ClearOffered() const {
    for (const MessageBoxRequest& r : prompter.requests) {
      if (r.caption == u"text 368") {
        return true;
      }
    }
    return false;
  }

  // A write position at the start of sector k (below).
  void CheckSectorStart(const struct SectorCase& c);
  // One case against the decoding of the whole flash.
  void Check(const Case& c) {
    fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, kWriteSector, c.log == Log::kWrappedAtSectorEnd);
    ASSERT_EQ(log.flash.size(), kFlash);
    if (c.log == Log::kNotWrapped) {
      // Nothing was logged past the write sector yet.
      std::fill(log.flash.begin() + kAfter, log.flash.end(), 0xFF);
      log.records = static_cast<uint32_t>(DecodedLatitudes(log.flash, log.memoryUsed).size());
    }
    const std::vector<double> flash = DecodedLatitudes(log.flash, log.memoryUsed);
    ASSERT_EQ(flash.size(), log.records);
    // The records up to the write position are the newest: they end the log in time order.
    const std::vector<double> newest =
        DecodedLatitudes(std::vector<uint8_t>(log.flash.begin(), log.flash.begin() + kAfter), log.memoryUsed);
    ASSERT_EQ(newest.size() == flash.size(), c.log == Log::kNotWrapped);
    ASSERT_TRUE(std::equal(newest.begin(), newest.end(), flash.end() - static_cast<long>(newest.size())));

    const uint32_t announced = c.announced == Announced::kAll      ? log.records
                               : c.announced == Announced::kNewest ? static_cast<uint32_t>(newest.size())
                                                                   : log.records + 40;
    Plug(log.flash, log.memoryUsed, announced, static_cast<int>(c.mode));
    const int mainChunks = static_cast<int>(kAfter / 2048);
    switch (c.fault) {
      case Fault::kNone:
        break;
      case Fault::kProbeLostOnce:
        emu.DropRepliesTo(kProbe, 1);
        break;
      case Fault::kProbeLostThrice:
        emu.DropRepliesTo(kProbe, 3);
        break;
      case Fault::kSilentAfterLastBlock:
        logger->FallSilentAfterChunks(mainChunks);
        break;
    }
    const std::set<int32_t> before = LineIds();
    std::u16string dumpPath;
    CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
    const std::vector<std::string> sent = SentSince(0);

    // The points offered and kept.
    ASSERT_EQ(result->status, 1);
    ASSERT_EQ(ui.offered.size(), 1u);
    const std::vector<double>& expected = c.whole ? flash : newest;
    ExpectNewLatitudes(before, expected);

    // The dump: whole under its name, or what was read under the partial name only.
    ASSERT_FALSE(dumpPath.empty());
    const std::string dump = NativePath(dumpPath);
    const std::vector<uint8_t> saved = ReadAll(dump);
    const bool readOn = c.log != Log::kNotWrapped;
    if (c.whole) {
      EXPECT_EQ(dump.substr(dump.size() - 4), ".bin");
      ASSERT_EQ(saved.size(), readOn ? kFlash : kAfter);
    } else {
      EXPECT_EQ(dump.substr(dump.size() - 12), ".bin.partial");
      EXPECT_FALSE(std::filesystem::exists(dump.substr(0, dump.size() - 8)));
      ASSERT_EQ(saved.size(), kAfter);
    }
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), log.flash.begin()));

    // The messages: the cut log says how many of the announced records came, in the words of what the
    // logger does when full; only a whole log offers to clear the logger.
    const std::u16string cutText = (c.mode == Mode::kStop ? u"cut, more may follow: " : u"cut: ") +
                                   Wide(newest.size()) + u" of " + Wide(announced);
    for (const std::u16string& text : Messages()) {
      EXPECT_TRUE(text == cutText || text.rfind(u"text ", 0) == 0) << Utf16ToUtf8(text);
    }
    EXPECT_EQ(Shown(cutText), !c.whole);
    for (const MessageBoxRequest& r : prompter.requests) {
      if (r.text == cutText) {
        EXPECT_EQ(r.style & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
      }
    }
    EXPECT_EQ(ClearOffered(), c.whole);
    EXPECT_EQ(Shown(u"text 4404"), c.resumeTries == 3);

    // What the logger received once the blocks up to the write position had come.
    const auto last = std::find(sent.rbegin(), sent.rend(), std::string(kLastBlock));
    ASSERT_NE(last, sent.rend());
    const std::vector<std::string> after(last.base(), sent.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), kProbe), c.probes);
    EXPECT_EQ(std::count(after.begin(), after.end(), kAskAgain), c.asksAgain);
    std::vector<std::string> expectedAfter = {kProbe};
    expectedAfter.insert(expectedAfter.end(), c.blocksBehind.begin(), c.blocksBehind.end());
    for (int i = 0; i < c.resumeTries; ++i) {
      expectedAfter.push_back(kResume);
      expectedAfter.push_back(kReadBack);
    }
    EXPECT_EQ(Collapsed(after), expectedAfter);
  }

  TempSettingsRoot settings;
  testing::FakeSysfsTree tree;
  testing::ScratchFolder root;
  ProjectMgr* mgr = nullptr;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<EmulatedLogger> logger;
  LoggerEmulator emu;
  DownloadUi ui;
  testing::RecordingPrompter prompter;
  UiTextLoader previousLoader_;
  double previousScale_ = 1.0;
};

// Each case against the decoding of the whole flash: the points offered, the dump kept and its
// name, the messages, whether the offer to clear the logger follows, and what the logger was sent
// once the blocks up to its write position had come.
TEST_F(WrappedLogDownloadTest, AWrappedLogEndsOnlyWhereTheLoggerSaysSo) {
  const std::vector<std::string> rest = {"PMTK182,7,E0010,7FF0", "PMTK182,7,E8000,8000", "PMTK182,7,F0000,8000",
                                         "PMTK182,7,F8000,8000"};
  const std::vector<std::string> again = {kAskAgain, "PMTK182,7,E8000,8000", "PMTK182,7,F0000,8000",
                                          "PMTK182,7,F8000,8000"};
  const std::vector<std::string> none;
  const std::vector<std::string> cut = {kAskAgain};
  // A logger that overwrites, the sector after its write position erased: the flash's last sector.
  const char kLookAtLast[] = "PMTK182,7,F0000,10";
  const std::vector<std::string> last = {kLookAtLast};
  const std::vector<std::string> againThenLast = {kAskAgain, kLookAtLast};
  const Case cases[] = {
      {"overwrite, answered", Mode::kOverwrite, Log::kWrapped, Fault::kNone, true, 1, 0, rest, 1},
      {"overwrite, the look lost once", Mode::kOverwrite, Log::kWrapped, Fault::kProbeLostOnce, true, 2, 0, rest, 1},
      {"overwrite, the look lost three times", Mode::kOverwrite, Log::kWrapped, Fault::kProbeLostThrice, true, 3, 1,
       again, 1},
      {"overwrite, silent after the last block", Mode::kOverwrite, Log::kWrapped, Fault::kSilentAfterLastBlock, false,
       3, 11, cut, 3},
      {"write sector closed, answered", Mode::kOverwrite, Log::kWrappedAtSectorEnd, Fault::kNone, true, 1, 0, rest, 1},
      {"write sector closed, the look lost three times", Mode::kOverwrite, Log::kWrappedAtSectorEnd,
       Fault::kProbeLostThrice, true, 3, 1, again, 1},
      {"write sector closed, silent after the last block", Mode::kOverwrite, Log::kWrappedAtSectorEnd,
       Fault::kSilentAfterLastBlock, false, 3, 11, cut, 3},
      // Whatever count the logger announces, only its answer about the sector after the write
      // position ends a log that may have wrapped.
      {"overwrite, not wrapped, every record read, the look lost", Mode::kOverwrite, Log::kNotWrapped,
       Fault::kProbeLostThrice, true, 3, 1, againThenLast, 1},
      {"overwrite, not wrapped, every record read, silent after the last block", Mode::kOverwrite, Log::kNotWrapped,
       Fault::kSilentAfterLastBlock, false, 3, 11, cut, 3},
      {"overwrite, not wrapped, more announced, answered", Mode::kOverwrite, Log::kNotWrapped, Fault::kNone, true, 1, 0,
       last, 1, Announced::kMore},
      {"overwrite, the newest announced, answered", Mode::kOverwrite, Log::kWrapped, Fault::kNone, true, 1, 0, rest, 1,
       Announced::kNewest},
      {"overwrite, the newest announced, the look lost three times", Mode::kOverwrite, Log::kWrapped,
       Fault::kProbeLostThrice, true, 3, 1, again, 1, Announced::kNewest},
      {"overwrite, the newest announced, silent after the last block", Mode::kOverwrite, Log::kWrapped,
       Fault::kSilentAfterLastBlock, false, 3, 11, cut, 3, Announced::kNewest},
      {"overwrite, more announced, answered", Mode::kOverwrite, Log::kWrapped, Fault::kNone, true, 1, 0, rest, 1,
       Announced::kMore},
      {"overwrite, more announced, the look lost three times", Mode::kOverwrite, Log::kWrapped, Fault::kProbeLostThrice,
       true, 3, 1, again, 1, Announced::kMore},
      {"overwrite, more announced, silent after the last block", Mode::kOverwrite, Log::kWrapped,
       Fault::kSilentAfterLastBlock, false, 3, 11, cut, 3, Announced::kMore},
      {"stop, answered", Mode::kStop, Log::kNotWrapped, Fault::kNone, true, 1, 0, none, 1},
      {"stop, the look lost once", Mode::kStop, Log::kNotWrapped, Fault::kProbeLostOnce, true, 2, 0, none, 1},
      // Asked for again as a block, the sector is known erased: the log is whole.
      {"stop, the look lost three times", Mode::kStop, Log::kNotWrapped, Fault::kProbeLostThrice, true, 3, 1, cut, 1},
      // Records the logger wrote after it told its memory used may lie there: the log is cut.
      {"stop, silent after the last block", Mode::kStop, Log::kNotWrapped, Fault::kSilentAfterLastBlock, false, 3, 11,
       cut, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Check(c);
  }
}

// A Cancel pressed while the logger is asked to log again, once every block has come whole, ends
// that wait: the tracks of the whole log are offered, with the word that the logger may not log.
TEST_F(WrappedLogDownloadTest, ACancelInTheCleanUpOfAWholeLogKeepsItsTracks) {
  // A fifth of the real waits: the resume's wait asks the window before its first resend.
  SetDefaultDeviceJobTimeScale(0.2);
  const fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, kWriteSector, false);
  const std::vector<double> flash = DecodedLatitudes(log.flash, log.memoryUsed);
  Plug(log.flash, log.memoryUsed, log.records, static_cast<int>(Mode::kOverwrite));
  // The logger heeds the resume but answers neither it nor its read-back.
  emu.DropRepliesTo(kResume);
  emu.DropRepliesTo(kReadBack);
  ui.cancelWhen = [this] { return emu.WaitForBody(kResume, 1, 0); };
  std::u16string dumpPath;
  ExpectCancelledAndOffered(flash, &dumpPath);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(ReadAll(NativePath(dumpPath)), log.flash);
  EXPECT_TRUE(Shown(u"text 4404"));
  for (const std::u16string& text : Messages()) {
    EXPECT_EQ(text.find(u"cut:"), std::u16string::npos);
  }
  // Each clean-up command once after the press, and nothing else.
  EXPECT_EQ(SentSince(ui.bodiesAtPress), (std::vector<std::string>{kReadBack}));
  const std::vector<std::string> sent = SentSince(0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kResume), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kReadBack), 1);
}

// A logger that overwrites, announces records and tells a memory used of 0: it has wrapped to the
// flash's start. The sector it writes in may be erased already; then the start of the flash's last
// sector says whether the older records follow. Each case against the decoding of the whole flash; the
// logger is never said to be empty while it announces records, unless it said so itself. A logger
// that stops when full cannot have wrapped: it is read as its memory use says.
TEST_F(WrappedLogDownloadTest, AWriteSectorAtTheFlashStartReadsOnOrSaysTheLogIsCut) {
  enum class Start { kErased, kOldRecords };
  enum class Outcome { kWhole, kCut, kEmpty };
  struct ZeroCase {
    const char* name;
    Mode mode;
    Start start;
    std::vector<std::string> lost;  // replies dropped, three times each
    int silentAfterChunks;          // 0: the logger answers throughout
    Outcome outcome;
  };
  const std::string lookAtStart = "PMTK182,7,0,10";
  // Past an erased sector 0: the flash's last sector.
  const std::string lookAfter = "PMTK182,7,F0000,10";
  const std::string askAgain = "PMTK182,7,F0000,8000";
  const ZeroCase cases[] = {
      {"write sector erased, answered", Mode::kOverwrite, Start::kErased, {}, 0, Outcome::kWhole},
      {"write sector erased, the look after it lost three times",
       Mode::kOverwrite,
       Start::kErased,
       {lookAfter},
       0,
       Outcome::kWhole},
      {"write sector erased, silent after its look", Mode::kOverwrite, Start::kErased, {}, 1, Outcome::kCut},
      {"older records in the write sector, answered", Mode::kOverwrite, Start::kOldRecords, {}, 0, Outcome::kWhole},
      {"older records in the write sector, its look lost three times",
       Mode::kOverwrite,
       Start::kOldRecords,
       {lookAtStart},
       0,
       Outcome::kWhole},
      {"stop when full, write sector erased", Mode::kStop, Start::kErased, {}, 0, Outcome::kEmpty},
  };
  for (const ZeroCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::WrappedLog log = c.start == Start::kErased ? fakes::MakeWrappedLog(kFlash, 0, false)
                                                      : fakes::MakeWrappedLog(kFlash, kFlash / 0x10000 - 1, true);
    if (c.start == Start::kErased) {
      std::fill(log.flash.begin(), log.flash.begin() + 0x10000, 0xFF);
    }
    const std::vector<double> flash = DecodedLatitudes(log.flash, 0);
    ASSERT_GT(flash.size(), 0u);
    Plug(log.flash, 0, static_cast<uint32_t>(flash.size()), static_cast<int>(c.mode));
    for (const std::string& body : c.lost) {
      emu.DropRepliesTo(body, 3);
    }
    if (c.silentAfterChunks > 0) {
      logger->FallSilentAfterChunks(c.silentAfterChunks);
    }
    const std::set<int32_t> before = LineIds();
    const size_t caseStart = emu.ReceivedBodies().size();
    std::u16string dumpPath;
    CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
    for (const std::string& body : c.lost) {
      emu.DropRepliesTo(body, 0);
    }
    const std::vector<std::string> sent = SentSince(caseStart);
    const std::vector<double> got = NewLatitudes(before);
    EXPECT_FALSE(ClearOffered());
    if (c.outcome == Outcome::kWhole) {
      ASSERT_EQ(result->status, 1);
      ASSERT_EQ(got.size(), flash.size());
      for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_NEAR(got[k], flash[k], 1e-9) << "point " << k;
      }
      ASSERT_FALSE(dumpPath.empty());
      EXPECT_EQ(ReadAll(NativePath(dumpPath)), log.flash);
      EXPECT_TRUE(Messages().empty());
      const bool startLost = std::find(c.lost.begin(), c.lost.end(), lookAtStart) != c.lost.end();
      EXPECT_EQ(std::count(sent.begin(), sent.end(), lookAtStart), startLost ? 3 : 1);
    } else {
      EXPECT_EQ(result->status, 2);
      EXPECT_TRUE(got.empty());
    }
    // The logger's own word that nothing follows (it stops when full, its flash erased after the
    // range) is the only road to "no data".
    EXPECT_EQ(Shown(u"text 136"), c.outcome == Outcome::kEmpty);
    const std::u16string cutText = u"cut: 0 of " + Wide(flash.size());
    EXPECT_EQ(Shown(cutText), c.outcome == Outcome::kCut);
    for (const MessageBoxRequest& r : prompter.requests) {
      if (r.text == cutText) {
        EXPECT_EQ(r.style & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
      }
    }
    if (c.outcome == Outcome::kCut) {
      // The flash's last sector is asked for again as a block before the log counts as cut.
      EXPECT_EQ(std::count(sent.begin(), sent.end(), lookAfter), 3);
      EXPECT_GE(std::count(sent.begin(), sent.end(), askAgain), 1);
    }
    if (c.mode == Mode::kStop) {
      // Read as its memory use says: the one sector, no look past it.
      EXPECT_EQ(std::count(sent.begin(), sent.end(), lookAtStart), 0);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), lookAfter), 0);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("PMTK182,7,8000,8000")), 1);
    }
  }
}

// A logger that overwrites and tells a memory used of k x 0x10000: the range ends with sector k, the
// one it writes in. Where that sector is erased, the start of the flash's last sector, the newest of
// an older lap, says whether one follows, whatever count the logger announced and however many erased
// sectors follow the write sector. Where sector k holds older records its own start says so. Each case against the
// records of the flash in time order, the logger answering, its look lost three times, or silent from there on (the
// blocks read are kept as a cut log: no offer to clear the logger follows). A sector of the older lap whose marker is
// damaged is left out and the log said to be cut, without the offer to clear the logger. A log that never wrapped ends
// at the erased sector once the flash past it has been looked at. The fast rate asks the same.
enum class SectorAtStart { kErased, kOlderRecords, kNeverWrapped, kTwoErased, kDamagedOlder };
enum class LookFault { kNone, kLookLost, kSilent };
struct SectorCase {
  uint32_t flashSize;
  int k;
  SectorAtStart sector;
  LookFault fault;
  Announced announced = Announced::kAll;
  int damaged = -1;   // the sector of the older lap whose marker is damaged
  bool fast = false;  // read at the fast rate
};
constexpr uint32_t kWrappedLogMiB = 0x100000;

void WrappedLogDownloadTest::CheckSectorStart(const SectorCase& c) {
  using Sector = SectorAtStart;
  using Fault = LookFault;
  const auto block = [](uint32_t at, uint32_t length) { return FormatNarrow("PMTK182,7,%X,%X", at, length); };
  const char* sectorName = c.sector == Sector::kErased         ? "erased"
                           : c.sector == Sector::kOlderRecords ? "older records"
                           : c.sector == Sector::kTwoErased    ? "and the one after it erased"
                           : c.sector == Sector::kDamagedOlder ? "erased, damaged sector"
                                                               : "never wrapped";
  const char* faultName = c.fault == Fault::kNone ? "answered" : c.fault == Fault::kLookLost ? "look lost" : "silent";
  const char* announcedName = c.announced == Announced::kAll    ? ""
                              : c.announced == Announced::kMore ? ", more announced"
                                                                : ", the newest announced";
  SCOPED_TRACE(FormatNarrow("%u MiB, sector %d %s %d, %s%s%s", c.flashSize / kWrappedLogMiB, c.k, sectorName, c.damaged,
                            faultName, announcedName, c.fast ? ", fast" : ""));
  const int sectors = static_cast<int>(c.flashSize / 0x10000u);
  const uint32_t at = static_cast<uint32_t>(c.k) * 0x10000u;
  const uint32_t next = at + 0x10000u;
  const uint32_t lastSector = c.flashSize - 0x10000u;
  fakes::WrappedLog log = c.sector == Sector::kOlderRecords ? fakes::MakeWrappedLog(c.flashSize, c.k - 1, true)
                                                            : fakes::MakeWrappedLog(c.flashSize, c.k, false);
  // The sectors whose records are gone or cannot be read.
  std::set<int> lost;
  if (c.sector != Sector::kOlderRecords) {
    lost.insert(c.k);
  }
  if (c.sector == Sector::kTwoErased) {
    lost.insert(c.k + 1);
  } else if (c.sector == Sector::kNeverWrapped) {
    for (int n = c.k + 1; n < sectors; ++n) {
      lost.insert(n);
    }
  } else if (c.sector == Sector::kDamagedOlder) {
    lost.insert(c.damaged);
  }
  for (int n : lost) {
    if (n != c.damaged) {
      std::fill(log.flash.begin() + n * 0x10000, log.flash.begin() + (n + 1) * 0x10000, 0xFF);
    }
  }
  if (c.damaged >= 0) {
    log.flash[static_cast<size_t>(c.damaged) * 0x10000u + MTKDumpReader::kMarkerOffset] ^= 0x01;
  }
  log.memoryUsed = at;
  // The records of the flash in time order (from the sector after the write sector on), those of the
  // sectors lost left out.
  std::vector<double> inTime = log.latitudes;
  if (!lost.empty()) {
    const size_t perSector = log.latitudes.size() / static_cast<size_t>(sectors);
    inTime.clear();
    for (int rank = 0; rank < sectors; ++rank) {
      if (lost.count((c.k + 1 + rank) % sectors) == 0) {
        inTime.insert(inTime.end(), log.latitudes.begin() + static_cast<long>(rank * perSector),
                      log.latitudes.begin() + static_cast<long>((rank + 1) * perSector));
      }
    }
  }
  const std::vector<double> flash = DecodedLatitudes(log.flash, at);
  ASSERT_EQ(flash, inTime);
  const std::vector<double> newest =
      DecodedLatitudes(std::vector<uint8_t>(log.flash.begin(), log.flash.begin() + at), at);
  bool olderLap = false;  // records of the flash lie at or past the write position
  for (int n = c.k; n < sectors; ++n) {
    olderLap = olderLap || lost.count(n) == 0;
  }
  ASSERT_EQ(flash.size() > newest.size(), olderLap);
  const uint32_t announced = c.announced == Announced::kNewest ? static_cast<uint32_t>(newest.size())
                             : c.announced == Announced::kMore ? static_cast<uint32_t>(flash.size()) + 40
                                                               : static_cast<uint32_t>(flash.size());
  Plug(log.flash, at, announced, static_cast<int>(Mode::kOverwrite));
  if (c.fast) {
    logger->Edit([](EmulatedLoggerState& s) { s.firmware = "M-core_2.02"; });
  }
  // The look that decides: at the flash's last sector past an erased sector, else at sector k.
  const bool erased = c.sector != Sector::kOlderRecords;
  const bool lookAtLast = erased;
  const std::string look = block(lookAtLast ? lastSector : at, 0x10);
  const std::string again = block(lookAtLast ? lastSector : at, 0x8000);
  if (c.fault == Fault::kLookLost) {
    emu.DropRepliesTo(look, 3);
  } else if (c.fault == Fault::kSilent) {
    // Past an erased sector the logger still answers the look at it. At the fast rate the looks come
    // before the switch: the first one lost there, they are made again once the blocks have come.
    // The chunk of a reply that is lost counts among those sent.
    if (c.fast) {
      emu.DropRepliesTo(block(at, 0x10), 1);
    }
    logger->FallSilentAfterChunks(static_cast<int>(at / 2048) + (erased ? 1 : 0) + (c.fast ? 1 : 0));
  }
  const std::set<int32_t> before = LineIds();
  std::u16string dumpPath;
  CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
  emu.DropRepliesTo(look, 0);
  const std::vector<std::string> sent = SentSince(0);
  const bool whole = c.fault != Fault::kSilent;
  const bool readOn =
      whole && c.sector != Sector::kNeverWrapped && !(c.sector == Sector::kTwoErased && next == lastSector);
  // A damaged sector leaves records of the log out: the user is told which, and the dump is kept
  // under the partial name.
  const bool cut = !whole;
  const bool leftOut = c.damaged >= 0;

  ASSERT_EQ(result->status, 1);
  const std::vector<double>& expected = whole ? flash : newest;
  ExpectNewLatitudes(before, expected);
  ASSERT_FALSE(dumpPath.empty());
  const std::string dump = NativePath(dumpPath);
  const std::vector<uint8_t> saved = ReadAll(dump);
  EXPECT_EQ(dump.substr(dump.size() - (cut || leftOut ? 12 : 4)), cut || leftOut ? ".bin.partial" : ".bin");
  ASSERT_EQ(saved.size(), readOn ? c.flashSize : at);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), log.flash.begin()));
  const std::u16string cutText = u"cut: " + Wide(expected.size()) + u" of " + Wide(announced);
  const std::u16string leftOutText =
      u"left out: " + Wide(expected.size()) + u" read, sectors " + Wide(static_cast<size_t>(std::max(0, c.damaged)));
  EXPECT_EQ(Shown(cutText), cut);
  EXPECT_EQ(Shown(leftOutText), leftOut);
  for (const std::u16string& text : Messages()) {
    EXPECT_TRUE(text == cutText || text == leftOutText || text.rfind(u"text ", 0) == 0) << Utf16ToUtf8(text);
  }
  // Only a log read whole offers to clear a logger more than 80 % full (sector 14 of 16: 88 %).
  const bool nearlyFull = at * 100.0 / (c.flashSize / 0x10000u * 0xFE00) > 80;
  EXPECT_EQ(ClearOffered(), !cut && !leftOut && nearlyFull);

  // What the logger was sent once the blocks up to its write position had come.
  const auto last = std::find(sent.rbegin(), sent.rend(), block(at - 0x8000, 0x8000));
  ASSERT_NE(last, sent.rend());
  std::vector<std::string> expectedAfter;
  // At the fast rate the looks are made at the link's rate before the switch; one lost there is made
  // again once the blocks have come, with the tries that are left.
  const bool lookedBefore = c.fast && c.fault == Fault::kNone;
  const bool askedAgain = c.fault == Fault::kSilent || (c.fault == Fault::kLookLost && !c.fast);
  if (!lookedBefore) {
    expectedAfter.push_back(block(at, 0x10));
    if (lookAtLast) {
      expectedAfter.push_back(look);
    }
  }
  if (askedAgain) {
    expectedAfter.push_back(again);
  }
  if (c.fast) {
    // This case's switch: the last one sent.
    const auto toFast = std::find(sent.rbegin(), sent.rend(), std::string("PMTK182,14,460800"));
    ASSERT_NE(toFast, sent.rend());
    const auto pause = std::find(toFast, sent.rend(), std::string("PWQO182,LOG,1,0"));
    ASSERT_NE(pause, sent.rend());
    const std::vector<std::string> beforeSwitch(pause.base(), toFast.base() - 1);
    EXPECT_NE(std::find(beforeSwitch.begin(), beforeSwitch.end(), block(at, 0x10)), beforeSwitch.end());
    EXPECT_EQ(std::count(beforeSwitch.begin(), beforeSwitch.end(), look), c.fault == Fault::kSilent && erased ? 0 : 1);
  }
  if (readOn) {
    if (!erased && askedAgain) {
      expectedAfter.push_back(block(at + 0x8000, 0x8000));
    } else {
      expectedAfter.push_back(block(at + 0x10, 0x7FF0));
      expectedAfter.push_back(block(at + 0x8000, 0x8000));
    }
    for (uint32_t a = next; a < c.flashSize; a += 0x8000) {
      expectedAfter.push_back(block(a, 0x8000));
    }
  }
  if (c.fast) {
    // The logger asked back to the link's rate.
    expectedAfter.push_back("PMTK182,14,115200");
    expectedAfter.push_back("PMTK182,2,10");
  }
  for (int i = 0; i < (whole ? 1 : 3); ++i) {
    expectedAfter.push_back(kResume);
    expectedAfter.push_back(kReadBack);
  }
  EXPECT_EQ(Collapsed(std::vector<std::string>(last.base(), sent.end())), expectedAfter);
  const bool looked = std::find(expectedAfter.begin(), expectedAfter.end(), look) != expectedAfter.end();
  EXPECT_EQ(std::count(last.base(), sent.end(), look), c.fault == Fault::kNone ? (looked ? 1 : 0) : 3);
}

TEST_F(WrappedLogDownloadTest, AnErasedWriteSectorAtASectorStartReadsOnOrSaysTheLogIsCut) {
  for (const int k : {1, 5, 14}) {
    for (const LookFault fault : {LookFault::kNone, LookFault::kLookLost, LookFault::kSilent}) {
      CheckSectorStart({kWrappedLogMiB, k, SectorAtStart::kErased, fault});
    }
  }
  CheckSectorStart({2 * kWrappedLogMiB, 30, SectorAtStart::kErased, LookFault::kNone});
  CheckSectorStart({2 * kWrappedLogMiB, 30, SectorAtStart::kErased, LookFault::kSilent});
  // A logger that announces only the records up to its write position, below and above 80 % used.
  for (const int k : {5, 14}) {
    CheckSectorStart({kWrappedLogMiB, k, SectorAtStart::kErased, LookFault::kNone, Announced::kNewest});
  }
  for (const int k : {5, 26, 30}) {
    CheckSectorStart({2 * kWrappedLogMiB, k, SectorAtStart::kErased, LookFault::kNone, Announced::kNewest});
  }
  CheckSectorStart({2 * kWrappedLogMiB, 26, SectorAtStart::kErased, LookFault::kSilent, Announced::kNewest});
}

// Two erased sectors in a row at the write position: the older lap behind them is read as from a file;
// where they reach the flash's end, nothing older follows.
TEST_F(WrappedLogDownloadTest, TwoErasedSectorsAtTheWritePositionAreReadPast) {
  CheckSectorStart({2 * kWrappedLogMiB, 5, SectorAtStart::kTwoErased, LookFault::kNone, Announced::kNewest});
  CheckSectorStart({2 * kWrappedLogMiB, 26, SectorAtStart::kTwoErased, LookFault::kNone, Announced::kNewest});
  CheckSectorStart({kWrappedLogMiB, 14, SectorAtStart::kTwoErased, LookFault::kNone});
}

TEST_F(WrappedLogDownloadTest, ADamagedSectorOfTheOlderLapIsLeftOutOfACutLog) {
  CheckSectorStart({2 * kWrappedLogMiB, 5, SectorAtStart::kDamagedOlder, LookFault::kNone, Announced::kAll, 6});
  CheckSectorStart({2 * kWrappedLogMiB, 5, SectorAtStart::kDamagedOlder, LookFault::kNone, Announced::kNewest, 7});
  CheckSectorStart({2 * kWrappedLogMiB, 5, SectorAtStart::kDamagedOlder, LookFault::kNone, Announced::kAll, 31});
  CheckSectorStart({kWrappedLogMiB, 13, SectorAtStart::kDamagedOlder, LookFault::kNone, Announced::kAll, 15});
}

TEST_F(WrappedLogDownloadTest, OlderRecordsAtASectorStartAreReadOn) {
  for (const int k : {1, 14}) {
    for (const LookFault fault : {LookFault::kNone, LookFault::kLookLost, LookFault::kSilent}) {
      CheckSectorStart({kWrappedLogMiB, k, SectorAtStart::kOlderRecords, fault});
    }
  }
}

TEST_F(WrappedLogDownloadTest, ALogThatNeverWrappedEndsAtTheErasedSectorOnceTheFlashPastItIsLookedAt) {
  CheckSectorStart({kWrappedLogMiB, 1, SectorAtStart::kNeverWrapped, LookFault::kNone});
  CheckSectorStart({kWrappedLogMiB, 14, SectorAtStart::kNeverWrapped, LookFault::kNone});
  CheckSectorStart({kWrappedLogMiB, 5, SectorAtStart::kNeverWrapped, LookFault::kNone, Announced::kMore});
}

// At the fast rate a sector start is looked at as at the link's rate: sector k first, so that records the
// logger wrote there after it told its memory used are read, then past an erased one the flash's last sector.
TEST_F(WrappedLogDownloadTest, AtTheFastRateASectorStartIsLookedAtAsAtTheLinksRate) {
  constexpr int kNone = -1;
  for (const LookFault fault : {LookFault::kNone, LookFault::kLookLost, LookFault::kSilent}) {
    CheckSectorStart({kWrappedLogMiB, 5, SectorAtStart::kErased, fault, Announced::kNewest, kNone, true});
    CheckSectorStart({kWrappedLogMiB, 14, SectorAtStart::kOlderRecords, fault, Announced::kAll, kNone, true});
  }
  CheckSectorStart({kWrappedLogMiB, 1, SectorAtStart::kOlderRecords, LookFault::kNone, Announced::kAll, kNone, true});
  CheckSectorStart({kWrappedLogMiB, 5, SectorAtStart::kNeverWrapped, LookFault::kNone, Announced::kAll, kNone, true});
  CheckSectorStart(
      {2 * kWrappedLogMiB, 26, SectorAtStart::kTwoErased, LookFault::kNone, Announced::kNewest, kNone, true});
  CheckSectorStart({2 * kWrappedLogMiB, 5, SectorAtStart::kDamagedOlder, LookFault::kNone, Announced::kAll, 6, true});
}

// A Cancel while the logger is asked again and again about the sector after its write position,
// every block up to it read whole: the blocks read are kept and offered with the word that the log
// may be cut (older records may follow on a logger that overwrites when full, more records on one
// that stops), under the partial dump name and without the offer to clear the logger; the logger is
// asked nothing more about its flash.
TEST_F(WrappedLogDownloadTest, ACancelInTheLookPastTheWritePositionKeepsTheBlocksRead) {
  struct Moment {
    const char* name;
    const char* body;  // pressed once the logger has read it this often
    size_t times;
    Mode mode = Mode::kOverwrite;
  };
  const Moment moments[] = {
      {"the look's second request", kProbe, 2},
      {"the sector asked for again, its third request", kAskAgain, 3},
      {"a logger that stops when full, the look's second request", kProbe, 2, Mode::kStop},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, kWriteSector, false);
    const bool stops = m.mode == Mode::kStop;
    if (stops) {
      std::fill(log.flash.begin() + kAfter, log.flash.end(), 0xFF);
    }
    const std::vector<double> newest =
        DecodedLatitudes(std::vector<uint8_t>(log.flash.begin(), log.flash.begin() + kAfter), log.memoryUsed);
    ASSERT_GT(newest.size(), 0u);
    Plug(log.flash, log.memoryUsed, log.records, static_cast<int>(m.mode));
    logger->FallSilentAfterChunks(static_cast<int>(kAfter / 2048));
    // Counted from this case on.
    const std::vector<std::string> sentBefore = SentSince(0);
    const size_t times = m.times + static_cast<size_t>(std::count(sentBefore.begin(), sentBefore.end(), m.body));
    ui.cancelWhen = [this, &m, times] { return emu.WaitForBody(m.body, times, 0); };
    std::u16string dumpPath;
    ExpectCancelledAndOffered(newest, &dumpPath);
    ASSERT_FALSE(HasFatalFailure());
    const std::string dump = NativePath(dumpPath);
    EXPECT_EQ(dump.substr(dump.size() - 12), ".bin.partial");
    const std::vector<uint8_t> saved = ReadAll(dump);
    ASSERT_EQ(saved.size(), kAfter);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), log.flash.begin()));
    const std::u16string cutText =
        (stops ? u"cancelled, more may follow: " : u"cancelled, older may follow: ") + Wide(newest.size());
    EXPECT_TRUE(Shown(cutText));
    for (const std::u16string& text : Messages()) {
      EXPECT_TRUE(text == cutText || text.rfind(u"text ", 0) == 0) << Utf16ToUtf8(text);
    }
    // Only a log read whole offers to clear a logger 82 % full.
    EXPECT_FALSE(ClearOffered());
    for (const std::string& body : SentSince(ui.bodiesAtPress)) {
      EXPECT_NE(body.rfind("PMTK182,7,", 0), 0u) << body;
    }
  }
}

// What lies past the blocks up to the write position, the sector after it erased or begun: a sector the
// logger began after it told its memory used (its record count still FF FF, its header and records
// written) is read whole, at a sector's start and 256 bytes before it, in both modes and at both rates;
// a logger that overwrites, the sector after its write position erased, is asked about the flash's last
// sector wherever its write position stands, and an older lap there is read. Each case against the
// records of the flash in time order less those of the erased sectors: the points, the dump's name and
// size, no warning, the offer to clear a logger more than 80 % full, and the exact requests.
struct PastCase {
  const char* name;
  uint32_t flashSize;
  int writeSector;  // the sector the log's newest records are in (20 of them, its count FF FF)
  uint32_t memoryUsed;
  std::set<int> erased;
  Mode mode;
  bool fast;
  std::vector<std::string> looks;  // at the link's rate: after the blocks; at the fast rate: before the switch
  uint32_t readFrom;               // the first address read after the looks
  uint32_t dumpSize;
};

TEST_F(WrappedLogDownloadTest, WhatLiesPastTheWritePositionIsReadWhereItHoldsRecords) {
  const char kBegunAt[] = "PMTK182,7,E0000,10";
  const char kLast1[] = "PMTK182,7,F0000,10";
  const char kLast2[] = "PMTK182,7,1F0000,10";
  std::vector<PastCase> cases;
  for (const uint32_t used : {0xE0000u, 0xE0000u - 256u}) {
    for (const Mode mode : {Mode::kStop, Mode::kOverwrite}) {
      for (const bool fast : {false, true}) {
        std::vector<std::string> looks = {kBegunAt};
        if (mode == Mode::kOverwrite) {
          looks.push_back(kLast1);  // the sector after the begun one, the flash's last
        }
        cases.push_back({"sector 14 begun", kFlash, 14, used, {15}, mode, fast, looks, 0xE0010, 0xF0000});
      }
    }
  }
  for (const bool fast : {false, true}) {
    cases.push_back({"2 MiB, inside sector 26, 27 erased",
                     2 * kFlash,
                     26,
                     0x1A8000,
                     {27},
                     Mode::kOverwrite,
                     fast,
                     {"PMTK182,7,1B0000,10", kLast2},
                     0x1B0010,
                     2 * kFlash});
  }
  cases.push_back({"1 MiB, inside sector 13, 14 erased",
                   kFlash,
                   13,
                   0xD4000,
                   {14},
                   Mode::kOverwrite,
                   false,
                   {kBegunAt, kLast1},
                   0xE0010,
                   kFlash});
  cases.push_back({"2 MiB, 16 bytes into sector 26, 26 and 27 erased",
                   2 * kFlash,
                   26,
                   0x1A0010,
                   {26, 27},
                   Mode::kOverwrite,
                   false,
                   {"PMTK182,7,1B0000,10", kLast2},
                   0x1B0010,
                   2 * kFlash});
  cases.push_back({"2 MiB, inside sector 5, 6 erased",
                   2 * kFlash,
                   5,
                   0x58000,
                   {6},
                   Mode::kOverwrite,
                   false,
                   {"PMTK182,7,60000,10", kLast2},
                   0x60010,
                   2 * kFlash});
  cases.push_back({"1 MiB, inside sector 5, 6 erased",
                   kFlash,
                   5,
                   0x54000,
                   {6},
                   Mode::kOverwrite,
                   false,
                   {"PMTK182,7,60000,10", kLast1},
                   0x60010,
                   kFlash});
  const auto block = [](uint32_t at, uint32_t length) { return FormatNarrow("PMTK182,7,%X,%X", at, length); };
  for (const PastCase& c : cases) {
    SCOPED_TRACE(FormatNarrow("%s, memory used %X, %s, %s", c.name, c.memoryUsed,
                              c.mode == Mode::kStop ? "stop" : "overwrite", c.fast ? "fast" : "link rate"));
    const int sectors = static_cast<int>(c.flashSize / 0x10000u);
    fakes::WrappedLog log = fakes::MakeWrappedLog(c.flashSize, c.writeSector, false);
    for (const int n : c.erased) {
      std::fill(log.flash.begin() + n * 0x10000, log.flash.begin() + (n + 1) * 0x10000, 0xFF);
    }
    // The records of the flash in time order (from the sector after the write sector on), the erased
    // sectors' left out; the logger announces those up to the memory used it tells.
    const size_t perSector = log.latitudes.size() / static_cast<size_t>(sectors);
    std::vector<double> inTime;
    for (int rank = 0; rank < sectors; ++rank) {
      if (c.erased.count((c.writeSector + 1 + rank) % sectors) == 0) {
        inTime.insert(inTime.end(), log.latitudes.begin() + static_cast<long>(rank * perSector),
                      log.latitudes.begin() + static_cast<long>((rank + 1) * perSector));
      }
    }
    const uint32_t announced = static_cast<uint32_t>(perSector) * ((c.memoryUsed - 1) / 0x10000u + 1);
    Plug(log.flash, c.memoryUsed, announced, static_cast<int>(c.mode));
    if (c.fast) {
      logger->Edit([](EmulatedLoggerState& s) { s.firmware = "M-core_2.02"; });
    }
    const std::set<int32_t> before = LineIds();
    std::u16string dumpPath;
    CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
    const std::vector<std::string> sent = SentSince(0);

    ASSERT_EQ(result->status, 1);
    ExpectNewLatitudes(before, inTime);
    ASSERT_FALSE(dumpPath.empty());
    const std::string dump = NativePath(dumpPath);
    EXPECT_EQ(dump.substr(dump.size() - 4), ".bin");
    const std::vector<uint8_t> saved = ReadAll(dump);
    ASSERT_EQ(saved.size(), c.dumpSize);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), log.flash.begin()));
    for (const std::u16string& text : Messages()) {
      EXPECT_EQ(text.rfind(u"text ", 0), 0u) << Utf16ToUtf8(text);
    }
    const bool nearlyFull = c.memoryUsed * 100.0 / (sectors * 0xFE00) > 80;
    EXPECT_EQ(ClearOffered(), nearlyFull);

    // The requests once the blocks up to the sector after the write position had come.
    const uint32_t after = c.readFrom - 0x10;
    const auto last = std::find(sent.rbegin(), sent.rend(), block(after - 0x8000, 0x8000));
    ASSERT_NE(last, sent.rend());
    std::vector<std::string> expectedAfter = c.fast ? std::vector<std::string>() : c.looks;
    expectedAfter.push_back(block(c.readFrom, 0x7FF0));
    for (uint32_t a = after + 0x8000; a < c.dumpSize; a += 0x8000) {
      expectedAfter.push_back(block(a, 0x8000));
    }
    if (c.fast) {
      expectedAfter.push_back("PMTK182,14,115200");
      expectedAfter.push_back("PMTK182,2,10");
      // Made at the link's rate before the switch, after the pause of the log (this case's: the last).
      const auto toFast = std::find(sent.rbegin(), sent.rend(), std::string("PMTK182,14,460800"));
      ASSERT_NE(toFast, sent.rend());
      const auto pause = std::find(toFast, sent.rend(), std::string("PWQO182,LOG,1,0"));
      ASSERT_NE(pause, sent.rend());
      EXPECT_EQ(std::vector<std::string>(pause.base(), toFast.base() - 1), c.looks);
    }
    expectedAfter.push_back(kResume);
    expectedAfter.push_back(kReadBack);
    EXPECT_EQ(std::vector<std::string>(last.base(), sent.end()), expectedAfter);
  }
}

// A log that never wrapped, of a logger that stops when full, with a sector whose marker is damaged:
// the warning names the records read and the sectors left out, never a logger that stopped answering
// or one that overwrites, and the offer to clear the logger does not follow.
TEST_F(WrappedLogDownloadTest, ADamagedSectorOfALoggerThatStopsIsNamed) {
  fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, 9, false);
  std::fill(log.flash.begin() + 10 * 0x10000, log.flash.end(), 0xFF);
  log.flash[3 * 0x10000 + MTKDumpReader::kMarkerOffset] ^= 0x01;
  Plug(log.flash, log.memoryUsed, 200, static_cast<int>(Mode::kStop));
  const std::set<int32_t> before = LineIds();
  std::u16string dumpPath;
  CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
  ASSERT_EQ(result->status, 1);
  ASSERT_FALSE(dumpPath.empty());
  const std::string dump = NativePath(dumpPath);
  const std::vector<uint8_t> saved = ReadAll(dump);
  ASSERT_EQ(saved.size(), 10u * 0x10000u);
  // What the decoder makes of the dump read, and the sectors it leaves out, sector 3 among them.
  std::vector<uint8_t> bytes = saved;
  std::FILE* f = ::fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int> leftOut;
  {
    MTKDumpReader reader(f, 0);
    reader.SetWritePosition(log.memoryUsed);
    TrackLogArray records(false);
    reader.ReadAllToTrackLog(records);
    leftOut = reader.LeftOutSectors();
  }
  std::fclose(f);
  ASSERT_NE(std::find(leftOut.begin(), leftOut.end(), 3), leftOut.end());
  const std::vector<double> points = DecodedLatitudes(saved, log.memoryUsed);
  EXPECT_EQ(NewLatitudes(before).size(), points.size());
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"left out: " + Wide(points.size()) + u" read, sectors " +
                                                     SectorNumbersText(leftOut)}));
  EXPECT_EQ(dump.substr(dump.size() - 12), ".bin.partial");
  EXPECT_FALSE(ClearOffered());
}

// Cancel at each moment of the clean-up of a whole log read at 921600 (the rate asked back, the
// resume, its read-back), pressed while the logger's answer is on its way: the tracks are kept, each
// clean-up command goes once after the press, and the user hears that the logger may not log only
// when it did not confirm logging.
TEST_F(WrappedLogDownloadTest, ACancelInTheCleanUpWarnsOnlyWhenTheLoggerDidNotConfirmLogging) {
  // At the real waits: the logger's answer comes 250 ms after the request, within every time-out.
  SetDefaultDeviceJobTimeScale(1.0);
  const char kRateBack[] = "PMTK182,14,115200";
  const char kAskRate[] = "PMTK182,2,10";
  struct Moment {
    const char* body;
    std::vector<std::string> rest;  // the clean-up commands after it
  };
  const Moment moments[] = {
      {kAskRate, {kResume, kReadBack}},
      {kResume, {kReadBack}},
      {kReadBack, {}},
  };
  // One sector written, the one after it erased: two blocks and the look past them.
  std::vector<uint8_t> flash = fakes::MakeWrappedLog(kFlash, 0, false).flash;
  std::fill(flash.begin() + 0x10000, flash.end(), 0xFF);
  const std::vector<double> points = DecodedLatitudes(flash, 0x480);
  ASSERT_GT(points.size(), 0u);
  for (const Moment& m : moments) {
    for (const bool confirms : {true, false}) {
      SCOPED_TRACE(std::string(m.body) + (confirms ? ", the logger confirms" : ", the logger does not confirm"));
      Plug(flash, 0x480, static_cast<uint32_t>(points.size()), static_cast<int>(Mode::kOverwrite));
      logger->Edit([](EmulatedLoggerState& s) { s.firmware = "PY-290_1.0"; });
      if (!confirms) {
        emu.DropRepliesTo(kResume);
        emu.DropRepliesTo(kReadBack);
      }
      std::atomic<bool> rateBack{false};
      std::atomic<bool> press{false};
      const std::string moment = m.body;
      emu.SetReceiptHook([&](const std::string& body) {
        rateBack = rateBack || body == kRateBack;
        if (rateBack && body == moment && !press) {
          // A reply that is dropped takes no delay with it.
          if (confirms || moment == kAskRate) {
            emu.DelayNextReply(250);
          }
          press = true;
        }
      });
      ui.cancelWhen = [&] { return press.load(); };
      const std::set<int32_t> before = LineIds();
      const size_t caseStart = emu.ReceivedBodies().size();
      std::u16string dumpPath;
      CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
      emu.SetReceiptHook(nullptr);
      emu.DropRepliesTo(kResume, 0);
      emu.DropRepliesTo(kReadBack, 0);
      ASSERT_TRUE(ui.cancelled);
      EXPECT_EQ(result->status, 1);
      ASSERT_EQ(ui.offered.size(), 1u);
      EXPECT_EQ(NewLatitudes(before).size(), points.size());
      EXPECT_EQ(Shown(u"text 4404"), !confirms);
      EXPECT_EQ(SentSince(ui.bodiesAtPress), m.rest);
      const std::vector<std::string> sent = SentSince(caseStart);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), kRateBack), 1);
      if (confirms) {
        EXPECT_EQ(std::count(sent.begin(), sent.end(), kResume), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), kReadBack), 1);
      }
      EXPECT_EQ(logger->State().logging, 1);
      EXPECT_EQ(logger->State().deviceBaud, 115200);
    }
  }
}

// The working folder refuses the dump's bytes (its files may not grow: the second block cannot be
// written): the message names the dump the download was reading into, not the working folder, and
// nothing of the dump stays. Run in a child process under the file size limit.
TEST_F(WrappedLogDownloadTest, ARefusedDumpIsNamedInTheMessage) {
  const fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, kWriteSector, false);
  Plug(log.flash, log.memoryUsed, log.records, static_cast<int>(Mode::kOverwrite));
  std::u16string folder = mgr->workingFolder.str();
  if (!folder.empty() && folder.back() != u'/') {
    folder += u'/';
  }
  const int answer = testing::RunUnderFileSizeLimit(0x9000, [&] {
    std::u16string dumpPath;
    CommandResult* result = GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
    const std::u16string named = u"text 4552: " + folder;
    bool namesTheDump = false;
    for (const std::u16string& text : Messages()) {
      std::fprintf(stderr, "message: %s\n", Utf16ToUtf8(text).c_str());
      namesTheDump = namesTheDump || (text.rfind(named, 0) == 0 && text.size() > named.size() + 4 &&
                                      text.compare(text.size() - 4, 4, u".bin") == 0);
    }
    std::error_code ec;
    bool dumpLeft = false;
    for (const auto& e : std::filesystem::directory_iterator(Utf16ToUtf8(folder), ec)) {
      dumpLeft = dumpLeft || e.path().filename().string().find(".bin") != std::string::npos;
    }
    return result->status == 2 && dumpPath.empty() && namesTheDump && !dumpLeft ? 0 : 1;
  });
  EXPECT_EQ(answer, 0);
}

// A log cut short whose tracks the working folder then refuses: the dump goes with the command,
// under its partial name too, so that nothing of the download is left to fill the volume.
class WrappedLogRefusedTest : public WrappedLogDownloadTest {
 protected:
  // Registered before the project's store opens in SetUp.
  testing::FullVolumeVfs vfs;
};

TEST_F(WrappedLogRefusedTest, ACutLogTheWorkingFolderRefusesLeavesNoDump) {
  ASSERT_TRUE(vfs.ok());
  const fakes::WrappedLog log = fakes::MakeWrappedLog(kFlash, kWriteSector, false);
  Plug(log.flash, log.memoryUsed, log.records, static_cast<int>(Mode::kOverwrite));
  logger->FallSilentAfterChunks(static_cast<int>(kAfter / 2048));
  const std::string folder = Utf16ToUtf8(mgr->workingFolder.str());
  const auto dumps = [&folder] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.find(".bin") != std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  };
  ASSERT_TRUE(dumps().empty());
  const std::set<int32_t> before = LineIds();
  // The volume fills while the log is read: the command began, the dump is being written.
  ui.cancelWhen = [this] {
    if (emu.WaitForBody(kProbe, 1, 0)) {
      vfs.SetRoom(0);
    }
    return false;
  };
  std::u16string dumpPath;
  GetGpsCmdObj()->DownloadLog(dumpPath, nullptr);
  vfs.SetRoom(-1);
  EXPECT_TRUE(emu.WaitForBody(kAskAgain, 1, 0));
  EXPECT_EQ(dumps(), std::vector<std::string>());
  EXPECT_EQ(LineIds(), before);
  const std::vector<std::u16string> texts = Messages();
  EXPECT_TRUE(
      std::any_of(texts.begin(), texts.end(), [](const std::u16string& t) { return t.rfind(u"text 4552", 0) == 0; }));
}

}  // namespace

// The warning of a read cut short names what ended it and what the logger does when full, and the
// count the logger announced only where it is more than what came.
TEST(LogCutTextTest, EachCutSaysWhatEndedItAndNamesNoCountBelowWhatCame) {
  const UiTextLoader before = SetUiTextLoader([](unsigned id) {
    std::u16string text;
    for (char c : std::to_string(id)) {
      text += static_cast<char16_t>(c);
    }
    return text + u": %1 / %2";
  });
  const struct {
    bool overwrites;
    bool cancelled;
    uint32_t read;
    uint32_t announced;
    std::u16string text;
  } rows[] = {
      {true, false, 100, 600, u"4164: 100 / 600"},  // silent, fewer came than announced
      {true, false, 600, 600, u"4164: 600 / 600"},
      {true, false, 600, 100, u"4170: 600 / %2"},  // more came than it announced
      {false, false, 180, 200, u"4165: 180 / 200"},
      {false, false, 280, 0, u"4171: 280 / %2"},
      {true, true, 280, 300, u"4166: 280 / %2"},  // a Cancel names no count announced
      {false, true, 280, 300, u"4167: 280 / %2"},
  };
  for (const auto& row : rows) {
    DownloadProgressNote note;
    note.logCut = true;
    note.overwrites = row.overwrites;
    note.lookCancelled = row.cancelled;
    note.recordsRead = row.read;
    note.recordsAnnounced = row.announced;
    EXPECT_EQ(LogCutText(note), row.text) << row.read << " of " << row.announced;
  }
  SetUiTextLoader(before);
}

}  // namespace btd
