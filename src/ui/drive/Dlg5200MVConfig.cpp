/*
 * Moves one drive record between memory and a fixed set of controls. The constructor lays the
 * controls out and connects their clicks, and OnInitDialog then fills them from Record(). The
 * click handlers change controls only, so nothing they do reaches the record until OnOK copies the
 * fields back and calls WriteRecord. Interval, speed and distance are held in tenths in the record
 * and shown as whole numbers, which is why loading divides by 10 and storing multiplies by 10. A
 * stored 0 in any of those three means that the condition is off.
 */
#include "ui/drive/Dlg5200MVConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <optional>

#include "base/Format.h"
#include "platform/Prompter.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/DriveSentenceBits.h"

namespace btd {

namespace {

constexpr unsigned kMvMinutesUnitText = 4449;  // "Mins"
constexpr unsigned kOtherEntryText = 4451;     // "Other.."

// Each id ties a control made in the constructor to its text in SetTexts, its handler and its
// stored field, so it has to stay unique within the dialog.
constexpr int kMvConditions = 1156;
constexpr int kLogEvery = 1089;
constexpr int kIntervalList = 1072;
constexpr int kSecondsUnit = 1148;
constexpr int kMvLogOver = 1119;
constexpr int kLogOverSpeed = 1120;
constexpr int kSpeedUnit = 1121;
constexpr int kLogDistance = 1122;
constexpr int kLogDistanceValue = 1123;
constexpr int kMetersUnit = 1124;
constexpr int kMvGSensor = 1092;
constexpr int kMvBluetooth = 1095;
constexpr int kMvBuzzer = 1096;
constexpr int kMvSentenceGroup = 1032;
constexpr int kMvSen = 1088;

// The sentence boxes 1081 to 1086, in the order of kDriveSentenceBits.
constexpr int kMvSentenceFirst = 1081;

// The value of the "Other.." entry, which stands for no interval.
constexpr int kOtherValue = 0;

}  // namespace

// Reads nothing from the record. The English texts given here are first values, and OnInitDialog
// replaces most of them from the string table.
Dlg5200MVConfig::Dlg5200MVConfig(QWidget* parent) : DriveConfigDialog(parent), sleep_(*this, kSleepMinutes) {
  setObjectName(QStringLiteral("c590"));
  setWindowTitle(QStringLiteral("RK-5200MV Configure"));

  MakeLabel(drive_ids::kNameCaption, QStringLiteral("Device Name:"), QRect(10, 10, 70, 10));
  MakeEdit(drive_ids::kNameEdit, QRect(82, 8, 150, 13));

  MakeGroupBox(kMvConditions, QStringLiteral("Record conditions"), QRect(6, 26, 230, 58));
  MakeCheckBox(kLogEvery, QStringLiteral("Log every"), QRect(12, 38, 70, 10));
  MakeList(kIntervalList, QRect(84, 36, 50, 13));
  MakeLabel(kSecondsUnit, QStringLiteral("seconds"), QRect(138, 38, 50, 10));
  MakeCheckBox(kMvLogOver, QStringLiteral("Log over"), QRect(12, 54, 70, 10));
  ClickLabel* overSpeed = MakeValueLabel(kLogOverSpeed, QString(), QRect(84, 52, 36, 12));
  MakeLabel(kSpeedUnit, QStringLiteral("km/h"), QRect(124, 54, 30, 10));
  MakeCheckBox(kLogDistance, QStringLiteral("Log every"), QRect(12, 70, 70, 10));
  ClickLabel* distance = MakeValueLabel(kLogDistanceValue, QString(), QRect(84, 68, 36, 12));
  MakeLabel(kMetersUnit, QStringLiteral("meters"), QRect(124, 70, 40, 10));

  MakeCheckBox(kMvGSensor, QStringLiteral("G Sensor"), QRect(12, 90, 100, 10));
  MakeCheckBox(kMvBluetooth, QStringLiteral("Enable Bluetooth"), QRect(120, 90, 110, 10));
  MakeCheckBox(kMvBuzzer, QStringLiteral("Enable Buzzer"), QRect(12, 102, 100, 10));
  sleep_.Build(QPoint(12, 116), QStringLiteral("Sleep after"), QStringLiteral("Mins"));

  MakeLabel(drive_ids::kTimeZoneCaption, QStringLiteral("Time Zone"), QRect(12, 160, 50, 10));
  MakeList(drive_ids::kTimeZoneList, QRect(66, 158, 40, 13));

  MakeMemoryDisplay(QStringLiteral("Device Memory"), QRect(6, 176, 230, 36), 120);

  MakeVersionLabels(QPoint(12, 216), 218);

  // The sentence boxes are part of the layout but never shown; OK still stores them.
  QGroupBox* sentences = MakeGroupBox(kMvSentenceGroup, QStringLiteral("G Mouse Output Format"), QRect(6, 0, 10, 10));
  sentences->hide();
  for (int i = 0; i < 6; ++i) {
    QCheckBox* check =
        MakeCheckBox(kMvSentenceFirst + i, QString::fromLatin1(kDriveSentenceBits[i].name), QRect(0, 0, 10, 10));
    check->hide();
    // Only the first two boxes, 1081 and 1082, start enabled. OnInitDialog switches the same two
    // with the G-mouse setting and leaves the other four disabled.
    check->setEnabled(i < 2);
  }
  MakeCheckBox(kMvSen, QStringLiteral("SEN"), QRect(0, 0, 10, 10))->hide();

  QPushButton* reset = MakeFactoryResetButton(QRect(6, 262, 70, 14));
  connect(reset, &QPushButton::clicked, this, [this] { OnFactoryReset(); });
  MakeUpdateFirmwareButton(QRect(82, 262, 70, 14));
  SetFirmwareModel(kModelName);
  MakeStandardButtons(QRect(130, 282, 50, 14), QRect(186, 282, 50, 14));

  // currentIndexChanged also fires when code moves the selection, whereas a check box's clicked
  // signal comes only from a click. Code that changes this list therefore blocks its signals,
  // while SetChecked needs no such guard.
  connect(Control<QComboBox>(kIntervalList), &QComboBox::currentIndexChanged, this,
          [this](int position) { OnIntervalSelected(position); });
  connect(Control<QCheckBox>(kLogEvery), &QCheckBox::clicked, this, [this] { OnLogEveryClicked(); });
  connect(Control<QCheckBox>(kMvLogOver), &QCheckBox::clicked, this, [this] { OnLogOverClicked(); });
  connect(Control<QCheckBox>(kLogDistance), &QCheckBox::clicked, this, [this] { OnLogDistanceClicked(); });
  connect(overSpeed, &ClickLabel::clicked, this, [this] { OnLogOverSpeedLabelClicked(); });
  connect(distance, &ClickLabel::clicked, this, [this] { OnLogDistanceLabelClicked(); });

  setFixedSize(Dlu(0, 0, 242, 302).size());
}

void Dlg5200MVConfig::OnInitDialog() {
  SetModelTitle(kModelName);
  SetDeviceNameCaption();
  SetTexts({{kMvConditions, 521},
            {kLogEvery, 157},
            {kSecondsUnit, 158},
            {kMvLogOver, 265},
            {kLogDistance, 157},
            {kMetersUnit, 160},
            {kMvBluetooth, 525},
            {kMvBuzzer, 524},
            {DriveSleepGroup::kCheckBox, 526},
            {DriveSleepGroup::kUnit, kMvMinutesUnitText},
            {kMvGSensor, 4452},        // "G Sensor"
            {kMvSentenceGroup, 4453},  // "G Mouse Output Format"
            {drive_ids::kTimeZoneCaption, 98},
            {drive_ids::kMemoryGroup, 528},
            {IDOK, 61195},
            {IDCANCEL, 61196},
            {drive_ids::kFactoryReset, 527},
            {drive_ids::kUpdateFirmware, 515},
            {drive_ids::kUpdateAgps, 514}});
  HideReviewAllConfig();
  LoadDeviceName();
  LoadVersions();
  RunOpeningWebChecks();
  FillIntervalList();

  const SystemCfg& record = Record();
  // A record value of 800 shows as 80 km/h. With 0 the box is unticked and the disabled label
  // offers 5, so that ticking the box starts from a usable speed; the distance below does the same
  // with 10 meters.
  const int32_t overSpeed = record.GetLogOverSpeed() / 10;
  SetChecked(kMvLogOver, overSpeed != 0);
  SetControlText(kLogOverSpeed, Qs(FormatWide(u"%d", overSpeed != 0 ? overSpeed : 5)));
  EnableControl(kLogOverSpeed, overSpeed != 0);
  const int32_t distance = record.GetLogDistance() / 10;
  SetChecked(kLogDistance, distance != 0);
  SetControlText(kLogDistanceValue, Qs(FormatWide(u"%d", distance != 0 ? distance : 10)));
  EnableControl(kLogDistanceValue, distance != 0);

  // The boxes show the G-mouse flags alone. OnOK writes each box to both the NMEA and the G-mouse
  // flag, so the two sets agree after OK.
  for (int i = 0; i < 6; ++i) {
    SetChecked(kMvSentenceFirst + i, record.GetGMouseOutput(kDriveSentenceBits[i].gMouse) != 0);
  }
  SetChecked(kMvSen, record.GetGMouseOutput(GMouseOutputBit::SEN) != 0);
  const bool gMouse = record.GetGMouseEnable();
  // 1081 and 1082 are the first two sentence boxes, written as plain numbers; they must follow
  // kMvSentenceFirst if it changes.
  for (int id : {kMvSentenceGroup, 1081, 1082, kMvSen}) {
    EnableControl(id, gMouse);
  }

  SetChecked(kMvBluetooth, record.GetBluetooth());
  SetChecked(kMvGSensor, record.GetGSensor());
  sleep_.Fill(record);
  SetChecked(kMvBuzzer, record.GetBuzzer());
  ShowMemory();
  FillTimeZoneList();
  if (auto* edit = Control<QLineEdit>(drive_ids::kNameEdit)) {
    edit->setFocus();
  }
}

// Builds the list as "1", then the record's own interval if it differs, then "Other..". Entry
// values are in tenths of a second: a stored 50 gives "1", "5" and "Other.." with "5" selected,
// while a stored 10 selects "1" and adds nothing. An interval of 0 leaves the list disabled with
// no selection and the box unticked. Stored values of 1 and 2 get no entry either, but the box is
// ticked and the list enabled.
void Dlg5200MVConfig::FillIntervalList() {
  auto* list = Control<QComboBox>(kIntervalList);
  // Filling must not look like the user choosing "Other..".
  const QSignalBlocker quiet(list);
  list->clear();
  InsertEntry(list, -1, QStringLiteral("1"), 10);
  const int32_t interval = Record().GetLogTimeInterval();
  int selected = -1;
  if (interval == 10) {
    selected = 0;
  } else if (interval != 0 && interval != 1 && interval != 2) {
    InsertEntry(list, -1, Qs(FormatWide(u"%d", static_cast<int>(interval / 10))), interval);
    selected = 1;
  }
  // This entry has to stay last, because OnIntervalSelected recognises it by its position and not
  // by its value.
  InsertEntry(list, -1, Qs(LoadUiString(kOtherEntryText)), kOtherValue);
  list->setCurrentIndex(selected);
  list->setEnabled(interval != 0);
  SetChecked(kLogEvery, interval != 0);
}

// Reacts only to the last entry, "Other..", by asking for a number of seconds. If the pad is
// cancelled, "Other.." simply stays selected.
void Dlg5200MVConfig::OnIntervalSelected(int position) {
  auto* list = Control<QComboBox>(kIntervalList);
  // Position -1 reports a cleared selection and must not open the pad.
  if (position < 0 || position != list->count() - 1) {
    return;
  }
  std::optional<float> seconds = AskNumber(0.0f, false, 0.0f, 999.0f);
  if (!seconds) {
    return;
  }
  const int whole = static_cast<int>(*seconds);
  // Inserting ahead of the selected "Other.." shifts the selection to the new last position, and
  // that signal would open the pad a second time.
  const QSignalBlocker quiet(list);
  // The new entry takes the place of "Other.." and pushes it down by one. With "1", "5",
  // "Other..", an answer of 7 goes in at position 2 with value 70, and "Other.." moves to 3. An
  // answer below 1 becomes 0, the value of "Other..", which OnOK does not store.
  InsertEntry(list, position, Qs(FormatWide(u"%d", whole)), whole * 10);
  list->setCurrentIndex(position);
}

// Ticking the box starts again at the first entry, 1 second, whatever was selected before;
// unticking clears the selection.
void Dlg5200MVConfig::OnLogEveryClicked() {
  auto* list = Control<QComboBox>(kIntervalList);
  const bool on = IsChecked(kLogEvery);
  const QSignalBlocker quiet(list);
  list->setEnabled(on);
  list->setCurrentIndex(on ? 0 : -1);
}

// Only the label's enabled state changes, so its number survives unticking and is there again when
// the box is ticked.
void Dlg5200MVConfig::OnLogOverClicked() { EnableControl(kLogOverSpeed, IsChecked(kMvLogOver)); }

void Dlg5200MVConfig::OnLogDistanceClicked() { EnableControl(kLogDistanceValue, IsChecked(kLogDistance)); }

// Hands the label's present number to the pad and writes the answer back without decimals; a
// cancelled pad leaves the label alone. An answer of 0 is accepted, and once stored it shows as an
// unticked condition the next time the dialog opens.
void Dlg5200MVConfig::AskValueLabel(int id, float maximum) {
  std::optional<float> value = AskNumber(static_cast<float>(LabelNumber(id)), false, 0.0f, maximum);
  if (value) {
    SetControlText(id, Qs(FormatWide(u"%.0f", static_cast<double>(*value))));
  }
}

void Dlg5200MVConfig::OnLogOverSpeedLabelClicked() { AskValueLabel(kLogOverSpeed, 999.0f); }

void Dlg5200MVConfig::OnLogDistanceLabelClicked() { AskValueLabel(kLogDistanceValue, 9999.0f); }

// All fields are set on the record first and written once with WriteRecord. The device name is
// stored separately after that.
void Dlg5200MVConfig::OnOK() {
  SystemCfg& record = Record();
  if (IsChecked(kLogEvery)) {
    // "Other.." left selected after a cancelled pad names no interval; it must not become an interval
    // of 0, which would stop the logger's fixes.
    std::optional<int> interval = SelectedValue(Control<QComboBox>(kIntervalList));
    // An empty result or "Other.." leaves all three intervals as they were. Otherwise the fix and
    // Bluetooth intervals follow the logging interval, so "5" stores 50 in each.
    if (interval && *interval != kOtherValue) {
      record.SetLogTimeInterval(*interval);
      record.SetGpsInterval(*interval);
      record.SetBtInterval(*interval);
    }
  } else {
    // Only the logging interval is cleared; the GPS and Bluetooth intervals keep their values.
    record.SetLogTimeInterval(0);
  }
  // The label's 80 is stored as 800. An unticked box stores 0 whatever number its label still
  // shows, and the same holds for the distance.
  record.SetLogOverSpeed(IsChecked(kMvLogOver) ? static_cast<int32_t>(LabelWholeNumber(kLogOverSpeed) * 10) : 0);
  record.SetLogDistance(IsChecked(kLogDistance) ? static_cast<int32_t>(LabelWholeNumber(kLogDistanceValue) * 10) : 0);
  for (int i = 0; i < 6; ++i) {
    record.SetNmeaOutput(kDriveSentenceBits[i].nmea, IsChecked(kMvSentenceFirst + i) ? 1 : 0);
  }
  record.SetGMouseOutput(GMouseOutputBit::SEN, IsChecked(kMvSen) ? 1 : 0);
  for (int i = 0; i < 6; ++i) {
    record.SetGMouseOutput(kDriveSentenceBits[i].gMouse, IsChecked(kMvSentenceFirst + i) ? 1 : 0);
  }
  record.SetGSensor(IsChecked(kMvGSensor) ? 1 : 0);
  sleep_.Store(record);
  record.SetBluetooth(IsChecked(kMvBluetooth) ? 1 : 0);
  record.SetBuzzer(IsChecked(kMvBuzzer) ? 1 : 0);
  StoreTimeZone();
  WriteRecord();
  // If the name cannot be stored the dialog stays open, although the record has already been
  // written by then.
  if (!StoreDeviceName()) {
    return;
  }
  EndDialog(IDOK);
}

void Dlg5200MVConfig::OnFactoryReset() { RunFactoryReset(FactoryResetModel::RK5200MV); }

}  // namespace btd
