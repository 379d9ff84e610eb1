/*
 * Gives the drive settings dialogs their shared controls and flows. A dialog is given its drive
 * root, makes its controls, fills them from the record and, on OK, puts them back into the record
 * and saves it. The helpers that look a control up by id skip a missing one, which lets one flow
 * serve dialogs with different controls. Versions read at opening are kept and passed on to the
 * web checks and the firmware update, so they must be loaded before either. Factory reset and
 * restore defaults change the file first and then run the dialog's own filler again.
 */
#include "ui/drive/DriveConfigDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include "base/Format.h"
#include "config/AutoUpdateEpo.h"
#include "config/FirmwareUpdate.h"
#include "platform/Prompter.h"
#include "ui/common/CDlgDoubleCinfirm.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/ClickLabel.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WindowFit.h"
#include "ui/drive/DriveDialogServices.h"
#include "ui/progress/WebCallProgress.h"

namespace btd {

namespace {

constexpr unsigned kResetQuestion = 458;
constexpr unsigned kDeviceNameText = 457;
constexpr unsigned kModelTitleText = 4448;  // "%1 Configure"
constexpr unsigned kAccessDenied = 61861;   // "Access to %1 was denied."

// One handler for all drive dialogs; while it is null, Update AGPS does nothing.
DriveConfigDialog::UpdateAgpsHandler g_updateAgps = nullptr;

}  // namespace

DriveConfigDialog::DriveConfigDialog(QWidget* parent) : BtdDialog(parent) {
  // Setting the flags explicitly leaves the title bar with a close button but no minimise or
  // maximise button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

DriveConfigDialog::~DriveConfigDialog() = default;

void DriveConfigDialog::SetDriveAndLoadConfig(std::u16string_view driveRoot) {
  config_.SetDriveAndLoadConfig(driveRoot);
}

void DriveConfigDialog::SetDriveRoot(std::u16string_view driveRoot) { config_.SetDriveRoot(driveRoot); }

void DriveConfigDialog::SetUpdateAgpsHandler(UpdateAgpsHandler handler) { g_updateAgps = handler; }

std::optional<float> DriveConfigDialog::AskNumber(float start, bool decimalAllowed, float minimum, float maximum) {
  CDlgNumPad pad(this);
  pad.SetValue(start);
  pad.SetDecimalAllowed(decimalAllowed);
  pad.SetRange(minimum, maximum);
  // The pad is modal and lives on the stack, so its value must be fetched before this method
  // returns. Any result other than IDOK counts as a cancel.
  if (pad.DoModal() != IDOK) {
    return std::nullopt;
  }
  return pad.GetValue();
}

void DriveConfigDialog::OnUpdateFirmware() { UpdateFirmware(DriveRoot(), versions_, firmwareModel_); }

void DriveConfigDialog::OnUpdateAgps() {
  if (g_updateAgps) {
    g_updateAgps(*this);
  }
}

void DriveConfigDialog::FitBeforeFirstShow() { WidenPlacedControls(*this, WindowRoom(*this).width()); }

QLabel* DriveConfigDialog::MakeLabel(int id, const QString& text, QRect dlu) {
  auto* label = new QLabel(text, this);
  label->setObjectName(ControlName(id));
  label->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  return label;
}

ClickLabel* DriveConfigDialog::MakeValueLabel(int id, const QString& text, QRect dlu) {
  auto* label = new ClickLabel(this);
  label->setText(text);
  label->setObjectName(ControlName(id));
  label->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  return label;
}

QCheckBox* DriveConfigDialog::MakeCheckBox(int id, const QString& text, QRect dlu) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(ControlName(id));
  box->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  return box;
}

QComboBox* DriveConfigDialog::MakeList(int id, QRect dlu) {
  auto* list = new QComboBox(this);
  list->setObjectName(ControlName(id));
  list->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  return list;
}

QGroupBox* DriveConfigDialog::MakeGroupBox(int id, const QString& title, QRect dlu) {
  auto* group = new QGroupBox(title, this);
  group->setObjectName(ControlName(id));
  group->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  group->lower();  // a frame stays behind the controls drawn over it
  return group;
}

CMyExtSliderWnd* DriveConfigDialog::MakeSlider(int id, QRect dlu) {
  auto* slider = new CMyExtSliderWnd(this);
  slider->setOrientation(Qt::Horizontal);
  slider->setObjectName(ControlName(id));
  slider->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  return slider;
}

QProgressBar* DriveConfigDialog::MakeProgressBar(int id, QRect dlu) {
  auto* bar = new QProgressBar(this);
  bar->setObjectName(ControlName(id));
  bar->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  bar->setTextVisible(false);
  return bar;
}

QPushButton* DriveConfigDialog::MakeButton(int id, const QString& text, QRect dlu) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(ControlName(id));
  button->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  // Push buttons in a QDialog are auto-default, so Enter would press whichever one has the focus
  // or comes next; switching this off leaves Enter to the default button chosen in
  // MakeStandardButtons.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* DriveConfigDialog::MakeEdit(int id, QRect dlu) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(ControlName(id));
  edit->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  return edit;
}

void DriveConfigDialog::MakeVersionLabels(QPoint origin, int width, bool bluetooth) {
  const struct {
    int id;
    const char* text;
  } labels[4] = {{drive_ids::kFirmwareLabel, "FW Version:"},
                 {drive_ids::kBootloaderLabel, "Bootloader Version:"},
                 {drive_ids::kBluetoothLabel, "BLE Version:"},
                 {drive_ids::kSerialLabel, "BLE SN:"}};
  // Without bluetooth only the first two rows are made, so the order of the table matters. Rows
  // are 10 units apart: an origin at y 50 gives 50, 60, 70 and 80.
  for (int i = 0; i < (bluetooth ? 4 : 2); ++i) {
    MakeLabel(labels[i].id, QString::fromLatin1(labels[i].text), QRect(origin.x(), origin.y() + 10 * i, width, 10));
  }
}

void DriveConfigDialog::MakeMemoryDisplay(const QString& title, QRect frame, int labelWidth) {
  MakeGroupBox(drive_ids::kMemoryGroup, title, frame);
  MakeLabel(drive_ids::kMemoryLabel, QStringLiteral("0% Memory Used"),
            QRect(frame.x() + 6, frame.y() + 10, labelWidth < 0 ? frame.width() - 12 : labelWidth, 10));
  MakeProgressBar(drive_ids::kProgressBar, QRect(frame.x() + 6, frame.y() + 22, frame.width() - 12, 8));
}

void DriveConfigDialog::MakeStandardButtons(QRect okDlu, QRect cancelDlu) {
  QPushButton* ok = MakeButton(IDOK, QStringLiteral("OK"), okDlu);
  ok->setDefault(true);
  // OnOK is virtual, so the click runs the override of the actual dialog, which stores its
  // controls before writing.
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QPushButton* cancel = MakeButton(IDCANCEL, QStringLiteral("Cancel"), cancelDlu);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // Neither button is ever shown; their handlers stay reachable for the dialogs that call them.
  QPushButton* agps = MakeButton(drive_ids::kUpdateAgps, QStringLiteral("Update AGPS"), QRect(0, 0, 50, 14));
  agps->hide();
  connect(agps, &QPushButton::clicked, this, [this] { OnUpdateAgps(); });
  QPushButton* review =
      MakeButton(drive_ids::kReviewAllConfig, QStringLiteral("Review All Config"), QRect(0, 0, 50, 14));
  review->hide();
  connect(review, &QPushButton::clicked, this, [this] { OnReviewAllConfig(); });
}

QPushButton* DriveConfigDialog::MakeFactoryResetButton(QRect dlu) {
  return MakeButton(drive_ids::kFactoryReset, QStringLiteral("Factory Reset"), dlu);
}

QPushButton* DriveConfigDialog::MakeUpdateFirmwareButton(QRect dlu) {
  return MakeButton(drive_ids::kUpdateFirmware, QStringLiteral("Update Firmware"), dlu);
}

void DriveConfigDialog::SetFirmwareModel(std::u16string_view model) {
  // An already kept model name means the click was connected by an earlier call; connecting again
  // would start the update twice per click. The button must therefore exist before the first call
  // with a non-empty name. Later calls only change the model.
  const bool wired = !firmwareModel_.empty();
  firmwareModel_ = std::u16string(model);
  auto* button = Control<QPushButton>(drive_ids::kUpdateFirmware);
  if (button && !wired) {
    connect(button, &QPushButton::clicked, this, [this] { OnUpdateFirmware(); });
  }
}

void DriveConfigDialog::SetTexts(std::initializer_list<std::pair<int, unsigned>> texts) {
  for (const auto& [id, stringId] : texts) {
    if (QWidget* control = Control<QWidget>(id)) {
      BtdDialog::SetControlText(control, Qs(LoadUiString(stringId)));
    }
  }
}

void DriveConfigDialog::SetModelTitle(std::u16string_view model) {
  setWindowTitle(Qs(FillArgument(LoadUiString(kModelTitleText), model)));
}

void DriveConfigDialog::SetDeviceNameCaption(int id) {
  // The colon is added in code, so the string table entry must not carry one.
  SetControlText(id, Qs(LoadUiString(kDeviceNameText)) + QLatin1Char(':'));
}

void DriveConfigDialog::EnableControl(int id, bool enabled) {
  if (QWidget* control = Control<QWidget>(id)) {
    control->setEnabled(enabled);
  }
}

void DriveConfigDialog::ShowControl(int id, bool shown) {
  if (QWidget* control = Control<QWidget>(id)) {
    control->setVisible(shown);
  }
}

bool DriveConfigDialog::IsChecked(int id) const {
  auto* box = Control<QCheckBox>(id);
  // A missing box reads as unchecked, so a dialog that stores this result writes the "off" value
  // for it.
  return box && box->isChecked();
}

void DriveConfigDialog::SetChecked(int id, bool checked) {
  if (auto* box = Control<QCheckBox>(id)) {
    box->setChecked(checked);
  }
}

void DriveConfigDialog::SetControlText(int id, const QString& text) {
  if (QWidget* control = Control<QWidget>(id)) {
    BtdDialog::SetControlText(control, text);
  }
}

QString DriveConfigDialog::ControlText(int id) const {
  // Labels are tried before edits; any other kind of control, or none, gives an empty string.
  if (auto* label = Control<QLabel>(id)) {
    return label->text();
  }
  if (auto* edit = Control<QLineEdit>(id)) {
    return edit->text();
  }
  return QString();
}

double DriveConfigDialog::LabelNumber(int id) const { return ParseDouble(U16(ControlText(id)).c_str()); }

long long DriveConfigDialog::LabelWholeNumber(int id) const { return ParseInt64(U16(ControlText(id)).c_str()); }

void DriveConfigDialog::HideReviewAllConfig() {
  EnableControl(drive_ids::kReviewAllConfig, false);
  ShowControl(drive_ids::kReviewAllConfig, false);
}

void DriveConfigDialog::LoadDeviceName(int editId) {
  // The name is kept as read because StoreDeviceName compares the edit with it to decide whether
  // to write.
  deviceName_ = ReadDeviceName(DriveRoot());
  if (auto* edit = Control<QLineEdit>(editId)) {
    edit->setText(Qs(deviceName_));
  }
}

bool DriveConfigDialog::StoreDeviceName(int editId) {
  auto* edit = Control<QLineEdit>(editId);
  if (!edit) {
    // A dialog without a name edit has nothing to store, and true lets its OK go on.
    return true;
  }
  const std::u16string edited = U16(edit->text());
  // Both a written name and an unchanged one count as success; only a failed write reaches the
  // message.
  if (WriteDeviceNameIfChanged(DriveRoot(), deviceName_, edited) != DeviceNameWrite::kFailed) {
    return true;
  }
  // The path is joined without a separator, so the drive root must already end with one.
  const std::u16string text = FillArgument(LoadUiString(kAccessDenied), DriveRoot() + u"CONFIG/DeviceName.txt");
  ShowMessageBox(text, MB_OK | MB_ICONSTOP, this);
  return false;
}

void DriveConfigDialog::LoadVersions() {
  // The labels are looked up here and may be null in a dialog that lacks them. The order of
  // arguments is bootloader, Bluetooth, firmware, serial, which differs from the order on screen.
  versions_ = btd::ReadDeviceVersions(
      DriveRoot(), Control<QLabel>(drive_ids::kBootloaderLabel), Control<QLabel>(drive_ids::kBluetoothLabel),
      Control<QLabel>(drive_ids::kFirmwareLabel), Control<QLabel>(drive_ids::kSerialLabel));
}

void DriveConfigDialog::ShowMemory(std::u16string format) {
  ShowMemoryUse(DriveRoot(), Control<QLabel>(drive_ids::kMemoryLabel), Control<QProgressBar>(drive_ids::kProgressBar),
                std::move(format));
}

void DriveConfigDialog::RunOpeningWebChecks() {
  // A server that accepts and never answers must not hold the dialog for the calls' whole deadlines.
  bool enabled = false;
  // The lambda writes to a local by reference, so the call must not return before the work has
  // ended. Since enabled starts as false, a run that stops before the version check assigns it
  // also disables the button.
  RunWebCallsUnderProgress([&] {
    AutoUpdateEpo(versions_.firmware, firmwareModel_, DriveRoot());
    enabled = CheckFirmwareVersions(versions_, firmwareModel_);
  });
  // This method never enables the button, so once disabled it stays so through a later refill.
  if (!enabled) {
    EnableControl(drive_ids::kUpdateFirmware, false);
  }
}

void DriveConfigDialog::FillTimeZoneList(int id) {
  auto* list = Control<QComboBox>(id);
  if (!list) {
    return;
  }
  // A refill after a reset or restore comes through here again and would otherwise double the
  // entries.
  list->clear();
  // Makes 27 entries in hour order, so the index is the hour plus 12: -12 is at 0, +0 at 12, +8 at
  // 20 and +14 at 26. The selection below relies on this.
  for (int hours = -12; hours <= 14; ++hours) {
    InsertEntry(list, -1, Qs(FormatWide(u"%+2d", hours)), hours);
  }
  const int position = Record().GetTimeZone() + 12;
  // Index -1 clears the selection. StoreTimeZone then finds no value, and an hour outside the list
  // stays in the record unchanged on OK.
  list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

void DriveConfigDialog::StoreTimeZone(int id) {
  if (std::optional<int> hours = SelectedValue(Control<QComboBox>(id))) {
    Record().SetTimeZone(*hours);
  }
}

void DriveConfigDialog::WriteRecord() { config_.Save(); }

bool DriveConfigDialog::RunFactoryReset(FactoryResetModel model) {
  // The second button, No, is the default, so a hasty Enter does not reset the drive.
  if (ShowMessageBox(LoadUiString(kResetQuestion), MB_YESNO | MB_DEFBUTTON2, this) != IDYES) {
    return false;
  }
  // The order matters: the record is changed, then saved, then shown. The dialog stays open with
  // the factory values in its controls, so a later OK stores those and not the old ones.
  ApplyFactoryValues(Record(), model);
  WriteRecord();
  Refill();
  return true;
}

bool DriveConfigDialog::RunRestoreDefaults(std::u16string_view defaultFileName) {
  CDlgDoubleCinfirm confirm(this);
  if (confirm.DoModal() != IDOK) {
    return false;
  }
  const bool restored = RestoreDefaultSettingsFile(DriveRoot(), defaultFileName);
  // The record is read again even when the copy failed, so that it and the controls match what is
  // on the drive; the caller learns of the failure from the result.
  config_.Reload();
  Refill();
  return restored;
}

std::optional<int> DriveConfigDialog::SelectedValue(const QComboBox* list) {
  // A null list is allowed, so callers can pass the result of a control lookup directly.
  if (!list || list->currentIndex() < 0) {
    return std::nullopt;
  }
  // toInt gives 0 for an entry without data, so only lists filled with values, as by InsertEntry,
  // may be read this way.
  return list->itemData(list->currentIndex()).toInt();
}

void DriveConfigDialog::InsertEntry(QComboBox* list, int position, const QString& text, int value) {
  // A position past the end is treated like a negative one: with 3 entries, 5 becomes 3 and the
  // entry is appended.
  if (position < 0 || position > list->count()) {
    position = list->count();
  }
  list->insertItem(position, text, QVariant(value));
}

// The base version saves the record as it stands without reading any control; a dialog with
// editable controls must store them first, as its override does.
void DriveConfigDialog::OnOK() {
  WriteRecord();
  EndDialog(IDOK);
}

// OnInitDialog is virtual, so this runs the filler of the actual dialog with everything it does,
// including any version reading and web checks.
void DriveConfigDialog::Refill() { OnInitDialog(); }

}  // namespace btd
