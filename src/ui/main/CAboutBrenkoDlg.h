#pragma once
// The About dialog of the main window.
#include "ui/common/BtdDialog.h"

class QLabel;
class QPushButton;

namespace btd {

// The program's fixed version line.
inline constexpr char16_t kVersionText[] = u"Trail Desk Version 2.00.000";

class CAboutBrenkoDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit CAboutBrenkoDlg(QWidget* parent = nullptr);

  // The build date the way the compiler spells it ("Aug 25 2022").
  static QString BuildDate();
  // The build date in the UI language, by the string table's date pattern ("Aug 25 2022" in English).
  static QString BuildDateText();

 protected:
  void OnInitDialog() override;
};

}  // namespace btd
