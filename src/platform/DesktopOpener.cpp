/*
 * Checks the form of a target, then passes it to the installed opener or, when none is set, spawns
 * xdg-open with it. The opener is shared between threads behind one mutex, held only to swap or
 * copy it.
 */
#include "platform/DesktopOpener.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace btd {

namespace {

std::mutex openerMutex;
DesktopOpenFn installedOpener;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsOpenableTarget(const std::string& target) {
  // An embedded NUL would end the c_str() argument early, so xdg-open would get less than was
  // checked.
  if (target.empty() || target.find('\0') != std::string::npos) {
    return false;
  }
  return target[0] == '/' || StartsWith(target, "https://") || StartsWith(target, "http://") ||
         StartsWith(target, "file://");
}

// xdg-open may run the chosen program in the foreground, so it is started in a session of its own
// and reaped by a thread instead of being waited for.
bool RunXdgOpen(const std::string& target) {
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    return false;
  }
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return false;
  }
  // pid is captured by value, as the detached thread may outlive this call. The exit status is
  // dropped.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

DesktopOpenFn SetDesktopOpener(DesktopOpenFn opener) {
  std::lock_guard<std::mutex> lock(openerMutex);
  return std::exchange(installedOpener, std::move(opener));
}

bool OpenWithDesktop(const std::string& target) {
  if (!IsOpenableTarget(target)) {
    return false;
  }
  // The copy is called after the lock is released, so an opener may itself call SetDesktopOpener
  // without deadlock.
  DesktopOpenFn opener;
  {
    std::lock_guard<std::mutex> lock(openerMutex);
    opener = installedOpener;
  }
  return opener ? opener(target) : RunXdgOpen(target);
}

}  // namespace btd
