// The serial settings dialog and Configure's serial road against the emulated logger.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "device/records/DeviceInfo.h"
#include "ui/EmulatedSerialFixture.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/LoginTexts.h"
#include "ui/serial/SerialConfigCommand.h"
#include "ui/serial/SerialTabbedConfigDlg.h"

namespace btd {
namespace {

using testing::EmulatedLoggerState;

// Each test follows the road of the program: a job reads the emulated logger into a record, the
// dialog gets the record with the read's result, and the test compares the widgets, the logger's
// state and the commands sent. The base fixture supplies the logger, the plug and the command log.
class SerialConfigDlgTest : public testing::EmulatedSerialFixture {
 protected:
  void SetUp() override {
    EmulatedSerialFixture::SetUp();
    Logger(5, "ZF-W5200PW");
  }
  // The record as Configure reads it before the dialog opens.
  int Read(DeviceInfo& info) {
    // The job ends with this call; only the record and the result code go on to the dialog.
    GPSDeviceJob job;
    return job.ReadDeviceInfo(info);
  }
  // The cast is unchecked, so the id must belong to a button or check box. click() works on hidden
  // buttons but does nothing on a disabled one.
  static void Click(BtdDialog& dlg, int id) { static_cast<QAbstractButton*>(dlg.Control<QWidget>(id))->click(); }
  // What the dialog's Apply sent beyond what an Apply without edits sends (the reads before the
  // write), in order.
  static std::vector<std::string> Beyond(std::vector<std::string> sent, std::vector<std::string> baseline) {
    // Each match uses up one baseline entry, so repeats are counted: sent A, A, B against a
    // baseline of A leaves A, B. Both lists come in by value because the baseline is consumed.
    std::vector<std::string> extra;
    for (const std::string& body : sent) {
      auto at = std::find(baseline.begin(), baseline.end(), body);
      if (at != baseline.end()) {
        baseline.erase(at);
      } else {
        extra.push_back(body);
      }
    }
    return extra;
  }
  std::vector<std::string> ApplyWith(const std::function<void(CGPSConfigDlg&)>& edit) {
    DeviceInfo info;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method has
    // to return one.
    EXPECT_EQ(kDeviceOk, Read(info));
    CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
    dlg.EnsureInitialized();
    edit(dlg);
    // Counted after the first read and the edit, so only what OnApply sends is returned.
    const size_t before = SentCount();
    dlg.OnApply();
    return SentSince(before);
  }
};

TEST_F(SerialConfigDlgTest, OpensWithTheRecordRead) {
  logger->Edit([](EmulatedLoggerState& s) {
    // A quarter of the flash in use must appear as 25 percent in the memory label.
    s.memoryUsed = s.flashSize / 4;
    // MemoryFullMode counts from 0 and this field from 1, so 2 is expected back as 1.
    s.recordingMethod = 2;
    s.buzzer = 1;
    s.vibration = 0;
  });
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  // No answer is scripted, so an unexpected box while the dialog opens would fail the test.
  testing::ScriptedPrompter prompter;
  CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_TRUE(dlg.Loaded());
  EXPECT_EQ(LoadUiString(151) + u": ZF-W5200PW", dlg.windowTitle().toStdU16String());
  EXPECT_EQ(QStringLiteral("Bike"), dlg.Control<QLineEdit>(1206)->text());
  EXPECT_FALSE(dlg.Control<QWidget>(1206)->isHidden());
  EXPECT_EQ(FormatWide(LoadUiString(263).c_str(), 25, u"%"), dlg.Control<QLabel>(1283)->text().toStdU16String());
  EXPECT_EQ(QStringLiteral("5"), dlg.Control<QLabel>(1302)->text());
  EXPECT_EQ(1, dlg.MemoryFullMode());
  EXPECT_TRUE(dlg.Control<QCheckBox>(1035)->isChecked());
  EXPECT_FALSE(dlg.Control<QCheckBox>(1036)->isChecked());
  EXPECT_FALSE(dlg.Control<QWidget>(1059)->isEnabled());  // charging vibration follows 1036
  EXPECT_TRUE(dlg.Control<QWidget>(1056)->isHidden());    // no Smart Log on this model
  EXPECT_TRUE(dlg.Control<QWidget>(1008)->isHidden());
  EXPECT_TRUE(dlg.Control<QWidget>(1057)->isHidden());
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SerialConfigDlgTest, ApplySendsExactlyTheChangedItems) {
  // An Apply without edits still sends its reads. They are recorded once and subtracted from each
  // case below, so the table lists the writes alone.
  const std::vector<std::string> baseline = ApplyWith([](CGPSConfigDlg&) {});
  // An empty baseline would mean that the command log captured nothing, and cases expecting no
  // write would then prove nothing.
  ASSERT_FALSE(baseline.empty());
  // Makes an edit that types the name. Only the pointer is captured, which holds because the
  // callers pass string literals.
  auto name = [](const char16_t* text) {
    return [text](CGPSConfigDlg& dlg) { dlg.Control<QLineEdit>(1206)->setText(QString::fromStdU16String(text)); };
  };
  // The commands and the stored name are kept apart because they can differ: for the empty name
  // one blank is sent, but the logger ends up holding nothing.
  struct Case {
    const char* what;
    std::function<void(CGPSConfigDlg&)> edit;
    std::vector<std::string> sent;
    std::string kept;  // the name the logger holds afterwards
  };
  // Blanks travel as underscores, so "My Bike" becomes My_Bike, while an empty name is sent as a
  // single blank. Changing one item must not send the others, hence at most one command in each
  // row.
  const Case cases[] = {
      {"unchanged name", name(u"Bike"), {}, "Bike"},
      {"new name", name(u"Tour"), {"PWQO002,1,Tour"}, "Tour"},
      {"blank between words", name(u"My Bike"), {"PWQO002,1,My_Bike"}, "My_Bike"},
      {"two blanks", name(u"  "), {"PWQO002,1,__"}, "__"},
      // The emulated logger reads the lone blank as an empty field.
      {"empty name", name(u""), {"PWQO002,1, "}, ""},
      // 32 characters pass the dialog; the logger keeps 31 of them.
      {"32 characters",
       name(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"),
       {"PWQO002,1,ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      {"stop when full", [](CGPSConfigDlg& dlg) { Click(dlg, 1298); }, {"PMTK182,1,6,2"}, "Bike"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScriptedPrompter prompter;
    // Earlier cases leave their name and mode in the logger. Without this reset "unchanged name"
    // would depend on the order of the table.
    logger->Edit([](EmulatedLoggerState& s) {
      s.deviceName = "Bike";
      s.recordingMethod = 1;
    });
    // ApplyWith reads the record again, so the dialog compares its edits with the state set just
    // above.
    EXPECT_EQ(c.sent, Beyond(ApplyWith(c.edit), baseline));
    EXPECT_EQ(c.kept, logger->State().deviceName);
    EXPECT_TRUE(prompter.messages.empty());
  }
}

// After Apply the "Device status" column shows what the logger holds now, without a Connect.
TEST_F(SerialConfigDlgTest, ApplyRefreshesTheDeviceStatusColumn) {
  // 50 tenths are 5 seconds, the 5 expected in the status column before the edit.
  logger->Edit([](EmulatedLoggerState& s) {
    s.logByTime = 50;  // tenths
    s.logByDistance = 0;
  });
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  testing::ScriptedPrompter prompter;
  CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("5"), dlg.Control<QLabel>(1302)->text());
  EXPECT_EQ(QStringLiteral("0"), dlg.Control<QLabel>(1303)->text());
  // The boxes are checked along with the edits because a criterion counts only while its box is
  // on.
  dlg.Control<QCheckBox>(1185)->setChecked(true);
  dlg.Control<QLineEdit>(1180)->setText(QStringLiteral("12"));
  dlg.Control<QCheckBox>(1275)->setChecked(true);
  dlg.Control<QLineEdit>(1181)->setText(QStringLiteral("40"));
  dlg.OnApply();
  const EmulatedLoggerState s = logger->State();
  // The logger's own values come first: 12 becomes 120 tenths and 40 becomes 400. Only then do the
  // labels below show a real refresh and not just an echo of the edits.
  ASSERT_EQ(120, s.logByTime);
  ASSERT_EQ(400, s.logByDistance);
  EXPECT_EQ(QStringLiteral("12"), dlg.Control<QLabel>(1302)->text());
  EXPECT_EQ(QStringLiteral("40"), dlg.Control<QLabel>(1303)->text());
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SerialConfigDlgTest, ANameBeyondTheRulesIsRefusedAndNothingIsSent) {
  // The first name has 33 characters, one over the limit. The next two leave Latin-1. The others
  // hold a comma, an asterisk or a dollar sign, which separate fields or frame the sentence in the
  // logger's text protocol.
  for (const char16_t* bad :
       {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", u"Bike\u0100", u"\u5c71", u"Bike,1", u"Bike*", u"$PWQO"}) {
    testing::ScriptedPrompter prompter;
    // Queued before OnOK, since the box is answered while that call runs. The text carries the
    // limit, 32.
    prompter.AnswerMessage(IDOK, FormatWide(LoadUiString(374).c_str(), 32));
    DeviceInfo info;
    ASSERT_EQ(kDeviceOk, Read(info));
    CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
    dlg.EnsureInitialized();
    dlg.Control<QLineEdit>(1206)->setText(QString::fromStdU16String(bad));
    // Taken after the read, whose own commands would otherwise make the list below non-empty.
    const size_t before = SentCount();
    dlg.OnOK();
    EXPECT_TRUE(SentSince(before).empty());
    EXPECT_NE(IDOK, dlg.result());
    // The refused name stays in the edit, fully selected, so that typing replaces it.
    EXPECT_EQ(dlg.Control<QLineEdit>(1206)->text(), dlg.Control<QLineEdit>(1206)->selectedText());
  }
  // Checked once after the loop: the name has to survive all the refused attempts.
  EXPECT_EQ("Bike", logger->State().deviceName);
}

TEST_F(SerialConfigDlgTest, AFullMemoryBlocksOkButNotApply) {
  logger->Edit([](EmulatedLoggerState& s) { s.memoryUsed = s.flashSize; });
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  ASSERT_EQ(100, info.memoryUsedPercent);
  testing::ScriptedPrompter prompter;
  // The box comes up during initialization, so its answer must be queued before the dialog is
  // built.
  prompter.AnswerMessage(IDOK, LoadUiString(448));
  CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_FALSE(dlg.Control<QWidget>(IDOK)->isEnabled());
  EXPECT_TRUE(dlg.Control<QWidget>(1299)->isEnabled());
  dlg.Control<QLineEdit>(1206)->setText(QStringLiteral("Full"));
  // Apply still writes with a full memory, so the settings can be changed although OK is disabled.
  Click(dlg, 1299);
  EXPECT_EQ("Full", logger->State().deviceName);
}

TEST_F(SerialConfigDlgTest, AFailedReadNeverWritesTheUnreadRecord) {
  // The read has to fail for real, so the record keeps its defaults and the result is the port
  // error.
  Unplug();
  DeviceInfo info;
  const int result = Read(info);
  ASSERT_EQ(kDevicePortFailed, result);
  // The logger is back before the dialog opens, so a write would get through. The empty command
  // list below therefore shows that the dialog held back because of the failed read, not for lack
  // of a port.
  PlugIn();
  testing::ScriptedPrompter prompter;
  CGPSConfigDlg dlg(info, result, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_FALSE(dlg.Loaded());
  const std::u16string memory = dlg.Control<QLabel>(1283)->text().toStdU16String();
  // Question marks stand for the unknown percentage. The check for '0' makes sure the default of
  // the unread record is not shown as a real value.
  EXPECT_NE(std::u16string::npos, memory.find(u"??"));
  EXPECT_EQ(std::u16string::npos, memory.find(u'0'));
  EXPECT_TRUE(dlg.Control<QWidget>(1206)->isHidden());
  EXPECT_FALSE(dlg.Control<QWidget>(1223)->isEnabled());
  Click(dlg, 1295);  // overwrite
  const size_t before = SentCount();
  dlg.OnOK();
  // A failed read does not keep the user in the dialog; OK still closes it.
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(SentSince(before).empty());  // the options are stored, nothing is written
  EXPECT_EQ(1, logger->State().recordingMethod);
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SerialConfigDlgTest, ReconnectReadsTheLoggerAgain) {
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  testing::ScriptedPrompter prompter;
  CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
  dlg.EnsureInitialized();
  // Changed behind the dialog's back: it still shows the old name until Connect reads again.
  logger->Edit([](EmulatedLoggerState& s) { s.deviceName = "Tour"; });
  Click(dlg, 1221);
  EXPECT_TRUE(dlg.Loaded());
  EXPECT_EQ(QStringLiteral("Tour"), dlg.Control<QLineEdit>(1206)->text());
  // A Connect leaves automatic scanning switched on in the settings.
  EXPECT_TRUE(GetGPSAutoScan());

  // The logger is gone: its message, then the dialog stays open unloaded.
  Unplug();
  prompter.AnswerMessage(IDOK, LoadUiString(119));
  Click(dlg, 1221);
  // A failed Connect drops the loaded state from before, so the name is hidden and reset disabled
  // although the first read had worked.
  EXPECT_FALSE(dlg.Loaded());
  EXPECT_TRUE(dlg.Control<QWidget>(1206)->isHidden());
  EXPECT_FALSE(dlg.Control<QWidget>(1223)->isEnabled());
}

TEST_F(SerialConfigDlgTest, ResetRunsOnTheLoggerAndClosesTheDialog) {
  // Half full, so that the reset has something to erase and the change to 0 can be seen.
  logger->Edit([](EmulatedLoggerState& s) { s.memoryUsed = s.flashSize / 2; });
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  testing::ScriptedPrompter prompter;
  CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
  dlg.EnsureInitialized();
  // Searches only the commands sent after the given count, so the declined and the confirmed click
  // are judged separately.
  auto resetSent = [this](size_t from) {
    const std::vector<std::string> sent = SentSince(from);
    return std::find(sent.begin(), sent.end(), "PMTK182,9") != sent.end();
  };
  size_t before = SentCount();
  // First the user declines: no command goes out and the log stays.
  prompter.AnswerMessage(IDNO, LoadUiString(280));
  Click(dlg, 1223);
  ASSERT_EQ(1u, prompter.messages.size());
  // The style's default button is part of the rule, because a reset erases the log and a careless
  // Enter must not confirm it.
  EXPECT_EQ(IDNO, testing::EnterAnswer(prompter.messages[0].style));  // Enter keeps the log
  EXPECT_FALSE(resetSent(before));
  EXPECT_NE(0u, logger->State().memoryUsed);
  // Counted anew, so the command found below can come only from the confirmed click.
  before = SentCount();
  prompter.AnswerMessage(IDYES, LoadUiString(280));
  Click(dlg, 1223);
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_TRUE(resetSent(before));
  EXPECT_EQ(0u, logger->State().memoryUsed);
  // Closing after a reset does not mark the record as unread.
  EXPECT_TRUE(dlg.Loaded());
}

TEST_F(SerialConfigDlgTest, TabbedHostWritesOnOkUnlessTheLogInFails) {
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  testing::ScriptedPrompter prompter;
  {
    // The host lives in its own block, so the logger's state is checked after the dialog is gone.
    CGPSConfigDlg318Plus host(info, kDeviceOk, u"", u"");
    host.EnsureInitialized();
    host.Control<QLineEdit>(1206)->setText(QStringLiteral("Car"));
    // A log-in check the logger does not take: the box goes back, no log-in dialog opens.
    Click(host, 1057);
    EXPECT_FALSE(host.Control<QCheckBox>(1057)->isChecked());
    EXPECT_TRUE(prompter.dialogClasses.empty());
    // With the check on, a log-in the logger refuses stops the write and keeps the dialog open.
    host.Control<QCheckBox>(1057)->setChecked(true);
    // setChecked does not emit clicked(), so the check that put the box back above does not run
    // this time and OK meets it switched on.
    prompter.AnswerMessage(IDOK, LoadUiString(kLoginIncorrect));
    host.OnOK();
    EXPECT_NE(IDOK, host.result());
    // The log-in comes before the writes: after the refusal not even the new name has reached the
    // logger.
    EXPECT_EQ("Bike", logger->State().deviceName);
    // With the log-in off the same host can go on. "Car" is still in its edit, so the second OK
    // writes it together with the stop mode.
    host.Control<QCheckBox>(1057)->setChecked(false);
    Click(host, 1298);
    host.OnOK();
    EXPECT_EQ(IDOK, host.result());
  }
  EXPECT_EQ("Car", logger->State().deviceName);
  EXPECT_EQ(2, logger->State().recordingMethod);
  // One box in all, the refused log-in; the successful OK adds none.
  EXPECT_EQ(1u, prompter.messages.size());
}

TEST_F(SerialConfigDlgTest, TheHiddenAgpsButtonOpensTheAssistedGpsDialog) {
  DeviceInfo info;
  ASSERT_EQ(kDeviceOk, Read(info));
  testing::ScriptedPrompter prompter;
  CGPSConfigDlg dlg(info, kDeviceOk, false, u"", u"");
  dlg.EnsureInitialized();
  EXPECT_TRUE(dlg.Control<QWidget>(1300)->isHidden());
  prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  // click() also fires a hidden button, which is how the test reaches it.
  Click(dlg, 1300);
  EXPECT_EQ(std::vector<std::string>{"btd::CAGPSDlg"}, prompter.dialogClasses);
}

TEST_F(SerialConfigDlgTest, ConfigureOpensTheDialogOfTheIdentifiedLogger) {
  // Known settings from the start, so the rate compared at the end is the one stored here.
  SetGPSBaudRate(115200);
  SetGPSComPort(5);
  SetGPSAutoScan(false);  // Configure scans whatever is stored
  testing::ScriptedPrompter prompter;
  prompter.AnswerDialog([](BtdDialog& dlg) {
    // Checks inside the callback see the dialog fully set up, before it is answered.
    EXPECT_STREQ("btd::CGPSConfigDlg", dlg.metaObject()->className());
    EXPECT_EQ(QStringLiteral("Bike"), dlg.Control<QLineEdit>(1206)->text());
    return IDCANCEL;
  });
  ConfigureSerialLogger(nullptr);
  EXPECT_EQ(std::vector<std::string>{"btd::CGPSConfigDlg"}, prompter.dialogClasses);
  // The logger was found without asking for the model, so the stored rate stays as it was. Compare
  // the last test, where a model choice raises it.
  EXPECT_EQ(115200, GetGPSBaudRate());
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ("Bike", logger->State().deviceName);
}

TEST_F(SerialConfigDlgTest, ConfigureWithoutALoggerAsksForTheModelUntilCancel) {
  Unplug();
  testing::ScriptedPrompter prompter;
  // Answers are used in the order they are queued. IDOK scans again and leads to a second dialog;
  // IDCANCEL ends the loop.
  prompter.AnswerDialog([](BtdDialog&) { return IDOK; });      // scan again: still nothing
  prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });  // give up quietly
  ConfigureSerialLogger(nullptr);
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ((std::vector<std::string>{"btd::dlgGPSModelSelect", "btd::dlgGPSModelSelect"}), prompter.dialogClasses);
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SerialConfigDlgTest, ConfigureAfterTheModelChoiceStoresTheFastRate) {
  Unplug();
  SetGPSBaudRate(115200);
  testing::ScriptedPrompter prompter;
  // The logger appears while the model dialog is open, so the first scan fails and the one after
  // IDOK finds it.
  prompter.AnswerDialog([this](BtdDialog&) {
    PlugIn();
    return IDOK;
  });
  prompter.AnswerDialog([](BtdDialog& dlg) {
    EXPECT_STREQ("btd::CGPSConfigDlg", dlg.metaObject()->className());
    return IDCANCEL;
  });
  ConfigureSerialLogger(nullptr);
  // The rate is stored even though the settings dialog was cancelled: choosing the model and
  // finding the logger is enough.
  EXPECT_EQ(921600, GetGPSBaudRate());
}

}  // namespace
}  // namespace btd
