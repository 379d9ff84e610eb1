/*
 * Builds the download address for a logger family from the settings and fetches the file while the
 * windows stay live. FetchEpoFile picks the source, PlainHost decides whether the configured host
 * may enter the address, and WhileYielding runs the blocking transfer on a second thread. The
 * settings are read on the calling thread before the transfer starts.
 */
#include "device/transfer/EpoFileFetch.h"

#include <chrono>
#include <future>

#include "base/ConvertUtf.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "base/SettingsStore.h"
#include "device/records/EpoFile.h"
#include "platform/UiYield.h"
#include "platform/UrlDownload.h"

namespace btd {
namespace {

// Leaving out '/', '@', '?' and '#' keeps a setting from adding a path, an account or a query. The
// colon admits a port, the brackets an IPv6 address.
bool IsHostChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'.' || c == u'-' ||
         c == u':' || c == u'[' || c == u']';
}

}  // namespace

namespace {

// host[:port] of a host setting, or empty when it is not configured or would change what the address
// means.
std::string PlainHost(const WideString& host) {
  // One foreign character rejects the whole text instead of being stripped; an empty setting also
  // ends as an empty result.
  for (char16_t c : host.str()) {
    if (!IsHostChar(c)) {
      return std::string();
    }
  }
  return Utf16ToUtf8(host.str());
}

HttpTransferLimits LimitsFromSettings() {
  HttpTransferLimits limits;
  limits.connectTimeoutSeconds = GetHttpConnectTimeout();
  limits.lowSpeedTimeSeconds = GetHttpLowSpeedTimeout();
  limits.caFile = Utf16ToUtf8(GetHttpCaFile().str());
  limits.maxBodyBytes = kEpoMaxFileSize;
  return limits;
}

// Runs the transfer beside the GUI thread, which keeps the windows live until it ends (the transfer's
// own time-outs bound the wait).
template <typename Transfer>
bool WhileYielding(Transfer transfer) {
  // The async policy is needed: a deferred task would never report ready, and the loop below would
  // not end.
  std::future<bool> done = std::async(std::launch::async, std::move(transfer));
  while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    UiYieldFor(20);
  }
  return done.get();
}

}  // namespace

std::string EpoFileUrl() {
  const std::string host = PlainHost(GetMakerFileHost());
  return host.empty() ? std::string() : "https://" + host + Utf16ToUtf8(kEpoFileHostPath);
}

std::string EpoFtpUrl() {
  const std::string host = PlainHost(GetAgpsFtpHost());
  return host.empty() ? std::string() : "ftp://" + host + "/" + Utf16ToUtf8(kEpoFileName);
}

bool FetchEpoFile(int family, const std::u16string& targetPath) {
  const std::string path = NativePath(targetPath);
  const HttpTransferLimits limits = LimitsFromSettings();
  if (family == 3) {
    const std::string url = EpoFtpUrl();
    if (url.empty()) {
      return false;
    }
    const std::string user = Utf16ToUtf8(GetAgpsFtpUser().str());
    const std::string password = Utf16ToUtf8(GetAgpsFtpPassword().str());
    // Captured by copy, so the transfer thread shares no locals with this one.
    return WhileYielding([url, user, password, path, limits] {
      return DownloadFtpFileToFile(url, user, password, path, limits, nullptr);
    });
  }
  if (family == 5) {
    const std::string url = EpoFileUrl();
    if (url.empty()) {
      return false;
    }
    return WhileYielding([url, path, limits] { return DownloadUrlToFile(url, path, limits, nullptr); });
  }
  return false;
}

}  // namespace btd
