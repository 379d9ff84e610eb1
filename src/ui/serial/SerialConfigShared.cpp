/*
 * Supplies the serial settings dialogs with their common name rule, texts, job set-up and widget
 * groups. The builders give the controls their ids and fixed English texts; ShowMemoryFullMode and
 * SetOkCancelTexts later look the controls up by those ids, so the matching builder must have run
 * first. No state is kept here: the connection comes from the stored settings, and everything else
 * goes into the job, window or dialog passed in.
 */
#include "ui/serial/SerialConfigShared.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "platform/Prompter.h"
#include "ui/common/BtdDialog.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {

namespace {
constexpr unsigned kSharedConnecting = 125;
constexpr unsigned kSharedCancel = 61196;
constexpr unsigned kBadName = 374;
constexpr unsigned kMemoryUsed = 263;
constexpr unsigned kConfigureCaption = 151;
}  // namespace

bool IsValidDeviceName(std::u16string_view name, bool blanksAllowed) {
  // The length counts UTF-16 units: 32 pass and 33 fail. An empty name passes.
  if (name.size() > static_cast<size_t>(kDeviceNameMaxLength)) {
    return false;
  }
  for (char16_t c : name) {
    // Only U+0020 counts as a blank; a no-break space (U+00A0) passes even when blanks are
    // refused.
    if (c > 0xFF || (!blanksAllowed && c == u' ')) {
      return false;
    }
    // The sentence's own characters would add fields or end it early.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == u',' || c == u'*' || c == u'$') {
      return false;
    }
  }
  return true;
}

void RejectDeviceName(BtdDialog& dialog, QLineEdit* edit) {
  ShowMessageBox(FormatWide(LoadUiString(kBadName).c_str(), kDeviceNameMaxLength), MB_OK, &dialog);
  // Without an edit only the message is shown.
  if (edit != nullptr) {
    // Selecting leaves the cursor at the end, which scrolls the text into view.
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
  }
}

std::u16string MemoryUsedText(int percent, bool known) {
  if (known) {
    return FormatWide(LoadUiString(kMemoryUsed).c_str(), percent, u"%");
  }
  std::u16string text = FormatWide(LoadUiString(kMemoryUsed).c_str(), 0, u"%");
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'0') {
      out += u"??";
    } else {
      out += c;
    }
  }
  return out;
}

void PrepareConnecting(ProgressWindow& window) {
  const std::u16string connecting = LoadUiString(kSharedConnecting);
  window.SetCaption(connecting);
  window.SetLabel(1, connecting);
  window.SetCancelText(LoadUiString(kSharedCancel));
  window.SetPosRange(0, 100);
}

// Unlike the window overload, this one leaves the cancel text alone.
void PrepareConnecting(ProgressSink& sink) {
  const std::u16string connecting = LoadUiString(kSharedConnecting);
  sink.SetCaption(connecting);
  sink.SetLabel(1, connecting);
  sink.SetPosRange(0, 100);
}

// The job is given the bare target pointer, so the target must live as long as the job may report
// progress.
void PrepareStoredConnectionJob(GPSDeviceJob& job, DeviceProgressFn callback, DeviceProgressTarget* target) {
  job.family = 5;
  // The port settings are copied now; a later change in the store does not reach a job already
  // prepared.
  job.autoScan = GetGPSAutoScan();
  job.comPort = GetGPSComPort();
  job.baud = 115200;
  job.progress.pos = 0;
  job.progress.max = 100;
  job.progress.callback = callback;
  job.progress.user = target;
}

QGroupBox* BuildMemoryGroup(QWidget* owner) {
  // Returns the widget, so a control can be created, named and added to the grid in one
  // expression.
  auto named = [](QWidget* widget, int id) {
    widget->setObjectName(BtdDialog::ControlName(id));
    return widget;
  };
  auto* memory = new QGroupBox(QStringLiteral("Data Log Memory"), owner);
  named(memory, 1281);
  auto* grid = new QGridLayout(memory);
  grid->addWidget(named(new QLabel(memory), 1283), 0, 0, 1, 2);
  auto* bar = new QProgressBar(memory);
  named(bar, 1282);
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  grid->addWidget(bar, 1, 0, 1, 2);
  grid->addWidget(named(new QLabel(QStringLiteral("When data logger memory is full:"), memory), 1296), 2, 0, 1, 2);
  auto* overwrite = new QRadioButton(QStringLiteral("Overwrite"), memory);
  auto* stopLog = new QRadioButton(QStringLiteral("Stop log"), memory);
  // Qt makes radio buttons with the same parent exclusive, and a checked one then cannot be
  // cleared by setChecked(false). With this off, ShowMemoryFullMode can clear both, as it does for
  // a mode that is neither 0 nor 1.
  overwrite->setAutoExclusive(false);
  stopLog->setAutoExclusive(false);
  grid->addWidget(named(overwrite, 1295), 3, 0);
  grid->addWidget(named(stopLog, 1298), 3, 1);
  return memory;
}

void ShowMemoryFullMode(const BtdDialog& dialog, int mode) {
  dialog.Control<QRadioButton>(1295)->setChecked(mode == 0);
  dialog.Control<QRadioButton>(1298)->setChecked(mode == 1);
}

QHBoxLayout* BuildOkCancelRow(QWidget* owner) {
  // The row has no parent, so the caller must add it to a layout, which then owns it; the buttons
  // belong to owner.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), owner);
  ok->setObjectName(BtdDialog::ControlName(IDOK));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), owner);
  cancel->setObjectName(BtdDialog::ControlName(IDCANCEL));
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

void SetOkCancelTexts(const BtdDialog& dialog) {
  BtdDialog::SetControlText(dialog.Control<QWidget>(IDOK), Qs(LoadUiString(61195)));
  BtdDialog::SetControlText(dialog.Control<QWidget>(IDCANCEL), Qs(LoadUiString(61196)));
}

std::u16string ConfigCaption(std::u16string_view modelName) {
  std::u16string caption = LoadUiString(kConfigureCaption);
  if (!modelName.empty()) {
    caption += u": ";
    caption += modelName;
  }
  return caption;
}

}  // namespace btd
