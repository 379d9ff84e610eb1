#include "config/MakerFiles.h"

#include <string>

#include "base/DrivePath.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "platform/UrlDownload.h"
#include "web/HttpLimits.h"
#include "web/WebServiceCalls.h"

namespace btd {

std::u16string MakerFileUrl(std::u16string_view path) {
  std::u16string url = ServiceOrigin(u"https", GetMakerFileHost()).str();
  if (!url.empty()) {
    url.append(path);
  }
  return url;
}

bool DownloadMakerFile(std::u16string_view path, std::u16string_view driveRoot, const std::u16string& targetPath,
                       uint64_t maxBytes) {
  const std::u16string url = MakerFileUrl(path);
  if (url.empty() || !StaysOnDrive(driveRoot, targetPath)) {
    return false;
  }
  HttpTransferLimits limits = HttpLimitsFromSettings();
  limits.maxBodyBytes = maxBytes;
  return DownloadUrlToFile(NativePath(url), NativePath(targetPath), limits, nullptr);
}

std::u16string DriveRootFile(std::u16string_view driveRoot, std::u16string_view fileName) {
  return ResolveDrivePath(driveRoot, fileName);
}

}  // namespace btd
