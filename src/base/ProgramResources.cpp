/*
 * Looks for a resource by joining its relative path to a list of root folders and taking the first
 * that exists as the wanted kind. The fallback folder is shared by the whole process behind a
 * mutex; the search takes a copy and then runs without the lock.
 */
#include "base/ProgramResources.h"

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/NativePath.h"

namespace btd {

namespace {

std::mutex gFallbackMutex;
std::u16string gFallbackFolder;

}  // namespace

void SetResourceFallbackFolder(std::u16string folder) {
  std::lock_guard<std::mutex> lock(gFallbackMutex);
  gFallbackFolder = std::move(folder);
}

std::u16string GetResourceFallbackFolder() {
  std::lock_guard<std::mutex> lock(gFallbackMutex);
  return gFallbackFolder;
}

std::u16string FindProgramResource(std::u16string_view programFolder, std::u16string_view relative, ResourceKind kind) {
  const std::filesystem::path tail = FsPath(relative);
  // Only a path below the resource folders: never one that climbs out of them.
  if (relative.empty() || tail.is_absolute()) {
    return std::u16string();
  }
  // Whole parts are compared, so "a..b" passes, while "a/../b" is refused although it would stay
  // inside.
  for (const auto& part : tail) {
    if (part == "..") {
      return std::u16string();
    }
  }
  std::vector<std::filesystem::path> roots;
  if (!programFolder.empty()) {
    const std::filesystem::path base = FsPath(programFolder);
    // The order is the priority. For a program in /opt/x/bin the last root is
    // /opt/x/share/brenko-trail-desk.
    roots = {base, base / "res", base / ".." / "share" / "brenko-trail-desk"};
  }
  const std::u16string fallback = GetResourceFallbackFolder();
  if (!fallback.empty()) {
    roots.push_back(FsPath(fallback));
  }
  for (const auto& root : roots) {
    const std::filesystem::path candidate = root / tail;
    // With an error code an unreadable candidate counts as not found instead of throwing.
    std::error_code ec;
    const bool found = kind == ResourceKind::kFolder ? std::filesystem::is_directory(candidate, ec)
                                                     : std::filesystem::is_regular_file(candidate, ec);
    if (found) {
      return WidePath(candidate.lexically_normal());
    }
  }
  return std::u16string();
}

}  // namespace btd
