/*
 * Runs NMEA imports through the shared command object against a scratch project, and checks the
 * tracks, the returned result, the window's calls, the messages and the project events. Fakes for
 * the command's window and for the message boxes install themselves on construction and put their
 * predecessors back on destruction. A listener copies project events into a vector. Message boxes
 * can also be written into the window's call list, so that one list shows the order of both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/PtrList.h"
#include "device/job/gpsCmdObj.h"
#include "device/progress/CommandUi.h"
#include "fakes/ManagerProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

// Records what the command does with its window and cursor.
class RecordingUi : public CommandUi {
 public:
  // Lives in the RecordingUi and not in the progress object, because the command takes ownership
  // of that object and the test reads the log after the import has returned.
  struct Log {
    std::vector<std::string> calls;
    std::u16string caption, line1, line2, cancelText;
    int lastPos = -1;
    int busyDepth = 0;
  };
  class Progress : public CommandProgress {
   public:
    explicit Progress(Log* log) : log_(log) {}
    bool IsCancelled() override { return false; }
    void SetLabel(int line, const std::u16string& text) override { (line == 1 ? log_->line1 : log_->line2) = text; }
    // Only the latest position is kept and no call is logged, so the exact call list in the test
    // does not depend on how often the import reports.
    void SetPos(int position) override { log_->lastPos = position; }
    void SetCaption(const std::u16string& text) override { log_->caption = text; }
    void SetCancelText(const std::u16string& text) override { log_->cancelText = text; }
    void SetPosRange(int position, int range) override {
      log_->calls.push_back("range " + std::to_string(position) + " " + std::to_string(range));
    }
    void Start() override { log_->calls.push_back("start"); }
    void Collapse() override { log_->calls.push_back("collapse"); }
    void EndAndWait() override { log_->calls.push_back("end"); }

   private:
    Log* log_;
  };

  RecordingUi() : previous_(SetCommandUi(this)) {}
  ~RecordingUi() override { SetCommandUi(previous_); }
  std::unique_ptr<CommandProgress> MakeProgress() override { return std::make_unique<Progress>(&log); }
  void SetBusyCursor(bool on) override {
    // Back at 0 only when each switch to the busy cursor has been matched by one to idle.
    log.busyDepth += on ? 1 : -1;
    log.calls.push_back(on ? "busy" : "idle");
  }
  Log log;

 private:
  CommandUi* previous_;
};

class QuietPrompter : public Prompter {
 public:
  QuietPrompter() : previous_(SetPrompter(this)) {}
  ~QuietPrompter() override { SetPrompter(previous_); }
  int MessageBox(const MessageBoxRequest& request) override {
    texts.push_back(request.text);
    // Null unless a test sets it; then messages and window calls share one list and their order
    // can be compared.
    if (calls) {
      calls->push_back("message");
    }
    return IDOK;
  }
  std::vector<std::string>* calls = nullptr;  // where the message goes among the window's calls
  bool FileDialog(const FileDialogRequest&, FileDialogResult*) override { return false; }
  std::vector<std::u16string> texts;

 private:
  Prompter* previous_;
};

struct Event {
  int sender;
  int code;
  // Worked out inside the callback, so the test never has to follow the payload pointer after the
  // notification is over.
  bool payloadPointsToNull;
};

void Record(int sender, int code, void* payload, void* user) {
  static_cast<std::vector<Event>*>(user)->push_back(
      {sender, code, payload != nullptr && *static_cast<void**>(payload) == nullptr});
}

class GpsCmdObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    mgr_ = testing::OpenManagerProject(root_);
    ASSERT_NE(mgr_, nullptr);
    // The NMEA messages name the file where their %1 stands.
    previousLoader_ = SetUiTextLoader([](unsigned id) {
      // Other ids give their last digit only: 125 becomes "text 5" and 61196 "text 6". Such ids
      // cannot be told apart when they share a last digit.
      return id == 4430             ? std::u16string(u"Open file %1 fail")
             : id == kNmeaEmptyText ? std::u16string(u"empty %1")
             : id == kNmeaNoFixText ? std::u16string(u"no fix %1")
                                    : u"text " + std::u16string(1, u'0' + id % 10);
    });
    GetGpsCmdObj();  // registered before the recorder, as at start
    listener_ = RegisterProjectListener(&Record, &events_);
  }
  void TearDown() override {
    // The recorder goes first, so nothing that closing the project may announce reaches events_.
    UnregisterProjectListener(listener_);
    SetUiTextLoader(previousLoader_);
    mgr_->CloseProject(false);
  }
  int TrackCount() {
    PtrList lines;
    return mgr_->project->ListLines(lines, nullptr, true);
  }

  testing::ScratchFolder root_;
  ProjectMgr* mgr_ = nullptr;
  UiTextLoader previousLoader_;
  std::vector<Event> events_;
  int listener_ = 0;
  RecordingUi ui_;
  QuietPrompter prompter_;
};

TEST_F(GpsCmdObjTest, AnNmeaFileBecomesATrackUnderAProgressWindowAndListenersAreTold) {
  BTD_TEST_DATA(sample, "nmea/sample.nmea");
  CommandResult* result = GetGpsCmdObj()->ImportNmeaFiles(std::u16string(sample.begin(), sample.end()).c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->status, 1);
  EXPECT_EQ(result->ReturnText(), u"true");
  EXPECT_EQ(TrackCount(), 1);
  EXPECT_EQ(ui_.log.caption, u"text 5");  // string 125
  EXPECT_EQ(ui_.log.line1, u"text 5");
  EXPECT_EQ(ui_.log.cancelText, u"text 6");  // string 61196
  // The whole list is compared: the busy cursor goes on before the window starts and off after it
  // ends, and the range is set before the start.
  const std::vector<std::string> expected = {"busy", "range 0 100", "start", "end", "idle"};
  EXPECT_EQ(ui_.log.calls, expected);
  EXPECT_EQ(ui_.log.busyDepth, 0);
  // lastPos starts at -1, so 0 or more proves at least one report.
  EXPECT_GE(ui_.log.lastPos, 0);                     // the import reported its line through the command's callback
  EXPECT_EQ(ui_.log.line2.rfind(u"text 8", 0), 0u);  // string 228 of code 104
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].code, PEV_TRACKS_ADDED);
  EXPECT_EQ(events_[0].sender, GetGpsCmdObj()->GetListenerId());
  EXPECT_TRUE(events_[0].payloadPointsToNull);
  EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(GpsCmdObjTest, AFileWithoutFixesOrThatCannotBeReadIsAFailure) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
  } cases[] = {
      {"empty.nmea", ""}, {"nofix.nmea", "$GPGSV,3,3,09,19,16,054,00*4E\r\nhello\r\n"}, {"gone.nmea", nullptr}};
  prompter_.calls = &ui_.log.calls;
  for (const Case& c : cases) {
    // gone.nmea is never written, so its import meets a missing file.
    if (c.text) {
      root_.WriteFile(c.name, c.text);
    }
    // The cases share one fixture, so what the case before recorded has to go first.
    events_.clear();
    prompter_.texts.clear();
    ui_.log.calls.clear();
    const std::u16string path = root_.Wide(c.name);
    CommandResult* result = GetGpsCmdObj()->ImportNmeaFiles(path.c_str());
    // One message naming the file. Said after the window has ended, except the read failure of
    // the import itself, which every message box's hook keeps clear of the window.
    ASSERT_EQ(prompter_.texts.size(), 1u) << c.name;
    const std::u16string expected = !c.text          ? u"Open file " + path + u" fail"
                                    : c.text[0] == 0 ? u"empty " + path
                                                     : u"no fix " + path;
    EXPECT_EQ(prompter_.texts[0], expected) << c.name;
    if (c.text) {
      const auto& calls = ui_.log.calls;
      // A missing entry gives calls.end(). Without "end" the comparison fails; a missing message
      // cannot slip through, since exactly one text was asserted above.
      const auto end = std::find(calls.begin(), calls.end(), "end");
      const auto message = std::find(calls.begin(), calls.end(), "message");
      EXPECT_LT(end, message) << c.name;
    }
    EXPECT_EQ(result->status, 2) << c.name;
    EXPECT_EQ(result->ReturnText(), u"false") << c.name;
    EXPECT_EQ(TrackCount(), 0) << c.name;
    ASSERT_EQ(events_.size(), 1u) << c.name;  // the grids refresh all the same
    EXPECT_EQ(events_[0].code, PEV_TRACKS_ADDED);
    EXPECT_EQ(ui_.log.busyDepth, 0);
  }
}

}  // namespace
}  // namespace btd
