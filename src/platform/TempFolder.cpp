#include "platform/TempFolder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace btd {

namespace {

constexpr size_t kMaxBasePath = 4096;

bool IsUsableFolder(const char* path) {
  struct stat st;
  return path != nullptr && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path, W_OK | X_OK) == 0;
}

}  // namespace

std::string MakeTempFolder(const std::string& prefix, TempFolderBase base) {
  if (prefix.find('/') != std::string::npos) {
    return std::string();
  }
  std::string folder;
  if (base == TempFolderBase::kRuntimeOrTemp) {
    // The first of the two that is there and ours to write in.
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* v = std::getenv(var);
      if (IsUsableFolder(v)) {
        folder = v;
        break;
      }
    }
  } else if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') {
    folder = tmp;  // the folder asked for, or none: a missing one is not silently replaced
  }
  if (folder.empty()) {
    folder = "/tmp";
  }
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  struct stat st;
  if (folder.size() > kMaxBasePath || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::string();
  }
  std::string pattern = (folder == "/" ? std::string() : folder) + "/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::string();
  }
  return pattern;
}

}  // namespace btd
