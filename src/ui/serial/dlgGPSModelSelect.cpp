#include "ui/serial/dlgGPSModelSelect.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "base/SettingsStore.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

// A logger that last answered at the fast line rate is one of the first group.
constexpr int kFastBaud = 921600;

}  // namespace

dlgGPSModelSelect::dlgGPSModelSelect(const DeviceInfo*, QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c438"));
  setWindowTitle(UiText(4435));                  // "GPS Model Select"
  auto* label = new QLabel(UiText(4436), this);  // "Model"
  label->setObjectName(ControlName(1071));
  label->setGeometry(Dlu(7, 9, 30, 8));
  list_ = new QComboBox(this);
  list_->setObjectName(ControlName(1070));
  list_->setGeometry(Dlu(40, 7, 170, 12));
  auto* ok = new QPushButton(UiText(61195), this);
  ok->setObjectName(ControlName(1));
  ok->setGeometry(Dlu(104, 30, 50, 14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(UiText(61196), this);
  cancel->setObjectName(ControlName(2));
  cancel->setGeometry(Dlu(160, 30, 50, 14));
  resize(Dlu(0, 0, 217, 51).size());
  connect(ok, &QPushButton::clicked, this, [this] { EndDialog(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(2); });
  list_->addItem(QStringLiteral("5200KR/KW"), 21);
  list_->addItem(QStringLiteral("DM-W5300, VN-W5200PW/DN, VN-W5700MV"), 3);
  connect(list_, &QComboBox::activated, this,
          [this](int index) { selectedValue_ = index < 0 ? -1 : list_->itemData(index).toInt(); });
}

void dlgGPSModelSelect::Preselect() { list_->setCurrentIndex(GetGPSBaudRate() == kFastBaud ? 0 : 1); }

void dlgGPSModelSelect::OnInitDialog() { Preselect(); }

void dlgGPSModelSelect::showEvent(QShowEvent* event) {
  // Each showing of the retry loop starts from the stored line rate.
  Preselect();
  BtdDialog::showEvent(event);
}

}  // namespace btd
