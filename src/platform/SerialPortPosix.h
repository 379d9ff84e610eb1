#pragma once
// The POSIX half of the serial port: one tty device on termios, always in raw mode, on a non-blocking
// descriptor whose reads and writes run to deadlines. The line settings and time-outs keep the shape of
// their Win32 namesakes (DCB, COMMTIMEOUTS, COMSTAT) so that protocol code written against them reads
// the same; this file maps them onto termios and ioctls.
//
// Every operation returns 0 or an errno value; nothing here throws. The protocol-facing CSerialPort
// turns a non-zero result into its exception.
#include <termios.h>

#include <cstdint>
#include <string>

namespace btd {

// Parity (DCB::Parity).
constexpr uint8_t NOPARITY = 0;
constexpr uint8_t ODDPARITY = 1;
constexpr uint8_t EVENPARITY = 2;
constexpr uint8_t MARKPARITY = 3;
constexpr uint8_t SPACEPARITY = 4;
// Stop bits (DCB::StopBits).
constexpr uint8_t ONESTOPBIT = 0;
constexpr uint8_t ONE5STOPBITS = 1;
constexpr uint8_t TWOSTOPBITS = 2;
// DTR and RTS control (DCB::fDtrControl, DCB::fRtsControl).
constexpr uint8_t DTR_CONTROL_DISABLE = 0;
constexpr uint8_t DTR_CONTROL_ENABLE = 1;
constexpr uint8_t DTR_CONTROL_HANDSHAKE = 2;
constexpr uint8_t RTS_CONTROL_DISABLE = 0;
constexpr uint8_t RTS_CONTROL_ENABLE = 1;
constexpr uint8_t RTS_CONTROL_HANDSHAKE = 2;
constexpr uint8_t RTS_CONTROL_TOGGLE = 3;

constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

// Purge flags.
constexpr uint32_t PURGE_TXABORT = 0x0001;
constexpr uint32_t PURGE_RXABORT = 0x0002;
constexpr uint32_t PURGE_TXCLEAR = 0x0004;
constexpr uint32_t PURGE_RXCLEAR = 0x0008;

// Line-control codes (EscapeCommFunction).
constexpr uint32_t SETXOFF = 1;
constexpr uint32_t SETXON = 2;
constexpr uint32_t SETRTS = 3;
constexpr uint32_t CLRRTS = 4;
constexpr uint32_t SETDTR = 5;
constexpr uint32_t CLRDTR = 6;
constexpr uint32_t SETBREAK = 8;
constexpr uint32_t CLRBREAK = 9;

// Modem status bits (GetCommModemStatus).
constexpr uint32_t MS_CTS_ON = 0x0010;
constexpr uint32_t MS_DSR_ON = 0x0020;
constexpr uint32_t MS_RING_ON = 0x0040;
constexpr uint32_t MS_RLSD_ON = 0x0080;

// Line settings. Fields without a termios equivalent (DSR flow and sensitivity, the XON/XOFF limits,
// DTR handshake) are kept as given and read back unchanged.
struct DCB {
  uint32_t BaudRate = 9600;
  bool fBinary = true;
  bool fParity = false;
  bool fOutxCtsFlow = false;
  bool fOutxDsrFlow = false;
  uint8_t fDtrControl = DTR_CONTROL_ENABLE;
  bool fDsrSensitivity = false;
  bool fOutX = false;
  bool fInX = false;
  uint8_t fRtsControl = RTS_CONTROL_ENABLE;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 8;
  uint8_t Parity = NOPARITY;
  uint8_t StopBits = ONESTOPBIT;
  char XonChar = 0x11;
  char XoffChar = 0x13;
};

// Time-outs in milliseconds, with the Win32 rules:
// - read: a total deadline of constant + multiplier x bytes asked for (none when both are 0), and an
//   interval limit between two bytes once the first has come (none when 0); a read returns early at
//   either. Interval MAXDWORD with both totals 0 returns at once with what is buffered. Interval and
//   multiplier MAXDWORD with a constant between 1 and MAXDWORD-1 return as soon as one byte is there,
//   or empty after the constant.
// - write: a total deadline of constant + multiplier x bytes; none when both are 0.
struct COMMTIMEOUTS {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
};

// Queue state (ClearCommError).
struct COMSTAT {
  uint32_t cbInQue = 0;
  uint32_t cbOutQue = 0;
};

// What a read of n bytes waits for, from the time-outs: -1 means no limit.
struct SerialReadPlan {
  bool immediate = false;      // return at once with what is buffered
  bool returnOnFirst = false;  // return as soon as any byte is there
  int64_t totalMs = -1;        // deadline of the whole read
  int64_t intervalMs = -1;     // longest gap after the first byte
};
SerialReadPlan PlanSerialRead(const COMMTIMEOUTS& timeouts, uint32_t count);
// The write's deadline, -1 for none.
int64_t PlanSerialWriteMs(const COMMTIMEOUTS& timeouts, uint32_t count);

// The termios speed constant of a baud rate, B0 when there is none.
speed_t BaudToSpeed(uint32_t baud);
uint32_t SpeedToBaud(speed_t speed);
// Raw mode with the DCB's baud, size, parity, stop bits and flow control on top; EINVAL for a setting
// termios cannot express (an unknown baud, 5 to 8 data bits only, 1.5 stop bits only with 5 data bits).
int ApplyDcbToTermios(const DCB& dcb, termios* tio);
// The termios part of a DCB read back into `dcb` (the other fields stay).
void ReadDcbFromTermios(const termios& tio, DCB* dcb);

class SerialPortPosix {
 public:
  SerialPortPosix() = default;
  ~SerialPortPosix();
  SerialPortPosix(const SerialPortPosix&) = delete;
  SerialPortPosix& operator=(const SerialPortPosix&) = delete;

  // Opens the device for exclusive use (flock, then TIOCEXCL) and puts it in raw mode at 9600 8N1.
  // A device that is absent, held by another program (EWOULDBLOCK from the lock, or EBUSY from another
  // holder's exclusive mode, which a user who is not root meets first) or no terminal leaves the port
  // closed.
  int Open(const std::string& devicePath);
  // Takes an open descriptor (the port closes first); raw mode is set on it.
  int Adopt(int fd);
  // Gives the descriptor up without closing it; -1 when closed.
  int Release();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  int GetState(DCB* dcb) const;
  int SetState(const DCB& dcb);
  void GetTimeouts(COMMTIMEOUTS* timeouts) const { *timeouts = timeouts_; }
  void SetTimeouts(const COMMTIMEOUTS& timeouts) { timeouts_ = timeouts; }

  // Reads up to count bytes by the time-outs; *done gets what was read. EIO when the device is gone.
  int Read(void* buffer, uint32_t count, uint32_t* done);
  // Writes by the write deadline; a deadline that passes is no error, *done says how much went out.
  int Write(const void* buffer, uint32_t count, uint32_t* done);
  // What the driver takes at once, without waiting: *done may be 0 while output is stopped.
  int WriteSome(const void* buffer, uint32_t count, uint32_t* done);
  // Input and output queue counts; EIO once the device has hung up.
  int QueueStatus(COMSTAT* stat);
  int Purge(uint32_t flags);
  // Waits until the output queue is empty, at most timeoutMs; ETIMEDOUT when it is not.
  int Drain(int64_t timeoutMs);
  int LineControl(uint32_t code);
  int ModemStatus(uint32_t* status);
  // Waits up to timeoutMs for input; *ready says whether some is there.
  // Also ends, with *ready false, as soon as wakeFd (when not -1) becomes readable.
  int WaitForInput(int64_t timeoutMs, bool* ready, int wakeFd = -1);

 private:
  int PrepareOpened();
  int ModemLine(int bits, bool on);

  int fd_ = -1;
  DCB dcb_;
  COMMTIMEOUTS timeouts_;
};

}  // namespace btd
