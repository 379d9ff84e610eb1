#pragma once
// The web fake for tests: tests/fakes/web/web_fake.py run as a child process with an HTTP and an
// HTTPS listener on 127.0.0.1 (ports chosen by the system, a self-signed certificate for 127.0.0.1 made
// with the openssl command at start). It logs every request and answers from a route table set before
// Start; it stops by itself after its lifetime or when this object goes away.
#include <sys/types.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fakes/ScratchFolder.h"

namespace btd::testing {

struct WebFakeReply {
  int status = 200;
  std::string body;
  // "{http_port}" and "{https_port}" in values become the listeners' ports.
  std::vector<std::pair<std::string, std::string>> headers;
  double stallBeforeSeconds = 0;        // after reading the request, before any reply byte
  double stallAfterHeadersSeconds = 0;  // after the headers and the first half of the body
  long declaredLength = -1;             // Content-Length to announce; a longer one cuts the body off
  // Above 0: no length announced, the body repeated until this many bytes went out or the client hung
  // up (BodyBytesSent tells how many did).
  long long endlessBytes = 0;
};

struct WebFakeRequest {
  std::string scheme;  // "http" or "https"
  std::string method;
  std::string path;  // with the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // raw, as sent (a chunked body decoded)

  // The first header of that name (case-insensitive), empty when there is none.
  std::string Header(const std::string& name) const;
};

class WebFake {
 public:
  explicit WebFake(double lifetimeSeconds = 60);
  ~WebFake();
  WebFake(const WebFake&) = delete;
  WebFake& operator=(const WebFake&) = delete;

  void On(const std::string& path, WebFakeReply reply);
  // False with a reason when python3 or openssl is missing or the server did not come up.
  bool Start(std::string* why);

  int HttpPort() const { return httpPort_; }
  int HttpsPort() const { return httpsPort_; }
  // "127.0.0.1:<port>", the form a host setting takes.
  std::string HttpHost() const;
  std::string HttpsHost() const;
  std::string HttpUrl(const std::string& path) const;
  std::string HttpsUrl(const std::string& path) const;
  // The PEM certificate the HTTPS listener presents; trusting this file trusts the fake.
  std::string CertFile() const;
  const ScratchFolder& Folder() const { return folder_; }

  std::vector<WebFakeRequest> Requests() const;
  int TlsFailures() const;
  // The body bytes the server wrote for the request of that index (from 0, in arrival order) of an
  // endless route, once its answer has ended; waits for that up to waitSeconds, else -1.
  long long BodyBytesSent(size_t index, double waitSeconds) const;

 private:
  double lifetime_;
  ScratchFolder folder_;
  std::map<std::string, WebFakeReply> routes_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int httpPort_ = 0;
  int httpsPort_ = 0;
};

}  // namespace btd::testing

// Starts the fake or ends the test: a failure where CI=true, a skip saying why on a developer's machine.
#define BTD_START_WEB_FAKE(fake)                                            \
  do {                                                                      \
    std::string btdWhy;                                                     \
    if (!(fake).Start(&btdWhy)) {                                           \
      const char* btdCi = std::getenv("CI");                                \
      if (btdCi != nullptr && std::string(btdCi) == "true") {               \
        FAIL() << "web fake not available: " << btdWhy;                     \
      }                                                                     \
      GTEST_SKIP() << "web fake not available on this machine: " << btdWhy; \
    }                                                                       \
  } while (0)
