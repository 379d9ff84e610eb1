/*
 * Runs a Python web server as a child process and lets a test script its replies and read back
 * what it received. Replies given to On are written to a routes file once, by Start, so they must
 * be set before it. Start then makes a certificate, spawns the server and waits for it to report
 * its two ports; the host and URL methods need those ports. From there the two sides share only
 * the scratch folder, where the query methods read the server's log files, and a pipe to the
 * server's input, which the destructor closes to end it.
 */
#include "fakes/web/WebFake.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/ExternalTool.h"
#include "fakes/TestPaths.h"

extern char** environ;

namespace btd::testing {
namespace {

// Hex lets a body of arbitrary bytes, zeros included, travel inside JSON: "A" and a newline become
// "410a".
std::string WebHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0f];
  }
  return out;
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      static const char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0f];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Decimal text of a number of seconds, written without the C locale.
std::string Seconds(double s) {
  long ms = static_cast<long>(s * 1000 + 0.5);
  std::string frac = std::to_string(ms % 1000);
  // Pads the milliseconds to three digits: 0.05 gives 50, so "050" and the text "0.050". Unpadded
  // it would read as half a second.
  frac.insert(0, 3 - frac.size(), '0');
  return std::to_string(ms / 1000) + "." + frac;
}

// The argument vector of posix_spawn over the strings, which must outlive it.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  return argv;
}

// Runs a program with its output dropped; its exit status, or -1.
int RunQuiet(std::vector<std::string> args) {
  std::vector<char*> argv = Argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and counts as -1, like one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty text; Requests and TlsFailures rely on this for log
// files that were not written.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string WebFakeRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    // Header names compare without regard to case, and the first match wins. An absent header and
    // one with an empty value both give empty text.
    if (Lower(n) == Lower(name)) {
      return v;
    }
  }
  return std::string();
}

WebFake::WebFake(double lifetimeSeconds) : lifetime_(lifetimeSeconds) {}

WebFake::~WebFake() {
  // Must come before the wait below, since the end of its input is what tells the server to stop.
  if (stdinFd_ >= 0) {
    close(stdinFd_);
  }
  if (pid_ > 0) {
    // Closing its input ends the server; give it a moment, then make sure.
    for (int i = 0; i < 40; ++i) {
      // The child is reaped here, so its process id must not be signalled afterwards: the system
      // may give it to another process. The loop allows about one second, 40 looks 25 ms apart.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid_, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind. The scratch folder, a member, is
    // destroyed only after this body, when the server is gone.
    waitpid(pid_, nullptr, 0);
  }
}

// A second reply for the same path replaces the first.
void WebFake::On(const std::string& path, WebFakeReply reply) { routes_[path] = std::move(reply); }

std::string WebFake::HttpHost() const { return "127.0.0.1:" + std::to_string(httpPort_); }
std::string WebFake::HttpsHost() const { return "127.0.0.1:" + std::to_string(httpsPort_); }
std::string WebFake::HttpUrl(const std::string& path) const { return "http://" + HttpHost() + path; }
std::string WebFake::HttpsUrl(const std::string& path) const { return "https://" + HttpsHost() + path; }
std::string WebFake::CertFile() const { return (folder_ / "cert.pem").string(); }

bool WebFake::Start(std::string* why) {
  if (!folder_.ok()) {
    *why = "no scratch folder";
    return false;
  }
  if (!HaveTool("python3") || !HaveTool("openssl")) {
    *why = "python3 or openssl missing";
    return false;
  }
  const std::string dir = folder_.path().string();
  folder_.MakeDir("log");
  // The key is left without a passphrase so that the server can load it unattended. The address
  // stands in the subjectAltName as an IP entry because TLS clients check the host of the URL
  // against that.
  if (RunQuiet({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
    *why = "openssl could not make a certificate";
    return false;
  }
  std::string routes = "{";
  for (const auto& [path, r] : routes_) {
    // Longer than the opening brace means that a route is already written, so a comma is due.
    if (routes.size() > 1) {
      routes += ",";
    }
    routes += JsonText(path) + ":{\"status\":" + std::to_string(r.status) + ",\"body_hex\":\"" + WebHex(r.body) +
              "\",\"stall_before\":" + Seconds(r.stallBeforeSeconds) +
              ",\"stall_after_headers\":" + Seconds(r.stallAfterHeadersSeconds) +
              ",\"declared_length\":" + std::to_string(r.declaredLength) +
              ",\"endless_bytes\":" + std::to_string(r.endlessBytes) + ",\"headers\":[";
    for (size_t i = 0; i < r.headers.size(); ++i) {
      routes +=
          (i ? "," : "") + std::string("[") + JsonText(r.headers[i].first) + "," + JsonText(r.headers[i].second) + "]";
    }
    routes += "]}";
  }
  routes += "}";
  folder_.WriteFile("routes.json", routes);

  int in[2];
  int out[2];
  // Close-on-exec keeps the pipe ends from leaking into the child. If it inherited the write end
  // of its own input, closing ours would never give it an end of file.
  if (pipe2(in, O_CLOEXEC) != 0) {
    *why = "no pipe";
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    *why = "no pipe";
    return false;
  }
  std::vector<std::string> args = {"python3",    testing::TestSourcePath("fakes/web/web_fake.py"),
                                   "--dir",      dir + "/log",
                                   "--routes",   dir + "/routes.json",
                                   "--cert",     dir + "/cert.pem",
                                   "--key",      dir + "/key.pem",
                                   "--lifetime", Seconds(lifetime_)};
  std::vector<char*> argv = Argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on descriptors 0 and 1 do not carry the close-on-exec flag, so these two
  // survive into the server.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are of no use here. With our copy of its output closed, the read below sees
  // an end of file as soon as the server exits, instead of waiting out the deadline.
  close(in[0]);
  close(out[1]);
  // Kept open for as long as the server should run. It is stored before the result is checked, so
  // the destructor closes it after a failed spawn too.
  stdinFd_ = in[1];
  if (rc != 0) {
    // The id is not meaningful after a failed spawn; -1 makes the destructor skip the wait and the
    // kill.
    pid_ = -1;
    close(out[0]);
    *why = "python3 did not start";
    return false;
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The line may arrive in pieces, so they are gathered until the newline. Each poll waits at most
  // 100 ms, which keeps the deadline checked while the server is silent.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[128];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      line.append(buf, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  const char* p = line.c_str();
  const char* end = p + line.size();
  bool ok = line.rfind("ports ", 0) == 0;
  if (ok) {
    // For "ports 8080 8443" the first number starts at offset 6 and must end at a space; the
    // second starts right after it.
    auto r1 = std::from_chars(p + 6, end, httpPort_);
    ok = r1.ec == std::errc() && r1.ptr < end && *r1.ptr == ' ';
    ok = ok && std::from_chars(r1.ptr + 1, end, httpsPort_).ec == std::errc();
  }
  // The child may still be running here; its id and pipe stay stored, and the destructor ends it.
  if (!ok) {
    *why = "the server did not report its ports";
    return false;
  }
  return true;
}

std::vector<WebFakeRequest> WebFake::Requests() const {
  std::vector<std::string> heads;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "log", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".head") == 0) {
      heads.push_back(entry.path().string());
    }
  }
  // Directory iteration has no fixed order; sorting by file name makes the result repeatable.
  std::sort(heads.begin(), heads.end());
  std::vector<WebFakeRequest> out;
  for (const std::string& head : heads) {
    const std::string base = head.substr(0, head.size() - 5);
    WebFakeRequest r;
    r.scheme = ReadAll(base + ".scheme");
    r.body = ReadAll(base + ".body");
    const std::string text = ReadAll(head);
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) {
        end = text.size();
      }
      const std::string line = text.substr(pos, end - pos);
      // Skips the CR LF. After a last line without one this lands past the end of the text, which
      // ends the loop.
      pos = end + 2;
      if (first) {
        first = false;
        // The path is what lies between the first and last space: "GET /a?b=1 HTTP/1.1" has them
        // at 3 and 10, giving "GET" and "/a?b=1".
        const size_t a = line.find(' ');
        const size_t b = line.rfind(' ');
        if (a != std::string::npos && b > a) {
          r.method = line.substr(0, a);
          r.path = line.substr(a + 1, b - a - 1);
        }
        continue;
      }
      const size_t colon = line.find(':');
      // Lines without a colon, such as the blank one that closes a head, are dropped.
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        // A value of spaces only finds no other character, and the erase then clears it whole.
        value.erase(0, value.find_first_not_of(' '));
        r.headers.emplace_back(line.substr(0, colon), value);
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

long long WebFake::BodyBytesSent(size_t index, double waitSeconds) const {
  char name[32];
  // The index counts from zero, the file names from one: index 0 looks for req-0001.sent.
  std::snprintf(name, sizeof name, "req-%04zu.sent", index + 1);
  const std::filesystem::path file = folder_ / "log" / name;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(waitSeconds * 1000));
  for (;;) {
    std::error_code ec;
    // Looked at before the deadline, so a wait of zero still makes one check.
    if (std::filesystem::exists(file, ec)) {
      const std::string text = ReadAll(file);
      long long n = -1;
      std::from_chars(text.data(), text.data() + text.size(), n);
      // Text that does not start with a number leaves -1, the same answer as a timeout.
      return n;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int WebFake::TlsFailures() const {
  const std::string text = ReadAll(folder_ / "log" / "tls-failures");
  // One line counts as one failure; with no such file the count is 0.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace btd::testing
