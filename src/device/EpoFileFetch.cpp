#include "device/EpoFileFetch.h"

#include <chrono>
#include <future>

#include "base/ConvertUtf.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "platform/UiYield.h"
#include "platform/UrlDownload.h"

namespace btd {
namespace {

bool IsHostChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'.' || c == u'-' ||
         c == u':' || c == u'[' || c == u']';
}

}  // namespace

std::string EpoFileUrl() {
  const WideString host = GetMakerFileHost();
  if (host.IsEmpty()) {
    return std::string();
  }
  for (char16_t c : host.str()) {
    if (!IsHostChar(c)) {
      return std::string();
    }
  }
  return "https://" + Utf16ToUtf8(host.str()) + Utf16ToUtf8(kEpoFileHostPath);
}

bool FetchEpoFile(int family, const std::u16string& targetPath) {
  if (family != 5) {
    return false;
  }
  const std::string url = EpoFileUrl();
  if (url.empty()) {
    return false;
  }
  HttpTransferLimits limits;
  limits.connectTimeoutSeconds = GetHttpConnectTimeout();
  limits.lowSpeedTimeSeconds = GetHttpLowSpeedTimeout();
  limits.caFile = Utf16ToUtf8(GetHttpCaFile().str());
  // The transfer runs beside the GUI thread, which keeps the windows live until it ends (the
  // transfer's own time-outs bound the wait).
  std::future<bool> done = std::async(std::launch::async, [url, path = NativePath(targetPath), limits] {
    return DownloadUrlToFile(url, path, limits, nullptr);
  });
  while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    UiYieldFor(20);
  }
  return done.get();
}

}  // namespace btd
