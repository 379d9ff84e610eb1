#include "base/DrivePath.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/FileFind.h"
#include "base/NativePath.h"

namespace btd {

namespace {

std::vector<std::u16string_view> SplitComponents(std::u16string_view relative) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) {
      end = relative.size();
    }
    if (end > start) {
      parts.push_back(relative.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

// The spelling of the entry of folder that matches name, or empty when there is none.
std::u16string FindEntry(const std::u16string& folder, std::u16string_view name) {
  std::error_code ec;
  std::filesystem::path base = FsPath(folder.empty() ? std::u16string(u"/") : folder);
  if (std::filesystem::symlink_status(base / FsPath(name), ec).type() != std::filesystem::file_type::not_found && !ec) {
    return std::u16string(name);
  }
  std::u16string best;
  std::filesystem::directory_iterator it(base, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::u16string entry = WidePath(it->path().filename());
    if (EqualNamesNoCase(entry, name) && (best.empty() || CompareNamesNoCase(entry, best) < 0)) {
      best = std::move(entry);
    }
  }
  return best;
}

// Whether path is folder or lies below it; both absolute and without links, "." or "..".
bool Within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (const std::filesystem::path& part : folder) {
    if (part.empty()) {
      continue;  // the trailing separator of a folder
    }
    while (p != path.end() && p->empty()) {
      ++p;
    }
    if (p == path.end() || *p != part) {
      return false;
    }
    ++p;
  }
  return true;
}

}  // namespace

bool StaysOnDrive(std::u16string_view root, std::u16string_view path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path realRoot = fs::canonical(FsPath(root), ec);
  if (ec || path.empty()) {
    return false;
  }
  const fs::path target = fs::absolute(FsPath(path), ec);
  if (ec) {
    return false;
  }
  // The real folders walked so far; from the first component that does not exist on, names only.
  fs::path walked;
  fs::path rest;
  bool missing = false;
  for (const fs::path& part : target) {
    if (part.empty()) {
      continue;
    }
    if (missing) {
      rest /= part;
      continue;
    }
    const fs::path next = walked.empty() ? part : walked / part;
    const fs::file_status status = fs::symlink_status(next, ec);
    if (status.type() == fs::file_type::not_found) {
      missing = true;
      rest = part;
      continue;
    }
    if (ec) {
      return false;
    }
    if (fs::is_symlink(status)) {
      // A dangling link or a loop has no real place; writing through the first would create its target.
      fs::path real = fs::canonical(next, ec);
      if (ec) {
        return false;
      }
      walked = std::move(real);
    } else {
      walked = next;
    }
  }
  const fs::path whole = (missing ? walked / rest : walked).lexically_normal();
  return Within(whole, realRoot);
}

std::u16string ResolveDrivePath(std::u16string_view root, std::u16string_view relative) {
  std::u16string path(root);
  while (path.size() > 1 && path.back() == u'/') {
    path.pop_back();
  }
  bool onDrive = true;  // every component so far exists
  for (std::u16string_view part : SplitComponents(relative)) {
    std::u16string name;
    if (onDrive && part != u"." && part != u"..") {
      name = FindEntry(path, part);
    }
    if (name.empty()) {
      onDrive = false;
      name = std::u16string(part);
    }
    if (path.empty() || path.back() != u'/') {
      path.push_back(u'/');
    }
    path += name;
  }
  return path;
}

}  // namespace btd
