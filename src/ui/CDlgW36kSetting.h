#pragma once
// The settings dialog of the HW-W3600 family (HW-W3600, HW-W3600C, HW-W3600C2, HW-7400KR): renames the
// logger, shows how full its drive is and brings its assisted-GPS data up to date when it opens.
#include <string>

#include "ui/BtdDialog.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace btd {

class CDlgW36kSetting : public BtdDialog {
  Q_OBJECT

 public:
  explicit CDlgW36kSetting(QWidget* parent = nullptr);

  // Before DoModal: the logger's drive root, ending in '/'.
  void SetDriveRoot(const std::u16string& root) { driveRoot_ = root; }

  const std::u16string& ModelName() const { return modelName_; }
  const std::u16string& FirmwareVersion() const { return firmwareVersion_; }
  const std::u16string& DeviceName() const { return deviceName_; }

  void OnOK();
  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;

 private:
  std::u16string driveRoot_;
  std::u16string modelName_;
  std::u16string firmwareVersion_;
  std::u16string deviceName_;
  QLineEdit* name_;
  QProgressBar* bar_;
  QLabel* memory_;
};

}  // namespace btd
