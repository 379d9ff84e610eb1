/*
 * Checks Dlg5200KRConfig from opening a fixture drive to the record and name file it leaves
 * behind. OpenDialog loads the record into the controls, the tests edit them or answer number
 * pads, and Ok() stores the result. This dialog has one rate list for three stored intervals and a
 * sleep slider limited to 5 to 15 minutes, so pressing OK can change values that the user did not
 * touch. A factory reset writes to the drive without waiting for OK.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "config/SystemCfg.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/OpenDriveDialog.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/Dlg5200KRConfig.h"

namespace btd {
namespace {

using testing::DriveDialogFixture;

// The drive's record after writing one made from the fixture with a change.

struct OpenDialog : testing::OpenDriveDialog<Dlg5200KRConfig> {
  using OpenDriveDialog::OpenDriveDialog;
  // Hides the base's Slider(int) and fixes the id to the sleep delay slider, hence the qualified
  // call.
  CMyExtSliderWnd* Slider() { return OpenDriveDialog::Slider(1145); }
};

TEST(Rk5200KRDialog, OpenThenOkWritesTheGoldenRecordAndLeavesTheName) {
  DriveDialogFixture drive;
  // Taken before opening, for the comparison after OK.
  const std::vector<uint8_t> name = testing::ReadBytes(drive.DeviceName());
  OpenDialog open(drive);
  EXPECT_EQ(QStringLiteral("Bike"), open.Text(1065));
  EXPECT_EQ(QStringLiteral("Bootloader Version:Ver1.0.3"), open.Text(1151));
  EXPECT_EQ(QStringLiteral("FW Version:Ver2.1.0"), open.Text(1149));
  EXPECT_EQ(QStringLiteral("BLE Version:V3.0.0"), open.Text(1152));
  EXPECT_EQ(QStringLiteral("BLE SN:0012AB"), open.Text(1160));
  EXPECT_EQ(QStringLiteral("Used Memory:    75 %"), open.Text(1136));
  EXPECT_EQ(QStringLiteral("5Hz"), open.List(1070)->currentText());
  EXPECT_EQ(QStringLiteral("+8"), open.List(1146)->currentText());
  EXPECT_EQ(QStringLiteral("12.5"), open.Text(1141));
  // No version service is configured: the button is off and nothing was said.
  EXPECT_FALSE(open.dialog.Control<QPushButton>(1011)->isEnabled());
  EXPECT_TRUE(open.prompter.messages.empty());
  EXPECT_TRUE(open.dialog.Control<QPushButton>(1010)->isHidden());

  open.Ok();
  EXPECT_EQ(IDOK, open.dialog.result());
  testing::ExpectGoldenRecord(drive.SystemCfg(), "5200KR-ok.CFG");
  // What the user does not see: the 5 Hz rate also goes into the Bluetooth and log intervals, and the
  // 20-minute delay is stored as the slider's 15 minutes.
  SystemCfg out = drive.Record();
  EXPECT_EQ(2, out.GetBtInterval());
  EXPECT_EQ(2, out.GetLogTimeInterval());
  EXPECT_EQ(900u, out.GetSleepDelay());
  // The stored check byte must match one computed over the record as written, so it has to be
  // updated after the last field.
  EXPECT_EQ(out.ComputeCheckByte(), out.GetCheckByte());
  EXPECT_EQ(name, testing::ReadBytes(drive.DeviceName()));
}

TEST(Rk5200KRDialog, RateAndDelayCases) {
  // Each row gives the stored values, an optional choice, what the dialog shows, and what OK
  // stores. The label and the slider have separate columns because the label shows the delay as
  // loaded, while the slider limits it: 90 seconds shows as 1 minute, but the slider stands at 5
  // and 300 is stored.
  struct Case {
    int32_t gpsInterval;
    uint32_t sleepDelay;
    int choose;  // position to choose in the rate list, -1 for none
    const char* shownRate;
    // Whole minutes, rounded down: 9999 / 60 gives 166.
    const char* shownMinutes;
    int sliderAt;
    // In the order GPS, Bluetooth, log time. A selected rate goes into all three, while an
    // interval without a list entry leaves them as they were.
    int32_t storedIntervals[3];
    uint32_t storedDelay;
  };
  const Case cases[] = {
      {5, 600, -1, "", "10", 10, {5, 7, 50}, 600},     // no entry: the three intervals stay
      {10, 1200, 1, "1Hz", "20", 15, {2, 2, 2}, 900},  // choosing 5 Hz writes all three
      {1, 90, -1, "10Hz", "1", 5, {1, 1, 1}, 300},     // a short delay clamps up to 5 minutes
      {2, 9999, 2, "5Hz", "166", 15, {1, 1, 1}, 900},
      {10, 0xFFFFFFFFu, -1, "1Hz", "71582788", 15, {10, 10, 10}, 900},  // a damaged delay shows as stored
  };
  for (const Case& c : cases) {
    DriveDialogFixture drive;
    drive.ChangeRecord([&](SystemCfg& cfg) {
      cfg.SetGpsInterval(c.gpsInterval);
      cfg.SetSleepDelay(c.sleepDelay);
    });
    if (c.sleepDelay > 9999) {  // beyond what the setter takes: put the bytes into the file itself
      std::vector<uint8_t> bytes = drive.Bytes();
      // The delay is the four bytes at offset 80. The check byte is not recomputed here, and the
      // dialog is still expected to load and show the value.
      std::memcpy(&bytes[80], &c.sleepDelay, 4);
      drive.Drive().WriteFile("CONFIG/SYSTEM.CFG", std::string(bytes.begin(), bytes.end()));
    }
    OpenDialog open(drive);
    EXPECT_EQ(QString::fromLatin1(c.shownRate), open.List(1070)->currentText()) << c.gpsInterval;
    EXPECT_EQ(QString::fromLatin1(c.shownMinutes), open.Text(1154)) << c.sleepDelay;
    EXPECT_EQ(c.sliderAt, open.Slider()->value());
    // Position 0 is a valid choice, so -1 marks the rows that choose nothing.
    if (c.choose >= 0) {
      open.List(1070)->setCurrentIndex(c.choose);
    }
    open.Ok();
    SystemCfg out = drive.Record();
    EXPECT_EQ(c.storedIntervals[0], out.GetGpsInterval()) << c.gpsInterval;
    EXPECT_EQ(c.storedIntervals[1], out.GetBtInterval()) << c.gpsInterval;
    EXPECT_EQ(c.storedIntervals[2], out.GetLogTimeInterval()) << c.gpsInterval;
    EXPECT_EQ(c.storedDelay, out.GetSleepDelay()) << c.sleepDelay;
  }
}

TEST(Rk5200KRDialog, TimeZoneEndsAndSleepSwitch) {
  for (int hours : {-12, 0, 14}) {
    DriveDialogFixture drive;
    drive.ChangeRecord([&](SystemCfg& cfg) { cfg.SetTimeZone(hours); });
    OpenDialog open(drive);
    EXPECT_EQ(27, open.List(1146)->count());
    // -12 is at position 0 and 14 at position 26, the last of the 27 entries.
    EXPECT_EQ(hours + 12, open.List(1146)->currentIndex());
  }
  DriveDialogFixture drive;
  OpenDialog open(drive);
  EXPECT_EQ(QStringLiteral("-12"), open.List(1146)->itemText(0));
  EXPECT_EQ(QStringLiteral("+14"), open.List(1146)->itemText(26));
  EXPECT_EQ(QStringLiteral("+0"), open.List(1146)->itemText(12));
  auto* sleep = open.dialog.Control<QCheckBox>(1094);
  ASSERT_TRUE(sleep->isChecked());
  EXPECT_TRUE(open.Slider()->isEnabled());
  // This label is disabled even while power saving is on.
  EXPECT_FALSE(open.dialog.Control<QLabel>(1163)->isEnabled());
  // Turning power saving off disables the slider and its labels, but a disabled slider can still
  // be moved by code, as the next step does.
  sleep->click();
  EXPECT_FALSE(open.Slider()->isEnabled());
  EXPECT_FALSE(open.dialog.Control<QLabel>(1154)->isEnabled());
  EXPECT_FALSE(open.dialog.Control<QLabel>(1162)->isEnabled());
  // A movement writes the position into the label; the delay is still stored with power saving off.
  open.Slider()->setValue(7);
  EXPECT_EQ(QStringLiteral("7"), open.Text(1154));
  open.Ok();
  SystemCfg out = drive.Record();
  EXPECT_FALSE(out.GetPowerSaving());
  // 7 minutes times 60 seconds.
  EXPECT_EQ(420u, out.GetSleepDelay());
}

TEST(Rk5200KRDialog, NumberPadsForLogStartAndDelay) {
  DriveDialogFixture drive;
  OpenDialog open(drive);
  float seenStart = -1;
  // The answer runs inside OnLogStartClicked and writes to the local seenStart, so it can be
  // compared once that call returns.
  open.prompter.AnswerDialog([&](BtdDialog& d) {
    auto& pad = static_cast<CDlgNumPad&>(d);
    seenStart = pad.GetValue();
    pad.OnClear();
    for (int digit : {3, 5}) {
      pad.OnDigit(digit);
    }
    // The point goes between the digits as on a real pad: 3, 5, point, 2 gives 35.2.
    pad.OnDecimalPoint();
    pad.OnDigit(2);
    pad.OnOk();
    return IDOK;
  });
  open.dialog.OnLogStartClicked();
  EXPECT_FLOAT_EQ(12.5f, seenStart);
  EXPECT_EQ(QStringLiteral("35.2"), open.Text(1141));
  open.prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  open.dialog.OnLogStartClicked();
  // A cancelled pad leaves the value from the first pad in place.
  EXPECT_EQ(QStringLiteral("35.2"), open.Text(1141));

  open.prompter.AnswerDialog([&](BtdDialog& d) {
    auto& pad = static_cast<CDlgNumPad&>(d);
    seenStart = pad.GetValue();
    // No clear is needed here: this pad starts at 0, not at the delay shown, so 4 and 0 make 40.
    pad.OnDigit(4);
    pad.OnDigit(0);
    pad.OnOk();  // clamps 40 to 15
    return IDOK;
  });
  open.dialog.OnSleepMinutesClicked();
  EXPECT_FLOAT_EQ(0.0f, seenStart);
  EXPECT_EQ(15, open.Slider()->value());
  EXPECT_EQ(QStringLiteral("15"), open.Text(1154));
  open.Ok();
  SystemCfg out = drive.Record();
  EXPECT_FLOAT_EQ(35.2f, out.GetLogStartSpeed());
  EXPECT_EQ(900u, out.GetSleepDelay());
}

TEST(Rk5200KRDialog, ChangedNameIsWrittenAsUtf16) {
  DriveDialogFixture drive;
  OpenDialog open(drive);
  open.dialog.Control<QLineEdit>(1065)->setText(QStringLiteral("Trip"));
  open.Ok();
  // A byte order mark, then two bytes for each character with the low byte first, and no
  // terminating zero.
  const std::vector<uint8_t> expected = {0xFF, 0xFE, 'T', 0, 'r', 0, 'i', 0, 'p', 0};
  EXPECT_EQ(expected, testing::ReadBytes(drive.DeviceName()));
}

TEST(Rk5200KRDialog, NameThatCannotBeWrittenKeepsTheDialogOpen) {
  DriveDialogFixture drive;
  OpenDialog open(drive);
  std::filesystem::remove(drive.DeviceName());
  // A file cannot be opened for writing where a folder has the same path, whatever rights the test
  // runs with.
  std::filesystem::create_directory(drive.DeviceName());  // a folder in the file's place
  open.dialog.Control<QLineEdit>(1065)->setText(QStringLiteral("Trip"));
  // No text is expected here; the message is checked below for the file name alone, so its wording
  // may change.
  open.prompter.AnswerMessage(IDOK);
  open.Ok();
  ASSERT_EQ(1u, open.prompter.messages.size());
  EXPECT_NE(std::u16string::npos, open.prompter.messages[0].text.find(u"DeviceName.txt"));
  // The failed name write must not end the dialog as accepted, so that the user can try again.
  EXPECT_NE(IDOK, open.dialog.result());
  testing::ExpectGoldenRecord(drive.SystemCfg(), "5200KR-ok.CFG");  // the record was written first
}

TEST(Rk5200KRDialog, FactoryResetWritesTheFactoryColumnAtOnce) {
  DriveDialogFixture drive;
  const std::vector<uint8_t> before = drive.Bytes();
  OpenDialog open(drive);
  // Answering No must leave the file equal to the copy taken before the dialog opened.
  open.FactoryReset(IDNO);
  EXPECT_EQ(before, drive.Bytes());

  open.FactoryReset(IDYES);
  SystemCfg out = drive.Record();
  // Intervals count tenths of a second, so 1 stands for ten fixes per second, shown below as
  // "10Hz".
  EXPECT_EQ(1, out.GetLogTimeInterval());
  EXPECT_EQ(1, out.GetGpsInterval());
  EXPECT_EQ(1, out.GetBtInterval());
  EXPECT_EQ(0, out.GetLogOverSpeed());
  EXPECT_EQ(0, out.GetLogDistance());
  EXPECT_EQ(0x80 | 0x40 | 0x0F, out.Bytes()[29]);  // SEN, GGA, GSA, GSV, RMC on, GLL and VTG off; bit 6 kept
  EXPECT_EQ(1, out.Bytes()[31]);
  EXPECT_FALSE(out.GetPowerSaving());
  EXPECT_TRUE(out.GetBluetooth());
  EXPECT_TRUE(out.GetBuzzer());
  EXPECT_EQ(0, out.GetTimeZone());
  EXPECT_EQ(600u, out.GetSleepDelay());
  EXPECT_EQ(out.ComputeCheckByte(), out.GetCheckByte());
  // Every byte outside the factory fields is as it was.
  for (size_t i : {0, 1, 2, 3, 5, 28, 30, 33, 36, 37, 38, 39, 40, 44, 60, 76, 84, 88, 92}) {
    EXPECT_EQ(before[i], out.Bytes()[i]) << "offset " << i;
  }
  // The dialog shows the reset record, each list once.
  EXPECT_EQ(QStringLiteral("10Hz"), open.List(1070)->currentText());
  // The lists are filled a second time after the reset, and stale entries would double the count
  // to 6.
  EXPECT_EQ(3, open.List(1070)->count());
  EXPECT_EQ(27, open.List(1146)->count());
  EXPECT_EQ(QStringLiteral("10"), open.Text(1154));
  EXPECT_EQ(QStringLiteral("+0"), open.List(1146)->currentText());
  // Cancel keeps what the reset wrote.
  const std::vector<uint8_t> reset = drive.Bytes();
  // Closing with Cancel must neither write the controls nor bring back the record from before the
  // reset.
  open.dialog.Control<QPushButton>(IDCANCEL)->click();
  EXPECT_EQ(IDCANCEL, open.dialog.result());
  EXPECT_EQ(reset, drive.Bytes());
}

TEST(Rk5200KRDialog, MissingRecordIsCreatedOnOk) {
  DriveDialogFixture drive("");
  OpenDialog open(drive);
  // With no record loaded, no rate is selected, so OK has nothing to put into the intervals and
  // they stay 0.
  EXPECT_EQ(-1, open.List(1070)->currentIndex());
  open.Ok();
  SystemCfg out = drive.Record();
  // The new file must have the full record length, as the offsets used in these tests reach up to
  // 92.
  ASSERT_EQ(96u, drive.Bytes().size());
  EXPECT_EQ(0, out.GetGpsInterval());
  EXPECT_EQ(300u, out.GetSleepDelay());  // the slider's lowest 5 minutes
}

}  // namespace
}  // namespace btd
