/*
 * Drives a CSerialPort against the pseudo-terminal of an emulated logger. The fixture publishes
 * the terminal as COM7 through an environment variable and points the sysfs lookup at a missing
 * directory, so the tests open it by number like a real port. Results are checked from both ends:
 * what the port returns or throws, and what the emulator sees as bytes and line settings. Ports
 * that cannot be opened are told by IsOpen, while refused settings and failed calls throw
 * CSerialException.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/port/CSerialPort.h"
#include "device/port/ComPortMap.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/Stopwatch.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/SysfsTtyList.h"

namespace btd {
namespace {

using testing::LoggerEmulator;
using Clock = testing::SteadyClock;
using testing::MsSince;

// The port a logger link opens, with the link's time-outs.
class CSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.ok());
    SetSysfsRoot("/nonexistent-sysfs");  // only the extra port exists
    setenv(kExtraSerialPortsEnv, ("COM7=" + emu.SlavePath() + "|Test logger").c_str(), 1);
  }
  // The environment variable and the sysfs root are process-wide. Left set, they would lead later
  // tests to a terminal that is gone.
  void TearDown() override {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
  }
  // The 500 ms read constant is what the deadline test measures against.
  static void LinkTimeouts(CSerialPort& port) {
    COMMTIMEOUTS t;
    t.ReadTotalTimeoutConstant = 500;
    t.WriteTotalTimeoutConstant = 50;
    port.SetPortTimeouts(t);
    port.SetQueueSizes(8194, 1024);
  }
  // One Read may time out with fewer bytes than asked for, so this gathers pieces until the wanted
  // count or the time limit. On a time-out it returns what came, and the caller's comparison then
  // shows the partial text.
  std::string ReadFor(CSerialPort& port, size_t want) {
    std::string got;
    Clock::time_point start = Clock::now();
    while (got.size() < want && MsSince(start) < testing::kGenerousWaitMs) {
      char buf[256];
      // Read fills buf before append copies from it, because arguments are evaluated before the
      // call. The minimum keeps it from taking bytes beyond the wanted count.
      got.append(buf, port.Read(buf, static_cast<uint32_t>(std::min(sizeof buf, want - got.size()))));
    }
    return got;
  }

  TempSettingsRoot settings;
  LoggerEmulator emu;
};

TEST_F(CSerialPortTest, ExtraPortEntryReachesThePseudoTerminal) {
  CSerialPort port;
  port.Open(7, 115200);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DevicePath(), emu.SlavePath());
  LinkTimeouts(port);
  std::string frame = LoggerEmulator::Frame("PWQO000,WQO");
  EXPECT_EQ(port.Write(frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
  std::string reply = LoggerEmulator::Frame("PWQO001,WQO_318PLUS");
  EXPECT_EQ(ReadFor(port, reply.size()), reply);
  EXPECT_EQ(emu.ReceivedBodiesOnce(1), (std::vector<std::string>{"PWQO000,WQO"}));
  LoggerEmulator::LineState line = emu.HostLine();
  EXPECT_TRUE(line.raw);
  EXPECT_EQ(line.baud, 115200u);
  EXPECT_FALSE(line.crtscts);
  EXPECT_FALSE(line.ixon);
}

TEST_F(CSerialPortTest, FlowControlChoicesReachTheLine) {
  CSerialPort port;
  port.Open(7, 460800, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::XonXoffFlowControl);
  ASSERT_TRUE(port.IsOpen());
  LoggerEmulator::LineState line = emu.HostLine();
  EXPECT_EQ(line.baud, 460800u);
  EXPECT_TRUE(line.ixon && line.ixoff);
  // 17 and 19 are the ASCII control characters DC1 and DC3, the usual XON and XOFF.
  EXPECT_EQ(line.vstart, 17);
  EXPECT_EQ(line.vstop, 19);
  EXPECT_FALSE(line.crtscts);
  DCB dcb;
  port.GetLineSettings(dcb);
  EXPECT_EQ(dcb.XonLim, 100);
  EXPECT_EQ(dcb.XoffLim, 100);

  // Opened again without a Close in between; ixon must be off afterwards, so the earlier flow
  // control choice does not linger.
  port.Open(7, 921600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::CtsRtsFlowControl);
  ASSERT_TRUE(port.IsOpen());
  line = emu.HostLine();
  EXPECT_EQ(line.baud, 921600u);
  EXPECT_TRUE(line.crtscts);
  EXPECT_FALSE(line.ixon);
}

TEST_F(CSerialPortTest, PortsThatDoNotOpenStayClosedWithoutException) {
  CSerialPort port;
  EXPECT_NO_THROW(port.Open(300, 115200));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_NO_THROW(port.Open(0, 115200));
  EXPECT_FALSE(port.IsOpen());

  CSerialPort holder;
  holder.Open(7, 115200);
  ASSERT_TRUE(holder.IsOpen());
  // While holder has the device, a second open fails quietly, and it works once holder has closed.
  EXPECT_NO_THROW(port.Open(7, 115200));
  EXPECT_FALSE(port.IsOpen());
  holder.Close();
  holder.Close();  // harmless twice
  port.Open(7, 115200);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(CSerialPortTest, RefusedLineSettingsThrowAndLeaveThePortOpen) {
  CSerialPort port;
  // The device is opened before its line settings are applied, so a refused baud rate throws with
  // the port already open.
  EXPECT_THROW(port.Open(7, 123457), CSerialException);
  EXPECT_TRUE(port.IsOpen());
  try {
    port.Open(7, 115200, CSerialPort::NoParity, 9);
    FAIL() << "nine data bits accepted";
  } catch (const CSerialException& e) {
    EXPECT_EQ(e.m_dwError, EINVAL);
  }
}

TEST_F(CSerialPortTest, UnpluggedDeviceThrowsOnTheNextRead) {
  CSerialPort port;
  port.Open(7, 115200);
  ASSERT_TRUE(port.IsOpen());
  LinkTimeouts(port);
  // Closing the master end plays the part of pulling the plug: the read must fail with EIO rather
  // than time out with 0 bytes.
  emu.CloseMaster();
  char buf[8];
  try {
    port.Read(buf, sizeof buf);
    FAIL() << "read after unplug succeeded";
  } catch (const CSerialException& e) {
    EXPECT_EQ(e.m_dwError, EIO);
    EXPECT_FALSE(e.GetErrorMessage().empty());
    // Room for five characters and the terminating zero, hence the comparison with the first five.
    // The 9 in help shows that the call really overwrites it.
    char16_t small[6];
    unsigned help = 9;
    EXPECT_TRUE(e.GetErrorMessage(small, 6, &help));
    EXPECT_EQ(help, 0u);
    EXPECT_EQ(std::u16string(small), e.GetErrorMessage().substr(0, 5));
  }
  EXPECT_THROW(port.InQueueCount(), CSerialException);
}

TEST_F(CSerialPortTest, ReadWithTheLinkTimeoutsKeepsItsDeadline) {
  CSerialPort port;
  port.Open(7, 115200);
  ASSERT_TRUE(port.IsOpen());
  LinkTimeouts(port);
  char buf[32];
  Clock::time_point start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
  int64_t took = MsSince(start);
  // 50 ms of slack below the 500 ms time-out, and a wide upper bound for a busy machine.
  EXPECT_GE(took, 450);
  EXPECT_LT(took, 2000);

  port.UseImmediateTimeouts();
  start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
  EXPECT_LT(MsSince(start), 450);  // no wait: far below the link's read time-out
  COMMTIMEOUTS t;
  port.GetPortTimeouts(t);
  EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
}

TEST_F(CSerialPortTest, QueueAndLineCalls) {
  CSerialPort port;
  port.Open(7, 115200);
  ASSERT_TRUE(port.IsOpen());
  LinkTimeouts(port);
  emu.SendRaw("12345");
  EXPECT_TRUE(port.WaitForReceive(testing::kGenerousWaitMs));
  // The wait can end on the first byte, so the count is polled until all five have arrived.
  EXPECT_TRUE(testing::WaitUntil([&] { return port.InQueueCount() >= 5; }));
  EXPECT_EQ(port.InQueueCount(), 5);
  port.PurgeRxClear();
  EXPECT_EQ(port.InQueueCount(), 0);
  EXPECT_NO_THROW(port.SetDtr());
  EXPECT_NO_THROW(port.ClearRts());
  // A pseudo-terminal has no modem lines: setting them must merely not throw, and they read as 0.
  EXPECT_EQ(port.GetModemLines(), 0u);
  EXPECT_NO_THROW(port.FlushOutput());
  port.SendImmediateChar('Z');
  EXPECT_TRUE(emu.WaitForBytes(1));
  EXPECT_EQ(emu.ReceivedBytes(), "Z");
  EXPECT_THROW(port.SetQueueSizes(0, 1024), CSerialException);

  port.Close();
  // After Close, calls throw instead of returning 0, so a closed port is not mistaken for a quiet
  // one.
  EXPECT_THROW(port.InQueueCount(), CSerialException);
  EXPECT_THROW(port.Write("x", 1), CSerialException);
}

}  // namespace
}  // namespace btd
