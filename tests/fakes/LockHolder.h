#pragma once
// A process of its own that holds a working copy's lock file until it is told to go: another instance
// of the program that has that copy open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace btd::testing {

class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& lockFile) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(go_) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go_[1]);
      int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
      char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(go_[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(go_[0]);
    char ok = 'n';
    held_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      close(go_[1]);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool held_ = false;
};

}  // namespace btd::testing
