/*
 * Converts paths between the program's UTF-16 and the system's UTF-8, and tells whether a path
 * survives that conversion unchanged. The exactness check first looks at the surrogates alone and
 * touches the disk only for paths that hold U+FFFD.
 */
#include "base/NativePath.h"

#include <sys/stat.h>

#include "base/ConvertUtf.h"

namespace btd {

std::string NativePath(std::u16string_view path) { return Utf16ToUtf8(path); }

std::filesystem::path FsPath(std::u16string_view path) { return std::filesystem::path(Utf16ToUtf8(path)); }

std::u16string WidePath(std::string_view nativePath) { return Utf8ToUtf16(nativePath); }

// Needed because a std::string converts equally well to a string_view and to a filesystem path;
// without it such a call would be ambiguous.
std::u16string WidePath(const std::string& nativePath) { return Utf8ToUtf16(nativePath); }

std::u16string WidePath(const std::filesystem::path& path) { return Utf8ToUtf16(path.native()); }

bool NativePathIsExact(std::u16string_view path) {
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  // Each part that holds U+FFFD must name an entry that is there, spelt with that character.
  for (size_t mark = path.find(u'\uFFFD'); mark != std::u16string_view::npos;) {
    const size_t end = path.find(u'/', mark);
    const std::u16string_view prefix = path.substr(0, end);
    struct stat st {};
    if (::lstat(NativePath(prefix).c_str(), &st) != 0) {
      return false;
    }
    mark = end == std::u16string_view::npos ? end : path.find(u'\uFFFD', end);
  }
  return true;
}

}  // namespace btd
