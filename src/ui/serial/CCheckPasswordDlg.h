#pragma once
// The "Password" dialog that asks for the logger's user name and password and checks them on the
// logger before it closes: mode 1 sends them with the new state of the log-in check, mode 0 only
// verifies them. OK ends the dialog only after the logger accepted them.
#include <string>

#include "device/job/GPSDeviceJob.h"
#include "ui/common/BtdDialog.h"

class QLineEdit;

namespace btd {

class CCheckPasswordDlg : public BtdDialog {
  Q_OBJECT

 public:
  CCheckPasswordDlg(GPSDeviceJob job, bool enable);

  int mode = 1;

  void SetTexts();
  void OnOK();
  // The accepted (upper-case) texts; empty unless the dialog ended with IDOK.
  void GetCredentials(std::u16string& user, std::u16string& password) const;

  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;

 private:
  GPSDeviceJob job_;
  bool enable_;
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  std::u16string typedUser_;
  std::u16string typedPassword_;
  std::u16string acceptedUser_;
  std::u16string acceptedPassword_;
};

}  // namespace btd
