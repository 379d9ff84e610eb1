#include <errno.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fakes/LoggerEmulator.h"
#include "fakes/Stopwatch.h"
#include "platform/SerialPortPosix.h"

namespace btd {
namespace {

using testing::LoggerEmulator;
using Clock = testing::SteadyClock;
using testing::MsSince;

// ---- pure mappings ----

struct ParityCase {
  uint8_t parity;
  tcflag_t set;
  tcflag_t clear;
};

TEST(SerialDcbMapping, ParityTable) {
  const ParityCase cases[] = {
      {NOPARITY, 0, PARENB | PARODD | CMSPAR}, {ODDPARITY, PARENB | PARODD, CMSPAR},
      {EVENPARITY, PARENB, PARODD | CMSPAR},   {MARKPARITY, PARENB | PARODD | CMSPAR, 0},
      {SPACEPARITY, PARENB | CMSPAR, PARODD},
  };
  for (const ParityCase& c : cases) {
    DCB dcb;
    dcb.BaudRate = 115200;
    dcb.Parity = c.parity;
    termios tio{};
    ASSERT_EQ(ApplyDcbToTermios(dcb, &tio), 0);
    EXPECT_EQ(tio.c_cflag & c.set, c.set) << int(c.parity);
    EXPECT_EQ(tio.c_cflag & c.clear, 0u) << int(c.parity);
    DCB back;
    ReadDcbFromTermios(tio, &back);
    EXPECT_EQ(back.Parity, c.parity);
  }
  DCB bad;
  bad.Parity = 9;
  termios tio{};
  EXPECT_EQ(ApplyDcbToTermios(bad, &tio), EINVAL);
}

TEST(SerialDcbMapping, RawModeSizesStopBitsAndFlow) {
  termios tio{};
  tio.c_lflag = ICANON | ECHO | ISIG;
  tio.c_iflag = ICRNL;
  tio.c_oflag = OPOST | ONLCR;
  DCB dcb;
  dcb.BaudRate = 921600;
  dcb.ByteSize = 7;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = true;
  dcb.fOutX = true;
  dcb.fInX = true;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ASSERT_EQ(ApplyDcbToTermios(dcb, &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & ICRNL, 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&tio), B921600);
  EXPECT_EQ(tio.c_cflag & CSIZE, CS7);
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), IXON | IXOFF);
  EXPECT_EQ(tio.c_cc[VSTART], 17);
  EXPECT_EQ(tio.c_cc[VSTOP], 19);

  DCB rtsHandshake;
  rtsHandshake.BaudRate = 460800;
  rtsHandshake.fRtsControl = RTS_CONTROL_HANDSHAKE;
  ASSERT_EQ(ApplyDcbToTermios(rtsHandshake, &tio), 0);
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(cfgetospeed(&tio), B460800);

  DCB badBaud;
  badBaud.BaudRate = 123456;
  EXPECT_EQ(ApplyDcbToTermios(badBaud, &tio), EINVAL);
  DCB badSize;
  badSize.ByteSize = 9;
  EXPECT_EQ(ApplyDcbToTermios(badSize, &tio), EINVAL);
  DCB oneAndHalf;
  oneAndHalf.StopBits = ONE5STOPBITS;
  EXPECT_EQ(ApplyDcbToTermios(oneAndHalf, &tio), EINVAL);
  oneAndHalf.ByteSize = 5;
  EXPECT_EQ(ApplyDcbToTermios(oneAndHalf, &tio), 0);
}

struct PlanCase {
  COMMTIMEOUTS t;
  uint32_t count;
  bool immediate;
  bool returnOnFirst;
  int64_t totalMs;
  int64_t intervalMs;
};

TEST(SerialReadPlanTest, Win32DeadlineRules) {
  const PlanCase cases[] = {
      {{0, 0, 500, 0, 50}, 10, false, false, 500, -1},  // the logger link's settings
      {{MAXDWORD, 0, 0, 0, 0}, 10, true, false, -1, -1}, {{MAXDWORD, MAXDWORD, 200, 0, 0}, 10, false, true, 200, -1},
      {{20, 10, 100, 0, 0}, 5, false, false, 150, 20},   {{30, 0, 0, 0, 0}, 5, false, false, -1, 30},
      {{0, 0, 0, 0, 0}, 5, false, false, -1, -1},
  };
  for (const PlanCase& c : cases) {
    SerialReadPlan p = PlanSerialRead(c.t, c.count);
    EXPECT_EQ(p.immediate, c.immediate);
    EXPECT_EQ(p.returnOnFirst, c.returnOnFirst);
    EXPECT_EQ(p.totalMs, c.totalMs);
    EXPECT_EQ(p.intervalMs, c.intervalMs);
  }
  EXPECT_EQ(PlanSerialWriteMs({0, 0, 0, 0, 50}, 100), 50);
  EXPECT_EQ(PlanSerialWriteMs({0, 0, 0, 2, 10}, 100), 210);
  EXPECT_EQ(PlanSerialWriteMs({0, 0, 0, 0, 0}, 100), -1);
}

// ---- on a pseudo-terminal ----

COMMTIMEOUTS LinkTimeouts() { return COMMTIMEOUTS{0, 0, 500, 0, 50}; }

// The port at that rate with XON/XOFF both ways and the link's time-outs.
void SetXonXoffLink(SerialPortPosix& port, uint32_t rate) {
  DCB dcb;
  ASSERT_EQ(port.GetState(&dcb), 0);
  dcb.BaudRate = rate;
  dcb.fOutX = true;
  dcb.fInX = true;
  ASSERT_EQ(port.SetState(dcb), 0);
  port.SetTimeouts(LinkTimeouts());
}

// Reads until `want` bytes came or the generous deadline passed.
std::string ReadSome(SerialPortPosix& port, size_t want) {
  std::string got;
  Clock::time_point start = Clock::now();
  while (got.size() < want && MsSince(start) < testing::kGenerousWaitMs) {
    char buf[256];
    uint32_t n = 0;
    EXPECT_EQ(port.Read(buf, static_cast<uint32_t>(std::min<size_t>(sizeof buf, want - got.size())), &n), 0);
    got.append(buf, n);
  }
  return got;
}

struct LineCase {
  uint32_t baud;
  bool cts;
  bool xon;
};

TEST(SerialPortPty, RoundTripAtLoggerRatesWithRawModeAndFlowControl) {
  const LineCase cases[] = {{115200, false, true}, {460800, false, false}, {921600, true, false}};
  for (const LineCase& c : cases) {
    LoggerEmulator emu;
    ASSERT_TRUE(emu.ok());
    // The kernel hands out a pseudo-terminal in canonical mode with echo.
    EXPECT_FALSE(emu.HostLine().raw);

    SerialPortPosix port;
    ASSERT_EQ(port.Open(emu.SlavePath()), 0);
    DCB dcb;
    ASSERT_EQ(port.GetState(&dcb), 0);
    dcb.BaudRate = c.baud;
    dcb.fOutxCtsFlow = c.cts;
    dcb.fRtsControl = c.cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;  // the pseudo-terminal refuses modem lines; that is no error
    dcb.fOutX = c.xon;
    dcb.fInX = c.xon;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    ASSERT_EQ(port.SetState(dcb), 0) << c.baud;
    port.SetTimeouts(LinkTimeouts());

    LoggerEmulator::LineState line = emu.HostLine();
    ASSERT_TRUE(line.valid);
    EXPECT_TRUE(line.raw) << c.baud;
    EXPECT_TRUE(line.clocal && line.cread);
    EXPECT_EQ(line.baud, c.baud);
    EXPECT_EQ(line.crtscts, c.cts);
    EXPECT_EQ(line.ixon, c.xon);
    EXPECT_EQ(line.ixoff, c.xon);
    if (c.xon) {
      EXPECT_EQ(line.vstart, 0x11);
      EXPECT_EQ(line.vstop, 0x13);
    }
    DCB back;
    ASSERT_EQ(port.GetState(&back), 0);
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.fOutxCtsFlow, c.cts);

    // A CR in the host's frame and a binary byte from the logger arrive unchanged.
    std::string frame = LoggerEmulator::Frame("PWQO000,WQO");
    uint32_t written = 0;
    ASSERT_EQ(port.Write(frame.data(), static_cast<uint32_t>(frame.size()), &written), 0);
    EXPECT_EQ(written, frame.size());
    ASSERT_TRUE(emu.WaitForFrames(1));
    EXPECT_EQ(emu.ReceivedBytes(), frame);
    std::string reply = LoggerEmulator::Frame("PWQO001,WQO_318PLUS");
    std::string got = ReadSome(port, reply.size());
    EXPECT_EQ(got, reply);
    emu.SendRaw(std::string("\r\n\x04\xff\x00", 5));
    EXPECT_EQ(ReadSome(port, 5), std::string("\r\n\x04\xff\x00", 5));
  }
}

TEST(SerialPortPty, SecondOpenOfAHeldPortFails) {
  LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  SerialPortPosix first;
  ASSERT_EQ(first.Open(emu.SlavePath()), 0);
  SerialPortPosix second;
  // Root passes the kernel's exclusive mode and meets the lock (EWOULDBLOCK); for any other user
  // the exclusive mode answers first (EBUSY). Both say "in use".
  const int error = second.Open(emu.SlavePath());
  EXPECT_TRUE(error == EWOULDBLOCK || error == EBUSY) << error << ": " << std::strerror(error);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(first.IsOpen());
  first.Close();
  EXPECT_EQ(second.Open(emu.SlavePath()), 0);
  EXPECT_TRUE(second.IsOpen());
}

TEST(SerialPortPty, OpenFailuresLeaveThePortClosed) {
  SerialPortPosix port;
  EXPECT_EQ(port.Open("/nonexistent/ttyUSB9"), ENOENT);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open("/dev/null"), ENOTTY);
  EXPECT_FALSE(port.IsOpen());
  uint32_t n = 0;
  char c;
  EXPECT_EQ(port.Read(&c, 1, &n), EBADF);
}

TEST(SerialPortPty, ClosingTheMasterMakesTheNextReadFail) {
  LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  SerialPortPosix port;
  ASSERT_EQ(port.Open(emu.SlavePath()), 0);
  port.SetTimeouts(COMMTIMEOUTS{0, 0, 10000, 0, 50});
  emu.CloseMaster();
  char buf[16];
  uint32_t n = 0;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf, &n), EIO);
  EXPECT_LT(MsSince(start), 5000);  // at once, not after the time-out
  COMSTAT stat;
  EXPECT_EQ(port.QueueStatus(&stat), EIO);
}

TEST(SerialPortPty, ReadsKeepTheirDeadlines) {
  LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  SerialPortPosix port;
  ASSERT_EQ(port.Open(emu.SlavePath()), 0);
  char buf[64];
  uint32_t n = 0;

  // Read constant 500 ms, nothing coming: empty after about half a second.
  port.SetTimeouts(LinkTimeouts());
  Clock::time_point start = Clock::now();
  ASSERT_EQ(port.Read(buf, 10, &n), 0);
  int64_t took = MsSince(start);
  EXPECT_EQ(n, 0u);
  EXPECT_GE(took, 450);
  EXPECT_LT(took, 2000);

  // MAXDWORD interval with zero totals: what is buffered, at once (these reads wait for nothing, so
  // the bounds only have to stay far below a wait).
  emu.SendRaw("abc");
  ASSERT_TRUE(testing::WaitUntil([&] {
    COMSTAT stat;
    return port.QueueStatus(&stat) == 0 && stat.cbInQue == 3;
  }));
  port.SetTimeouts(COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0});
  start = Clock::now();
  ASSERT_EQ(port.Read(buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "abc");
  EXPECT_LT(MsSince(start), 1000);
  start = Clock::now();
  ASSERT_EQ(port.Read(buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_LT(MsSince(start), 1000);

  // An interval limit ends the read at the gap after the first bytes, long before the total.
  port.SetTimeouts(COMMTIMEOUTS{50, 0, 10000, 0, 0});
  emu.SendRaw("xyz");
  start = Clock::now();
  ASSERT_EQ(port.Read(buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "xyz");
  EXPECT_LT(MsSince(start), 5000);
}

TEST(SerialPortPty, WriteUnderXoffReturnsAtItsDeadline) {
  LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  SerialPortPosix port;
  ASSERT_EQ(port.Open(emu.SlavePath()), 0);
  ASSERT_NO_FATAL_FAILURE(SetXonXoffLink(port, 115200));
  // The line takes the logger's bytes in order: once the byte after the XOFF is queued, the XOFF
  // holds the line.
  auto sendThenWait = [&](const char* control, uint32_t queuedAfter) {
    emu.SendRaw(std::string(control) + "-");
    return testing::WaitUntil([&] {
      COMSTAT stat;
      return port.QueueStatus(&stat) == 0 && stat.cbInQue == queuedAfter;
    });
  };
  ASSERT_TRUE(sendThenWait("\x13", 1));  // XOFF

  std::string frame = LoggerEmulator::Frame("PMTK605");
  uint32_t written = 0;
  Clock::time_point start = Clock::now();
  ASSERT_EQ(port.Write(frame.data(), static_cast<uint32_t>(frame.size()), &written), 0);
  EXPECT_LT(written, frame.size());
  EXPECT_LT(MsSince(start), 1000);

  ASSERT_TRUE(sendThenWait("\x11", 2));  // XON lets the line go again
  std::string rest = frame.substr(written);
  uint32_t more = 0;
  ASSERT_EQ(port.Write(rest.data(), static_cast<uint32_t>(rest.size()), &more), 0);
  EXPECT_EQ(more, rest.size());
  ASSERT_TRUE(emu.WaitForFrames(1));
  EXPECT_EQ(emu.ReceivedBodies().at(0), "PMTK605");
}

// SETXON restarts output that a received XOFF stopped (a stray XOFF in line noise), without an XON
// from the other side.
TEST(SerialPortPty, SetXonRestartsOutputAReceivedXoffStopped) {
  LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  SerialPortPosix port;
  ASSERT_EQ(port.Open(emu.SlavePath()), 0);
  ASSERT_NO_FATAL_FAILURE(SetXonXoffLink(port, 460800));
  emu.SendRaw("\x13-");
  ASSERT_TRUE(testing::WaitUntil([&] {
    COMSTAT stat;
    return port.QueueStatus(&stat) == 0 && stat.cbInQue == 1;
  }));
  const std::string held = LoggerEmulator::Frame("PMTK182,2,10");
  uint32_t written = 0;
  ASSERT_EQ(port.Write(held.data(), static_cast<uint32_t>(held.size()), &written), 0);
  EXPECT_EQ(written, 0u);

  ASSERT_EQ(port.LineControl(SETXON), 0);
  const std::string frame = LoggerEmulator::Frame("PMTK182,2,8");
  ASSERT_EQ(port.Write(frame.data(), static_cast<uint32_t>(frame.size()), &written), 0);
  EXPECT_EQ(written, frame.size());
  ASSERT_TRUE(emu.WaitForFrames(1));
  EXPECT_EQ(emu.ReceivedBodies().at(0), "PMTK182,2,8");
  // Output that was not stopped goes on as before.
  ASSERT_EQ(port.LineControl(SETXON), 0);
  ASSERT_EQ(port.Write(frame.data(), static_cast<uint32_t>(frame.size()), &written), 0);
  EXPECT_EQ(written, frame.size());
  ASSERT_TRUE(emu.WaitForFrames(2));
}

TEST(SerialPortPty, QueueCountsPurgeAndModemLines) {
  LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  SerialPortPosix port;
  ASSERT_EQ(port.Open(emu.SlavePath()), 0);
  emu.SendRaw("0123456789");
  COMSTAT stat;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(port.QueueStatus(&stat), 0);
    if (stat.cbInQue == 10) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(stat.cbInQue, 10u);
  ASSERT_EQ(port.Purge(PURGE_RXCLEAR), 0);
  ASSERT_EQ(port.QueueStatus(&stat), 0);
  EXPECT_EQ(stat.cbInQue, 0u);

  // A pseudo-terminal has no modem lines: setting them is no error, the status reads empty.
  EXPECT_EQ(port.LineControl(SETDTR), 0);
  EXPECT_EQ(port.LineControl(CLRRTS), 0);
  uint32_t lines = 99;
  EXPECT_EQ(port.ModemStatus(&lines), 0);
  EXPECT_EQ(lines, 0u);
  EXPECT_EQ(port.LineControl(77), EINVAL);
  EXPECT_EQ(port.Drain(500), 0);

  bool ready = true;
  EXPECT_EQ(port.WaitForInput(20, &ready), 0);
  EXPECT_FALSE(ready);
  emu.SendRaw("!");
  EXPECT_EQ(port.WaitForInput(2000, &ready), 0);
  EXPECT_TRUE(ready);
}

}  // namespace
}  // namespace btd
