#include "ui/serial/dlgGPSModelSelect.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

// A logger that last answered at the fast line rate is one of the first group.
constexpr int kFastBaud = 921600;

constexpr unsigned kNoAnswerText = 4300;  // "No logger answered on %1. ..."
constexpr unsigned kNoPortText = 4301;    // "No serial port was found. ..."

}  // namespace

std::u16string ModelSelectReasonText(const PortScanRecord& scan) {
  if (!scan.anyPort || scan.tried.empty()) {
    return LoadUiString(kNoPortText);
  }
  std::u16string ports;
  for (const auto& [number, device] : scan.tried) {
    ports += (ports.empty() ? u"" : u", ") + FormatWide(u"COM%d", number);
    if (!device.empty()) {
      ports += u" (" + Utf8ToUtf16(device) + u")";
    }
  }
  return FillArgument(LoadUiString(kNoAnswerText), ports);
}

dlgGPSModelSelect::dlgGPSModelSelect(const DeviceInfo*, QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c438"));
  setWindowTitle(UiText(4435));  // "GPS Model Select"
  // Why it is shown: without it each OK of the retry loop brings the same dialog back unexplained.
  reason_ = new QLabel(this);
  reason_->setObjectName(ControlName(1072));
  reason_->setGeometry(Dlu(7, 7, 203, 32));
  reason_->setWordWrap(true);
  reason_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* label = new QLabel(UiText(4436), this);  // "Model"
  label->setObjectName(ControlName(1071));
  label->setGeometry(Dlu(7, 45, 30, 8));
  list_ = new QComboBox(this);
  list_->setObjectName(ControlName(1070));
  list_->setGeometry(Dlu(40, 43, 170, 12));
  auto* ok = new QPushButton(UiText(61195), this);
  ok->setObjectName(ControlName(1));
  ok->setGeometry(Dlu(104, 66, 50, 14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(UiText(61196), this);
  cancel->setObjectName(ControlName(2));
  cancel->setGeometry(Dlu(160, 66, 50, 14));
  resize(Dlu(0, 0, 217, 87).size());
  connect(ok, &QPushButton::clicked, this, [this] { EndDialog(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(2); });
  list_->addItem(QStringLiteral("5200KR/KW"), 21);
  list_->addItem(QStringLiteral("DM-W5300, VN-W5200PW/DN, VN-W5700MV"), 3);
  connect(list_, &QComboBox::activated, this,
          [this](int index) { selectedValue_ = index < 0 ? -1 : list_->itemData(index).toInt(); });
}

void dlgGPSModelSelect::Preselect() { list_->setCurrentIndex(GetGPSBaudRate() == kFastBaud ? 0 : 1); }

void dlgGPSModelSelect::ShowReason() { reason_->setText(Qs(ModelSelectReasonText(LastPortScan()))); }

void dlgGPSModelSelect::OnInitDialog() {
  Preselect();
  ShowReason();
}

void dlgGPSModelSelect::showEvent(QShowEvent* event) {
  // Each showing of the retry loop starts from the stored line rate and tells of the last scan.
  Preselect();
  ShowReason();
  BtdDialog::showEvent(event);
}

}  // namespace btd
