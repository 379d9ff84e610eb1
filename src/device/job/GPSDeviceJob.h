#pragma once
// The parameter block of one logger operation: device family, how the port is found, the progress
// sub-block and the line rate. Each operation does the whole round trip (find the port, identify the
// model, run one session operation, close the port, report the end) and returns a device result
// code.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/GpsTime.h"
#include "base/NarrowString.h"
#include "base/WideString.h"
#include "device/link/DeviceProbe.h"
#include "device/link/LoggerSession.h"
#include "device/progress/DeviceProgress.h"
#include "platform/PortAccess.h"

namespace btd {

class DeviceInfo;
class EpoValidity;
class LogFormatFlags;
class PtrList;
class TrackLogArray;
class krnProject_C;
class krnType_C;
struct GpsReceiverSettings;

enum DeviceResult : int {
  kDeviceOk = 0,
  kDevicePortFailed = 1,
  kDeviceTimeout = 2,
  kDeviceReadFailed = 3,
  kDeviceStoreFailed = 10,
  kDeviceTempFileFailed = 11,
  kDeviceCancelled = 12,
  kDeviceNoData = 13,
  kDeviceNotIdentified = 14,
  kDeviceEpoDownloadFailed = 15,
  kDeviceEpoPacketFailed = 16,
  kDeviceDestinationFailed = 17,
  kDeviceUnsupported = 18,
  kDeviceEraseRefused = LoggerSession::kEraseRefused,  // the logger answered the erase with a refusal
};

// The string-table id of a result code's message; 0 for codes that show nothing (0, 12, 18).
unsigned DeviceResultStringId(int result);
// The string-table id of a progress code's text (DeviceProgressStringId); 0 for 110 and unknown codes.
unsigned DeviceProgressCodeStringId(int code);

// The local time the dump file is named after: false when it cannot be computed.
using DeviceLocalClock = bool (*)(TimeFields* now);

// A port of the scan that the user may not open, or that another program holds: what the message
// names. error 0: none.
struct PortOpenFailure {
  int port = 0;
  std::string devicePath;
  int error = 0;      // EACCES or EPERM, EBUSY or EWOULDBLOCK
  PortAccess access;  // of a port the user may not open: its group and mode
  bool Denied() const;
  bool Busy() const;
};
// Of the last scan of any job (the UI thread runs one at a time); cleared when a scan begins.
const PortOpenFailure& LastPortOpenFailure();

// What the last scan of any job looked at, for the model select to say why no logger was found:
// whether there was any serial port to try, and the ports it tried in order (COM number, device).
struct PortScanRecord {
  bool anyPort = false;
  std::vector<std::pair<int, std::string>> tried;
};
const PortScanRecord& LastPortScan();

// The time scale a new job starts with: 1 in the program; tests of the windows, which run the
// commands as the menu does, lower it for a while.
double DefaultDeviceJobTimeScale();
// Sets it and returns the one before.
double SetDefaultDeviceJobTimeScale(double scale);

// The path of the dump a download behind this prefix would make now ("%s%d%d%d_%d%d%d.bin").
std::u16string DumpFileName(const std::u16string& prefix, DeviceLocalClock clock);

// Appended to the name of a dump whose download failed.
inline constexpr char kPartialDumpSuffix[] = ".partial";

class GPSDeviceJob {
 public:
  int family = 5;
  bool autoScan = true;
  DeviceProgress progress;
  int comPort = 0;
  int baud = 115200;

  // Every wait on the logger link is multiplied by this (tests lower it to run time-outs and resends
  // in milliseconds).
  double timeScale = DefaultDeviceJobTimeScale();
  // The clock of the dump file name; nullptr: the system's local time.
  DeviceLocalClock localClock = nullptr;
  // Called once, before the first sentence of the next identification goes to a port (the port may
  // be opened and listened to before); then cleared.
  std::function<void()> beforeFirstSend;
  // How the last DownloadLog went on the logger link (a lost port, logging not resumed).
  DownloadProgressNote downloadNote;
  // The dump file the last DownloadLog read into, or the one it was to make: kept when the dump went
  // again or could not be made, for the message that says what was being read. Empty without a
  // prefix.
  std::u16string dumpName;
  // The last EraseLog or ResetDevice sent the erase and then stopped waiting for it on Cancel: the
  // logger may still be erasing. A Cancel before the erase went out, or after it was acknowledged,
  // leaves it false.
  bool eraseWaitCancelled = false;

  // Receiver settings: firmware release, NMEA output rates, fix interval, DGPS mode. End report 107 / 109.
  int ReadReceiverSettings(GpsReceiverSettings& settings);
  int WriteReceiverSettings(const GpsReceiverSettings& settings);

  // Log-in check: whether the logger asks for a log-in (checkOn), switching it, checking and changing
  // the account. Models without a password give 18. End report 109.
  int QueryPasswordCheck(bool& checkOn);
  int SetPasswordCheck(const WideString& user, const WideString& password, bool on);
  int VerifyPassword(const WideString& user, const WideString& password);
  int ChangePassword(const WideString& oldUser, const WideString& oldPassword, const WideString& newUser,
                     const WideString& newPassword);

  // The log format mask. ReadLogFormat fills flags only on success. WriteLogFormat with forceBasic 1
  // first sets UTC, VALID, LAT, LON, HEIGHT, SPEED and RCR in the caller's flags once a logger was
  // identified (also when the model then gives 18). End report 109.
  int ReadLogFormat(LogFormatFlags& flags);
  int WriteLogFormat(LogFormatFlags& flags, int forceBasic);

  // Device settings and status. End reports 109 / 107.
  int WriteDeviceConfig(const DeviceInfo& wanted);
  int ReadDeviceInfo(DeviceInfo& info);

  // Erase the log; reset: erase (or the log-in reset), factory defaults, then the basic settings. End 108.
  // A Cancel stops the reset between its steps (12): nothing more is sent.
  int EraseLog();
  int ResetDevice();

  // Downloads the log into a dump file named after the local time behind the prefix in *dumpPath
  // (the full path, or empty, on return; an empty prefix keeps the dump in memory), decodes it and
  // stores the tracks in the project (StoreTracks). info (may be nullptr) receives the record read
  // during the download. End report 106.
  int DownloadLog(krnProject_C* project, krnType_C* lineType, PtrList& createdLines, int splitSeconds, DeviceInfo* info,
                  WideString* dumpPath);

  // Assisted-GPS data: status, clear, download and upload. Models without EPO give 18. End report 108.
  int QueryEpoStatus(EpoValidity& validity);
  int ClearEpo();
  int UpdateEpo(EpoValidity& validity);

  // Finds the port (scan by driver name, or comPort) and identifies the model; the open probe, or
  // nullptr with *result set: 1 no port, not answering or a cancelled scan; 14 no known model
  // answered the first port that opened during a scan.
  std::unique_ptr<DeviceProbe> OpenAndIdentify(int* result);

  // Downloaded records become tracks of the project: skipped when unusable, split at time gaps
  // (splitSeconds > 0), or without one at long gaps with a jump in position; named after the local
  // time of their first point behind namePrefix (the logger's name) or "Track". Reports code 104 over
  // progress.pos..max. 0, 10 (a track could not be made), 12 (cancelled) or 13 (no usable record);
  // after 10 or 12 nothing this call made is left in the project and createdLines is unchanged.
  int StoreTracks(krnProject_C* project, krnType_C* lineType, const TrackLogArray& records,
                  const NarrowString& namePrefix, PtrList& createdLines, int splitSeconds);

 private:
  void RunBeforeFirstSend();
};

}  // namespace btd
