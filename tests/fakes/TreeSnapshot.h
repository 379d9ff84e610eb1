#pragma once
// What stands in a folder tree, entry by entry, symbolic links never followed: for showing that a
// removal took nothing but what it was meant to, byte for byte.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fakes/ScratchFolder.h"

namespace btd::testing {

// Every entry below root by its path relative to root: "dir" for a folder, "link>" and the target for
// a symbolic link, "file:" and the bytes for a file. The paths in skip and everything below them are
// left out.
inline std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root,
                                                       const std::vector<std::filesystem::path>& skip = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (std::find(skip.begin(), skip.end(), path) != skip.end()) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code kindError;
    const fs::file_status status = it->symlink_status(kindError);
    std::string what;
    if (fs::is_symlink(status)) {
      what = "link>" + fs::read_symlink(path, kindError).string();
    } else if (fs::is_directory(status)) {
      what = "dir";
    } else if (fs::is_regular_file(status)) {
      what = "file:" + ReadFileBytes(path);
    } else {
      what = "other";
    }
    entries[path.lexically_relative(root).string()] = what;
  }
  if (ec) {
    entries["<unreadable>"] = ec.message();
  }
  return entries;
}

// Whether anything stands at path, a dangling link too.
inline bool Stands(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// What a symbolic link planted in a tree names.
enum class LinkTarget { kFolder, kHome, kFile, kNothing };

inline const char* NameOf(LinkTarget target) {
  switch (target) {
    case LinkTarget::kFolder:
      return "a folder";
    case LinkTarget::kHome:
      return "the home";
    case LinkTarget::kFile:
      return "a file";
    case LinkTarget::kNothing:
      return "nothing (dangling)";
  }
  return "?";
}

// The user's own files, outside the tree that is removed: a folder with files and a sub-folder, a
// folder standing for the home (with a working copy of its own), a file, and a name of nothing.
class UserFilesOutside {
 public:
  UserFilesOutside() {
    dir_.WriteFile("userdata/thesis.txt", "chapter one");
    dir_.WriteFile("userdata/sub/notes.txt", "notes");
    dir_.WriteFile("home/Documents/ActiveProject/NewPrj/hvuser.poi", "store");
    dir_.WriteFile("home/.profile", "profile");
    dir_.WriteFile("userfile.txt", "a file of the user's");
  }
  bool ok() const { return dir_.ok(); }
  std::filesystem::path Target(LinkTarget target) const {
    switch (target) {
      case LinkTarget::kFolder:
        return dir_ / "userdata";
      case LinkTarget::kHome:
        return dir_ / "home";
      case LinkTarget::kFile:
        return dir_ / "userfile.txt";
      case LinkTarget::kNothing:
        return dir_ / "nowhere";
    }
    return {};
  }
  std::map<std::string, std::string> Snapshot() const { return SnapshotTree(dir_.path()); }
  const ScratchFolder& dir() const { return dir_; }

 private:
  ScratchFolder dir_;
};

}  // namespace btd::testing
