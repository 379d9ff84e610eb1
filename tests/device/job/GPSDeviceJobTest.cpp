#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/LogFormatDevice.h"
#include "device/link/LoggerSession.h"
#include "device/port/ComPortMap.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/EpoValidity.h"
#include "device/records/GpsReceiverSettings.h"
#include "device/transfer/EpoFileFetch.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/FakeSysfsTree.h"
#include "fakes/FtpFake.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestData.h"
#include "fakes/web/WebFake.h"
#include "log/LogFormatFlags.h"
#include "log/LogImport.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiYield.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

using testing::EmulatedLogger;
using testing::EmulatedLoggerState;
using testing::LoggerEmulator;

struct Report {
  int pos;
  int code;
  int first;
  bool operator==(const Report&) const = default;
};

struct Reports {
  std::vector<Report> seen;
  int stopAtCode = 0;  // the first report of this code answers false
  // Asked at every report: from its first true on, the reports answer false (the user's Cancel).
  std::function<bool()> stopWhen;
  bool stopped = false;
  static bool Callback(int position, void* user, int code, const DeviceProgressArgs& args) {
    auto* self = static_cast<Reports*>(user);
    self->seen.push_back({position, code, args.first});
    if (self->stopped || (self->stopWhen && self->stopWhen())) {
      self->stopped = true;
      return false;
    }
    if (code == self->stopAtCode) {
      self->stopAtCode = 0;
      return false;
    }
    return true;
  }
  // The reports of a code, each step once: while a port is probed the scan repeats its report to
  // ask whether to go on.
  std::vector<Report> OfCode(int code) const {
    std::vector<Report> out;
    for (const Report& r : seen) {
      if (r.code == code && (out.empty() || !(out.back() == r))) {
        out.push_back(r);
      }
    }
    return out;
  }
  bool AnyAt100() const {
    for (const Report& r : seen) {
      if (r.pos == 100) {
        return true;
      }
    }
    return false;
  }
};

bool IdentificationOnly(const LoggerEmulator& emu) {
  for (const std::string& body : emu.ReceivedBodies()) {
    if (body != "PWQO000,WQO") {
      return false;
    }
  }
  return true;
}

bool EmulatorGot(const LoggerEmulator& emu, const std::string& body) {
  for (const std::string& b : emu.ReceivedBodies()) {
    if (b == body) {
      return true;
    }
  }
  return false;
}

// Loggers on pseudo-terminals, found by the job's scan as extra ports with driver names; the sysfs
// tree is empty unless a test adds ports to it.
class GPSDeviceJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot(tree.SysRoot());
    SetDevRoot(tree.DevRoot());
  }
  void TearDown() override {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    SetDevRoot("");
  }
  void Ports(const std::string& entries) { setenv(kExtraSerialPortsEnv, entries.c_str(), 1); }
  // The emulated logger on COM7 under the Silicon Labs name, the scan's only candidate.
  void Logger(int family, const std::string& name) {
    logger = std::make_unique<EmulatedLogger>(emu, family, name);
    Ports("COM7=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge");
  }
  GPSDeviceJob Job(int family = 5) {
    GPSDeviceJob job;
    job.family = family;
    job.timeScale = 0.2;
    job.progress.callback = &Reports::Callback;
    job.progress.user = &reports;
    return job;
  }

  TempSettingsRoot settings;
  testing::FakeSysfsTree tree;
  // The loggers outlive the emulators' threads, which call their handlers.
  std::unique_ptr<EmulatedLogger> logger;
  std::unique_ptr<EmulatedLogger> logger2;
  LoggerEmulator emu;
  Reports reports;
};

TEST_F(GPSDeviceJobTest, NoCandidatePortGivesOneWithoutAFinalReport) {
  GPSDeviceJob job = Job();
  EXPECT_EQ(job.EraseLog(), kDevicePortFailed);
  EXPECT_FALSE(reports.AnyAt100());
  EXPECT_EQ(reports.seen.front(), (Report{1, kProgressScanPort, 0}));
}

TEST_F(GPSDeviceJobTest, ManualPortOutOfRangeTouchesNoPort) {
  Logger(5, "BNV5200");
  Ports("COM255=" + emu.SlavePath());
  GPSDeviceJob job = Job();
  job.autoScan = false;
  job.comPort = 255;
  DeviceInfo info;
  EXPECT_EQ(job.ReadDeviceInfo(info), kDevicePortFailed);
  EXPECT_TRUE(emu.ReceivedBodies().empty());
  EXPECT_FALSE(reports.AnyAt100());
}

TEST_F(GPSDeviceJobTest, ManualPortFindsTheLogger) {
  Logger(5, "BNV5200");
  GPSDeviceJob job = Job();
  job.autoScan = false;
  job.comPort = 7;
  DeviceInfo info;
  ASSERT_EQ(job.ReadDeviceInfo(info), kDeviceOk);
  EXPECT_EQ(info.deviceName.str(), "Bike");
  EXPECT_EQ(reports.OfCode(kProgressScanPort).at(1), (Report{5, kProgressScanPort, 7}));
}

TEST_F(GPSDeviceJobTest, ThreeCandidatesAreScannedAtTwoFourAndSix) {
  logger = std::make_unique<EmulatedLogger>(emu, 5, "BNV5200");
  // Two ports that do not open come first; the third answers.
  Ports(
      "COM3=/nonexistent/ttyA|Silicon Labs CP210x USB to UART Bridge;COM4=/nonexistent/ttyB|STM Virtual COM "
      "Port;COM5=" +
      emu.SlavePath() + "|LOCOSYS Technology GPS Receiver");
  GPSDeviceJob job = Job();
  DeviceInfo info;
  ASSERT_EQ(job.ReadDeviceInfo(info), kDeviceOk);
  EXPECT_EQ(job.comPort, 5);
  const std::vector<Report> scan = reports.OfCode(kProgressScanPort);
  const std::vector<Report> expected = {{1, kProgressScanPort, 0},
                                        {2, kProgressScanPort, 3},
                                        {4, kProgressScanPort, 4},
                                        {6, kProgressScanPort, 5},
                                        {10, kProgressScanPort, 5}};
  EXPECT_EQ(scan, expected);
  // The row's id and name, and the session's final report.
  EXPECT_EQ(info.modelId, 1);
  EXPECT_EQ(info.modelName.str(), u"BNV_5200X");
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadStatus, 0}));
}

TEST_F(GPSDeviceJobTest, BothCp210xNamesGiveOneCandidateAtNine) {
  Logger(5, "BNV5200");
  GPSDeviceJob job = Job();
  ASSERT_EQ(job.EraseLog(), kDeviceOk);
  const std::vector<Report> scan = reports.OfCode(kProgressScanPort);
  const std::vector<Report> expected = {
      {1, kProgressScanPort, 0}, {9, kProgressScanPort, 7}, {10, kProgressScanPort, 7}};
  EXPECT_EQ(scan, expected);
  EXPECT_TRUE(EmulatorGot(emu, "PMTK182,6,1"));
  EXPECT_EQ(reports.seen.back().pos, 100);
  EXPECT_EQ(reports.seen.back().code, kProgressErase);
}

// A refused erase (PMTK001,182,6,2) ends the wait at once with the failure, not after 100 s.
TEST_F(GPSDeviceJobTest, ARefusedEraseFailsAtOnce) {
  Logger(5, "BNV5200");
  logger->FailErase(true);
  GPSDeviceJob job = Job();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(job.EraseLog(), kDeviceEraseRefused);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The erase wait is 100 s at the job's time scale; a failure flag needs a fraction of it.
  EXPECT_LT(seconds, 100.0 * job.timeScale / 2);
  EXPECT_TRUE(EmulatorGot(emu, "PMTK182,6,1"));
  // Its message is its own, not the time-out's.
  EXPECT_NE(DeviceResultStringId(kDeviceEraseRefused), DeviceResultStringId(kDeviceTimeout));
  EXPECT_NE(DeviceResultStringId(kDeviceEraseRefused), 0u);
}

bool CancelAfterTwoEraseReports(int, void* user, int code, const DeviceProgressArgs&) {
  int* seen = static_cast<int*>(user);
  return code != kProgressErase || ++*seen < 2;
}

// Cancel during the erase wait stops the wait (the logger goes on erasing on its own).
TEST_F(GPSDeviceJobTest, CancelStopsTheEraseWait) {
  Logger(5, "BNV5200");
  logger->SetEraseMs(60000);
  GPSDeviceJob job = Job();
  int seen = 0;
  job.progress.callback = CancelAfterTwoEraseReports;
  job.progress.user = &seen;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(job.EraseLog(), kDeviceCancelled);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 100.0 * job.timeScale / 2);
  EXPECT_GE(seen, 2);
  EXPECT_TRUE(job.eraseWaitCancelled);
}

TEST_F(GPSDeviceJobTest, KernelPortsThatDoNotOpenAreFollowedByTheLogger) {
  // A CP210x and an STM port in sysfs (their device nodes are no terminals), the logger as an extra
  // port under the LOCOSYS name. The CP210x port matches both CP210x names and is tried once.
  tree.AddUsbDevice(1, "0483", "5740", "STMicroelectronics", "STM32 Virtual ComPort");
  tree.AddAcmPort(1, "ttyACM0", "cdc_acm");
  tree.AddUsbDevice(2, "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller");
  tree.AddUsbSerialPort(2, "ttyUSB0", "cp210x");
  logger = std::make_unique<EmulatedLogger>(emu, 5, "BNV5200");
  Ports("COM7=" + emu.SlavePath() + "|LOCOSYS Technology GPS Receiver");
  GPSDeviceJob job = Job();
  ASSERT_EQ(job.EraseLog(), kDeviceOk);
  EXPECT_EQ(job.comPort, 7);
  const std::vector<Report> scan = reports.OfCode(kProgressScanPort);
  const std::vector<Report> expected = {{1, kProgressScanPort, 0},
                                        {2, kProgressScanPort, 4},
                                        {4, kProgressScanPort, 3},
                                        {6, kProgressScanPort, 7},
                                        {10, kProgressScanPort, 7}};
  EXPECT_EQ(scan, expected);
}

// A cancelled scan is a cancel (12: nothing shown, no model asked for), not a port that failed, at
// whichever report of the scan the Cancel is seen; a logger found meanwhile gets no command.
TEST_F(GPSDeviceJobTest, CancellingTheScanGivesTwelveWithoutACommand) {
  Logger(5, "BNV5200");
  for (int refused : {1, 9, 10}) {
    SCOPED_TRACE(refused);
    reports = Reports();
    GPSDeviceJob job = Job();
    job.progress.user = &refused;
    job.progress.callback = [](int position, void* user, int code, const DeviceProgressArgs&) {
      return !(code == kProgressScanPort && position == *static_cast<int*>(user));
    };
    EXPECT_EQ(job.EraseLog(), kDeviceCancelled);
    EXPECT_FALSE(job.eraseWaitCancelled);
    EXPECT_TRUE(IdentificationOnly(emu));
    EXPECT_FALSE(EmulatorGot(emu, "PMTK182,6,1"));
    if (refused != 10) {
      EXPECT_TRUE(emu.ReceivedBodies().empty());
    }
  }
  EXPECT_EQ(logger->State().memoryUsed, 0u);
}

TEST_F(GPSDeviceJobTest, CancellingTheDownloadGives12) {
  Logger(5, "BNV5200");
  logger->LoadFlash(std::vector<uint8_t>(0x20000, 0x5A), 0x18000, 100);
  reports.stopAtCode = kProgressBytesRead;
  GPSDeviceJob job = Job();
  PtrList lines;
  WideString path;
  EXPECT_EQ(job.DownloadLog(nullptr, nullptr, lines, 0, nullptr, &path), kDeviceCancelled);
  EXPECT_EQ(lines.GetCount(), 0);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadDevice, 0}));
}

TEST_F(GPSDeviceJobTest, ManyCandidatesNeverGiveNegativePositions) {
  std::string entries;
  for (int n = 1; n <= 11; ++n) {
    entries += "COM" + std::to_string(n + 20) + "=/nonexistent/tty" + std::to_string(n) + "|STM Virtual COM Port;";
  }
  Ports(entries);
  GPSDeviceJob job = Job();
  EXPECT_EQ(job.EraseLog(), kDevicePortFailed);
  const std::vector<Report> scan = reports.OfCode(kProgressScanPort);
  ASSERT_EQ(scan.size(), 13u);
  for (const Report& r : scan) {
    EXPECT_GE(r.pos, 0);
  }
  EXPECT_EQ(scan[1].pos, 0);
  EXPECT_FALSE(reports.AnyAt100());
}

TEST_F(GPSDeviceJobTest, AFirstCandidateWithoutAKnownAnswerEndsTheScanWith14) {
  struct Case {
    const char* what;
    bool silent;
  };
  for (const Case& c : {Case{"unknown name", false}, Case{"silent", true}}) {
    SCOPED_TRACE(c.what);
    LoggerEmulator second;
    ASSERT_TRUE(second.ok());
    logger2 = std::make_unique<EmulatedLogger>(second, 5, "BNV5200");
    emu.SetModelName("NoSuchLogger");
    emu.SetSilent(c.silent);
    Ports("COM3=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge;COM4=" + second.SlavePath() +
          "|Silicon Labs CP210x USB to UART Bridge");
    reports.seen.clear();
    GPSDeviceJob job = Job();
    EXPECT_EQ(job.EraseLog(), kDeviceNotIdentified);
    EXPECT_TRUE(second.ReceivedBodies().empty());
    EXPECT_FALSE(reports.AnyAt100());

    // The same port chosen by hand gives 1.
    GPSDeviceJob manual = Job();
    manual.autoScan = false;
    manual.comPort = 3;
    EXPECT_EQ(manual.EraseLog(), kDevicePortFailed);
    logger2.reset();
  }
}

TEST_F(GPSDeviceJobTest, UnsupportedModelsGive18AndGetNothingButTheIdentification) {
  Logger(5, "VN-W5900");
  GPSDeviceJob job = Job();
  DeviceInfo info;
  GpsReceiverSettings receiver;
  LogFormatFlags flags;
  EpoValidity validity;
  bool check = false;
  EXPECT_EQ(job.ReadDeviceInfo(info), kDeviceUnsupported);
  EXPECT_EQ(job.WriteDeviceConfig(info), kDeviceUnsupported);
  EXPECT_EQ(job.EraseLog(), kDeviceUnsupported);
  EXPECT_EQ(job.ResetDevice(), kDeviceUnsupported);
  EXPECT_EQ(job.ReadReceiverSettings(receiver), kDeviceUnsupported);
  EXPECT_EQ(job.WriteReceiverSettings(receiver), kDeviceUnsupported);
  EXPECT_EQ(job.ReadLogFormat(flags), kDeviceUnsupported);
  EXPECT_EQ(job.WriteLogFormat(flags, 0), kDeviceUnsupported);
  EXPECT_EQ(job.QueryPasswordCheck(check), kDeviceUnsupported);
  EXPECT_EQ(job.SetPasswordCheck(u"user", u"pass", true), kDeviceUnsupported);
  EXPECT_EQ(job.VerifyPassword(u"user", u"pass"), kDeviceUnsupported);
  EXPECT_EQ(job.ChangePassword(u"user", u"pass", u"a", u"b"), kDeviceUnsupported);
  EXPECT_EQ(job.QueryEpoStatus(validity), kDeviceUnsupported);
  EXPECT_EQ(job.ClearEpo(), kDeviceUnsupported);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressErase, 0}));
  EXPECT_EQ(job.UpdateEpo(validity), kDeviceUnsupported);
  EXPECT_TRUE(IdentificationOnly(emu));
  EXPECT_TRUE(logger->BulkRequests().empty());
}

TEST_F(GPSDeviceJobTest, OperationsNeedTheirCapability) {
  // BNV: variant 1, without assisted-GPS and without log-in.
  Logger(5, "BNV");
  GPSDeviceJob job = Job();
  EpoValidity validity;
  bool check = false;
  EXPECT_EQ(job.QueryEpoStatus(validity), kDeviceUnsupported);
  EXPECT_EQ(job.ClearEpo(), kDeviceUnsupported);
  EXPECT_EQ(job.UpdateEpo(validity), kDeviceUnsupported);
  EXPECT_EQ(job.QueryPasswordCheck(check), kDeviceUnsupported);
  EXPECT_EQ(job.VerifyPassword(u"user", u"pass"), kDeviceUnsupported);
  EXPECT_TRUE(IdentificationOnly(emu));
}

TEST_F(GPSDeviceJobTest, ForceBasicSetsTheFixedFlagsOnceALoggerWasIdentified) {
  const uint32_t kBasic = 0x1u | 0x2u | 0x4u | 0x8u | 0x10u | 0x20u | 0x20000u;
  {
    // No logger: the caller's set stays as it was.
    LogFormatFlags flags(0);
    GPSDeviceJob job = Job();
    EXPECT_EQ(job.WriteLogFormat(flags, 1), kDevicePortFailed);
    EXPECT_EQ(flags.GetMask(), 0u);
  }
  {
    Logger(5, "VN-W5900");
    LogFormatFlags flags(0);
    GPSDeviceJob job = Job();
    EXPECT_EQ(job.WriteLogFormat(flags, 1), kDeviceUnsupported);
    EXPECT_EQ(flags.GetMask(), kBasic);
  }
  for (int force : {0, 1}) {
    SCOPED_TRACE(force);
    logger.reset();
    Logger(5, "BNV5200");
    LogFormatFlags flags(0);
    flags.SetHdop(1);
    GPSDeviceJob job = Job();
    ASSERT_EQ(job.WriteLogFormat(flags, force), kDeviceOk);
    const uint32_t hdop = 0x400u;
    EXPECT_EQ(logger->State().mask, force == 1 ? kBasic | hdop : hdop);
    LogFormatFlags read(0);
    ASSERT_EQ(job.ReadLogFormat(read), kDeviceOk);
    EXPECT_EQ(read.GetMask(), logger->State().mask);
    EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadStatus, 0}));
  }
}

TEST_F(GPSDeviceJobTest, DeviceSettingsReadAndWritten) {
  Logger(5, "ZF-W5200PW");
  GPSDeviceJob job = Job();
  DeviceInfo info;
  ASSERT_EQ(job.ReadDeviceInfo(info), kDeviceOk);
  EXPECT_EQ(info.modelName.str(), u"ZF-W5200PW");
  EXPECT_EQ(info.buzzerFlag, 1);
  info.deviceName = NarrowString("Walk");
  info.buzzerFlag = 0;
  ASSERT_EQ(job.WriteDeviceConfig(info), kDeviceOk);
  EXPECT_EQ(logger->State().deviceName, "Walk");
  EXPECT_EQ(logger->State().buzzer, 0);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressConfigure, 0}));
}

TEST_F(GPSDeviceJobTest, ResetClearsTheLogAndRestoresTheBasicSettings) {
  Logger(5, "ZF-W5200PW");
  logger->Edit([](EmulatedLoggerState& s) {
    s.memoryUsed = 0x2000;
    s.recordCount = 40;
    s.mask = 0x800;
    s.buzzer = 0;
    s.vibration = 1;
    s.pwqo020[0] = 5;
    s.pwqo020[1] = 7;
    s.datedEntries = "1,20230105,101500,3";
  });
  GPSDeviceJob job = Job();
  ASSERT_EQ(job.ResetDevice(), kDeviceOk);
  const EmulatedLoggerState s = logger->State();
  EXPECT_EQ(s.recordCount, 0u);
  EXPECT_EQ(s.coldResets, 1);
  EXPECT_TRUE(EmulatorGot(emu, "PMTK182,6,1"));
  EXPECT_TRUE(EmulatorGot(emu, "PMTK182,9"));
  EXPECT_EQ(s.deviceName, "");
  EXPECT_EQ(s.buzzer, 1);
  EXPECT_EQ(s.vibration, 0);  // this model's vibration is switched off
  EXPECT_EQ(s.pwqo020[0], 0);
  EXPECT_EQ(s.pwqo020[1], 0);
  EXPECT_EQ(s.datedEntries, "0");
  EXPECT_EQ(s.mask & 0x2003Fu, 0x2003Fu);
  EXPECT_EQ(reports.seen.back().pos, 100);
}

TEST_F(GPSDeviceJobTest, AResetWhoseEraseIsNotAcknowledgedFailsThere) {
  Logger(5, "ZF-W5200PW");
  emu.SetHandler("PMTK182",
                 [](const testing::EmulatorCommand&, LoggerEmulator&) { return std::vector<std::string>{}; });
  GPSDeviceJob job = Job();
  job.timeScale = 0.05;  // the identification's waits stay long enough on a loaded machine
  EXPECT_EQ(job.ResetDevice(), kDeviceTimeout);
  EXPECT_TRUE(emu.WaitForBody("PMTK182,6,1"));
  EXPECT_FALSE(EmulatorGot(emu, "PMTK182,9"));
  EXPECT_EQ(logger->State().coldResets, 0);
  EXPECT_EQ(reports.seen.back().pos, 100);
}

TEST_F(GPSDeviceJobTest, ResetOfALogInModelClearsThroughTheLogInCommand) {
  Logger(3, "WQO_318PLUSs");
  logger->Edit([](EmulatedLoggerState& s) { s.recordCount = 9; });
  GPSDeviceJob job = Job(3);
  ASSERT_EQ(job.ResetDevice(), kDeviceOk);
  EXPECT_TRUE(EmulatorGot(emu, "PWQO182,10,4"));
  EXPECT_FALSE(EmulatorGot(emu, "PMTK182,6,1"));
  EXPECT_EQ(logger->State().recordCount, 0u);
  EXPECT_FALSE(reports.OfCode(kProgressInitLogger).empty());
}

TEST_F(GPSDeviceJobTest, LogInOperations) {
  Logger(3, "WQO_318PLUSs");
  logger->Edit([](EmulatedLoggerState& s) { s.loginCheck = 1; });
  GPSDeviceJob job = Job(3);
  bool on = false;
  ASSERT_EQ(job.QueryPasswordCheck(on), kDeviceOk);
  EXPECT_TRUE(on);
  ASSERT_EQ(job.SetPasswordCheck(u"user", u"pass", false), kDeviceOk);
  EXPECT_EQ(logger->State().loginCheck, 0);
  ASSERT_EQ(job.QueryPasswordCheck(on), kDeviceOk);
  EXPECT_FALSE(on);
  EXPECT_EQ(job.VerifyPassword(u"user", u"wrong"), kDeviceTimeout);
  EXPECT_EQ(job.VerifyPassword(u"user", u"pass"), kDeviceOk);
  ASSERT_EQ(job.ChangePassword(u"user", u"pass", u"rider", u"s3cret"), kDeviceOk);
  EXPECT_EQ(logger->State().user, "rider");
  EXPECT_EQ(logger->State().password, "s3cret");
  // A text with a comma would add fields to the sentence: nothing is sent.
  EXPECT_EQ(job.VerifyPassword(u"rider", u"a,b"), LoggerSession::kUnsafeText);
  EXPECT_FALSE(EmulatorGot(emu, "PWQO182,10,1,rider,a,b"));
}

TEST_F(GPSDeviceJobTest, ReceiverSettingsReadAndWritten) {
  Logger(5, "BNV5200");
  logger->Edit([](EmulatedLoggerState& s) { s.rates[17] = 2; });
  GPSDeviceJob job = Job();
  GpsReceiverSettings r;
  ASSERT_EQ(job.ReadReceiverSettings(r), kDeviceOk);
  EXPECT_EQ(r.firmwareRelease.str(), "M-core_2.02,0001");
  EXPECT_EQ(r.fixIntervalMs, 1000);
  EXPECT_EQ(r.dgpsMode, 1);
  EXPECT_EQ(r.rateGll, 0);
  EXPECT_EQ(r.rateRmc, 1);
  EXPECT_EQ(r.rateVtg, 0);
  EXPECT_EQ(r.rateGga, 1);
  EXPECT_EQ(r.rateGsa, 1);
  EXPECT_EQ(r.rateGsv, 5);
  EXPECT_EQ(r.rateZda, 2);
  EXPECT_EQ(r.rateMchn, 0);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadStatus, 0}));

  r.fixIntervalMs = 200;
  r.dgpsMode = 2;
  r.rateGll = 1;
  r.rateGsv = 0;
  r.rateMchn = 3;
  ASSERT_EQ(job.WriteReceiverSettings(r), kDeviceOk);
  EmulatedLoggerState s = logger->State();
  EXPECT_EQ(s.fixIntervalMs, 200);
  EXPECT_EQ(s.dgpsMode, 2);
  EXPECT_TRUE(EmulatorGot(emu, "PMTK314,1,1,0,1,1,0,0,0,0,0,0,0,0,0,0,0,0,2,3"));
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressConfigure, 0}));

  r.restoreDefaultOutput = 1;
  ASSERT_EQ(job.WriteReceiverSettings(r), kDeviceOk);
  EXPECT_TRUE(EmulatorGot(emu, "PMTK314,-1"));
}

TEST_F(GPSDeviceJobTest, AssistedGpsStatusAndClear) {
  Logger(5, "BNV5200");
  GPSDeviceJob job = Job();
  EpoValidity validity;
  // GPS time is UTC whatever the local zone.
  const char* tz = std::getenv("TZ");
  const std::string savedTz = tz ? tz : "";
  setenv("TZ", "JST-9", 1);
  tzset();
  const int status = job.QueryEpoStatus(validity);
  if (tz != nullptr) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_EQ(status, kDeviceOk);
  EXPECT_EQ(validity.GetDays(), 7);
  int64_t start = 0;
  int64_t end = 0;
  ASSERT_TRUE(validity.GetStart(&start));
  ASSERT_TRUE(validity.GetEnd(&end));
  // GPS week 2300 began on 2024-02-04 00:00 UTC; the last set starts 583200 s into week 2301.
  EXPECT_EQ(start, 1707004800);
  EXPECT_EQ(end, 1707004800 + 604800 + 583200);
  EXPECT_FALSE(reports.OfCode(kProgressReadDevice).empty());
  ASSERT_EQ(job.ClearEpo(), kDeviceOk);
  EXPECT_EQ(logger->State().epoSets, 0);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressErase, 0}));
}

TEST_F(GPSDeviceJobTest, UnansweredClearGivesTwo) {
  Logger(5, "BNV5200");
  emu.SetHandler("PMTK127",
                 [](const testing::EmulatorCommand&, LoggerEmulator&) { return std::vector<std::string>{}; });
  GPSDeviceJob job = Job();
  job.timeScale = 0.05;
  EXPECT_EQ(job.ClearEpo(), kDeviceTimeout);
}

std::vector<std::string> BodiesSince(const LoggerEmulator& emu, size_t mark) {
  const std::vector<std::string> all = emu.ReceivedBodies();
  return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
}

bool AnyStartsWith(const std::vector<std::string>& bodies, const std::string& prefix) {
  return std::any_of(bodies.begin(), bodies.end(), [&](const std::string& b) { return b.starts_with(prefix); });
}

// The WQO_571C speaks the variant-2 set: every operation goes over it, none sends a PMTK182 command.
TEST_F(GPSDeviceJobTest, TheVariantTwoModelIsServedOverItsOwnSet) {
  Logger(3, "WQO_571C");
  logger->Edit([](EmulatedLoggerState& s) {
    s.loginCheck = 1;
    s.memoryUsed = 0x18000;
    s.recordCount = 40;
  });
  GPSDeviceJob job = Job(3);

  DeviceInfo info;
  ASSERT_EQ(job.ReadDeviceInfo(info), kDeviceOk);
  EXPECT_EQ(info.modelId, 19);
  EXPECT_EQ(info.modelName.str(), u"WQO_571C");
  EXPECT_EQ(info.deviceName.str(), "Bike");
  EXPECT_EQ(info.recordCount, 40);
  EXPECT_TRUE(EmulatorGot(emu, "PWQO182,2,9"));
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadStatus, 0}));

  // Unchanged settings write no name; a changed name is written.
  size_t mark = emu.ReceivedBodies().size();
  ASSERT_EQ(job.WriteDeviceConfig(info), kDeviceOk);
  EXPECT_FALSE(AnyStartsWith(BodiesSince(emu, mark), "PWQO002,1"));
  info.deviceName = NarrowString("Walk");
  mark = emu.ReceivedBodies().size();
  ASSERT_EQ(job.WriteDeviceConfig(info), kDeviceOk);
  EXPECT_EQ(logger->State().deviceName, "Walk");
  EXPECT_TRUE(AnyStartsWith(BodiesSince(emu, mark), "PWQO002,1,Walk"));
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressConfigure, 0}));

  bool on = false;
  ASSERT_EQ(job.QueryPasswordCheck(on), kDeviceOk);
  EXPECT_TRUE(on);
  ASSERT_EQ(job.SetPasswordCheck(u"user", u"pass", false), kDeviceOk);
  ASSERT_EQ(job.QueryPasswordCheck(on), kDeviceOk);
  EXPECT_FALSE(on);
  EXPECT_EQ(job.VerifyPassword(u"user", u"wrong"), kDeviceTimeout);
  EXPECT_EQ(job.VerifyPassword(u"user", u"pass"), kDeviceOk);

  ASSERT_EQ(job.ClearEpo(), kDeviceOk);
  EXPECT_EQ(logger->State().epoSets, 0);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressErase, 0}));

  ASSERT_EQ(job.EraseLog(), kDeviceOk);
  EXPECT_TRUE(EmulatorGot(emu, "PWQO182,6,1"));
  EXPECT_EQ(logger->State().recordCount, 0u);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressErase, 0}));

  // The log format is not part of this set: the link is opened and closed, nothing is sent.
  LogFormatFlags flags(0);
  mark = emu.ReceivedBodies().size();
  EXPECT_EQ(job.ReadLogFormat(flags), kDeviceUnsupported);
  EXPECT_EQ(job.WriteLogFormat(flags, 0), kDeviceUnsupported);
  for (const std::string& body : BodiesSince(emu, mark)) {
    EXPECT_EQ(body, "PWQO000,WQO");
  }
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressConfigure, 0}));
  EXPECT_FALSE(AnyStartsWith(emu.ReceivedBodies(), "PMTK182"));
}

// The reset of the variant-2 model is its log-in clear alone: no factory defaults, no settings write.
TEST_F(GPSDeviceJobTest, TheVariantTwoResetIsTheLogInClearAlone) {
  Logger(3, "WQO_571C");
  logger->Edit([](EmulatedLoggerState& s) {
    s.recordCount = 9;
    s.deviceName = "Bike";
    s.buzzer = 0;
  });
  GPSDeviceJob job = Job(3);
  const size_t mark = emu.ReceivedBodies().size();
  ASSERT_EQ(job.ResetDevice(), kDeviceOk);
  const EmulatedLoggerState s = logger->State();
  EXPECT_EQ(s.recordCount, 0u);
  EXPECT_EQ(s.defaults, 0);
  EXPECT_EQ(s.coldResets, 0);
  EXPECT_EQ(s.deviceName, "Bike");
  const std::vector<std::string> bodies = BodiesSince(emu, mark);
  EXPECT_TRUE(EmulatorGot(emu, "PWQO182,10,4"));
  for (const std::string& body : bodies) {
    EXPECT_TRUE(body == "PWQO000,WQO" || body == "PWQO182,10,4") << body;
  }
  const std::vector<Report> init = reports.OfCode(kProgressInitLogger);
  ASSERT_EQ(init.size(), 2u);
  EXPECT_EQ(init[0].pos, 20);
  EXPECT_EQ(init[1].pos, 70);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressErase, 0}));
}

TEST_F(GPSDeviceJobTest, AnUnansweredVariantTwoClearFailsTheReset) {
  Logger(3, "WQO_571C");
  GPSDeviceJob job = Job(3);
  // The scale shortens the identification's waits too: at 0.05 the emulator has 150 ms to answer each
  // question, which a loaded machine still gives it (at 0.004 it had 12 ms and sometimes missed).
  job.timeScale = 0.05;
  emu.SetHandler("PWQO182",
                 [](const testing::EmulatorCommand&, LoggerEmulator&) { return std::vector<std::string>{}; });
  EXPECT_EQ(job.ResetDevice(), kDeviceTimeout);
  // The last resend gets no answer: the job may end before the emulator has read it.
  EXPECT_TRUE(emu.WaitForBody("PWQO182,10,4", 3));
  const std::vector<std::string> bodies = emu.ReceivedBodies();
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,10,4"), 3);
  EXPECT_TRUE(reports.OfCode(kProgressInitLogger).size() == 1u);
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressErase, 0}));
}

// A Cancel while the log-in clear of Reset waits for its answer ends the wait at once, for both
// command sets: the clear went out once, no resend, defaults or restart follow, and the erase wait
// counts as cancelled.
TEST_F(GPSDeviceJobTest, ACancelInTheLogInClearWaitEndsTheResetThere) {
  size_t markers = 0;
  for (const char* model : {"WQO_318PLUSs", "WQO_571C"}) {
    SCOPED_TRACE(model);
    Logger(3, model);
    emu.SetHandler("PWQO182",
                   [](const testing::EmulatorCommand&, LoggerEmulator&) { return std::vector<std::string>{}; });
    GPSDeviceJob job = Job(3);
    const size_t mark = emu.ReceivedBodies().size();
    testing::SteadyClock::time_point pressedAt{};
    reports.stopped = false;
    reports.stopWhen = [&] {
      const std::vector<std::string> bodies = BodiesSince(emu, mark);
      if (std::find(bodies.begin(), bodies.end(), "PWQO182,10,4") == bodies.end()) {
        return false;
      }
      pressedAt = testing::SteadyClock::now();
      return true;
    };
    EXPECT_EQ(job.ResetDevice(), kDeviceCancelled);
    ASSERT_NE(pressedAt, testing::SteadyClock::time_point{});
    // The clear's first wait alone is 12 s at this scale.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(testing::SteadyClock::now() - pressedAt).count(),
              3000);
    EXPECT_TRUE(job.eraseWaitCancelled);
    reports.stopWhen = nullptr;
    // A marker from a second client comes after anything the job still had on its way.
    const int fd = ::open(emu.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const std::string marker = LoggerEmulator::Frame("PMTK000");
    EXPECT_EQ(static_cast<ssize_t>(marker.size()), ::write(fd, marker.data(), marker.size()));
    EXPECT_TRUE(emu.WaitForBody("PMTK000", ++markers));
    ::close(fd);
    std::vector<std::string> bodies = BodiesSince(emu, mark);
    bodies.erase(std::remove(bodies.begin(), bodies.end(), "PMTK000"), bodies.end());
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "PWQO182,10,4"), 1);
    for (const std::string& body : bodies) {
      EXPECT_TRUE(body == "PWQO000,WQO" || body == "PWQO182,10,4") << body;
    }
    EXPECT_EQ(logger->State().defaults, 0);
    EXPECT_EQ(logger->State().coldResets, 0);
  }
}

// The log-format dialog's link runs the device job unless a test installs its own.
TEST_F(GPSDeviceJobTest, TheLogFormatDialogsLinkRunsTheJob) {
  Logger(5, "BNV5200");
  logger->Edit([](EmulatedLoggerState& s) { s.mask = 0x2003F | 0x400; });
  GPSDeviceJob job = Job();
  LogFormatFlags flags(0);
  ASSERT_EQ(GetLogFormatDevice().ReadLogFormat(job, flags), kDeviceOk);
  EXPECT_EQ(flags.GetHdop(), 1);
  flags.SetHdop(0);
  ASSERT_EQ(GetLogFormatDevice().WriteLogFormat(job, flags, 1), kDeviceOk);
  EXPECT_EQ(logger->State().mask, 0x2003Fu);
  GpsReceiverSettings settings;
  ASSERT_EQ(GetLogFormatDevice().ReadReceiverSettings(job, settings), kDeviceOk);
  EXPECT_EQ(settings.fixIntervalMs, 1000);
  settings.fixIntervalMs = 500;
  ASSERT_EQ(GetLogFormatDevice().WriteReceiverSettings(job, settings), kDeviceOk);
  EXPECT_EQ(logger->State().fixIntervalMs, 500);
}

bool March5th(TimeFields* now) {
  *now = TimeFields{2022, 3, 5, 9, 4, 7, 6, 63};
  return true;
}

bool NoLocalTime(TimeFields*) { return false; }

std::vector<uint8_t> ReadDumpBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Downloads into the project manager's start-up project, checked through the sqlite3 program.
class GPSDeviceJobDownloadTest : public GPSDeviceJobTest {
 protected:
  void SetUp() override {
    GPSDeviceJobTest::SetUp();
    if (!cli.Available()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") {
        FAIL() << "sqlite3 is missing";
      }
      GTEST_SKIP() << "sqlite3 missing on this machine";
    }
    BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
    real = ReadDumpBytes(dump);
    ASSERT_EQ(real.size(), 0x10000u);
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    savedTz = tz ? tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    mgr = testing::OpenManagerProject(root);
    ASSERT_NE(mgr, nullptr);
    Logger(5, "BNV5200");
    logger->LoadFlash(real, 0xF000, 817);
  }
  void TearDown() override {
    if (mgr != nullptr) {
      mgr->CloseProject(false);
    }
    if (hadTz) {
      setenv("TZ", savedTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    GPSDeviceJobTest::TearDown();
  }
  std::string Sql(const std::string& query) {
    EXPECT_TRUE(mgr->project->Commit());
    bool ok = false;
    const std::string out = cli.Query(Utf16ToUtf8(mgr->workingFolder.str()) + "hvuser.poi", query, &ok);
    EXPECT_TRUE(ok) << query;
    return out;
  }
  int Download(WideString* dumpPath, PtrList& lines, DeviceInfo* info = nullptr, DeviceLocalClock clock = &March5th) {
    GPSDeviceJob job = Job();
    job.localClock = clock;
    return job.DownloadLog(mgr->project, GetRouteType(), lines, 0, info, dumpPath);
  }
  std::u16string Prefix() const { return dumps.Wide(""); }

  testing::SqliteCli cli;
  testing::ScratchFolder root;
  testing::ScratchFolder dumps;
  ProjectMgr* mgr = nullptr;
  std::vector<uint8_t> real;
  bool hadTz = false;
  std::string savedTz;
};

TEST_F(GPSDeviceJobDownloadTest, ARealDumpBecomesTracksOfTheProjectAndStaysOnDisk) {
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  DeviceInfo info;
  ASSERT_EQ(Download(&path, lines, &info), kDeviceOk);
  // Unpadded fields: 2022, 3, 5, then 9, 4, 7.
  EXPECT_EQ(path.str(), Prefix() + u"202235_947.bin");
  const std::vector<uint8_t> dump = ReadDumpBytes(NativePath(path.str()));
  ASSERT_GE(dump.size(), real.size());
  EXPECT_TRUE(std::equal(real.begin(), real.end(), dump.begin()));
  EXPECT_EQ(info.recordCount, 817);
  EXPECT_EQ(info.deviceName.str(), "Bike");

  ASSERT_GT(lines.GetCount(), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0;"), std::to_string(lines.GetCount()) + "\n");
  // Named after the logger and the local time of the first point (the dump is from 27 January 2008).
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0 AND fName LIKE 'Bike 2008/01/27 %';"),
            std::to_string(lines.GetCount()) + "\n");
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadDevice, 0}));

  // The same second again: a second file beside the first, which stays as it was.
  WideString again{std::u16string_view(Prefix())};
  PtrList more;
  ASSERT_EQ(Download(&again, more), kDeviceOk);
  EXPECT_EQ(again.str(), Prefix() + u"202235_947-2.bin");
  EXPECT_EQ(ReadDumpBytes(NativePath(path.str())), dump);
}

TEST_F(GPSDeviceJobDownloadTest, WithoutAPrefixTheDumpStaysInMemory) {
  WideString path;
  PtrList lines;
  ASSERT_EQ(Download(&path, lines), kDeviceOk);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_GT(lines.GetCount(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dumps.path()));
}

TEST_F(GPSDeviceJobDownloadTest, AnUnknownLocalTimeNamesTheFieldsZeroAndMinusOne) {
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  ASSERT_EQ(Download(&path, lines, nullptr, &NoLocalTime), kDeviceOk);
  EXPECT_EQ(path.str(), Prefix() + u"000_-1-1-1.bin");
}

TEST_F(GPSDeviceJobDownloadTest, AnEmptyLogGives13) {
  logger->LoadFlash({}, 0, 0);
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  EXPECT_EQ(Download(&path, lines), kDeviceNoData);
  EXPECT_EQ(lines.GetCount(), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0;"), "0\n");
}

// What a cut download read stays on disk under the partial name only: no ".bin" is left that could
// pass for a whole dump, and the caller gets no dump path.
TEST_F(GPSDeviceJobDownloadTest, ACutDownloadKeepsWhatWasReadUnderThePartialNameOnly) {
  logger->PullCableAfter(0x9000);  // the first 32 KiB block arrives whole
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  GPSDeviceJob job = Job();
  job.localClock = &March5th;
  const int result = job.DownloadLog(mgr->project, GetRouteType(), lines, 0, nullptr, &path);
  EXPECT_NE(result, kDeviceOk);
  EXPECT_NE(result, kDeviceNoData);
  EXPECT_TRUE(job.downloadNote.portLost);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dumps / "202235_947.bin"));
  const std::vector<uint8_t> partial = ReadDumpBytes(dumps / "202235_947.bin.partial");
  ASSERT_EQ(partial.size(), 0x8000u);
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), real.begin()));
  EXPECT_EQ(lines.GetCount(), 0);
}

// A dump that takes the name of one kept under the partial name before (a cut log's, whose tracks
// may still be shown) goes beside it: renamed to the partial name in its turn, it replaces nothing.
TEST_F(GPSDeviceJobDownloadTest, ADumpOfTheSameSecondLeavesAnEarlierPartialDumpAsItWas) {
  dumps.WriteFile("202235_947.bin.partial", "earlier");
  logger->PullCableAfter(0x9000);  // the first 32 KiB block arrives whole
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  EXPECT_NE(Download(&path, lines), kDeviceOk);
  EXPECT_EQ(dumps.ReadFile("202235_947.bin.partial"), "earlier");
  const std::vector<uint8_t> partial = ReadDumpBytes(dumps / "202235_947-2.bin.partial");
  ASSERT_EQ(partial.size(), 0x8000u);
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), real.begin()));
  EXPECT_FALSE(std::filesystem::exists(dumps / "202235_947.bin"));
}

TEST_F(GPSDeviceJobDownloadTest, APlantedLinkIsNotFollowed) {
  // Someone else's file linked in under the name the dump would take is left alone.
  dumps.WriteFile("victim", "keep");
  std::filesystem::create_symlink(dumps / "victim", dumps / "202235_947.bin");
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  ASSERT_EQ(Download(&path, lines), kDeviceOk);
  EXPECT_EQ(path.str(), Prefix() + u"202235_947-2.bin");
  const std::vector<uint8_t> victim = ReadDumpBytes(dumps / "victim");
  EXPECT_EQ(std::string(victim.begin(), victim.end()), "keep");
}

TEST_F(GPSDeviceJobDownloadTest, TheVariantTwoModelsLogBecomesTracks) {
  logger.reset();
  Logger(3, "WQO_571C");
  // Its log starts past the first sector.
  std::vector<uint8_t> image(0x10000, 0xFF);
  image.insert(image.end(), real.begin(), real.end());
  logger->LoadFlash(image, 0x1F000, 817);
  GPSDeviceJob job = Job(3);
  job.localClock = &March5th;
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  DeviceInfo info;
  ASSERT_EQ(job.DownloadLog(mgr->project, GetRouteType(), lines, 0, &info, &path), kDeviceOk);
  EXPECT_TRUE(ReadDumpBytes(NativePath(path.str())) == real);
  EXPECT_EQ(info.recordCount, 817);
  EXPECT_FALSE(AnyStartsWith(emu.ReceivedBodies(), "PMTK182"));
  ASSERT_GT(lines.GetCount(), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0 AND fName LIKE 'Bike 2008/01/27 %';"),
            std::to_string(lines.GetCount()) + "\n");
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadDevice, 0}));
}

// A bulk dump record: date, time and latitude text; the longitude text is the slot's last two bytes.
void PutBulkRecord(std::vector<uint8_t>& image, size_t at, const char* date, const char* time, float height,
                   const char* latitude, char ns) {
  std::memset(&image[at], 0, 36);
  std::memcpy(&image[at], date, std::strlen(date));
  std::memcpy(&image[at + 7], time, std::strlen(time));
  std::memcpy(&image[at + 15], &height, 4);
  std::memcpy(&image[at + 23], latitude, std::strlen(latitude));
  image[at + 33] = static_cast<uint8_t>(ns);
  image[at + 34] = '8';  // longitude 0.08
  image[at + 35] = ' ';
}

void PutBulkBlockHeader(std::vector<uint8_t>& image, size_t block, int records) {
  const size_t base = block * 0x10000;
  const uint16_t end = static_cast<uint16_t>(4 + 36 * records);
  image[base] = 4;
  image[base + 1] = 0;
  image[base + 2] = static_cast<uint8_t>(end);
  image[base + 3] = static_cast<uint8_t>(end >> 8);
  std::memset(&image[base + end], 0xFF, 4);
}

// The VN-W5900's flash: 32 blocks, records in blocks 0 (25 August 2022, north) and 2 (26 August,
// south), every other block empty.
std::vector<uint8_t> BulkImage() {
  std::vector<uint8_t> image(32 * 0x10000, 0x00);
  for (size_t b = 0; b < 32; ++b) {
    image[b * 0x10000] = image[b * 0x10000 + 1] = 0xFF;
  }
  PutBulkBlockHeader(image, 0, 3);
  PutBulkRecord(image, 4, "250822", "120000", 400.0f, "4807.0380", 'N');
  PutBulkRecord(image, 40, "250822", "120001", 401.0f, "4807.0400", 'N');
  PutBulkRecord(image, 76, "250822", "120002", 402.0f, "4807.0420", 'N');
  PutBulkBlockHeader(image, 2, 2);
  PutBulkRecord(image, 2 * 0x10000 + 4, "260822", "120000", 10.0f, "3351.2000", 'S');
  PutBulkRecord(image, 2 * 0x10000 + 40, "260822", "120001", 11.0f, "3351.2100", 'S');
  return image;
}

TEST_F(GPSDeviceJobDownloadTest, TheBulkReadModelsLogBecomesTracks) {
  logger.reset();
  Logger(5, "VN-W5900");
  const std::vector<uint8_t> image = BulkImage();
  logger->LoadFlash(image, 0, 0);
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  DeviceInfo info;
  info.recordCount = 5;
  ASSERT_EQ(Download(&path, lines, &info), kDeviceOk);
  EXPECT_EQ(path.str(), Prefix() + u"202235_947.bin");
  EXPECT_TRUE(ReadDumpBytes(NativePath(path.str())) == image);
  std::vector<int> all(32);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(logger->BulkRequests(), all);
  // The bulk link reads no settings: the caller's record is left alone.
  EXPECT_EQ(info.recordCount, 5);

  // A day apart and on the other side of the equator: two tracks, named after their first fix.
  ASSERT_EQ(lines.GetCount(), 2);
  EXPECT_EQ(Sql("SELECT fName FROM Line WHERE fZero=0 ORDER BY fID;"),
            "Track 2022/08/25 12:00\nTrack 2022/08/26 12:00\n");
  EXPECT_EQ(Sql("SELECT printf('%.5f|%.2f', fLatitude, fLongitude) FROM WP WHERE fZero=0 ORDER BY fID;"),
            "48.07038|0.08\n48.07040|0.08\n48.07042|0.08\n-33.51200|0.08\n-33.51210|0.08\n");
  EXPECT_FALSE(reports.OfCode(kProgressBytesRead).empty());
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadDevice, 0}));
}

TEST_F(GPSDeviceJobDownloadTest, APulledCableEndsTheBulkReadWithTwoAndKeepsTheBlocksRead) {
  logger.reset();
  Logger(5, "VN-W5900");
  const std::vector<uint8_t> image = BulkImage();
  logger->LoadFlash(image, 0, 0);
  logger->PullCableAfter(3 * 65540 + 1000);  // blocks 0 to 2 arrive whole
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  EXPECT_EQ(Download(&path, lines), kDeviceTimeout);
  EXPECT_TRUE(path.IsEmpty());
  const std::vector<uint8_t> partial = ReadDumpBytes(dumps / "202235_947.bin.partial");
  ASSERT_EQ(partial.size(), 3u * 0x10000);
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), image.begin()));
  EXPECT_EQ(lines.GetCount(), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0;"), "0\n");
  EXPECT_EQ(reports.seen.back(), (Report{100, kProgressReadDevice, 0}));
}

TEST_F(GPSDeviceJobDownloadTest, ABulkLogWithoutRecordsGives13) {
  logger.reset();
  Logger(5, "VN-W5900");
  std::vector<uint8_t> image(32 * 0x10000, 0xFF);
  logger->LoadFlash(image, 0, 0);
  WideString path;
  PtrList lines;
  EXPECT_EQ(Download(&path, lines), kDeviceNoData);
  EXPECT_EQ(lines.GetCount(), 0);
}

// A dump of the given points (UTC, latitude), one sector, as the logger's flash; its memory use.
uint32_t LoadPoints(testing::EmulatedLogger& logger, const std::vector<std::pair<uint32_t, double>>& points) {
  fakes::MtkDumpBuilder b;
  b.BeginSector(0x3F);  // UTC, VALID, LAT, LON, HEIGHT, SPEED: 32-byte records
  for (const auto& [utc, lat] : points) {
    fakes::MtkPoint p;
    p.utc = utc;
    p.valid = 2;
    p.lat = lat;
    p.lon = 8.0;
    p.speed = 10.0f;
    EXPECT_TRUE(b.AddPoint(p));
  }
  b.EndSector();
  const uint32_t used = 512 + 32 * static_cast<uint32_t>(points.size());
  logger.LoadFlash(b.Bytes(), used, static_cast<uint32_t>(points.size()));
  return used;
}

// A download whose only records are implausible makes nothing and says there is no data.
TEST_F(GPSDeviceJobDownloadTest, ADumpOfOnlyImplausibleRecordsGives13AndLeavesNothing) {
  constexpr uint32_t kT = 1714521600;  // 2024-05-01
  LoadPoints(*logger, {{kT, -3.5e281}, {kT + 1, -3.5e281}});
  WideString path;
  PtrList lines;
  EXPECT_EQ(Download(&path, lines), kDeviceNoData);
  EXPECT_EQ(lines.GetCount(), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Line WHERE fZero=0;"), "0\n");
}

// A damaged record dated 1974 in the middle of a log of three tracks (six hours apart) is dropped by
// the download as by Read from file: both give the same three tracks.
TEST_F(GPSDeviceJobDownloadTest, ADamagedRecordIsDroppedAsReadFromFileDropsIt) {
  constexpr uint32_t kT = 1714521600;
  constexpr uint32_t k1974 = 126230400;
  std::vector<std::pair<uint32_t, double>> points;
  for (int track = 0; track < 3; ++track) {
    for (int i = 0; i < 10; ++i) {
      points.emplace_back(kT + static_cast<uint32_t>(track * 6 * 3600 + i), 47.0 + track + i * 1e-4);
      if (track == 1 && i == 4) {
        points.emplace_back(k1974, 47.5);
      }
    }
  }
  LoadPoints(*logger, points);
  WideString path{std::u16string_view(Prefix())};
  PtrList lines;
  ASSERT_EQ(Download(&path, lines), kDeviceOk);
  auto pointsPerTrack = [](PtrList& made) {
    std::string out;
    for (krnLine_C* line : made.As<krnLine_C>()) {
      out += std::to_string(line->CountPoints()) + "\n";
    }
    return out;
  };
  EXPECT_EQ(pointsPerTrack(lines), "10\n10\n10\n");

  std::FILE* f = std::fopen(NativePath(path.str()).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  PtrList fromFile;
  EXPECT_EQ(ImportDumpTracks(f, mgr->project, GetRouteType(), 60, fromFile, nullptr), DumpImportResult::kTracks);
  std::fclose(f);
  EXPECT_EQ(pointsPerTrack(fromFile), "10\n10\n10\n");
}

WideString W(const std::string& s) { return WideString(std::u16string_view(Utf8ToUtf16(s))); }

// One day of assisted-GPS data: four 6-hour sets of 32 records, hours counted from the GPS epoch.
std::string EpoDay() {
  std::string file(7680, '\0');
  for (size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<char>(i * 7 + 3);
  }
  for (size_t r = 0; r < 128; ++r) {
    const uint32_t hour = 378000 + 6 * static_cast<uint32_t>(r / 32);
    for (int b = 0; b < 3; ++b) {
      file[r * 60 + b] = static_cast<char>(hour >> (8 * b));
    }
    file[r * 60 + 10] = 0;
    file[r * 60 + 11] = 0;
  }
  return file;
}

// The assisted-GPS update against the web fake's HTTPS listener as the maker's file host; the job's
// temporary folders go into a scratch TMPDIR so that the test sees whatever is left behind.
class GPSDeviceJobEpoTest : public GPSDeviceJobTest {
 protected:
  // The job with TMPDIR pointing at the scratch folder.
  int Update(GPSDeviceJob& job, EpoValidity& validity) {
    const char* tmp = std::getenv("TMPDIR");
    const bool had = tmp != nullptr;
    const std::string saved = tmp ? tmp : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    const int result = job.UpdateEpo(validity);
    if (had) {
      setenv("TMPDIR", saved.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    return result;
  }
  void Serve(testing::WebFake& fake) {
    SetMakerFileHost(W(fake.HttpsHost()));
    SetHttpCaFile(W(fake.CertFile()));
  }

  testing::ScratchFolder temp;
};

TEST_F(GPSDeviceJobEpoTest, TheHostsFileGoesToTheLoggerInFortyThreePackets) {
  const std::string day = EpoDay();
  testing::WebFake fake;
  fake.On("/public/AGPS/EPO/MTK7d.EPO", testing::WebFakeReply{200, day});
  BTD_START_WEB_FAKE(fake);
  Serve(fake);
  Logger(5, "BNV5200");
  GPSDeviceJob job = Job();
  EpoValidity validity;
  ASSERT_EQ(Update(job, validity), kDeviceOk);

  const EmulatedLoggerState s = logger->State();
  EXPECT_EQ(s.epoModeCommands, std::vector<std::string>{"PMTK253,1,115200"});
  EXPECT_EQ(s.epoPackets, 43);
  EXPECT_EQ(s.epoBadPackets, 0);
  ASSERT_EQ(s.epoRecords.size(), 43u * 180u);
  EXPECT_TRUE(std::equal(day.begin(), day.end(), s.epoRecords.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  EXPECT_TRUE(std::all_of(s.epoRecords.begin() + 7680, s.epoRecords.end(), [](uint8_t b) { return b == 0; }));
  const std::vector<uint8_t> back = {0x04, 0x24, 0x0E, 0x00, 0xFD, 0x00, 0x00,
                                     0x00, 0xC2, 0x01, 0x00, 0x30, 0x0D, 0x0A};
  ASSERT_EQ(s.epoReturnPackets.size(), 1u);
  EXPECT_EQ(s.epoReturnPackets[0], back);
  EXPECT_EQ(validity.GetDays(), 1);

  const auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].scheme, "https");
  EXPECT_EQ(requests[0].path, "/public/AGPS/EPO/MTK7d.EPO");
  // Upload reports between 40 and 100, and the temporary file and folder are gone.
  const std::vector<Report> upload = reports.OfCode(kProgressHotStart);
  ASSERT_FALSE(upload.empty());
  EXPECT_EQ(upload.front().pos, 40);
  EXPECT_EQ(upload.back().pos, 100);
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(GPSDeviceJobEpoTest, NothingUsableFromTheHostGives15AndLeavesNothingBehind) {
  struct Case {
    const char* what;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"not found", 404, "no such file"}, {"a size that is no whole record", 200, EpoDay() + "x"}, {"empty", 200, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WebFake fake;
    fake.On("/public/AGPS/EPO/MTK7d.EPO", testing::WebFakeReply{c.status, c.body});
    BTD_START_WEB_FAKE(fake);
    Serve(fake);
    logger.reset();
    Logger(5, "BNV5200");
    GPSDeviceJob job = Job();
    EpoValidity validity;
    EXPECT_EQ(Update(job, validity), kDeviceEpoDownloadFailed);
    EXPECT_EQ(fake.Requests().size(), 1u);
    EXPECT_TRUE(logger->State().epoModeCommands.empty());
    EXPECT_TRUE(IdentificationOnly(emu));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

// A host that never ends the file: the download stops once it passes the largest EPO file, the job
// gives 15 without sending the logger anything, nothing is left behind and the server was cut off long
// before it would have stopped.
TEST_F(GPSDeviceJobEpoTest, AnEndlessFileIsCutOffAtTheLargestEpoSize) {
  const long long endless = 64ll << 20;
  testing::WebFakeReply forever{200, EpoDay()};
  forever.endlessBytes = endless;
  testing::WebFake fake;
  fake.On("/public/AGPS/EPO/MTK7d.EPO", forever);
  BTD_START_WEB_FAKE(fake);
  Serve(fake);
  Logger(5, "BNV5200");
  GPSDeviceJob job = Job();
  EpoValidity validity;
  EXPECT_EQ(Update(job, validity), kDeviceEpoDownloadFailed);
  EXPECT_TRUE(logger->State().epoModeCommands.empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  const long long sent = fake.BodyBytesSent(0, 30);
  ASSERT_GT(sent, 0);
  EXPECT_LT(sent, endless / 2);
}

TEST_F(GPSDeviceJobEpoTest, WithoutAFileSourceTheUpdateGives15) {
  struct Case {
    int family;
    const char* name;
  };
  // No file host configured for family 5, no FTP server for family 3.
  for (const Case& c : {Case{5, "BNV5200"}, Case{3, "WQO_318PLUSs"}}) {
    SCOPED_TRACE(c.name);
    SetMakerFileHost(WideString());
    SetAgpsFtpHost(WideString());
    logger.reset();
    Logger(c.family, c.name);
    GPSDeviceJob job = Job(c.family);
    EpoValidity validity;
    EXPECT_EQ(Update(job, validity), kDeviceEpoDownloadFailed);
    EXPECT_TRUE(logger->State().epoModeCommands.empty());
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

TEST_F(GPSDeviceJobEpoTest, FamilyThreeFetchesTheFileFromTheFtpServerWithTheSettingsAccount) {
  const std::string day = EpoDay();
  testing::FtpFake ftp("wqo0001", "orbit-7");
  ftp.Serve("MTK7d.EPO", day);
  ASSERT_TRUE(ftp.Start());
  SetAgpsFtpHost(W(ftp.Host()));
  SetAgpsFtpPassword(W("orbit-7"));
  // A variant-1 model and the variant-2 one: the upload is the same for both.
  for (const char* name : {"WQO_318PLUSs", "WQO_571C"}) {
    SCOPED_TRACE(name);
    logger.reset();
    Logger(3, name);
    GPSDeviceJob job = Job(3);
    EpoValidity validity;
    ASSERT_EQ(Update(job, validity), kDeviceOk);
    EXPECT_EQ(logger->State().epoPackets, 43);
    EXPECT_EQ(logger->State().epoBadPackets, 0);
    EXPECT_EQ(validity.GetDays(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
  const std::vector<std::string> commands = ftp.Commands();
  auto has = [&](const std::string& c) { return std::find(commands.begin(), commands.end(), c) != commands.end(); };
  EXPECT_TRUE(has("USER wqo0001"));  // the default user
  EXPECT_TRUE(has("PASS orbit-7"));
  EXPECT_TRUE(has("TYPE I"));
  EXPECT_TRUE(has("RETR MTK7d.EPO"));

  // A refused log-in fetches nothing.
  SetAgpsFtpPassword(W("wrong"));
  logger.reset();
  Logger(3, "WQO_318PLUSs");
  GPSDeviceJob job = Job(3);
  EpoValidity validity;
  EXPECT_EQ(Update(job, validity), kDeviceEpoDownloadFailed);
  EXPECT_TRUE(logger->State().epoModeCommands.empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(GPSDeviceJobEpoTest, TheWindowsStayLiveWhileTheFileDownloads) {
  testing::WebFake fake;
  testing::WebFakeReply slow{200, EpoDay()};
  slow.stallBeforeSeconds = 0.4;
  fake.On("/public/AGPS/EPO/MTK7d.EPO", slow);
  BTD_START_WEB_FAKE(fake);
  Serve(fake);
  int yields = 0;
  auto previous = SetUiYieldHook([&] { ++yields; });
  const std::u16string target = temp.Wide("MTK7d.EPO");
  const bool fetched = FetchEpoFile(5, target);
  SetUiYieldHook(previous);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(std::filesystem::file_size(NativePath(target)), 7680u);
  EXPECT_GT(yields, 10);
}

TEST_F(GPSDeviceJobEpoTest, AHostNameThatWouldChangeTheAddressIsRefused) {
  SetMakerFileHost(W("example.org/evil?x="));
  EXPECT_TRUE(EpoFileUrl().empty());
  SetMakerFileHost(W("files.example.org"));
  EXPECT_EQ(EpoFileUrl(), "https://files.example.org/public/AGPS/EPO/MTK7d.EPO");
  SetAgpsFtpHost(W("user:pw@ftp.example.org"));
  EXPECT_TRUE(EpoFtpUrl().empty());
  SetAgpsFtpHost(W("ftp.example.org:2121"));
  EXPECT_EQ(EpoFtpUrl(), "ftp://ftp.example.org:2121/MTK7d.EPO");
}

}  // namespace
}  // namespace btd
