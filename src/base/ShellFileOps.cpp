#include "base/ShellFileOps.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileFind.h"
#include "base/NativePath.h"
#include "platform/AtomicFile.h"
#include "platform/TreeRemoval.h"

namespace btd {

namespace fs = std::filesystem;

namespace {

thread_local uint32_t g_lastError = 0;

bool Fail(uint32_t code) {
  g_lastError = code;
  return false;
}

bool FailEc(const std::error_code& ec) { return Fail(ec ? static_cast<uint32_t>(ec.value()) : EIO); }

bool Succeed() {
  g_lastError = 0;
  return true;
}

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

struct Source {
  fs::path path;
  bool isDirectory;
};

// The entries a source names: every match of a mask, or the one path.
std::vector<Source> ExpandSources(const std::u16string& source) {
  std::vector<Source> out;
  std::u16string s = source;
  // "dir/" names the folder itself.
  while (s.size() > 1 && s.back() == u'/') {
    s.pop_back();
  }
  if (s.empty()) {
    return out;
  }
  size_t slash = s.rfind(u'/');
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : s.substr(0, slash + 1);
  for (const FileFindData& fd : FindMatching(s)) {
    out.push_back({FsPath(folder + fd.name), fd.IsDirectory()});
  }
  return out;
}

bool IsMaskSource(const std::u16string& source) {
  size_t slash = source.rfind(u'/');
  return HasWildcards(slash == std::u16string::npos ? source : source.substr(slash + 1));
}

bool IsDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) {
    return p.lexically_normal();
  }
  fs::path canon = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : canon;
}

std::string StripSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') {
    s.pop_back();
  }
  return s;
}

// a == b or a lies below b.
bool IsWithin(const fs::path& a, const fs::path& b) {
  std::string x = StripSlashes(a.lexically_normal().string());
  std::string y = StripSlashes(b.lexically_normal().string());
  if (x == y) {
    return true;
  }
  if (y == "/") {
    return !x.empty() && x[0] == '/';
  }
  return x.size() > y.size() && x.compare(0, y.size(), y) == 0 && x[y.size()] == '/';
}

std::vector<fs::path> HomeFolders() {
  std::vector<fs::path> homes;
  if (const char* h = std::getenv("HOME"); h && *h) {
    homes.push_back(Resolved(h));
  }
  if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    homes.push_back(Resolved(pw->pw_dir));
  }
  return homes;
}

bool ProtectedPath(const fs::path& p) {
  std::string lexical = StripSlashes(p.string());
  if (lexical.empty()) {
    return true;
  }
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec).lexically_normal();
  fs::path real = Resolved(p);
  for (const fs::path& candidate : {abs, real}) {
    if (StripSlashes(candidate.string()) == "/" || candidate.empty()) {
      return true;
    }
    for (const fs::path& home : HomeFolders()) {
      if (IsWithin(home, candidate)) {
        return true;
      }
    }
  }
  return false;
}

// The file's bytes go to a temporary sibling of the target that replaces it only when all of them
// are there: a copy that fails or is cut short leaves the target as it was.
bool CopyFileWhole(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    return Fail(static_cast<uint32_t>(errno));
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  AtomicFileWriter out(to.native());
  if (!out.Open()) {
    const int error = errno;
    ::close(in);
    return Fail(static_cast<uint32_t>(error));
  }
  std::vector<char> buffer(size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 || (n > 0 && !out.Write(buffer.data(), static_cast<size_t>(n)))) {
      const int error = errno;
      ::close(in);
      return Fail(static_cast<uint32_t>(error));
    }
    if (n == 0) {
      break;
    }
  }
  ::close(in);
  return out.Commit() ? true : Fail(static_cast<uint32_t>(errno));
}

bool CopyOne(const Source& src, const fs::path& target, bool recursive) {
  std::error_code ec;
  if (src.isDirectory) {
    if (!recursive) {
      return Fail(kFileOpOnlyFolders);
    }
    if (IsWithin(Resolved(target), Resolved(src.path))) {
      return Fail(EINVAL);  // a folder cannot be copied into itself
    }
    fs::copy(src.path, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    return ec ? FailEc(ec) : true;
  }
  if (Resolved(src.path) == Resolved(target)) {
    return Fail(EINVAL);
  }
  if (!target.parent_path().empty()) {
    fs::create_directories(target.parent_path(), ec);
  }
  return CopyFileWhole(src.path, target);
}

// Copies or moves the sources: into destination when it is a folder (or when a mask named several),
// else onto destination itself.
bool Transfer(const char16_t* source, const char16_t* destination, bool filesOnly, bool move) {
  std::u16string src = Text(source), dst = Text(destination);
  if (src.empty() || dst.empty()) {
    return Fail(EINVAL);
  }
  std::vector<Source> sources = ExpandSources(src);
  if (sources.empty()) {
    return Fail(ENOENT);
  }
  fs::path target = FsPath(dst);
  bool intoFolder = IsMaskSource(src) || IsDir(target);
  std::error_code ec;
  if (intoFolder && !IsDir(target)) {
    fs::create_directories(target, ec);
    if (ec) {
      return FailEc(ec);
    }
  }
  bool ok = true;
  uint32_t firstError = 0;
  for (const Source& s : sources) {
    if (filesOnly && s.isDirectory) {
      continue;
    }
    fs::path to = intoFolder ? target / s.path.filename() : target;
    bool done;
    if (move) {
      if (ProtectedPath(s.path)) {
        done = Fail(EPERM);
      } else if (s.isDirectory && IsWithin(Resolved(to), Resolved(s.path))) {
        done = Fail(EINVAL);
      } else {
        fs::rename(s.path, to, ec);
        if (ec && ec.value() == EXDEV) {
          ec.clear();
          done = CopyOne(s, to, true);
          if (done) {
            done = RemoveTree(s.path.native()) ? true : Fail(static_cast<uint32_t>(errno));
          }
        } else {
          done = ec ? FailEc(ec) : true;
        }
      }
    } else {
      done = CopyOne(s, to, !filesOnly);
    }
    if (!done && ok) {
      firstError = g_lastError;
      ok = false;
    }
  }
  return ok ? Succeed() : Fail(firstError);
}

}  // namespace

uint32_t GetFileOpLastError() { return g_lastError; }

bool IsProtectedFolder(const char16_t* path) { return ProtectedPath(FsPath(Text(path))); }

int MatchKind(const char16_t* pattern) {
  std::vector<FileFindData> found = FindMatching(Text(pattern));
  if (found.empty()) {
    return 0;
  }
  for (const FileFindData& fd : found) {
    if (!fd.IsDirectory()) {
      return 2;
    }
  }
  return 1;
}

bool CopyFiles(const char16_t* source, const char16_t* destination, bool silent) {
  if (MatchKind(source) == 1) {
    return Fail(kFileOpOnlyFolders);
  }
  return Transfer(source, destination, true, false);
}

bool DeleteFiles(const char16_t* path, bool silent) {
  int kind = MatchKind(path);
  if (kind == 1) {
    return Fail(kFileOpOnlyFolders);
  }
  if (kind == 0) {
    return Fail(ENOENT);
  }
  bool ok = true;
  for (const Source& s : ExpandSources(Text(path))) {
    if (s.isDirectory) {
      continue;
    }
    std::error_code ec;
    if (!fs::remove(s.path, ec) && ok) {
      FailEc(ec);
      ok = false;
    }
  }
  return ok ? Succeed() : false;
}

bool RenameFiles(const char16_t* source, const char16_t* destination, bool silent) {
  if (MatchKind(source) == 1) {
    return Fail(kFileOpOnlyFolders);
  }
  std::vector<Source> sources = ExpandSources(Text(source));
  std::u16string dst = Text(destination);
  if (sources.size() != 1 || sources[0].isDirectory || dst.empty()) {
    return Fail(sources.empty() ? ENOENT : EINVAL);
  }
  std::error_code ec;
  fs::rename(sources[0].path, FsPath(dst), ec);
  return ec ? FailEc(ec) : Succeed();
}

bool CopyTree(const char16_t* source, const char16_t* destination, bool silent) {
  return Transfer(source, destination, false, false);
}

bool DeleteTree(const char16_t* path, bool silent) {
  std::u16string p = Text(path);
  if (ProtectedPath(FsPath(p))) {
    return Fail(EPERM);
  }
  std::vector<Source> sources = ExpandSources(p);
  if (sources.empty()) {
    return Fail(ENOENT);
  }
  bool ok = true;
  for (const Source& s : sources) {
    if (ProtectedPath(s.path)) {
      ok = Fail(EPERM);
      continue;
    }
    // A symbolic link goes itself, never what it points to, wherever it stands in the tree.
    if (!RemoveTree(s.path.native())) {
      ok = Fail(static_cast<uint32_t>(errno));
    }
  }
  return ok ? Succeed() : false;
}

bool MoveTree(const char16_t* source, const char16_t* destination, bool silent) {
  if (ProtectedPath(FsPath(Text(source)))) {
    return Fail(EPERM);
  }
  return Transfer(source, destination, false, true);
}

int ChangeToParentDirectory(WideString* outPath) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) {
    return 0;
  }
  std::u16string current = WidePath(cwd);
  if (current == u"/" || DriveRootLetter(current.c_str())) {
    return 0;
  }
  size_t slash = current.rfind(u'/');
  if (slash == std::u16string::npos) {
    return 0;
  }
  std::u16string parent = current.substr(0, slash);
  if (outPath) {
    *outPath = WideString(parent);
  }
  if (parent.empty()) {
    return 0;  // the parent would be "/"
  }
  if (::chdir(NativePath(parent).c_str()) != 0) {
    return 0;
  }
  fs::path now = fs::current_path(ec);
  return (!ec && WidePath(now) == parent) ? 1 : 0;
}

char16_t DriveRootLetter(const char16_t* path) {
  std::u16string p = Text(path);
  if (p.size() != 2 && p.size() != 3) {
    return 0;
  }
  char16_t c = p[0];
  bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  if (!letter || p[1] != u':') {
    return 0;
  }
  if (p.size() == 3 && p[2] != u'/' && p[2] != u'\\') {
    return 0;
  }
  return c;
}

bool IsAncestorPath(const char16_t* folder, const char16_t* path) {
  std::u16string f = Text(folder), p = Text(path);
  if (p.empty() || f.size() >= p.size() - 1) {
    return false;
  }
  return p.compare(0, f.size(), f) == 0 && p[f.size()] == u'/';
}

bool IsSameOrBelowFolder(const char16_t* path, const char16_t* folder) {
  const std::u16string p = Text(path), f = Text(folder);
  if (p.empty() || f.empty()) {
    return false;
  }
  return IsWithin(Resolved(FsPath(p)), Resolved(FsPath(f)));
}

bool SetAttributes(const char16_t* path, uint32_t attributes) {
  std::u16string p = Text(path);
  struct stat st;
  if (p.empty() || ::stat(NativePath(p).c_str(), &st) != 0) {
    return Fail(ENOENT);
  }
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kFileAttributeReadOnly) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return ::chmod(NativePath(p).c_str(), mode) == 0 ? Succeed() : Fail(static_cast<uint32_t>(errno));
}

uint32_t GetAttributes(const char16_t* path) { return QueryAttributes(Text(path)); }

}  // namespace btd
