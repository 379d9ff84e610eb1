#pragma once
// A serial logger for the window tests: the pseudo-terminal emulator listed as COM7 with a CP210x
// friendly name, so that the device jobs find it by their port scan; the real progress windows
// (on a fake clock), model select and message boxes through a scripted prompter; English texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "device/port/ComPortMap.h"
#include "device/progress/CommandUi.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeProgressClock.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiText.h"
#include "ui/common/UiStrings.h"
#include "ui/main/QtCommandUi.h"
#include "ui/progress/ProgressWindow.h"

namespace btd::testing {

class EmulatedSerialFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    previousLoader_ = SetUiTextLoader([](unsigned id) { return LoadUiString(id); });
    previousUi_ = SetCommandUi(&ui_);
    SetSysfsRoot("/nonexistent-sysfs");
    PlugIn();
  }
  void TearDown() override {
    Unplug();
    SetSysfsRoot("");
    SetCommandUi(previousUi_);
    SetUiTextLoader(previousLoader_);
    UiResourceManager::Get().Clear();
    clock.Advance(5000);
    ProgressWindow::Poll();
    EXPECT_EQ(0, ProgressWindow::LiveCount());
  }

  // The logger appears in, or leaves, the port list.
  void PlugIn() {
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge (COM7)").c_str(),
           1);
  }
  void Unplug() { unsetenv(kExtraSerialPortsEnv); }

  // A logger of that family and model name answers on the port.
  EmulatedLogger& Logger(int family, const std::string& name) {
    logger = std::make_unique<EmulatedLogger>(emu, family, name);
    return *logger;
  }

  // What the host sent from the given index on.
  std::vector<std::string> SentSince(size_t from) const {
    std::vector<std::string> bodies = emu.ReceivedBodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(std::min(from, bodies.size())));
    return bodies;
  }
  size_t SentCount() const { return emu.ReceivedBodies().size(); }

  TempSettingsRoot settings;
  FakeProgressClock clock;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<EmulatedLogger> logger;
  LoggerEmulator emu;

 private:
  QtCommandUi ui_;
  CommandUi* previousUi_ = nullptr;
  UiTextLoader previousLoader_;
};

}  // namespace btd::testing
