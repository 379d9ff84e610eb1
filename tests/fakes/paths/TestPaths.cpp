/*
 * Turns folders and program paths fixed at compile time into the paths the tests use. Only the
 * reference data's folder can change at run time, through an environment variable. FindTestData
 * and MissingTestData both resolve it through TestDataFolder, so the skip message names the place
 * that was searched.
 */
#include "fakes/TestPaths.h"

#include <sys/stat.h>

#include <cstdlib>

namespace btd::testing {
namespace {

// The separator is added only before a non-empty relative part: "/src" with "a.txt" gives
// "/src/a.txt", with nothing it stays "/src".
std::string Under(std::string folder, std::string_view relative) {
  if (!relative.empty()) {
    folder += '/';
    folder += relative;
  }
  return folder;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string SourcePath(std::string_view relative) { return Under(BTD_SOURCE_DIR, relative); }
std::string TestSourcePath(std::string_view relative) { return Under(BTD_TEST_SOURCE_DIR, relative); }

std::string TestDataFolder() {
  // Read at each look-up: a test of the look-up itself names another folder for a while.
  const char* named = std::getenv("BTD_TESTDATA_DIR");
  // A variable set to empty text counts as unset.
  return named != nullptr && *named != '\0' ? std::string(named) : std::string(BTD_TESTDATA_DIR);
}

std::string FindTestData(std::string_view relative) {
  std::string path = Under(TestDataFolder(), relative);
  // A folder, or an empty relative path, gives the empty result too: only a regular file counts.
  return IsRegularFile(path) ? path : std::string();
}

std::string MissingTestData(std::string_view relative) {
  const std::string folder = TestDataFolder();
  struct stat st {};
  const bool haveFolder = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::string why = haveFolder ? "reference file " + Under(folder, relative) + " is missing"
                               : "no reference data: " + folder + " does not exist";
  return why +
         " (gpsbabel's public test files and the GPX schemas; README.md says which and where they go, "
         "BTD_TESTDATA_DIR names another folder)";
}

std::string TestDataUsersListPath() { return BTD_TESTDATA_USERS_LIST; }

std::string ProgramPath() { return BTD_PROGRAM_PATH; }
std::string DialogRunnerPath() { return BTD_DIALOG_RUNNER_PATH; }
std::string EmulatedLoggerRunnerPath() { return BTD_RUNNER_PATH; }

}  // namespace btd::testing
