#include "ui/SerialConfigShared.h"

#include <QLineEdit>

#include "base/Format.h"
#include "base/SettingsStore.h"
#include "device/GPSDeviceJob.h"
#include "platform/Prompter.h"
#include "ui/BtdDialog.h"
#include "ui/ProgressWindow.h"
#include "ui/UiStrings.h"

namespace btd {

namespace {
constexpr unsigned kConnecting = 125;
constexpr unsigned kCancel = 61196;
constexpr unsigned kBadName = 374;
constexpr unsigned kMemoryUsed = 263;
constexpr unsigned kConfigureCaption = 151;
}  // namespace

bool IsValidDeviceName(std::u16string_view name, bool blanksAllowed) {
  if (name.size() > static_cast<size_t>(kDeviceNameMaxLength)) {
    return false;
  }
  for (char16_t c : name) {
    if (c > 0xFF || (!blanksAllowed && c == u' ')) {
      return false;
    }
  }
  return true;
}

void RejectDeviceName(BtdDialog& dialog, QLineEdit* edit) {
  ShowMessageBox(FormatWide(LoadUiString(kBadName).c_str(), kDeviceNameMaxLength), MB_OK, &dialog);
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
  const std::u16string connecting = LoadUiString(kConnecting);
  window.SetCaption(connecting);
  window.SetLabel(1, connecting);
  window.SetCancelText(LoadUiString(kCancel));
  window.SetPosRange(0, 100);
}

void PrepareConnecting(ProgressSink& sink) {
  const std::u16string connecting = LoadUiString(kConnecting);
  sink.SetCaption(connecting);
  sink.SetLabel(1, connecting);
  sink.SetPosRange(0, 100);
}

void PrepareStoredConnectionJob(GPSDeviceJob& job, DeviceProgressFn callback, DeviceProgressTarget* target) {
  job.family = 5;
  job.autoScan = GetGPSAutoScan();
  job.comPort = GetGPSComPort();
  job.baud = 115200;
  job.progress.pos = 0;
  job.progress.max = 100;
  job.progress.callback = callback;
  job.progress.user = target;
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
