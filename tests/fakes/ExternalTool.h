#pragma once
// Independent checkers run by tests (gpsbabel, xmllint, sqlite3, exiftool, python3, node): found on the
// PATH without starting them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace btd::testing {

// True when the tests run under CI (CI set, and not "0" or "false"), where every independent checker
// must be installed.
inline bool UnderCi() {
  const char* v = std::getenv("CI");
  return v != nullptr && *v != '\0' && std::string(v) != "0" && std::string(v) != "false";
}

// The one finder of external tools: the full path of a program on the PATH, empty when it is not
// installed. A missing tool fails the running test under CI; elsewhere the caller may skip.
inline std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) {
      end = dirs.size();
    }
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  if (UnderCi()) {
    ADD_FAILURE() << name << " is not installed: CI needs every checker (scripts/install-deps)";
  }
  return std::string();
}

inline bool HaveTool(const char* name) { return !FindTool(name).empty(); }

// Skips the test on a developer's machine without the tool; under CI the missing tool has already
// failed it.
#define BTD_REQUIRE_TOOL(name)                                           \
  do {                                                                   \
    if (!::btd::testing::HaveTool(name)) {                               \
      GTEST_SKIP() << name << " is not installed (a developer machine)"; \
    }                                                                    \
  } while (0)

// The command's standard output; status gets its exit status (-1 when it could not run).
inline std::string RunCapture(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status != nullptr) {
      *status = -1;
    }
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  int rc = pclose(p);
  if (status != nullptr) {
    *status = rc;
  }
  return out;
}

}  // namespace btd::testing
