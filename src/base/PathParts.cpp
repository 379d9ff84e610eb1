/*
 * Builds paths inside a WideString, asks the file system about them and opens, makes or removes
 * what they name. Paths stay UTF-16 until the system call, where NativePath turns them into bytes.
 * PathParts keeps its own copy of a path and looks at the disk anew on each question, so two
 * answers can differ if the disk changes in between. Its text results pass through ToShared into
 * one buffer per thread, so a caller copies one before asking for the next.
 */
#include "base/PathParts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/NativePath.h"
#include "platform/NamedFile.h"

namespace btd {

namespace {

size_t TextLength(const char16_t* s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

// Follows links, so a link to a folder counts as a folder and a dangling link as missing.
bool StatPath(const std::u16string& path, struct stat* st) {
  if (path.empty()) {
    return false;
  }
  return ::stat(NativePath(path).c_str(), st) == 0;
}

char16_t* SharedBuffer() {
  thread_local char16_t buffer[PathParts::kBufferSize];
  return buffer;
}

// Holds at most 511 units plus the terminator. The source must not lie in the buffer itself;
// PathParts meets this by reading from path_, so an earlier result can be given to a new
// PathParts.
const char16_t* ToShared(std::u16string_view text) {
  if (text.size() >= static_cast<size_t>(PathParts::kBufferSize)) {
    return nullptr;
  }
  char16_t* buffer = SharedBuffer();
  std::char_traits<char16_t>::copy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return buffer;
}

}  // namespace

// Nothing is put between path and folder, so path should already end in '/': "a/" and "b" give
// "a/b/". A null folder adds just the separator.
const char16_t* PathAppendFolder(WideString& path, const char16_t* folder) {
  if (folder) {
    path.AppendText(folder);
  }
  path.AppendChar(kPathSeparator);
  return path.GetBuffer();
}

const char16_t* PathAppendFile(WideString& path, const char16_t* file, const char16_t* extension, bool checkExtension) {
  if (file) {
    path.AppendText(file);
  }
  if (extension && *extension) {
    std::u16string_view ext(extension);
    const std::u16string& s = path.str();
    // The comparison is case-sensitive, so "x.DB" still gets ".db". The strict size test means a
    // path that is nothing but the extension gets it again.
    bool already = checkExtension && ext.size() < s.size() && s.compare(s.size() - ext.size(), ext.size(), ext) == 0;
    if (!already) {
      path.AppendText(extension);
    }
  }
  return path.GetBuffer();
}

// Flag 1 takes off a single separator: "a//" becomes "a/", and "/" becomes empty.
const char16_t* PathSetTrailingSlash(WideString& path, int flag) {
  std::u16string& s = path.str();
  if (s.empty()) {
    return path.GetBuffer();
  }
  if (flag == 0) {
    if (s.back() != kPathSeparator) {
      s.push_back(kPathSeparator);
    }
  } else if (flag == 1) {
    if (s.back() == kPathSeparator) {
      s.pop_back();
    }
  }
  return path.GetBuffer();
}

// Null becomes an empty path, which StatPath refuses, so the answer is false.
bool PathIsDirectory(const char16_t* path) { return PathParts(path, kPathSeparator).IsDirectory(); }

bool PathIsFile(const char16_t* path) { return PathParts(path, kPathSeparator).IsFile(); }

bool CreateFolder(const char16_t* path) {
  if (TextLength(path) == 0) {
    return false;
  }
  // The process umask takes its bits off 0777.
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool RemoveFolder(const char16_t* path) {
  if (TextLength(path) == 0) {
    return false;
  }
  return ::rmdir(NativePath(path).c_str()) == 0;
}

bool DeleteFileWrap(const char16_t* path) {
  if (TextLength(path) == 0) {
    return false;
  }
  struct stat st;
  std::string native = NativePath(path);
  // Deleting a file never takes a folder: a plain folder is refused, a link to one is unlinked.
  if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

FILE* OpenFileW(const char16_t* path, const char16_t* mode) {
  if (TextLength(path) == 0 || TextLength(mode) == 0) {
    return nullptr;
  }
  // 't' is left out because it is no standard fopen mode letter. This runs before the read test
  // below, so "rt" becomes "r" and takes the regular-file route, while "r+" goes to fopen.
  std::string m;
  for (const char16_t* p = mode; *p; ++p) {
    if (*p == u't') {
      continue;
    }
    if (*p > 0x7F) {
      return nullptr;
    }
    m.push_back(static_cast<char>(*p));
  }
  // A file only read may be any name a user gave: it is read only when it is a regular file.
  if (m == "r" || m == "rb") {
    return OpenNamedFile(NativePath(path));
  }
  return std::fopen(NativePath(path).c_str(), m.c_str());
}

void CloseFile(FILE* file) {
  if (file) {
    std::fclose(file);
  }
}

// The low byte comes first, so 41 00 gives 0x41. A lone last byte counts as the end. Results reach
// 0xFFFF at most, so -1 cannot be mistaken for a unit, and a byte order mark is returned like any
// other.
int FileGetWChar(FILE* file) {
  if (!file) {
    return -1;
  }
  int lo = std::fgetc(file);
  if (lo == EOF) {
    return -1;
  }
  int hi = std::fgetc(file);
  if (hi == EOF) {
    return -1;
  }
  return lo | (hi << 8);
}

int FileGetChar(FILE* file) { return file ? std::fgetc(file) : EOF; }

// null_ keeps the difference between a null and an empty path, which path_ alone would lose.
PathParts::PathParts(const char16_t* path, char16_t separator)
    : separator_(separator), null_(path == nullptr), path_(path ? path : u"") {}

bool PathParts::IsDirectory() const {
  struct stat st;
  return StatPath(path_, &st) && S_ISDIR(st.st_mode);
}

// Whatever exists and is not a folder passes, devices and pipes included.
bool PathParts::IsFile() const {
  struct stat st;
  return StatPath(path_, &st) && !S_ISDIR(st.st_mode);
}

// 0 also stands for a missing path or a folder, so it does not prove an empty file.
uint64_t PathParts::FileSize() const {
  struct stat st;
  if (!StatPath(path_, &st) || S_ISDIR(st.st_mode)) {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

// "/a/b.txt" has its last separator at 2 and gives 3. A path ending in the separator gives its own
// length, so its name is empty.
int PathParts::NameOffset(bool mustBeFile) const {
  if (mustBeFile && !IsFile()) {
    return -1;
  }
  size_t pos = path_.rfind(separator_);
  return pos == std::u16string::npos ? 0 : static_cast<int>(pos + 1);
}

// "trail.tar.gz" is cut to "trail", and ".profile" stays whole. Null means an empty path or a name
// too long for the buffer.
const char16_t* PathParts::FileName(bool withoutExtension) const {
  if (path_.empty()) {
    return nullptr;
  }
  std::u16string_view name(path_);
  name.remove_prefix(static_cast<size_t>(NameOffset(false)));
  if (withoutExtension) {
    size_t dot = name.find(u'.');
    if (dot != std::u16string_view::npos && dot != 0) {
      name = name.substr(0, dot);
    }
  }
  return ToShared(name);
}

// The separator stays on: "/a/b" gives "/a/". Both -1 and 0 end in empty text, so a failed file
// test looks the same as a bare name.
const char16_t* PathParts::ParentPath(bool mustBeFile) const {
  int n = NameOffset(mustBeFile);
  if (n <= 0) {
    return ToShared(u"");
  }
  return ToShared(std::u16string_view(path_).substr(0, static_cast<size_t>(n)));
}

}  // namespace btd
