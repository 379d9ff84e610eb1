#include "ui/serial/SerialLogControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>

#include "base/Format.h"
#include "ui/common/BtdDialog.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

QLineEdit* NumberEdit(QWidget* parent, int id) {
  auto* edit = BtdDialog::Named(new QLineEdit(parent), id);
  // Digits only, as a number edit takes them from the keyboard; eight of them keep the tenths the
  // pages store inside an int.
  edit->setMaxLength(8);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

QSlider* SpeedSlider(QWidget* parent, int id, int low, int high) {
  auto* slider = BtdDialog::Named(new QSlider(Qt::Horizontal, parent), id);
  slider->setRange(low, high);
  slider->setTickInterval(1);
  slider->setSingleStep(1);
  slider->setTickPosition(QSlider::TicksBelow);
  return slider;
}

void SetText(const BtdDialog& dialog, int id, const std::u16string& text) {
  if (auto* widget = dialog.Control<QWidget>(id)) {
    BtdDialog::SetControlText(widget, Qs(text));
  }
}

}  // namespace

QGroupBox* BuildLogGroup(QWidget* owner, const LogGroupParts& parts) {
  auto* group = BtdDialog::Named(new QGroupBox(QStringLiteral("GPS Log Setting"), owner), kLogGroup);
  auto* grid = new QGridLayout(group);
  int row = 0;
  grid->addWidget(BtdDialog::Named(new QCheckBox(QStringLiteral("Auto Gear"), group), kSmartLogBox), row++, 0, 1, 4);
  if (parts.criteria) {
    grid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("Log Criteria:"), group), kCriteriaLabel), row, 0);
    grid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("Device status:"), group), kStatusLabel), row++, 3, 1,
                    2);
    struct Criterion {
      int check, edit, unit, status, statusUnit;
      const char* checkText;
      const char* unitText;
    };
    const Criterion rows[] = {
        {kTimeCheck, kTimeEdit, kTimeUnit, kStatusTime, kStatusTimeUnit, "Log every", "seconds"},
        {kDistanceCheck, kDistanceEdit, kDistanceUnit, kStatusDistance, kStatusDistanceUnit, "Log every", "meters"},
        {kSpeedCheck, kSpeedEdit, kSpeedUnit, kStatusSpeed, kStatusSpeedUnit, "Log over", "km/h"},
    };
    for (const Criterion& c : rows) {
      grid->addWidget(BtdDialog::Named(new QCheckBox(QString::fromLatin1(c.checkText), group), c.check), row, 0);
      grid->addWidget(NumberEdit(group, c.edit), row, 1);
      grid->addWidget(BtdDialog::Named(new QLabel(QString::fromLatin1(c.unitText), group), c.unit), row, 2);
      grid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("??"), group), c.status), row, 3);
      grid->addWidget(BtdDialog::Named(new QLabel(QString::fromLatin1(c.unitText), group), c.statusUnit), row, 4);
      ++row;
    }
  }
  for (int id : {kSmartRuleLow, kSmartRuleMid, kSmartRuleHigh}) {
    grid->addWidget(BtdDialog::Named(new QLabel(group), id), row++, 0, 1, 5);
  }
  grid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("Low Speed:"), group), kLowSpeedLabel), row, 0);
  grid->addWidget(SpeedSlider(group, kLowSpeedSlider, kLowSpeedMin, kLowSpeedMax), row, 1, 1, 3);
  grid->addWidget(BtdDialog::Named(new QLabel(group), kLowSpeedValue), row++, 4);
  grid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("High Speed:"), group), kHighSpeedLabel), row, 0);
  grid->addWidget(SpeedSlider(group, kHighSpeedSlider, kHighSpeedMin, kHighSpeedMax), row, 1, 1, 3);
  grid->addWidget(BtdDialog::Named(new QLabel(group), kHighSpeedValue), row++, 4);
  if (parts.buzzer) {
    grid->addWidget(BtdDialog::Named(new QCheckBox(QStringLiteral("Turn on Buzzer"), group), kBuzzerBox), row++, 0, 1,
                    5);
  }
  if (parts.vibration) {
    grid->addWidget(BtdDialog::Named(new QCheckBox(QStringLiteral("Trun on vibration sensor"), group), kVibrationBox),
                    row++, 0, 1, 5);
  }
  return group;
}

void UpdateSmartLogLabels(const BtdDialog& dialog) {
  auto* lowSlider = dialog.Control<QSlider>(kLowSpeedSlider);
  auto* highSlider = dialog.Control<QSlider>(kHighSpeedSlider);
  if (lowSlider == nullptr || highSlider == nullptr) {
    return;
  }
  const int low = lowSlider->value();
  const int high = highSlider->value();
  SetText(dialog, kLowSpeedLabel, LoadUiString(409));
  SetText(dialog, kHighSpeedLabel, LoadUiString(410));
  SetText(dialog, kLowSpeedValue, FormatWide(LoadUiString(405).c_str(), low));
  SetText(dialog, kHighSpeedValue, FormatWide(LoadUiString(405).c_str(), high));
  SetText(dialog, kSmartRuleLow, FormatWide(LoadUiString(406).c_str(), low));
  SetText(dialog, kSmartRuleMid, FormatWide(LoadUiString(407).c_str(), low, high));
  SetText(dialog, kSmartRuleHigh, FormatWide(LoadUiString(408).c_str(), high));
}

void ShowControls(const BtdDialog& dialog, std::span<const int> ids, bool show) {
  for (int id : ids) {
    if (auto* widget = dialog.Control<QWidget>(id)) {
      widget->setVisible(show);
    }
  }
}

void ShowSmartLogControls(const BtdDialog& dialog, bool on) {
  ShowControls(dialog, kCriteriaControls, !on);
  ShowControls(dialog, kSmartLogControls, on);
}

void SetLogGroupTexts(const BtdDialog& dialog) {
  struct Text {
    int id;
    unsigned stringId;
  };
  constexpr Text texts[] = {
      {kLogGroup, 156},    {kCriteriaLabel, 267},  {kTimeCheck, 157},          {kDistanceCheck, 350},
      {kSpeedCheck, 265},  {kTimeUnit, 158},       {kDistanceUnit, 160},       {kSpeedUnit, 268},
      {kStatusLabel, 291}, {kStatusTimeUnit, 158}, {kStatusDistanceUnit, 160}, {kStatusSpeedUnit, 268},
      {kBuzzerBox, 442},   {kVibrationBox, 443},
  };
  for (const Text& t : texts) {
    SetText(dialog, t.id, LoadUiString(t.stringId));
  }
}

void SetSpeedSliders(const BtdDialog& dialog, int low, int high) {
  auto* lowSlider = dialog.Control<QSlider>(kLowSpeedSlider);
  auto* highSlider = dialog.Control<QSlider>(kHighSpeedSlider);
  lowSlider->setRange(kLowSpeedMin, kLowSpeedMax);
  highSlider->setRange(kHighSpeedMin, kHighSpeedMax);
  lowSlider->setTickInterval(1);
  highSlider->setTickInterval(1);
  lowSlider->setValue(low);
  highSlider->setValue(high);
  UpdateSmartLogLabels(dialog);
}

bool IsBoxChecked(const BtdDialog& dialog, int id) {
  auto* box = dialog.Control<QCheckBox>(id);
  return box != nullptr && box->isChecked();
}

void SetBoxChecked(const BtdDialog& dialog, int id, bool on) {
  if (auto* box = dialog.Control<QCheckBox>(id)) {
    box->setChecked(on);
  }
}

int EditNumber(const BtdDialog& dialog, int id) {
  auto* edit = dialog.Control<QLineEdit>(id);
  if (edit == nullptr) {
    return 0;
  }
  const std::u16string text = U16(edit->text());
  return static_cast<int>(ParseInt64(text.c_str()));
}

}  // namespace btd
