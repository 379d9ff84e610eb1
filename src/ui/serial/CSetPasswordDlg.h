#pragma once
// The "Password" dialog that replaces the logger's log-in: the current user name and password, the
// new pair and its confirmation; OK changes them on the logger and closes only when that worked.
#include <string>

#include "device/job/GPSDeviceJob.h"
#include "ui/common/BtdDialog.h"

class QLineEdit;

namespace btd {

class CSetPasswordDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit CSetPasswordDlg(GPSDeviceJob job);

  void LoadTexts();
  // Checks the five texts, then changes the log-in on the logger; false (after its message) when
  // anything failed.
  bool ChangeDevicePassword();
  void OnOK();

  // The new (upper-case) texts after IDOK; empty before.
  const std::u16string& NewUserName() const { return newUser_; }
  const std::u16string& NewPassword() const { return newPassword_; }

  void accept() override;  // OK runs OnOK

 protected:
  void OnInitDialog() override;

 private:
  QLineEdit* Edit(int id) const;

  GPSDeviceJob job_;
  std::u16string oldUser_;
  std::u16string oldPassword_;
  std::u16string newUser_;
  std::u16string newPassword_;
};

}  // namespace btd
