#pragma once
// The "Log Format Setting" dialog of serial loggers: reads the logger's NMEA output and log format
// when it opens, lets the user pick sentences and optional fields, checks that the sentences carry
// the fields, writes both back on OK and stores the point grid's columns for the chosen fields.
#include "device/records/GpsReceiverSettings.h"
#include "log/LogFormatFlags.h"
#include "ui/common/BtdDialog.h"

class QCheckBox;
class QLabel;

namespace btd {

class CLogFormatSettingDlg : public BtdDialog {
  Q_OBJECT

 public:
  CLogFormatSettingDlg();

  void LoadTexts();
  void ShowFormat();
  void UpdateSatelliteBoxes();
  void SetAllBoxes(bool checked);
  void SaveGridColumns();
  // Shows the message of the first rule the choice breaks; true when it breaks none.
  bool ValidateChoices();
  // Writes what the choice changed to the logger (nothing when nothing changed); false (after its
  // message) when a job failed.
  bool WriteFormatToDevice();
  void ApplyDefaultNmea();

  void OnOK();
  void OnSelectAll();
  void OnClearAll();
  void OnDefault();
  void OnSidClicked();

  QCheckBox* Box(int id) const;
  const LogFormatFlags& Flags() const { return flags_; }
  const GpsReceiverSettings& Settings() const { return settings_; }

  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;

 private:
  LogFormatFlags flags_{1};
  GpsReceiverSettings settings_;
  // What the logger held when the dialog opened: OK writes only what differs from it.
  GpsReceiverSettings readSettings_;
  uint32_t readMask_ = 0;
  bool read_ = false;
  QLabel* firmware_;
};

}  // namespace btd
