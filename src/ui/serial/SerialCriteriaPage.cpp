/*
 * Runs the criteria tab pages from constant descriptors. A descriptor decides which controls the
 * constructor asks for, which states OnInitDialog sets and which parts LoadCriteria and
 * SaveCriteria copy; the subclasses at the end add nothing but their descriptor. Values travel
 * from one profile of the DeviceInfo record, kept in tenths, to controls in whole units, and back
 * on save. The parts are bits of a mask, and a part missing from the saves mask keeps its value in
 * the record. Saving changes the record only; nothing here sends it to the logger.
 */
#include "ui/serial/SerialCriteriaPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "base/Format.h"
#include "device/records/DeviceInfo.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/serial/SerialLogControls.h"

namespace btd {

namespace {

// 31 without bit 8, which is 23.
constexpr unsigned kNotBuzzer = kPartAll & ~kPartBuzzer;

// The values are matched to the struct's fields by position, so a field added or moved there must
// be added or moved in each of these tables. This one reads: fixed title, profile 1, Smart Log
// controls shown, all three boxes checked at first, none disabled, a buzzer box present, all parts
// loaded and saved, nothing hidden.
const CriteriaPageDescriptor k318PlusSmart{"CGPSConfigDlg318PlusSmart",
                                           580,
                                           0,
                                           u"Smart",
                                           1,
                                           true,
                                           1,
                                           1,
                                           1,
                                           false,
                                           false,
                                           true,
                                           false,
                                           kPartAll,
                                           kPartAll,
                                           false};
// The Smart Log controls are shown at first although the box starts unchecked; LoadCriteria then
// sets both from the profile's auto flag.
const CriteriaPageDescriptor k318PlusCar{
    "CGPSConfigDlg318PlusCar", 581, 0, u"Car", 2, true, 0, 1, 0, false, false, true, false, kPartAll, kPartAll, false};
// The title id is not 0, so Title() uses text 266 and not the literal. The page has no buzzer box,
// which is why both masks leave that bit out.
const CriteriaPageDescriptor kR27Normal{"CGPSConfigDlgR27Normal",
                                        577,
                                        266,
                                        u"General",
                                        1,
                                        false,
                                        -1,
                                        -1,
                                        -1,
                                        false,
                                        false,
                                        false,
                                        false,
                                        kNotBuzzer,
                                        kNotBuzzer,
                                        false};
// Only the two speeds can be changed here. The Smart Log and vibration boxes are checked and
// disabled, and with both masks at kPartSpeeds the profile's own flags are neither shown nor
// overwritten.
const CriteriaPageDescriptor kR27Smart{"CGPSConfigDlgR27Smart",
                                       578,
                                       0,
                                       u"Smart",
                                       2,
                                       false,
                                       1,
                                       -1,
                                       1,
                                       true,
                                       true,
                                       false,
                                       true,
                                       kPartSpeeds,
                                       kPartSpeeds,
                                       false};
// Both masks are 1 + 2 + 4 = 7. The vibration box is disabled and its bit left out, so the page
// neither shows nor changes that flag.
const CriteriaPageDescriptor kR27Car{"CGPSConfigDlgR27Car",
                                     579,
                                     0,
                                     u"Car",
                                     3,
                                     false,
                                     -1,
                                     -1,
                                     -1,
                                     false,
                                     true,
                                     false,
                                     false,
                                     kPartCriteria | kPartSpeeds | kPartAuto,
                                     kPartCriteria | kPartSpeeds | kPartAuto,
                                     false};
// Loads all parts but saves only 1 + 16 = 17: the Smart Log speeds and the auto and buzzer flags
// of profile 1 stay as they were in the record.
const CriteriaPageDescriptor k452Mini1Hz{
    "CGPSConfigDlg452Mini1Hz",      585, 0, u"1Hz Mode", 1, true, 0, 1, 0, false, false, true, false, kPartAll,
    kPartCriteria | kPartVibration, true};
// Saves 2 + 4 + 16 = 22, so time, distance, speed and the buzzer flag stay untouched. The auto
// flag is still saved from the Smart Log box, although that box is hidden after a load.
const CriteriaPageDescriptor k452MiniSmart{"CGPSConfigDlg452MiniSmart",
                                           584,
                                           0,
                                           u"Smart Mode",
                                           2,
                                           true,
                                           1,
                                           1,
                                           1,
                                           false,
                                           false,
                                           true,
                                           false,
                                           kPartAll,
                                           kPartSpeeds | kPartAuto | kPartVibration,
                                           true};

}  // namespace

const CriteriaPageDescriptor& PageDescriptor318PlusSmart() { return k318PlusSmart; }
const CriteriaPageDescriptor& PageDescriptor318PlusCar() { return k318PlusCar; }
const CriteriaPageDescriptor& PageDescriptorR27Normal() { return kR27Normal; }
const CriteriaPageDescriptor& PageDescriptorR27Smart() { return kR27Smart; }
const CriteriaPageDescriptor& PageDescriptorR27Car() { return kR27Car; }
const CriteriaPageDescriptor& PageDescriptor452Mini1Hz() { return k452Mini1Hz; }
const CriteriaPageDescriptor& PageDescriptor452MiniSmart() { return k452MiniSmart; }

// The page keeps a reference to the descriptor, not a copy, so the descriptor must outlive the
// page.
SerialCriteriaPage::SerialCriteriaPage(const CriteriaPageDescriptor& descriptor, QWidget* parent)
    : BtdDialog(parent), descriptor_(descriptor) {
  // A child page, not a window of its own.
  setWindowFlags(Qt::Widget);
  setObjectName(ControlName(descriptor.templateId));
  auto* layout = new QVBoxLayout(this);
  LogGroupParts parts;
  parts.criteria = !descriptor.onlySmartControls;
  parts.buzzer = descriptor.hasBuzzer;
  parts.vibration = true;
  layout->addWidget(BuildLogGroup(this, parts));
  layout->addStretch(1);
  if (auto* smart = Control<QCheckBox>(kSmartLogBox)) {
    connect(smart, &QCheckBox::clicked, this, [this] { OnSmartLog(); });
  }
  // Both sliders are used without a null test, so BuildLogGroup has to create them even when the
  // criteria part is left out.
  for (int id : {kLowSpeedSlider, kHighSpeedSlider}) {
    connect(Control<QSlider>(id), &QSlider::valueChanged, this, [this] { UpdateSmartLogLabels(); });
  }
}

QString SerialCriteriaPage::Title() const {
  return descriptor_.titleId != 0 ? UiText(descriptor_.titleId) : Qs(descriptor_.title);
}

// Sets the states a page has before a record is loaded. LoadCriteria later overwrites those whose
// part is in its loads mask; the others keep what is set here.
void SerialCriteriaPage::OnInitDialog() {
  if (descriptor_.initialSmart >= 0) {
    SetChecked(kSmartLogBox, descriptor_.initialSmart == 1);
  }
  if (descriptor_.initialBuzzer >= 0) {
    SetChecked(kBuzzerBox, descriptor_.initialBuzzer == 1);
  }
  if (descriptor_.initialVibration >= 0) {
    SetChecked(kVibrationBox, descriptor_.initialVibration == 1);
  }
  if (descriptor_.smartDisabled) {
    Control<QWidget>(kSmartLogBox)->setEnabled(false);
  }
  if (descriptor_.vibrationDisabled) {
    Control<QWidget>(kVibrationBox)->setEnabled(false);
  }
  if (!descriptor_.onlySmartControls) {
    ShowSmartLog(descriptor_.smartShownAtStart);
  }
  SetTexts();
}

void SerialCriteriaPage::SetTexts() {
  // A page built without the criteria part sets its few texts itself and does not call
  // SetLogGroupTexts.
  if (descriptor_.onlySmartControls) {
    UpdateSmartLogLabels();
    BtdDialog::SetControlText(Control<QWidget>(kLogGroup), UiText(156));
    BtdDialog::SetControlText(Control<QWidget>(kVibrationBox), UiText(443));
    BtdDialog::SetControlText(Control<QWidget>(kSmartLogBox), UiText(404));
    return;
  }
  SetLogGroupTexts(*this);
  BtdDialog::SetControlText(Control<QWidget>(kSmartLogBox), UiText(404));
  UpdateSmartLogLabels();
}

const LogCriteria* SerialCriteriaPage::Profile(const DeviceInfo& info) const {
  // Profiles count from 1 and the array from 0, so profile 3 is entry 2.
  return info.criteria.GetAt(descriptor_.profile - 1);
}

bool SerialCriteriaPage::Checked(int id) const { return IsBoxChecked(*this, id); }

void SerialCriteriaPage::SetChecked(int id, bool on) { SetBoxChecked(*this, id, on); }

// The id may belong to an edit or a label; an id that is neither is ignored.
void SerialCriteriaPage::SetValueText(int id, int value) {
  const QString text = Qs(FormatWide(u"%d", value));
  if (auto* edit = Control<QLineEdit>(id)) {
    edit->setText(text);
  } else if (auto* label = Control<QLabel>(id)) {
    label->setText(text);
  }
}

void SerialCriteriaPage::LoadCriteria(const DeviceInfo& info) {
  const LogCriteria* p = Profile(info);
  // Without the profile the controls are left as they are.
  if (p == nullptr) {
    return;
  }
  // Must come before the values are set: OnInitDialog sets starting states, which would overwrite
  // the loaded ones if it ran later.
  EnsureInitialized();
  const unsigned loads = descriptor_.loads;
  if (loads & kPartCriteria) {
    // The division drops the last digit: 155 tenths show as 15, and 0 to 9 show as 0 with the box
    // unchecked.
    const int t = p->time / 10;
    const int d = p->distance / 10;
    const int s = p->speed / 10;
    SetChecked(kTimeCheck, t != 0);
    SetChecked(kDistanceCheck, d != 0);
    SetChecked(kSpeedCheck, s != 0);
    SetValueText(kTimeEdit, t);
    SetValueText(kStatusTime, t);
    SetValueText(kDistanceEdit, d);
    SetValueText(kStatusDistance, d);
    SetValueText(kSpeedEdit, s);
    SetValueText(kStatusSpeed, s);
  }
  if (loads & kPartSpeeds) {
    SetSpeedSliders(*this, p->lowSpeed / 10, p->highSpeed / 10);
  }
  if (loads & kPartAuto) {
    SetChecked(kSmartLogBox, p->autoFlag != 0);
    // Needed because OnSmartLog hangs on clicked, which Qt does not emit when code changes a box.
    ShowSmartLog(p->autoFlag != 0);
  }
  if (loads & kPartVibration) {
    SetChecked(kVibrationBox, p->vibrationFlag != 0);
  }
  if (loads & kPartBuzzer) {
    SetChecked(kBuzzerBox, p->buzzerFlag != 0);
  }
  // Hiding does not change the boxes' states, so SaveCriteria can still read them.
  if (descriptor_.hideBuzzerAndSmartAfterLoad) {
    constexpr int kHidden[] = {kBuzzerBox, kSmartLogBox};
    ShowControls(*this, kHidden, false);
  }
}

void SerialCriteriaPage::SaveCriteria(DeviceInfo& info) {
  LogCriteria* p = info.criteria.EditAt(descriptor_.profile - 1);
  if (p == nullptr) {
    return;
  }
  const unsigned saves = descriptor_.saves;
  if (saves & kPartCriteria) {
    // An unchecked criterion is stored as 0, whatever its edit holds, and LoadCriteria turns 0
    // back into an unchecked box. A checked one with 15 in its edit is stored as 150.
    p->time = Checked(kTimeCheck) ? EditNumber(*this, kTimeEdit) * 10 : 0;
    p->distance = Checked(kDistanceCheck) ? EditNumber(*this, kDistanceEdit) * 10 : 0;
    p->speed = Checked(kSpeedCheck) ? EditNumber(*this, kSpeedEdit) * 10 : 0;
  }
  if (saves & kPartSpeeds) {
    p->lowSpeed = Control<QSlider>(kLowSpeedSlider)->value() * 10;
    p->highSpeed = Control<QSlider>(kHighSpeedSlider)->value() * 10;
  }
  if (saves & kPartAuto) {
    p->autoFlag = Checked(kSmartLogBox) ? 1 : 0;
  }
  if (saves & kPartVibration) {
    p->vibrationFlag = Checked(kVibrationBox) ? 1 : 0;
  }
  if (saves & kPartBuzzer) {
    p->buzzerFlag = Checked(kBuzzerBox) ? 1 : 0;
  }
}

void SerialCriteriaPage::ShowSmartLog(bool on) { ShowSmartLogControls(*this, on); }

// The btd:: prefix is required: inside the class the plain name finds this member, which takes no
// argument.
void SerialCriteriaPage::UpdateSmartLogLabels() { btd::UpdateSmartLogLabels(*this); }

void SerialCriteriaPage::OnSmartLog() {
  // On such a page the Smart Log controls are the whole content, so the box does not switch them.
  if (descriptor_.onlySmartControls) {
    return;
  }
  ShowSmartLog(Checked(kSmartLogBox));
}

// The descriptors bound here are constants of this file that live until the program ends, as the
// reference in the base class requires.
CGPSConfigDlg318PlusSmart::CGPSConfigDlg318PlusSmart(QWidget* parent) : SerialCriteriaPage(k318PlusSmart, parent) {}
CGPSConfigDlg318PlusCar::CGPSConfigDlg318PlusCar(QWidget* parent) : SerialCriteriaPage(k318PlusCar, parent) {}
CGPSConfigDlgR27Normal::CGPSConfigDlgR27Normal(QWidget* parent) : SerialCriteriaPage(kR27Normal, parent) {}
CGPSConfigDlgR27Smart::CGPSConfigDlgR27Smart(QWidget* parent) : SerialCriteriaPage(kR27Smart, parent) {}
CGPSConfigDlgR27Car::CGPSConfigDlgR27Car(QWidget* parent) : SerialCriteriaPage(kR27Car, parent) {}
CGPSConfigDlg452Mini1Hz::CGPSConfigDlg452Mini1Hz(QWidget* parent) : SerialCriteriaPage(k452Mini1Hz, parent) {}
CGPSConfigDlg452MiniSmart::CGPSConfigDlg452MiniSmart(QWidget* parent) : SerialCriteriaPage(k452MiniSmart, parent) {}

}  // namespace btd
