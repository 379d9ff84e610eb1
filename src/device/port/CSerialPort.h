#pragma once
// One serial port of a logger link, addressed by its COM number (device/ComPortMap.h resolves it to
// a tty). Every failing call throws CSerialException with the POSIX error number, except that Open
// reports a device that does not open only by leaving the port closed.
//
// Reads and writes block the calling thread up to their time-outs (see COMMTIMEOUTS in
// platform/SerialPortPosix.h) and never call the UI yield hook: the link's reader thread uses them.
// The class takes no lock; a link reads on its reader thread and writes on its command thread, and
// changes settings or closes the port only while its reader is stopped.
//
// Windows' overlapped and completion-routine I/O, comm events and the default-configuration calls have
// no counterpart here and no caller, so they are left out; Open's overlapped flag is accepted and has
// no effect.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/SerialPortPosix.h"

namespace btd {

class CSerialException : public std::exception {
 public:
  explicit CSerialException(int error);
  // The system's text for the error, cut to fit size characters with its NUL; helpContext gets 0.
  // False (and an empty buffer) when there is no text.
  bool GetErrorMessage(char16_t* buffer, unsigned size, unsigned* helpContext) const;
  std::u16string GetErrorMessage() const;
  const char* what() const noexcept override { return message_.c_str(); }

  int m_dwError;  // errno value

 private:
  std::string message_;
};

class CSerialPort {
 public:
  enum Parity { EvenParity = 0, MarkParity = 1, NoParity = 2, OddParity = 3, SpaceParity = 4 };
  enum StopBits { OneStopBit = 0, OnePointFiveStopBits = 1, TwoStopBits = 2 };
  enum FlowControl {
    NoFlowControl = 0,
    CtsRtsFlowControl = 1,
    CtsDtrFlowControl = 2,
    DsrRtsFlowControl = 3,
    DsrDtrFlowControl = 4,
    XonXoffFlowControl = 5
  };

  CSerialPort() = default;
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Closes an open port, then opens COM `port` for exclusive use in raw mode with these settings. A
  // port without a device, or held by another program, stays closed (no exception); settings the
  // driver refuses throw and leave the port open.
  void Open(int port, uint32_t baud = 9600, Parity parity = NoParity, uint8_t dataBits = 8,
            StopBits stopBits = OneStopBit, FlowControl flow = NoFlowControl, bool overlapped = false);
  // Harmless when closed.
  void Close();
  bool IsOpen() const { return port_.IsOpen(); }
  // The device path of the open port; empty when closed.
  const std::string& DevicePath() const { return path_; }
  // Why the last Open left the port closed: the system's error number (ENOENT for a number that
  // names no port now), 0 after an Open that succeeded; with the device path it tried, if any.
  int OpenError() const { return openError_; }
  const std::string& TriedPath() const { return triedPath_; }

  // Up to count bytes by the read time-outs; the number read.
  uint32_t Read(void* buffer, uint32_t count);
  // The bytes written before the write deadline.
  uint32_t Write(const void* buffer, uint32_t count);
  // The bytes the driver takes now, without waiting (none while output is stopped).
  uint32_t WriteAvailable(const void* buffer, uint32_t count);
  // Bytes written but not yet sent; 0 where the driver does not tell.
  int OutQueueCount();
  // Bytes waiting in the input queue; throws (EIO) once the device is gone.
  int InQueueCount();

  void GetLineSettings(DCB& dcb);
  void SetLineSettings(const DCB& dcb);
  void GetPortTimeouts(COMMTIMEOUTS& timeouts);
  void SetPortTimeouts(const COMMTIMEOUTS& timeouts);
  // The kernel's queues have fixed sizes; the sizes are checked and kept, nothing more.
  void SetQueueSizes(uint32_t inQueue, uint32_t outQueue);
  // All time-outs 0 except a read interval of MAXDWORD: reads return at once.
  void UseImmediateTimeouts();
  void ClearWriteTimeouts();
  void UseImmediateReads();

  // Adopts an open tty descriptor (raw mode is set on it) / gives the descriptor up, port closed.
  void AdoptHandle(int fd);
  int ReleaseHandle();

  void SendImmediateChar(char c);
  void BreakOn();
  void BreakOff();
  // termios reports no line errors apart from the data; always 0.
  void TakeLineErrors(uint32_t& errors);
  void TakeLineStatus(COMSTAT& status);
  void LineControl(uint32_t code);
  void ClearDtr() { LineControl(CLRDTR); }
  void ClearRts() { LineControl(CLRRTS); }
  void SetDtr() { LineControl(SETDTR); }
  void SetRts() { LineControl(SETRTS); }
  void SetXoff() { LineControl(SETXOFF); }
  void SetXon() { LineControl(SETXON); }
  // MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON; 0 on a line without modem signals (a pseudo-terminal).
  uint32_t GetModemLines();
  // Waits until the output queue is empty: at most the write time-out for what is queued, 5 s when
  // there is no write time-out; throws ETIMEDOUT after that.
  void FlushOutput();
  void PurgeQueues(uint32_t flags);
  void PurgeTxAbort() { PurgeQueues(PURGE_TXABORT); }
  void PurgeRxAbort() { PurgeQueues(PURGE_RXABORT); }
  void PurgeTxClear() { PurgeQueues(PURGE_TXCLEAR); }
  void PurgeRxClear() { PurgeQueues(PURGE_RXCLEAR); }
  // True when input arrives within the time; false also as soon as wakeFd (when not -1) is readable.
  bool WaitForReceive(uint32_t milliseconds, int wakeFd = -1);

 private:
  void Check(int error);
  void CheckOpen();

  SerialPortPosix port_;
  std::string path_;
  int openError_ = 0;
  std::string triedPath_;
  uint32_t inQueueSize_ = 0;
  uint32_t outQueueSize_ = 0;
};

}  // namespace btd
