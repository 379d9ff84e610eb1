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
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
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

// Whether the user nobody may pass through folder (and every folder above it): what a part run by
// RunUnprivileged needs of the scratch folder it works in. Always true when the tests do not run as
// root, as then that part runs as the user itself.
inline bool NobodyReaches(const std::string& folder) {
  if (::geteuid() != 0) {
    return true;
  }
  return RunUnprivileged([&] { return ::access(folder.c_str(), X_OK) == 0; });
}

// A folder for the scratch folder of a test that runs a part as nobody: the temporary folder when
// nobody reaches it, else /tmp, /var/tmp or /dev/shm. Root's temporary folder may lie under a folder
// closed to other users (libpam-tmpdir lays it out so). The temporary folder when none is reachable:
// WhyNobodyCannotReach then tells the test's skip why.
inline std::string TempFolderNobodyReaches() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string own = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  static std::map<std::string, std::string> chosen;  // by the temporary folder: one look per process
  const auto known = chosen.find(own);
  if (known != chosen.end()) {
    return known->second;
  }
  std::string folder = own;
  for (const char* candidate : {own.c_str(), "/tmp", "/var/tmp", "/dev/shm"}) {
    if (::access(candidate, W_OK | X_OK) == 0 && NobodyReaches(candidate)) {
      folder = candidate;
      break;
    }
  }
  chosen[own] = folder;
  return folder;
}

// Empty when nobody reaches folder; else why not, for a skip.
inline std::string WhyNobodyCannotReach(const std::string& folder) {
  if (NobodyReaches(folder)) {
    return {};
  }
  return "the user nobody cannot reach " + folder +
         " (a folder above it is closed to other users), nor /tmp, /var/tmp or /dev/shm, so a test of what nobody "
         "may open has no folder to make its files in";
}

}  // namespace btd::testing
