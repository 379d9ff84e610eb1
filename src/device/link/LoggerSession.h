#pragma once
// The command link to an identified serial logger of the variant-1 command set. Every command pairs
// with its reply through one pending-state number: the command thread stores N and sends; the reader
// thread's dispatcher moves the number to N + 1 (compare-and-swap, so only while it is still N) when
// the completing reply arrives, after saving the reply's fields. Both sides take one mutex to touch
// the saved reply and the block-read state, so a late reply can never overwrite what the next
// command reads. The variant-2 link (LoggerSession2) is this link on its own command rows and
// dispatch; the operations it does differently are virtual.
//
// Waits call the UI yield hook (they run on the GUI thread under the progress window). Every wait,
// time-out and fixed sleep is multiplied by the time scale, which tests lower to run resends and
// time-outs in milliseconds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/NarrowString.h"
#include "device/link/LogBlockWindow.h"
#include "device/link/LoggerCommandCatalogue.h"
#include "device/link/LoggerReplyDispatch.h"
#include "device/port/SentenceLink.h"
#include "device/progress/DeviceProgress.h"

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
  bool loggingNotResumed = false;  // the logger never said it logs again after the download
  bool loggingPaused = false;      // logging was switched off for the download (it may still be off)
  bool loggerSilent = false;       // the logger stopped answering with its port still there
  // The logger stopped answering, or a Cancel came (lookCancelled), while it was asked what lies past
  // the blocks up to its write position: the download ended with those blocks, which hold recordsRead
  // of the recordsAnnounced records, and more may follow on the logger.
  bool logCut = false;
  uint32_t recordsRead = 0;
  uint32_t recordsAnnounced = 0;
  // The logger overwrites its oldest records when full (else it stops logging).
  bool overwrites = false;
  // The sectors (offset / 0x10000, rising) whose records the dump's decode left out: they could not
  // be read or lie behind an erased sector. recordsRead is then the records decoded.
  std::vector<int> leftOutSectors;
  // A Cancel ended the clean-up once every block had come whole: the log is whole, but the logger
  // may not have been told back to its rate or to log (loggingNotResumed says whether it logs).
  bool cleanUpCancelled = false;
  // A Cancel ended the look past the write position once every block before it had come: those
  // blocks are kept as a cut log (logCut), and the window stays cancelled.
  bool lookCancelled = false;
};

// How a read of the log shows in the window: code 112 with (address reached - textBase, textTotal),
// and the bar from start over range as the address reached goes from barFrom to barTo. The bar never
// moves back.
struct LogReadShown {
  uint32_t textBase = 0;
  uint32_t textTotal = 0;
  uint32_t barFrom = 0;
  uint32_t barTo = 0;
  int start = 0;
  int range = 0;
};

class LoggerSession : public SentenceLink {
 public:
  static constexpr uint32_t kBlockSize = 0x8000;
  static constexpr int kChunkSize = 2048;
  static constexpr int kBlockTries = 10;
  static constexpr int kSectorSize = 0x10000;
  // What is read of a sector's start to see whether it holds records and whether it closed: its
  // first two bytes are the record count, written when it closes; the rest its header.
  static constexpr uint32_t kWrapProbeSize = 0x10;
  // How often a wait of the download asks whether to go on (the progress window's Cancel).
  static constexpr int kGoOnAskMs = 100;
  // After a Cancel within a block the logger finishes sending it: the line has been quiet this long
  // when nothing more of it comes.
  static constexpr int kDrainQuietMs = 400;
  // The pause for the logger to take a rate command that it read once its block was out.
  static constexpr int kDrainedSwitchSettleMs = 100;
  // Tries of ResumeLogging.
  static constexpr int kResumeTries = 3;
  // A program told to end waits this long at most for the rest of a block after its press.
  static constexpr int kQuitDrainMs = 3000;
  // After a Cancel the clean-up commands' waits end this long after the block, together and whatever
  // the time scale (a logger that answers does so within milliseconds); after a Cancel in the
  // clean-up itself, each command's wait ends this long after it went out.
  static constexpr int kCancelCleanUpMs = 400;
  // Tries of the short read of the sector after the write position (three requests, as a command's
  // sends): a probe left unanswered costs no block read before it. The sector is then asked for
  // again as a block, with a block's tries.
  static constexpr int kProbeTries = 2;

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
  // are sent once, followed by the row's fixed sleep; 0. A command this link's command set does not
  // have is refused with 2 and nothing is sent.
  int RunCommand(LoggerCommand command, const std::string& body, std::vector<NarrowString>* reply = nullptr);
  // The row's body as it stands (commands without values).
  int RunCommand(LoggerCommand command, std::vector<NarrowString>* reply = nullptr);
  // The row's body as it stands, asking goOn every kGoOnAskMs while the answer is awaited: false ends
  // the wait at once, without further resends, with 12.
  int RunCommandWhile(LoggerCommand command, const std::function<bool()>& goOn);
  // The variant-1 row's body format with these values (the command sets differ in their pending
  // numbers and memory commands, not in the bodies of the commands that take values).
  template <typename... Args>
  static std::string Body(LoggerCommand command, Args... args);
  // The row of this link's command set.
  virtual const LoggerCommandRow& CommandRow(LoggerCommand command) const { return GetLoggerCommand(command); }

  int DetectFlashSize();
  int SetLogging(int on);
  // Logging on, read back (PMTK182,2,7, bit 1) and switched on again until the logger says it logs;
  // false when it never did within three tries. Before each try, tryStarts (when given) is told the
  // try's number and the number of tries; false from it ends the tries.
  bool ResumeLogging(const std::function<bool(int, int)>& tryStarts = nullptr);
  int ReadLogFormat(int* mask);
  int WriteLogFormat(unsigned mask);
  int ReadFirmwareRelease(NarrowString* text);
  int QueryEpoStatus(EpoValidity* validity);
  // PWQOW5300B,0 of the DM-W5300 family: its fields.
  int QueryModelStatus(std::vector<NarrowString>* reply);
  // PWQO000,W5200DN: time, distance and speed criteria (tenths).
  int QueryModelCriteria(int* time, int* distance, int* speed);
  virtual int WriteLogCriteria(const LogCriteriaList& profiles, bool buzzerGroup, bool vibrationGroup);
  int RestoreDefaults();
  // PMTK182,14,<baud>, then a short pause for the logger to take it. XON/XOFF is switched off first and the
  // reader stays stopped afterwards, input dropped: until SetHostBaud follows, the sides run at
  // different rates and what arrives is noise.
  int SetDeviceBaud(int baud);
  // PMTK182,14,<baud> sent alone, XON/XOFF off first, the reader left running: told while a block is
  // still coming, the logger reads it once the block is out. SetDeviceBaud(baud, true) then skips
  // the send.
  void SendDeviceBaud(int baud);
  int SetDeviceBaud(int baud, bool sentAlready);
  // After a rate switch of both sides: asks (PMTK182,2,10) until the logger answers, for at most
  // the longest switch time (3 s); false when it never did.
  bool AwaitLogger();
  // One PMTK182,2,10 with the row's time-out, no resend: whether the logger answered.
  bool AskLoggerOnce();
  // XON/XOFF on or off at the present rate (a line with hardware flow control keeps it); output that
  // a received XOFF stopped is restarted.
  void SetFlowControl(bool xonXoff);
  // Drops what the input queue holds.
  void DropInput();

  // Log download. Reads the block [address, address + 0x7FFF] in chunks and writes it to the sink: 0 when exactly
  // 0x8000 bytes came, else 2. The download: the device information, then the blocks from address 0
  // with logging paused, the fast line rate where the firmware allows, and the wrap test.
  int ReadLogBlock(uint32_t address, DumpSink& sink);
  // The same for the range [address, address + length - 1] (a multiple of the chunk size), with that
  // many tries after the first request.
  int ReadLogRange(uint32_t address, uint32_t length, DumpSink& sink, int blockTries = kBlockTries);
  virtual int DownloadLog(DumpSink& sink, DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName,
                          DownloadProgressNote* note = nullptr);

  // Settings, status and maintenance.
  virtual int ReadDeviceInfo(DeviceInfo& info, DeviceProgress& progress);
  // Reads the logger first and writes only what differs from it. kUnsafeText (nothing sent) for a
  // device name that may not travel in a sentence.
  virtual int WriteDeviceConfig(const DeviceInfo& wanted, DeviceProgress& progress);
  int SetPasswordCheck(const NarrowString& user, const NarrowString& password, bool on, DeviceProgress& progress);
  int VerifyPassword(const NarrowString& user, const NarrowString& password, DeviceProgress& progress);
  int ChangePassword(const NarrowString& oldUser, const NarrowString& oldPassword, const NarrowString& newUser,
                     const NarrowString& newPassword, DeviceProgress& progress);
  // 0 acknowledged, 2 not answered in time, 12 cancelled while waiting, kEraseRefused refused.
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
  // Result of an erase the logger answered with a refusal (PMTK001,182,6 with flag 0 to 2): it
  // answered, so this is no time-out.
  static constexpr int kEraseRefused = 19;

 protected:
  // A link of another command set with chunks of this many bytes.
  LoggerSession(int family, int comPort, int baud, int chunkSize);

  bool DispatchModelSentence() override;
  bool DispatchPwqoSentence() override;
  bool DispatchPmtkSentence() override;
  // Applies a dispatch result to the pending state (compare-and-swap from seen), the saved reply and
  // the block window. Under the link's mutex.
  bool Take(const ReplyDispatch& d, int seen);
  std::mutex& Mutex() { return mutex_; }
  // The block window's state for the dispatcher (under the mutex).
  bool BlockComplete() const { return window_.Complete(); }
  // True on a command set whose block read completes as soon as the window is full.
  virtual bool CompletesOnFullWindow() const { return false; }
  // The flash size of a flash identification text.
  virtual uint32_t FlashSizeOfId(const std::string& id) const;
  bool Has(int capability) const;
  void Finish(DeviceProgress& progress, int code);

  // Pieces of the device-information read and the configuration write that both command sets run
  // under the same row conditions. A flag query that fails leaves its item unknown (255).
  void ReadDeviceName(DeviceInfo& info);
  uint8_t ReadFlag(LoggerCommand command, size_t field);
  void ReadBuzzerAndVibration(DeviceInfo& info);
  void ReadPwqo020ModeAndPoi(DeviceInfo& info);
  int ReadCriteriaProfiles(DeviceInfo& info);
  // Memory used with its percentage, then the record count.
  int ReadMemoryUse(DeviceInfo& info);
  // Reports 109 and reads the logger's state into current; a result other than 0 (no port, a name
  // that may not travel, a failed read) has been reported as the end already.
  int ReadBeforeWrite(const DeviceInfo& wanted, DeviceInfo& current, DeviceProgress& progress);
  void WriteBuzzerAndVibration(const DeviceInfo& wanted, const DeviceInfo& current);
  int WritePwqo020(const DeviceInfo& wanted);
  void WritePoiButton(const DeviceInfo& wanted);
  // A changed name (cut to 31 characters, an empty one as a single space) after waitMs; false when
  // the name was not written.
  bool WriteDeviceName(const DeviceInfo& wanted, const DeviceInfo& current, int waitMs);
  // The start of a download: code 106, the device information into info (silently), the device name
  // handed out. The information read's result.
  int BeginDownload(DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName, DownloadProgressNote& out);
  void SleepScaled(int ms);
  void SetFlashSize(uint32_t size) { flashSize_ = size; }
  bool PortUsable() const;
  // After a rate switch the logger never answered: both sides back to baud, then one question
  // there. 0 when the logger answered, 1 when the host's rate could not be set, else 2.
  int ReturnToLinkRate(int baud);
  // PWQO182,LOG,1,1 sent alone, no reply awaited (a logger still sending a block reads it after).
  void SendLoggingOn();
  // The log download's main range: blocks from `from` while below `end`, shown as `shown` says. 0, 12
  // cancelled, or the failing block's result.
  int ReadBlocks(uint32_t from, uint32_t end, const LogReadShown& shown, DumpSink& sink, DeviceProgress& progress);

 private:
  // A log-in command with its texts (none empty, none with protocol characters) and flag; 0 when the
  // reply's field 3 is wantedField3.
  int RunLogInCommand(LoggerCommand command, std::initializer_list<const NarrowString*> texts, int flag,
                      int wantedField3, DeviceProgress& progress);
  // Stores N and clears the saved reply (under the mutex).
  void BeginCommand(int pending);
  // Copies the saved reply out and stores 0 (under the mutex).
  void EndCommand(std::vector<NarrowString>* reply);
  int family_;
  int comPort_;
  int baud_;
  int modelId_ = -1;
  uint32_t flashSize_ = 0x400000;
  int sendCount_ = 0;
  std::atomic<int> pending_{0};

  // Guards the saved reply and the block window.
  std::mutex mutex_;
  LogBlockWindow window_;
  // A chunk sentence has come in since the block read last asked: a logger sends its acknowledgement
  // after a request's chunks, so one with none before it answers an earlier request.
  bool chunkSinceRequest_ = false;  // guarded by mutex_
  // Set by the download around each block read: asked every so often with the bytes of the block
  // received so far and, while the logger does not answer, the number of the request that waits for
  // it and the number of requests there will be in all (else 0 and 0); false stops the read with 12.
  std::function<bool(uint32_t, int, int)> blockGoOn_;
  // Set by the download: called once when a Cancel stops a block read, before the read waits for
  // the logger to finish sending the block.
  std::function<void()> blockCancelled_;
  // Set by the download while it cleans up after a logger that stopped answering: asked every so
  // often by the command waits; false ends a wait at once, without its resends.
  std::function<bool()> waitGoOn_;
  // Set by the download while it cleans up after a Cancel: each command goes once, without resends.
  bool sendOnce_ = false;
  // The last block read ended while the logger did not answer (its request had timed out, or the
  // line stayed quiet after a Cancel).
  bool blockSilent_ = false;
  // The last block read ended after a Cancel while the block still came (the program is to end).
  bool blockStillComing_ = false;
  // The last block read had all its bytes but never its acknowledgement.
  bool blockAckMissing_ = false;
};

}  // namespace btd

#include "base/Format.h"

namespace btd {

template <typename... Args>
std::string LoggerSession::Body(LoggerCommand command, Args... args) {
  return FormatNarrow(GetLoggerCommand(command).body, args...);
}

}  // namespace btd
