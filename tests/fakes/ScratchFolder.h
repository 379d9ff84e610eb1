#pragma once
// A fresh folder under the temp folder for one test, removed with everything in it afterwards; and
// reading a file whole.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace btd::testing {

// The whole file's bytes; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    Make(tmp && *tmp ? tmp : "/tmp");
  }
  // Under the folder base instead of the temporary folder.
  explicit ScratchFolder(const std::string& base) { Make(base); }
  ~ScratchFolder() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(path_, ec);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // The folder as UTF-16 text with a trailing '/'.
  std::u16string Wide() const { return Wide(""); }
  std::u16string Wide(const std::string& relative) const {
    std::string s = path_.string() + "/" + relative;
    return std::u16string(s.begin(), s.end());  // the test folders are ASCII
  }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

  void WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
  }
  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(path_ / relative); }
  std::string ReadFile(const std::string& relative) const { return ReadFileBytes(path_ / relative); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(path_ / relative); }
  // The names in a folder below this one ("" for this one), sorted.
  std::vector<std::string> Listing(const std::string& relative = "") const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_ / relative, ec)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  void Make(const std::string& base) {
    std::string tmpl = base + "/btd-test-XXXXXX";
    if (::mkdtemp(tmpl.data())) {
      path_ = tmpl;
    }
  }

  std::filesystem::path path_;
};

}  // namespace btd::testing
