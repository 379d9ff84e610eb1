/*
 * Edits a GPS logger's settings in a dialog: the DeviceInfo handed in is turned into control
 * states, and Apply gathers the controls into one GpsConfigRequest for the command object.
 * LoadFromDevice runs at the start on the given data and after a reconnect on a fresh read; it
 * decides which controls are shown and then loads the current profile. loaded_ records whether
 * that data is good and so whether Apply asks for a write to the logger. SaveProfile and
 * LoadProfile carry the criteria between the edit fields and profiles_, so typed values survive a
 * load only if they were saved first.
 */
#include "ui/serial/CGPSConfigDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Format.h"
#include "base/NarrowString.h"
#include "base/WideString.h"
#include "config/AutoUpdateEpo.h"
#include "config/GpsConfigProgress.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "platform/Prompter.h"
#include "ui/agps/CAGPSDlg.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CSetPasswordDlg.h"
#include "ui/serial/SerialConfigShared.h"
#include "ui/serial/SerialLogControls.h"

namespace btd {

namespace {

// The handlers find the controls again by these numbers through Control<T>(id). Numbers used here
// but not listed, such as kTimeEdit, come from the included headers.
enum : int {
  kConnectionGroup = 1175,
  kAutoScanRadio = 1176,
  kManualRadio = 1177,
  kPortLabel = 1182,
  kPortList = 1178,
  kReconnect = 1221,
  kReset = 1223,
  kNameLabel = 1207,
  kNameEdit = 1206,
  kFiveHz = 1034,
  kSwitchLabel = 1060,
  kMemoryGroup = 1281,
  kGpsMemoryText = 1283,
  kGpsMemoryBar = 1282,
  kMemoryFullLabel = 1296,
  kOverwrite = 1295,
  kStopLog = 1298,
  kCheckPassword = 1057,
  kPoiButton = 1058,
  kChargeVibration = 1059,
  kAgps = 1300,
  kSetPassword = 1008,
  kApply = 1299,
};

constexpr unsigned kMemoryFull = 448;
constexpr unsigned kGpsResetQuestion = 280;
constexpr int kPortCount = 255;

// What the status column and the criteria rows hide while the rate switch rules the logging.
constexpr int kSwitchHidden[] = {kCriteriaLabel, kTimeCheck,      kDistanceCheck,  kSpeedCheck,     kTimeEdit,
                                 kTimeUnit,      kDistanceEdit,   kDistanceUnit,   kSpeedEdit,      kSpeedUnit,
                                 kStatusLabel,   kStatusTime,     kStatusTimeUnit, kStatusDistance, kStatusDistanceUnit,
                                 kStatusSpeed,   kStatusSpeedUnit};

}  // namespace

// Creates all controls before the connects at the end, because many of those look their control up
// by number. The English texts only stand until SetTexts runs.
CGPSConfigDlg::CGPSConfigDlg(DeviceInfo& info, int readResult, bool showPasswordControls, std::u16string user,
                             std::u16string password, QWidget* parent)
    : BtdDialog(parent),
      info_(info),
      readResult_(readResult),
      autoScan_(GetGPSAutoScan()),
      profileIndex_(GetGPSLogMode()),
      profiles_(GetDataLogOptions()),
      showPasswordControls_(showPasswordControls),
      user_(std::move(user)),
      password_(std::move(password)) {
  // A stored mode without a profile falls back to the first profile.
  if (profileIndex_ < 0 || profileIndex_ >= static_cast<int>(profiles_.size())) {
    profileIndex_ = 0;
  }
  setObjectName(ControlName(297));
  setWindowTitle(QStringLiteral("Configure GPS module"));
  auto* top = new QVBoxLayout(this);

  auto* connection = BtdDialog::Named(new QGroupBox(QStringLiteral("Connection Setting"), this), kConnectionGroup);
  auto* connectionGrid = new QGridLayout(connection);
  auto* autoRadio =
      BtdDialog::Named(new QRadioButton(QStringLiteral("Auto Scan GPS Module"), connection), kAutoScanRadio);
  auto* manualRadio = BtdDialog::Named(new QRadioButton(QStringLiteral("Manual Setting"), connection), kManualRadio);
  connectionGrid->addWidget(autoRadio, 0, 0, 1, 2);
  connectionGrid->addWidget(manualRadio, 1, 0);
  connectionGrid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("COM port:"), connection), kPortLabel), 1, 1);
  ports_ = BtdDialog::Named(new QComboBox(connection), kPortList);
  connectionGrid->addWidget(ports_, 1, 2);
  auto* reconnect = BtdDialog::Named(new QPushButton(QStringLiteral("Connect ..."), connection), kReconnect);
  connectionGrid->addWidget(reconnect, 0, 3);
  auto* reset = BtdDialog::Named(new QPushButton(QStringLiteral("Reset Device"), connection), kReset);
  connectionGrid->addWidget(reset, 1, 3);
  connectionGrid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("User Name:"), connection), kNameLabel), 2, 0);
  nameEdit_ = BtdDialog::Named(new QLineEdit(connection), kNameEdit);
  connectionGrid->addWidget(nameEdit_, 2, 1, 1, 3);
  top->addWidget(connection);

  LogGroupParts parts;
  QGroupBox* logGroup = BuildLogGroup(this, parts);
  auto* logGrid = static_cast<QGridLayout*>(logGroup->layout());
  // rowCount gives the first row after those of the shared group. If that group fills rows 0 to 3,
  // the 5 Hz box goes to row 4, the POI box to row 5 and the charging box to row 6.
  const int next = logGrid->rowCount();
  logGrid->addWidget(BtdDialog::Named(new QCheckBox(QStringLiteral("Turn On 5Hz"), logGroup), kFiveHz), next, 0, 1, 2);
  logGrid->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("Switch is at 5Hz mode."), logGroup), kSwitchLabel),
                     next, 2, 1, 3);
  logGrid->addWidget(BtdDialog::Named(new QCheckBox(QStringLiteral("Turn on POI Button"), logGroup), kPoiButton),
                     next + 1, 0, 1, 5);
  logGrid->addWidget(
      BtdDialog::Named(new QCheckBox(QStringLiteral("Vibration Sensor is activated under charging mode"), logGroup),
                       kChargeVibration),
      next + 2, 0, 1, 5);
  top->addWidget(logGroup);

  top->addWidget(BuildMemoryGroup(this));

  auto* check = BtdDialog::Named(new QCheckBox(QStringLiteral("Turn on Check Password"), this), kCheckPassword);
  top->addWidget(check);

  auto* buttons = new QHBoxLayout;
  auto button = [&](int id, const char* text) {
    auto* b = BtdDialog::Named(new QPushButton(QString::fromLatin1(text), this), id);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* agps = button(kAgps, "AGPS Setting ...");
  agps->hide();
  QPushButton* setPassword = button(kSetPassword, "Set Password...");
  buttons->addStretch(1);
  QPushButton* ok = button(IDOK, "OK");
  ok->setDefault(true);
  QPushButton* cancel = button(IDCANCEL, "Cancel");
  QPushButton* apply = button(kApply, "Apply");
  top->addLayout(buttons);

  // Qt sends clicked for the user's actions but not for setChecked, so filling the controls from
  // device data does not run these handlers. Code that needs a handler's effect calls it itself,
  // as LoadFromDevice does with OnFiveHz.
  connect(autoRadio, &QRadioButton::clicked, this, [this] { OnAutoScan(); });
  connect(manualRadio, &QRadioButton::clicked, this, [this] { OnManualPort(); });
  connect(reconnect, &QPushButton::clicked, this, [this] { OnReconnect(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetDevice(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(setPassword, &QPushButton::clicked, this, [this] { OnSetPassword(); });
  connect(agps, &QPushButton::clicked, this, [] { OnAgpsSetting(); });
  connect(Control<QCheckBox>(kFiveHz), &QCheckBox::clicked, this, [this] { OnFiveHz(); });
  connect(Control<QCheckBox>(kSmartLogBox), &QCheckBox::clicked, this, [this] { OnSmartLog(); });
  connect(Control<QCheckBox>(kVibrationBox), &QCheckBox::clicked, this, [this] { OnVibration(); });
  connect(Control<QRadioButton>(kOverwrite), &QRadioButton::clicked, this, [this] { OnOverwrite(); });
  connect(Control<QRadioButton>(kStopLog), &QRadioButton::clicked, this, [this] { OnStopLog(); });
  // valueChanged also fires when code moves a slider, so the labels follow values loaded from the
  // logger as well as the user's drags.
  for (int id : {kLowSpeedSlider, kHighSpeedSlider}) {
    connect(Control<QSlider>(id), &QSlider::valueChanged, this, [this] { UpdateSmartLogLabels(); });
  }
}

void CGPSConfigDlg::accept() { OnOK(); }

bool CGPSConfigDlg::Checked(int id) const { return IsBoxChecked(*this, id); }

void CGPSConfigDlg::SetChecked(int id, bool on) { SetBoxChecked(*this, id, on); }

// Gives 1 or 0 for a box the user can set and -1 for one that is missing, disabled or hidden, so
// the request can tell "off" from "not offered". The charging box, for example, yields -1 while
// the vibration box is unchecked, because it is disabled then.
int CGPSConfigDlg::BoxState(int id) const {
  auto* box = Control<QCheckBox>(id);
  if (box == nullptr || !box->isEnabled() || box->isHidden()) {
    return -1;
  }
  return box->isChecked() ? 1 : 0;
}

void CGPSConfigDlg::SetEditNumber(int id, int value) { Control<QLineEdit>(id)->setText(Qs(FormatWide(u"%d", value))); }

// The index is not checked here. The constructor brings a bad stored mode back to 0, so at least
// one profile has to exist.
DataLogOption_S& CGPSConfigDlg::Profile() { return profiles_[static_cast<size_t>(profileIndex_)]; }

// SetTexts has to come before LoadFromDevice, which replaces some of its texts with model-specific
// ones: the caption and, for model 4, the switch label.
void CGPSConfigDlg::OnInitDialog() {
  Control<QWidget>(kFiveHz)->hide();
  Control<QWidget>(kSwitchLabel)->hide();
  SetTexts();
  autoScan_ = GetGPSAutoScan();
  LoadFromDevice(false);
  for (int port = 1; port <= kPortCount; ++port) {
    ports_->addItem(Qs(FormatWide(u"COM%d", port)));
  }
  const int stored = GetGPSComPort();
  // List index 0 is COM1, so a stored port 3 selects index 2. A stored port outside 1 to 255
  // selects nothing (-1).
  ports_->setCurrentIndex(stored >= 1 && stored <= kPortCount ? stored - 1 : -1);
  Control<QProgressBar>(kGpsMemoryBar)->setRange(0, 100);
  if (info_.memoryUsedPercent > 99) {
    ShowMessageBox(LoadUiString(kMemoryFull), MB_OK, this);
    Control<QWidget>(IDOK)->setEnabled(false);
  }
  // LoadFromDevice returns before its own LoadProfile when the device data is bad; this call fills
  // the criteria fields in that case too.
  LoadProfile();
  UpdateEnableStates();
  const WideString firmware = WideString::WideStringFromNarrow(info_.firmware.GetBuffer());
  AutoUpdateEpo(firmware.str(), info_.modelName.str(), u"");
}

void CGPSConfigDlg::SetTexts() {
  setWindowTitle(UiText(151));
  struct Text {
    int id;
    unsigned stringId;
  };
  constexpr Text texts[] = {
      {kConnectionGroup, 152},
      {kAutoScanRadio, 153},
      {kManualRadio, 154},
      {kPortLabel, 155},
      {kReconnect, 161},
      {kReset, 282},
      {kNameLabel, 391},
      {kMemoryGroup, 269},
      {kMemoryFullLabel, 283},
      {kOverwrite, 284},
      {kStopLog, 285},
      {kPoiButton, 447},
      {kAgps, 440},
      {IDOK, 61195},
      {IDCANCEL, 61196},
      {kApply, 287},
      // "Turn On 5Hz", "Switch is at 5Hz mode.", "Vibration Sensor is activated under charging mode",
      // "Turn on Check Password"
      {kFiveHz, 4469},
      {kSwitchLabel, 4470},
      {kChargeVibration, 4472},
      {kCheckPassword, 4473},
      {kSetPassword, 4474},  // "Set Password..."
  };
  for (const Text& t : texts) {
    SetControlText(Control<QWidget>(t.id), UiText(t.stringId));
  }
  SetLogGroupTexts(*this);
}

// With read false it only shows what info_ and readResult_ already hold, and the progress window
// is never started. With read true it refreshes both from the logger first. Either way the failure
// branch below leaves loaded_ false, and the success path sets it to true near the end.
void CGPSConfigDlg::LoadFromDevice(bool read) {
  ProgressWindow progress;
  PrepareConnecting(progress);
  GPSDeviceJob job;
  PrepareStoredConnectionJob(job, &GpsConfigProgress, &progress);
  if (read) {
    progress.Start();
    readResult_ = job.ReadDeviceInfo(info_);
    if (readResult_ != kDeviceOk) {
      // The progress window is application-modal while shown, so it goes away before the error
      // message needs the user.
      progress.Collapse();
      ShowDeviceError(readResult_);
    }
  }
  if (info_.modelId == 4) {
    SetControlText(Control<QWidget>(kSwitchLabel), UiText(4471));  // "Switch is at 10Hz Mode"
  }
  const DeviceModelRow* row = FindDeviceModel(5, info_.modelId);
  if (row != nullptr && row->Has(kCapOwnDialog) &&
      (info_.modelId == 13 || info_.modelId == 14 || info_.modelId == 18)) {
    // Has to run before any control is filled: it rewrites the flags and log values in info_ that
    // the rest of this method shows, and may change profileIndex_, which LoadProfile uses.
    ConvertCriteria();
  }
  auto* memoryText = Control<QLabel>(kGpsMemoryText);
  if (readResult_ != kDeviceOk) {
    loaded_ = false;
    UpdateEnableStates();
    memoryText->setText(Qs(MemoryUsedText(0, false)));
    for (int id : {kNameLabel, kNameEdit, kChargeVibration}) {
      Control<QWidget>(id)->hide();
    }
    return;
  }
  if (read) {
    progress.Collapse();
  }
  Control<QProgressBar>(kGpsMemoryBar)->setValue(std::clamp(info_.memoryUsedPercent, 0, 100));
  memoryText->setText(Qs(MemoryUsedText(info_.memoryUsedPercent, true)));

  ShowDeviceStatus(info_);

  auto* fiveHz = Control<QCheckBox>(kFiveHz);
  // The logger's own switch rules the rate here, so the box is checked but locked, and BoxState
  // reports -1 for it. switchMode_ keeps ShowSmartLog from bringing the criteria rows back later
  // in this load.
  if (info_.rateSwitchFlag == 1) {
    fiveHz->show();
    fiveHz->setChecked(true);
    fiveHz->setEnabled(false);
    Control<QWidget>(kSwitchLabel)->show();
    switchMode_ = true;
    ShowControls(*this, kSwitchHidden, false);
  } else if (info_.fastLogFlag == DeviceInfo::kFlagUnknown) {
    fiveHz->hide();
  } else {
    fiveHz->show();
    fiveHz->setChecked(info_.fastLogFlag == 1);
    // setChecked sends no clicked signal, so the handler is called directly to match the period
    // field to the box.
    OnFiveHz();
  }

  if (info_.deviceNameFlag == 1) {
    Control<QWidget>(kNameLabel)->show();
    nameEdit_->show();
    nameEdit_->setText(Qs(WideString::WideStringFromNarrow(info_.deviceName.GetBuffer()).str()));
    nameSupported_ = true;
  } else {
    Control<QWidget>(kNameLabel)->hide();
    nameEdit_->hide();
    nameSupported_ = false;
  }

  auto* smart = Control<QCheckBox>(kSmartLogBox);
  if (info_.smartLogFlag != DeviceInfo::kFlagUnknown) {
    smartLogSupported_ = true;
    SetSpeedSliders(*this, info_.smartLowSpeed, info_.smartHighSpeed);
    smart->show();
    SetControlText(smart, UiText(404));
    smart->setChecked(info_.smartLogFlag == 1);
    ShowSmartLog(smart->isChecked());
  } else {
    smartLogSupported_ = false;
    smart->hide();
    ShowSmartLog(false);
  }

  if (!info_.modelName.IsEmpty()) {
    // Only the caption uses the replaced name; info_.modelName stays as it was read.
    const std::u16string shown = info_.modelName.str() == u"N-5300" ? u"N-5200C" : info_.modelName.str();
    setWindowTitle(Qs(ConfigCaption(shown)));
  }

  struct Switch {
    int id;
    uint8_t flag;
  };
  // A flag of kFlagUnknown hides and disables its box, which makes BoxState return -1 for it.
  // Model 20 takes its vibration state from statusFlag instead of vibrationFlag.
  const Switch switches[] = {
      {kBuzzerBox, info_.buzzerFlag},
      {kVibrationBox, info_.modelId == 20 ? info_.statusFlag : info_.vibrationFlag},
      {kPoiButton, info_.poiButtonFlag},
      {kChargeVibration, info_.chargingVibrationFlag},
  };
  for (const Switch& s : switches) {
    auto* box = Control<QCheckBox>(s.id);
    if (s.flag == DeviceInfo::kFlagUnknown) {
      box->setEnabled(false);
      box->hide();
    } else {
      box->setEnabled(true);
      box->show();
      box->setChecked(s.flag == 1);
    }
  }

  loaded_ = true;
  // The two codings are opposite: overwriteFlag 1 becomes mode 0 (overwrite), and any other value
  // becomes mode 1 (stop logging), the same values that OnOverwrite and OnStopLog set.
  memoryFullMode_ = info_.overwriteFlag == 1 ? 0 : 1;
  if (!showPasswordControls_) {
    Control<QWidget>(kSetPassword)->hide();
    Control<QWidget>(kCheckPassword)->hide();
  } else {
    SetChecked(kCheckPassword, passwordCheckOn_);
  }
  // LoadProfile reads memoryFullMode_, smartLogSupported_ and the smart-log box, so it has to
  // follow the steps that set them.
  LoadProfile();
  UpdateEnableStates();
  // Comes after the switch table, which enables the charging box by its own flag alone; this
  // narrows that to the state of the vibration box.
  UpdateChargeVibration();
}

// Turns the first two criteria records into the flat log values and flags that the dialog works
// with. The first supplies time, distance and speed, the second the smart-log speeds. Record
// values are ten times the flat ones and integer division drops the rest: a time of 57 becomes 5.
// With fewer than two records only smartLogFlag is changed, to 0.
void CGPSConfigDlg::ConvertCriteria() {
  info_.smartLogFlag = 0;
  if (info_.criteria.present == 0 || info_.criteria.GetCount() < 2) {
    return;
  }
  const int model = info_.modelId;
  LogCriteria* p1 = info_.criteria.EditAt(0);
  LogCriteria* p2 = info_.criteria.EditAt(1);
  // For these two models fast logging wins over smart logging, so the autoFlag is cleared before
  // it is tested below.
  if ((model == 14 || model == 18) && info_.fastLogFlag == 1) {
    p2->autoFlag = 0;
  }
  const LogCriteria* source = p1;
  // Profile 0 goes with smart logging. When the second record's autoFlag is set, the index moves
  // to 0 and the buzzer and vibration flags are later taken from that record. Otherwise an index
  // of 0 moves to 1, while an index of 2 stays.
  if (p2->autoFlag != 0) {
    info_.smartLogFlag = 1;
    source = p2;
    if (profileIndex_ != 0) {
      profileIndex_ = 0;
    }
  } else if (profileIndex_ == 0) {
    profileIndex_ = 1;
  }
  info_.smartLowSpeed = p2->lowSpeed / 10;
  info_.smartHighSpeed = p2->highSpeed / 10;
  auto flat = [&] {
    info_.logByTime = p1->time / 10;
    info_.logByDistance = p1->distance / 10;
    info_.logBySpeed = p1->speed / 10;
  };
  if (model == 13) {
    flat();
    info_.fastLogFlag = DeviceInfo::kFlagUnknown;
  } else if (model == 14) {
    // Model 14 marks fast logging by a first-record time below 10 with autoFlag clear. A time of 5
    // would divide to 0, so it sets fastLogFlag and shows 1; a time of 10 takes the normal path
    // and also gives 1, but with fastLogFlag 0.
    if (p1->time >= 10 || p2->autoFlag != 0) {
      flat();
      info_.fastLogFlag = 0;
    } else {
      info_.fastLogFlag = 1;
      info_.logByTime = 1;
      info_.logByDistance = p1->distance / 10;
      info_.logBySpeed = p1->speed / 10;
    }
  } else {
    flat();
    // A record time below 10 divides to 0; the period is raised to 1 so that it never shows as
    // zero.
    info_.logByTime = std::max(info_.logByTime, 1);
  }
  const DeviceModelRow* row = FindDeviceModel(5, model);
  info_.buzzerFlag =
      row != nullptr && row->Has(kCapBuzzer) ? (source->buzzerFlag != 0 ? 1 : 0) : DeviceInfo::kFlagUnknown;
  info_.vibrationFlag =
      row != nullptr && row->Has(kCapVibration) ? (source->vibrationFlag != 0 ? 1 : 0) : DeviceInfo::kFlagUnknown;
}

void CGPSConfigDlg::SaveProfile() {
  DataLogOption_S& p = Profile();
  p.periodChecked = Checked(kTimeCheck);
  p.distanceChecked = Checked(kDistanceCheck);
  p.speedChecked = Checked(kSpeedCheck);
  p.speed = EditNumber(*this, kSpeedEdit);
  p.period = EditNumber(*this, kTimeEdit);
  p.distance = EditNumber(*this, kDistanceEdit);
}

void CGPSConfigDlg::LoadProfile() {
  const DataLogOption_S& p = Profile();
  SetChecked(kTimeCheck, p.periodChecked);
  SetChecked(kDistanceCheck, p.distanceChecked);
  SetChecked(kSpeedCheck, p.speedChecked);
  // A profile whose three numbers are all zero has nothing to show, so with fastLogFlag 0 the
  // logger's own values fill the fields. One non-zero number is enough to use the profile for all
  // three. The check boxes come from the profile in both cases.
  if (info_.fastLogFlag == 0 && p.speed == 0 && p.period == 0 && p.distance == 0) {
    SetEditNumber(kSpeedEdit, info_.logBySpeed);
    SetEditNumber(kTimeEdit, info_.logByTime);
    SetEditNumber(kDistanceEdit, info_.logByDistance);
  } else {
    SetEditNumber(kSpeedEdit, p.speed);
    SetEditNumber(kTimeEdit, p.period);
    SetEditNumber(kDistanceEdit, p.distance);
  }
  ShowMemoryFullMode(*this, memoryFullMode_);
  ShowSmartLog(smartLogSupported_ && Checked(kSmartLogBox));
}

// The criteria rows and the smart-log controls take each other's place. Turning smart logging off
// brings the criteria back unless the logger's rate switch hides them, and the 5 Hz box only if
// its flag is known.
void CGPSConfigDlg::ShowSmartLog(bool on) {
  auto* fiveHz = Control<QWidget>(kFiveHz);
  if (on) {
    ShowControls(*this, kCriteriaControls, false);
    fiveHz->hide();
    ShowControls(*this, kSmartLogControls, true);
    return;
  }
  if (!switchMode_) {
    ShowControls(*this, kCriteriaControls, true);
  }
  fiveHz->setVisible(info_.fastLogFlag != DeviceInfo::kFlagUnknown);
  ShowControls(*this, kSmartLogControls, false);
}

void CGPSConfigDlg::UpdateSmartLogLabels() { btd::UpdateSmartLogLabels(*this); }

void CGPSConfigDlg::UpdateChargeVibration() { Control<QWidget>(kChargeVibration)->setEnabled(Checked(kVibrationBox)); }

// Checking the radio buttons from code sends no clicked signal, so OnAutoScan and OnManualPort can
// call this without being run again by it.
void CGPSConfigDlg::UpdateEnableStates() {
  for (int id : {kGpsMemoryText, kGpsMemoryBar, kReset, kNameLabel, kNameEdit}) {
    Control<QWidget>(id)->setEnabled(loaded_);
  }
  Control<QRadioButton>(kAutoScanRadio)->setChecked(autoScan_);
  Control<QRadioButton>(kManualRadio)->setChecked(!autoScan_);
  Control<QWidget>(kPortLabel)->setEnabled(!autoScan_);
  ports_->setEnabled(!autoScan_);
}

void CGPSConfigDlg::OnAutoScan() {
  autoScan_ = true;
  UpdateEnableStates();
}

void CGPSConfigDlg::OnManualPort() {
  autoScan_ = false;
  UpdateEnableStates();
}

bool CGPSConfigDlg::CheckDeviceName(const std::u16string& name) { return IsValidDeviceName(name, true); }

bool CGPSConfigDlg::Apply() {
  const int selection = ports_->currentIndex();
  // Saved before the name is checked, so the criteria typed so far are kept in the profile even
  // when the name is refused and nothing is applied.
  SaveProfile();
  std::u16string name;
  if (nameSupported_) {
    name = U16(nameEdit_->text());
    if (!CheckDeviceName(name)) {
      RejectDeviceName(*this, nameEdit_);
      return false;
    }
    // "My Log" is passed on as "My_Log". An empty name becomes a single space, and since that
    // happens after the replacement, the space is not turned into an underscore.
    std::replace(name.begin(), name.end(), u' ', u'_');
    if (name.empty()) {
      name = u" ";
    }
  }
  GpsConfigRequest request;
  request.autoScan = autoScan_;
  // Index 2 means COM3; with nothing selected the index is -1 and the port passed on is 0.
  request.comPort = selection + 1;
  request.logMode = profileIndex_;
  request.logFullMode = memoryFullMode_;
  request.logOptions = &profiles_;
  // False after a failed read, so the request then does not ask for a write to the logger.
  request.writeToDevice = loaded_;
  request.autoHotStart = false;
  request.supportDeviceName = nameSupported_;
  request.deviceName = nameSupported_ ? name : std::u16string();
  request.smartLog = BoxState(kSmartLogBox);
  request.smartLogSupported = smartLogSupported_;
  if (smartLogSupported_) {
    request.lowSpeed = Control<QSlider>(kLowSpeedSlider)->value();
    request.highSpeed = Control<QSlider>(kHighSpeedSlider)->value();
  }
  request.fiveHz = BoxState(kFiveHz);
  request.vibration = BoxState(kVibrationBox);
  request.buzzer = BoxState(kBuzzerBox);
  request.poiButton = BoxState(kPoiButton);
  request.chargeVibration = BoxState(kChargeVibration);
  // An unchecked box empties the stored login before the call. It stays empty until OnSetPassword
  // fills it again.
  if (!Checked(kCheckPassword)) {
    user_.clear();
    password_.clear();
  }
  GetGpsCmdObj()->ApplySettings(request, info_, user_, password_);
  return true;
}

void CGPSConfigDlg::OnOK() {
  if (Apply()) {
    EndDialog(IDOK);
  }
}

// For model 20 logByTime counts tenths: 15 is shown as "1.5", while other models show "15".
void CGPSConfigDlg::ShowDeviceStatus(const DeviceInfo& info) {
  auto* statusTime = Control<QLabel>(kStatusTime);
  if (info.modelId == 20) {
    statusTime->setText(Qs(FormatWide(u"%.1f", info.logByTime / 10.0)));
  } else {
    statusTime->setText(Qs(FormatWide(u"%d", info.logByTime)));
  }
  Control<QLabel>(kStatusDistance)->setText(Qs(FormatWide(u"%d", info.logByDistance)));
  Control<QLabel>(kStatusSpeed)->setText(Qs(FormatWide(u"%d", info.logBySpeed)));
}

void CGPSConfigDlg::OnApply() {
  const bool written = loaded_;
  if (!Apply()) {
    return;
  }
  LoadProfile();
  UpdateEnableStates();
  if (!written) {
    return;
  }
  // The status column shows what the logger holds now, read back after the write.
  ProgressWindow progress;
  PrepareConnecting(progress);
  GPSDeviceJob job;
  PrepareStoredConnectionJob(job, &GpsConfigProgress, &progress);
  progress.Start();
  // The values are read into a separate object, so info_ keeps what the dialog was loaded with. If
  // this read fails, the status column keeps its old numbers and no message appears.
  DeviceInfo now;
  const int result = job.ReadDeviceInfo(now);
  progress.Collapse();
  if (result == kDeviceOk) {
    ShowDeviceStatus(now);
  }
}

void CGPSConfigDlg::OnReconnect() {
  // The choice is stored before Reconnect and the new read that follows it. With auto scan on, the
  // stored port number is left alone.
  SetGPSAutoScan(autoScan_);
  if (!autoScan_) {
    SetGPSComPort(ports_->currentIndex() + 1);
  }
  GetGpsCmdObj()->Reconnect();
  LoadFromDevice(true);
}

void CGPSConfigDlg::OnResetDevice() {
  if (ShowMessageBox(LoadUiString(kGpsResetQuestion), MB_YESNO | MB_DEFBUTTON2, this) != IDYES) {
    return;
  }
  // The command gets a pointer to loaded_, so the enable states are refreshed after it. The dialog
  // then ends without passing through Apply, so edits made in it are not applied on this path.
  GetGpsCmdObj()->ResetDevice(autoScan_, ports_->currentIndex() + 1, &loaded_);
  UpdateEnableStates();
  EndDialog(IDOK);
}

// Five fixes a second are 0.2 s apart, so that period is shown and locked while the box is on;
// turning it off unlocks the field at 5. The text is set directly because SetEditNumber takes
// whole numbers only.
void CGPSConfigDlg::OnFiveHz() {
  const bool on = Checked(kFiveHz);
  Control<QWidget>(kTimeCheck)->setEnabled(!on);
  auto* period = Control<QLineEdit>(kTimeEdit);
  period->setEnabled(!on);
  period->setText(on ? QStringLiteral("0.2") : QStringLiteral("5"));
}

void CGPSConfigDlg::OnSmartLog() {
  // LoadProfile switches the visible controls to the new state but also rewrites the criteria
  // fields; saving first keeps what the user has typed there.
  SaveProfile();
  LoadProfile();
}

void CGPSConfigDlg::OnSetPassword() {
  // The job is given a pointer to the sink, so the sink is declared first and outlives it. The new
  // login replaces user_ and password_ only on IDOK, and the next Apply passes it on if the check
  // box is on.
  ProgressSink sink;
  PrepareConnecting(sink);
  GPSDeviceJob job;
  PrepareStoredConnectionJob(job, &GpsConfigProgress, &sink);
  CSetPasswordDlg change(job);
  if (change.DoModal() == IDOK) {
    user_ = change.NewUserName();
    password_ = change.NewPassword();
  }
}

void CGPSConfigDlg::OnAgpsSetting() {
  CAGPSDlg agps;
  agps.DoModal();
}

void CGPSConfigDlg::OnVibration() { UpdateChargeVibration(); }

void CGPSConfigDlg::OnOverwrite() {
  memoryFullMode_ = 0;
  ShowMemoryFullMode(*this, memoryFullMode_);
}

void CGPSConfigDlg::OnStopLog() {
  memoryFullMode_ = 1;
  ShowMemoryFullMode(*this, memoryFullMode_);
}

}  // namespace btd
