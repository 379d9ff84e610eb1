#pragma once
// The settings dialog of the HW-W3600 family (HW-W3600, HW-W3600C, HW-W3600C2, HW-7400KR): renames the
// logger, shows how full its drive is and brings its assisted-GPS data up to date when it opens.
#include <string>

#include "ui/drive/DriveConfigDialog.h"

namespace btd {

class CDlgW36kSetting : public DriveConfigDialog {
  Q_OBJECT

 public:
  explicit CDlgW36kSetting(QWidget* parent = nullptr);

  // Before DoModal: SetDriveRoot with the logger's drive root, ending in '/'. These loggers have no
  // settings record that the dialog edits.

  const std::u16string& ModelName() const { return modelName_; }
  const std::u16string& FirmwareVersion() const { return firmwareVersion_; }

  void OnOK() override;
  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;

 private:
  std::u16string modelName_;
  std::u16string firmwareVersion_;
};

}  // namespace btd
