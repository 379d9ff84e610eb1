#pragma once
// Folder enumeration with Windows-style masks. Masks match case-insensitively ("*.bin" finds "X.BIN")
// and results come sorted by name, case-insensitively, so nothing depends on the directory's order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace btd {

constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeHidden = 0x02;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

struct FileFindData {
  std::u16string name;
  uint32_t attributes = kInvalidFileAttributes;
  uint64_t size = 0;
  bool IsDirectory() const { return (attributes & kFileAttributeDirectory) != 0; }
};

// '*' matches any run, '?' one character; "*.*" matches every name.
bool MatchFileMask(std::u16string_view name, std::u16string_view mask);
bool HasWildcards(std::u16string_view text);
// Case-insensitive order (ASCII and Latin-1 letters fold), ties broken by code units.
int CompareNamesNoCase(std::u16string_view a, std::u16string_view b);
bool EqualNamesNoCase(std::u16string_view a, std::u16string_view b);

// What FindFirstFile/FindNextFile give for a pattern: the folder part up to the last '/', the mask
// after it. A pattern without wildcards names one entry. "." and ".." are never listed.
std::vector<FileFindData> FindMatching(std::u16string_view pattern);
// The attributes of one path (following a symbolic link), kInvalidFileAttributes when missing.
uint32_t QueryAttributes(std::u16string_view path, uint64_t* size = nullptr);

}  // namespace btd
