#pragma once
// A small FTP server on 127.0.0.1 (a port the system chooses) for tests: one account, files served
// from memory in binary, passive data connections (EPSV and PASV). It keeps every command received
// and serves one client session at a time on its own thread until it goes away.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace btd::testing {

class FtpFake {
 public:
  FtpFake(std::string user, std::string password);
  ~FtpFake();
  FtpFake(const FtpFake&) = delete;
  FtpFake& operator=(const FtpFake&) = delete;

  void Serve(const std::string& name, const std::string& bytes);
  // False when no listening socket could be made.
  bool Start();
  int Port() const { return port_; }
  // "127.0.0.1:<port>", the form a host setting takes.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Commands() const;

 private:
  void Run();
  void Session(int control);

  std::string user_;
  std::string password_;
  std::map<std::string, std::string> files_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace btd::testing
