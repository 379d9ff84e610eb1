/*
 * Builds the settings dialog of a GPS logger whose one editable setting is the device name, and
 * shows how full the drive is. The constructor lays out the controls with placeholder texts;
 * OnInitDialog replaces them with the loaded UI strings, reads the model and firmware version from
 * the drive and fills in the name and memory use. The assisted-GPS update runs last because it
 * needs that version and model. OK stores the name and closes the dialog.
 */
#include "ui/drive/CDlgW36kSetting.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <optional>
#include <vector>

#include "base/Format.h"
#include "config/AutoUpdateEpo.h"
#include "config/DeviceSys.h"
#include "config/DriveUsedPercent.h"
#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/WebCallProgress.h"

namespace btd {
namespace {

enum : int {
  kMemoryCaption = 1066,
  kMemoryText = 1067,
  kMemoryBar = 1068,
  kFrame = 1069,
};

}  // namespace

CDlgW36kSetting::CDlgW36kSetting(QWidget* parent) : DriveConfigDialog(parent) {
  setObjectName(QStringLiteral("c434"));
  setWindowTitle(QStringLiteral("Configure GPS module"));

  MakeGroupBox(kFrame, QString(), QRect(7, 7, 214, 74));
  MakeLabel(drive_ids::kNameCaption, QStringLiteral("User Name:"), QRect(14, 18, 60, 10));
  MakeEdit(drive_ids::kNameEdit, QRect(78, 16, 136, 13));
  MakeLabel(kMemoryCaption, QStringLiteral("Data Log Memory"), QRect(14, 38, 200, 10));
  QProgressBar* bar = MakeProgressBar(kMemoryBar, QRect(14, 50, 200, 10));
  bar->setRange(0, 100);
  bar->setValue(0);
  MakeLabel(kMemoryText, QString(), QRect(14, 64, 200, 10));

  QPushButton* ok = MakeButton(IDOK, QStringLiteral("OK"), QRect(110, 88, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QPushButton* cancel = MakeButton(IDCANCEL, QStringLiteral("Cancel"), QRect(171, 88, 50, 14));
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  setFixedSize(Dlu(0, 0, 228, 109).size());
}

void CDlgW36kSetting::OnInitDialog() {
  setWindowTitle(Qs(LoadUiString(151)));
  SetTexts({{drive_ids::kNameCaption, 391}, {kMemoryCaption, 269}, {IDOK, 61195}, {IDCANCEL, 61196}});

  firmwareVersion_.clear();
  modelName_.clear();
  if (std::optional<std::vector<std::u16string>> lines = ReadDeviceSysLines(DriveRoot())) {
    for (const std::u16string& line : *lines) {
      // A line is tried as a version first and as a model name when that fails; if several lines
      // match, the last one wins.
      if (std::optional<std::u16string> version = DeviceSysVersionValue(line)) {
        firmwareVersion_ = *version;
      } else if (std::optional<std::u16string> model = DeviceSysModelName(line)) {
        modelName_ = *model;
      }
    }
  }

  LoadDeviceName();

  const int percent = GetDriveUsedPercent(DriveRoot());
  // A bar cannot stand at -1; the text says the percent is unknown.
  Control<QProgressBar>(kMemoryBar)->setValue(percent < 0 ? 0 : percent);
  SetControlText(kMemoryText, Qs(FormatWide(LoadUiString(263).c_str(), percent, u"%")));

  // Both strings are empty here when the device lines could not be read; the update is called all
  // the same.
  RunWebCallsUnderProgress([this] { AutoUpdateEpo(firmwareVersion_, modelName_, DriveRoot()); });
}

void CDlgW36kSetting::accept() { OnOK(); }

void CDlgW36kSetting::OnOK() {
  // A name that cannot be stored keeps the dialog open, so the user can change it or cancel.
  if (!StoreDeviceName()) {
    return;
  }
  EndDialog(IDOK);
}

}  // namespace btd
