#include "platform/SerialPortPosix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace btd {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A pseudo-terminal has no modem lines and says so with ENOTTY (some drivers with EINVAL); a link
// that works without them must not fail over it.
bool NoModemLines(int error) { return error == ENOTTY || error == EINVAL; }

struct SpeedEntry {
  uint32_t baud;
  speed_t speed;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},        {200, B200},
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},      {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},  {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

}  // namespace

SerialReadPlan PlanSerialRead(const COMMTIMEOUTS& t, uint32_t count) {
  SerialReadPlan plan;
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    plan.immediate = true;
    return plan;
  }
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD && t.ReadTotalTimeoutConstant > 0 &&
      t.ReadTotalTimeoutConstant < MAXDWORD) {
    plan.returnOnFirst = true;
    plan.totalMs = t.ReadTotalTimeoutConstant;
    return plan;
  }
  if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0) {
    plan.totalMs = static_cast<int64_t>(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
  }
  if (t.ReadIntervalTimeout != 0) {
    plan.intervalMs = t.ReadIntervalTimeout;
  }
  return plan;
}

int64_t PlanSerialWriteMs(const COMMTIMEOUTS& t, uint32_t count) {
  if (t.WriteTotalTimeoutMultiplier == 0 && t.WriteTotalTimeoutConstant == 0) {
    return -1;
  }
  return static_cast<int64_t>(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
}

speed_t BaudToSpeed(uint32_t baud) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) {
      return e.speed;
    }
  }
  return B0;
}

uint32_t SpeedToBaud(speed_t speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.speed == speed) {
      return e.baud;
    }
  }
  return 0;
}

int ApplyDcbToTermios(const DCB& dcb, termios* tio) {
  speed_t speed = BaudToSpeed(dcb.BaudRate);
  if (speed == B0) {
    return EINVAL;
  }
  // Raw always: a terminal in canonical mode would echo, translate CR and eat the binary acks of an
  // assisted-GPS upload.
  cfmakeraw(tio);
  tio->c_cflag |= CLOCAL | CREAD;
  tio->c_cc[VMIN] = 0;
  tio->c_cc[VTIME] = 0;
  cfsetispeed(tio, speed);
  cfsetospeed(tio, speed);

  tio->c_cflag &= ~CSIZE;
  switch (dcb.ByteSize) {
    case 5:
      tio->c_cflag |= CS5;
      break;
    case 6:
      tio->c_cflag |= CS6;
      break;
    case 7:
      tio->c_cflag |= CS7;
      break;
    case 8:
      tio->c_cflag |= CS8;
      break;
    default:
      return EINVAL;
  }

  tio->c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (dcb.Parity) {
    case NOPARITY:
      break;
    case ODDPARITY:
      tio->c_cflag |= PARENB | PARODD;
      break;
    case EVENPARITY:
      tio->c_cflag |= PARENB;
      break;
    case MARKPARITY:
      tio->c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case SPACEPARITY:
      tio->c_cflag |= PARENB | CMSPAR;
      break;
    default:
      return EINVAL;
  }
  if (dcb.fParity && dcb.Parity != NOPARITY) {
    tio->c_iflag |= INPCK;
  } else {
    tio->c_iflag &= ~INPCK;
  }

  switch (dcb.StopBits) {
    case ONESTOPBIT:
      tio->c_cflag &= ~CSTOPB;
      break;
    case ONE5STOPBITS:
      // termios gives 1.5 stop bits for CSTOPB with 5 data bits and nothing else.
      if (dcb.ByteSize != 5) {
        return EINVAL;
      }
      tio->c_cflag |= CSTOPB;
      break;
    case TWOSTOPBITS:
      tio->c_cflag |= CSTOPB;
      break;
    default:
      return EINVAL;
  }

  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
    tio->c_cflag |= CRTSCTS;
  } else {
    tio->c_cflag &= ~CRTSCTS;
  }
  tio->c_iflag &= ~(IXON | IXOFF | IXANY);
  if (dcb.fOutX) {
    tio->c_iflag |= IXON;
  }
  if (dcb.fInX) {
    tio->c_iflag |= IXOFF;
  }
  tio->c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  tio->c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  return 0;
}

void ReadDcbFromTermios(const termios& tio, DCB* dcb) {
  uint32_t baud = SpeedToBaud(cfgetospeed(&tio));
  if (baud != 0) {
    dcb->BaudRate = baud;
  }
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      dcb->ByteSize = 5;
      break;
    case CS6:
      dcb->ByteSize = 6;
      break;
    case CS7:
      dcb->ByteSize = 7;
      break;
    default:
      dcb->ByteSize = 8;
      break;
  }
  if (!(tio.c_cflag & PARENB)) {
    dcb->Parity = NOPARITY;
  } else if (tio.c_cflag & CMSPAR) {
    dcb->Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    dcb->Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  dcb->fParity = (tio.c_iflag & INPCK) != 0;
  if (tio.c_cflag & CSTOPB) {
    dcb->StopBits = dcb->ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  } else {
    dcb->StopBits = ONESTOPBIT;
  }
  dcb->fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
  dcb->fOutX = (tio.c_iflag & IXON) != 0;
  dcb->fInX = (tio.c_iflag & IXOFF) != 0;
  dcb->XonChar = static_cast<char>(tio.c_cc[VSTART]);
  dcb->XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
}

SerialPortPosix::~SerialPortPosix() { Close(); }

int SerialPortPosix::Open(const std::string& devicePath) {
  Close();
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  // flock keeps a second program out even when it runs as root, which TIOCEXCL does not.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return error;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  ::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  int error = PrepareOpened();
  if (error != 0) {
    Close();
  }
  return error;
}

int SerialPortPosix::Adopt(int fd) {
  Close();
  if (fd < 0 || !::isatty(fd)) {
    return fd < 0 ? EBADF : ENOTTY;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  fd_ = fd;
  int error = PrepareOpened();
  if (error != 0) {
    Close();
  }
  return error;
}

int SerialPortPosix::PrepareOpened() {
  dcb_ = DCB();
  timeouts_ = COMMTIMEOUTS();
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    return errno;
  }
  ReadDcbFromTermios(tio, &dcb_);
  dcb_.Parity = NOPARITY;
  dcb_.ByteSize = 8;
  dcb_.StopBits = ONESTOPBIT;
  if (BaudToSpeed(dcb_.BaudRate) == B0) {
    dcb_.BaudRate = 9600;
  }
  return SetState(dcb_);
}

int SerialPortPosix::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void SerialPortPosix::Close() {
  if (fd_ < 0) {
    return;
  }
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

int SerialPortPosix::GetState(DCB* dcb) const {
  if (fd_ < 0) {
    return EBADF;
  }
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    return errno;
  }
  *dcb = dcb_;
  ReadDcbFromTermios(tio, dcb);
  // Kept as asked: termios has one CRTSCTS bit for both directions.
  dcb->fRtsControl = dcb_.fRtsControl;
  return 0;
}

int SerialPortPosix::SetState(const DCB& dcb) {
  if (fd_ < 0) {
    return EBADF;
  }
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    return errno;
  }
  int error = ApplyDcbToTermios(dcb, &tio);
  if (error != 0) {
    return error;
  }
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    return errno;
  }
  error = ModemLine(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
  if (error == 0 && dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
    error = ModemLine(TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
  }
  if (error != 0) {
    return error;
  }
  dcb_ = dcb;
  return 0;
}

int SerialPortPosix::ModemLine(int bits, bool on) {
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && !NoModemLines(errno)) {
    return errno;
  }
  return 0;
}

int SerialPortPosix::Read(void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  if (fd_ < 0) {
    return EBADF;
  }
  SerialReadPlan plan = PlanSerialRead(timeouts_, count);
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t start = NowMs();
  int64_t lastByte = start;
  uint32_t got = 0;
  bool hungUp = false;
  while (got < count) {
    ssize_t r = ::read(fd_, bytes + got, count - got);
    if (r > 0) {
      got += static_cast<uint32_t>(r);
      lastByte = NowMs();
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      int error = errno;
      *done = got;
      return got > 0 ? 0 : error;
    }
    // A hung-up terminal reads as empty for ever; it only shows in poll.
    if (hungUp) {
      *done = got;
      return got > 0 ? 0 : EIO;
    }
    if (plan.immediate || (plan.returnOnFirst && got > 0)) {
      break;
    }
    int64_t now = NowMs();
    int64_t wait = -1;
    if (plan.totalMs >= 0) {
      wait = start + plan.totalMs - now;
    }
    if (plan.intervalMs >= 0 && got > 0) {
      int64_t gap = lastByte + plan.intervalMs - now;
      wait = wait < 0 ? gap : std::min(wait, gap);
    }
    if ((plan.totalMs >= 0 || (plan.intervalMs >= 0 && got > 0)) && wait <= 0) {
      break;
    }
    pollfd p{fd_, POLLIN, 0};
    int rc = ::poll(&p, 1, wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    if (rc < 0 && errno != EINTR) {
      *done = got;
      return errno;
    }
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      hungUp = true;  // one more read takes what is still queued
    }
  }
  *done = got;
  return 0;
}

int SerialPortPosix::Write(const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  if (fd_ < 0) {
    return EBADF;
  }
  int64_t limit = PlanSerialWriteMs(timeouts_, count);
  int64_t start = NowMs();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t sent = 0;
  while (sent < count) {
    ssize_t r = ::write(fd_, bytes + sent, count - sent);
    if (r > 0) {
      sent += static_cast<uint32_t>(r);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      *done = sent;
      return errno;
    }
    int64_t wait = -1;
    if (limit >= 0) {
      wait = start + limit - NowMs();
      if (wait <= 0) {
        break;  // the deadline passed: a short write, as a time-out gives
      }
    }
    // Never a blocking write: an XOFF from the other end would hold it for ever.
    pollfd p{fd_, POLLOUT, 0};
    int rc = ::poll(&p, 1, wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    if (rc < 0 && errno != EINTR) {
      *done = sent;
      return errno;
    }
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      *done = sent;
      return EIO;
    }
  }
  *done = sent;
  return 0;
}

int SerialPortPosix::WriteSome(const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  if (fd_ < 0) {
    return EBADF;
  }
  if (count == 0) {
    return 0;
  }
  for (;;) {
    const ssize_t r = ::write(fd_, buffer, count);
    if (r >= 0) {
      *done = static_cast<uint32_t>(r);
      return 0;
    }
    if (errno == EAGAIN) {
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

int SerialPortPosix::QueueStatus(COMSTAT* stat) {
  *stat = COMSTAT();
  if (fd_ < 0) {
    return EBADF;
  }
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    return EIO;
  }
  int in = 0;
  int out = 0;
  if (::ioctl(fd_, TIOCINQ, &in) != 0) {
    return errno;
  }
  if (::ioctl(fd_, TIOCOUTQ, &out) != 0) {
    return errno;
  }
  stat->cbInQue = static_cast<uint32_t>(std::max(in, 0));
  stat->cbOutQue = static_cast<uint32_t>(std::max(out, 0));
  return 0;
}

int SerialPortPosix::Purge(uint32_t flags) {
  if (fd_ < 0) {
    return EBADF;
  }
  bool tx = (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) != 0;
  bool rx = (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0;
  if (!tx && !rx) {
    return 0;
  }
  int which = tx && rx ? TCIOFLUSH : (tx ? TCOFLUSH : TCIFLUSH);
  return ::tcflush(fd_, which) == 0 ? 0 : errno;
}

int SerialPortPosix::Drain(int64_t timeoutMs) {
  if (fd_ < 0) {
    return EBADF;
  }
  // tcdrain would wait without a limit under XOFF; the queue count is watched instead.
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    int out = 0;
    if (::ioctl(fd_, TIOCOUTQ, &out) != 0) {
      return errno;
    }
    if (out <= 0) {
      return 0;
    }
    if (NowMs() >= end) {
      return ETIMEDOUT;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int SerialPortPosix::LineControl(uint32_t code) {
  if (fd_ < 0) {
    return EBADF;
  }
  switch (code) {
    case SETXOFF:
      return ::tcflow(fd_, TCOOFF) == 0 ? 0 : errno;
    case SETXON:
      // As if an XON had come in. Linux's TCOON undoes only a TCOOFF, not a received XOFF: output is
      // stopped by TCOOFF as well (nothing changes when it is stopped already), then started.
      if (::tcflow(fd_, TCOOFF) != 0) {
        return errno;
      }
      return ::tcflow(fd_, TCOON) == 0 ? 0 : errno;
    case SETRTS:
      return ModemLine(TIOCM_RTS, true);
    case CLRRTS:
      return ModemLine(TIOCM_RTS, false);
    case SETDTR:
      return ModemLine(TIOCM_DTR, true);
    case CLRDTR:
      return ModemLine(TIOCM_DTR, false);
    case SETBREAK:
      return ::ioctl(fd_, TIOCSBRK) == 0 ? 0 : errno;
    case CLRBREAK:
      return ::ioctl(fd_, TIOCCBRK) == 0 ? 0 : errno;
    default:
      return EINVAL;
  }
}

int SerialPortPosix::ModemStatus(uint32_t* status) {
  *status = 0;
  if (fd_ < 0) {
    return EBADF;
  }
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
    return NoModemLines(errno) ? 0 : errno;
  }
  *status = ((bits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) ? MS_DSR_ON : 0) |
            ((bits & TIOCM_RNG) ? MS_RING_ON : 0) | ((bits & TIOCM_CAR) ? MS_RLSD_ON : 0);
  return 0;
}

int SerialPortPosix::WaitForInput(int64_t timeoutMs, bool* ready, int wakeFd) {
  *ready = false;
  if (fd_ < 0) {
    return EBADF;
  }
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int rc = ::poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::clamp<int64_t>(timeoutMs, 0, 1 << 30)));
  if (rc < 0) {
    return errno == EINTR ? 0 : errno;
  }
  if (rc > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN)) {
    return EIO;
  }
  *ready = (p[0].revents & POLLIN) != 0;
  return 0;
}

}  // namespace btd
