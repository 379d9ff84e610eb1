#pragma once
// The on-screen number pad of the drive loggers' settings dialogs: a display, the digit keys, a decimal
// point, delete, clear, OK and Cancel. The caller gives a start value, whether a fraction may be typed
// and the allowed range; OK clamps the typed value to that range.
#include <QString>

#include "ui/common/BtdDialog.h"

class QKeyEvent;

namespace btd {

class CDlgNumPad : public BtdDialog {
  Q_OBJECT

 public:
  explicit CDlgNumPad(QWidget* parent = nullptr);

  void SetValue(float value) { value_ = value; }
  float GetValue() const { return value_; }
  void SetDecimalAllowed(bool allowed) { decimalAllowed_ = allowed; }
  // Must be called before the pad is shown.
  void SetRange(float minimum, float maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }

  // The keys, as the buttons and the keyboard run them.
  void OnDigit(int digit);
  void OnDecimalPoint();
  void OnDelete();
  void OnClear();
  void OnStep(int step);
  void OnOk();
  void OnCancel();

 protected:
  void OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString DisplayText() const;
  void ShowText(const QString& text);
  // The display text as a decimal number.
  void ParseDisplay();

  float value_ = 0.0f;
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;
  bool decimalAllowed_ = true;
  bool decimalEntered_ = false;
};

}  // namespace btd
