#pragma once
// Runs a piece of a test as on a full disk: in a child process whose files cannot grow beyond the
// given size, so that a write past it fails with EFBIG (SIGXFSZ is ignored there). The child's answer
// is its exit code; it ends with _exit, leaving the parent's objects alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

namespace btd::testing {

// The body's return value as the child's exit code; 2 when the limit could not be set, -1 when the
// child did not exit.
inline int RunUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r {};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) {
      ::_exit(2);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace btd::testing
