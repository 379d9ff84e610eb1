#pragma once
// Independent checkers run by tests (python3 and the like): found on the PATH without starting them.
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace btd::testing {

inline bool HaveTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) {
      end = dirs.size();
    }
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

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
