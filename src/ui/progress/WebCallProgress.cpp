#include "ui/progress/WebCallProgress.h"

#include <memory>

#include "platform/CurlTransfer.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {

namespace {
constexpr unsigned kWebCallCancelText = 61196;  // "Cancel"
}  // namespace

bool RunWebCallsUnderProgress(const std::function<void()>& calls) {
  // The window comes with the first transfer: calls that send nothing (no service configured) show
  // nothing.
  std::unique_ptr<ProgressWindow> window;
  bool cancelled = false;
  {
    TransferCancelScope cancel([&window, &cancelled] {
      if (!window) {
        window = std::make_unique<ProgressWindow>();
        window->SetCancelText(LoadUiString(kWebCallCancelText));
        window->Start();
      }
      cancelled = cancelled || window->IsCancelled();
      return cancelled;
    });
    calls();
  }
  if (window) {
    window->EndAndWait();
  }
  return cancelled;
}

}  // namespace btd
