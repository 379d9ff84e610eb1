/*
 * Builds a two-field login dialog that closes with OK only once the logger has answered kDeviceOk
 * to the typed pair. The OK button and accept() both lead to OnOK, which reads the fields, turns
 * away empty or unsendable texts and then runs one job picked by mode. Typed and accepted texts
 * are kept apart, so a refused attempt never reaches GetCredentials.
 */
#include "ui/serial/CCheckPasswordDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/serial/LoginTexts.h"
#include "ui/serial/SerialConfigShared.h"

namespace btd {

namespace {
constexpr unsigned kEmptyLogin = 446;
constexpr unsigned kUserNameLabel = 391;   // "User Name:"
constexpr unsigned kPasswordTitle = 4438;  // "Password"
constexpr unsigned kPasswordLabel = 4439;  // "Password:"
}  // namespace

// The English texts are placeholders until SetTexts finds the controls by number and replaces
// them. BuildOkCancelRow has to run before the connects, which look up its two buttons.
CCheckPasswordDlg::CCheckPasswordDlg(GPSDeviceJob job, bool enable) : BtdDialog(nullptr), job_(job), enable_(enable) {
  setObjectName(ControlName(395));
  setWindowTitle(QStringLiteral("Password"));
  auto* grid = new QGridLayout(this);
  auto* userLabel = new QLabel(QStringLiteral("User Name:"), this);
  userLabel->setObjectName(ControlName(1193));
  userEdit_ = new QLineEdit(this);
  userEdit_->setObjectName(ControlName(1194));
  auto* passwordLabel = new QLabel(QStringLiteral("Password:"), this);
  passwordLabel->setObjectName(ControlName(1339));
  passwordEdit_ = new QLineEdit(this);
  passwordEdit_->setObjectName(ControlName(1227));
  passwordEdit_->setEchoMode(QLineEdit::Password);
  grid->addWidget(userLabel, 0, 0);
  grid->addWidget(userEdit_, 0, 1);
  grid->addWidget(passwordLabel, 1, 0);
  grid->addWidget(passwordEdit_, 1, 1);
  grid->addLayout(BuildOkCancelRow(this), 2, 0, 1, 2);
  connect(Control<QPushButton>(IDOK), &QPushButton::clicked, this, [this] { OnOK(); });
  connect(Control<QPushButton>(IDCANCEL), &QPushButton::clicked, this, [this] { reject(); });
}

void CCheckPasswordDlg::OnInitDialog() { SetTexts(); }

void CCheckPasswordDlg::SetTexts() {
  setWindowTitle(UiText(kPasswordTitle));
  SetControlText(Control<QWidget>(1193), UiText(kUserNameLabel));
  SetControlText(Control<QWidget>(1339), UiText(kPasswordLabel));
  SetOkCancelTexts(*this);
}

void CCheckPasswordDlg::accept() { OnOK(); }

void CCheckPasswordDlg::OnOK() {
  typedUser_ = U16(userEdit_->text());
  typedPassword_ = U16(passwordEdit_->text());
  if (typedUser_.empty() || typedPassword_.empty()) {
    ShowMessageBox(LoadUiString(kEmptyLogin), MB_OK, this);
    return;
  }
  // Upper-casing comes before the check below, so the text that is checked is exactly the text
  // that is sent.
  typedUser_ = UpperLoginText(typedUser_);
  typedPassword_ = UpperLoginText(typedPassword_);
  // Nothing the logger could read as more fields or another sentence is sent.
  if (!IsSendableLoginText(typedUser_) || !IsSendableLoginText(typedPassword_)) {
    ShowMessageBox(LoadUiString(kLoginTextRefused), MB_OK, this);
    return;
  }
  // A mode other than 0 or 1 keeps this value: nothing is sent and the failure path runs.
  int result = kDeviceUnsupported;
  if (mode == 0) {
    result = job_.VerifyPassword(WideString(typedUser_), WideString(typedPassword_));
  } else if (mode == 1) {
    result = job_.SetPasswordCheck(WideString(typedUser_), WideString(typedPassword_), enable_);
  }
  if (result != kDeviceOk) {
    ShowLoginFailure(result, this);
    return;
  }
  // Reached only after kDeviceOk; on the earlier returns the dialog stays open for another try.
  acceptedUser_ = typedUser_;
  acceptedPassword_ = typedPassword_;
  EndDialog(IDOK);
}

void CCheckPasswordDlg::GetCredentials(std::u16string& user, std::u16string& password) const {
  user = acceptedUser_;
  password = acceptedPassword_;
}

}  // namespace btd
