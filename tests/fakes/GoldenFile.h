#pragma once
// Whole-file comparison of a writer's output with a reference ("golden") file kept in the source tree.
// A mismatch fails with a line diff of the two. To accept a deliberate change of output, run the
// tests with BTD_UPDATE_GOLDEN=1: each compared reference is rewritten from the output (never under
// CI=true, where it fails instead), and the change is reviewed with `git diff` before committing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace btd::testing {

namespace golden_detail {

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// A line as the diff shows it: control bytes and the line ends spelt out.
inline std::string Shown(const std::string& line) {
  std::string out;
  for (unsigned char c : line) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A unified-style diff ("-" expected, "+" actual, " " common) from the longest common subsequence
// of the lines between the common head and tail, with three lines of context.
inline std::string LineDiff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> a = SplitLines(expected), b = SplitLines(actual);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) {
    ++head;
  }
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<std::string> body;
  if (n * m <= 4000000) {
    std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        body.push_back("  " + Shown(a[head + i++]));
        ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        body.push_back("- " + Shown(a[head + i++]));
      } else {
        body.push_back("+ " + Shown(b[head + j++]));
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      body.push_back("- " + Shown(a[head + i]));
    }
    for (size_t j = 0; j < m; ++j) {
      body.push_back("+ " + Shown(b[head + j]));
    }
  }
  std::ostringstream out;
  out << "@@ expected line " << head + 1 << ", actual line " << head + 1 << " @@\n";
  for (size_t k = head >= 3 ? head - 3 : 0; k < head; ++k) {
    out << "  " << Shown(a[k]) << "\n";
  }
  constexpr size_t kMaxShown = 200;
  for (size_t k = 0; k < body.size() && k < kMaxShown; ++k) {
    out << body[k] << "\n";
  }
  if (body.size() > kMaxShown) {
    out << "... " << body.size() - kMaxShown << " more diff lines\n";
  }
  for (size_t k = a.size() - tail; k < a.size() && k < a.size() - tail + 3; ++k) {
    out << "  " << Shown(a[k]) << "\n";
  }
  return out.str();
}

inline bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' && std::string(v) != "0" && std::string(v) != "false";
}

}  // namespace golden_detail

// Success when the bytes equal the reference file; with BTD_UPDATE_GOLDEN=1 (not under CI) the
// reference is written from them first.
inline ::testing::AssertionResult MatchesGoldenFile(const std::string& actual, const std::string& goldenPath) {
  namespace fs = std::filesystem;
  if (golden_detail::EnvSet("BTD_UPDATE_GOLDEN")) {
    if (golden_detail::EnvSet("CI")) {
      return ::testing::AssertionFailure() << "BTD_UPDATE_GOLDEN is refused under CI: " << goldenPath;
    }
    std::error_code ec;
    fs::create_directories(fs::path(goldenPath).parent_path(), ec);
    std::ofstream out(goldenPath, std::ios::binary | std::ios::trunc);
    out << actual;
    if (!out.flush()) {
      return ::testing::AssertionFailure() << "cannot write " << goldenPath;
    }
  }
  std::ifstream in(goldenPath, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure() << "no reference file " << goldenPath
                                         << " (run with BTD_UPDATE_GOLDEN=1 to make it)";
  }
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (expected == actual) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "output differs from " << goldenPath << " (" << expected.size()
                                       << " bytes expected, " << actual.size() << " written; BTD_UPDATE_GOLDEN=1 "
                                       << "accepts the new output)\n"
                                       << golden_detail::LineDiff(expected, actual);
}

}  // namespace btd::testing
