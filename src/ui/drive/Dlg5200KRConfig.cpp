/*
 * Edits the settings record of one drive logger together with its device name. The constructor
 * creates the controls, and OnInitDialog fills them from the record that must already be loaded.
 * Until OK is pressed, edits live in the controls alone; OnOK copies them back into the record,
 * writes it to the drive and then stores the name. The base class supplies the record, the shared
 * controls and the drive access, while the sleep group handles its own controls through its Build,
 * Fill and Store.
 */
#include "ui/drive/Dlg5200KRConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "base/Format.h"
#include "platform/Prompter.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/drive/DriveRateList.h"

namespace btd {

namespace {

constexpr unsigned kMinutesUnitText = 4449;  // "Mins"

constexpr int kRateCaption = 1080;
constexpr int kRateList = 1070;
constexpr int kConditions = 1156;
constexpr int kLogStartCaption = 1140;
constexpr int kLogStart = 1141;
constexpr int kLogStartUnit = 1142;
constexpr int kBuzzer = 1096;
constexpr int kBluetooth = 1095;
constexpr int kSleepFrame = 1158;
constexpr int kVersionFrame = 1159;

}  // namespace

Dlg5200KRConfig::Dlg5200KRConfig(QWidget* parent) : DriveConfigDialog(parent), sleep_(*this, kSleepMinutes) {
  setObjectName(QStringLiteral("c440"));
  setWindowTitle(QStringLiteral("RK-5200KR Configure"));

  MakeLabel(drive_ids::kNameCaption, QStringLiteral("GPS Device Name:"), QRect(10, 10, 70, 10));
  MakeEdit(drive_ids::kNameEdit, QRect(82, 8, 120, 13));
  MakeLabel(kRateCaption, QStringLiteral("GPS Log Rate: "), QRect(10, 28, 70, 10));
  MakeList(kRateList, QRect(82, 26, 60, 13));
  MakeLabel(drive_ids::kTimeZoneCaption, QStringLiteral("Time Zone"), QRect(150, 28, 40, 10));
  MakeList(drive_ids::kTimeZoneList, QRect(192, 26, 40, 13));

  MakeGroupBox(kConditions, QStringLiteral("Log Condition"), QRect(6, 44, 230, 30));
  MakeLabel(kLogStartCaption, QStringLiteral("Log Start At"), QRect(12, 58, 60, 10));
  // The start speed is a clickable label and not an edit field: its text is the value, changed
  // through OnLogStartClicked and read back by OnOK.
  ClickLabel* logStart = MakeValueLabel(kLogStart, QString(), QRect(74, 56, 36, 12));
  MakeLabel(kLogStartUnit, QStringLiteral("km/h"), QRect(114, 58, 24, 10));

  MakeGroupBox(kSleepFrame, QString(), QRect(6, 78, 230, 78));
  MakeCheckBox(kBuzzer, QStringLiteral("Buzzer Enabled"), QRect(12, 86, 100, 10));
  MakeCheckBox(kBluetooth, QStringLiteral("Bluetooth Enabled"), QRect(120, 86, 110, 10));
  sleep_.Build(QPoint(12, 102), QStringLiteral("Power saving"), QStringLiteral("Mins"));

  MakeMemoryDisplay(QStringLiteral("Log Memory"), QRect(6, 160, 230, 36));

  MakeGroupBox(kVersionFrame, QString(), QRect(6, 200, 230, 52));
  MakeVersionLabels(QPoint(12, 208), 218);

  QPushButton* reset = MakeFactoryResetButton(QRect(6, 258, 70, 14));
  connect(reset, &QPushButton::clicked, this, [this] { OnFactoryReset(); });
  MakeUpdateFirmwareButton(QRect(82, 258, 70, 14));
  SetFirmwareModel(kModelName);
  MakeStandardButtons(QRect(130, 278, 50, 14), QRect(186, 278, 50, 14));
  connect(logStart, &ClickLabel::clicked, this, [this] { OnLogStartClicked(); });

  setFixedSize(Dlu(0, 0, 242, 298).size());
}

void Dlg5200KRConfig::OnInitDialog() {
  SetModelTitle(kModelName);
  SetDeviceNameCaption();
  SetTexts({{kRateCaption, 523},
            {drive_ids::kTimeZoneCaption, 98},
            {kConditions, 521},
            {kLogStartCaption, 522},
            {kBuzzer, 524},
            {kBluetooth, 525},
            {DriveSleepGroup::kCheckBox, 526},
            {DriveSleepGroup::kUnit, kMinutesUnitText},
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
  FillRateList(Control<QComboBox>(kRateList), Record().GetGpsInterval());
  SetChecked(kBluetooth, Record().GetBluetooth());
  sleep_.Fill(Record());
  SetChecked(kBuzzer, Record().GetBuzzer());
  SetControlText(kLogStart, Qs(FormatWide(u"%.1f", static_cast<double>(Record().GetLogStartSpeed()))));
  ShowMemory();
  FillTimeZoneList();
  if (auto* edit = Control<QLineEdit>(drive_ids::kNameEdit)) {
    edit->setFocus();
  }
}

void Dlg5200KRConfig::OnOK() {
  SystemCfg& record = Record();
  // One list drives three intervals, so the GPS, Bluetooth and log rates stay equal. With no rate
  // selected, all three keep the values already in the record.
  if (std::optional<int32_t> rate = SelectedRate(Control<QComboBox>(kRateList))) {
    record.SetGpsInterval(*rate);
    record.SetBtInterval(*rate);
    record.SetLogTimeInterval(*rate);
  }
  // The Bluetooth box owns the Bluetooth byte only; the G-mouse byte stays as read.
  record.SetBluetooth(IsChecked(kBluetooth) ? 1 : 0);
  record.SetBuzzer(IsChecked(kBuzzer) ? 1 : 0);
  // The label holds one decimal, so a record value of 12.34 is shown as 12.3 and goes back as
  // 12.3.
  record.SetLogStartSpeed(static_cast<float>(LabelNumber(kLogStart)));
  StoreTimeZone();
  sleep_.Store(record);
  // The record is written before the name is tried. If the name fails, the dialog stays open with
  // the settings already on the drive, and the next OK writes them again.
  WriteRecord();
  if (!StoreDeviceName()) {
    return;
  }
  EndDialog(IDOK);
}

void Dlg5200KRConfig::OnFactoryReset() { RunFactoryReset(FactoryResetModel::RK5200KR); }

void Dlg5200KRConfig::OnLogStartClicked() {
  // The prompt starts from the shown speed, allows decimals and takes 0 to 999.9. A cancelled
  // prompt gives no value and leaves the label as it was.
  std::optional<float> value = AskNumber(static_cast<float>(LabelNumber(kLogStart)), true, 0.0f, 999.9f);
  if (value) {
    SetControlText(kLogStart, Qs(FormatWide(u"%.1f", static_cast<double>(*value))));
  }
}

}  // namespace btd
