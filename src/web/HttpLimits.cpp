#include "web/HttpLimits.h"

#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "web/HttpText.h"

namespace btd {

HttpTransferLimits HttpLimitsFromSettings() {
  HttpTransferLimits limits;
  limits.connectTimeoutSeconds = GetHttpConnectTimeout();
  limits.lowSpeedTimeSeconds = GetHttpLowSpeedTimeout();
  limits.caFile = WideToUtf8(GetHttpCaFile().GetBuffer());
  limits.maxBodyBytes = kServiceReplyLimitBytes;
  return limits;
}

}  // namespace btd
