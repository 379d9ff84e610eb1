#pragma once
// Base of the drive-logger settings dialogs: the drive root, the settings record of CONFIG/SYSTEM.CFG,
// the kept version texts with their labels, the device name, the memory display, the time-zone list,
// the factory-reset and restore-defaults flows and the firmware update of the model. A dialog builds
// its controls with the makers below (each named "c<id>"), fills them in OnInitDialog and calls the
// flows from its handlers. Every flow that changes the file runs OnInitDialog again, so each filler
// must empty its lists first.
#include <QRect>
#include <QString>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/DeviceSys.h"
#include "config/DriveFiles.h"
#include "config/SystemCfg.h"
#include "ui/common/BtdDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace btd {

class ClickLabel;
class CMyExtSliderWnd;

// Control ids that every drive dialog shares.
namespace drive_ids {
inline constexpr int kFactoryReset = 1008;
inline constexpr int kUpdateAgps = 1009;
inline constexpr int kReviewAllConfig = 1010;
inline constexpr int kUpdateFirmware = 1011;
inline constexpr int kNameCaption = 1064;
inline constexpr int kNameEdit = 1065;
inline constexpr int kProgressBar = 1128;
inline constexpr int kMemoryGroup = 1129;
inline constexpr int kMemoryLabel = 1136;
inline constexpr int kTimeZoneCaption = 1144;
inline constexpr int kTimeZoneList = 1146;
inline constexpr int kFirmwareLabel = 1149;
inline constexpr int kBootloaderLabel = 1151;
inline constexpr int kBluetoothLabel = 1152;
inline constexpr int kSerialLabel = 1160;
}  // namespace drive_ids

class DriveConfigDialog : public BtdDialog {
  Q_OBJECT

 public:
  explicit DriveConfigDialog(QWidget* parent = nullptr);
  ~DriveConfigDialog() override;

  // Keeps the drive root and reads CONFIG/SYSTEM.CFG into the dialog's record: an all-zero record when
  // the file is missing (OK then creates it), and one that OK never writes when the file is unreadable.
  void SetDriveAndLoadConfig(std::u16string_view driveRoot);
  // Keeps the drive root only, for a dialog without a settings record (an all-zero one that is never
  // written).
  void SetDriveRoot(std::u16string_view driveRoot);

  const std::u16string& DriveRoot() const { return config_.DriveRoot(); }
  SystemCfg& Record() { return config_.Record(); }
  const SystemCfg& Record() const { return config_.Record(); }
  DriveSystemCfg& Config() { return config_; }
  const DeviceVersions& Versions() const { return versions_; }
  // The name as read from CONFIG/DeviceName.txt when the dialog was filled.
  const std::u16string& DeviceNameAsRead() const { return deviceName_; }

  // The number pad over the dialog; the value on OK, none on Cancel.
  std::optional<float> AskNumber(float start, bool decimalAllowed, float minimum, float maximum);

  // The handlers of the buttons that every drive dialog carries.
  // Update Firmware (1011): the download of every newer image of the model given to SetFirmwareModel.
  void OnUpdateFirmware();
  // Review All Config (1010): the full settings editor on the same drive, with its own copy of the record
  // (defined beside the editor).
  void OnReviewAllConfig();
  // Update AGPS (1009): the assisted-GPS dialog in drive mode (set by SetUpdateAgpsHandler).
  void OnUpdateAgps();

  // What Update AGPS opens; the assisted-GPS dialog installs itself here so that this layer does not
  // depend on it.
  using UpdateAgpsHandler = void (*)(DriveConfigDialog& dialog);
  static void SetUpdateAgpsHandler(UpdateAgpsHandler handler);

  // Control makers; geometry in dialog units.
  QLabel* MakeLabel(int id, const QString& text, QRect dlu);
  ClickLabel* MakeValueLabel(int id, const QString& text, QRect dlu);
  QCheckBox* MakeCheckBox(int id, const QString& text, QRect dlu);
  QComboBox* MakeList(int id, QRect dlu);
  QGroupBox* MakeGroupBox(int id, const QString& title, QRect dlu);
  CMyExtSliderWnd* MakeSlider(int id, QRect dlu);
  QProgressBar* MakeProgressBar(int id, QRect dlu);
  QPushButton* MakeButton(int id, const QString& text, QRect dlu);
  QLineEdit* MakeEdit(int id, QRect dlu);
  // The version labels with their template texts, one line each from the origin: "FW Version:",
  // "Bootloader Version:" and, with bluetooth, "BLE Version:" and "BLE SN:".
  void MakeVersionLabels(QPoint origin, int width, bool bluetooth = true);
  // The memory frame (1129) with its label (1136, "0% Memory Used") and its bar (1128) across it; the
  // label spans the frame unless labelWidth is given.
  void MakeMemoryDisplay(const QString& title, QRect frame, int labelWidth = -1);

  // Captions from the string table, by control id and string id; a control the dialog lacks is skipped.
  void SetTexts(std::initializer_list<std::pair<int, unsigned>> texts);
  // The caption of string 457 "Device Name" followed by ":".
  void SetDeviceNameCaption(int id = drive_ids::kNameCaption);
  // The dialog's title: "%1 Configure" with the model's name, in the UI language.
  void SetModelTitle(std::u16string_view model);
  void EnableControl(int id, bool enabled);
  void ShowControl(int id, bool shown);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  void SetControlText(int id, const QString& text);
  QString ControlText(int id) const;
  // A label's text as the dialogs read their numbers: a decimal number, or a whole number cut at the
  // first character that is not a digit.
  double LabelNumber(int id) const;
  long long LabelWholeNumber(int id) const;

 protected:
  // OK (1) and Cancel (2) wired to OnOK and reject; the hidden Update AGPS (1009) and Review All Config
  // (1010) buttons wired to their handlers.
  void MakeStandardButtons(QRect okDlu, QRect cancelDlu);
  // Factory Reset (1008) and Update Firmware (1011), not wired.
  QPushButton* MakeFactoryResetButton(QRect dlu);
  QPushButton* MakeUpdateFirmwareButton(QRect dlu);
  // The Update Firmware button wired to OnUpdateFirmware, for the model row of FindFirmwareModelRow.
  void SetFirmwareModel(std::u16string_view model);
  const std::u16string& FirmwareModel() const { return firmwareModel_; }

  // Review All Config disabled and hidden, as every dialog does when it opens.
  void HideReviewAllConfig();
  // Reads CONFIG/DeviceName.txt into the kept name and the edit.
  void LoadDeviceName(int editId = drive_ids::kNameEdit);
  // Writes the edit's name when it differs from the kept one. False, after the file-error message, when
  // the file could not be written.
  bool StoreDeviceName(int editId = drive_ids::kNameEdit);
  // Reads the version file into the kept texts and the labels 1151, 1152, 1149 and 1160 (those present).
  void LoadVersions();
  // The memory use into label 1136 and bar 1128; the format of string 529 when none is given.
  void ShowMemory(std::u16string format = std::u16string());
  // The automatic assisted-GPS update and the firmware version check of the model (SetFirmwareModel),
  // with the kept firmware version, under the progress window whose Cancel stops them; a reply that does
  // not parse, and a cancel, disable Update Firmware.
  void RunOpeningWebChecks();
  // Empties the list and fills the hours -12 to 14 ("%+2d", each carrying its hour); selects the record's
  // hour, or nothing when it lies outside.
  void FillTimeZoneList(int id = drive_ids::kTimeZoneList);
  // The selected hour through SetTimeZone; nothing without a selection.
  void StoreTimeZone(int id = drive_ids::kTimeZoneList);

  // Writes the whole record to CONFIG/SYSTEM.CFG. A drive that refuses the write is not reported, as the
  // loggers give no way to tell the user more than that the dialog closed.
  void WriteRecord();
  // Asks string 458 with Yes and No; on Yes writes the model's factory values into the record and the
  // file and fills the dialog again. True when the reset was made.
  bool RunFactoryReset(FactoryResetModel model);
  // Asks the restore-defaults confirmation; on Yes copies the default settings file over the drive's
  // settings, reads the record again and fills the dialog again. True when the file was restored.
  bool RunRestoreDefaults(std::u16string_view defaultFileName);

  // The selected entry's value of a list whose entries carry values; none without a selection.
  static std::optional<int> SelectedValue(const QComboBox* list);
  // Inserts an entry with its value at the position (appends for -1).
  static void InsertEntry(QComboBox* list, int position, const QString& text, int value);

  // OK: stores the controls, writes and closes; the dialogs override it.
  virtual void OnOK();
  // Fills every control again, as OnInitDialog does after a factory reset or restore.
  void Refill();
  // Before it first shows: where a caption in the UI language is wider than its control, the columns
  // to its right move over and the dialog grows, within the screen.
  void FitBeforeFirstShow() override;

 private:
  DriveSystemCfg config_;
  DeviceVersions versions_;
  std::u16string deviceName_;
  std::u16string firmwareModel_;
};

}  // namespace btd
