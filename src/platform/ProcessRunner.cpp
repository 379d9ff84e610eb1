/*
 * Runs a program with its standard streams on /dev/null and waits for it, killing it once a
 * positive timeout has passed. The parent first learns through a pipe whether the exec worked,
 * then reaps the child, also when the exec failed.
 */
#include "platform/ProcessRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/TempFolder.h"

namespace btd {

namespace {

int64_t ProcessNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workDir, int timeoutMs) {
  ProcessResult result;
  if (argv.empty() || argv[0].empty()) {
    return result;
  }
  // Built before the fork, so the child need not allocate; the pointers stay valid as long as argv
  // does.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  // The child reports a failed chdir or exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return result;
  }
  // The child leads its own process group, so the timeout can kill the processes it started as
  // well.
  if (pid == 0) {
    ::setpgid(0, 0);
    int nul = ::open("/dev/null", O_RDWR);
    if (nul >= 0) {
      ::dup2(nul, 0);
      ::dup2(nul, 1);
      ::dup2(nul, 2);
      // open can return 0, 1 or 2 when a standard stream was closed; that descriptor must then
      // stay open.
      if (nul > 2) {
        ::close(nul);
      }
    }
    int err = 0;
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
      err = errno;
    } else {
      ::execvp(args[0], args.data());
      err = errno;
    }
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int childErr = 0;
  ssize_t n;
  // Blocks until exec closes the child's write end (0 bytes, started) or an errno value arrives.
  // The parent's own write end has to be closed before this, or the end would never be seen.
  do {
    n = ::read(report[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  result.started = n == 0;
  const int64_t deadline = ProcessNowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  int status = 0;
  for (;;) {
    // With a timeout the child is polled about every 5 ms; with zero or less, waitpid simply
    // blocks.
    pid_t w = ::waitpid(pid, &status, timeoutMs > 0 ? WNOHANG : 0);
    if (w == pid) {
      break;
    }
    if (w < 0 && errno != EINTR) {
      return result;
    }
    if (timeoutMs > 0 && ProcessNowMs() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.timedOut = true;
      return result;
    }
    timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  // A child ended by a signal has no exit code, so exitCode keeps its initial value.
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  return MakeTempFolder(prefix, TempFolderBase::kRuntimeOrTemp);
}

}  // namespace btd
