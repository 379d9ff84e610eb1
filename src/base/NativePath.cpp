#include "base/NativePath.h"

#include "base/ConvertUtf.h"

namespace btd {

std::string NativePath(std::u16string_view path) { return Utf16ToUtf8(path); }

std::filesystem::path FsPath(std::u16string_view path) { return std::filesystem::path(Utf16ToUtf8(path)); }

std::u16string WidePath(std::string_view nativePath) { return Utf8ToUtf16(nativePath); }

std::u16string WidePath(const std::string& nativePath) { return Utf8ToUtf16(nativePath); }

std::u16string WidePath(const std::filesystem::path& path) { return Utf8ToUtf16(path.native()); }

}  // namespace btd
