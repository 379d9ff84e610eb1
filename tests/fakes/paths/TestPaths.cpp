#include "fakes/TestPaths.h"

namespace btd::testing {
namespace {

std::string Under(const char* folder, std::string_view relative) {
  std::string path = folder;
  if (!relative.empty()) {
    path += '/';
    path += relative;
  }
  return path;
}

}  // namespace

std::string SourcePath(std::string_view relative) { return Under(BTD_SOURCE_DIR, relative); }
std::string TestSourcePath(std::string_view relative) { return Under(BTD_TEST_SOURCE_DIR, relative); }
std::string TestDataPath(std::string_view relative) { return Under(BTD_TESTDATA_DIR, relative); }

std::string ProgramPath() { return BTD_PROGRAM_PATH; }
std::string DialogRunnerPath() { return BTD_DIALOG_RUNNER_PATH; }
std::string EmulatedLoggerRunnerPath() { return BTD_RUNNER_PATH; }

}  // namespace btd::testing
