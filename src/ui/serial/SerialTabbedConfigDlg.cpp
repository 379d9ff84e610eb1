#include "ui/serial/SerialTabbedConfigDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/NarrowString.h"
#include "base/SettingsStore.h"
#include "base/WideString.h"
#include "config/GpsConfigProgress.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/records/DeviceInfo.h"
#include "platform/Prompter.h"
#include "ui/common/CThinFrame.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CCheckPasswordDlg.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/CSetPasswordDlg.h"
#include "ui/serial/LoginTexts.h"
#include "ui/serial/SerialConfigShared.h"
#include "ui/serial/SerialCriteriaPage.h"

namespace btd {

namespace {

enum : int {
  kTabs = 1375,
  kTabbedNameLabel = 1207,
  kTabbedNameEdit = 1206,
  kTabbedMemoryGroup = 1281,
  kTabbedMemoryText = 1283,
  kTabbedMemoryBar = 1282,
  kTabbedMemoryFullLabel = 1296,
  kTabbedOverwrite = 1295,
  kTabbedStopLog = 1298,
  kTabbedCheckPassword = 1057,
  kTabbedAgps = 1009,
  kTabbedSetPassword = 1008,
  kTabbedReset = 1223,
};

constexpr unsigned kTabbedMemoryFull = 448;
constexpr unsigned kTabbedResetQuestion = 280;

}  // namespace

SerialTabbedConfigDlg::SerialTabbedConfigDlg(int templateId, DeviceInfo& info, int readResult, std::u16string user,
                                             std::u16string password, QWidget* parent)
    : BtdDialog(parent), info_(info), readResult_(readResult), user_(std::move(user)), password_(std::move(password)) {
  setObjectName(ControlName(templateId));
  setWindowTitle(QStringLiteral("Configure GPS module"));
  auto* top = new QVBoxLayout(this);
  tabs_ = BtdDialog::Named(new QTabWidget(this), kTabs);
  top->addWidget(tabs_, 1);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(BtdDialog::Named(new QLabel(QStringLiteral("User Name:"), this), kTabbedNameLabel));
  nameEdit_ = BtdDialog::Named(new QLineEdit(this), kTabbedNameEdit);
  nameRow->addWidget(nameEdit_, 1);
  top->addLayout(nameRow);

  top->addWidget(BuildMemoryGroup(this));

  auto* check = BtdDialog::Named(new QCheckBox(QStringLiteral("Turn on Check Password"), this), kTabbedCheckPassword);
  top->addWidget(check);

  auto* buttons = new QHBoxLayout;
  auto button = [&](int id, const char* text) {
    auto* b = BtdDialog::Named(new QPushButton(QString::fromLatin1(text), this), id);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* agps = button(kTabbedAgps, "Download AGPS...");
  agps->hide();
  QPushButton* setPassword = button(kTabbedSetPassword, "Set Password...");
  QPushButton* reset = button(kTabbedReset, "Reset Device");
  buttons->addStretch(1);
  QPushButton* ok = button(IDOK, "OK");
  ok->setDefault(true);
  QPushButton* cancel = button(IDCANCEL, "Cancel");
  top->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(check, &QCheckBox::clicked, this, [this] { OnCheckPassword(); });
  connect(setPassword, &QPushButton::clicked, this, [this] { OnSetPassword(); });
  connect(agps, &QPushButton::clicked, this, [] { CGPSConfigDlg::OnAgpsSetting(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetDevice(); });
  connect(Control<QRadioButton>(kTabbedOverwrite), &QRadioButton::clicked, this, [this] { OnOverwrite(); });
  connect(Control<QRadioButton>(kTabbedStopLog), &QRadioButton::clicked, this, [this] { OnStopLog(); });
}

void SerialTabbedConfigDlg::accept() { OnOK(); }

void SerialTabbedConfigDlg::OnInitDialog() {
  bool pagesMade = true;
  {
    std::vector<SerialCriteriaPage*> pages = MakePages(tabs_);
    for (SerialCriteriaPage* page : pages) {
      page->EnsureInitialized();
      auto* frame = new CThinFrame;
      if (!CreateThinFramePage(frame, page)) {
        delete frame;
        pagesMade = false;
        break;
      }
      tabs_->addTab(frame, page->Title());
      pages_.push_back(page);
    }
  }
  if (!pagesMade) {
    return;
  }
  if (info_.memoryUsedPercent > 99) {
    ShowMessageBox(LoadUiString(kTabbedMemoryFull), MB_OK, this);
    Control<QWidget>(IDOK)->setEnabled(false);
  }
  ShowDeviceInfo();
  SetTexts();
}

void SerialTabbedConfigDlg::SetTexts() {
  struct Text {
    int id;
    unsigned stringId;
  };
  constexpr Text texts[] = {{kTabbedNameLabel, 391}, {kTabbedMemoryGroup, 269}, {kTabbedMemoryFullLabel, 283},
                            {kTabbedOverwrite, 284}, {kTabbedStopLog, 285},     {kTabbedAgps, 440},
                            {IDOK, 61195},           {IDCANCEL, 61196},         {kTabbedReset, 282}};
  for (const Text& t : texts) {
    SetControlText(Control<QWidget>(t.id), UiText(t.stringId));
  }
}

void SerialTabbedConfigDlg::ShowDeviceInfo() {
  auto* memoryText = Control<QLabel>(kTabbedMemoryText);
  if (readResult_ != kDeviceOk) {
    memoryText->setText(Qs(MemoryUsedText(0, false)));
    Control<QWidget>(kTabbedNameLabel)->hide();
    nameEdit_->hide();
    Control<QWidget>(kTabbedReset)->setEnabled(false);
    return;
  }
  if (!info_.modelName.IsEmpty()) {
    setWindowTitle(Qs(ConfigCaption(info_.modelName.str())));
  }
  if (info_.deviceNameFlag == 1) {
    Control<QWidget>(kTabbedNameLabel)->show();
    nameEdit_->show();
    nameEdit_->setText(Qs(WideString::WideStringFromNarrow(info_.deviceName.GetBuffer()).str()));
    nameSupported_ = true;
  } else {
    Control<QWidget>(kTabbedNameLabel)->hide();
    nameEdit_->hide();
    nameSupported_ = false;
  }
  Control<QProgressBar>(kTabbedMemoryBar)->setValue(std::clamp(info_.memoryUsedPercent, 0, 100));
  memoryText->setText(Qs(MemoryUsedText(info_.memoryUsedPercent, true)));
  if (info_.overwriteFlag == 1) {
    OnOverwrite();
  } else {
    OnStopLog();
  }
  Control<QCheckBox>(kTabbedCheckPassword)->setChecked(passwordCheckOn_);
  if (info_.criteria.present != 0) {
    for (SerialCriteriaPage* page : pages_) {
      page->LoadCriteria(info_);
    }
  }
}

bool SerialTabbedConfigDlg::ApplyToDevice() {
  if (nameSupported_ && !IsValidDeviceName(U16(nameEdit_->text()), NameBlanksAllowed())) {
    RejectDeviceName(*this, nameEdit_);
    return false;
  }
  // A record that was never read holds no settings of this logger: writing it would overwrite the
  // logger's settings with defaults.
  if (readResult_ != kDeviceOk) {
    ShowDeviceError(readResult_);
    return true;
  }
  info_.overwriteFlag = memoryFullMode_ == 0 ? 1 : 0;
  if (nameSupported_) {
    info_.deviceName = NarrowString::NarrowStringFromWide(U16(nameEdit_->text()).c_str());
    info_.deviceNameFlag = 1;
  }
  if (info_.criteria.present != 0) {
    for (SerialCriteriaPage* page : pages_) {
      page->SaveCriteria(info_);
    }
  }
  ProgressWindow progress;
  PrepareConnecting(progress);
  progress.Start();
  GPSDeviceJob job;
  PrepareStoredConnectionJob(job, &GpsCmdProgress, &progress);
  if (Control<QCheckBox>(kTabbedCheckPassword)->isChecked()) {
    const int verified = job.VerifyPassword(WideString(user_), WideString(password_));
    if (verified != kDeviceOk) {
      // Without an accepted log-in the logger keeps its settings; the user may try again.
      progress.Collapse();
      ShowLoginFailure(verified, this);
      return false;
    }
  }
  const int written = job.WriteDeviceConfig(info_);
  if (written != kDeviceOk) {
    progress.Collapse();
    ShowDeviceError(written);
  }
  return true;
}

void SerialTabbedConfigDlg::OnOK() {
  if (ApplyToDevice()) {
    EndDialog(IDOK);
  }
}

void SerialTabbedConfigDlg::OnCheckPassword() {
  auto* box = Control<QCheckBox>(kTabbedCheckPassword);
  const bool wanted = box->isChecked();
  ProgressSink sink;
  PrepareConnecting(sink);
  GPSDeviceJob job;
  PrepareStoredConnectionJob(job, &GpsCmdProgress, &sink);
  bool on = false;
  const int queried = job.QueryPasswordCheck(on);
  if (queried != kDeviceOk) {
    // Nothing reached the logger: the box goes back to what the logger still has.
    box->setChecked(!wanted);
    ShowDeviceError(queried);
    return;
  }
  CCheckPasswordDlg login(job, wanted);
  if (login.DoModal() == IDOK) {
    login.GetCredentials(user_, password_);
  } else {
    box->setChecked(!wanted);
  }
}

void SerialTabbedConfigDlg::OnSetPassword() {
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

void SerialTabbedConfigDlg::OnResetDevice() {
  if (ShowMessageBox(LoadUiString(kTabbedResetQuestion), MB_YESNO | MB_DEFBUTTON2, this) != IDYES) {
    return;
  }
  bool succeeded = false;
  GetGpsCmdObj()->ResetDevice(GetGPSAutoScan(), GetGPSComPort(), &succeeded);
  EndDialog(IDOK);
}

void SerialTabbedConfigDlg::OnOverwrite() {
  memoryFullMode_ = 0;
  ShowMemoryFullMode(*this, memoryFullMode_);
}

void SerialTabbedConfigDlg::OnStopLog() {
  memoryFullMode_ = 1;
  ShowMemoryFullMode(*this, memoryFullMode_);
}

CGPSConfigDlg318Plus::CGPSConfigDlg318Plus(DeviceInfo& info, int readResult, std::u16string user,
                                           std::u16string password, QWidget* parent)
    : SerialTabbedConfigDlg(582, info, readResult, std::move(user), std::move(password), parent) {}

std::vector<SerialCriteriaPage*> CGPSConfigDlg318Plus::MakePages(QWidget* container) {
  return {new CGPSConfigDlg318PlusSmart(container), new CGPSConfigDlg318PlusCar(container)};
}

CGPSConfigDlgR27::CGPSConfigDlgR27(DeviceInfo& info, int readResult, std::u16string user, std::u16string password,
                                   QWidget* parent)
    : SerialTabbedConfigDlg(576, info, readResult, std::move(user), std::move(password), parent) {}

std::vector<SerialCriteriaPage*> CGPSConfigDlgR27::MakePages(QWidget* container) {
  return {new CGPSConfigDlgR27Normal(container), new CGPSConfigDlgR27Smart(container),
          new CGPSConfigDlgR27Car(container)};
}

CGPSConfigDlg452Mini::CGPSConfigDlg452Mini(DeviceInfo& info, int readResult, std::u16string user,
                                           std::u16string password, QWidget* parent)
    : SerialTabbedConfigDlg(582, info, readResult, std::move(user), std::move(password), parent) {}

std::vector<SerialCriteriaPage*> CGPSConfigDlg452Mini::MakePages(QWidget* container) {
  return {new CGPSConfigDlg452Mini1Hz(container), new CGPSConfigDlg452MiniSmart(container)};
}

}  // namespace btd
