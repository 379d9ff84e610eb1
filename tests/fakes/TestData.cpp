/*
 * Looks up the reference data for a test and fails that test when no pattern of the build's list
 * fits its name. TestDataIfPresent checks the list first, then finds the file; the check joins
 * suite and test name and tries the patterns through MatchesTestPattern. With no running test or
 * an empty list it passes silently.
 */
#include "fakes/TestData.h"

#include <fstream>
#include <vector>

namespace btd::testing {
namespace {

// The patterns of the build's list; empty when there is none (a program outside the suite).
const std::vector<std::string>& TestDataUsers() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> out;
    std::ifstream in(TestDataUsersListPath());
    for (std::string line; std::getline(in, line);) {
      const size_t space = line.find(' ');  // "<layer> <pattern>"
      if (space != std::string::npos && space + 1 < line.size()) {
        out.push_back(line.substr(space + 1));
      }
    }
    return out;
  }();
  return patterns;
}

void ExpectListed() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::vector<std::string>& patterns = TestDataUsers();
  if (test == nullptr || patterns.empty()) {
    return;
  }
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (const std::string& pattern : patterns) {
    if (MatchesTestPattern(name, pattern)) {
      return;
    }
  }
  ADD_FAILURE() << name << " reaches the reference data but is not in " << TestDataUsersListPath()
                << ", so it never runs without the data: scripts/list-testdata-tests does not see how it "
                   "reaches it";
}

}  // namespace

bool MatchesTestPattern(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // Back to the last star, which now takes one character more. For "A.bc" against "A*c" it
      // takes nothing, then ".", then ".b", after which "c" matches and both ends are reached.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::string TestDataIfPresent(std::string_view relative) {
  // Comes before the look-up, so an unlisted test fails even where the data are absent. The
  // failure is non-fatal: the path is still returned.
  ExpectListed();
  return FindTestData(relative);
}

}  // namespace btd::testing
