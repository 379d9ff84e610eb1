#include "ui/progress/WebCallProgress.h"

#include "platform/CurlTransfer.h"
#include "ui/common/UiStrings.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {

namespace {
constexpr unsigned kCancelText = 61196;  // "Cancel"
}  // namespace

bool RunWebCallsUnderProgress(const std::function<void()>& calls) {
  ProgressWindow window;
  window.SetCancelText(LoadUiString(kCancelText));
  window.Start();
  bool cancelled = false;
  {
    TransferCancelScope cancel([&window, &cancelled] {
      cancelled = cancelled || window.IsCancelled();
      return cancelled;
    });
    calls();
  }
  window.EndAndWait();
  return cancelled;
}

}  // namespace btd
