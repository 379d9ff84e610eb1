/*
 * Builds, fills and stores the settings dialog of one logger model on top of the base dialog's
 * control makers and flows. The constructor makes the controls first, so that the filler and the
 * OK handler can reach them by id. Opening copies the record into the controls; OK copies them
 * back, writes the file and closes. A factory reset changes the record and runs the same filler
 * again, version reading and web checks included. Index i pairs box 1081 + i with entry i of
 * kDriveSentenceBits, so the ids and that table must keep the same order.
 */
#include "ui/drive/Dlg640KRConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "platform/Prompter.h"
#include "ui/drive/DriveRateList.h"
#include "ui/drive/DriveSentenceBits.h"

namespace btd {

namespace {

constexpr int k640RateCaption = 1080;
constexpr int k640RateList = 1070;
constexpr int k640Buzzer = 1096;
constexpr int k640Frame = 1158;
constexpr int kSentenceGroup = 1032;
constexpr int kSentenceFirst = 1081;  // 1081 to 1086: GLL, VTG, GGA, GSA, GSV, RMC
constexpr int kSen = 1088;

}  // namespace

Dlg640KRConfig::Dlg640KRConfig(QWidget* parent) : DriveConfigDialog(parent) {
  setObjectName(QStringLiteral("c589"));
  setWindowTitle(QStringLiteral("RK-640KR Configure"));

  MakeLabel(k640RateCaption, QStringLiteral("GPS Log Rate: "), QRect(10, 12, 70, 10));
  MakeList(k640RateList, QRect(82, 10, 60, 13));
  MakeCheckBox(k640Buzzer, QStringLiteral("Buzzer Enabled"), QRect(10, 30, 120, 10));

  // Never shown.
  MakeGroupBox(kSentenceGroup, QStringLiteral("NEMA Output Setting"), QRect(6, 44, 200, 30))->hide();
  for (int i = 0; i < 6; ++i) {
    QCheckBox* box = MakeCheckBox(kSentenceFirst + i, QString::fromLatin1(kDriveSentenceBits[i].name),
                                  QRect(12 + 32 * i, 56, 30, 10));
    box->hide();
    // Only GLL and VTG (1081 and 1082) start enabled; OnInitDialog later sets these two and SEN
    // from the G-mouse switch, while the other four stay disabled.
    box->setEnabled(i < 2);
  }
  MakeCheckBox(kSen, QStringLiteral("SEN"), QRect(12, 66, 30, 10))->hide();
  MakeLabel(drive_ids::kTimeZoneCaption, QStringLiteral("Time Zone"), QRect(10, 80, 40, 10))->hide();
  MakeList(drive_ids::kTimeZoneList, QRect(52, 78, 40, 13))->hide();

  MakeGroupBox(k640Frame, QString(), QRect(6, 44, 200, 52));
  MakeVersionLabels(QPoint(12, 50), 190);

  QPushButton* reset = MakeFactoryResetButton(QRect(6, 102, 70, 14));
  connect(reset, &QPushButton::clicked, this, [this] { OnFactoryReset(); });
  MakeUpdateFirmwareButton(QRect(82, 102, 70, 14));
  // Must follow MakeUpdateFirmwareButton: this call finds the button by id and connects its click,
  // and the web checks need the model name it keeps.
  SetFirmwareModel(kModelName);
  MakeStandardButtons(QRect(100, 122, 50, 14), QRect(156, 122, 50, 14));
  setFixedSize(Dlu(0, 0, 212, 142).size());
}

void Dlg640KRConfig::OnInitDialog() {
  SetModelTitle(kModelName);
  SetTexts({{IDOK, 61195},
            {IDCANCEL, 61196},
            {drive_ids::kFactoryReset, 527},
            {drive_ids::kUpdateFirmware, 515},
            {k640RateCaption, 523},
            {k640Buzzer, 524}});
  HideReviewAllConfig();
  // The web checks below use the firmware version kept here, so the versions are read first.
  LoadVersions();
  RunOpeningWebChecks();
  FillRateList(Control<QComboBox>(k640RateList), Record().GetGpsInterval());
  for (int i = 0; i < 6; ++i) {
    SetChecked(kSentenceFirst + i, Record().GetGMouseOutput(kDriveSentenceBits[i].gMouse) == 1);
  }
  SetChecked(kSen, Record().GetGMouseOutput(GMouseOutputBit::SEN) == 1);
  const bool gMouse = Record().GetGMouseEnable();
  for (int id : {kSentenceFirst, kSentenceFirst + 1, kSen}) {
    EnableControl(id, gMouse);
  }
  SetChecked(k640Buzzer, Record().GetBuzzer());
  FillTimeZoneList();
}

void Dlg640KRConfig::OnOK() {
  SystemCfg& record = Record();
  // Without a selected rate all three intervals keep the values the record already had.
  if (std::optional<int32_t> rate = SelectedRate(Control<QComboBox>(k640RateList))) {
    record.SetGpsInterval(*rate);
    record.SetBtInterval(*rate);
    record.SetLogTimeInterval(*rate);
  }
  // The boxes were ticked from the G-mouse bits alone, so this replaces whatever NMEA bits the
  // record held for these six sentences, even if the user changed nothing.
  for (int i = 0; i < 6; ++i) {
    record.SetNmeaOutput(kDriveSentenceBits[i].nmea, IsChecked(kSentenceFirst + i) ? 1 : 0);
  }
  record.SetGMouseOutput(GMouseOutputBit::SEN, IsChecked(kSen) ? 1 : 0);
  for (int i = 0; i < 6; ++i) {
    record.SetGMouseOutput(kDriveSentenceBits[i].gMouse, IsChecked(kSentenceFirst + i) ? 1 : 0);
  }
  record.SetBuzzer(IsChecked(k640Buzzer) ? 1 : 0);
  StoreTimeZone();
  WriteRecord();
  EndDialog(IDOK);
}

void Dlg640KRConfig::OnFactoryReset() { RunFactoryReset(FactoryResetModel::RK640KR); }

}  // namespace btd
