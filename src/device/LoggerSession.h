#pragma once
// The command link to an identified serial logger of the variant-1 command set. Every command pairs
// with its reply through one pending-state number: the command thread stores N and sends; the reader
// thread's dispatcher moves the number to N + 1 (compare-and-swap, so only while it is still N) when
// the completing reply arrives, after saving the reply's fields. Both sides take one mutex to touch
// the saved reply and the block-read state, so a late reply can never overwrite what the next
// command reads.
//
// Waits call the UI yield hook (they run on the GUI thread under the progress window). Every wait,
// time-out and fixed sleep is multiplied by the time scale, which tests lower to run resends and
// time-outs in milliseconds.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/NarrowString.h"
#include "device/DeviceProgress.h"
#include "device/LoggerCommandCatalogue.h"
#include "device/SentenceLink.h"

namespace btd {

class DeviceInfo;
class DumpSink;
class EpoValidity;
class LogCriteriaList;
struct DeviceModelRow;
struct GpsReceiverSettings;

// How far a download got, for the message of a failed one.
struct DownloadProgressNote {
  uint32_t bytesWritten = 0;  // to the dump sink
  uint32_t bytesPlanned = 0;  // the range the download meant to read (before a wrap)
  bool portLost = false;      // the port failed (the cable was pulled)
  bool hostBaudFailed = false;
};

class LoggerSession : public SentenceLink {
 public:
  static constexpr uint32_t kBlockSize = 0x8000;
  static constexpr int kChunkSize = 2048;
  static constexpr int kBlockTries = 10;
  static constexpr int kSectorSize = 0x10000;

  LoggerSession(int family, int comPort, int baud);
  ~LoggerSession() override;

  // 1 for an absent or closed port or a negative model id; else the port is taken, the framing reset
  // and the reader started.
  int Attach(std::unique_ptr<CSerialPort> port, int modelId);
  void Close();

  // Stops the reader, sets the line rate with the flow control of that rate (921600: hardware, every
  // other rate: XON/XOFF), the time-outs and queues, and restarts the reader. 1 when the port refused
  // a setting; the reader then stays stopped.
  int SetHostBaud(int baud);

  void SetTimeScale(double scale) {
    timeScale_ = scale;
    SetFastPiecePauseMs(ScaledMs(kFastPiecePauseMs));
  }
  double TimeScale() const { return timeScale_; }
  int ScaledMs(int ms) const;

  int Family() const { return family_; }
  int ComPort() const { return comPort_; }
  int Baud() const { return baud_; }
  int ModelId() const { return modelId_; }
  // The model row of family and id; nullptr before attach or for an unknown id.
  const DeviceModelRow* ModelRow() const;
  uint32_t FlashSize() const { return flashSize_; }
  int PendingState() const { return pending_.load(); }
  // Commands sent (every send and resend) since attach.
  int SendCount() const { return sendCount_; }

  // The handshake of one catalogue command with its body: 0 answered with a reply of the row's shape
  // (its fields in *reply when given), 1 without a port, 2 not answered in the row's sends, a reply of
  // the wrong shape or a body too long for a frame (then nothing is sent). Commands without a reply
  // are sent once, followed by the row's fixed sleep; 0.
  int RunCommand(LoggerCommand command, const std::string& body, std::vector<NarrowString>* reply = nullptr);
  // The row's body as it stands (commands without values).
  int RunCommand(LoggerCommand command, std::vector<NarrowString>* reply = nullptr);
  // The row's body format with these values.
  template <typename... Args>
  static std::string Body(LoggerCommand command, Args... args);

  int DetectFlashSize();
  int SetLogging(int on);
  int ReadLogFormat(int* mask);
  int WriteLogFormat(unsigned mask);
  int ReadFirmwareRelease(NarrowString* text);
  int QueryEpoStatus(EpoValidity* validity);
  // PWQOW5300B,0 of the DM-W5300 family: its fields.
  int QueryModelStatus(std::vector<NarrowString>* reply);
  // PWQO000,W5200DN: time, distance and speed criteria (tenths).
  int QueryModelCriteria(int* time, int* distance, int* speed);
  int WriteLogCriteria(const LogCriteriaList& profiles, bool buzzerGroup, bool vibrationGroup);
  int RestoreDefaults();
  // PMTK182,14,<baud>, then a fixed 3 s for the logger to switch.
  int SetDeviceBaud(int baud);

  // Log download (variant 1).
  int ReadLogBlock(uint32_t address, DumpSink& sink);
  int DownloadLog(DumpSink& sink, DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName,
                  DownloadProgressNote* note = nullptr);

  // Settings, status and maintenance.
  int ReadDeviceInfo(DeviceInfo& info, DeviceProgress& progress);
  // Reads the logger first and writes only what differs from it. kUnsafeText (nothing sent) for a
  // device name that may not travel in a sentence.
  int WriteDeviceConfig(const DeviceInfo& wanted, DeviceProgress& progress);
  int SetPasswordCheck(const NarrowString& user, const NarrowString& password, bool on, DeviceProgress& progress);
  int VerifyPassword(const NarrowString& user, const NarrowString& password, DeviceProgress& progress);
  int ChangePassword(const NarrowString& oldUser, const NarrowString& oldPassword, const NarrowString& newUser,
                     const NarrowString& newPassword, DeviceProgress& progress);
  int EraseLog(DeviceProgress& progress);
  int ResetDevice(DeviceProgress& progress);
  // Firmware release, fix interval, DGPS mode and NMEA output rates; the result is that of the rate
  // query (the PY-290 answers no rate queries: its rates are fixed and the firmware read decides).
  int ReadReceiverSettings(GpsReceiverSettings& settings, DeviceProgress& progress);
  // Fix interval, then DGPS mode, then output rates, each only after the one before was acknowledged;
  // 0 when the rates were acknowledged, else 2. The PY-290 takes none: 0, nothing sent.
  int WriteReceiverSettings(const GpsReceiverSettings& settings, DeviceProgress& progress);

  // Result of a text argument that may not travel in a sentence (protocol characters, control
  // characters or too long for a frame): nothing is sent.
  static constexpr int kUnsafeText = 3;

 protected:
  bool DispatchModelSentence() override;
  bool DispatchPwqoSentence() override;
  bool DispatchPmtkSentence() override;

 private:
  // A log-in command with its texts (none empty, none with protocol characters) and flag; 0 when the
  // reply's field 3 is wantedField3.
  int RunLogInCommand(LoggerCommand command, std::initializer_list<const NarrowString*> texts, int flag,
                      int wantedField3, DeviceProgress& progress);
  bool Complete(bool accepted, int seen, int newPending, bool saveReply);
  void AcceptChunk();
  // Stores N and clears the saved reply (under the mutex).
  void BeginCommand(int pending);
  // Copies the saved reply out and stores 0 (under the mutex).
  void EndCommand(std::vector<NarrowString>* reply);
  bool PortUsable() const;
  void SleepScaled(int ms);
  int64_t NowMs() const;
  bool Has(int capability) const;

  int family_;
  int comPort_;
  int baud_;
  int modelId_ = -1;
  uint32_t flashSize_ = 0x400000;
  double timeScale_ = 1.0;
  int sendCount_ = 0;
  std::atomic<int> pending_{0};

  // Guards the saved reply and the block read below.
  std::mutex mutex_;
  bool blockActive_ = false;
  uint32_t windowStart_ = 0;
  uint32_t windowEnd_ = 0;
  uint32_t nextExpected_ = 0;
  std::unique_ptr<ByteBuffer> blockSink_;
};

}  // namespace btd

#include "base/Format.h"

namespace btd {

template <typename... Args>
std::string LoggerSession::Body(LoggerCommand command, Args... args) {
  return FormatNarrow(GetLoggerCommand(command).body, args...);
}

}  // namespace btd
