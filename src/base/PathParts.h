#pragma once
// Path strings and NULL-safe file-system wrappers. Paths are WideStrings with '/' as the separator.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/WideString.h"

namespace btd {

constexpr char16_t kPathSeparator = u'/';

// Each works on the path in place and returns its text.
const char16_t* PathAppendFolder(WideString& path, const char16_t* folder);  // folder + '/'
// Appends file, then extension when given; with checkExtension an extension the path already ends
// with is not appended again.
const char16_t* PathAppendFile(WideString& path, const char16_t* file, const char16_t* extension, bool checkExtension);
// flag 0 makes sure of one trailing '/', flag 1 removes one; other flags and empty paths are untouched.
const char16_t* PathSetTrailingSlash(WideString& path, int flag);
bool PathIsDirectory(const char16_t* path);
bool PathIsFile(const char16_t* path);

// One level only; an existing folder is a failure.
bool CreateFolder(const char16_t* path);
bool RemoveFolder(const char16_t* path);  // an empty folder
bool DeleteFileWrap(const char16_t* path);
// mode as for fopen ("rt", "wb", "rb"); 't' is accepted and means nothing here.
FILE* OpenFileW(const char16_t* path, const char16_t* mode);
void CloseFile(FILE* file);
int FileGetWChar(FILE* file);  // one UTF-16LE code unit, -1 at the end
int FileGetChar(FILE* file);

// A path split at a separator. Text results share one per-thread buffer of 512 units, valid until the
// next call; they are NULL rather than longer.
class PathParts {
 public:
  PathParts(const char16_t* path, char16_t separator);
  ~PathParts() = default;
  PathParts(const PathParts&) = delete;
  PathParts& operator=(const PathParts&) = delete;

  bool IsDirectory() const;
  bool IsFile() const;
  uint64_t FileSize() const;
  // Index just after the last separator (0 without one); with mustBeFile -1 unless an existing file.
  int NameOffset(bool mustBeFile) const;
  // withoutExtension cuts at the first '.' unless that is the first character.
  const char16_t* FileName(bool withoutExtension) const;
  const char16_t* ParentPath(bool mustBeFile) const;

  bool IsNull() const { return null_; }
  char16_t Separator() const { return separator_; }
  const std::u16string& Path() const { return path_; }

  static constexpr int kBufferSize = 512;

 private:
  char16_t separator_;
  bool null_;
  std::u16string path_;
};

}  // namespace btd
