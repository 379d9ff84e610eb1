#pragma once
// The question asked before a default settings file is copied over a drive logger's settings: Yes ends
// it with IDOK; Cancel, Escape and the close box with IDCANCEL. Its texts are English in every UI
// language.
#include "ui/common/BtdDialog.h"

namespace btd {

class CDlgDoubleCinfirm : public BtdDialog {
  Q_OBJECT

 public:
  explicit CDlgDoubleCinfirm(QWidget* parent = nullptr);
};

}  // namespace btd
