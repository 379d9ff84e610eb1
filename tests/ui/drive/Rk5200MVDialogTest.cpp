/*
 * Checks Dlg5200MVConfig on fixture drives: what it shows, what OK and factory reset store, and
 * the download that opening it starts. Here the log interval list decides the GPS and Bluetooth
 * intervals too, so most interval tests compare all three stored values. Choosing "Other.." opens
 * a number pad at once, which means that its answer must be queued before the selection changes.
 * The last test replaces the web hosts with a local fake and must do so before a dialog is opened.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "config/SystemCfg.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/Prompter.h"
#include "ui/OpenDriveDialog.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/Dlg5200MVConfig.h"
#include "ui/drive/Dlg5300LJConfig.h"

namespace btd {
namespace {

using testing::DriveDialogFixture;

// A pad answer: the digits typed after clearing, then OK.
std::function<int(BtdDialog&)> MvType(std::vector<int> digits, float* seenStart = nullptr) {
  // Captures the digits by value, since the pad opens after this function has returned. A
  // seenStart pointer has to stay valid until then, and the next dialog must really be a number
  // pad because the cast is not checked.
  return [digits, seenStart](BtdDialog& d) {
    auto& pad = static_cast<CDlgNumPad&>(d);
    if (seenStart) {
      *seenStart = pad.GetValue();
    }
    // Clears after the start value was read and before typing, so the result depends on the digits
    // alone.
    pad.OnClear();
    for (int digit : digits) {
      pad.OnDigit(digit);
    }
    pad.OnOk();
    return IDOK;
  };
}

struct OpenMvDialog : testing::OpenDriveDialog<Dlg5200MVConfig> {
  using OpenDriveDialog::OpenDriveDialog;
  // Names the sleep delay slider once and hides the base's version that takes an id.
  CMyExtSliderWnd* Slider() { return OpenDriveDialog::Slider(1145); }
};

TEST(Rk5200MVDialog, OpenThenOkWritesTheGoldenRecordAndLeavesTheName) {
  DriveDialogFixture drive;
  const std::vector<uint8_t> name = testing::ReadBytes(drive.DeviceName());
  // A copy of the record before the dialog opens. The checks on bytes 28, 29 and 31 compare
  // against it instead of repeating fixture values.
  const SystemCfg in = drive.Record();
  OpenMvDialog open(drive);
  EXPECT_EQ(QStringLiteral("RK-5200MV Configure"), open.dialog.windowTitle());
  EXPECT_EQ(QStringLiteral("Device Name:"), open.Text(1064));
  EXPECT_EQ(QStringLiteral("Bike"), open.Text(1065));
  EXPECT_EQ(QStringLiteral("FW Version:Ver2.1.0"), open.Text(1149));
  EXPECT_EQ(QStringLiteral("Bootloader Version:Ver1.0.3"), open.Text(1151));
  EXPECT_EQ(QStringLiteral("Used Memory:    75 %"), open.Text(1136));
  EXPECT_EQ((QStringList{"1", "5", "Other.."}), open.Entries(1072));  // 50 tenths: 5 seconds
  EXPECT_EQ(QStringLiteral("5"), open.List(1072)->currentText());
  EXPECT_TRUE(open.Box(1089)->isChecked());
  EXPECT_TRUE(open.Box(1119)->isChecked());
  EXPECT_EQ(QStringLiteral("30"), open.Text(1120));
  EXPECT_TRUE(open.Box(1122)->isChecked());
  EXPECT_EQ(QStringLiteral("100"), open.Text(1123));
  EXPECT_TRUE(open.Box(1092)->isChecked());
  EXPECT_EQ(QStringLiteral("20"), open.Text(1154));  // 1200 s, while the slider stops at 15
  EXPECT_EQ(15, open.Slider()->value());
  EXPECT_EQ(QStringLiteral("+8"), open.List(1146)->currentText());
  EXPECT_EQ(27, open.List(1146)->count());
  EXPECT_TRUE(open.dialog.Control<QPushButton>(1010)->isHidden());
  EXPECT_TRUE(open.dialog.Control<QPushButton>(1009)->isHidden());
  // The sentence boxes are hidden for this model, yet OK still reads them, as the checks on byte
  // 28 show.
  for (int id : {1032, 1081, 1082, 1083, 1084, 1085, 1086, 1088}) {
    EXPECT_TRUE(open.dialog.Control<QWidget>(id)->isHidden()) << id;
  }
  EXPECT_FALSE(open.Enabled(1163));
  EXPECT_FALSE(open.Enabled(1164));
  EXPECT_TRUE(open.prompter.messages.empty());

  open.Ok();
  EXPECT_EQ(IDOK, open.dialog.result());
  testing::ExpectGoldenRecord(drive.SystemCfg(), "5200MV-ok.CFG");
  // What the user does not see: the 5-second interval also goes into the GPS and Bluetooth intervals;
  // the hidden sentence boxes copy the G-mouse sentences into the NMEA output byte (its bits 6 and 7
  // kept); a keep-log G sensor (0x45) becomes plain on; the 20-minute delay is stored as 15 minutes.
  SystemCfg out = drive.Record();
  EXPECT_EQ(50, out.GetLogTimeInterval());
  EXPECT_EQ(50, out.GetGpsInterval());
  EXPECT_EQ(50, out.GetBtInterval());
  EXPECT_EQ(300, out.GetLogOverSpeed());
  EXPECT_EQ(1000, out.GetLogDistance());
  // The top two bits come from the old byte 28 and the low six from byte 29. With 0x80 and 0x4F,
  // for example, the result would be 0x80 | 0x0F = 0x8F.
  EXPECT_EQ((in.Bytes()[28] & 0xC0) | (in.Bytes()[29] & 0x3F), out.Bytes()[28]);
  EXPECT_EQ(in.Bytes()[29], out.Bytes()[29]);
  EXPECT_EQ(0x45, in.Bytes()[31]);
  EXPECT_EQ(1, out.Bytes()[31]);
  EXPECT_EQ(900u, out.GetSleepDelay());
  EXPECT_EQ(out.ComputeCheckByte(), out.GetCheckByte());
  EXPECT_EQ(name, testing::ReadBytes(drive.DeviceName()));
}

TEST(Rk5200MVDialog, IntervalListCases) {
  // Each row opens a record with the given log interval and presses OK without a change. The
  // interval is spread to the other two when the list has an entry selected; otherwise the GPS and
  // Bluetooth intervals keep the fixture's 2 and 7.
  struct Case {
    int32_t logTime;
    QStringList entries;
    // Entries show whole seconds, but the exact interval is kept behind them: 125 tenths shows as
    // "12" and is stored as 125 again, not as 120.
    const char* shown;
    bool logEvery;
    int32_t stored[3];  // logTimeInterval, gpsInterval, btInterval after OK without changes
  };
  const Case cases[] = {
      {50, {"1", "5", "Other.."}, "5", true, {50, 50, 50}}, {10, {"1", "Other.."}, "1", true, {10, 10, 10}},
      {0, {"1", "Other.."}, "", false, {0, 2, 7}},  // off: the GPS and Bluetooth intervals stay
      {1, {"1", "Other.."}, "", true, {1, 2, 7}},   // 10 Hz, which the list lacks: all three stay
      {2, {"1", "Other.."}, "", true, {2, 2, 7}},           {125, {"1", "12", "Other.."}, "12", true, {125, 125, 125}},
  };
  for (const Case& c : cases) {
    DriveDialogFixture drive;
    drive.ChangeRecord([&](SystemCfg& cfg) { cfg.SetLogTimeInterval(c.logTime); });
    OpenMvDialog open(drive);
    EXPECT_EQ(c.entries, open.Entries(1072)) << c.logTime;
    EXPECT_EQ(QString::fromLatin1(c.shown), open.List(1072)->currentText()) << c.logTime;
    EXPECT_EQ(c.logEvery, open.Box(1089)->isChecked()) << c.logTime;
    // Zero means that time logging is off, and that is the one case in which the list is disabled.
    EXPECT_EQ(c.logTime != 0, open.Enabled(1072)) << c.logTime;
    open.Ok();
    SystemCfg out = drive.Record();
    EXPECT_EQ(c.stored[0], out.GetLogTimeInterval()) << c.logTime;
    EXPECT_EQ(c.stored[1], out.GetGpsInterval()) << c.logTime;
    EXPECT_EQ(c.stored[2], out.GetBtInterval()) << c.logTime;
  }
}

TEST(Rk5200MVDialog, OtherEntryAndLogEveryBox) {
  DriveDialogFixture drive;
  OpenMvDialog open(drive);
  float seen = -1;
  open.prompter.AnswerDialog(MvType({1, 2}, &seen));
  // Changing the position is enough to open the pad in this dialog; no separate signal is emitted
  // by the test.
  open.List(1072)->setCurrentIndex(2);  // "Other.."
  // The pad starts at 0 and not at the interval selected before.
  EXPECT_FLOAT_EQ(0.0f, seen);
  EXPECT_EQ((QStringList{"1", "5", "12", "Other.."}), open.Entries(1072));
  EXPECT_EQ(QStringLiteral("12"), open.List(1072)->currentText());
  // A cancelled pad adds nothing and leaves "Other.." selected; OK then keeps the intervals.
  open.prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  // "Other.." has moved from position 2 to 3, because the new "12" was put in before it.
  open.List(1072)->setCurrentIndex(3);
  EXPECT_EQ(4, open.List(1072)->count());
  EXPECT_EQ(QStringLiteral("Other.."), open.List(1072)->currentText());
  open.Ok();
  SystemCfg out = drive.Record();
  // The "12" added earlier was never stored, as nothing is written before OK and the selection has
  // since moved to "Other..".
  EXPECT_EQ(50, out.GetLogTimeInterval());
  EXPECT_EQ(2, out.GetGpsInterval());
  EXPECT_EQ(7, out.GetBtInterval());

  DriveDialogFixture second;
  OpenMvDialog again(second);
  again.prompter.AnswerDialog(MvType({1, 2}));
  again.List(1072)->setCurrentIndex(2);
  again.Ok();
  out = second.Record();
  // 12 seconds are 120 tenths, and a selected entry goes into all three intervals.
  EXPECT_EQ(120, out.GetLogTimeInterval());
  EXPECT_EQ(120, out.GetGpsInterval());
  EXPECT_EQ(120, out.GetBtInterval());

  // Unchecking "Log every" clears the selection and disables the list; checking selects the first entry.
  DriveDialogFixture third;
  OpenMvDialog box(third);
  box.Box(1089)->click();
  EXPECT_FALSE(box.Enabled(1072));
  // The selection is dropped here, so checking the box again gives "1" and not the 5 seconds that
  // were loaded.
  EXPECT_EQ(-1, box.List(1072)->currentIndex());
  box.Box(1089)->click();
  EXPECT_TRUE(box.Enabled(1072));
  EXPECT_EQ(QStringLiteral("1"), box.List(1072)->currentText());
  // Unchecked again before OK, so 0 is stored for the log interval while the GPS interval keeps
  // its loaded 2.
  box.Box(1089)->click();
  box.Ok();
  out = third.Record();
  EXPECT_EQ(0, out.GetLogTimeInterval());
  EXPECT_EQ(2, out.GetGpsInterval());
  EXPECT_TRUE(box.prompter.messages.empty());
}

TEST(Rk5200MVDialog, SpeedAndDistanceConditions) {
  DriveDialogFixture drive;
  // Zero means that the condition is off. The labels then show 5 and 10 as starting values instead
  // of 0, and those are what gets stored if the box is checked and the value left alone.
  drive.ChangeRecord([](SystemCfg& cfg) {
    cfg.SetLogOverSpeed(0);
    cfg.SetLogDistance(0);
  });
  OpenMvDialog open(drive);
  EXPECT_FALSE(open.Box(1119)->isChecked());
  EXPECT_FALSE(open.Enabled(1120));
  EXPECT_EQ(QStringLiteral("5"), open.Text(1120));
  EXPECT_FALSE(open.Box(1122)->isChecked());
  EXPECT_FALSE(open.Enabled(1123));
  EXPECT_EQ(QStringLiteral("10"), open.Text(1123));
  open.Box(1119)->click();
  EXPECT_TRUE(open.Enabled(1120));
  open.Box(1122)->click();
  float seen = -1;
  open.prompter.AnswerDialog(MvType({2, 5, 0}, &seen));
  // Called directly in place of a mouse click on the label. The pad opens with the label's current
  // 10.
  open.dialog.OnLogDistanceLabelClicked();
  EXPECT_FLOAT_EQ(10.0f, seen);
  EXPECT_EQ(QStringLiteral("250"), open.Text(1123));
  open.prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  open.dialog.OnLogOverSpeedLabelClicked();
  EXPECT_EQ(QStringLiteral("5"), open.Text(1120));
  open.Ok();
  SystemCfg out = drive.Record();
  // Both values are stored in tenths: 5 becomes 50 and 250 becomes 2500.
  EXPECT_EQ(50, out.GetLogOverSpeed());
  EXPECT_EQ(2500, out.GetLogDistance());

  // Unchecked conditions store 0.
  DriveDialogFixture second;
  OpenMvDialog off(second);
  // These boxes start checked, with 30 and 100 beside them, so one click turns each condition off.
  off.Box(1119)->click();
  off.Box(1122)->click();
  off.Ok();
  out = second.Record();
  EXPECT_EQ(0, out.GetLogOverSpeed());
  EXPECT_EQ(0, out.GetLogDistance());
}

TEST(Rk5200MVDialog, SleepSwitchStillStoresTheSlider) {
  DriveDialogFixture drive;
  // 600 seconds is 10 minutes, inside the slider's range, so the label and the slider agree and OK
  // stores the same delay.
  drive.ChangeRecord([](SystemCfg& cfg) { cfg.SetSleepDelay(600); });
  OpenMvDialog open(drive);
  EXPECT_EQ(10, open.Slider()->value());
  EXPECT_EQ(QStringLiteral("10"), open.Text(1154));
  open.Box(1094)->click();
  EXPECT_FALSE(open.Slider()->isEnabled());
  EXPECT_FALSE(open.Enabled(1154));
  open.Ok();
  SystemCfg out = drive.Record();
  EXPECT_FALSE(out.GetPowerSaving());
  // Turning power saving off does not clear the delay, so it is still there when the switch is
  // turned on again.
  EXPECT_EQ(600u, out.GetSleepDelay());
}

TEST(Rk5200MVDialog, FactoryResetWritesTheFactoryColumnAtOnce) {
  DriveDialogFixture drive;
  const std::vector<uint8_t> before = drive.Bytes();
  OpenMvDialog open(drive);
  // A declined question must not change a single byte.
  open.FactoryReset(IDNO);
  EXPECT_EQ(before, drive.Bytes());

  open.FactoryReset(IDYES);
  testing::ExpectGoldenRecord(drive.SystemCfg(), "5200MV-factory.CFG");
  SystemCfg out = drive.Record();
  // This model's factory interval is 10 tenths, one second, for all three fields.
  EXPECT_EQ(10, out.GetLogTimeInterval());
  EXPECT_EQ(10, out.GetGpsInterval());
  EXPECT_EQ(10, out.GetBtInterval());
  EXPECT_EQ(0, out.GetLogOverSpeed());
  EXPECT_EQ(0, out.GetLogDistance());
  EXPECT_EQ(0x80 | 0x40 | 0x0F, out.Bytes()[29]);  // SEN, GGA, GSA, GSV, RMC on; GLL, VTG off; bit 6 kept
  EXPECT_EQ(1, out.Bytes()[31]);
  EXPECT_FALSE(out.GetPowerSaving());
  EXPECT_TRUE(out.GetBluetooth());
  EXPECT_TRUE(out.GetBuzzer());
  EXPECT_EQ(0, out.GetTimeZone());
  EXPECT_EQ(600u, out.GetSleepDelay());
  EXPECT_EQ(out.ComputeCheckByte(), out.GetCheckByte());
  // Offset 28 is in this list: a reset leaves the NMEA output byte alone, although OK copies the
  // low bits of byte 29 into it.
  for (size_t i : {0, 1, 2, 3, 5, 28, 30, 33, 36, 37, 38, 39, 40, 44, 60, 76, 84, 88, 92}) {
    EXPECT_EQ(before[i], out.Bytes()[i]) << "offset " << i;
  }
  // The dialog shows the reset record, each list once; the name is not written.
  EXPECT_EQ((QStringList{"1", "Other.."}), open.Entries(1072));
  EXPECT_EQ(QStringLiteral("1"), open.List(1072)->currentText());
  // A list that was filled again without being cleared would hold 54 entries.
  EXPECT_EQ(27, open.List(1146)->count());
  EXPECT_EQ(QStringLiteral("+0"), open.List(1146)->currentText());
  EXPECT_FALSE(open.Box(1119)->isChecked());
  EXPECT_EQ(QStringLiteral("10"), open.Text(1154));
  const std::vector<uint8_t> reset = drive.Bytes();
  // The reset is already on the drive, and Cancel must neither undo it nor write the controls.
  open.dialog.Control<QPushButton>(IDCANCEL)->click();
  EXPECT_EQ(IDCANCEL, open.dialog.result());
  EXPECT_EQ(reset, drive.Bytes());
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

TEST(Rk5200MVDialog, OpeningFetchesTheAssistedGpsFileOfItsFirmware) {
  testing::WebFake fake;
  // The reply is registered before the fake starts and before any dialog can ask for the file.
  fake.On("/public/AGPS/EPO2/MTK7d.EPO", testing::ReplyOf(200, "second generation epo"));
  BTD_START_WEB_FAKE(fake);
  DriveDialogFixture drive;
  testing::UseWebFakeHosts(fake);
  // Firmware 2.1.0 (20100) is past 0.0.88: the second-generation file, without asking the status service.
  {
    // The inner block destroys this dialog before the second part removes the file, so the file
    // cannot come back from here.
    OpenMvDialog open(drive);
    EXPECT_EQ("second generation epo", drive.Drive().ReadFile("MTK7d.EPO"));
    // The count covers every request the fake received, so a question to the status service would
    // make it 2.
    ASSERT_EQ(1u, fake.Requests().size());
    EXPECT_EQ("/public/AGPS/EPO2/MTK7d.EPO", fake.Requests()[0].path);
  }
  // The DM-5300C dialog starts no update.
  std::filesystem::remove(drive.Drive() / "MTK7d.EPO");
  // Dlg5300LJConfig is created without the OpenMvDialog wrapper, so it needs a prompter of its
  // own, declared first so that it outlives the dialog.
  testing::ScriptedPrompter prompter;
  Dlg5300LJConfig dm;
  dm.SetDriveAndLoadConfig(drive.Root());
  dm.EnsureInitialized();
  // The list still holds the request from the first dialog, so a count of 1 means that this one
  // added none.
  EXPECT_EQ(1u, fake.Requests().size());
  EXPECT_FALSE(std::filesystem::exists(drive.Drive() / "MTK7d.EPO"));
}

}  // namespace
}  // namespace btd
