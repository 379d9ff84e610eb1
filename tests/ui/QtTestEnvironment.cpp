// One QApplication for the whole UI test program, offscreen on a 1366x768 laptop screen unless told
// otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

#include "fakes/TestPaths.h"
#include "ui/common/WaitCursor.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen") {
      setenv("QT_QPA_PLATFORM",
             ("offscreen:configfile=" + btd::testing::TestSourcePath("ui/fixtures/screen-1366x768.json")).c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);  // kept to the end of the process
    btd::InstallQtWaitCursor();           // as the application does at start
  }

 private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
