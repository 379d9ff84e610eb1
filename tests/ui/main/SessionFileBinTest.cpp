// A drive logger's session file read from file: its tracks' BIN is the program's copy in the working
// folder, whatever becomes of the user's file, and no longer once a later file of the same name took
// the copy's place; a copy the home has no room for is not left cut short there, and the user is told.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "fakes/FullVolumeVfs.h"
#include "fakes/ScratchFolder.h"
#include "log/MsdBinRecord.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiPrompter.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/SaveToFileCmd.h"

namespace {
std::atomic<bool> g_refuseLinks{false};
}  // namespace

// Hard links refused while a test asks, as vfat, exFAT and many network and FUSE volumes refuse them.
extern "C" int link(const char* from, const char* to) noexcept {
  using Real = int (*)(const char*, const char*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "link"));
  if (g_refuseLinks.load() || !real) {
    errno = EPERM;
    return -1;
  }
  return real(from, to);
}

namespace btd {
namespace {

namespace fs = std::filesystem;

// OK to each message (kept), the next queued path and type to each file dialog (its filter kept),
// and each track selection ticked as queued (every row when none is).
class SavingUser : public UiPrompter {
 public:
  SavingUser() : previous_(SetUiPrompter(this)) {}
  ~SavingUser() override { SetUiPrompter(previous_); }
  SavingUser(const SavingUser&) = delete;
  SavingUser& operator=(const SavingUser&) = delete;

  int MessageBox(const MessageBoxRequest& request) override {
    messages.push_back(request.text);
    return IDOK;
  }
  bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) override {
    filters.push_back(request.filter);
    if (files.empty()) {
      return false;
    }
    if (files.front().second > static_cast<int>(SplitFileFilter(request.filter).size())) {
      files.pop_front();  // the type is not offered: the user cancels
      return false;
    }
    out->paths = {files.front().first};
    out->filterIndex = files.front().second;
    files.pop_front();
    return true;
  }
  int RunDialog(BtdDialog& dialog) override {
    dialog.EnsureInitialized();
    if (onSelect && dynamic_cast<CSelectTrackDlg*>(&dialog)) {
      onSelect();
    }
    if (auto* select = dynamic_cast<CSelectTrackDlg*>(&dialog); select && !ticks.empty()) {
      for (int r = 0; r < static_cast<int>(ticks.front().size()) && r < select->Grid()->RowCount(); ++r) {
        select->Grid()->SetRowChecked(r, ticks.front()[r]);
      }
      ticks.pop_front();
    }
    dialog.setResult(IDOK);
    return IDOK;
  }

  std::deque<std::pair<std::u16string, int>> files;
  std::deque<std::vector<bool>> ticks;
  std::vector<std::u16string> messages;
  std::vector<std::u16string> filters;
  std::function<void()> onSelect;  // run as a track selection opens

 private:
  UiPrompter* previous_;
};

// count records a second apart from the minute given; the first withoutFix hold no position.
std::string SessionFileBytes(int count, int minute, int withoutFix = 0) {
  std::string s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    MsdBinRecord r;
    r.reason = 'T';
    r.latitude = 4807.038 + minute * 0.01;
    r.longitude = 1131.0 + (i % 60) * 0.01;
    r.utc = static_cast<uint32_t>(MakeTime64Utc(2020, 5, 17, 10, minute, 0) + i);
    r.speed = 36.0f;
    r.height = 512.5f;
    r.heading = 90.0f;
    r.fixMode = 3;
    if (i < withoutFix) {
      r.latitude = r.longitude = 0;
      r.fixMode = 0;
    }
    r.Encode(reinterpret_cast<uint8_t*>(&s[static_cast<size_t>(i) * MsdBinRecord::kSize]));
  }
  return s;
}

class SessionFileBinTest : public testing::UiProjectFixture {
 protected:
  void SetUp() override {
    testing::UiProjectFixture::SetUp();
    dlg_ = std::make_unique<CroamFolio_prjDlg>();
    dlg_->EnsureInitialized();
  }
  void TearDown() override {
    dlg_.reset();
    testing::UiProjectFixture::TearDown();
  }

  void Read(const std::string& relative) {
    user_.files.emplace_back(root_.Wide(relative), 1);
    dlg_->Button(1008)->click();
  }
  // Saves the ticked tracks as BIN when offered; false when the dialog did not offer it.
  bool SaveBin(const std::vector<bool>& ticks, const std::string& out) {
    user_.ticks.push_back(ticks);
    user_.files.emplace_back(root_.Wide(out), 5);
    dlg_->Button(1018)->click();
    return !user_.filters.empty() && SplitFileFilter(user_.filters.back()).size() == 5;
  }
  std::vector<std::string> WorkingFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Utf16ToUtf8(mgr_->workingFolder.str()))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  SavingUser user_;
  std::unique_ptr<CroamFolio_prjDlg> dlg_;
};

TEST_F(SessionFileBinTest, TheBinIsTheProgramsCopyOrNothing) {
  const std::string first = SessionFileBytes(120, 0);
  root_.WriteFile("in/S0001.BIN", first);
  Read("in/S0001.BIN");
  ASSERT_EQ(dlg_->TrackGrid()->model()->rowCount(), 1);
  ASSERT_TRUE(user_.messages.empty());
  // The user's file rewritten in place (the same inode): the BIN stays the bytes read.
  {
    std::ofstream out(root_ / "in/S0001.BIN", std::ios::binary | std::ios::trunc);
    out << SessionFileBytes(200, 30);
  }
  ASSERT_TRUE(SaveBin({true}, "out/first.bin"));
  EXPECT_EQ(root_.ReadFile("out/first.bin"), first);

  // Another session file of the same name gets a copy of its own: each track keeps its own BIN, and
  // the two together are refused.
  const std::string second = SessionFileBytes(60, 40);
  fs::create_directories(root_ / "in2");
  root_.WriteFile("in2/S0001.BIN", second);
  Read("in2/S0001.BIN");
  ASSERT_EQ(dlg_->TrackGrid()->model()->rowCount(), 2);
  ASSERT_TRUE(SaveBin({true, false}, "out/first-again.bin"));
  EXPECT_EQ(root_.ReadFile("out/first-again.bin"), first);
  ASSERT_TRUE(SaveBin({false, true}, "out/second.bin"));
  EXPECT_EQ(root_.ReadFile("out/second.bin"), second);
  ASSERT_TRUE(SaveBin({true, true}, "out/both.bin"));
  EXPECT_FALSE(fs::exists(root_ / "out/both.bin"));
  ASSERT_EQ(user_.messages.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(user_.messages[i], u"Successfully exported track(s)!");
  }
  EXPECT_EQ(user_.messages[3], LoadUiString(4150));
}

// A track whose copy is gone from the working folder (removed behind the program's back) has no BIN:
// ticked with a track that has one, Save as BIN says so and writes nothing, rather than the other
// track's bytes alone.
TEST_F(SessionFileBinTest, ATrackWhoseCopyIsGoneIsNeverSavedAsLess) {
  root_.WriteFile("in/S0001.BIN", SessionFileBytes(120, 0));
  Read("in/S0001.BIN");
  root_.WriteFile("in/S0002.BIN", SessionFileBytes(60, 40));
  Read("in/S0002.BIN");
  ASSERT_EQ(dlg_->TrackGrid()->model()->rowCount(), 2);
  ASSERT_TRUE(fs::remove(fs::path(Utf16ToUtf8(mgr_->workingFolder.str())) / "S0001.BIN"));
  ASSERT_TRUE(SaveBin({true, true}, "out/both.bin"));
  EXPECT_FALSE(fs::exists(root_ / "out/both.bin"));
  ASSERT_EQ(user_.messages.size(), 1u);
  EXPECT_NE(user_.messages[0].find(u"are no longer kept in the working folder"), std::u16string::npos)
      << Utf16ToUtf8(user_.messages[0]);
  // Another format of the same tracks is still written.
  user_.ticks.push_back({true, true});
  user_.files.emplace_back(root_.Wide("out/both.gpx"), 1);
  dlg_->Button(1018)->click();
  EXPECT_TRUE(fs::exists(root_ / "out/both.gpx"));
}

// A home without room for the copy: no piece of it stays in the working folder, the user is told
// why, the track comes in all the same and has no BIN.
TEST_F(SessionFileBinTest, ACopyTheHomeCannotHoldIsNotLeftCutShort) {
  std::signal(SIGXFSZ, SIG_IGN);
  // 120 fixes behind 20000 records without a position: a large file of a small track.
  root_.WriteFile("in/S0002.BIN", SessionFileBytes(20120, 0, 20000));
  const std::string store = Utf16ToUtf8(mgr_->workingFolder.str()) + "hvuser.poi";
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(fs::file_size(store) + (512 << 10));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Read("in/S0002.BIN");
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_EQ(user_.messages.size(), 1u);
  const std::string said = Utf16ToUtf8(user_.messages[0]);
  EXPECT_EQ(said,
            "No copy of " + (root_ / "in/S0002.BIN").string() +
                " could be kept in the working folder (File too large): its tracks cannot be saved as a BIN file.");
  for (const std::string& name : WorkingFiles()) {
    EXPECT_EQ(name.find("S0002"), std::string::npos) << name;
  }
  EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), 1);
  EXPECT_FALSE(SaveBin({true}, "out/none.bin"));
}

// The working folder's store refuses the read of a later session file of the same name, after its
// copy was made: the first track's BIN stays as it was, and nothing of the refused read stays; on a
// volume that refuses hard links too.
class SessionFileBinRefusedTest : public SessionFileBinTest {
 protected:
  void TearDown() override {
    g_refuseLinks = false;
    SessionFileBinTest::TearDown();
  }
  void CheckRefusedReadOfTheSameName() {
    ASSERT_TRUE(vfs_.ok());
    const std::string first = SessionFileBytes(120, 0);
    root_.WriteFile("in/S0001.BIN", first);
    Read("in/S0001.BIN");
    ASSERT_EQ(dlg_->TrackGrid()->model()->rowCount(), 1);
    std::vector<std::string> before = WorkingFiles();
    std::sort(before.begin(), before.end());

    fs::create_directories(root_ / "in2");
    root_.WriteFile("in2/S0001.BIN", SessionFileBytes(60, 40));
    user_.onSelect = [this] { vfs_.Fill(); };
    Read("in2/S0001.BIN");
    user_.onSelect = nullptr;
    vfs_.SetRoom(-1);
    ASSERT_EQ(user_.messages.size(), 1u);
    EXPECT_NE(user_.messages[0].find(u"in2/S0001.BIN"), std::u16string::npos) << Utf16ToUtf8(user_.messages[0]);
    EXPECT_EQ(dlg_->TrackGrid()->model()->rowCount(), 1);
    std::vector<std::string> after = WorkingFiles();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    ASSERT_TRUE(SaveBin({true}, "out/first.bin"));
    EXPECT_EQ(root_.ReadFile("out/first.bin"), first);
  }

  // Registered before the project's store opens in SetUp.
  testing::FullVolumeVfs vfs_;
};

TEST_F(SessionFileBinRefusedTest, ARefusedReadOfTheSameNameGivesTheFirstCopyBack) { CheckRefusedReadOfTheSameName(); }

TEST_F(SessionFileBinRefusedTest, ARefusedReadOfTheSameNameKeepsTheFirstCopyWhereLinksAreRefused) {
  g_refuseLinks = true;
  CheckRefusedReadOfTheSameName();
}

}  // namespace
}  // namespace btd
