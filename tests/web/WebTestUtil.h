#pragma once
// Small readers of the page's texts for the web tests.
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "base/ConvertUtf.h"

namespace btd::testing {

inline std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

// The "[lat,lon]" pairs of a text such as "[1.0,2.0],[3.0,4.0]" (brackets around the whole allowed).
inline std::vector<std::pair<double, double>> ParsePairs(const std::string& text) {
  std::vector<std::pair<double, double>> out;
  size_t pos = 0;
  while ((pos = text.find('[', pos)) != std::string::npos) {
    if (pos + 1 < text.size() && text[pos + 1] == '[') {
      ++pos;
      continue;
    }
    const size_t comma = text.find(',', pos);
    const size_t close = text.find(']', pos);
    if (comma == std::string::npos || close == std::string::npos || comma > close) {
      break;
    }
    double a = 0;
    double b = 0;
    std::from_chars(text.data() + pos + 1, text.data() + comma, a);
    std::from_chars(text.data() + comma + 1, text.data() + close, b);
    out.emplace_back(a, b);
    pos = close;
  }
  return out;
}

// The text of every inline script block of a page (blocks with a src= are left out), one after the
// other; empty when a block is not closed.
inline std::string InlineScripts(const std::string& page) {
  std::string script;
  for (size_t pos = 0; (pos = page.find("<script", pos)) != std::string::npos;) {
    const size_t tagEnd = page.find('>', pos);
    const size_t end = tagEnd == std::string::npos ? tagEnd : page.find("</script>", tagEnd);
    if (end == std::string::npos) {
      return std::string();
    }
    if (page.substr(pos, tagEnd - pos).find("src=") == std::string::npos) {
      script += page.substr(tagEnd + 1, end - tagEnd - 1) + "\n";
    }
    pos = end;
  }
  return script;
}

}  // namespace btd::testing
