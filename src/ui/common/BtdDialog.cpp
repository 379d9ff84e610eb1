#include "ui/common/BtdDialog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include "platform/Prompter.h"
#include "ui/common/QuitRequest.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/WindowFit.h"

namespace btd {

namespace {
// Base units of a font the way the dialog manager measures them.
QSize BaseUnits(const QFont& font) {
  QFontMetrics fm(font);
  int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return QSize((width / 26 + 1) / 2, fm.height());
}
}  // namespace

BtdDialog::BtdDialog(QWidget* parent) : QDialog(parent) {}

int BtdDialog::DoModal() {
  // Once the program is ending, a dialog that would open ends as its Cancel does.
  if (QuitRequested()) {
    return IDCANCEL;
  }
  EnsureInitialized();
  if (endedWhileInitializing_) {
    return result();
  }
  return GetUiPrompter().RunDialog(*this);
}

void BtdDialog::EndDialog(int code) { done(code); }

void BtdDialog::EnsureInitialized() {
  if (!initialized_) {
    initialized_ = true;
    initializing_ = true;
    OnInitDialog();
    initializing_ = false;
  }
}

void BtdDialog::showEvent(QShowEvent* event) {
  EnsureInitialized();
  if (!fitted_) {
    fitted_ = true;
    FitBeforeFirstShow();
    FitTitle(*this);
  }
  // Every time it shows, whatever size and place it was given (by its layout, its code, a place kept
  // from an earlier screen): within the screen's room before a dialog without a place is centred, and
  // its frame on the screen once it has its place.
  FitScreenRoom(*this);
  QDialog::showEvent(event);
  KeepOnScreen(*this);
}

void BtdDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowTitleChange && fitted_ && isVisible()) {
    FitTitle(*this);
  }
}

void BtdDialog::SetControlText(QWidget* control, const QString& text) {
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  }
}

void BtdDialog::accept() { done(IDOK); }

void BtdDialog::reject() { done(IDCANCEL); }

void BtdDialog::done(int code) {
  if (initializing_) {
    endedWhileInitializing_ = true;
  }
  QDialog::done(code);
}

int BtdDialog::DluX(int x) const { return x * BaseUnits(font()).width() / 4; }

int BtdDialog::DluY(int y) const { return y * BaseUnits(font()).height() / 8; }

QRect BtdDialog::Dlu(int x, int y, int width, int height) const {
  QSize base = BaseUnits(font());
  int left = x * base.width() / 4;
  int top = y * base.height() / 8;
  int right = (x + width) * base.width() / 4;
  int bottom = (y + height) * base.height() / 8;
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace btd
