/*
 * Drives the log format dialog against a fake device layer, so no serial port or emulated logger
 * takes part. The fixture loads the English strings and installs the fake, which hands out preset
 * answers and records the calls and values it receives. A test presets those answers, then opens
 * the dialog through EnsureInitialized or DoModal, which reads the receiver settings first and the
 * log format second. It then compares the boxes, the recorded calls, the written values and the
 * saved grid columns. Answers to message boxes have to be queued before the step that raises them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <deque>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "device/job/LogFormatDevice.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/UiText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CLogFormatSettingDlg.h"

namespace btd {
namespace {

// The table's message with its quoted sentence list and field.
std::u16string Need(unsigned id, const char16_t* sentences, unsigned field) {
  // Only the field name gets its quotes here; callers pass the sentence list already quoted,
  // because it may hold several names.
  const std::u16string quoted = u"\"" + LoadUiString(field) + u"\"";
  return FormatWide(LoadUiString(id).c_str(), sentences, quoted.c_str());
}

// A logger behind the four jobs: answers from queues, records what it receives.
class FakeLogger : public LogFormatDevice {
 public:
  // The setter returns the device it replaces, and the destructor puts that one back, so fakes
  // have to be destroyed in the reverse order of their creation.
  FakeLogger() : previous_(SetLogFormatDevice(this)) {}
  ~FakeLogger() override { SetLogFormatDevice(previous_); }

  // One result per settings read, taken from the front: {1, 14, 0} fails twice and then succeeds.
  std::deque<int> readResults;  // empty: 0
  int formatReadResult = 0;
  int settingsWriteResult = 0;
  int formatWriteResult = 0;
  std::deque<int> modelChoices;
  GpsReceiverSettings logger;
  // Bits 0 to 5, 17 and 18, together 0x6003F: just the fixed fields, so a dialog opened on this
  // default has no optional box ticked.
  uint32_t mask = 0x4003F | 0x20000;
  std::vector<std::string> calls;
  GpsReceiverSettings written;
  uint32_t writtenMask = 0;
  std::vector<int> jobPorts;

  int ReadReceiverSettings(GPSDeviceJob& job, GpsReceiverSettings& settings) override {
    Record("readSettings", job);
    int r = 0;
    if (!readResults.empty()) {
      r = readResults.front();
      readResults.pop_front();
    }
    // A failed read leaves the caller's settings untouched, so a test cannot pass on values that a
    // failing logger would not have delivered.
    if (r == 0) {
      settings = logger;
    }
    return r;
  }
  int ReadLogFormat(GPSDeviceJob& job, LogFormatFlags& flags) override {
    Record("readFormat", job);
    if (formatReadResult == 0) {
      flags.SetFromMask(mask);
    }
    return formatReadResult;
  }
  int WriteReceiverSettings(GPSDeviceJob& job, const GpsReceiverSettings& settings) override {
    Record("writeSettings", job);
    written = settings;
    return settingsWriteResult;
  }
  // The fixedFields argument becomes part of the recorded name, so "writeFormat0" in a call list
  // also checks that 0 was passed.
  int WriteLogFormat(GPSDeviceJob& job, LogFormatFlags& flags, int fixedFields) override {
    Record("writeFormat" + std::to_string(fixedFields), job);
    writtenMask = flags.GetMask();
    return formatWriteResult;
  }
  // With no choice queued this answers IDCANCEL, which ends the dialog's retries instead of
  // letting them run on. It takes no job, so it adds its name to the list directly and skips the
  // checks in Record.
  int SelectModel(GpsReceiverSettings&) override {
    calls.push_back("selectModel");
    int c = IDCANCEL;
    if (!modelChoices.empty()) {
      c = modelChoices.front();
      modelChoices.pop_front();
    }
    return c;
  }

 private:
  // Checks on every recorded job that the dialog asked for a port scan (port 0 with autoScan) for
  // family 5 at 115200 baud, and that it attached a progress callback.
  void Record(const std::string& name, GPSDeviceJob& job) {
    calls.push_back(name);
    EXPECT_EQ(5, job.family);
    EXPECT_TRUE(job.autoScan);
    EXPECT_EQ(0, job.comPort);
    EXPECT_EQ(115200, job.baud);
    EXPECT_NE(nullptr, job.progress.callback);
    // The fake does no real transfer, so it reports one step itself to prove that the callback can
    // be called and returns true.
    EXPECT_TRUE(job.progress.Report(kProgressReadStatus));
  }
  LogFormatDevice* previous_;
};

// The members exist before SetUp runs, so the fake is installed before a test opens a dialog.
// Being declared last, it is also destroyed first, while the temporary settings are still there.
class LogFormatSettingDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    // The tests compare literal English messages and titles, so the language must not depend on
    // the machine.
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    // The common starting point: GGA and RMC at every fix, GSA at every fifth, one fix per second.
    logger_.logger.firmwareRelease = NarrowString("AXN_1.0-B_1.3_C01");
    logger_.logger.rateGga = 1;
    logger_.logger.rateRmc = 1;
    logger_.logger.rateGsa = 5;
    logger_.logger.fixIntervalMs = 1000;
  }
  void TearDown() override {
    // The loader goes back first, because the one installed in SetUp reads from the strings that
    // the next line clears.
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
    // Moving the fake clock on and polling lets progress windows that close only after a delay go
    // away, so the count finds just those that were really left behind.
    clock_.Advance(5000);
    ProgressWindow::Poll();
    EXPECT_EQ(0, ProgressWindow::LiveCount());
  }
  bool Checked(CLogFormatSettingDlg& dlg, int id) { return dlg.Box(id)->isChecked(); }
  bool Enabled(CLogFormatSettingDlg& dlg, int id) { return dlg.Box(id)->isEnabled(); }

  UiTextLoader previousLoader_;
  TempSettingsRoot settings_;
  testing::FakeProgressClock clock_;
  FakeLogger logger_;
};

// The boxes that Select All and Clear All change. The last three are details of SID (1050) and are
// enabled only while it is ticked.
constexpr int kDlgOptional[] = {1402, 1418, 1040, 1041, 1043, 1045, 1044, 1049, 1050, 1051, 1052, 1053};
// Fields shown for information: their boxes are disabled, and the user cannot change them.
constexpr int kFixed[] = {1274, 1275, 1038, 1395, 1396, 1397, 1398, 1047};
constexpr int kNmea[] = {1024, 1025, 1026, 1027, 1028, 1029, 1030};

TEST_F(LogFormatSettingDlgTest, OpensWithTheLoggersSentencesAndFields) {
  // The added bits map to boxes: 0x40 to 1402, 0x1000 to 1049, 0x2000 to 1050 and 0x10000 to 1053.
  logger_.mask = 0x4003F | 0x20000 | 0x40 | 0x1000 | 0x2000 | 0x10000;  // heading, NSAT, SID, SNR
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ((std::vector<std::string>{"readSettings", "readFormat"}), logger_.calls);
  EXPECT_EQ(QStringLiteral("Log Format Setting"), dlg.windowTitle());
  EXPECT_EQ(QStringLiteral("AXN_1.0-B_1.3_C01"), dlg.Control<QLabel>(1020)->text());
  // GSA counts as ticked although its rate is 5: a box stands for a rate other than zero, not for
  // a rate of one.
  const bool nmea[] = {true, false, true, false, true, false, false};  // GGA GLL GSA GSV RMC VTG ZDA
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(nmea[i], Checked(dlg, kNmea[i])) << kNmea[i];
    EXPECT_TRUE(Enabled(dlg, kNmea[i]));
  }
  for (int id : kFixed) {
    EXPECT_TRUE(Checked(dlg, id)) << id;
    EXPECT_FALSE(Enabled(dlg, id)) << id;
  }
  for (int id : kDlgOptional) {
    const bool on = id == 1402 || id == 1049 || id == 1050 || id == 1053;
    EXPECT_EQ(on, Checked(dlg, id)) << id;
  }
  // Enabled because SID is ticked, though this box itself is clear.
  EXPECT_TRUE(Enabled(dlg, 1051));
  // The dialog is never shown here, so isVisible() would be false for any child; isHidden() tells
  // the ones hidden on purpose.
  for (int id : {1010, 1011, 1012}) {
    EXPECT_TRUE(dlg.Control<QWidget>(id)->isHidden()) << id;
  }
  // The grid columns follow the boxes at once.
  std::vector<bool> terms(27);
  // Nobody pressed OK, yet the columns are already stored: 13 follows heading, 22 NSAT and 26 SNR,
  // while distance (6) and box 1051 (24) are off.
  LoadWpGridListTerms(terms);
  EXPECT_TRUE(terms[13]);
  EXPECT_FALSE(terms[6]);
  EXPECT_TRUE(terms[22]);
  EXPECT_TRUE(terms[26]);
  EXPECT_FALSE(terms[24]);
}

TEST_F(LogFormatSettingDlgTest, SelectAllAndClearAllTouchOnlyTheOptionalFields) {
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  dlg.OnClearAll();
  for (int id : kDlgOptional) {
    EXPECT_FALSE(Checked(dlg, id)) << id;
  }
  for (int id : {1051, 1052, 1053}) {
    EXPECT_FALSE(Enabled(dlg, id)) << id;
  }
  EXPECT_TRUE(Checked(dlg, 1024));
  EXPECT_TRUE(Checked(dlg, 1395));
  dlg.OnSelectAll();
  for (int id : kDlgOptional) {
    EXPECT_TRUE(Checked(dlg, id)) << id;
    EXPECT_TRUE(Enabled(dlg, id)) << id;
  }
  EXPECT_FALSE(Checked(dlg, 1025));
  // click() emits clicked() as a user's press does, which setChecked() would not.
  dlg.Box(1050)->click();  // SID off: its three boxes go grey but keep their ticks
  EXPECT_FALSE(Enabled(dlg, 1052));
  EXPECT_TRUE(Checked(dlg, 1052));
}

TEST_F(LogFormatSettingDlgTest, AFirmwareOfPy290FixesTheSentenceBoxes) {
  logger_.logger.firmwareRelease = NarrowString("M-PY-290-A1");
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  for (int id : kNmea) {
    EXPECT_FALSE(Enabled(dlg, id)) << id;
  }
}

TEST_F(LogFormatSettingDlgTest, EachFieldNeedsASentenceThatCarriesIt) {
  // GSA with VTG also lacks GGA, yet only the latitude message appears, so the position is checked
  // first and one complaint ends the check. GLL with VTG gives a position but not field 428, which
  // needs GGA. GGA alone lacks field 360, which either RMC or VTG supplies.
  struct Case {
    std::vector<int> sentences;  // ticked, all others clear
    std::u16string message;      // empty: valid
  } cases[] = {
      {{1029, 1026}, Need(436, u"\"GGA\", \"GLL\", \"RMC\"", 64)},
      {{1025, 1029}, Need(437, u"\"GGA\"", 428)},
      {{1024}, Need(436, u"\"RMC\", \"VTG\"", 360)},
      {{1024, 1029}, u""},
      {{1024, 1028}, u""},
  };
  for (const Case& c : cases) {
    CLogFormatSettingDlg dlg;
    dlg.EnsureInitialized();
    // The fixture's logger starts with GGA, GSA and RMC ticked, which would satisfy the very rules
    // under test.
    for (int id : kNmea) {
      dlg.Box(id)->setChecked(false);
    }
    for (int id : c.sentences) {
      dlg.Box(id)->setChecked(true);
    }
    dlg.Box(1402)->setChecked(false);
    testing::ScriptedPrompter prompter;
    if (!c.message.empty()) {
      prompter.AnswerMessage(IDOK, c.message);
    }
    EXPECT_EQ(c.message.empty(), dlg.ValidateChoices()) << dlg.Box(c.sentences[0])->text().toStdString();
    if (!c.message.empty()) {
      ASSERT_EQ(1u, prompter.messages.size());
      EXPECT_EQ(unsigned{MB_OK}, prompter.messages[0].style);
    }
  }
}

TEST_F(LogFormatSettingDlgTest, OkWithoutAPositionSentenceWritesNothing) {
  // VTG and GSA remain, so the missing position is what stops OK.
  logger_.logger.rateGga = 0;
  logger_.logger.rateRmc = 0;
  logger_.logger.rateVtg = 1;
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDOK,
                         u"At least one of \"GGA\", \"GLL\", \"RMC\" should be checked to log the \"Latitude\" value.");
  dlg.OnOK();
  EXPECT_EQ((std::vector<std::string>{"readSettings", "readFormat"}), logger_.calls);
  EXPECT_EQ(0, dlg.result());  // still open
}

TEST_F(LogFormatSettingDlgTest, OkWritesRatesAndMaskAndSavesTheColumns) {
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  dlg.OnClearAll();
  // GSV goes from rate 0 to 1 and GSA from 5 to 0, while the untouched GGA and RMC keep their 1.
  dlg.Box(1027)->setChecked(true);   // GSV
  dlg.Box(1026)->setChecked(false);  // GSA
  for (int id : {1402, 1418, 1045, 1050, 1052}) {
    dlg.Box(id)->setChecked(true);
  }
  testing::ScriptedPrompter prompter;
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_EQ((std::vector<std::string>{"readSettings", "readFormat", "writeSettings", "writeFormat0"}), logger_.calls);
  EXPECT_EQ(0, logger_.written.rateGll);
  EXPECT_EQ(1, logger_.written.rateRmc);
  EXPECT_EQ(0, logger_.written.rateVtg);
  EXPECT_EQ(1, logger_.written.rateGga);
  EXPECT_EQ(0, logger_.written.rateGsa);
  EXPECT_EQ(1, logger_.written.rateGsv);
  EXPECT_EQ(0, logger_.written.rateZda);
  // The dialog has no say in the interval here; it must come back as it was read, since the
  // settings are written as a whole.
  EXPECT_EQ(1000, logger_.written.fixIntervalMs);
  // UTC VALID LAT LON HEIGHT SPEED RCR MS, heading, HDOP, SID, AZI, distance.
  EXPECT_EQ(0x3Fu | 0x20000u | 0x40000u | 0x40u | 0x400u | 0x2000u | 0x8000u | 0x80000u, logger_.writtenMask);
  EXPECT_TRUE(prompter.messages.empty());
  std::vector<bool> terms(27);
  LoadWpGridListTerms(terms);
  // In the order of the boxes ticked above: heading, distance, HDOP, SID, AZI.
  const int on[] = {13, 6, 18, 23, 25};
  const int off[] = {20, 21, 17, 19, 22, 24, 26};
  for (int i : on) {
    EXPECT_TRUE(terms[i]) << i;
  }
  for (int i : off) {
    EXPECT_FALSE(terms[i]) << i;
  }
}

TEST_F(LogFormatSettingDlgTest, AFailedWriteShowsTheFirstCodeSavesColumnsAndCloses) {
  logger_.settingsWriteResult = 0;
  // The settings write succeeds, so the message comes from the format write; code 2 gives the same
  // text as in a failed format read.
  logger_.formatWriteResult = 2;
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  dlg.OnClearAll();
  dlg.Box(1418)->setChecked(true);  // distance: the format changes, so it is written
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDOK, u"Failed to write data into GPS module!");
  dlg.OnOK();
  // OK was pressed, but a failed write closes the dialog with IDCANCEL, so the caller does not
  // take it for success.
  EXPECT_EQ(IDCANCEL, dlg.result());
  EXPECT_EQ(unsigned{MB_ICONERROR}, prompter.messages.at(0).style & MB_ICONMASK);
  std::vector<bool> terms(27);
  LoadWpGridListTerms(terms);
  EXPECT_FALSE(terms[13]);
}

TEST_F(LogFormatSettingDlgTest, NoLoggerThenAModelChoiceThenSuccess) {
  // Codes 1 and 14 each lead to the model choice, IDOK repeats the read, and the third read
  // succeeds, after which the format is read.
  logger_.readResults = {1, 14, 0};
  logger_.modelChoices = {IDOK, IDOK};
  SetGPSBaudRate(115200);
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });  // the dialog itself
  CLogFormatSettingDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"readSettings", "selectModel", "readSettings", "selectModel", "readSettings",
                                      "readFormat"}),
            logger_.calls);
  // Only the stored rate has moved on; Record still expected 115200 in the jobs themselves.
  EXPECT_EQ(921600, GetGPSBaudRate());
  EXPECT_TRUE(prompter.messages.empty());
  // The model choice went to the fake's SelectModel, so the prompter saw only the settings dialog.
  EXPECT_EQ(std::vector<std::string>{"btd::CLogFormatSettingDlg"}, prompter.dialogClasses);
}

TEST_F(LogFormatSettingDlgTest, GivingUpTheModelChoiceShowsTheCodeAndEndsWithoutShowing) {
  logger_.readResults = {14};
  logger_.modelChoices = {IDCANCEL};
  SetGPSBaudRate(115200);
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDOK, u"Switch is not turned on or incompatible GPS device!");
  CLogFormatSettingDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  // Giving up stops further settings reads, but the format is still read once; its success does
  // not hide the earlier code 14.
  EXPECT_EQ((std::vector<std::string>{"readSettings", "selectModel", "readFormat"}), logger_.calls);
  EXPECT_TRUE(prompter.dialogClasses.empty());
  EXPECT_EQ(115200, GetGPSBaudRate());
}

TEST_F(LogFormatSettingDlgTest, AFailedFormatReadShowsItsCode) {
  // The settings read succeeds, so the failure comes from the second step alone, and it too keeps
  // the dialog from opening.
  logger_.formatReadResult = 2;
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDOK, u"Failed to write data into GPS module!");
  CLogFormatSettingDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(1u, prompter.messages.size());
}

}  // namespace
}  // namespace btd
