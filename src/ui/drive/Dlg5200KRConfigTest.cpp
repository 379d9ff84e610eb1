/*
 * Edits the whole configuration record of a drive logger: logging conditions, output formats,
 * power saving, alarms and thresholds. OnInitDialog copies the record into the controls, click
 * handlers keep dependent controls consistent, and OnOK copies everything back and writes the
 * record. The controls themselves hold the state in between, so number labels are parsed again on
 * OK. Power saving and the ECO alarm exclude each other, and their two handlers call one another
 * to enforce it. The last function opens this editor from the other drive dialogs.
 */
#include "ui/drive/Dlg5200KRConfigTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <climits>
#include <cmath>
#include <optional>

#include "base/Format.h"
#include "platform/Prompter.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/drive/DriveRateList.h"
#include "ui/drive/DriveSentenceBits.h"

namespace btd {

namespace {

// Logging and output.
constexpr int kLogEnable = 1143;
constexpr int kLogEveryTime = 1089;
constexpr int kTimeList = 1072;
constexpr int kTimeUnit = 1148;
constexpr int kLogEveryDistance = 1122;
constexpr int kKrTestDistance = 1123;
constexpr int kDistanceUnit = 1124;
constexpr int kKrTestLogOver = 1119;
constexpr int kOverSpeed = 1120;
constexpr int kOverSpeedUnit = 1121;
constexpr int kKrTestLogStartCaption = 1140;
constexpr int kKrTestLogStart = 1141;
constexpr int kKrTestLogStartUnit = 1142;
constexpr int kKrTestRateCaption = 1080;
constexpr int kKrTestRateList = 1070;
constexpr int kNmeaGroup = 1031;
constexpr int kNmeaFirst = 1074;  // 1074 to 1079: GLL, VTG, GGA, GSA, GSV, RMC
constexpr int kGMouseEnable = 1090;
constexpr int kGMouseGroup = 1032;
constexpr int kGMouseFirst = 1081;  // 1081 to 1086: GLL, VTG, GGA, GSA, GSV, RMC
constexpr int kGMouseSen = 1088;
constexpr int kBluetoothGroup = 1155;
constexpr int kKrTestBluetooth = 1095;
constexpr int kBtRateCaption = 1087;
constexpr int kBtRateList = 1071;
constexpr int kGpsStatus = 1125;
constexpr int kDgps = 1093;
constexpr int kKrTestGSensor = 1092;
constexpr int kKeepLog = 1200;
constexpr int kKrTestBuzzer = 1096;
constexpr int kKrTestSleepMode = 1097;
// ECO alarm.
constexpr int kEcoAlarm = 1098;
constexpr int kKrTestEcoGroup = 1147;
constexpr int kKrTestEcoStartCaption = 1137;
constexpr int kKrTestEcoStart = 1138;
constexpr int kKrTestEcoStartUnit = 1139;
// Thresholds.
constexpr int kThresholdDistance = 1184;
constexpr int kThresholdSpeed = 1195;
constexpr int kThresholdG = 1198;

// The index into this array is the alarm number used throughout: 0 over speed, 1 under speed, 2
// rapid acceleration, 3 rapid deceleration. The ranges below, the texts in BuildControls and the
// record fields in OnInitDialog and OnOK follow the same order, so a reordering must change all of
// them.
constexpr AlarmBlockIds kBlockIds[4] = {kOverSpeedAlarmIds, kUnderSpeedAlarmIds, kRapidAccelAlarmIds,
                                        kRapidDecelAlarmIds};
// The two speed alarms share one set of limits and the two rapid alarms another. The first number
// of a row is ten times its highest speed, 3000 for 300.0, because speed positions count tenths.
constexpr AlarmBlockRanges kBlockRanges[4] = {
    {3000, 900, false, false, 0.0f, 300.0f, 1.0f, 900.0f, true, 1},
    {3000, 900, false, false, 0.0f, 300.0f, 1.0f, 900.0f, true, 1},
    {1000, 10, true, false, 1.0f, 100.0f, 1.0f, 10.0f, true, 0},
    {1000, 10, true, false, 1.0f, 100.0f, 1.0f, 10.0f, true, 0},
};

QString Number(const char16_t* format, double value) { return Qs(FormatWide(format, value)); }
QString KrTestWhole(long long value) { return Qs(FormatWide(u"%lld", value)); }

// The list's sorted insertion: before the first entry whose text sorts after the new one, ignoring
// letter case.
int SortedPosition(const QComboBox* list, const QString& text) {
  // The scan stops at the first larger text and does not need the list to be sorted. With "1",
  // "0.2", "0.1" in the list, "5" passes all three and goes to the end at 3, while "0" goes before
  // "1" at 0. An equal text goes after the existing one.
  for (int i = 0; i < list->count(); ++i) {
    if (QString::compare(list->itemText(i), text, Qt::CaseInsensitive) > 0) {
      return i;
    }
  }
  return list->count();
}

// The list's selected value; the value the list reports for no selection (-1) otherwise.
int ValueOrNone(const QComboBox* list) {
  // A missing list and an empty selection both give -1, which is below the interval of every
  // entry; callers that compare values check for a selection where that matters.
  return list && list->currentIndex() >= 0 ? list->itemData(list->currentIndex()).toInt() : -1;
}

// A whole-number label as the unsigned field takes it; a text without such a form becomes a value that
// no range check lets through.
uint32_t Unsigned(long long value) {
  // Both -1 and 4294967296 become 4294967295, while 1000 passes unchanged. A plain cast would turn
  // 4294967296 into 0, which looks like a valid setting.
  return value < 0 || value > static_cast<long long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

Dlg5200KRConfigTest::Dlg5200KRConfigTest(QWidget* parent) : DriveConfigDialog(parent), sleep_(*this, kSleepSeconds) {
  setObjectName(QStringLiteral("c588"));
  setWindowTitle(QStringLiteral("5200KR Series Configure"));
  for (int i = 0; i < 4; ++i) {
    // The blocks must exist before BuildControls runs, since it dereferences each of them to
    // create their controls.
    alarms_[static_cast<size_t>(i)] = std::make_unique<DriveAlarmBlock>(*this, kBlockIds[i], kBlockRanges[i]);
  }
  // The floor is handed over as a function and not as a number, so the over-speed block sees the
  // ECO start speed shown at the time it asks.
  alarms_[0]->SetSpeedFloor([this] { return LabelNumber(kKrTestEcoStart); });
  BuildControls();
}

Dlg5200KRConfigTest::~Dlg5200KRConfigTest() = default;

void Dlg5200KRConfigTest::BuildControls() {
  auto check = [this](int id, const char* text, QRect dlu, void (Dlg5200KRConfigTest::*rule)()) {
    QCheckBox* box = MakeCheckBox(id, QString::fromLatin1(text), dlu);
    // A null rule means that the box has no influence on other controls. Qt emits clicked for the
    // user's clicks but not for setChecked, so code that ticks a box must call the matching rule
    // itself, as OnInitDialog, OnPowerSaving and OnEcoAlarm do.
    if (rule) {
      connect(box, &QCheckBox::clicked, this, [this, rule] { (this->*rule)(); });
    }
    return box;
  };
  auto value = [this](int id, QRect dlu) {
    ClickLabel* label = MakeValueLabel(id, QString(), dlu);
    connect(label, &ClickLabel::clicked, this, [this, id] { OnValueLabelClicked(id); });
    return label;
  };
  auto list = [this](int id, QRect dlu, void (Dlg5200KRConfigTest::*rule)()) {
    QComboBox* combo = MakeList(id, dlu);
    // Qt emits activated for a choice by the user and not for setCurrentIndex. The rate, Bluetooth
    // rate and time handlers can therefore move each other's lists without setting off a chain of
    // calls.
    connect(combo, &QComboBox::activated, this, [this, rule] { (this->*rule)(); });
    return combo;
  };

  // Left column: logging.
  MakeGroupBox(1156, QStringLiteral("Log"), QRect(6, 4, 200, 112));
  check(kLogEnable, "Log Enable", QRect(12, 14, 80, 10), &Dlg5200KRConfigTest::OnLogEnable);
  MakeGroupBox(1157, QStringLiteral("Conditions"), QRect(10, 26, 192, 86));
  check(kLogEveryTime, "Log every", QRect(16, 38, 56, 10), &Dlg5200KRConfigTest::OnLogEveryTime);
  list(kTimeList, QRect(74, 36, 50, 13), &Dlg5200KRConfigTest::OnTimeListChanged);
  MakeLabel(kTimeUnit, QStringLiteral("secs"), QRect(128, 38, 30, 10));
  check(kLogEveryDistance, "Log every", QRect(16, 54, 56, 10), &Dlg5200KRConfigTest::OnLogEveryDistance);
  value(kKrTestDistance, QRect(74, 53, 40, 11));
  MakeLabel(kDistanceUnit, QStringLiteral("meter"), QRect(118, 55, 30, 10));
  check(kKrTestLogOver, "Log over", QRect(16, 70, 56, 10), &Dlg5200KRConfigTest::OnLogOver);
  value(kOverSpeed, QRect(74, 69, 40, 11));
  MakeLabel(kOverSpeedUnit, QStringLiteral("km/h"), QRect(118, 71, 30, 10));
  MakeLabel(kKrTestLogStartCaption, QStringLiteral("Log Start At"), QRect(16, 86, 56, 10));
  value(kKrTestLogStart, QRect(74, 85, 40, 11));
  MakeLabel(kKrTestLogStartUnit, QStringLiteral("km/h"), QRect(118, 87, 30, 10));
  // The logging conditions start disabled; OnInitDialog enables the right ones through OnLogEnable
  // once the record is shown.
  for (int id : {kLogEveryTime, kTimeList, kTimeUnit, kLogEveryDistance, kKrTestDistance, kDistanceUnit, kKrTestLogOver,
                 kOverSpeed, kOverSpeedUnit, kKrTestLogStartCaption, kKrTestLogStart, kKrTestLogStartUnit}) {
    EnableControl(id, false);
  }

  MakeLabel(kKrTestRateCaption, QStringLiteral("GPS Update Ferq : "), QRect(12, 122, 70, 10));
  list(kKrTestRateList, QRect(84, 120, 50, 13), &Dlg5200KRConfigTest::OnRateListChanged);

  MakeGroupBox(kNmeaGroup, QStringLiteral("NMEA FORMAT"), QRect(6, 138, 200, 26))->hide();
  for (int i = 0; i < 6; ++i) {
    // The hidden sentence boxes are still filled by OnInitDialog and read by OnOK, so they carry
    // the record's NMEA flags through an edit. Removing them would make OnOK lose those flags.
    check(kNmeaFirst + i, kDriveSentenceBits[i].name, QRect(12 + 32 * i, 150, 30, 10), nullptr)->hide();
  }
  check(kGMouseEnable, "G Mouse Enable", QRect(12, 140, 80, 10), &Dlg5200KRConfigTest::OnGMouseEnable)->hide();
  MakeGroupBox(kGMouseGroup, QStringLiteral("G Mouse Output Format"), QRect(6, 138, 200, 40))->setEnabled(false);
  for (int i = 0; i < 6; ++i) {
    check(kGMouseFirst + i, kDriveSentenceBits[i].name, QRect(12 + 32 * i, 150, 30, 10), nullptr)->setEnabled(false);
  }
  check(kGMouseSen, "SEN", QRect(12, 162, 30, 10), nullptr)->setEnabled(false);

  MakeGroupBox(kBluetoothGroup, QStringLiteral("Bluetooth transmission"), QRect(6, 182, 200, 30))->setEnabled(false);
  check(kKrTestBluetooth, "Bluetooth", QRect(12, 194, 56, 10), &Dlg5200KRConfigTest::OnBluetooth);
  MakeLabel(kBtRateCaption, QStringLiteral("Bluetooth Ferq. : "), QRect(70, 196, 60, 10))->hide();
  list(kBtRateList, QRect(132, 194, 50, 13), &Dlg5200KRConfigTest::OnBtRateListChanged)->hide();
  check(kGpsStatus, "GPS Status", QRect(12, 218, 60, 10), nullptr)->setEnabled(false);
  check(kDgps, "DGPS", QRect(76, 218, 40, 10), nullptr);
  check(kKrTestGSensor, "G Sensor", QRect(12, 232, 50, 10), &Dlg5200KRConfigTest::ApplyKeepLogRule);
  check(kKeepLog, " keep log", QRect(64, 232, 50, 10), nullptr)->setEnabled(false);
  check(kKrTestBuzzer, "Buzzer", QRect(120, 232, 40, 10), nullptr);

  MakeGroupBox(1158, QString(), QRect(6, 246, 200, 50));
  sleep_.Build(QPoint(12, 252), QStringLiteral("Power Saving"), QStringLiteral("Secs"), QStringLiteral("Time"));
  // Clicks go to OnPowerSaving, which runs the sleep group's own handler and adds the rules that
  // reach beyond the group: the ECO alarm and the keep-log box.
  connect(Control<QCheckBox>(DriveSleepGroup::kCheckBox), &QCheckBox::clicked, this, [this] { OnPowerSaving(); });
  for (int id : {DriveSleepGroup::kSlider, DriveSleepGroup::kCaption, DriveSleepGroup::kValueLabel,
                 DriveSleepGroup::kUnit, DriveSleepGroup::kScaleLow, DriveSleepGroup::kScaleHigh}) {
    EnableControl(id, false);
  }
  check(kKrTestSleepMode, "Sleep Mode", QRect(120, 252, 60, 10), &Dlg5200KRConfigTest::ApplyKeepLogRule)
      ->setEnabled(false);
  MakeLabel(drive_ids::kTimeZoneCaption, QStringLiteral("Time Zone"), QRect(12, 304, 40, 10));
  MakeList(drive_ids::kTimeZoneList, QRect(56, 302, 40, 13));

  // Right column: the ECO alarm.
  MakeGroupBox(kKrTestEcoGroup, QStringLiteral("ECO Alarm"), QRect(212, 4, 162, 300))->setEnabled(false);
  check(kEcoAlarm, "ECO Alarm", QRect(218, 14, 60, 10), &Dlg5200KRConfigTest::OnEcoAlarm);
  MakeLabel(kKrTestEcoStartCaption, QStringLiteral("Alarm Start At"), QRect(272, 15, 50, 10))->setEnabled(false);
  value(kKrTestEcoStart, QRect(320, 13, 26, 11))->setEnabled(false);
  MakeLabel(kKrTestEcoStartUnit, QStringLiteral("km/h"), QRect(348, 15, 22, 10))->setEnabled(false);
  const char* checkTexts[4] = {"Over Speed", "Under Speed", "Rapid Acceleration", "Rapid Deceleration"};
  const char* groupTitles[4] = {"Over Speed Alarm", "Under Speed Alarm", "Rapid Acceleration Alarm",
                                "Rapid Deceleration Speed Alarm"};
  const QString scales[4][4] = {
      {"0", "300", "0", "900"}, {"0", "300", "0", "900"}, {"0", "100", "0", "10"}, {"0", "100", "0", "10"}};
  for (int i = 0; i < 4; ++i) {
    DriveAlarmBlock& block = *alarms_[static_cast<size_t>(i)];
    // The blocks are stacked 68 dialog units apart, so their tops lie at 28, 96, 164 and 232.
    block.Build(QPoint(218, 28 + 68 * i), QString::fromLatin1(checkTexts[i]), QString::fromLatin1(groupTitles[i]),
                scales[i]);
    connect(Control<QCheckBox>(kBlockIds[i].check), &QCheckBox::clicked, this, [this, i] { OnAlarmCheck(i); });
    for (int id : {kBlockIds[i].check, kBlockIds[i].group, kBlockIds[i].speedSlider, kBlockIds[i].speedLabel,
                   kBlockIds[i].timeSlider, kBlockIds[i].timeLabel, kBlockIds[i].speedCaption, kBlockIds[i].speedUnit,
                   kBlockIds[i].timeCaption, kBlockIds[i].timeUnit}) {
      EnableControl(id, false);
    }
    for (int id : kBlockIds[i].scale) {
      EnableControl(id, false);
    }
  }

  // Bottom: thresholds, versions, memory, buttons.
  const struct {
    int caption, label, unit;
    const char *captionText, *unitText;
  } thresholds[3] = {{1181, kThresholdDistance, 1193, "Distance", "m"},
                     {1194, kThresholdSpeed, 1196, "Speed", "km/h"},
                     {1197, kThresholdG, 1199, "G-Sensor", "G"}};
  for (int i = 0; i < 3; ++i) {
    MakeLabel(thresholds[i].caption, QString::fromLatin1(thresholds[i].captionText), QRect(12 + 120 * i, 322, 36, 10));
    // These labels use the shared click handler; a new one also needs a row in the table of
    // OnValueLabelClicked, or a click on it does nothing.
    value(thresholds[i].label, QRect(50 + 120 * i, 320, 40, 11));
    MakeLabel(thresholds[i].unit, QString::fromLatin1(thresholds[i].unitText), QRect(94 + 120 * i, 322, 20, 10));
  }
  MakeGroupBox(1159, QString(), QRect(6, 336, 200, 52));
  MakeVersionLabels(QPoint(12, 342), 190);
  MakeMemoryDisplay(QStringLiteral("Log Memory"), QRect(212, 336, 162, 36));
  for (int id : {drive_ids::kMemoryGroup, drive_ids::kMemoryLabel, drive_ids::kProgressBar}) {
    EnableControl(id, false);
  }

  QPushButton* reset = MakeFactoryResetButton(QRect(6, 394, 70, 14));
  reset->setEnabled(false);  // the button stays off; the restore is reached only through its handler
  connect(reset, &QPushButton::clicked, this, [this] { OnFactoryReset(); });
  MakeStandardButtons(QRect(268, 394, 50, 14), QRect(324, 394, 50, 14));
  setFixedSize(Dlu(0, 0, 380, 414).size());
}

void Dlg5200KRConfigTest::FillTimeList() {
  auto* list = Control<QComboBox>(kTimeList);
  list->clear();
  // The last argument is the interval in tenths of a second, the unit of the record: "1" carries
  // 10 and "0.2" carries 2. The rate handlers copy selections by position, so the order of these
  // entries matters.
  InsertEntry(list, 0, QStringLiteral("1"), 10);
  InsertEntry(list, 1, QStringLiteral("0.2"), 2);
  InsertEntry(list, 2, QStringLiteral("0.1"), 1);
  const int32_t interval = Record().GetLogTimeInterval();
  // An interval of 0 means that logging by time is off, so the box is cleared instead of showing a
  // zero entry.
  if (interval == 0) {
    list->setEnabled(false);
    SetChecked(kLogEveryTime, false);
  } else {
    if (interval == 1 || interval == 2 || interval == 10) {
      list->setCurrentIndex(interval == 1 ? 2 : interval == 2 ? 1 : 0);
    } else {
      // Any other interval gets an entry of its own that keeps the exact value as its data. 50
      // appears as "5" and lands at index 3; 25 appears as "2" because the division drops the
      // rest, yet still carries 25, so OK stores it unchanged.
      const QString text = KrTestWhole(interval / 10);
      const int at = SortedPosition(list, text);
      InsertEntry(list, at, text, interval);
      list->setCurrentIndex(at);
    }
    SetChecked(kLogEveryTime, true);
  }
  const QString other = QStringLiteral("Other..");
  const int selected = list->currentIndex();
  // Letters sort after digits, so "Other.." ends up last. OnTimeListChanged relies on that to
  // recognise it by position.
  const int at = SortedPosition(list, other);
  InsertEntry(list, at, other, 0);
  // The selection was read before the insertion, and an entry at or behind the new one has moved
  // down by one. Without a selection the index is -1 and nothing is set.
  if (selected >= at) {
    list->setCurrentIndex(selected + 1);
  }
}

void Dlg5200KRConfigTest::OnInitDialog() {
  const SystemCfg& r = Record();
  LoadVersions();
  FillTimeList();

  // Speed and distance are stored in tenths, and 0 means that the condition is off. A stored 1200
  // shows as 120; a condition that is off shows a starting value of 5 or 10 in its disabled label.
  const bool over = r.GetLogOverSpeed() != 0;
  SetChecked(kKrTestLogOver, over);
  EnableControl(kOverSpeed, over);
  SetControlText(kOverSpeed, over ? KrTestWhole(r.GetLogOverSpeed() / 10) : QStringLiteral("5"));
  const bool distance = r.GetLogDistance() != 0;
  SetChecked(kLogEveryDistance, distance);
  EnableControl(kKrTestDistance, distance);
  SetControlText(kKrTestDistance, distance ? KrTestWhole(r.GetLogDistance() / 10) : QStringLiteral("10"));

  FillRateList(Control<QComboBox>(kKrTestRateList), r.GetGpsInterval());

  for (int i = 0; i < 6; ++i) {
    SetChecked(kNmeaFirst + i, r.GetNmeaOutput(kDriveSentenceBits[i].nmea) == 1);
    SetChecked(kGMouseFirst + i, r.GetGMouseOutput(kDriveSentenceBits[i].gMouse) == 1);
  }
  SetChecked(kGMouseEnable, r.GetGMouseEnable());
  SetChecked(kGMouseSen, r.GetGMouseOutput(GMouseOutputBit::SEN) == 1);
  for (int id : {kGMouseGroup, kGMouseFirst, kGMouseFirst + 1, kGMouseSen}) {
    EnableControl(id, r.GetGMouseEnable());
  }

  SetChecked(kKrTestBluetooth, r.GetBluetooth());
  for (int id : {kGpsStatus, kBtRateCaption, kBtRateList}) {
    EnableControl(id, r.GetBluetooth());
  }
  SetChecked(kGpsStatus, r.GetGpsStatus());

  SetChecked(kLogEnable, r.GetLogEnable());
  // This has to follow the filling of the time, speed and distance boxes, because it reads them to
  // decide which value fields are usable. The G-sensor and power-saving boxes are not filled yet,
  // so its result for the keep-log box is replaced further down.
  OnLogEnable();

  FillRateList(Control<QComboBox>(kBtRateList), r.GetBtInterval());

  SetChecked(kDgps, r.GetDgps());
  SetChecked(kKrTestGSensor, r.GetGSensor());
  sleep_.Fill(r);

  SetControlText(kThresholdDistance, KrTestWhole(r.GetThresholdDistance()));
  SetControlText(kThresholdSpeed, KrTestWhole(r.GetThresholdSpeed()));
  SetControlText(kThresholdG, Number(u"%.2f", static_cast<double>(r.GetThresholdG())));

  SetChecked(kKeepLog, r.GetGSensorKeepLog());
  // These are the conditions of ApplyKeepLogRule taken from the record, since the Sleep Mode box
  // is filled only afterwards.
  EnableControl(kKeepLog, r.GetLogEnable() && r.GetGSensor() && r.GetPowerSaving() && !r.GetSleepMode());

  SetChecked(kKrTestBuzzer, r.GetBuzzer());
  // Sleep Mode belongs to the ECO alarm, so its flag shows as ticked only while that alarm is on
  // too.
  SetChecked(kKrTestSleepMode, r.GetEcoAlarm() && r.GetSleepMode());

  const bool eco = r.GetEcoAlarm();
  alarms_[0]->Fill(r.GetOverSpeedAlarmSpeed(), r.GetOverSpeedAlarmTime(), eco);
  alarms_[1]->Fill(r.GetUnderSpeedAlarmSpeed(), r.GetUnderSpeedAlarmTime(), eco);
  SetChecked(kEcoAlarm, eco);
  alarms_[2]->Fill(r.GetRapidAccelAlarm(), r.GetRapidAccelTime(), eco);
  alarms_[3]->Fill(r.GetRapidDecelAlarm(), r.GetRapidDecelTime(), eco);

  SetControlText(kKrTestEcoStart, Number(u"%.1f", static_cast<double>(r.GetEcoAlarmStartSpeed())));
  EnableControl(kKrTestEcoStart, eco);
  SetControlText(kKrTestLogStart, Number(u"%.1f", static_cast<double>(r.GetLogStartSpeed())));

  ShowMemory(u"%3.0f %% Memory Used");
  FillTimeZoneList();
}

void Dlg5200KRConfigTest::OnLogEnable() {
  const bool on = IsChecked(kLogEnable);
  for (int id : {kLogEveryTime, kKrTestLogOver, kLogEveryDistance, kOverSpeedUnit, kDistanceUnit, kTimeUnit,
                 kKrTestLogStartCaption, kKrTestLogStart, kKrTestLogStartUnit}) {
    EnableControl(id, on);
  }
  // A value field needs both the master box and its own condition box. With logging on and "Log
  // over" clear, the "Log over" box can be clicked but its speed cannot.
  EnableControl(kTimeList, on && IsChecked(kLogEveryTime));
  EnableControl(kOverSpeed, on && IsChecked(kKrTestLogOver));
  EnableControl(kKrTestDistance, on && IsChecked(kLogEveryDistance));
  ApplyKeepLogRule();
}

void Dlg5200KRConfigTest::OnLogEveryTime() {
  const bool on = IsChecked(kLogEveryTime);
  auto* list = Control<QComboBox>(kTimeList);
  list->setEnabled(on);
  // Turning the condition on selects the first entry so that there is an interval to store.
  // Turning it off clears the selection, which also tells OnRateListChanged to leave this list
  // alone.
  list->setCurrentIndex(on ? 0 : -1);
}

void Dlg5200KRConfigTest::OnLogOver() { EnableControl(kOverSpeed, IsChecked(kKrTestLogOver)); }

void Dlg5200KRConfigTest::OnLogEveryDistance() { EnableControl(kKrTestDistance, IsChecked(kLogEveryDistance)); }

void Dlg5200KRConfigTest::OnGMouseEnable() {
  const bool on = IsChecked(kGMouseEnable);
  for (int id : {kGMouseGroup, kGMouseFirst, kGMouseFirst + 1, kGMouseSen}) {
    EnableControl(id, on);
  }
}

void Dlg5200KRConfigTest::OnBluetooth() {
  const bool on = IsChecked(kKrTestBluetooth);
  for (int id : {kBtRateCaption, kBtRateList, kGpsStatus}) {
    EnableControl(id, on);
  }
}

void Dlg5200KRConfigTest::OnPowerSaving() {
  sleep_.OnSleepAfterClicked();
  // Power saving switches the ECO alarm off. The box is cleared before OnEcoAlarm runs, so that
  // handler sees it off and does not call back here; with the order reversed, the two would keep
  // calling each other.
  if (IsChecked(DriveSleepGroup::kCheckBox)) {
    SetChecked(kEcoAlarm, false);
    OnEcoAlarm();
  }
  ApplyKeepLogRule();
}

void Dlg5200KRConfigTest::OnEcoAlarm() {
  const bool on = IsChecked(kEcoAlarm);
  for (int id : {kKrTestEcoGroup, kKrTestEcoStartCaption, kKrTestEcoStartUnit, kKrTestEcoStart, kKrTestSleepMode}) {
    EnableControl(id, on);
  }
  // The master box governs the four alarm check boxes here; the sliders and labels behind them are
  // settled by OnAlarmCheck at the end.
  for (auto& block : alarms_) {
    block->EnableCheck(on);
  }
  // The reverse exclusion: the power-saving box is cleared first, so OnPowerSaving skips its ECO
  // branch and only updates the sleep controls and the keep-log rule.
  if (on) {
    SetChecked(DriveSleepGroup::kCheckBox, false);
    OnPowerSaving();
  }
  for (int i = 0; i < 4; ++i) {
    OnAlarmCheck(i);
  }
}

// The block is told the ECO state as well, since its own box alone does not decide whether the
// alarm is in use.
void Dlg5200KRConfigTest::OnAlarmCheck(int block) { Alarm(block).OnCheckClicked(IsChecked(kEcoAlarm)); }

void Dlg5200KRConfigTest::ApplyKeepLogRule() {
  // Keeping the log needs logging, the G sensor and power saving on, and Sleep Mode off. This
  // changes whether the box can be clicked and leaves its tick as it is, so a handler that changes
  // one of the four inputs has to end up here.
  EnableControl(kKeepLog, IsChecked(kLogEnable) && IsChecked(kKrTestGSensor) && IsChecked(DriveSleepGroup::kCheckBox) &&
                              !IsChecked(kKrTestSleepMode));
}

void Dlg5200KRConfigTest::OnRateListChanged() {
  auto* rate = Control<QComboBox>(kKrTestRateList);
  auto* time = Control<QComboBox>(kTimeList);
  const int position = rate->currentIndex();
  // Points cannot usefully be logged more often than positions arrive. If the time entry carries 1
  // and the new rate carries 10, the time list moves to the rate's position; a time entry of 50
  // stays. A list without a selection is left alone.
  if (time->currentIndex() >= 0 && ValueOrNone(time) < ValueOrNone(rate)) {
    time->setCurrentIndex(position);
  }
  // Both rate lists are filled by the same function and are kept at the same position, whichever
  // of the two the user changes.
  Control<QComboBox>(kBtRateList)->setCurrentIndex(position);
}

void Dlg5200KRConfigTest::OnBtRateListChanged() {
  Control<QComboBox>(kKrTestRateList)->setCurrentIndex(Control<QComboBox>(kBtRateList)->currentIndex());
}

void Dlg5200KRConfigTest::OnTimeListChanged() {
  auto* time = Control<QComboBox>(kTimeList);
  auto* rate = Control<QComboBox>(kKrTestRateList);
  const int position = time->currentIndex();
  // "Other.." is the last entry, and entries added below go in front of it, so this test keeps
  // working after several additions.
  const bool other = position == time->count() - 1;
  // "Other.." carries no interval, and the rate list has only its three rates: neither may clear the
  // GPS rate, which OK would then silently keep.
  if (!other && position > 0 && position < rate->count() && ValueOrNone(time) < ValueOrNone(rate)) {
    // The opposite direction of OnRateListChanged: choosing "0.1", which carries 1 at position 2,
    // moves a rate that carries 10 to position 2 as well.
    rate->setCurrentIndex(position);
  }
  if (!other) {
    return;
  }
  std::optional<float> seconds = AskNumber(0.0f, false, 0.0f, 999.0f);
  if (!seconds) {
    return;
  }
  // The answer is in whole seconds while entries carry tenths, so 45 becomes the text "45" with
  // the value 450.
  const auto v = static_cast<int>(std::trunc(*seconds));
  // The new entry takes the place of "Other..", which moves down and stays last; the selection is
  // then put on the new entry.
  InsertEntry(time, position, KrTestWhole(v), v * 10);
  time->setCurrentIndex(position);
}

void Dlg5200KRConfigTest::OnValueLabelClicked(int id) {
  struct Pad {
    int label;
    bool decimal;
    float minimum, maximum;
    const char16_t* format;
    bool whole;  // the start is the label's whole number
  };
  static constexpr Pad kPads[] = {
      {kKrTestLogStart, true, 0.0f, 999.9f, u"%.1f", false},
      {kKrTestEcoStart, true, 0.0f, 999.0f, u"%.1f", false},
      {kOverSpeed, false, 0.0f, 999.0f, u"%.0f", false},
      {kKrTestDistance, false, 0.0f, 9999.0f, u"%.0f", false},
      {kThresholdDistance, false, 0.0f, 1000.0f, u"%.0f", true},
      {kThresholdSpeed, false, 0.0f, 1000.0f, u"%.0f", true},
      {kThresholdG, true, 0.01f, 0.2f, u"%.2f", false},
  };
  // The sleep group and the alarm blocks run their own prompts, so their labels are sorted out
  // before the table is searched. An id found nowhere changes nothing.
  if (id == DriveSleepGroup::kValueLabel) {
    sleep_.OnValueLabelClicked();
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (id == kBlockIds[i].speedLabel) {
      alarms_[static_cast<size_t>(i)]->OnSpeedLabelClicked();
      return;
    }
    if (id == kBlockIds[i].timeLabel) {
      alarms_[static_cast<size_t>(i)]->OnTimeLabelClicked();
      return;
    }
  }
  for (const Pad& pad : kPads) {
    if (pad.label != id) {
      continue;
    }
    // Which parser supplies the starting value depends on the row: the distance and speed
    // thresholds are read as whole numbers, the other labels as decimals.
    const double start = pad.whole ? static_cast<double>(LabelWholeNumber(id)) : LabelNumber(id);
    std::optional<float> value = AskNumber(static_cast<float>(start), pad.decimal, pad.minimum, pad.maximum);
    if (!value) {
      return;
    }
    const QString text = Number(pad.format, static_cast<double>(*value));
    SetControlText(id, text);
    // The over-speed alarm may not lie below the speed at which alarms start. The slider counts
    // tenths: a new start of 85.5 gives 855, so a slider at 800 is raised to 85.5, while one at
    // 900 stays.
    if (id == kKrTestEcoStart && static_cast<double>(*value) * 10.0 > alarms_[0]->SpeedPosition()) {
      alarms_[0]->SetSpeed(*value, text);
    }
    return;
  }
}

void Dlg5200KRConfigTest::OnOK() {
  SystemCfg& r = Record();
  // A list without a selection leaves the record's interval as it was read.
  if (std::optional<int32_t> rate = SelectedRate(Control<QComboBox>(kKrTestRateList))) {
    r.SetGpsInterval(*rate);
  }
  if (std::optional<int32_t> rate = SelectedRate(Control<QComboBox>(kBtRateList))) {
    r.SetBtInterval(*rate);
  }
  // A cleared box stores 0, the value FillTimeList reads as off. With the box ticked, the selected
  // entry's tenths are stored, and without a selection the old interval remains.
  if (!IsChecked(kLogEveryTime)) {
    r.SetLogTimeInterval(0);
  } else if (std::optional<int> interval = SelectedValue(Control<QComboBox>(kTimeList))) {
    r.SetLogTimeInterval(*interval);
  }
  // This reverses the scaling of OnInitDialog: a label of 120 is stored as 1200, and a cleared box
  // stores 0 whatever its disabled label shows.
  r.SetLogOverSpeed(IsChecked(kKrTestLogOver) ? static_cast<int32_t>(LabelWholeNumber(kOverSpeed) * 10) : 0);
  r.SetLogDistance(IsChecked(kLogEveryDistance) ? static_cast<int32_t>(LabelWholeNumber(kKrTestDistance) * 10) : 0);
  for (int i = 0; i < 6; ++i) {
    r.SetNmeaOutput(kDriveSentenceBits[i].nmea, IsChecked(kNmeaFirst + i) ? 1 : 0);
  }
  r.SetGMouseOutput(GMouseOutputBit::SEN, IsChecked(kGMouseSen) ? 1 : 0);
  for (int i = 0; i < 6; ++i) {
    r.SetGMouseOutput(kDriveSentenceBits[i].gMouse, IsChecked(kGMouseFirst + i) ? 1 : 0);
  }
  r.SetDgps(IsChecked(kDgps));
  r.SetGSensor(IsChecked(kKrTestGSensor) ? 1 : 0);
  r.SetPowerSaving(IsChecked(DriveSleepGroup::kCheckBox) ? 1 : 0);
  r.SetGMouseEnable(IsChecked(kGMouseEnable) ? 1 : 0);
  r.SetBluetooth(IsChecked(kKrTestBluetooth) ? 1 : 0);
  r.SetBuzzer(IsChecked(kKrTestBuzzer) ? 1 : 0);
  r.SetSleepMode(IsChecked(kKrTestSleepMode) ? 1 : 0);
  r.SetEcoAlarm(IsChecked(kEcoAlarm) ? 1 : 0);
  r.SetGpsStatus(IsChecked(kGpsStatus) ? 1 : 0);
  r.SetLogEnable(IsChecked(kLogEnable) ? 1 : 0);
  r.SetLogStartSpeed(static_cast<float>(LabelNumber(kKrTestLogStart)));
  StoreTimeZone();
  // The blocks return values ready for the record; the index must match the alarm given to the
  // same block in OnInitDialog.
  r.SetOverSpeedAlarmSpeed(alarms_[0]->StoredSpeed());
  r.SetOverSpeedAlarmTime(alarms_[0]->StoredTime());
  r.SetUnderSpeedAlarmSpeed(alarms_[1]->StoredSpeed());
  r.SetUnderSpeedAlarmTime(alarms_[1]->StoredTime());
  r.SetRapidAccelAlarm(alarms_[2]->StoredSpeed());
  r.SetRapidAccelTime(alarms_[2]->StoredTime());
  r.SetRapidDecelAlarm(alarms_[3]->StoredSpeed());
  r.SetRapidDecelTime(alarms_[3]->StoredTime());
  // The delay is taken from the slider position and not from the label beside it.
  if (auto* slider = Control<CMyExtSliderWnd>(DriveSleepGroup::kSlider)) {
    r.SetSleepDelay(static_cast<uint32_t>(slider->value()));
  }
  r.SetEcoAlarmStartSpeed(static_cast<float>(LabelNumber(kKrTestEcoStart)));
  r.SetThresholdDistance(Unsigned(LabelWholeNumber(kThresholdDistance)));
  r.SetThresholdSpeed(Unsigned(LabelWholeNumber(kThresholdSpeed)));
  r.SetThresholdG(static_cast<float>(LabelNumber(kThresholdG)));
  if (IsChecked(kLogEnable) && IsChecked(kKrTestGSensor) && IsChecked(DriveSleepGroup::kCheckBox) &&
      !IsChecked(kKrTestSleepMode) && IsChecked(kKeepLog)) {
    r.SetGSensorKeepLog(true);
  }
  // The setters above change the record in memory; this call puts it on the drive, so a new
  // setting has to be stored before it.
  WriteRecord();
  EndDialog(IDOK);
}

void Dlg5200KRConfigTest::OnFactoryReset() { RunRestoreDefaults(kDefaultConfig5200KR); }

// The Review All Config button of the drive dialogs opens this editor on the same drive; it reads its own
// copy of the record, and the dialog that opened it keeps its own.
void DriveConfigDialog::OnReviewAllConfig() {
  // The editor lives on the stack, which is enough because DoModal returns after it has closed.
  // The configuration must be loaded before DoModal, since OnInitDialog fills the controls from
  // it.
  Dlg5200KRConfigTest editor(this);
  editor.SetDriveAndLoadConfig(DriveRoot());
  editor.DoModal();
}

}  // namespace btd
