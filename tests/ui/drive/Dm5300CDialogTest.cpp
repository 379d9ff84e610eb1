/*
 * Drives the DM-5300C settings dialog over a fake drive: each test opens it on a settings record,
 * works the controls, and mostly presses OK and reads the record back. The ECO box (1098) governs
 * the sleep box and the four alarms, and the ECO start speed is a floor for the over-speed slider.
 * Speed sliders count tenths of a km/h, while labels show the value itself. Answers for pop-up
 * dialogs must be queued before the action that opens them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "config/DriveFiles.h"
#include "config/SystemCfg.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/OpenDriveDialog.h"
#include "ui/common/CDlgDoubleCinfirm.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/drive/Dlg5300LJConfig.h"

namespace btd {
namespace {

using testing::DriveDialogFixture;

// Builds a scripted answer that types on the number pad, so {9, 0}, true, 5 enters 90.5. The cast
// is unchecked, so the next dialog to open must be a number pad. Clearing first keeps the typed
// digits from joining the value already shown.
std::function<int(BtdDialog&)> DmType(std::vector<int> digits, bool point = false, int afterPoint = 0) {
  return [=](BtdDialog& d) {
    auto& pad = static_cast<CDlgNumPad&>(d);
    pad.OnClear();
    for (int digit : digits) {
      pad.OnDigit(digit);
    }
    if (point) {
      pad.OnDecimalPoint();
      pad.OnDigit(afterPoint);
    }
    pad.OnOk();
    return IDOK;
  };
}

// The controls of one alarm: check box, speed slider and label, time slider and label.
struct AlarmIds {
  // The constants below fill these by position, so the order of the fields must not change.
  int check, speedSlider, speedLabel, timeSlider, timeLabel, group;
};
constexpr AlarmIds kOver{1150, 1099, 1126, 1102, 1127, 1104};
constexpr AlarmIds kUnder{1170, 1100, 1130, 1106, 1131, 1108};
constexpr AlarmIds kAccel{1177, 1109, 1132, 1111, 1133, 1113};
constexpr AlarmIds kBraking{1178, 1114, 1134, 1116, 1135, 1118};

using OpenDmDialog = testing::OpenDriveDialog<Dlg5300LJConfig>;

TEST(Dm5300CDialog, OpenThenOkWritesTheGoldenRecord) {
  DriveDialogFixture drive;
  // Read before the dialog opens, to prove at the end that OK leaves the device name file
  // untouched.
  const std::vector<uint8_t> name = testing::ReadBytes(drive.DeviceName());
  OpenDmDialog open(drive);
  EXPECT_EQ(QStringLiteral("DM-5300C Configure"), open.dialog.windowTitle());
  EXPECT_EQ(QStringLiteral("FW Version:Ver2.1.0"), open.Text(1149));
  EXPECT_EQ(QStringLiteral("Bootloader Version:Ver1.0.3"), open.Text(1151));
  EXPECT_EQ(nullptr, open.dialog.Control<QWidget>(1152));  // no Bluetooth version, no name, no firmware update
  EXPECT_EQ(nullptr, open.dialog.Control<QWidget>(1065));
  EXPECT_EQ(nullptr, open.dialog.Control<QWidget>(1011));
  EXPECT_EQ(QStringLiteral(" 75 % Memory Used"), open.Text(1136));
  EXPECT_EQ(QStringLiteral("Factory Reset"), open.dialog.Control<QPushButton>(1008)->text());
  EXPECT_EQ(QStringLiteral("RHard Braking Alarm"), open.dialog.Control<QGroupBox>(1118)->title());
  EXPECT_TRUE(open.Box(1098)->isChecked());
  EXPECT_FALSE(open.Box(1097)->isChecked());
  EXPECT_EQ(QStringLiteral("50.0"), open.Text(1138));
  // Over speed 80.5 km/h for 10 s.
  EXPECT_TRUE(open.Box(kOver.check)->isChecked());
  EXPECT_EQ(QStringLiteral("80.5"), open.Text(kOver.speedLabel));
  // 80.5 km/h is slider position 805, and the upper end of 3000 stands for 300.0 km/h.
  EXPECT_EQ(805, open.Slider(kOver.speedSlider)->value());
  EXPECT_EQ(1, open.Slider(kOver.speedSlider)->minimum());
  EXPECT_EQ(3000, open.Slider(kOver.speedSlider)->maximum());
  EXPECT_EQ(QStringLiteral("10"), open.Text(kOver.timeLabel));
  EXPECT_EQ(900, open.Slider(kOver.timeSlider)->maximum());
  EXPECT_EQ(QStringLiteral("20.0"), open.Text(kUnder.speedLabel));
  EXPECT_EQ(QStringLiteral("30"), open.Text(kUnder.timeLabel));
  EXPECT_EQ(QStringLiteral("15.0"), open.Text(kAccel.speedLabel));
  EXPECT_EQ(150, open.Slider(kAccel.speedSlider)->value());
  // Acceleration time has a much shorter range than the over-speed time, 3 against 900, so the
  // limits belong to each alarm.
  EXPECT_EQ(3, open.Slider(kAccel.timeSlider)->maximum());
  // Hard braking is off: 0.0 and 0 with both sliders at 0 and lower end 0.
  EXPECT_FALSE(open.Box(kBraking.check)->isChecked());
  EXPECT_EQ(QStringLiteral("0.0"), open.Text(kBraking.speedLabel));
  EXPECT_EQ(QStringLiteral("0"), open.Text(kBraking.timeLabel));
  EXPECT_EQ(0, open.Slider(kBraking.speedSlider)->minimum());
  EXPECT_EQ(0, open.Slider(kBraking.speedSlider)->value());
  EXPECT_FALSE(open.Enabled(kBraking.speedSlider));
  // The check box stays usable while its alarm is off, otherwise the alarm could not be turned on
  // again.
  EXPECT_TRUE(open.Enabled(kBraking.check));
  // These stay disabled even though the ECO box is checked.
  for (int id : {1165, 1166, 1168, 1169, 1187, 1191}) {
    EXPECT_FALSE(open.Enabled(id)) << id;
  }
  EXPECT_EQ(QStringLiteral("+8"), open.dialog.Control<QComboBox>(1146)->currentText());

  open.Ok();
  EXPECT_EQ(IDOK, open.dialog.result());
  // Compares the saved file with a stored reference; the checks after it name single fields, which
  // makes a mismatch easier to place.
  testing::ExpectGoldenRecord(drive.SystemCfg(), "5300C-ok.CFG");
  SystemCfg out = drive.Record();
  EXPECT_FLOAT_EQ(80.5f, out.GetOverSpeedAlarmSpeed());
  EXPECT_EQ(10u, out.GetOverSpeedAlarmTime());
  EXPECT_EQ(0.0f, out.GetRapidDecelAlarm());
  EXPECT_EQ(0u, out.GetRapidDecelTime());
  // The check byte must be computed over the final contents, so it has to be set after the other
  // fields.
  EXPECT_EQ(out.ComputeCheckByte(), out.GetCheckByte());
  EXPECT_EQ(name, testing::ReadBytes(drive.DeviceName()));
  EXPECT_TRUE(open.prompter.messages.empty());
}

TEST(Dm5300CDialog, EcoOffDisablesTheAlarmsButShowsThem) {
  DriveDialogFixture drive;
  // The record must change before the dialog opens, because the controls are filled from it then.
  drive.ChangeRecord([](SystemCfg& cfg) {
    cfg.SetEcoAlarm(0);
    // Sleep mode is stored as on, yet its box shows unchecked while ECO is off, and OK saves what
    // the box shows.
    cfg.SetSleepMode(1);
  });
  OpenDmDialog open(drive);
  EXPECT_FALSE(open.Box(1098)->isChecked());
  EXPECT_FALSE(open.Box(1097)->isChecked());
  EXPECT_FALSE(open.Enabled(1097));
  EXPECT_FALSE(open.Enabled(1138));
  for (const AlarmIds& a : {kOver, kUnder, kAccel, kBraking}) {
    EXPECT_FALSE(open.Enabled(a.check)) << a.check;
    EXPECT_FALSE(open.Enabled(a.speedLabel)) << a.check;
    EXPECT_FALSE(open.Enabled(a.speedSlider)) << a.check;
    EXPECT_FALSE(open.Enabled(a.timeSlider)) << a.check;
  }
  EXPECT_FALSE(open.Enabled(kAccel.group));
  // Disabling leaves the check marks alone, so the stored alarm choices can still be seen.
  EXPECT_TRUE(open.Box(kOver.check)->isChecked());
  EXPECT_FALSE(open.Box(kBraking.check)->isChecked());
  open.Ok();
  SystemCfg out = drive.Record();
  EXPECT_FALSE(out.GetEcoAlarm());
  EXPECT_FALSE(out.GetSleepMode());  // the sleep box showed unchecked
}

TEST(Dm5300CDialog, UncheckedAlarmsStoreTheirFixedValues) {
  DriveDialogFixture drive;
  OpenDmDialog open(drive);
  open.Box(kOver.check)->click();
  // Unchecking by hand shows "0", whereas an alarm loaded as off shows "0.0".
  EXPECT_EQ(QStringLiteral("0"), open.Text(kOver.speedLabel));
  EXPECT_FALSE(open.Enabled(kOver.speedSlider));
  open.Box(kAccel.check)->click();
  open.Ok();
  SystemCfg out = drive.Record();
  EXPECT_EQ(0.0f, out.GetOverSpeedAlarmSpeed());
  // The fixed values differ by alarm: over-speed stores a time of 1, acceleration a time of 0.
  EXPECT_EQ(1u, out.GetOverSpeedAlarmTime());
  EXPECT_EQ(0.0f, out.GetRapidAccelAlarm());
  EXPECT_EQ(0u, out.GetRapidAccelTime());
  EXPECT_FLOAT_EQ(20.0f, out.GetUnderSpeedAlarmSpeed());  // untouched alarms keep their values
}

TEST(Dm5300CDialog, SlidersPadsAndTheEcoStartSpeed) {
  DriveDialogFixture drive;
  OpenDmDialog open(drive);
  // The over-speed speed never shows below the ECO start speed.
  open.Slider(kOver.speedSlider)->setValue(200);
  // Position 200 means 20.0 km/h, below the start speed of 50.0, so the slider moves up to 500.
  EXPECT_EQ(500, open.Slider(kOver.speedSlider)->value());
  EXPECT_EQ(QStringLiteral("50.0"), open.Text(kOver.speedLabel));
  open.Slider(kUnder.speedSlider)->setValue(123);
  EXPECT_EQ(QStringLiteral("12.3"), open.Text(kUnder.speedLabel));
  open.Slider(kUnder.timeSlider)->setValue(45);
  EXPECT_EQ(QStringLiteral("45"), open.Text(kUnder.timeLabel));
  // A time pad clamps to its range.
  open.prompter.AnswerDialog(DmType({7}));
  open.dialog.Control<QLabel>(kAccel.timeLabel)->setEnabled(true);
  // Calls the click handler directly; it opens the pad, which takes the queued answer of 7.
  open.dialog.Block(Dlg5300LJConfig::kHardAcceleration).OnTimeLabelClicked();
  // The typed 7 exceeds the upper limit of 3, and both label and slider take the limited value.
  EXPECT_EQ(QStringLiteral("3"), open.Text(kAccel.timeLabel));
  EXPECT_EQ(3, open.Slider(kAccel.timeSlider)->value());
  // Raising the ECO start speed above the over-speed speed takes that along.
  open.prompter.AnswerDialog(DmType({9, 0}, true, 5));
  open.dialog.OnEcoStartClicked();
  EXPECT_EQ(QStringLiteral("90.5"), open.Text(1138));
  // The over-speed slider stood at 500 and follows the new floor to 90.5 * 10 = 905.
  EXPECT_EQ(905, open.Slider(kOver.speedSlider)->value());
  EXPECT_EQ(QStringLiteral("90.5"), open.Text(kOver.speedLabel));
  open.Ok();
  SystemCfg out = drive.Record();
  EXPECT_FLOAT_EQ(90.5f, out.GetEcoAlarmStartSpeed());
  EXPECT_FLOAT_EQ(90.5f, out.GetOverSpeedAlarmSpeed());
  EXPECT_FLOAT_EQ(12.3f, out.GetUnderSpeedAlarmSpeed());
  EXPECT_EQ(45u, out.GetUnderSpeedAlarmTime());
  EXPECT_EQ(3u, out.GetRapidAccelTime());
}

TEST(Dm5300CDialog, EcoTwiceResetsEveryAlarm) {
  DriveDialogFixture drive;
  OpenDmDialog open(drive);
  // The first click turns ECO off and only disables; the reset shows after the second click turns
  // it on again.
  open.Box(1098)->click();
  EXPECT_FALSE(open.Enabled(kOver.check));
  EXPECT_FALSE(open.Enabled(1097));
  open.Box(1098)->click();
  EXPECT_TRUE(open.Enabled(kOver.check));
  // Braking is checked separately below because it was off in the record, and it stays off with 0
  // after the reset.
  for (const AlarmIds& a : {kOver, kUnder, kAccel}) {
    EXPECT_EQ(QStringLiteral("1"), open.Text(a.speedLabel)) << a.check;
    EXPECT_EQ(QStringLiteral("1"), open.Text(a.timeLabel)) << a.check;
    EXPECT_EQ(1, open.Slider(a.speedSlider)->value()) << a.check;
    EXPECT_TRUE(open.Enabled(a.speedSlider)) << a.check;
  }
  EXPECT_EQ(QStringLiteral("0"), open.Text(kBraking.speedLabel));
  EXPECT_FALSE(open.Enabled(kBraking.speedSlider));
  open.Ok();
  SystemCfg out = drive.Record();
  // The saved 1.0 matches the "1" on the label; position 1 on the slider's scale of tenths would
  // be 0.1.
  EXPECT_FLOAT_EQ(1.0f, out.GetOverSpeedAlarmSpeed());
  EXPECT_EQ(1u, out.GetOverSpeedAlarmTime());
  EXPECT_FLOAT_EQ(1.0f, out.GetRapidAccelAlarm());
  EXPECT_EQ(1u, out.GetRapidAccelTime());
}

TEST(Dm5300CDialog, RestoreDefaultsCopiesTheDefaultFile) {
  DriveDialogFixture drive;
  // Kept to show that cancelling the confirmation writes nothing to the drive.
  const std::vector<uint8_t> before = drive.Bytes();
  OpenDmDialog open(drive);
  open.prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  open.dialog.Control<QPushButton>(1008)->click();
  EXPECT_EQ(before, drive.Bytes());

  open.prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
  open.dialog.Control<QPushButton>(1008)->click();
  // Both clicks asked for confirmation, the cancelled one as well as the accepted one.
  EXPECT_EQ((std::vector<std::string>{"btd::CDlgDoubleCinfirm", "btd::CDlgDoubleCinfirm"}),
            open.prompter.dialogClasses);
  const std::u16string defaultFile = DefaultSettingsFilePath(kDefaultConfig5300C);
  ASSERT_FALSE(defaultFile.empty());
  // Copies each UTF-16 unit into one char, which holds only for plain ASCII paths.
  const std::filesystem::path shipped(std::string(defaultFile.begin(), defaultFile.end()));
  // The default file is on the drive as soon as the confirmation is accepted, before OK is pressed
  // in the dialog.
  EXPECT_TRUE(testing::CmpSame(shipped, drive.SystemCfg()));
  // The dialog shows the restored record, the time-zone list once.
  EXPECT_EQ(QStringLiteral("10.0"), open.Text(1138));
  EXPECT_EQ(QStringLiteral("120.0"), open.Text(kOver.speedLabel));
  EXPECT_FALSE(open.Box(kUnder.check)->isChecked());
  // Filling the list again without emptying it first would double the count to 54.
  EXPECT_EQ(27, open.dialog.Control<QComboBox>(1146)->count());
  EXPECT_EQ(QStringLiteral("+0"), open.dialog.Control<QComboBox>(1146)->currentText());
  // OK keeps the default settings as shown.
  open.Ok();
  EXPECT_EQ(IDOK, open.dialog.result());
  // Saving right after the restore must give the same bytes, so loading and storing lose nothing.
  EXPECT_TRUE(testing::CmpSame(shipped, drive.SystemCfg()));
}

}  // namespace
}  // namespace btd
