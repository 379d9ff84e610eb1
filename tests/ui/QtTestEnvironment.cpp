// One QApplication for the whole UI test program, offscreen unless told otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include "ui/common/WaitCursor.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
