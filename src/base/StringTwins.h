#pragma once
// The rules the narrow and the wide string share, written once for both character widths.
#include <string>
#include <string_view>
#include <vector>

namespace btd::twins {

// The character at index, clamped to the text; 0 for an empty text.
template <class Ch>
Ch ClampedAt(const std::basic_string<Ch>& s, int index) {
  if (s.empty()) {
    return 0;
  }
  if (index < 0) {
    index = 0;
  }
  if (index >= static_cast<int>(s.size())) {
    index = static_cast<int>(s.size()) - 1;
  }
  return s[static_cast<size_t>(index)];
}

// First occurrence at or after start (negative means 0); -1 when absent, for an empty pattern or text,
// or when start is at or past the end.
template <class Ch>
int FindFrom(const std::basic_string<Ch>& s, const Ch* text, int start) {
  if (!text || !*text || s.empty()) {
    return -1;
  }
  if (start < 0) {
    start = 0;
  }
  if (start >= static_cast<int>(s.size())) {
    return -1;
  }
  size_t p = s.find(text, static_cast<size_t>(start));
  return p == std::basic_string<Ch>::npos ? -1 : static_cast<int>(p);
}

// Start beyond the length gives ""; a negative start becomes 0; a count below 1 or past the end takes the rest.
template <class Ch>
std::basic_string_view<Ch> Mid(const std::basic_string<Ch>& s, int start, int count) {
  const int length = static_cast<int>(s.size());
  if (start > length) {
    return {};
  }
  if (start < 0) {
    start = 0;
  }
  if (count < 1 || start + count > length) {
    count = length - start;
  }
  return std::basic_string_view<Ch>(s).substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

// Pieces between runs of delimiters, at most maxPieces of them.
template <class Piece, class Ch, class IsDelimiter>
int SplitAny(const std::basic_string<Ch>& s, std::vector<Piece>& out, IsDelimiter isDelimiter, int maxPieces) {
  out.clear();
  size_t i = 0, n = s.size();
  while (i < n && isDelimiter(s[i])) {
    ++i;
  }
  while (i < n && static_cast<int>(out.size()) < maxPieces) {
    size_t start = i;
    while (i < n && !isDelimiter(s[i])) {
      ++i;
    }
    out.emplace_back(std::basic_string_view<Ch>(s).substr(start, i - start));
    while (i < n && isDelimiter(s[i])) {
      ++i;
    }
  }
  return static_cast<int>(out.size());
}

}  // namespace btd::twins
