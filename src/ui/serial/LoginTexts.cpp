/*
 * Normalises and tests log-in texts, and turns the result of a failed log-in job into at most one
 * message.
 */
#include "ui/serial/LoginTexts.h"

#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "platform/Prompter.h"
#include "ui/common/UiStrings.h"

namespace btd {

std::u16string UpperLoginText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - u'a' + u'A');
    }
  }
  return out;
}

bool IsSendableLoginText(std::u16string_view text) {
  for (char16_t c : text) {
    // "é" (U+00E9) passes, while a tab or "€" (U+20AC) fails. An empty text passes, so callers
    // test for that themselves.
    if (c > 0xFF || c < 0x20 || (c >= 0x7F && c < 0xA0) || c == u',' || c == u'*' || c == u'$') {
      return false;
    }
  }
  return true;
}

void ShowLoginFailure(int result, QWidget* parent) {
  if (result == kDeviceCancelled) {
    return;
  }
  unsigned stringId = 0;
  unsigned style = 0;
  // Timeout and unsupported skip the device error text and end at kLoginIncorrect.
  if (result != kDeviceTimeout && result != kDeviceUnsupported && DeviceErrorMessage(result, &stringId, &style)) {
    ShowDeviceError(result);
    return;
  }
  ShowMessageBox(LoadUiString(kLoginIncorrect), MB_OK, parent);
}

}  // namespace btd
