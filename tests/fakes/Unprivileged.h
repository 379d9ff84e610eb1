#pragma once
// Runs a piece of a test where file modes bind: in a child process that, when the tests run as root,
// first drops to the user and group nobody (65534). Root opens every file and folder whatever its mode,
// so a "may not open" case can only be shown by another user. The child's answer is its exit code;
// it ends with _exit, leaving the parent's objects alone.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

namespace btd::testing {

constexpr uid_t kNobody = 65534;

// True when the body returned true in the child. groups: the supplementary groups nobody runs with
// (none by default), for a user who is a member of some group.
inline bool RunUnprivileged(const std::function<bool()>& body, const std::vector<gid_t>& groups = {}) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    return false;
  }
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(groups.size(), groups.empty() ? nullptr : groups.data()) != 0 ||
                             ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      std::fprintf(stderr, "could not drop to nobody\n");
      ::_exit(3);
    }
    const bool ok = body();
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace btd::testing
