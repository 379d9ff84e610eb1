/*
 * Opens Dlg5200KRConfigTest on a fixture drive, works its controls by numeric id and checks the
 * control states and the record that is read back. Editor loads the drive's record when it is
 * constructed, so a test changes the record before that and queues pad answers before the action
 * that opens the pad. Edits stay in the dialog until Ok() writes them, except for the restore of
 * the defaults, which replaces the file at once. Intervals, speeds and distances are stored in
 * tenths, while the controls show whole units or decimals.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <map>
#include <vector>

#include "config/SystemCfg.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/TestPaths.h"
#include "platform/Prompter.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/drive/Dlg5200KRConfigTest.h"

namespace btd {
namespace {

using testing::DriveDialogFixture;

// The members are constructed before the constructor body runs, so the prompter is already in
// place when the dialog loads and initializes. It is declared before the dialog and therefore also
// outlives it.
struct Editor {
  explicit Editor(const DriveDialogFixture& drive) {
    dialog.SetDriveAndLoadConfig(drive.Root());
    dialog.EnsureInitialized();
  }
  QCheckBox* Box(int id) { return dialog.Control<QCheckBox>(id); }
  QComboBox* List(int id) { return dialog.Control<QComboBox>(id); }
  CMyExtSliderWnd* Slider(int id) { return dialog.Control<CMyExtSliderWnd>(id); }
  QString Text(int id) { return dialog.Control<QLabel>(id)->text(); }
  bool Enabled(int id) { return dialog.Control<QWidget>(id)->isEnabled(); }
  // A change made in code does not make QComboBox emit activated, which is meant for a user's
  // choice. The helper sets the position and then emits the signal, so that the dialog's coupling
  // rules run as they would after a real pick.
  void Choose(int id, int position) {
    List(id)->setCurrentIndex(position);
    emit List(id)->activated(position);
  }
  QStringList Entries(int id) {
    QStringList out;
    for (int i = 0; i < List(id)->count(); ++i) {
      out << List(id)->itemText(i);
    }
    return out;
  }
  void Ok() { dialog.Control<QPushButton>(IDOK)->click(); }

  testing::ScriptedPrompter prompter;
  Dlg5200KRConfigTest dialog;
};

// A pad answer that types the digits and presses OK.
std::function<int(BtdDialog&)> EditorType(std::vector<int> digits, float* start = nullptr) {
  // The digits are captured by value because the answer runs later, when the dialog opens the pad.
  // The start pointer must still be valid at that time. The cast is unchecked, so this answer may
  // be queued just for a number pad.
  return [digits, start](BtdDialog& d) {
    auto& pad = static_cast<CDlgNumPad&>(d);
    if (start) {
      *start = pad.GetValue();
    }
    // The start value has been read by now, so it is the one the dialog passed in and not the
    // cleared one.
    pad.OnClear();
    for (int digit : digits) {
      pad.OnDigit(digit);
    }
    pad.OnOk();
    return IDOK;
  };
}

TEST(FullSettingsEditor, OpensWithEveryFieldShown) {
  DriveDialogFixture drive;
  Editor e(drive);
  EXPECT_EQ(QStringLiteral("5200KR Series Configure"), e.dialog.windowTitle());
  // The record logs every 50 tenths, which is 5 seconds and not one of the fixed entries. An entry
  // "5" is therefore put before "Other.." and selected at position 3.
  EXPECT_EQ((QStringList{"1", "0.2", "0.1", "5", "Other.."}), e.Entries(1072));
  EXPECT_EQ(3, e.List(1072)->currentIndex());
  EXPECT_TRUE(e.Box(1089)->isChecked());
  EXPECT_EQ(QStringLiteral("30"), e.Text(1120));
  EXPECT_EQ(QStringLiteral("100"), e.Text(1123));
  EXPECT_EQ(QStringLiteral("5Hz"), e.List(1070)->currentText());
  EXPECT_EQ(-1, e.List(1071)->currentIndex());  // a Bluetooth interval of 7 has no entry
  EXPECT_TRUE(e.Box(1200)->isChecked());
  EXPECT_TRUE(e.Enabled(1200));
  // The label shows the stored 1200 seconds, while the slider ends at 900 and stands there.
  EXPECT_EQ(QStringLiteral("1200"), e.Text(1154));
  EXPECT_EQ(900, e.Slider(1145)->value());
  EXPECT_EQ(QStringLiteral("100"), e.Text(1184));
  EXPECT_EQ(QStringLiteral("40"), e.Text(1195));
  EXPECT_EQ(QStringLiteral("1.50"), e.Text(1198));
  EXPECT_EQ(QStringLiteral("80.5"), e.Text(1126));
  // The speed slider counts tenths of a km/h: 80.5 is position 805, and the range 0 to 3000 covers
  // 0 to 300.0.
  EXPECT_EQ(805, e.Slider(1099)->value());
  EXPECT_EQ(0, e.Slider(1099)->minimum());
  EXPECT_EQ(3000, e.Slider(1099)->maximum());
  EXPECT_EQ(QStringLiteral("15.0"), e.Text(1132));
  // The slider for this alarm time starts at 1, not at 0.
  EXPECT_EQ(1, e.Slider(1109)->minimum());
  EXPECT_FALSE(e.Box(1178)->isChecked());
  EXPECT_EQ(QStringLiteral("0.0"), e.Text(1134));
  EXPECT_EQ(QStringLiteral("0"), e.Text(1135));
  EXPECT_EQ(QStringLiteral("50.0"), e.Text(1138));
  EXPECT_EQ(QStringLiteral(" 75 % Memory Used"), e.Text(1136));
  EXPECT_EQ(QStringLiteral("FW Version:Ver2.1.0"), e.Text(1149));
  EXPECT_FALSE(e.dialog.Control<QPushButton>(1008)->isEnabled());
  EXPECT_TRUE(e.prompter.messages.empty());  // no web check runs
}

TEST(FullSettingsEditor, OpenThenOkWritesTheGoldenRecord) {
  DriveDialogFixture drive;
  // Read before the dialog opens, to prove at the end that OK leaves an unedited name file as it
  // was.
  const std::vector<uint8_t> name = testing::ReadBytes(drive.DeviceName());
  Editor e(drive);
  e.Ok();
  EXPECT_EQ(IDOK, e.dialog.result());
  testing::ExpectGoldenRecord(drive.SystemCfg(), "5200KR-editor-ok.CFG");
  SystemCfg out = drive.Record();
  EXPECT_EQ(900u, out.GetSleepDelay());  // the slider's end, not the 1200 s of the file
  EXPECT_EQ(50, out.GetLogTimeInterval());
  // The list has no entry for 7 and nothing is selected in it, yet the stored value survives OK.
  EXPECT_EQ(7, out.GetBtInterval());
  // Byte 31 holds the G sensor state, and its keep-log value is preserved here because sleep mode
  // is off.
  EXPECT_EQ(SystemCfg::kGSensorKeepLog, out.Bytes()[31]);
  EXPECT_EQ(name, testing::ReadBytes(drive.DeviceName()));
}

// Each row: an optional change of the fixture record, the action, and the controls' expected states.
struct RuleCase {
  // A null record function means that the fixture record is used as it is. A control that is in
  // neither the enabled nor the disabled list is not checked by that row, so a new rule needs its
  // ids added here.
  const char* name;
  std::function<void(SystemCfg&)> record;
  std::function<void(Editor&)> act;
  std::vector<int> enabled;
  std::vector<int> disabled;
  std::map<int, bool> checked;
};

TEST(FullSettingsEditor, EnableAndCouplingRules) {
  const std::vector<int> logChildren = {1089, 1119, 1122, 1121, 1124, 1148, 1140, 1141, 1142};
  // Takes the first list by value, so logChildren itself is not extended and can be shared by
  // several rows.
  auto with = [](std::vector<int> a, std::vector<int> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const RuleCase cases[] = {
      {"log enable cleared",
       nullptr,
       [](Editor& e) { e.Box(1143)->click(); },
       {},
       with(logChildren, {1072, 1120, 1123, 1200}),
       {{1143, false}}},
      {"log enable set again",
       nullptr,
       [](Editor& e) {
         // The first click clears the box and the second sets it again. The value fields come back
         // as well, because the condition boxes beside them are still checked.
         e.Box(1143)->click();
         e.Box(1143)->click();
       },
       with(logChildren, {1072, 1120, 1123, 1200}),
       {},
       {{1143, true}}},
      {"log enable with its boxes clear",
       [](SystemCfg& r) {
         // Zero in these three fields loads the condition boxes unchecked. Setting log enable
         // again then brings back the boxes, but the value fields 1072, 1120 and 1123 stay
         // disabled because their own condition is off.
         r.SetLogTimeInterval(0);
         r.SetLogOverSpeed(0);
         r.SetLogDistance(0);
       },
       [](Editor& e) {
         e.Box(1143)->click();
         e.Box(1143)->click();
       },
       logChildren,
       {1072, 1120, 1123},
       {{1089, false}, {1119, false}, {1122, false}}},
      {"time logging cleared", nullptr, [](Editor& e) { e.Box(1089)->click(); }, {}, {1072}, {{1089, false}}},
      {"log over and distance cleared",
       nullptr,
       [](Editor& e) {
         // Each condition box controls its own value field: 1119 goes with 1120, and 1122 with
         // 1123.
         e.Box(1119)->click();
         e.Box(1122)->click();
       },
       {},
       {1120, 1123},
       {}},
      {"g-mouse off", nullptr, [](Editor& e) { e.Box(1090)->click(); }, {}, {1032, 1081, 1082, 1088, 1083}, {}},
      {"g-mouse on",
       [](SystemCfg& r) { r.SetGMouseEnable(0); },
       [](Editor& e) { e.Box(1090)->click(); },
       {1032, 1081, 1082, 1088},
       {1083, 1084, 1085, 1086},
       {}},
      {"bluetooth off", nullptr, [](Editor& e) { e.Box(1095)->click(); }, {}, {1087, 1071, 1125}, {}},
      {"power saving off",
       nullptr,
       [](Editor& e) { e.Box(1094)->click(); },
       {},
       {1145, 1153, 1154, 1162, 1200, 1163, 1164},
       {{1098, true}}},
      {"power saving on clears the eco alarm",
       [](SystemCfg& r) { r.SetPowerSaving(0); },
       [](Editor& e) { e.Box(1094)->click(); },
       {1145, 1153, 1154, 1162, 1200},
       {1147, 1137, 1139, 1138, 1097, 1150, 1170, 1177, 1178, 1099, 1102, 1126, 1104},
       {{1098, false}, {1094, true}}},
      {"eco alarm off",
       nullptr,
       [](Editor& e) { e.Box(1098)->click(); },
       {1145},
       {1147, 1137, 1139, 1138, 1097, 1150, 1170, 1177, 1178, 1099, 1109, 1113},
       {{1094, true}}},
      {"eco alarm on clears power saving",
       [](SystemCfg& r) { r.SetEcoAlarm(0); },
       [](Editor& e) { e.Box(1098)->click(); },
       {1147, 1137, 1139, 1138, 1097, 1150, 1170, 1177, 1178, 1099, 1102, 1126, 1127, 1101, 1104, 1109, 1113},
       {1145, 1153, 1154, 1162, 1200, 1114, 1134, 1118},
       {{1094, false}, {1098, true}}},
      {"over-speed alarm cleared",
       nullptr,
       [](Editor& e) { e.Box(1150)->click(); },
       {1150},
       {1099, 1102, 1126, 1127, 1101, 1161, 1103, 1167, 1104},
       {{1150, false}}},
      {"deceleration alarm set",
       nullptr,
       [](Editor& e) { e.Box(1178)->click(); },
       {1114, 1116, 1134, 1135, 1115, 1189, 1117, 1192, 1118},
       {1187, 1188, 1190, 1191},
       {{1178, true}}},
      {"g sensor off", nullptr, [](Editor& e) { e.Box(1092)->click(); }, {}, {1200}, {}},
      {"sleep mode on",
       nullptr,
       [](Editor& e) {
         // setChecked does not emit clicked, so the rule is applied by a direct call after the box
         // has changed.
         e.Box(1097)->setChecked(true);
         e.dialog.ApplyKeepLogRule();
       },
       {},
       {1200},
       {}},
  };
  // Each row gets a new drive and a new editor, so no state passes from one rule to the next. The
  // trace puts the row's name into a failure message, and the id is added by the check itself.
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriveDialogFixture drive;
    // The change has to reach the file before the editor is constructed, because that is when the
    // record is loaded.
    if (c.record) {
      drive.ChangeRecord(c.record);
    }
    Editor e(drive);
    c.act(e);
    for (int id : c.enabled) {
      EXPECT_TRUE(e.Enabled(id)) << id;
    }
    for (int id : c.disabled) {
      EXPECT_FALSE(e.Enabled(id)) << id;
    }
    for (const auto& [id, state] : c.checked) {
      EXPECT_EQ(state, e.Box(id)->isChecked()) << id;
    }
  }
}

// Clearing an alarm box and setting it again does not bring the old 80.5 km/h back. The block
// falls to 0 when cleared and starts again from 1 when checked.
TEST(FullSettingsEditor, AlarmRuleResetsTheBlock) {
  DriveDialogFixture drive;
  Editor e(drive);
  // Clear and check the over-speed box: both sliders and labels go to 1, from a range starting at 1.
  e.Box(1150)->click();
  EXPECT_EQ(QStringLiteral("0"), e.Text(1126));
  // The lower end of the range moves with the box: 0 while it is cleared, so that the slider can
  // stand at 0, and 1 once it is checked.
  EXPECT_EQ(0, e.Slider(1099)->minimum());
  e.Box(1150)->click();
  EXPECT_EQ(QStringLiteral("1"), e.Text(1126));
  EXPECT_EQ(QStringLiteral("1"), e.Text(1127));
  EXPECT_EQ(1, e.Slider(1099)->minimum());
  EXPECT_EQ(1, e.Slider(1099)->value());
  EXPECT_EQ(1, e.Slider(1102)->value());
  EXPECT_EQ(900, e.Slider(1102)->maximum());
  // Clearing the under-speed and acceleration boxes: unchecked speed blocks store time 1, the others 0.
  e.Box(1170)->click();
  e.Box(1177)->click();
  e.Ok();
  SystemCfg out = drive.Record();
  // The stored speed is 1.0, as the label shows. Position 1 on a slider that counts tenths would
  // have meant 0.1.
  EXPECT_FLOAT_EQ(1.0f, out.GetOverSpeedAlarmSpeed());
  EXPECT_EQ(1u, out.GetOverSpeedAlarmTime());
  EXPECT_FLOAT_EQ(0.0f, out.GetUnderSpeedAlarmSpeed());
  EXPECT_EQ(1u, out.GetUnderSpeedAlarmTime());
  EXPECT_FLOAT_EQ(0.0f, out.GetRapidAccelAlarm());
  EXPECT_EQ(0u, out.GetRapidAccelTime());
  // The deceleration alarm was already off in the fixture and was not touched, and it is stored as
  // zeros like the cleared acceleration alarm.
  EXPECT_FLOAT_EQ(0.0f, out.GetRapidDecelAlarm());
  EXPECT_EQ(0u, out.GetRapidDecelTime());
}

// The GPS and Bluetooth rates move together, and the log interval may not be shorter than the GPS
// interval. All three are compared in tenths of a second, so 1 Hz is 10, 5 Hz is 2 and 10 Hz is 1.
TEST(FullSettingsEditor, RateListsFollowEachOther) {
  DriveDialogFixture drive;
  // Starts all three at 10, so that each later change can be traced to one choice.
  drive.ChangeRecord([](SystemCfg& r) {
    r.SetLogTimeInterval(10);
    r.SetGpsInterval(10);
    r.SetBtInterval(10);
  });
  Editor e(drive);
  ASSERT_EQ(0, e.List(1072)->currentIndex());
  e.Choose(1070, 2);  // 10 Hz while logging every 1 s: 10 is not smaller than 1
  EXPECT_EQ(0, e.List(1072)->currentIndex());
  EXPECT_EQ(2, e.List(1071)->currentIndex());
  // Goes back to 1 Hz first, otherwise the next step could not show that the log interval pulls
  // the rate up.
  e.Choose(1070, 0);
  e.Choose(1072, 2);  // every 0.1 s while at 1 Hz: the rate follows to 10 Hz
  EXPECT_EQ(QStringLiteral("10Hz"), e.List(1070)->currentText());
  e.Choose(1070, 0);  // 1 Hz with 0.1 s logging: the log interval is smaller and follows
  EXPECT_EQ(QStringLiteral("1"), e.List(1072)->currentText());
  // The coupling also works from the Bluetooth side. The log interval of 10 is longer than the new
  // 2 and stays.
  e.Choose(1071, 1);
  EXPECT_EQ(QStringLiteral("5Hz"), e.List(1070)->currentText());
  e.Ok();
  SystemCfg out = drive.Record();
  EXPECT_EQ(2, out.GetGpsInterval());
  EXPECT_EQ(2, out.GetBtInterval());  // the Bluetooth list is hidden but written
  EXPECT_EQ(10, out.GetLogTimeInterval());
}

TEST(FullSettingsEditor, OtherEntryAsksForSeconds) {
  DriveDialogFixture drive;
  Editor e(drive);
  const int other = e.List(1072)->count() - 1;
  // Queued before the choice, because the pad opens while Choose is still running.
  e.prompter.AnswerDialog(EditorType({3}));
  e.Choose(1072, other);
  // The typed value goes in before "Other..", which stays last, and the entry for the stored 5
  // seconds is kept.
  EXPECT_EQ((QStringList{"1", "0.2", "0.1", "5", "3", "Other.."}), e.Entries(1072));
  EXPECT_EQ(QStringLiteral("3"), e.List(1072)->currentText());
  EXPECT_EQ(QStringLiteral("5Hz"), e.List(1070)->currentText());  // "Other.." does not clear the rate
  e.Ok();
  SystemCfg out = drive.Record();
  // 3 seconds are stored as 30 tenths, and the GPS interval keeps its 2 because 30 is not shorter.
  EXPECT_EQ(30, out.GetLogTimeInterval());
  EXPECT_EQ(2, out.GetGpsInterval());

  DriveDialogFixture again;
  Editor cancelled(again);
  cancelled.prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  cancelled.Choose(1072, cancelled.List(1072)->count() - 1);
  EXPECT_EQ(5, cancelled.List(1072)->count());
  // A cancelled pad adds no entry and leaves "Other.." selected. It stands for no interval, so OK
  // stores 0 instead of the earlier 50.
  EXPECT_EQ(QStringLiteral("Other.."), cancelled.List(1072)->currentText());
  cancelled.Ok();
  EXPECT_EQ(0, again.Record().GetLogTimeInterval());
}

// The ECO start speed is the lower limit of the over-speed alarm. The rule is checked for each way
// in: dragging the slider, typing on the pad, and raising the ECO start itself.
TEST(FullSettingsEditor, OverSpeedNeverBelowTheEcoStart) {
  DriveDialogFixture drive;
  Editor e(drive);
  e.Slider(1099)->setValue(200);  // dragged to 20.0 km/h with the ECO start at 50.0
  EXPECT_EQ(500, e.Slider(1099)->value());
  EXPECT_EQ(QStringLiteral("50.0"), e.Text(1126));
  // 655 is above the limit of 500 and is therefore taken as it is.
  e.Slider(1099)->setValue(655);
  EXPECT_EQ(QStringLiteral("65.5"), e.Text(1126));

  float start = -1;
  e.prompter.AnswerDialog(EditorType({2, 0}, &start));  // 20 is below the ECO start: the pad clamps to 50
  e.dialog.OnValueLabelClicked(1126);
  // The pad opens with the value on the label, here the 65.5 left by the slider.
  EXPECT_FLOAT_EQ(65.5f, start);
  EXPECT_EQ(QStringLiteral("50.0"), e.Text(1126));
  EXPECT_EQ(500, e.Slider(1099)->value());

  // Raising the ECO start above the over-speed speed moves it along.
  e.prompter.AnswerDialog(EditorType({7, 0}));
  // The ECO start goes from 50 to 70 while the over-speed alarm stands at 50, so the alarm's label
  // and slider both move up to 70.
  e.dialog.OnValueLabelClicked(1138);
  EXPECT_EQ(QStringLiteral("70.0"), e.Text(1138));
  EXPECT_EQ(QStringLiteral("70.0"), e.Text(1126));
  EXPECT_EQ(700, e.Slider(1099)->value());

  e.prompter.AnswerDialog(EditorType({4}));  // acceleration time: 1 to 10
  e.dialog.OnValueLabelClicked(1133);
  EXPECT_EQ(QStringLiteral("4"), e.Text(1133));
  EXPECT_EQ(4, e.Slider(1111)->value());
  // Moving the slider writes its position into the label. Times are whole numbers, without the
  // scale of ten that the speeds have.
  e.Slider(1116)->setValue(7);
  EXPECT_EQ(QStringLiteral("7"), e.Text(1135));

  e.prompter.AnswerDialog(EditorType({9}));  // G threshold: 0.01 to 0.2
  e.dialog.OnValueLabelClicked(1198);
  // The typed 9 is above the upper limit, so the pad returns 0.2, shown with two decimals.
  EXPECT_EQ(QStringLiteral("0.20"), e.Text(1198));
  e.Ok();
  SystemCfg out = drive.Record();
  EXPECT_FLOAT_EQ(70.0f, out.GetOverSpeedAlarmSpeed());
  EXPECT_FLOAT_EQ(70.0f, out.GetEcoAlarmStartSpeed());
  EXPECT_EQ(4u, out.GetRapidAccelTime());
  EXPECT_EQ(51u, out.GetThresholdGRaw());  // 0.2 x 256, truncated
}

// With sleep mode on, the keep-log box is still checked but disabled, and OK then stores the plain
// value 1 in byte 31 instead of the keep-log value.
TEST(FullSettingsEditor, KeepLogIgnoredInSleepMode) {
  DriveDialogFixture drive;
  drive.ChangeRecord([](SystemCfg& r) { r.SetSleepMode(1); });
  Editor e(drive);
  EXPECT_TRUE(e.Box(1097)->isChecked());
  EXPECT_TRUE(e.Box(1200)->isChecked());
  EXPECT_FALSE(e.Enabled(1200));
  e.Ok();
  EXPECT_EQ(1, drive.Record().Bytes()[31]);
}

TEST(FullSettingsEditor, RestoreDefaultsCopiesTheDefaultFile) {
  BTD_REQUIRE_CMP();
  DriveDialogFixture drive;
  const std::filesystem::path defaults = testing::SourcePath("res/DevDefaultConfig/5200KR-Default.CFG");
  Editor e(drive);
  // The first attempt is declined in the confirmation, and the drive's file must not become the
  // default file.
  e.prompter.AnswerDialog([](BtdDialog&) { return IDCANCEL; });
  e.dialog.OnFactoryReset();
  EXPECT_FALSE(testing::CmpSame(defaults, drive.SystemCfg()));

  e.prompter.AnswerDialog([](BtdDialog& d) {
    // The class name tells which dialog was opened, so the reset cannot pass with some other
    // prompt in place of its confirmation.
    EXPECT_STREQ("btd::CDlgDoubleCinfirm", d.metaObject()->className());
    return IDOK;
  });
  e.dialog.OnFactoryReset();
  // The file already equals the defaults although OK has not been pressed.
  EXPECT_TRUE(testing::CmpSame(defaults, drive.SystemCfg()));
  // The dialog shows the restored record, each list once.
  SystemCfg restored = SystemCfg::FromBytes(testing::ReadBytes(defaults));
  EXPECT_EQ(restored.GetEcoAlarm(), e.Box(1098)->isChecked());
  EXPECT_EQ(restored.GetPowerSaving(), e.Box(1094)->isChecked());
  // The lists are filled again after the restore. Without clearing them first they would hold 6
  // and 54 entries.
  EXPECT_EQ(3, e.List(1070)->count());
  EXPECT_EQ(27, e.List(1146)->count());
  // The list runs from -12 to +14, so the position is the zone plus 12: zone 0 is at position 12.
  EXPECT_EQ(restored.GetTimeZone() + 12, e.List(1146)->currentIndex());
  // Cancel does not undo the restore, because the file was replaced earlier.
  e.dialog.Control<QPushButton>(IDCANCEL)->click();
  EXPECT_TRUE(testing::CmpSame(defaults, drive.SystemCfg()));
}

TEST(FullSettingsEditor, ReviewAllConfigOpensTheEditorOnTheDrive) {
  DriveDialogFixture drive;
  Editor e(drive);
  e.prompter.AnswerDialog([](BtdDialog& d) {
    auto& editor = static_cast<Dlg5200KRConfigTest&>(d);
    // The second editor shows the drive's own zone, which proves that it loaded the record before
    // it was shown.
    EXPECT_EQ(QStringLiteral("+8"), editor.Control<QComboBox>(1146)->currentText());
    return IDCANCEL;
  });
  e.dialog.OnReviewAllConfig();
  ASSERT_EQ(1u, e.prompter.dialogClasses.size());
  // The answer above casts without a check, so this line is what confirms the type of the dialog.
  EXPECT_EQ("btd::Dlg5200KRConfigTest", e.prompter.dialogClasses[0]);
}

}  // namespace
}  // namespace btd
