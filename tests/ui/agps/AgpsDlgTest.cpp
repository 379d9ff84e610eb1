/*
 * Tests the assisted-GPS dialog in two modes: on a drive, played by a scratch folder with
 * CONFIG/DEVICE.SYS and a data file, and on a serial logger, whose jobs are answered by a script
 * instead of a port. Tests queue the answer to a message or dialog before the step that brings it
 * up, then read the outcome from the labels 1353 to 1355, the files on the drive, the web fake's
 * requests or the list of jobs called. The scripted jobs, the command windows and the text loader
 * are process-wide settings, so whoever installs one has to put the former one back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QLabel>
#include <QPushButton>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "config/SerialEpoJobs.h"
#include "device/job/GPSDeviceJob.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/PinnedTimeZone.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "ui/agps/CAGPSDlg.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/Dlg5200MVConfig.h"
#include "ui/main/QtCommandUi.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {
namespace {

using testing::ScratchFolder;
using testing::ScriptedPrompter;
using testing::WebFake;
using testing::WebFakeReply;

// Worked out: 315964800 (the GPS epoch, 1980-01-06, in Unix time) + 2200 * 604800 + 345600 =
// 1646870400, with no leap seconds taken off.
constexpr int64_t kStart2200 = 1646870400;  // GPS week 2200 + 345600 s: 2022-03-10 00:00:00 UTC
constexpr int64_t kWeek = 604800;

using testing::ReplyOf;

// The serial logger's assisted-GPS jobs, answering from the test's script and checking each job block.
class ScriptedEpoJobs : public SerialEpoJobs {
 public:
  // Installs itself for as long as it lives. A test declares it before its dialog, so that the
  // dialog is destroyed first and can't reach a script that is gone.
  ScriptedEpoJobs() : previous_(SetSerialEpoJobs(this)) {}
  ~ScriptedEpoJobs() override { SetSerialEpoJobs(previous_); }

  // Only a result of 0 hands out a validity; with any other result the caller's block stays as it
  // was, so a dialog that showed data after a failure would have it from elsewhere.
  int QueryEpoStatus(GPSDeviceJob& job, EpoValidity& validity) override {
    Check("query", job);
    if (queryResult == 0) {
      validity = loggerValidity;
    }
    return queryResult;
  }
  int UpdateEpo(GPSDeviceJob& job, EpoValidity& validity) override {
    Check("update", job);
    if (updateResult == 0) {
      validity = uploadedValidity;
    }
    return updateResult;
  }
  // Hands back no validity, so after a successful clear the dialog has to empty its lines by
  // itself.
  int ClearEpo(GPSDeviceJob& job) override {
    Check("clear", job);
    return clearResult;
  }

  int queryResult = 0;
  int updateResult = 0;
  int clearResult = 0;
  EpoValidity loggerValidity;
  EpoValidity uploadedValidity;
  std::vector<std::string> calls;
  // Both defaults differ from what the test of the stored port expects (4 and false), so that test
  // can't pass unless a job has run.
  int lastPort = -1;
  bool lastAutoScan = true;

 private:
  // Runs at the start of each job and holds the dialog to a freshly prepared block: position 0 of
  // 100 and a callback with its user pointer. The report at the end goes through that callback as
  // a real job's would; true means that the job may go on. It is the only progress a scripted job
  // makes.
  void Check(const std::string& name, GPSDeviceJob& job) {
    calls.push_back(name);
    lastPort = job.comPort;
    lastAutoScan = job.autoScan;
    EXPECT_EQ(5, job.family);
    EXPECT_EQ(115200, job.baud);
    EXPECT_EQ(AgpsProgress, job.progress.callback);
    EXPECT_NE(nullptr, job.progress.user);
    EXPECT_EQ(0, job.progress.pos);
    EXPECT_EQ(100, job.progress.max);
    EXPECT_TRUE(job.progress.Report(kProgressErase));
  }
  SerialEpoJobs* previous_;
};

class AgpsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    previousUi_ = SetCommandUi(&ui_);
    // Checked last because TearDown runs even after a fatal failure in SetUp; by now both previous
    // values it restores are stored.
    ASSERT_TRUE(drive_.ok());
  }
  void TearDown() override {
    SetCommandUi(previousUi_);
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
    // Progress windows go by the fake clock, so it is moved on and polled before the count; a
    // window still alive after that is a leak of the test.
    clock_.Advance(5000);
    ProgressWindow::Poll();
    EXPECT_EQ(0, ProgressWindow::LiveCount());
  }
  static QString Text(CAGPSDlg& dlg, int id) { return dlg.Control<QLabel>(id)->text(); }
  static QString S(unsigned id) { return Qs(LoadUiString(id)); }
  std::vector<std::u16string> MessageTexts() const {
    std::vector<std::u16string> texts;
    for (const MessageBoxRequest& r : prompter_.messages) {
      texts.push_back(r.text);
    }
    return texts;
  }

  testing::PinnedTimeZone zone_;  // Berlin, so that the shown hours are known
  TempSettingsRoot settings_;
  testing::FakeProgressClock clock_;
  QtCommandUi ui_;
  CommandUi* previousUi_ = nullptr;
  UiTextLoader previousLoader_;
  ScriptedPrompter prompter_;
  ScratchFolder drive_;
};

// Opens the dialog on a fresh drive for each case and compares the three lines with a fixed
// present time, so that the remaining time doesn't depend on the day the test runs.
TEST_F(AgpsDlgTest, DriveValidityLinesAtAnInjectedTime) {
  struct Case {
    const char* deviceSys;  // nullptr: no CONFIG/DEVICE.SYS at all
    int64_t now;
    const char16_t* start;
    const char16_t* end;
    unsigned stateId;  // 396 is filled with days and hours below
    int days;
    int hours;
  };
  // The period ends one week after its start. With 1 day, 5 hours and 59 minutes left the line
  // says 1 and 5, so minutes are dropped and not rounded; one hour after the start it says 6 and
  // 23. In the last case the present is exactly the end, which already counts as run out (397).
  // Zeros after AGPS and a missing file both give the dashes and 398. Midnight UTC shows as 01:00
  // because Berlin is at UTC+1 on both March days.
  const Case cases[] = {
      {"BL:Ver1.0.3\r\nAGPS:0000,000000\r\nAP:Ver1.2.0\r\n", kStart2200, u"Start Time: --", u"End Time: --", 398, 0, 0},
      {nullptr, kStart2200, u"Start Time: --", u"End Time: --", 398, 0, 0},
      {"AGPS:2200,345600\r\n", kStart2200 + kWeek - (86400 + 5 * 3600 + 59 * 60), u"Start Time: 2022/3/10 01:00",
       u"End Time: 2022/3/17 01:00", 396, 1, 5},
      {"BL:Ver1.0.3\r\nAGPS:2200,345600\r\n", kStart2200 + 3600, u"Start Time: 2022/3/10 01:00",
       u"End Time: 2022/3/17 01:00", 396, 6, 23},
      {"AGPS:2200,345600\r\n", kStart2200 + kWeek, u"Start Time: 2022/3/10 01:00", u"End Time: 2022/3/17 01:00", 397, 0,
       0},
  };
  for (const Case& c : cases) {
    ScratchFolder drive;
    if (c.deviceSys != nullptr) {
      // Spelled in mixed case here and in capitals in the other tests: the dialog has to find the
      // file under either name.
      drive.WriteFile("CONFIG/Device.sys", c.deviceSys);
    }
    CAGPSDlg dlg;
    dlg.SetDriveMode(drive.Wide());
    dlg.SetClock([&] { return c.now; });
    // Runs the opening steps without showing the window, so no dialog answer is needed.
    dlg.EnsureInitialized();
    const std::string what = c.deviceSys ? c.deviceSys : "no file";
    EXPECT_EQ(Qs(c.start), Text(dlg, 1353)) << what;
    EXPECT_EQ(Qs(c.end), Text(dlg, 1355)) << what;
    QString state = S(c.stateId);
    // Only text 396 has places for numbers; the others are compared as they are.
    if (c.stateId == 396) {
      state = Qs(FormatWide(LoadUiString(396).c_str(), c.days, c.hours));
    }
    EXPECT_EQ(state, Text(dlg, 1354)) << what;
    EXPECT_EQ(S(395), dlg.windowTitle());
    EXPECT_EQ(QStringLiteral("Download"), dlg.Control<QPushButton>(IDOK)->text());
    EXPECT_EQ(QStringLiteral("Clear AGPS"), dlg.Control<QPushButton>(3)->text());
    EXPECT_EQ(QStringLiteral("Close"), dlg.Control<QPushButton>(IDCANCEL)->text());
    // Clearing is for loggers only: on a drive the button stays disabled even while the data is
    // valid.
    EXPECT_FALSE(dlg.Control<QPushButton>(3)->isEnabled()) << what;
  }
  EXPECT_TRUE(prompter_.messages.empty());
}

// A DEVICE.SYS without an AGPS line ends the dialog with message 394, whereas a drive with no such
// file opens normally with dashes, as the cases above show.
TEST_F(AgpsDlgTest, DriveWithoutAnAgpsLineSaysSoAndCloses) {
  drive_.WriteFile("CONFIG/DEVICE.SYS", "BL:Ver1.0.3\r\nAP:Ver1.2.0\r\n");
  prompter_.AnswerMessage(IDOK, LoadUiString(394));
  CAGPSDlg dlg;
  dlg.SetDriveMode(drive_.Wide());
  EXPECT_EQ(IDCANCEL, dlg.DoModal());  // ended while opening: never shown
  EXPECT_TRUE(prompter_.dialogClasses.empty());
  EXPECT_EQ(1u, prompter_.messages.size());
}

TEST_F(AgpsDlgTest, DriveDownloadWritesTheDataFileAndCloses) {
  std::string epo;
  // The step of 13 is odd, so every 256 bytes run through all byte values, zero and line ends
  // included; a write that treated the data as text would show up in the comparison.
  for (int i = 0; i < 7680; ++i) {
    epo.push_back(static_cast<char>(i * 13 + 5));
  }
  WebFake fake;
  fake.On("/public/AGPS/EPO/MTK7d.EPO", ReplyOf(200, epo));
  BTD_START_WEB_FAKE(fake);
  testing::UseWebFakeHosts(fake);
  drive_.WriteFile("CONFIG/DEVICE.SYS", "AGPS:0000,000000\r\n");
  drive_.WriteFile("MTK7d.EPO", "expired data");
  CAGPSDlg dlg;
  dlg.SetDriveMode(drive_.Wide());
  dlg.EnsureInitialized();
  prompter_.AnswerMessage(IDOK, LoadUiString(508));
  dlg.Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(IDOK, dlg.result());
  ASSERT_EQ(1u, prompter_.messages.size());
  EXPECT_EQ(unsigned(MB_OK | MB_TOPMOST | MB_SETFOREGROUND), prompter_.messages[0].style);
  EXPECT_EQ(epo, drive_.ReadFile("MTK7d.EPO"));
  // The listing names the top level only. Exactly these two entries mean that the old file was
  // replaced and nothing temporary was left beside it.
  EXPECT_EQ((std::vector<std::string>{"CONFIG", "MTK7d.EPO"}), drive_.Listing());
  ASSERT_EQ(1u, fake.Requests().size());
  EXPECT_EQ("GET", fake.Requests()[0].method);
  EXPECT_EQ("https", fake.Requests()[0].scheme);
  EXPECT_EQ("/public/AGPS/EPO/MTK7d.EPO", fake.Requests()[0].path);
}

// An error status with a body and a success status with an empty body must both count as failures,
// and an older data file has to survive either one.
TEST_F(AgpsDlgTest, FailedDriveDownloadLeavesNoFileAndKeepsTheDialogOpen) {
  WebFake fake;
  fake.On("/public/AGPS/EPO/MTK7d.EPO", ReplyOf(404, "<html>404</html>"));
  BTD_START_WEB_FAKE(fake);
  WebFake empty;
  empty.On("/public/AGPS/EPO/MTK7d.EPO", ReplyOf(200, ""));
  BTD_START_WEB_FAKE(empty);
  for (WebFake* server : {&fake, &empty}) {
    for (bool withOld : {false, true}) {
      ScratchFolder drive;
      drive.WriteFile("CONFIG/DEVICE.SYS", "AGPS:0000,000000\r\n");
      if (withOld) {
        drive.WriteFile("MTK7d.EPO", "older data");
      }
      testing::UseWebFakeHosts(*server);
      CAGPSDlg dlg;
      dlg.SetDriveMode(drive.Wide());
      dlg.EnsureInitialized();
      // Sets a known result, so that the 0 checked after the click shows that the failure did not
      // end the dialog.
      dlg.setResult(0);
      prompter_.AnswerMessage(IDOK, LoadUiString(288));
      dlg.Control<QPushButton>(IDOK)->click();
      EXPECT_EQ(0, dlg.result());
      if (withOld) {
        EXPECT_EQ((std::vector<std::string>{"CONFIG", "MTK7d.EPO"}), drive.Listing());
        EXPECT_EQ("older data", drive.ReadFile("MTK7d.EPO"));
      } else {
        EXPECT_EQ((std::vector<std::string>{"CONFIG"}), drive.Listing());
      }
    }
  }
  // Two servers times two drive states, with one message each; the fixture's prompter collects
  // them over all rounds.
  EXPECT_EQ(4u, prompter_.messages.size());
  // Without a configured file host nothing is fetched and the download fails the same way.
  SetMakerFileHost(WideString());
  CAGPSDlg dlg;
  dlg.SetDriveMode(drive_.Wide());
  dlg.EnsureInitialized();
  prompter_.AnswerMessage(IDOK, LoadUiString(288));
  dlg.OnDownload();
  EXPECT_EQ(std::vector<std::string>{}, drive_.Listing());
}

TEST_F(AgpsDlgTest, SerialQueryOutcomes) {
  struct Case {
    int result;
    int days;
    unsigned message;  // 0: none
    bool opens;
  };
  // Result 0 opens the dialog even when the logger holds no data. Results 18, 1 and 14 each bring
  // their own message and keep it closed, while 12 closes it without a word.
  const Case cases[] = {
      {0, 7, 0, true}, {0, 0, 0, true}, {18, 0, 394, false}, {1, 0, 119, false}, {14, 0, 259, false}, {12, 0, 0, false},
  };
  for (const Case& c : cases) {
    ScriptedEpoJobs jobs;
    jobs.queryResult = c.result;
    // The times are set even when days is 0, so the dashes expected in that case show that days
    // decides and not the times.
    jobs.loggerValidity.Set(c.days, kStart2200, kStart2200 + kWeek);
    ScriptedPrompter prompter;
    if (c.message != 0) {
      prompter.AnswerMessage(IDOK, LoadUiString(c.message));
    }
    if (c.opens) {
      prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
    }
    CAGPSDlg dlg;
    // 2 days and 3 hours before the end, hence the 2 and 3 in the state line.
    dlg.SetClock([] { return kStart2200 + kWeek - 2 * 86400 - 3 * 3600; });
    // IDCANCEL comes back either way, from the scripted answer or from the failed opening; the
    // count of dialog classes below tells the two apart.
    EXPECT_EQ(IDCANCEL, dlg.DoModal()) << c.result;
    EXPECT_EQ(std::vector<std::string>{"query"}, jobs.calls);
    EXPECT_EQ(c.message != 0 ? 1u : 0u, prompter.messages.size()) << c.result;
    EXPECT_EQ(c.opens ? 1u : 0u, prompter.dialogClasses.size()) << c.result;
    if (c.opens) {
      EXPECT_TRUE(dlg.Control<QPushButton>(3)->isEnabled());
      if (c.days > 0) {
        EXPECT_EQ(QStringLiteral("Start Time: 2022/3/10 01:00"), Text(dlg, 1353));
        EXPECT_EQ(QStringLiteral("End Time: 2022/3/17 01:00"), Text(dlg, 1355));
        EXPECT_EQ(Qs(FormatWide(LoadUiString(396).c_str(), 2, 3)), Text(dlg, 1354));
      } else {
        EXPECT_EQ(QStringLiteral("Start Time: --"), Text(dlg, 1353));
        EXPECT_EQ(S(398), Text(dlg, 1354));
      }
    }
    // Done in every round so that no progress window of one case lasts into the next.
    clock_.Advance(5000);
    ProgressWindow::Poll();
  }
}

TEST_F(AgpsDlgTest, SerialDownloadAndClearShowTheirOutcome) {
  ScriptedEpoJobs jobs;
  jobs.loggerValidity.Set(0, 0, 0);
  jobs.uploadedValidity.Set(7, kStart2200, kStart2200 + kWeek);
  CAGPSDlg dlg;
  dlg.SetClock([] { return kStart2200 + 86400; });
  dlg.EnsureInitialized();
  EXPECT_EQ(S(398), Text(dlg, 1354));

  prompter_.AnswerMessage(IDOK, LoadUiString(401));
  dlg.Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(QStringLiteral("Start Time: 2022/3/10 01:00"), Text(dlg, 1353));
  // One day of the seven has passed, which leaves 6 days and 0 hours.
  EXPECT_EQ(Qs(FormatWide(LoadUiString(396).c_str(), 6, 0)), Text(dlg, 1354));

  // A failed upload shows the device error and keeps the lines.
  jobs.updateResult = 15;
  prompter_.AnswerMessage(IDOK, LoadUiString(288));
  dlg.Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(QStringLiteral("Start Time: 2022/3/10 01:00"), Text(dlg, 1353));

  jobs.clearResult = 2;
  prompter_.AnswerMessage(IDOK, LoadUiString(120));
  dlg.Control<QPushButton>(3)->click();
  EXPECT_EQ(QStringLiteral("Start Time: 2022/3/10 01:00"), Text(dlg, 1353));

  jobs.clearResult = 0;
  prompter_.AnswerMessage(IDOK, LoadUiString(402));
  dlg.Control<QPushButton>(3)->click();
  EXPECT_EQ(QStringLiteral("Start Time: --"), Text(dlg, 1353));
  EXPECT_EQ(QStringLiteral("End Time: --"), Text(dlg, 1355));
  EXPECT_EQ(S(398), Text(dlg, 1354));
  // The logger is queried once, at opening. The lines after an upload therefore come from the
  // validity that the update returned, not from a second query.
  EXPECT_EQ((std::vector<std::string>{"query", "update", "update", "clear", "clear"}), jobs.calls);
  EXPECT_EQ(4u, prompter_.messages.size());
  // A successful serial download leaves the dialog open, unlike one to a drive, which ends it with
  // IDOK.
  EXPECT_EQ(0, dlg.result());  // still open
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

TEST_F(AgpsDlgTest, UpdateAgpsOfADriveDialogOpensTheDialogOnItsDrive) {
  InstallAgpsUpdateHandler();
  drive_.WriteFile("CONFIG/DEVICE.SYS", "AGPS:2200,345600\r\n");
  Dlg5200MVConfig owner;
  owner.SetDriveAndLoadConfig(drive_.Wide());
  bool driveMode = false;
  QString start;
  // Reads the mode and the label while the dialog is up. The start line alone is compared because
  // no clock is set here, and the state line would change with the real date.
  prompter_.AnswerDialog([&](BtdDialog& d) {
    auto& agps = static_cast<CAGPSDlg&>(d);
    driveMode = agps.IsDriveMode();
    start = agps.Control<QLabel>(1353)->text();
    return IDCANCEL;
  });
  owner.OnUpdateAgps();
  EXPECT_EQ((std::vector<std::string>{"btd::CAGPSDlg"}), prompter_.dialogClasses);
  EXPECT_TRUE(driveMode);
  EXPECT_EQ(QStringLiteral("Start Time: 2022/3/10 01:00"), start);
  // The handler is shared by all drive dialogs, so it is taken out again to keep it from reaching
  // later tests.
  DriveConfigDialog::SetUpdateAgpsHandler(nullptr);
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

// Progress windows that only record what the dialog does with them.
class RecordingCommandUi : public CommandUi {
 public:
  // Writes to the log of the RecordingCommandUi that made it, so that object has to outlive its
  // windows. Windows made one after the other add to the same list, which shows their order too.
  class Window : public CommandProgress {
   public:
    explicit Window(std::vector<std::u16string>& log) : log_(log) {}
    void SetCaption(const std::u16string& text) override { log_.push_back(u"caption " + text); }
    void SetCancelText(const std::u16string& text) override { log_.push_back(u"cancel " + text); }
    void SetPosRange(int position, int range) override { log_.push_back(FormatWide(u"range %d %d", position, range)); }
    void Start() override { log_.push_back(u"start"); }
    void Collapse() override { log_.push_back(u"collapse"); }
    void EndAndWait() override { log_.push_back(u"end"); }
    bool IsCancelled() override { return false; }
    void SetLabel(int line, const std::u16string& text) override {
      log_.push_back(FormatWide(u"line %d ", line) + text);
    }
    void SetPos(int position) override { log_.push_back(FormatWide(u"pos %d", position)); }

   private:
    std::vector<std::u16string>& log_;
  };
  std::unique_ptr<CommandProgress> MakeProgress() override { return std::make_unique<Window>(log); }
  void SetBusyCursor(bool) override {}
  std::vector<std::u16string> log;
};

TEST_F(AgpsDlgTest, EverySerialJobRunsUnderItsOwnPreparedWindowWithTheStoredPort) {
  RecordingCommandUi recording;
  SetCommandUi(&recording);
  SetGPSAutoScan(false);
  SetGPSComPort(4);
  ScriptedEpoJobs jobs;
  CAGPSDlg dlg;
  // Opening runs the query and the call below runs the clear: two jobs, each with a window of its
  // own.
  dlg.EnsureInitialized();
  prompter_.AnswerMessage(IDOK, LoadUiString(402));
  dlg.OnClearAgps();
  const std::u16string connecting = LoadUiString(125);
  // What one job leaves in the log. Caption, cancel text, first line and range must all be in
  // place before the start, and the end comes after the last position.
  const std::vector<std::u16string> oneJob = {u"caption " + connecting,
                                              u"cancel " + LoadUiString(61196),
                                              u"line 1 " + connecting,
                                              u"range 0 100",
                                              u"start",
                                              u"line 2 " + LoadUiString(232),
                                              u"pos 0",
                                              u"end"};
  std::vector<std::u16string> expected = oneJob;
  // The same eight entries again for the second job, so 16 in all; a window reused without being
  // prepared anew would fall short.
  expected.insert(expected.end(), oneJob.begin(), oneJob.end());
  EXPECT_EQ(expected, recording.log);
  EXPECT_EQ(4, jobs.lastPort);
  EXPECT_FALSE(jobs.lastAutoScan);
  // The recorder is a local object, so the fixture's windows are put back before it is destroyed;
  // TearDown then restores what was set before the test.
  SetCommandUi(&ui_);
}

}  // namespace
}  // namespace btd
