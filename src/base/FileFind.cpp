/*
 * Lists folder entries that fit a mask and describes them with Windows-style attribute bits
 * derived from stat. FindMatching splits its pattern at the last '/', then either looks up one
 * entry or walks the folder, filtering with MatchFileMask and sorting with CompareNamesNoCase.
 * Matching, ordering and equality share one letter folding, FoldUpper, so a change there affects
 * all three. Nothing is cached between calls; each one asks the file system again.
 */
#include "base/FileFind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/NativePath.h"

namespace btd {

namespace {

char16_t FoldUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') {
    return static_cast<char16_t>(c - 32);
  }
  // 0xF7 is the division sign; 32 below it stands the multiplication sign, not its capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    return static_cast<char16_t>(c - 32);
  }
  // The capital of this letter lies outside Latin-1, so subtracting 32 would give the wrong
  // character.
  if (c == 0xFF) {
    return 0x178;
  }
  return c;
}

uint32_t AttributesFromStat(const struct stat& st, std::u16string_view name) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kFileAttributeDirectory;
  }
  // Only the owner's write bit counts, whoever runs the program.
  if ((st.st_mode & S_IWUSR) == 0) {
    a |= kFileAttributeReadOnly;
  }
  if (!name.empty() && name[0] == u'.') {
    a |= kFileAttributeHidden;
  }
  // The normal bit stands alone: it is given only when no other bit applies.
  return a == 0 ? kFileAttributeNormal : a;
}

std::u16string_view NamePart(std::u16string_view path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool StatEntry(const std::string& native, struct stat* st) {
  if (::stat(native.c_str(), st) == 0) {
    return true;
  }
  // A dangling symbolic link is still an entry of its folder.
  return ::lstat(native.c_str(), st) == 0;
}

}  // namespace

bool HasWildcards(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

bool MatchFileMask(std::u16string_view name, std::u16string_view mask) {
  // Without this shortcut "*.*" would demand a dot and miss a name such as "README".
  if (mask == u"*.*" || mask == u"*") {
    return true;
  }
  // Iterative glob with one backtrack point for the last '*'.
  size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == u'?' || FoldUpper(mask[m]) == FoldUpper(name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::u16string_view::npos) {
      // On a mismatch the last '*' swallows one more character and matching restarts behind it.
      // For "a.b.bin" against "*.bin", ".b" matches at first, then '.' fails against 'i'; the
      // retries move on until the final ".bin" fits.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left at the end of the mask match the empty run.
  while (m < mask.size() && mask[m] == u'*') {
    ++m;
  }
  return m == mask.size();
}

int CompareNamesNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldUpper(a[i]), y = FoldUpper(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  // Names equal but for case still get a fixed order, so sorted listings don't vary between runs.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualNamesNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldUpper(a[i]) != FoldUpper(b[i])) {
      return false;
    }
  }
  return true;
}

uint32_t QueryAttributes(std::u16string_view path, uint64_t* size) {
  struct stat st;
  if (path.empty() || !StatEntry(NativePath(path), &st)) {
    return kInvalidFileAttributes;
  }
  if (size) {
    *size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  }
  return AttributesFromStat(st, NamePart(path));
}

std::vector<FileFindData> FindMatching(std::u16string_view pattern) {
  std::vector<FileFindData> out;
  size_t slash = pattern.rfind(u'/');
  std::u16string folder =
      slash == std::u16string_view::npos ? std::u16string() : std::u16string(pattern.substr(0, slash + 1));
  std::u16string_view mask = slash == std::u16string_view::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty() || mask == u"." || mask == u"..") {
    return out;
  }
  // A plain name is looked up directly, and the result carries the spelling asked for, not one
  // read from the folder.
  if (!HasWildcards(mask)) {
    FileFindData fd;
    fd.attributes = QueryAttributes(pattern, &fd.size);
    if (fd.attributes != kInvalidFileAttributes) {
      fd.name = std::u16string(mask);
      out.push_back(std::move(fd));
    }
    return out;
  }
  std::error_code ec;
  std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : FsPath(folder);
  std::filesystem::directory_iterator it(dir, ec), end;
  // An error, such as a missing folder, ends the walk without throwing; entries gathered so far
  // are still returned.
  for (; !ec && it != end; it.increment(ec)) {
    std::u16string name = WidePath(it->path().filename());
    if (!MatchFileMask(name, mask)) {
      continue;
    }
    struct stat st;
    // An entry can vanish between being listed and being queried; it is then left out.
    if (!StatEntry(it->path().native(), &st)) {
      continue;
    }
    FileFindData fd;
    fd.name = std::move(name);
    fd.attributes = AttributesFromStat(st, fd.name);
    fd.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out.push_back(std::move(fd));
  }
  std::sort(out.begin(), out.end(),
            [](const FileFindData& a, const FileFindData& b) { return CompareNamesNoCase(a.name, b.name) < 0; });
  return out;
}

}  // namespace btd
