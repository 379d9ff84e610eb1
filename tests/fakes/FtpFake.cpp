/*
 * Answers one FTP control connection after another from a single thread, out of files held in
 * memory. Start opens the listener and launches Run, which accepts a client and hands it to
 * Session; Session records each command line and replies to it until QUIT, a lost client or stop_.
 * The destructor raises stop_ and joins the thread before it closes the listener, so the idle
 * waits are cut into 100 ms slices that look at the flag. The mutex guards the command list alone:
 * the thread reads files_ without it, so Serve belongs before Start.
 */
#include "fakes/FtpFake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace btd::testing {
namespace {

int ListenLoopback(int* port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With port 0 the number exists only after bind, so getsockname fills the address again before
  // the port is read from it.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return s;
}

// An accepted connection within the time, or -1.
int AcceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) {
    return -1;
  }
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// MSG_NOSIGNAL turns a client that hung up into a failed send instead of a SIGPIPE that would end
// the test process. The rest of the bytes is then dropped.
void SendAll(int s, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(s, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    at += static_cast<size_t>(n);
  }
}

// One command line without its line end; false when the client went away or stayed silent.
bool ReadLine(int s, std::string* line, const std::atomic<bool>& stop) {
  line->clear();
  char c = 0;
  while (!stop) {
    pollfd p{s, POLLIN, 0};
    // Silence only starts another round; a closed or failed connection or stop ends the read.
    if (::poll(&p, 1, 100) <= 0) {
      continue;
    }
    if (::recv(s, &c, 1, 0) != 1) {
      return false;
    }
    if (c == '\n') {
      if (!line->empty() && line->back() == '\r') {
        line->pop_back();
      }
      return true;
    }
    *line += c;
  }
  return false;
}

}  // namespace

FtpFake::FtpFake(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}

FtpFake::~FtpFake() {
  // The join can take about 3 s while Session waits for a data connection, as that wait does not
  // look at stop_.
  stop_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  if (listener_ >= 0) {
    ::close(listener_);
  }
}

void FtpFake::Serve(const std::string& name, const std::string& bytes) { files_[name] = bytes; }

bool FtpFake::Start() {
  listener_ = ListenLoopback(&port_);
  if (listener_ < 0) {
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

std::vector<std::string> FtpFake::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

void FtpFake::Run() {
  while (!stop_) {
    int control = AcceptWithin(listener_, 100);
    if (control >= 0) {
      Session(control);
      ::close(control);
    }
  }
}

void FtpFake::Session(int control) {
  SendAll(control, "220 ready\r\n");
  bool loggedIn = false;
  std::string user;
  int passive = -1;
  std::string line;
  while (ReadLine(control, &line, stop_)) {
    {
      // Recorded before it is answered, so a test that has the reply also finds the command in
      // Commands.
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(line);
    }
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (verb == "USER") {
      user = arg;
      SendAll(control, "331 password please\r\n");
    } else if (verb == "PASS") {
      loggedIn = user == user_ && arg == password_;
      SendAll(control, loggedIn ? "230 logged in\r\n" : "530 login incorrect\r\n");
    } else if (!loggedIn && verb != "QUIT") {
      SendAll(control, "530 not logged in\r\n");
    } else if (verb == "PWD") {
      SendAll(control, "257 \"/\"\r\n");
    } else if (verb == "CWD") {
      SendAll(control, "250 ok\r\n");
    } else if (verb == "TYPE") {
      SendAll(control, arg == "I" ? "200 binary\r\n" : "504 binary only\r\n");
    } else if (verb == "EPSV" || verb == "PASV") {
      if (passive >= 0) {
        ::close(passive);
      }
      int dataPort = 0;
      passive = ListenLoopback(&dataPort);
      if (verb == "EPSV") {
        SendAll(control, "229 passive (|||" + std::to_string(dataPort) + "|)\r\n");
      } else {
        // The port travels as two bytes: 50000 is sent as 195,80, since 195 * 256 + 80 = 50000.
        SendAll(control, "227 passive (127,0,0,1," + std::to_string(dataPort >> 8) + "," +
                             std::to_string(dataPort & 0xFF) + ")\r\n");
      }
    } else if (verb == "SIZE" || verb == "RETR" || verb == "MDTM") {
      auto it = files_.find(arg);
      if (it == files_.end()) {
        SendAll(control, "550 no such file\r\n");
      } else if (verb == "SIZE") {
        SendAll(control, "213 " + std::to_string(it->second.size()) + "\r\n");
      } else if (verb == "MDTM") {
        SendAll(control, "213 20240204000000\r\n");
      } else {
        const int data = passive >= 0 ? AcceptWithin(passive, 3000) : -1;
        if (data < 0) {
          SendAll(control, "425 no data connection\r\n");
        } else {
          SendAll(control, "150 sending\r\n");
          SendAll(data, it->second);
          ::close(data);
          SendAll(control, "226 done\r\n");
        }
      }
      // A passive listener serves one RETR, even one that failed; the next needs a new EPSV or
      // PASV.
      if (verb == "RETR" && passive >= 0) {
        ::close(passive);
        passive = -1;
      }
    } else if (verb == "QUIT") {
      SendAll(control, "221 bye\r\n");
      break;
    } else {
      SendAll(control, "502 not here\r\n");
    }
  }
  if (passive >= 0) {
    ::close(passive);
  }
}

}  // namespace btd::testing
