#pragma once
// Paths are UTF-16 inside the program and UTF-8 bytes at the system call.
#include <filesystem>
#include <string>
#include <string_view>

namespace btd {

std::string NativePath(std::u16string_view path);
std::filesystem::path FsPath(std::u16string_view path);
std::u16string WidePath(std::string_view nativePath);
std::u16string WidePath(const std::string& nativePath);
std::u16string WidePath(const std::filesystem::path& path);

// Whether the path reaches the system as its characters say. False for an unpaired surrogate half,
// and for U+FFFD, the mark a decoder leaves for bytes it could not read (a file dialog lists a
// Latin-1 name that way), in a part of the path that does not stand on the disk as those characters:
// its bytes would make another name.
bool NativePathIsExact(std::u16string_view path);

}  // namespace btd
