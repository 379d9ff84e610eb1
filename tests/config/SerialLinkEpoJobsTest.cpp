#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "config/SerialEpoJobs.h"
#include "device/job/GPSDeviceJob.h"
#include "device/port/ComPortMap.h"
#include "device/records/EpoValidity.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/SysfsTtyList.h"

namespace btd {
namespace {

// Without an installed set, the assisted-GPS jobs run the device job on the logger found by the scan.
TEST(SerialLinkEpoJobs, TheDefaultJobsReachTheLogger) {
  TempSettingsRoot settings;
  // The logger outlives the emulator's thread, which calls its handlers.
  std::unique_ptr<testing::EmulatedLogger> logger;
  testing::LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  logger = std::make_unique<testing::EmulatedLogger>(emu, 5, "BNV5200");
  SetSysfsRoot("/nonexistent-sysfs");
  setenv(kExtraSerialPortsEnv, ("COM7=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);

  GPSDeviceJob job;
  job.timeScale = 0.2;
  EpoValidity validity;
  EXPECT_EQ(GetSerialEpoJobs().QueryEpoStatus(job, validity), kDeviceOk);
  EXPECT_EQ(validity.GetDays(), 7);
  EXPECT_EQ(job.comPort, 7);
  EXPECT_EQ(GetSerialEpoJobs().ClearEpo(job), kDeviceOk);
  EXPECT_EQ(logger->State().epoSets, 0);

  unsetenv(kExtraSerialPortsEnv);
  SetSysfsRoot("");
}

}  // namespace
}  // namespace btd
