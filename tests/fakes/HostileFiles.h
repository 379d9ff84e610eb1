#pragma once
// Names that stand for no regular file, as a user or a drive can give them to a reader: a FIFO (an
// open or a read waits for a writer for ever), a symbolic link to /dev/zero (bytes without end) and a
// folder. A reader is run on its own thread with a deadline, so that one that blocks fails its test
// instead of hanging the suite: after the deadline a writer opens the FIFO and lets it go.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/Stopwatch.h"

namespace btd::testing {

struct HostileFile {
  const char* what;
  std::filesystem::path path;
};

// The three kinds in the folder, named "fifo-", "zero-" and "dir-" before the name given (so that
// they keep its extension).
inline std::vector<HostileFile> MakeHostileFiles(const std::filesystem::path& folder, const std::string& name) {
  std::vector<HostileFile> files;
  const std::filesystem::path fifo = folder / ("fifo-" + name);
  if (::mkfifo(fifo.c_str(), 0600) == 0) {
    files.push_back({"a FIFO", fifo});
  }
  const std::filesystem::path zero = folder / ("zero-" + name);
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", zero, ec);
  if (!ec) {
    files.push_back({"a link to /dev/zero", zero});
  }
  const std::filesystem::path dir = folder / ("dir-" + name);
  std::filesystem::create_directory(dir, ec);
  if (!ec) {
    files.push_back({"a folder", dir});
  }
  return files;
}

// For a reader that must stay on the calling (GUI) thread: from the deadline on, a writer opens the
// FIFO now and then, which ends a reader blocked on it; Fired tells that it had to.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(const std::filesystem::path& fifo, int deadlineMs = kGenerousWaitMs)
      : thread_([this, fifo, deadlineMs] {
          if (WaitUntil([this] { return stop_.load(); }, deadlineMs)) {
            return;
          }
          fired_ = true;
          while (!stop_) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~FifoWatchdog() { Stop(); }
  // Ends the watch; true when the reader came back before the deadline.
  bool Stop() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    return !fired_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// Runs the reader on a thread; true when it came back within the deadline. A FIFO named by fifo is
// opened for writing after the deadline (and closed), which ends a reader blocked on it.
inline bool FinishesInTime(const std::function<void()>& reader, const std::filesystem::path& fifo = {},
                           int deadlineMs = kGenerousWaitMs) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    reader();
    done = true;
  });
  const bool inTime = WaitUntil([&] { return done.load(); }, deadlineMs);
  while (!done) {
    if (!fifo.empty()) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  thread.join();
  return inTime;
}

}  // namespace btd::testing
