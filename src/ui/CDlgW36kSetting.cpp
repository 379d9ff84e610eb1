/*
 * Lays out the dialog in code with fixed English captions, then replaces them with UI strings when
 * the dialog initialises. SetDriveRoot has to come before that, because OnInitDialog reads the
 * device information, the name and the drive usage from driveRoot_. Pressing OK runs accept and
 * then OnOK, which compares the edited name with the one read at opening and closes the dialog
 * unless the write fails.
 */
#include "ui/CDlgW36kSetting.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>
#include <vector>

#include "base/Format.h"
#include "config/AutoUpdateEpo.h"
#include "config/DeviceSys.h"
#include "config/DriveFiles.h"
#include "config/DriveUsedPercent.h"
#include "config/MakerFiles.h"
#include "platform/Prompter.h"
#include "ui/QtText.h"
#include "ui/UiStrings.h"

namespace btd {
namespace {

// Control numbers: the constructor turns them into object names through ControlName, and
// OnInitDialog finds the captions again by the same numbers, so both must use the same constant.
enum : int {
  kNameCaption = 1064,
  kNameEdit = 1065,
  kMemoryCaption = 1066,
  kMemoryText = 1067,
  kMemoryBar = 1068,
  kFrame = 1069,
};

enum : unsigned {
  kTextCaption = 151,
  kTextUserName = 391,
  kTextDataLogMemory = 269,
  kTextMemoryUsed = 263,
  kTextOk = 61195,
  kTextCancel = 61196,
  kTextAccessDenied = 61861,
};

}  // namespace

CDlgW36kSetting::CDlgW36kSetting(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c434"));
  setWindowTitle(QStringLiteral("Configure GPS module"));

  auto* frame = new QGroupBox(this);
  frame->setObjectName(ControlName(kFrame));
  frame->setGeometry(Dlu(7, 7, 214, 74));

  auto* nameCaption = new QLabel(QStringLiteral("User Name:"), this);
  nameCaption->setObjectName(ControlName(kNameCaption));
  nameCaption->setGeometry(Dlu(14, 18, 60, 10));
  name_ = new QLineEdit(this);
  name_->setObjectName(ControlName(kNameEdit));
  name_->setGeometry(Dlu(78, 16, 136, 13));

  auto* memoryCaption = new QLabel(QStringLiteral("Data Log Memory"), this);
  memoryCaption->setObjectName(ControlName(kMemoryCaption));
  memoryCaption->setGeometry(Dlu(14, 38, 200, 10));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(ControlName(kMemoryBar));
  bar_->setGeometry(Dlu(14, 50, 200, 10));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  memory_ = new QLabel(this);
  memory_->setObjectName(ControlName(kMemoryText));
  memory_->setGeometry(Dlu(14, 64, 200, 10));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(ControlName(IDOK));
  ok->setGeometry(Dlu(110, 88, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(ControlName(IDCANCEL));
  cancel->setGeometry(Dlu(171, 88, 50, 14));
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  // The size leaves the same margin of 7 units on the right and at the bottom: the frame ends at 7
  // + 214 = 221 of 228, the buttons at 88 + 14 = 102 of 109.
  setFixedSize(Dlu(0, 0, 228, 109).size());
}

void CDlgW36kSetting::OnInitDialog() {
  setWindowTitle(Qs(LoadUiString(kTextCaption)));
  Control<QLabel>(kNameCaption)->setText(Qs(LoadUiString(kTextUserName)));
  Control<QLabel>(kMemoryCaption)->setText(Qs(LoadUiString(kTextDataLogMemory)));
  Control<QPushButton>(IDOK)->setText(Qs(LoadUiString(kTextOk)));
  Control<QPushButton>(IDCANCEL)->setText(Qs(LoadUiString(kTextCancel)));

  if (std::optional<std::vector<std::u16string>> lines = ReadDeviceSysLines(driveRoot_)) {
    for (const std::u16string& line : *lines) {
      // A line is tried as a model name when it holds no version. If several lines match, the last
      // one wins; if none does, the member keeps its earlier value.
      if (std::optional<std::u16string> version = DeviceSysVersionValue(line)) {
        firmwareVersion_ = *version;
      } else if (std::optional<std::u16string> model = DeviceSysModelName(line)) {
        modelName_ = *model;
      }
    }
  }

  deviceName_ = ReadDeviceName(driveRoot_);
  name_->setText(Qs(deviceName_));

  const int percent = GetDriveUsedPercent(driveRoot_);
  bar_->setValue(percent < 0 ? 0 : percent);
  memory_->setText(Qs(FormatWide(LoadUiString(kTextMemoryUsed).c_str(), percent, u"%")));

  // Runs last because it needs the version and model collected from the device lines above.
  AutoUpdateEpo(firmwareVersion_, modelName_, driveRoot_);
}

void CDlgW36kSetting::accept() { OnOK(); }

void CDlgW36kSetting::OnOK() {
  const std::u16string edited = U16(name_->text());
  // deviceName_ still holds the name as read at opening, which is what the edited text is compared
  // with.
  if (WriteDeviceNameIfChanged(driveRoot_, deviceName_, edited) == DeviceNameWrite::kFailed) {
    std::u16string text = LoadUiString(kTextAccessDenied);
    // Puts the path of the name file in place of the two characters "%1"; a text without that mark
    // is shown as it is.
    const size_t at = text.find(u"%1");
    if (at != std::u16string::npos) {
      text.replace(at, 2, DriveRootFile(driveRoot_, kDeviceNamePath));
    }
    ShowMessageBox(text, MB_OK | MB_ICONSTOP, this);
    // Returning without EndDialog keeps the dialog open with the typed name, so the user can try
    // again or cancel.
    return;
  }
  EndDialog(IDOK);
}

}  // namespace btd
