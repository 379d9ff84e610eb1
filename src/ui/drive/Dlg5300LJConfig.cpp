/*
 * Edits a record's driving alarms through four alarm blocks governed by one ECO switch.
 * OnInitDialog fills the blocks from the record, the click handlers pass the ECO state on to them,
 * and OnOK collects their stored speeds and times before a single WriteRecord. The over-speed
 * block is also tied to the ECO start speed, which acts as its lower limit and pushes it up when
 * raised. Until OnOK runs, edits live only in the controls.
 */
#include "ui/drive/Dlg5300LJConfig.h"

#include <QCheckBox>
#include <QPushButton>
#include <optional>

#include "base/Format.h"
#include "platform/Prompter.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

constexpr int kEcoGroup = 1147;
constexpr int kEco = 1098;
constexpr int kSleepMode = 1097;
constexpr int kEcoStartCaption = 1137;
constexpr int kEcoStart = 1138;
constexpr int kEcoStartUnit = 1139;

// The ids reach the struct's fields by position, so two swapped numbers still compile but bind the
// block to the wrong controls. All four sets must keep the same order.
constexpr AlarmBlockIds kOverSpeedIds{
    1150, 1104, 1099, 1126, 1102, 1127, 1101, 1161, 1103, 1167, {1165, 1166, 1168, 1169}};
constexpr AlarmBlockIds kUnderSpeedIds{
    1170, 1108, 1100, 1130, 1106, 1131, 1105, 1171, 1107, 1172, {1173, 1174, 1175, 1176}};
constexpr AlarmBlockIds kAccelIds{1177, 1113, 1109, 1132, 1111, 1133, 1110, 1179, 1112, 1180, {1182, 1183, 1185, 1186}};
constexpr AlarmBlockIds kBrakingIds{
    1178, 1118, 1114, 1134, 1116, 1135, 1115, 1189, 1117, 1192, {1187, 1188, 1190, 1191}};

// Speed alarms: 0 to 300 km/h and 900 s; an unchecked one stores the time 1.
constexpr AlarmBlockRanges kSpeedRanges{3000, 900, false, true, 1.0f, 300.0f, 1.0f, 900.0f, false, 1};
// Acceleration alarms: 0 to 100 km/h and 3 s; an unchecked one stores 0 for both.
constexpr AlarmBlockRanges kAccelRanges{1000, 3, true, true, 1.0f, 100.0f, 1.0f, 3.0f, false, 0};

// Gives one decimal, so 60 becomes "60.0".
QString LjTenths(double kmh) { return Qs(FormatWide(u"%.1f", kmh)); }

}  // namespace

// The order of the blocks matters: over speed, under speed, acceleration, braking. The loops below
// use the position both for the click handlers and for choosing the texts.
Dlg5300LJConfig::Dlg5300LJConfig(QWidget* parent)
    : DriveConfigDialog(parent),
      blocks_{DriveAlarmBlock(*this, kOverSpeedIds, kSpeedRanges), DriveAlarmBlock(*this, kUnderSpeedIds, kSpeedRanges),
              DriveAlarmBlock(*this, kAccelIds, kAccelRanges), DriveAlarmBlock(*this, kBrakingIds, kAccelRanges)} {
  setObjectName(QStringLiteral("c591"));
  setWindowTitle(QStringLiteral("DM-5300C Configure"));

  MakeGroupBox(kEcoGroup, QStringLiteral("ECO Mode"), QRect(6, 6, 306, 30));
  MakeCheckBox(kEco, QStringLiteral("ECO Mode Enabled"), QRect(12, 18, 80, 10));
  MakeCheckBox(kSleepMode, QStringLiteral("Sleep Mode"), QRect(96, 18, 60, 10));
  MakeLabel(kEcoStartCaption, QStringLiteral("Alarm Start At"), QRect(164, 19, 56, 10));
  ClickLabel* ecoStart = MakeValueLabel(kEcoStart, QString(), QRect(222, 17, 36, 12));
  MakeLabel(kEcoStartUnit, QStringLiteral("km/h"), QRect(262, 19, 24, 10));

  // Lowest and highest speed, then lowest and highest time, as printed on the scales. They have to
  // agree with kSpeedRanges, and accelScale with kAccelRanges.
  const QString speedScale[4] = {QStringLiteral("0"), QStringLiteral("300"), QStringLiteral("0"),
                                 QStringLiteral("900")};
  const QString accelScale[4] = {QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("3")};
  blocks_[kOverSpeed].Build(QPoint(6, 40), QStringLiteral("Over Speed"), QStringLiteral("Over Speed Alarm"),
                            speedScale);
  blocks_[kUnderSpeed].Build(QPoint(162, 40), QStringLiteral("Under Speed"), QStringLiteral("Under Speed Alarm"),
                             speedScale);
  blocks_[kHardAcceleration].Build(QPoint(6, 108), QStringLiteral("Hard Acceleration"),
                                   QStringLiteral("Hard Acceleration Alarm"), accelScale);
  blocks_[kHardBraking].Build(QPoint(162, 108), QStringLiteral("Hard Braking"), QStringLiteral("RHard Braking Alarm"),
                              accelScale);
  // The over-speed alarm never lies below the speed the ECO alarms start at.
  blocks_[kOverSpeed].SetSpeedFloor([this] { return LabelNumber(kEcoStart); });

  MakeLabel(drive_ids::kTimeZoneCaption, QStringLiteral("Time Zone"), QRect(12, 180, 50, 10));
  MakeList(drive_ids::kTimeZoneList, QRect(66, 178, 40, 13));
  MakeMemoryDisplay(QStringLiteral("Log Memory"), QRect(6, 196, 306, 36), 120);
  MakeVersionLabels(QPoint(12, 236), 200, false);

  QPushButton* restore = MakeFactoryResetButton(QRect(6, 262, 70, 14));
  connect(restore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
  MakeStandardButtons(QRect(206, 262, 50, 14), QRect(262, 262, 50, 14));

  connect(Control<QCheckBox>(kEco), &QCheckBox::clicked, this, [this] { OnEcoClicked(); });
  for (int alarm = 0; alarm < 4; ++alarm) {
    // The alarm number is captured by value, because the loop variable is gone by the time a click
    // arrives.
    connect(Control<QCheckBox>(blocks_[alarm].Ids().check), &QCheckBox::clicked, this,
            [this, alarm] { OnAlarmClicked(alarm); });
  }
  connect(ecoStart, &ClickLabel::clicked, this, [this] { OnEcoStartClicked(); });

  setFixedSize(Dlu(0, 0, 318, 282).size());
}

void Dlg5300LJConfig::OnInitDialog() {
  SetModelTitle(u"DM-5300C");
  SetTexts({{kEcoGroup, 4454},         // "ECO Mode"
            {kEco, 4455},              // "ECO Mode Enabled"
            {kSleepMode, 4456},        // "Sleep Mode"
            {kEcoStartCaption, 4457},  // "Alarm Start At"
            {drive_ids::kTimeZoneCaption, 98},
            {drive_ids::kMemoryGroup, 4467},  // "Log Memory"
            {IDOK, 61195},
            {IDCANCEL, 61196},
            {drive_ids::kFactoryReset, 527}});
  // "Over Speed", "Over Speed Alarm", "Under Speed", ... "Hard Braking", "Hard Braking Alarm".
  for (int alarm = 0; alarm < 4; ++alarm) {
    // Each alarm has two neighbouring texts, its title and its check box: alarm 0 uses 4458 and
    // 4459, alarm 3 uses 4464 and 4465.
    blocks_[alarm].LoadTexts(4458 + 2 * alarm, 4459 + 2 * alarm);
  }
  HideReviewAllConfig();
  LoadVersions();
  const SystemCfg& record = Record();
  const bool eco = record.GetEcoAlarm();
  // Sleep mode shows as ticked only while ECO is on too. With ECO off in the record the box opens
  // unticked, and OK then stores sleep mode as 0.
  SetChecked(kSleepMode, record.GetSleepMode() && eco);
  EnableControl(kSleepMode, eco);
  SetChecked(kEco, eco);
  blocks_[kOverSpeed].Fill(record.GetOverSpeedAlarmSpeed(), record.GetOverSpeedAlarmTime(), eco);
  blocks_[kUnderSpeed].Fill(record.GetUnderSpeedAlarmSpeed(), record.GetUnderSpeedAlarmTime(), eco);
  blocks_[kHardAcceleration].Fill(record.GetRapidAccelAlarm(), record.GetRapidAccelTime(), eco);
  blocks_[kHardBraking].Fill(record.GetRapidDecelAlarm(), record.GetRapidDecelTime(), eco);
  // The start speed is plain km/h in the record, not tenths, so it is neither divided here nor
  // multiplied in OnOK.
  SetControlText(kEcoStart, LjTenths(record.GetEcoAlarmStartSpeed()));
  EnableControl(kEcoStart, eco);
  ShowMemory(LoadUiString(4468));  // "%3.0f %% Memory Used"
  FillTimeZoneList();
}

// Makes the ECO group, the sleep box and all four blocks follow the ECO box. Ticks are not
// cleared, so a sleep mode ticked before ECO is switched off is still stored by OnOK.
void Dlg5300LJConfig::OnEcoClicked() {
  const bool eco = IsChecked(kEco);
  for (int id : {kEcoGroup, kEcoStartCaption, kEcoStartUnit, kEcoStart, kSleepMode}) {
    EnableControl(id, eco);
  }
  for (DriveAlarmBlock& block : blocks_) {
    block.EnableCheck(eco);
  }
  for (DriveAlarmBlock& block : blocks_) {
    // This is the call a click on the block's own box makes, so the block's other controls are
    // brought in line with the new ECO state.
    block.OnCheckClicked(eco);
  }
}

void Dlg5300LJConfig::OnAlarmClicked(int alarm) { blocks_[alarm].OnCheckClicked(IsChecked(kEco)); }

// Takes a new start speed and keeps the over-speed alarm from falling below it. A cancelled pad
// changes neither.
void Dlg5300LJConfig::OnEcoStartClicked() {
  std::optional<float> value = AskNumber(static_cast<float>(LabelNumber(kEcoStart)), true, 0.0f, 999.0f);
  if (!value) {
    return;
  }
  const QString text = LjTenths(*value);
  // The label is set before the block is touched, because the block's speed floor reads its number
  // from this label.
  SetControlText(kEcoStart, text);
  DriveAlarmBlock& over = blocks_[kOverSpeed];
  // The block's position counts tenths of km/h, hence the factor of 10. With over speed at 60.0,
  // position 600, a start speed of 80 gives 800 and lifts the alarm to 80.0. A start speed of 50
  // gives 500 and leaves it alone.
  if (static_cast<double>(*value) * 10.0 > over.SpeedPosition()) {
    over.SetSpeed(*value, text);
  }
}

void Dlg5300LJConfig::OnOK() {
  SystemCfg& record = Record();
  record.SetSleepMode(IsChecked(kSleepMode) ? 1 : 0);
  record.SetEcoAlarm(IsChecked(kEco) ? 1 : 0);
  StoreTimeZone();
  // The blocks decide what an unticked alarm stores, according to their ranges: the two speed
  // alarms store a time of 1, the acceleration and braking alarms store 0 for both values.
  record.SetOverSpeedAlarmSpeed(blocks_[kOverSpeed].StoredSpeed());
  record.SetOverSpeedAlarmTime(blocks_[kOverSpeed].StoredTime());
  record.SetUnderSpeedAlarmSpeed(blocks_[kUnderSpeed].StoredSpeed());
  record.SetUnderSpeedAlarmTime(blocks_[kUnderSpeed].StoredTime());
  record.SetRapidAccelAlarm(blocks_[kHardAcceleration].StoredSpeed());
  record.SetRapidAccelTime(blocks_[kHardAcceleration].StoredTime());
  record.SetRapidDecelAlarm(blocks_[kHardBraking].StoredSpeed());
  record.SetRapidDecelTime(blocks_[kHardBraking].StoredTime());
  // The value is read back from the label's text, so it carries the one decimal shown there.
  record.SetEcoAlarmStartSpeed(static_cast<float>(LabelNumber(kEcoStart)));
  WriteRecord();
  EndDialog(IDOK);
}

// Passes this model's default settings to the shared restore routine; the values in the controls
// are not used.
void Dlg5300LJConfig::OnRestoreDefaults() { RunRestoreDefaults(kDefaultConfig5300C); }

}  // namespace btd
