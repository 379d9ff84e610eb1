#pragma once
// Downloads an address to a file. The body streams to a temporary file beside the target, which replaces
// the target (flushed, then renamed) only when the whole body arrived with a success status. A failed,
// refused, stalled, cancelled or cut-off download, and one whose body grows past the limits'
// maxBodyBytes (the limit of the kind of file fetched), leaves no file behind and an existing target as
// it was.
#include <string>

#include "platform/CurlTransfer.h"

namespace btd {

// The address may be http or https; a redirect is followed only to an https address. An HTTP error
// status or an empty body is a failure. error (may be null) gets the reason of a failure.
bool DownloadUrlToFile(const std::string& url, const std::string& targetPath, const HttpTransferLimits& limits,
                       std::string* error);

// The same for an ftp address with an account: a binary transfer, a success only when the server
// reports the transfer complete.
bool DownloadFtpFileToFile(const std::string& url, const std::string& user, const std::string& password,
                           const std::string& targetPath, const HttpTransferLimits& limits, std::string* error);

}  // namespace btd
