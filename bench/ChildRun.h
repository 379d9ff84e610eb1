#pragma once
// One run of a program in a child process, as the end-to-end benchmarks time them: the wall time
// from the fork to the child's end and the child's peak memory (from wait4).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace btd::bench {

struct ChildRun {
  bool ok = false;  // the child ran and exited with 0
  double seconds = 0;
  double peakMiB = 0;
};

// The environment the program starts with in a home of its own: its settings and documents there,
// offscreen, in a UTF-8 locale whose numbers have a decimal point.
inline void SetProgramHome(const std::string& home) {
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
}

// Runs args (args[0] found on PATH) in a child; `prepare` runs in the child before the exec and ends
// it with 126 when it returns false.
inline ChildRun RunChild(const std::vector<std::string>& args, const std::function<bool()>& prepare) {
  ChildRun r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    return r;
  }
  if (pid == 0) {
    if (prepare && !prepare()) {
      _exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    return r;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

}  // namespace btd::bench
