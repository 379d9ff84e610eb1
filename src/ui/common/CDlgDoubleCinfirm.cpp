#include "ui/common/CDlgDoubleCinfirm.h"

#include <QLabel>
#include <QPushButton>

#include "platform/Prompter.h"
#include "ui/common/UiStrings.h"

namespace btd {

CDlgDoubleCinfirm::CDlgDoubleCinfirm(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c442"));
  // A question like every message box: titled with the program's name.
  setWindowTitle(QString::fromUtf16(kAppName));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* question = new QLabel(UiText(4433), this);       // "Do you really want to restore configure settings?"
  question->setObjectName(QStringLiteral("cQuestion"));  // a static label without an id of its own
  question->setGeometry(Dlu(14, 14, 200, 20));
  question->setWordWrap(true);

  auto* yes = new QPushButton(UiText(4434), this);  // "Yes"
  yes->setObjectName(ControlName(IDOK));
  yes->setGeometry(Dlu(50, 44, 50, 14));
  // It overwrites the logger's settings: Enter, and a button that only has the focus, keep them.
  yes->setAutoDefault(false);
  connect(yes, &QPushButton::clicked, this, [this] { accept(); });

  auto* cancel = new QPushButton(UiText(61196), this);
  cancel->setObjectName(ControlName(IDCANCEL));
  cancel->setGeometry(Dlu(128, 44, 50, 14));
  cancel->setDefault(true);
  cancel->setFocus();
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  setFixedSize(Dlu(0, 0, 228, 68).size());
}

}  // namespace btd
