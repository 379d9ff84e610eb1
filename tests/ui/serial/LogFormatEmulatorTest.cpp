// The Log Format Setting dialog against the emulated logger, through the device jobs' port scan.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <algorithm>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "ui/EmulatedSerialFixture.h"
#include "ui/serial/CLogFormatSettingDlg.h"

namespace btd {
namespace {

using testing::EmulatedLoggerState;

class LogFormatEmulatorTest : public testing::EmulatedSerialFixture {
 protected:
  void SetUp() override {
    EmulatedSerialFixture::SetUp();
    Logger(5, "ZF-W5200PW").Edit([](EmulatedLoggerState& s) {
      s.firmware = "AXN_1.0-B_1.3_C01";
      // GLL RMC VTG GGA GSA GSV ...: RMC, GGA, GSA and GSV on.
      const int rates[19] = {0, 1, 0, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      std::copy(std::begin(rates), std::end(rates), s.rates);
      s.mask = 0x0002003F | 0x40 | 0x1000;  // heading and NSAT as well
    });
  }
  bool Checked(CLogFormatSettingDlg& dlg, int id) { return dlg.Box(id)->isChecked(); }
};

constexpr int kGga = 1024, kGll = 1025, kGsa = 1026, kGsv = 1027, kRmc = 1028, kVtg = 1029, kZda = 1030;
constexpr int kOptional[] = {1402, 1418, 1040, 1041, 1043, 1045, 1044, 1049, 1050, 1051, 1052, 1053};

TEST_F(LogFormatEmulatorTest, OpensWithWhatTheLoggerReports) {
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("AXN_1.0-B_1.3_C01"), dlg.Control<QLabel>(1020)->text());
  EXPECT_TRUE(Checked(dlg, kGga));
  EXPECT_FALSE(Checked(dlg, kGll));
  EXPECT_TRUE(Checked(dlg, kGsa));
  EXPECT_TRUE(Checked(dlg, kGsv));
  EXPECT_TRUE(Checked(dlg, kRmc));
  EXPECT_FALSE(Checked(dlg, kVtg));
  EXPECT_FALSE(Checked(dlg, kZda));
  for (int id : kOptional) {
    EXPECT_EQ(id == 1402 || id == 1049, Checked(dlg, id)) << id;
  }
  for (int id : {kGga, kGll, kGsa, kGsv, kRmc, kVtg, kZda}) {
    EXPECT_TRUE(dlg.Box(id)->isEnabled()) << id;
  }
  // The logger was asked for its sentence rates and its format.
  const std::vector<std::string> sent = SentSince(0);
  EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), "PMTK414"));
  EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), "PMTK182,2,2"));
}

TEST_F(LogFormatEmulatorTest, SelectAllAndClearAll) {
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  dlg.Control<QWidget>(1009)->setVisible(true);
  static_cast<QAbstractButton*>(dlg.Control<QWidget>(1009))->click();
  for (int id : kOptional) {
    EXPECT_TRUE(Checked(dlg, id)) << id;
  }
  EXPECT_TRUE(dlg.Box(1051)->isEnabled());
  static_cast<QAbstractButton*>(dlg.Control<QWidget>(1008))->click();
  for (int id : kOptional) {
    EXPECT_FALSE(Checked(dlg, id)) << id;
  }
  // Without SID the satellites' details cannot be chosen.
  for (int id : {1051, 1052, 1053}) {
    EXPECT_FALSE(dlg.Box(id)->isEnabled()) << id;
  }
  // The fixed fields stay as the logger holds them: all but milliseconds, which it does not log.
  for (int id : {1274, 1038, 1395, 1396, 1397, 1398, 1047}) {
    EXPECT_TRUE(Checked(dlg, id)) << id;
  }
  EXPECT_FALSE(Checked(dlg, 1275));
}

// Opened and closed with OK, nothing touched: the logger is not changed, and the dialog showed what
// it holds (milliseconds not logged, GSV every fifth fix).
TEST_F(LogFormatEmulatorTest, OkWithNothingChangedSendsNothing) {
  logger->Edit([](EmulatedLoggerState& s) { s.mask = 0xB3E3F; });
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_FALSE(Checked(dlg, 1275));  // milliseconds: bit 18 is clear in 0xB3E3F
  EXPECT_TRUE(Checked(dlg, 1418));   // distance: bit 19
  const size_t before = SentCount();
  testing::ScriptedPrompter prompter;
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(std::vector<std::string>(), SentSince(before));
  const EmulatedLoggerState s = logger->State();
  EXPECT_EQ(0xB3E3Fu, s.mask);
  EXPECT_EQ(5, s.rates[5]);  // GSV
}

TEST_F(LogFormatEmulatorTest, APositionNeedsAPositionSentenceAndNothingIsWrittenWithout) {
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  for (int id : {kGga, kGll, kRmc}) {
    dlg.Box(id)->setChecked(false);
  }
  const size_t before = SentCount();
  testing::ScriptedPrompter prompter;
  const std::u16string latitude = u"\"" + LoadUiString(64) + u"\"";
  prompter.AnswerMessage(IDOK, FormatWide(LoadUiString(436).c_str(), u"\"GGA\", \"GLL\", \"RMC\"", latitude.c_str()));
  dlg.OnOK();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(SentSince(before).empty());
  EXPECT_EQ(0x0002003Fu | 0x40u | 0x1000u, logger->State().mask);
}

TEST_F(LogFormatEmulatorTest, OkSendsTheMaskAndRatesAndSavesTheColumns) {
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  dlg.OnClearAll();
  dlg.Box(kGll)->setChecked(true);
  dlg.Box(kGsa)->setChecked(false);
  for (int id : {1418, 1045, 1050, 1053}) {  // distance, HDOP, SID, SNR
    dlg.Box(id)->setChecked(true);
  }
  testing::ScriptedPrompter prompter;
  dlg.OnOK();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(prompter.messages.empty());
  const EmulatedLoggerState s = logger->State();
  // UTC VALID LAT LON HEIGHT SPEED, RCR (milliseconds stay off, as the logger had them), HDOP, SID,
  // SNR, distance.
  EXPECT_EQ(0x3Fu | 0x20000u | 0x400u | 0x2000u | 0x10000u | 0x80000u, s.mask);
  EXPECT_EQ(1, s.rates[0]);  // GLL
  EXPECT_EQ(1, s.rates[1]);  // RMC
  EXPECT_EQ(0, s.rates[2]);  // VTG
  EXPECT_EQ(1, s.rates[3]);  // GGA
  EXPECT_EQ(0, s.rates[4]);  // GSA
  EXPECT_EQ(5, s.rates[5]);  // GSV: its box was left as it was, so was its rate
  std::vector<bool> terms(27);
  LoadWpGridListTerms(terms);
  for (int i : {6, 18, 23, 26}) {
    EXPECT_TRUE(terms[i]) << i;
  }
  for (int i : {13, 17, 19, 20, 21, 22, 24, 25}) {
    EXPECT_FALSE(terms[i]) << i;
  }
}

TEST_F(LogFormatEmulatorTest, Py290FirmwareKeepsTheSentencesFixed) {
  logger->Edit([](EmulatedLoggerState& s) { s.firmware = "M-PY-290-A1"; });
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  for (int id : {kGga, kGll, kGsa, kGsv, kRmc, kVtg, kZda}) {
    EXPECT_FALSE(dlg.Box(id)->isEnabled()) << id;
  }
  EXPECT_TRUE(dlg.Box(1402)->isEnabled());
}

TEST_F(LogFormatEmulatorTest, NoLoggerThenTheModelChoiceThenTheLoggerAnswers) {
  Unplug();
  SetGPSBaudRate(115200);
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([this](BtdDialog& select) {
    EXPECT_STREQ("btd::dlgGPSModelSelect", select.metaObject()->className());
    PlugIn();  // the user switched the logger on
    return IDOK;
  });
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(921600, GetGPSBaudRate());
  EXPECT_EQ(QStringLiteral("AXN_1.0-B_1.3_C01"), dlg.Control<QLabel>(1020)->text());
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(std::vector<std::string>{"btd::dlgGPSModelSelect"}, prompter.dialogClasses);
}

TEST_F(LogFormatEmulatorTest, NoLoggerAndTheModelChoiceGivenUp) {
  Unplug();
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  prompter.AnswerMessage(IDOK, LoadUiString(119));
  CLogFormatSettingDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

}  // namespace
}  // namespace btd
