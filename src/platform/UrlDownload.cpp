#include "platform/UrlDownload.h"

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"

namespace btd {

namespace {

struct Login {
  const std::string* user = nullptr;
  const std::string* password = nullptr;
};

bool Download(const std::string& url, const char* schemes, const char* redirectSchemes, Login login,
              const std::string& targetPath, const HttpTransferLimits& limits, std::string* error) {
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
  if (!transfer.Setup(url, limits, schemes, redirectSchemes, [&](const char* data, size_t size) {
        received += size;
        writeFailed = !file.Write(data, size);
        return !writeFailed;
      })) {
    return fail("the transfer could not be set up");
  }
  if (login.user != nullptr && !transfer.SetLogin(*login.user, *login.password)) {
    return fail("the transfer could not be set up");
  }
  if (!transfer.Perform()) {
    return fail(writeFailed ? "cannot write the file" : transfer.ErrorText());
  }
  const long status = transfer.ResponseCode();
  // HTTP: a 2xx status; FTP: 226 (or 250), the transfer completed.
  const bool done = login.user != nullptr ? status == 226 || status == 250 : status >= 200 && status <= 299;
  if (!done) {
    return fail((login.user != nullptr ? "FTP status " : "HTTP status ") + std::to_string(status));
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

}  // namespace

bool DownloadUrlToFile(const std::string& url, const std::string& targetPath, const HttpTransferLimits& limits,
                       std::string* error) {
  return Download(url, "http,https", "https", Login{}, targetPath, limits, error);
}

bool DownloadFtpFileToFile(const std::string& url, const std::string& user, const std::string& password,
                           const std::string& targetPath, const HttpTransferLimits& limits, std::string* error) {
  return Download(url, "ftp", nullptr, Login{&user, &password}, targetPath, limits, error);
}

}  // namespace btd
