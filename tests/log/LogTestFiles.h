#pragma once
// Real files for the decoder tests: dumps written to disk and read back through stdio.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/ExternalTool.h"
#include "fakes/MtkDumpBuilder.h"

namespace btd::testing {

// An unnamed temporary file holding the bytes, positioned at its end (as a caller might leave it).
inline std::FILE* TempFileWith(const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::tmpfile();
  if (f && !bytes.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
  }
  return f;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "btd-log-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
      path_ = made;
    }
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Full path of a program on PATH, empty when it is not installed (under CI a failure).
inline std::string FindProgram(const std::string& name) { return FindTool(name); }

// Runs a program with its arguments (no shell); returns its exit status, -1 when it could not run.
inline int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    return -1;
  }
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace btd::testing
