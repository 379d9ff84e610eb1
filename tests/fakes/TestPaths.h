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
std::string TestDataPath(std::string_view relative = {});    // the shared test data

// The programs the tests start.
std::string ProgramPath();
std::string DialogRunnerPath();
std::string EmulatedLoggerRunnerPath();

}  // namespace btd::testing
