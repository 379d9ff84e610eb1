#pragma once
// Where the tests find the source tree, the shared test data and the programs they start. The
// folders are compiled into one small file (fakes/paths/TestPaths.cpp), not into every test file, so
// that a clone in another folder takes the other test files from the compiler cache.
#include <string>
#include <string_view>

namespace btd::testing {

// The folder itself when relative is empty, else the folder, "/" and relative.
std::string SourcePath(std::string_view relative = {});      // the project's root
std::string TestSourcePath(std::string_view relative = {});  // its tests/ folder

// The shared reference data (real dumps, NMEA, schemas, a photo with gpsbabel's decodings): the
// folder BTD_TESTDATA_DIR names when it is set, else ../shared/testdata beside the clone. A clone on
// its own has none. Tests reach it only through BTD_TEST_DATA (fakes/TestData.h), which skips them
// when it is absent.
std::string TestDataFolder();
// The file of the reference data, or empty when the folder or the file is not there.
std::string FindTestData(std::string_view relative);
// Why a test that needs that file is skipped: what is missing, where it was looked for, and where
// the data come from.
std::string MissingTestData(std::string_view relative);

// The list of the tests that reach the reference data, as gtest filter patterns a line, written by
// the build; they run once more with the data hidden.
std::string TestDataUsersListPath();

// The programs the tests start.
std::string ProgramPath();
std::string DialogRunnerPath();
std::string EmulatedLoggerRunnerPath();

}  // namespace btd::testing
