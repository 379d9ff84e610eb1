/*
 * Lays out the five edits of the log-in change and runs the change against the logger. The OK
 * button and accept() both lead to OnOK, which calls ChangeDevicePassword to read, check and
 * upper-case the texts and then pass them to the dialog's own job. Only after a successful change
 * does OnOK fill the new-name and new-password members and end the dialog with IDOK. After a
 * failure the dialog stays open with its edits as typed, so the user can correct them and press OK
 * again.
 */
#include "ui/serial/CSetPasswordDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/serial/LoginTexts.h"
#include "ui/serial/SerialConfigShared.h"

namespace btd {

namespace {

// Shown when one of the five edits is empty, whichever it is.
constexpr unsigned kSetEmptyLogin = 446;
constexpr unsigned kSetPasswordTitle = 4438;  // "Password"
// The label texts: "Old User Name:" 4440, "Old Password:" 4441, "New User Name:" 4442, "New Password:"
// 4443, "Confirm New Password:" 4444.
constexpr unsigned kMismatch = 4445;  // "New Password and Confirm New Password are different"

enum : int {
  kOldUser = 1194,
  kOldPassword = 1227,
  kNewUser = 1196,
  kNewPassword = 1228,
  kConfirm = 1229,
};

}  // namespace

// The English literals set here stand only until OnInitDialog calls LoadTexts, which replaces them
// with the string table's texts.
CSetPasswordDlg::CSetPasswordDlg(GPSDeviceJob job) : BtdDialog(nullptr), job_(job) {
  setObjectName(ControlName(396));
  setWindowTitle(QStringLiteral("Password"));
  auto* grid = new QGridLayout(this);
  struct Row {
    int label;
    const char* text;
    int edit;
    bool masked;
  };
  const Row rows[] = {
      {1193, "Old User Name:", kOldUser, false},       {1339, "Old Password:", kOldPassword, true},
      {1195, "New User Name:", kNewUser, false},       {1340, "New Password:", kNewPassword, true},
      {1341, "Confirm New Password:", kConfirm, true},
  };
  // The five edits take rows 0 to 4, the line row 5 and the buttons row 6.
  int row = 0;
  for (const Row& r : rows) {
    auto* label = new QLabel(QString::fromLatin1(r.text), this);
    label->setObjectName(ControlName(r.label));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(ControlName(r.edit));
    if (r.masked) {
      edit->setEchoMode(QLineEdit::Password);
    }
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(line, row++, 0, 1, 2);
  grid->addLayout(BuildOkCancelRow(this), row, 0, 1, 2);
  // Connected last, because BuildOkCancelRow has to create the two buttons first.
  connect(Control<QPushButton>(IDOK), &QPushButton::clicked, this, [this] { OnOK(); });
  connect(Control<QPushButton>(IDCANCEL), &QPushButton::clicked, this, [this] { reject(); });
}

QLineEdit* CSetPasswordDlg::Edit(int id) const { return Control<QLineEdit>(id); }

void CSetPasswordDlg::OnInitDialog() { LoadTexts(); }

void CSetPasswordDlg::LoadTexts() {
  setWindowTitle(UiText(kSetPasswordTitle));
  const std::pair<int, unsigned> labels[] = {
      {1193, 4440}, {1339, 4441}, {1195, 4442}, {1340, 4443}, {1341, 4444},
  };
  for (const auto& [id, stringId] : labels) {
    SetControlText(Control<QWidget>(id), UiText(stringId));
  }
  SetOkCancelTexts(*this);
}

// Without this override, accept() could close the dialog before the logger has taken the change.
void CSetPasswordDlg::accept() { OnOK(); }

bool CSetPasswordDlg::ChangeDevicePassword() {
  oldUser_ = U16(Edit(kOldUser)->text());
  oldPassword_ = U16(Edit(kOldPassword)->text());
  if (oldUser_.empty() || oldPassword_.empty()) {
    ShowMessageBox(LoadUiString(kSetEmptyLogin), MB_OK, this);
    return false;
  }
  std::u16string newUser = U16(Edit(kNewUser)->text());
  std::u16string newPassword = U16(Edit(kNewPassword)->text());
  if (newUser.empty() || newPassword.empty()) {
    ShowMessageBox(LoadUiString(kSetEmptyLogin), MB_OK, this);
    return false;
  }
  std::u16string confirm = U16(Edit(kConfirm)->text());
  if (confirm.empty()) {
    ShowMessageBox(LoadUiString(kSetEmptyLogin), MB_OK, this);
    return false;
  }
  // Upper-casing comes before the comparison, so "Abc1" confirmed as "aBC1" matches: both become
  // "ABC1".
  oldUser_ = UpperLoginText(oldUser_);
  oldPassword_ = UpperLoginText(oldPassword_);
  newUser = UpperLoginText(newUser);
  newPassword = UpperLoginText(newPassword);
  confirm = UpperLoginText(confirm);
  if (newPassword != confirm) {
    ShowMessageBox(LoadUiString(kMismatch), MB_OK, this);
    return false;
  }
  // Nothing the logger could read as more fields or another sentence is sent.
  for (const std::u16string* text : {&oldUser_, &oldPassword_, &newUser, &newPassword}) {
    // The confirmation is not in the list because it already equals newPassword here.
    if (!IsSendableLoginText(*text)) {
      ShowMessageBox(LoadUiString(kLoginTextRefused), MB_OK, this);
      return false;
    }
  }
  const int result =
      job_.ChangePassword(WideString(oldUser_), WideString(oldPassword_), WideString(newUser), WideString(newPassword));
  // A cancelled job also returns false and keeps the dialog open, although ShowLoginFailure shows
  // nothing for it.
  if (result != kDeviceOk) {
    ShowLoginFailure(result, this);
    return false;
  }
  return true;
}

void CSetPasswordDlg::OnOK() {
  if (!ChangeDevicePassword()) {
    return;
  }
  // The new texts were local to ChangeDevicePassword, so they are read again and upper-cased the
  // same way to match what was sent.
  newUser_ = UpperLoginText(U16(Edit(kNewUser)->text()));
  newPassword_ = UpperLoginText(U16(Edit(kNewPassword)->text()));
  EndDialog(IDOK);
}

}  // namespace btd
