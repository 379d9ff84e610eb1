#pragma once
// The command functions that the windows call to run one logger or import job as a user action:
// under a progress window, with the project told when tracks were added, answering with a result
// record.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/JsonValue.h"
#include "base/SettingsStore.h"
#include "platform/Prompter.h"

namespace btd {

class DeviceInfo;
class GPSDeviceJob;
struct DownloadProgressNote;
struct PortOpenFailure;
class CommandProgress;

// What a command function answers: status 0 while running, 1 done, 2 failed; value an object with
// the member "return" holding "true" or "false".
struct CommandResult {
  int status = 0;
  JsonValue value;

  // The text of "return", empty when there is none.
  std::u16string ReturnText() const;
  // At the start of a call: running, no value.
  void Begin();
  // At its end: done or failed, "return" "true" or "false".
  void Finish(bool ok);
};

// String ids of the command functions' own messages.
// What an NMEA file that gave no track says, with the file's path for the %1.
inline constexpr unsigned kNmeaEmptyText = 4400;  // "The file %1 is empty: no track was read."
inline constexpr unsigned kNmeaNoFixText = 4401;  // "The file %1 holds no usable GPS fix: no track was read."
// Cancel during an erase stops only the wait: the logger finishes on its own.
inline constexpr unsigned kEraseWaitCancelledText = 4402;  // "Stopped waiting for the erase. ..."
// The port went away during a download: nothing of it was turned into tracks.
inline constexpr unsigned kLoggerDisconnectedText = 4403;  // "The logger was disconnected during the download. ..."
// Logging could not be switched on again after a download.
inline constexpr unsigned kLoggingNotResumedText = 4404;  // "The logger did not resume logging after the download: ..."
// The logger stopped answering during a download with its port still there.
inline constexpr unsigned kLoggerSilentText = 4163;  // "The GPS logger stopped answering during the download. ..."
// The logger stopped answering where older records of a log that may have wrapped lie: %1 records
// of the %2 it announced were read.
inline constexpr unsigned kLogCutText = 4164;  // "The GPS logger stopped answering before its whole log ..."
// The same for a logger that stops when full: more records may follow.
inline constexpr unsigned kLogCutStopText = 4165;  // "The GPS logger stopped answering ... More records may ..."
// Both without the count announced, where more records came than it: the count tells nothing then.
inline constexpr unsigned kLogCutUncountedText = 4170;      // "... %1 records came. Older records may follow ..."
inline constexpr unsigned kLogCutUncountedStopText = 4171;  // "... %1 records came. More records may follow ..."
// A Cancel before the logger said whether records follow the %1 read: older ones of a logger that
// overwrites, more of one that stops when full.
inline constexpr unsigned kLookCancelledText = 4166;      // "The download was cancelled ... older records ..."
inline constexpr unsigned kLookCancelledStopText = 4167;  // "The download was cancelled ... more records ..."
// %1 records read; the sectors %2 whose records the decode left out.
inline constexpr unsigned kLeftOutSectorsText = 4168;  // "%1 records were read from the GPS logger. ..."
// The progress window's second line once Cancel was pressed in a logger command.
inline constexpr unsigned kStoppingLoggerText = 4162;  // "Stopping the GPS logger, please wait ..."
// The short title of the reminder to plug the logger in; its text says the rest.
inline constexpr unsigned kConnectReminderTitle = 4422;  // "Connect the logger"

// The settings that ApplySettings stores and, with writeToDevice, writes to the logger. The serial
// settings dialog fills one for a call.
struct GpsConfigRequest {
  bool autoScan = true;
  int comPort = 0;                                           // 1 to 255 without auto scan; 0 when none is chosen
  int logMode = 0;                                           // the profile of logOptions, 0 to 3
  int logFullMode = 0;                                       // memory full: 0 overwrite, 1 stop
  const std::vector<DataLogOption_S>* logOptions = nullptr;  // not owned
  bool writeToDevice = false;
  bool autoHotStart = false;  // not read by ApplySettings
  bool supportDeviceName = false;
  std::u16string deviceName;
  int smartLog = -1;  // 1 on, 0 off, -1 not offered
  bool smartLogSupported = false;
  int lowSpeed = 0;  // km/h, with smartLogSupported
  int highSpeed = 0;
  int fiveHz = -1;
  int vibration = -1;
  int buzzer = -1;
  int poiButton = -1;
  int chargeVibration = -1;
};

// The remembered-answer names of the command functions' two "Don't show again" boxes.
inline constexpr char16_t kReminderBoxName[] = u"gpsCmdObj_868_1234";
inline constexpr char16_t kMemoryBoxName[] = u"gpsCmdObj_1049_1236";
// Memory use above this percentage offers to clear the logger after a download.
inline constexpr int kMemoryNearlyFullPercent = 80;

class gpsCmdObj {
 public:
  // Registers as a project listener that does nothing, to own a sender id for its events.
  gpsCmdObj();
  ~gpsCmdObj();
  gpsCmdObj(const gpsCmdObj&) = delete;
  gpsCmdObj& operator=(const gpsCmdObj&) = delete;

  int GetListenerId() const { return listenerId_; }

  // Imports one NMEA file into the active project under a progress window and tells every other
  // listener that tracks were added. Done ("true") when the file gave a track, else failed
  // ("false"). The record stays valid until the next call.
  CommandResult* ImportNmeaFiles(const char16_t* path);

  // Downloads the serial logger's log into the active project: a reminder to plug the logger in, the
  // scan (with the model select when nothing answered), the download into a dump file of the working
  // folder (dumpPath receives its path, or empty), the track selection, the offer to clear a nearly
  // full logger, event 2. Done ("true") once tracks were kept; failed ("false") on a device error or a
  // cancelled selection. parent: a main window over which the model select appears, or none.
  CommandResult* DownloadLog(std::u16string& dumpPath, void* parent);

  // Erases the serial logger's log memory; "Data log storage is empty now!" on success. A failure
  // leaves the value an empty object.
  CommandResult* ClearLog(void* parent);

  // Resets a serial logger: stores the connection settings (the port only without auto scan), then
  // scans for the logger and resets it to its factory settings under a progress window. *cancelled
  // (when given) tells whether the user gave up: Cancel in the progress window or in the model
  // select. A Cancel during the erase says that the logger may still be erasing.
  CommandResult* ResetDevice(bool autoScan, int comPort, bool* succeeded, bool* cancelled = nullptr);

  // Stores the connection and logging settings and, with writeToDevice, writes them into the logger
  // (after the password check when a user name is given). Failed ("false") when the check or the write
  // failed.
  CommandResult* ApplySettings(const GpsConfigRequest& request, DeviceInfo& info, const std::u16string& userName,
                               const std::u16string& password);

  // Nothing to do: the link opens for each command. Done ("true").
  CommandResult* Reconnect();

 private:
  int listenerId_;
};

// The message box of a device result code, with its fixed text; codes without a text show nothing.
// Returns the string id shown, 0 for none.
// Result 1 after a scan that found a port the user may not open, or one another program holds, names
// that port and what to do instead.
unsigned ShowDeviceError(int result);
// That text for a failure of the scan; empty when it is neither.
std::u16string PortOpenFailureText(const PortOpenFailure& failure);
// The string id and icon style of a result code's message; false for a code without one.
bool DeviceErrorMessage(int result, unsigned* stringId, unsigned* style);

// The two "Don't show again" boxes of DownloadLog: the reminder to plug the logger in (OK, closes
// itself after 10 seconds; a short title, the connecting text and the reminder in its text) and the offer to clear a
// logger whose memory is nearly full (OK, Cancel).
MessageBoxRequest ConnectReminderBox(void* parent);
MessageBoxRequest MemoryNearlyFullBox(int percent);
// The warning after a download that ended where more records may follow: the records read and the
// records the logger announced in the text's places, in the words of what ended it (the logger's
// silence or a Cancel) and of what the logger does when full.
std::u16string LogCutText(const DownloadProgressNote& note);
// The warning after a download whose decode left out the records of some sectors: the records read
// and those sectors' numbers.
std::u16string LeftOutSectorsText(const DownloadProgressNote& note);

// The common start of the device commands: the progress window with its caption (also its first
// line) and Cancel text, the range 0 to 100 unless withRange is false, started; the job of family 5
// at 115200 baud scanning the ports, reporting through GpsCmdProgress into the window.
std::unique_ptr<CommandProgress> StartCommandProgress(unsigned captionId, unsigned cancelId, bool withRange,
                                                      GPSDeviceJob& job);

// Runs the operation again while its result says that no logger answered (1 or 14) and the user
// asks for another scan in the model select dialog. Returns the last result; *cancelled tells
// whether the user gave up. A success in the loop stores the fast line rate when storeBaud. After a
// Cancel in the progress window no model is asked for: 12, *cancelled set.
int RetryWithModelSelect(int result, GPSDeviceJob& job, CommandProgress& progress, void* parent, bool storeBaud,
                         const std::function<int()>& operation, bool* cancelled);

// The criteria profiles of an own-dialog logger made to match the wanted settings of info, by model
// (ids 1, 13, 14 and 18; the others are left alone); needs at least two profiles.
void ApplyCriteriaProfiles(DeviceInfo& info);

// The process-wide one, made on first use.
gpsCmdObj* GetGpsCmdObj();

}  // namespace btd
