/*
 * Opens and drives one serial port through the POSIX layer in port_, turning the error numbers it
 * returns into exceptions. Open resolves a COM number to a device path, opens it, then reads the
 * line settings, changes them and writes them back. Calls that need an open port go through
 * CheckOpen first and throw EBADF when it is closed. Time-outs set here govern later reads and
 * writes, and FlushOutput derives its wait from them.
 */
#include "device/port/CSerialPort.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "base/ConvertUtf.h"
#include "device/port/ComPortMap.h"

namespace btd {

CSerialException::CSerialException(int error) : m_dwError(error) {
  char buffer[256] = {0};
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  // Copied into the string because buffer ends with the constructor; what() later returns a
  // pointer into message_.
  message_ = text != nullptr ? text : "";
}

bool CSerialException::GetErrorMessage(char16_t* buffer, unsigned size, unsigned* helpContext) const {
  if (helpContext != nullptr) {
    *helpContext = 0;
  }
  if (buffer == nullptr || size == 0) {
    return false;
  }
  std::u16string text = GetErrorMessage();
  // One place is kept for the NUL: with size 4 and a 10-character text, 3 characters are copied
  // and the NUL goes to index 3.
  size_t n = std::min<size_t>(text.size(), size - 1);
  text.copy(buffer, n);
  buffer[n] = 0;
  return !text.empty();
}

std::u16string CSerialException::GetErrorMessage() const {
  std::u16string text = Utf8ToUtf16(message_);
  if (text.size() > 4096) {
    text.resize(4096);
  }
  return text;
}

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::Check(int error) {
  if (error != 0) {
    throw CSerialException(error);
  }
}

void CSerialPort::CheckOpen() {
  if (!port_.IsOpen()) {
    throw CSerialException(EBADF);
  }
}

// Has two failure paths. A number that does not resolve or a device that does not open sets
// openError_ and returns; a failure while applying settings throws with the port open and
// openError_ still 0.
void CSerialPort::Open(int port, uint32_t baud, Parity parity, uint8_t dataBits, StopBits stopBits, FlowControl flow,
                       bool /*overlapped*/) {
  Close();
  openError_ = 0;
  triedPath_.clear();
  std::string path;
  // The sign is tested before the cast, since -1 would otherwise become 4294967295.
  if (port <= 0 || !ResolveComPort(static_cast<unsigned>(port), &path)) {
    openError_ = ENOENT;
    return;
  }
  triedPath_ = path;
  openError_ = port_.Open(path);
  if (openError_ != 0) {
    return;
  }
  // Set only once the device is open, so a failed attempt leaves path_ empty and shows up in
  // triedPath_ alone.
  path_ = path;

  DCB dcb;
  // Starts from the driver's current settings, so fields not assigned below keep their values.
  Check(port_.GetState(&dcb));
  dcb.BaudRate = baud;
  dcb.ByteSize = dataBits;
  switch (parity) {
    case EvenParity:
      dcb.Parity = EVENPARITY;
      break;
    case MarkParity:
      dcb.Parity = MARKPARITY;
      break;
    case NoParity:
      dcb.Parity = NOPARITY;
      break;
    case OddParity:
      dcb.Parity = ODDPARITY;
      break;
    case SpaceParity:
      dcb.Parity = SPACEPARITY;
      break;
  }
  switch (stopBits) {
    case OneStopBit:
      dcb.StopBits = ONESTOPBIT;
      break;
    case OnePointFiveStopBits:
      dcb.StopBits = ONE5STOPBITS;
      break;
    case TwoStopBits:
      dcb.StopBits = TWOSTOPBITS;
      break;
  }
  // The state just read may carry flow control from earlier use; clearing these first lets the
  // switch turn on only the chosen kind.
  dcb.fDsrSensitivity = false;
  dcb.fOutX = false;
  dcb.fInX = false;
  dcb.fOutxCtsFlow = false;
  dcb.fOutxDsrFlow = false;
  switch (flow) {
    case NoFlowControl:
      break;
    case CtsRtsFlowControl:
      dcb.fOutxCtsFlow = true;
      dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
      break;
    case CtsDtrFlowControl:
      dcb.fOutxCtsFlow = true;
      dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
      break;
    case DsrRtsFlowControl:
      dcb.fOutxDsrFlow = true;
      dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
      break;
    case DsrDtrFlowControl:
      dcb.fOutxDsrFlow = true;
      dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
      break;
    case XonXoffFlowControl:
      dcb.fOutX = true;
      dcb.fInX = true;
      dcb.XonChar = 0x11;
      dcb.XoffChar = 0x13;
      dcb.XonLim = 100;
      dcb.XoffLim = 100;
      break;
  }
  Check(port_.SetState(dcb));
}

void CSerialPort::Close() {
  port_.Close();
  path_.clear();
}

uint32_t CSerialPort::Read(void* buffer, uint32_t count) {
  CheckOpen();
  uint32_t done = 0;
  Check(port_.Read(buffer, count, &done));
  return done;
}

uint32_t CSerialPort::Write(const void* buffer, uint32_t count) {
  CheckOpen();
  uint32_t done = 0;
  Check(port_.Write(buffer, count, &done));
  return done;
}

// Differs from Write in using WriteSome, so the caller must handle a short count and offer the
// rest again.
uint32_t CSerialPort::WriteAvailable(const void* buffer, uint32_t count) {
  CheckOpen();
  uint32_t done = 0;
  Check(port_.WriteSome(buffer, count, &done));
  return done;
}

int CSerialPort::OutQueueCount() {
  COMSTAT stat;
  TakeLineStatus(stat);
  return static_cast<int>(stat.cbOutQue);
}

int CSerialPort::InQueueCount() {
  COMSTAT stat;
  TakeLineStatus(stat);
  return static_cast<int>(stat.cbInQue);
}

void CSerialPort::GetLineSettings(DCB& dcb) {
  CheckOpen();
  Check(port_.GetState(&dcb));
}

void CSerialPort::SetLineSettings(const DCB& dcb) {
  CheckOpen();
  Check(port_.SetState(dcb));
}

void CSerialPort::GetPortTimeouts(COMMTIMEOUTS& timeouts) {
  CheckOpen();
  port_.GetTimeouts(&timeouts);
}

void CSerialPort::SetPortTimeouts(const COMMTIMEOUTS& timeouts) {
  CheckOpen();
  port_.SetTimeouts(timeouts);
}

void CSerialPort::SetQueueSizes(uint32_t inQueue, uint32_t outQueue) {
  CheckOpen();
  // Both sizes are checked before either is stored, so a rejected call changes nothing.
  if (inQueue == 0 || outQueue == 0) {
    throw CSerialException(EINVAL);
  }
  inQueueSize_ = inQueue;
  outQueueSize_ = outQueue;
}

// Replaces the whole set without reading the current one, so write time-outs are overwritten too;
// UseImmediateReads keeps them.
void CSerialPort::UseImmediateTimeouts() {
  COMMTIMEOUTS t;
  t.ReadIntervalTimeout = MAXDWORD;
  SetPortTimeouts(t);
}

void CSerialPort::ClearWriteTimeouts() {
  COMMTIMEOUTS t;
  GetPortTimeouts(t);
  t.WriteTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  SetPortTimeouts(t);
}

void CSerialPort::UseImmediateReads() {
  COMMTIMEOUTS t;
  GetPortTimeouts(t);
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutConstant = 0;
  t.ReadTotalTimeoutMultiplier = 0;
  SetPortTimeouts(t);
}

// Leaves path_ empty although the port is open, because only Open learns a device path.
void CSerialPort::AdoptHandle(int fd) {
  Close();
  Check(port_.Adopt(fd));
}

// Needs no open check; the caller takes over the returned descriptor and must close it.
int CSerialPort::ReleaseHandle() {
  path_.clear();
  return port_.Release();
}

void CSerialPort::SendImmediateChar(char c) {
  if (Write(&c, 1) != 1) {
    throw CSerialException(ETIMEDOUT);
  }
}

void CSerialPort::BreakOn() { LineControl(SETBREAK); }
void CSerialPort::BreakOff() { LineControl(CLRBREAK); }

void CSerialPort::TakeLineErrors(uint32_t& errors) {
  COMSTAT stat;
  // Queried although the result is unused, so that a closed port or failed query still throws.
  TakeLineStatus(stat);
  errors = 0;
}

void CSerialPort::TakeLineStatus(COMSTAT& status) {
  CheckOpen();
  Check(port_.QueueStatus(&status));
}

void CSerialPort::LineControl(uint32_t code) {
  CheckOpen();
  Check(port_.LineControl(code));
}

uint32_t CSerialPort::GetModemLines() {
  CheckOpen();
  uint32_t status = 0;
  Check(port_.ModemStatus(&status));
  return status;
}

void CSerialPort::FlushOutput() {
  COMSTAT stat;
  TakeLineStatus(stat);
  COMMTIMEOUTS t;
  port_.GetTimeouts(&t);
  int64_t limit = PlanSerialWriteMs(t, stat.cbOutQue);
  // A negative limit means no write time-out: -1 waits up to 5000 ms, while 200 stays 200 and 0
  // stays 0.
  Check(port_.Drain(limit < 0 ? 5000 : limit));
}

void CSerialPort::PurgeQueues(uint32_t flags) {
  CheckOpen();
  Check(port_.Purge(flags));
}

// False covers both an expired wait and a wake through wakeFd, so a caller that must tell them
// apart has to check wakeFd itself.
bool CSerialPort::WaitForReceive(uint32_t milliseconds, int wakeFd) {
  CheckOpen();
  bool ready = false;
  Check(port_.WaitForInput(milliseconds, &ready, wakeFd));
  return ready;
}

}  // namespace btd
