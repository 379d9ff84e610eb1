#include "platform/CurlTransfer.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/UiYield.h"

namespace btd {
namespace {

std::once_flag gInitOnce;
std::atomic<int> gInitCount{0};

}  // namespace

void EnsureCurlGlobalInit() {
  std::call_once(gInitOnce, [] {
    curl_global_init(CURL_GLOBAL_ALL);
    gInitCount.fetch_add(1);
  });
}

struct CurlTransfer::Impl {
  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  BodySink sink;
  std::string error;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Idle watch: libcurl's own low-speed check averages over several seconds and counts the request's
  // upload, so a stall would go unnoticed for longer than the limit says.
  std::chrono::milliseconds idleLimit{30000};
  std::chrono::steady_clock::time_point lastMove;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool stalled = false;

  static int Progress(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    // Transfers run on the GUI thread: an open progress window keeps painting meanwhile.
    UiYield();
    Impl* self = static_cast<Impl*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (downNow != self->lastDown || upNow != self->lastUp) {
      self->lastDown = downNow;
      self->lastUp = upNow;
      self->lastMove = now;
      return 0;
    }
    if (now - self->lastMove > self->idleLimit) {
      self->stalled = true;
      return 1;
    }
    return 0;
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    Impl* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    if (self == nullptr || !self->sink) {
      return 0;
    }
    return self->sink(data, n) ? n : 0;
  }

  curl_mimepart* NewPart(const std::string& name) {
    if (easy == nullptr) {
      return nullptr;
    }
    if (mime == nullptr) {
      mime = curl_mime_init(easy);
      if (mime == nullptr) {
        return nullptr;
      }
    }
    curl_mimepart* part = curl_mime_addpart(mime);
    if (part == nullptr || curl_mime_name(part, name.c_str()) != CURLE_OK) {
      return nullptr;
    }
    return part;
  }
};

CurlTransfer::CurlTransfer() : impl_(std::make_unique<Impl>()) {
  EnsureCurlGlobalInit();
  impl_->easy = curl_easy_init();
}

CurlTransfer::~CurlTransfer() {
  if (impl_->easy != nullptr) {
    curl_easy_cleanup(impl_->easy);
  }
  // The form outlives the handle that used it: libcurl may still point at it until the clean-up.
  if (impl_->mime != nullptr) {
    curl_mime_free(impl_->mime);
  }
}

bool CurlTransfer::IsValid() const { return impl_->easy != nullptr; }

bool CurlTransfer::Setup(const std::string& url, const HttpTransferLimits& limits, const char* schemes,
                         const char* redirectSchemes, BodySink sink) {
  CURL* e = impl_->easy;
  if (e == nullptr) {
    return false;
  }
  impl_->sink = std::move(sink);
  bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, impl_.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->errorBuffer) == CURLE_OK;
  // Time-outs must not raise signals in a program with threads.
  ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds) == CURLE_OK;
  impl_->idleLimit = std::chrono::milliseconds(limits.lowSpeedTimeSeconds * 1000);
  ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::Progress) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFODATA, impl_.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!limits.caFile.empty()) {
    // The configured file is the whole trusted set, not an addition to the system's folder.
    ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, limits.caFile.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, schemes) == CURLE_OK;
  if (redirectSchemes != nullptr) {
    ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes) == CURLE_OK;
  } else {
    ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  }
  // The loopback host is always reached directly; the user's own exceptions still hold.
  std::string noProxy = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* extra = std::getenv(name);
    if (extra != nullptr && *extra != '\0') {
      noProxy += ",";
      noProxy += extra;
      break;
    }
  }
  ok = ok && curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str()) == CURLE_OK;
  return ok;
}

bool CurlTransfer::SetLogin(const std::string& user, const std::string& password) {
  CURL* e = impl_->easy;
  return e != nullptr && curl_easy_setopt(e, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
}

bool CurlTransfer::AddField(const std::string& name, const std::string& value) {
  curl_mimepart* part = impl_->NewPart(name);
  return part != nullptr && curl_mime_data(part, value.data(), value.size()) == CURLE_OK;
}

bool CurlTransfer::AddFile(const std::string& name, const std::string& path, const std::string& contentType) {
  curl_mimepart* part = impl_->NewPart(name);
  if (part == nullptr || curl_mime_filedata(part, path.c_str()) != CURLE_OK) {
    return false;
  }
  return contentType.empty() || curl_mime_type(part, contentType.c_str()) == CURLE_OK;
}

bool CurlTransfer::UseForm() {
  if (impl_->easy == nullptr) {
    return false;
  }
  if (impl_->mime == nullptr) {
    impl_->mime = curl_mime_init(impl_->easy);
    if (impl_->mime == nullptr) {
      return false;
    }
  }
  return curl_easy_setopt(impl_->easy, CURLOPT_MIMEPOST, impl_->mime) == CURLE_OK;
}

bool CurlTransfer::Perform() {
  if (impl_->easy == nullptr) {
    impl_->error = "no transfer handle";
    return false;
  }
  impl_->errorBuffer[0] = '\0';
  impl_->lastDown = 0;
  impl_->lastUp = 0;
  impl_->stalled = false;
  impl_->lastMove = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(impl_->easy);
  if (rc == CURLE_OK) {
    impl_->error.clear();
    return true;
  }
  if (impl_->stalled) {
    impl_->error = "no data moved within the time-out";
  } else {
    impl_->error = impl_->errorBuffer[0] != '\0' ? impl_->errorBuffer : curl_easy_strerror(rc);
  }
  return false;
}

long CurlTransfer::ResponseCode() const {
  long code = 0;
  if (impl_->easy != nullptr) {
    curl_easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &code);
  }
  return code;
}

const std::string& CurlTransfer::ErrorText() const { return impl_->error; }

int CurlGlobalInitCount() { return gInitCount.load(); }

}  // namespace btd
