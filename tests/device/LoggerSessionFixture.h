#pragma once
// A logger link attached to an emulated logger over a pseudo-terminal at COM7.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/link/LoggerSession.h"
#include "device/link/LoggerSession2.h"
#include "device/records/DeviceModelRow.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/EmulatorComPort.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/TempSettingsRoot.h"

namespace btd::testing {

// Flash content that no two chunks share: a byte pattern from a small generator.
inline std::vector<uint8_t> PatternImage(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 12345u;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

class LoggerSessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    comPort = std::make_unique<EmulatorComPort>(emu.SlavePath());
  }
  void TearDown() override {
    session.reset();
    comPort.reset();
  }
  std::unique_ptr<CSerialPort> OpenPort() { return EmulatorComPort::Open(); }
  // An emulated logger of that model and a link attached to it; waits at `scale` of the real ones.
  void Connect(int family, const std::string& name, double scale = 0.5) { ConnectLink(family, name, scale, false); }
  // The WQO_571C through the variant-2 link.
  void ConnectVariant2(double scale = 0.2) { ConnectLink(3, "WQO_571C", scale, true); }
  void ConnectLink(int family, const std::string& name, double scale, bool variant2) {
    session.reset();
    auto next = std::make_unique<EmulatedLogger>(emu, family, name);
    logger.swap(next);
    int id = MatchDeviceModelName(family, name);
    ASSERT_GE(id, 0) << name;
    if (variant2) {
      session = std::make_unique<LoggerSession2>(family, 7, 115200);
    } else {
      session = std::make_unique<LoggerSession>(family, 7, 115200);
    }
    session->SetTimeScale(scale);
    ASSERT_EQ(session->Attach(OpenPort(), id), 0);
  }

  TempSettingsRoot settings;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<EmulatedLogger> logger;
  LoggerEmulator emu;
  std::unique_ptr<LoggerSession> session;
  std::unique_ptr<EmulatorComPort> comPort;
};

}  // namespace btd::testing
