#pragma once
// The "Configure GPS module" dialog of the serial loggers: the connection, the logging criteria of
// the current logging profile next to what the logger reports, the Smart Log speeds, the memory use
// and memory-full mode, the device name and the logger's switches. Reading goes through the device
// job, applying through the command functions.
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "ui/common/BtdDialog.h"

class QComboBox;
class QLineEdit;

namespace btd {

class DeviceInfo;

class CGPSConfigDlg : public BtdDialog {
  Q_OBJECT

 public:
  // The record is the caller's: Reconnect reads into it, Apply copies the choices into it.
  CGPSConfigDlg(DeviceInfo& info, int readResult, bool showPasswordControls, std::u16string user,
                std::u16string password, QWidget* parent = nullptr);

  void LoadFromDevice(bool read);
  void SetTexts();
  void SaveProfile();
  void LoadProfile();
  void UpdateEnableStates();
  void ShowSmartLog(bool on);
  void UpdateSmartLogLabels();
  void UpdateChargeVibration();
  static bool CheckDeviceName(const std::u16string& name);
  // False after a refused device name (nothing applied).
  bool Apply();

  void OnAutoScan();
  void OnManualPort();
  void OnOK();
  void OnApply();
  // The "Device status" column: the logger's log-by-time, distance and speed in the record.
  void ShowDeviceStatus(const DeviceInfo& info);
  void OnReconnect();
  void OnResetDevice();
  void OnFiveHz();
  void OnSmartLog();
  void OnSetPassword();
  // The assisted-GPS dialog for the serial logger (its button is never shown).
  static void OnAgpsSetting();
  void OnVibration();
  void OnOverwrite();
  void OnStopLog();

  bool Loaded() const { return loaded_; }
  int ReadResult() const { return readResult_; }
  bool AutoScan() const { return autoScan_; }
  int ProfileIndex() const { return profileIndex_; }
  int MemoryFullMode() const { return memoryFullMode_; }
  bool NameSupported() const { return nameSupported_; }
  bool SmartLogSupported() const { return smartLogSupported_; }
  bool SwitchMode() const { return switchMode_; }
  const std::u16string& UserName() const { return user_; }
  bool HasPassword() const { return !password_.empty(); }

  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;

 private:
  // Flat settings from the criteria profiles, for the models that keep their settings there.
  void ConvertCriteria();
  DataLogOption_S& Profile();
  // 1 or 0 for a box that is offered, -1 for one that is disabled or hidden.
  int BoxState(int id) const;
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void SetEditNumber(int id, int value);

  DeviceInfo& info_;
  int readResult_;
  bool autoScan_;
  int profileIndex_;
  std::vector<DataLogOption_S>& profiles_;
  int memoryFullMode_ = 1;
  bool loaded_ = false;
  bool nameSupported_ = false;
  bool smartLogSupported_ = false;
  bool switchMode_ = false;
  bool showPasswordControls_;
  bool passwordCheckOn_ = false;
  std::u16string user_;
  std::u16string password_;
  QComboBox* ports_;
  QLineEdit* nameEdit_;
};

}  // namespace btd
