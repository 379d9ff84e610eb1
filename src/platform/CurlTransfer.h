#pragma once
// One HTTP(S) transfer on a libcurl easy handle. libcurl is initialised once per process, by the first
// transfer constructed, and never torn down. Every transfer is bounded by a connect and an idle
// time-out and by the size of its reply body, verifies TLS peers and host names, speaks only the schemes
// it is given and never goes through a proxy for the loopback host. While it waits it calls the UI
// yield hook every few milliseconds, so a transfer on the GUI thread never blocks the windows, and a
// TransferCancelScope of its thread can stop it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace btd {

// The reply body a web service call may hold in memory; a service's answer is far smaller.
inline constexpr uint64_t kServiceReplyLimitBytes = 512 * 1024;

struct HttpTransferLimits {
  long connectTimeoutSeconds = 15;
  // The transfer is abandoned when no byte moves either way for this long.
  long lowSpeedTimeSeconds = 30;
  // PEM file of the only certificates to trust; empty uses the system's store.
  std::string caFile;
  // A reply body that grows past this many bytes fails the transfer (BodyTooLarge); an announced
  // length past it fails before any byte of the body is taken.
  uint64_t maxBodyBytes = kServiceReplyLimitBytes;
};

// While one lives, the transfers of its thread ask its check (besides those of enclosing scopes)
// between waits and stop, failing, once it says true: the Cancel of a progress window.
class TransferCancelScope {
 public:
  explicit TransferCancelScope(std::function<bool()> cancelled);
  ~TransferCancelScope();
  TransferCancelScope(const TransferCancelScope&) = delete;
  TransferCancelScope& operator=(const TransferCancelScope&) = delete;

 private:
  std::function<bool()> cancelled_;
};
// True when a scope of the calling thread says stop.
bool TransferCancelRequested();

class CurlTransfer {
 public:
  // Receives the reply body as it arrives; false fails the transfer.
  using BodySink = std::function<bool(const char* data, size_t size)>;

  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // False when libcurl could not make a handle; nothing else works then.
  bool IsValid() const;
  // schemes and redirectSchemes are libcurl protocol lists ("http,https"); a null redirectSchemes
  // leaves redirects unfollowed.
  bool Setup(const std::string& url, const HttpTransferLimits& limits, const char* schemes, const char* redirectSchemes,
             BodySink sink);
  // The account of a server that asks for one (FTP); handed to libcurl apart from the address, so it
  // never shows in it or in an error text.
  bool SetLogin(const std::string& user, const std::string& password);
  // Multipart form parts, sent in the order they were added. A file is read when the transfer runs.
  bool AddField(const std::string& name, const std::string& value);
  bool AddFile(const std::string& name, const std::string& path, const std::string& contentType);
  // Sends the form as a multipart POST even when it has no parts.
  bool UseForm();
  // True when the exchange completed, whatever the HTTP status.
  bool Perform();
  long ResponseCode() const;
  // Why the last Perform failed, when it was the body's size or a cancel.
  bool BodyTooLarge() const;
  bool Cancelled() const;
  // libcurl's reason for the last failure, for diagnostics.
  const std::string& ErrorText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// libcurl's global initialisation, done once in the process whoever calls first.
void EnsureCurlGlobalInit();
// How often libcurl's global initialisation ran in this process (0 before the first transfer, then 1).
int CurlGlobalInitCount();

}  // namespace btd
