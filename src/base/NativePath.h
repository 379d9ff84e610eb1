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

}  // namespace btd
