#include "platform/UrlDownload.h"

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"

namespace btd {

bool DownloadUrlToFile(const std::string& url, const std::string& targetPath, const HttpTransferLimits& limits,
                       std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  };
  AtomicFileWriter file(targetPath);
  if (!file.Open()) {
    return fail(std::string("cannot create a file beside the target: ") + std::strerror(errno));
  }
  bool writeFailed = false;
  size_t received = 0;
  CurlTransfer transfer;
  if (!transfer.Setup(url, limits, "http,https", "https", [&](const char* data, size_t size) {
        received += size;
        writeFailed = !file.Write(data, size);
        return !writeFailed;
      })) {
    return fail("the transfer could not be set up");
  }
  if (!transfer.Perform()) {
    return fail(writeFailed ? "cannot write the file" : transfer.ErrorText());
  }
  const long status = transfer.ResponseCode();
  if (status < 200 || status > 299) {
    return fail("HTTP status " + std::to_string(status));
  }
  // No file the program fetches is ever empty; an empty one would only stand in for the real one.
  if (received == 0) {
    return fail("the reply was empty");
  }
  if (!file.Commit()) {
    return fail(std::string("cannot store the file: ") + std::strerror(errno));
  }
  return true;
}

}  // namespace btd
