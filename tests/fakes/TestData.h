#pragma once
// The one look-up of the shared reference data for a test. Without the data the test is skipped,
// naming what is missing; no test checks for the data by itself. Every test that reaches the data
// also runs once with it hidden (ctest label "testdata"), so that one asserting the data is caught.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fakes/TestPaths.h"

namespace btd::testing {

// The path of the file of the reference data, or empty when it is absent: BTD_TEST_DATA's look-up,
// and by itself for a test that takes the file as one case among its own. Fails the running test
// when the build's list of the tests that reach the data does not hold it: its hidden-data copy
// would be missing.
std::string TestDataIfPresent(std::string_view relative);

// Whether a gtest name matches one filter pattern ('*' any run, '?' one character).
bool MatchesTestPattern(std::string_view name, std::string_view pattern);

}  // namespace btd::testing

// Declares `const std::string var`, the path of the reference file, or skips the test.
#define BTD_TEST_DATA(var, relative)                                   \
  const std::string var = ::btd::testing::TestDataIfPresent(relative); \
  if (var.empty()) {                                                   \
    GTEST_SKIP() << ::btd::testing::MissingTestData(relative);         \
  }                                                                    \
  (void)0
