#include "platform/CurlTransfer.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/UiYield.h"

namespace btd {
namespace {

std::once_flag gInitOnce;
std::atomic<int> gInitCount{0};

// libcurl is loaded with the first transfer, not with the program: its library and the TLS, name and
// directory libraries it brings take a tenth of the program's start, and most runs never go online.
// The functions the transfers use, each named once: curl_<name> becomes the member <name>.
// clang-format off
#define BTD_CURL_FUNCTIONS(X)                                                      \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo)       \
  X(easy_strerror) X(mime_init) X(mime_free) X(mime_addpart) X(mime_name)          \
  X(mime_data) X(mime_filedata) X(mime_type) X(multi_init) X(multi_cleanup)        \
  X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_info_read)   \
  X(multi_poll)
// clang-format on

struct CurlApi {
#define BTD_CURL_MEMBER(name) decltype(&curl_##name) name = nullptr;
  BTD_CURL_FUNCTIONS(BTD_CURL_MEMBER)
#undef BTD_CURL_MEMBER
};

// Filled once, before any transfer, under gInitOnce; all null when the library is not to be had.
CurlApi gApi{};

bool LoadCurl() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return false;
  }
  CurlApi api;
  bool all = true;
#define BTD_CURL_TAKE(name)                                                       \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "curl_" #name)); \
  all = all && api.name != nullptr;
  BTD_CURL_FUNCTIONS(BTD_CURL_TAKE)
#undef BTD_CURL_TAKE
  if (!all) {
    dlclose(library);
    return false;
  }
  gApi = api;
  return true;  // kept for the program's life: handles and callbacks live in it
}

// The longest a transfer waits for its sockets before it yields to the windows again.
constexpr int kYieldIntervalMs = 20;

// The cancel checks of the thread's live scopes, innermost last.
thread_local std::vector<const std::function<bool()>*> tCancelChecks;

}  // namespace

TransferCancelScope::TransferCancelScope(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)) {
  tCancelChecks.push_back(&cancelled_);
}

TransferCancelScope::~TransferCancelScope() {
  for (auto it = tCancelChecks.end(); it != tCancelChecks.begin();) {
    --it;
    if (*it == &cancelled_) {
      tCancelChecks.erase(it);
      break;
    }
  }
}

bool TransferCancelRequested() {
  // A copy: a check may run code that opens or closes a scope.
  const std::vector<const std::function<bool()>*> checks = tCancelChecks;
  for (const std::function<bool()>* check : checks) {
    if (*check && (*check)()) {
      return true;
    }
  }
  return false;
}

void EnsureCurlGlobalInit() {
  std::call_once(gInitOnce, [] {
    if (LoadCurl()) {
      gApi.global_init(CURL_GLOBAL_ALL);
    }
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
  uint64_t maxBody = kServiceReplyLimitBytes;
  uint64_t received = 0;
  bool tooLarge = false;
  bool cancelled = false;

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    Impl* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    if (self == nullptr || !self->sink) {
      return 0;
    }
    if (n > self->maxBody - self->received) {
      self->tooLarge = true;
      return 0;
    }
    self->received += n;
    return self->sink(data, n) ? n : 0;
  }

  curl_mimepart* NewPart(const std::string& name) {
    if (easy == nullptr) {
      return nullptr;
    }
    if (mime == nullptr) {
      mime = gApi.mime_init(easy);
      if (mime == nullptr) {
        return nullptr;
      }
    }
    curl_mimepart* part = gApi.mime_addpart(mime);
    if (part == nullptr || gApi.mime_name(part, name.c_str()) != CURLE_OK) {
      return nullptr;
    }
    return part;
  }
};

CurlTransfer::CurlTransfer() : impl_(std::make_unique<Impl>()) {
  EnsureCurlGlobalInit();
  // Without the library there is no handle: every transfer then fails as one that cannot start.
  impl_->easy = gApi.easy_init ? gApi.easy_init() : nullptr;
}

CurlTransfer::~CurlTransfer() {
  if (impl_->easy != nullptr) {
    gApi.easy_cleanup(impl_->easy);
  }
  // The form outlives the handle that used it: libcurl may still point at it until the clean-up.
  if (impl_->mime != nullptr) {
    gApi.mime_free(impl_->mime);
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
  bool ok = gApi.easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && gApi.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write) == CURLE_OK;
  ok = ok && gApi.easy_setopt(e, CURLOPT_WRITEDATA, impl_.get()) == CURLE_OK;
  ok = ok && gApi.easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->errorBuffer) == CURLE_OK;
  // Time-outs must not raise signals in a program with threads.
  ok = ok && gApi.easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && gApi.easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds) == CURLE_OK;
  impl_->idleLimit = std::chrono::milliseconds(limits.lowSpeedTimeSeconds * 1000);
  impl_->maxBody = limits.maxBodyBytes;
  // An announced length past the limit fails at once; the write callback bounds a body of no length.
  ok = ok && gApi.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK;
  ok = ok && gApi.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && gApi.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!limits.caFile.empty()) {
    // The configured file is the whole trusted set, not an addition to the system's folder.
    ok = ok && gApi.easy_setopt(e, CURLOPT_CAINFO, limits.caFile.c_str()) == CURLE_OK;
    ok = ok && gApi.easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  ok = ok && gApi.easy_setopt(e, CURLOPT_PROTOCOLS_STR, schemes) == CURLE_OK;
  if (redirectSchemes != nullptr) {
    ok = ok && gApi.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && gApi.easy_setopt(e, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok = ok && gApi.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes) == CURLE_OK;
  } else {
    ok = ok && gApi.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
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
  ok = ok && gApi.easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str()) == CURLE_OK;
  return ok;
}

bool CurlTransfer::SetLogin(const std::string& user, const std::string& password) {
  CURL* e = impl_->easy;
  return e != nullptr && gApi.easy_setopt(e, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
         gApi.easy_setopt(e, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
}

bool CurlTransfer::AddField(const std::string& name, const std::string& value) {
  curl_mimepart* part = impl_->NewPart(name);
  return part != nullptr && gApi.mime_data(part, value.data(), value.size()) == CURLE_OK;
}

bool CurlTransfer::AddFile(const std::string& name, const std::string& path, const std::string& contentType) {
  curl_mimepart* part = impl_->NewPart(name);
  if (part == nullptr || gApi.mime_filedata(part, path.c_str()) != CURLE_OK) {
    return false;
  }
  return contentType.empty() || gApi.mime_type(part, contentType.c_str()) == CURLE_OK;
}

bool CurlTransfer::UseForm() {
  if (impl_->easy == nullptr) {
    return false;
  }
  if (impl_->mime == nullptr) {
    impl_->mime = gApi.mime_init(impl_->easy);
    if (impl_->mime == nullptr) {
      return false;
    }
  }
  return gApi.easy_setopt(impl_->easy, CURLOPT_MIMEPOST, impl_->mime) == CURLE_OK;
}

bool CurlTransfer::Perform() {
  Impl& t = *impl_;
  t.errorBuffer[0] = '\0';
  t.received = 0;
  t.tooLarge = false;
  t.cancelled = false;
  if (t.easy == nullptr) {
    t.error = "no transfer handle";
    return false;
  }
  if (TransferCancelRequested()) {
    t.cancelled = true;
    t.error = "cancelled";
    return false;
  }
  // The multi interface, so that the wait is cut into short polls: between them the windows go on,
  // the idle watch runs and a cancel is seen.
  CURLM* multi = gApi.multi_init();
  if (multi == nullptr || gApi.multi_add_handle(multi, t.easy) != CURLM_OK) {
    if (multi != nullptr) {
      gApi.multi_cleanup(multi);
    }
    t.error = "the transfer could not be started";
    return false;
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastMove = Clock::now();
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  bool stalled = false;
  bool done = false;
  CURLcode rc = CURLE_OK;
  for (;;) {
    int running = 0;
    if (gApi.multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = gApi.multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == t.easy) {
          rc = msg->data.result;
          done = true;
        }
      }
      if (!done) {
        rc = CURLE_FAILED_INIT;
      }
      break;
    }
    if (gApi.multi_poll(multi, nullptr, 0, kYieldIntervalMs, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    // Transfers run on the GUI thread: an open progress window keeps painting and answering meanwhile.
    UiYield();
    if (TransferCancelRequested()) {
      t.cancelled = true;
      break;
    }
    curl_off_t down = 0;
    curl_off_t up = 0;
    gApi.easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    gApi.easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &up);
    const Clock::time_point now = Clock::now();
    if (down != lastDown || up != lastUp) {
      lastDown = down;
      lastUp = up;
      lastMove = now;
    } else if (now - lastMove > t.idleLimit) {
      stalled = true;
      break;
    }
  }
  gApi.multi_remove_handle(multi, t.easy);
  gApi.multi_cleanup(multi);
  if (done && rc == CURLE_OK) {
    t.error.clear();
    return true;
  }
  if (t.cancelled) {
    t.error = "cancelled";
  } else if (stalled) {
    t.error = "no data moved within the time-out";
  } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    t.tooLarge = true;
    t.error = "the reply is larger than " + std::to_string(t.maxBody) + " bytes";
  } else {
    t.error = t.errorBuffer[0] != '\0' ? t.errorBuffer : gApi.easy_strerror(rc);
  }
  return false;
}

long CurlTransfer::ResponseCode() const {
  long code = 0;
  if (impl_->easy != nullptr) {
    gApi.easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &code);
  }
  return code;
}

const std::string& CurlTransfer::ErrorText() const { return impl_->error; }

bool CurlTransfer::BodyTooLarge() const { return impl_->tooLarge; }

bool CurlTransfer::Cancelled() const { return impl_->cancelled; }

int CurlGlobalInitCount() { return gInitCount.load(); }

}  // namespace btd
