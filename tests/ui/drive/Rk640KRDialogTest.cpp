/*
 * Opens the 640KR configuration dialog on a fixture drive, works its controls, and then reads the
 * stored record back to see what reached the drive. A test that needs other start values changes
 * the record before it builds the dialog, because the controls are expected to reflect the stored
 * values on opening. Results are checked on both sides: the widgets by control number, the record
 * by getters, raw bytes or a golden file.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "config/SystemCfg.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/OpenDriveDialog.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/Dlg640KRConfig.h"

namespace btd {
namespace {

using testing::DriveDialogFixture;

struct Open640 : testing::OpenDriveDialog<Dlg640KRConfig> {
  using OpenDriveDialog::OpenDriveDialog;
  QComboBox* Rate() { return List(1070); }
};

TEST(Rk640KRDialog, OpenThenOkWritesTheGoldenRecord) {
  DriveDialogFixture drive;
  // Taken before the dialog opens, so that the last check can show that OK left the name file byte
  // for byte as it was.
  const std::vector<uint8_t> name = testing::ReadBytes(drive.DeviceName());
  Open640 open(drive);
  EXPECT_EQ(QStringLiteral("RK-640KR Configure"), open.dialog.windowTitle());
  EXPECT_EQ(QStringLiteral("5Hz"), open.Rate()->currentText());
  EXPECT_EQ(QString::fromStdU16String(LoadUiString(523)), open.dialog.Control<QLabel>(1080)->text());
  EXPECT_EQ(QStringLiteral("BLE SN:0012AB"), open.dialog.Control<QLabel>(1160)->text());
  EXPECT_TRUE(open.dialog.Control<QComboBox>(1146)->isHidden());
  EXPECT_EQ(QStringLiteral("+8"), open.dialog.Control<QComboBox>(1146)->currentText());
  EXPECT_TRUE(open.dialog.Control<QCheckBox>(1083)->isHidden());
  EXPECT_FALSE(open.dialog.Control<QPushButton>(1011)->isEnabled());
  open.Ok();
  EXPECT_EQ(IDOK, open.dialog.result());
  testing::ExpectGoldenRecord(drive.SystemCfg(), "640KR-ok.CFG");
  // Writes the user cannot see: the rate goes into the Bluetooth and log intervals, and the NMEA byte
  // takes the G-mouse sentence bits (bits 6 and 7 of both bytes stay).
  SystemCfg out = drive.Record();
  EXPECT_EQ(2, out.GetBtInterval());
  EXPECT_EQ(2, out.GetLogTimeInterval());
  // 0xCE is 1100 1110: bits 6 and 7 are set, and the low six bits hold 0x0E, the sentence bits
  // that both bytes now share.
  EXPECT_EQ(0xCE, out.Bytes()[28]);
  EXPECT_EQ(0xCE, out.Bytes()[29]);
  EXPECT_EQ(name, testing::ReadBytes(drive.DeviceName()));  // the dialog has no name
}

TEST(Rk640KRDialog, RateCases) {
  struct Case {
    int32_t gps, log;
    int choose;
    // In the order GPS, Bluetooth, log interval, as the checks below index them.
    int32_t stored[3];
  };
  // Interval 2 goes with 5Hz and 1 with 10Hz. In the second row nothing is chosen, yet log 0
  // becomes 10, since OK copies the rate preselected from the GPS interval into all three fields.
  // In the third, index 2 replaces 2 and 50 with 1.
  const Case cases[] = {
      {5, 50, -1, {5, 7, 50}},  // no rate selected: the three fields stay
      {10, 0, -1, {10, 10, 10}},
      {2, 50, 2, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    DriveDialogFixture drive;
    drive.ChangeRecord([&](SystemCfg& r) {
      r.SetGpsInterval(c.gps);
      r.SetLogTimeInterval(c.log);
    });
    Open640 open(drive);
    if (c.choose >= 0) {
      open.Rate()->setCurrentIndex(c.choose);
    }
    open.Ok();
    SystemCfg out = drive.Record();
    EXPECT_EQ(c.stored[0], out.GetGpsInterval()) << c.gps;
    EXPECT_EQ(c.stored[1], out.GetBtInterval()) << c.gps;
    EXPECT_EQ(c.stored[2], out.GetLogTimeInterval()) << c.gps;
  }
}

TEST(Rk640KRDialog, SentenceBoxesFollowTheGMouseEnable) {
  DriveDialogFixture drive;
  drive.ChangeRecord([](SystemCfg& r) { r.SetGMouseEnable(0); });
  Open640 open(drive);
  for (int id : {1081, 1082, 1088, 1083}) {
    EXPECT_FALSE(open.dialog.Control<QCheckBox>(id)->isEnabled()) << id;
  }
  // Disabled boxes still show the stored sentence bits, so switching the G-mouse off does not lose
  // the selection.
  EXPECT_TRUE(open.dialog.Control<QCheckBox>(1088)->isChecked());
  EXPECT_TRUE(open.dialog.Control<QCheckBox>(1083)->isChecked());  // GGA, bit 3 of the G-mouse byte
}

TEST(Rk640KRDialog, FactoryResetWritesTheFactoryColumn) {
  DriveDialogFixture drive;
  const std::vector<uint8_t> before = drive.Bytes();
  Open640 open(drive);
  // Answering No must leave the whole file alone; the same open dialog is then reset with Yes.
  open.FactoryReset(IDNO);
  EXPECT_EQ(before, drive.Bytes());
  open.FactoryReset(IDYES);
  SystemCfg out = drive.Record();
  EXPECT_EQ(0, out.GetLogTimeInterval());  // not 10 as on the RK-5200MV
  EXPECT_EQ(1, out.GetGpsInterval());
  EXPECT_EQ(1, out.GetBtInterval());
  EXPECT_EQ(0, out.GetLogOverSpeed());
  EXPECT_EQ(0, out.GetLogDistance());
  EXPECT_EQ(0xCF, out.Bytes()[29]);
  EXPECT_EQ(1, out.Bytes()[31]);
  EXPECT_FALSE(out.GetPowerSaving());
  EXPECT_TRUE(out.GetBluetooth());
  EXPECT_TRUE(out.GetBuzzer());
  EXPECT_EQ(0, out.GetTimeZone());
  EXPECT_EQ(600u, out.GetSleepDelay());
  EXPECT_EQ(before[28], out.Bytes()[28]);  // the reset leaves the NMEA byte
  // The reset also refreshes the open dialog: the list shows the rate for the new interval 1
  // without reopening.
  EXPECT_EQ(QStringLiteral("10Hz"), open.Rate()->currentText());
  EXPECT_EQ(3, open.Rate()->count());
  EXPECT_TRUE(open.dialog.Control<QCheckBox>(1096)->isChecked());
  EXPECT_EQ(27, open.dialog.Control<QComboBox>(1146)->count());
}

}  // namespace
}  // namespace btd
