#include "device/job/gpsCmdObj.h"

#include <algorithm>
#include <memory>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/RememberedMessageBox.h"
#include "base/SettingsStore.h"
#include "device/job/GPSDeviceJob.h"
#include "device/progress/CommandUi.h"
#include "device/progress/DeviceProgress.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "log/LogImport.h"
#include "log/NmeaImport.h"
#include "log/SectorNumbersText.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"

namespace btd {
namespace {

constexpr unsigned kConnectingCaption = 125;  // "Connecting to GPS module..."
constexpr unsigned kCancelText = 61196;       // "Cancel"
constexpr unsigned kClearingCaption = 141;
constexpr unsigned kConnectReminder = 168;
constexpr unsigned kPortDeniedText = 4001;  // "You may not open the port %1. Add your user to the group dialout ..."
constexpr unsigned kPortBusyText = 4002;    // "The port %1 is in use by another program. ..."
constexpr unsigned kLoggingMaybeOffText = 4100;  // "The logger may not be logging now: ..."
// "You may not open the port %1: it belongs to the group %2 with the mode %3. Add your user to ..."
constexpr unsigned kPortDeniedJoinText = 4151;
// "You may not open the port %1: it belongs to the group %2 with the mode %3. Joining a group ..."
constexpr unsigned kPortDeniedNoJoinText = 4152;
constexpr unsigned kAddTracksPrompt = 256;
constexpr unsigned kLogEmptyText = 271;
constexpr unsigned kResettingCaption = 281;
constexpr unsigned kAbortedText = 362;
constexpr unsigned kMemoryCaption = 368;
constexpr unsigned kMemoryText = 369;
constexpr int kReminderSeconds = 10;
constexpr int kStartPauseMs = 1000;
constexpr int kSerialBaud = 115200;
// What a logger that answered is remembered by, whatever rate the scan used.
constexpr int kFastBaud = 921600;

void IgnoreEvent(int, int, void*, void*) {}

// Event 2 to every listener but the sender; the payload points to a null pointer.
void NotifyTracksAdded(int senderId) {
  void* none = nullptr;
  NotifyProjectListeners(senderId, PEV_TRACKS_ADDED, &none);
}

}  // namespace

std::u16string CommandResult::ReturnText() const {
  JsonValue copy(value);
  const JsonValue* member = copy.GetMember(u"return");
  const std::u16string* text = member ? member->GetString() : nullptr;
  return text ? *text : std::u16string();
}

void CommandResult::Begin() {
  status = 0;
  value = JsonValue();
}

void CommandResult::Finish(bool ok) {
  status = ok ? 1 : 2;
  value.SetObject();
  value.Insert(u"return", new JsonValue(JsonValue::JsonValueFromText(ok ? u"true" : u"false")));
}

gpsCmdObj::gpsCmdObj() : listenerId_(RegisterProjectListener(&IgnoreEvent, this)) {}

gpsCmdObj::~gpsCmdObj() { UnregisterProjectListener(listenerId_); }

CommandResult* gpsCmdObj::ImportNmeaFiles(const char16_t* path) {
  static CommandResult result;
  result.Begin();

  CommandBusyCursor busy;
  std::unique_ptr<CommandProgress> progress = GetCommandUi().MakeProgress();
  const std::u16string caption = LoadUiText(kConnectingCaption);
  progress->SetCaption(caption);
  progress->SetLabel(1, caption);
  progress->SetCancelText(LoadUiText(kCancelText));
  progress->SetPosRange(0, 100);
  progress->Start();

  PtrList created;
  const NmeaImportOutcome outcome = ImportNmeaFile(
      path, created, MakeImportProgress(&GpsCmdProgress, static_cast<DeviceProgressTarget*>(progress.get())));

  progress->EndAndWait();
  // Said once the progress window has gone, so that nothing covers the message.
  if (outcome == NmeaImportOutcome::kEmpty) {
    ShowMessageBox(FillArgument(LoadUiText(kNmeaEmptyText), path ? path : u""), MB_OK);
  } else if (outcome == NmeaImportOutcome::kNoFix) {
    ShowMessageBox(FillArgument(LoadUiText(kNmeaNoFixText), path ? path : u""), MB_OK);
  } else if (outcome == NmeaImportOutcome::kStoreFailed) {
    ShowMessageBox(StoreRefusedReadText(path ? path : u"", GetProjectMgr()->project), MB_OK | MB_ICONERROR);
  }
  // A read the working folder stopped added nothing: the grids keep what they show. Filled again now,
  // they would ask a store that may not be readable until the volume has room again.
  if (outcome != NmeaImportOutcome::kStoreFailed) {
    NotifyTracksAdded(listenerId_);
  }
  // A file that gave no track is a failed import, not a success.
  result.Finish(!created.IsEmpty());
  return &result;
}

bool DeviceErrorMessage(int result, unsigned* stringId, unsigned* style) {
  const unsigned id = DeviceResultStringId(result);
  if (id == 0) {
    return false;
  }
  *stringId = id;
  *style = result == kDeviceNoData ? MB_ICONWARNING : MB_ICONERROR;
  return true;
}

namespace {

// The message of a port open failure; 0 for a failure that is neither.
unsigned PortOpenFailureTextId(const PortOpenFailure& failure) {
  if (failure.Busy()) {
    return kPortBusyText;
  }
  if (!failure.Denied()) {
    return 0;
  }
  const PortAccess& access = failure.access;
  if (!access.known) {
    return kPortDeniedText;
  }
  // Joining the port's group helps only when that group may read and write it and the user is not
  // in it already.
  return access.groupReadWrite && !access.memberOfGroup ? kPortDeniedJoinText : kPortDeniedNoJoinText;
}

std::u16string FillEvery(std::u16string text, const std::u16string& value, std::u16string_view marker) {
  for (size_t at = text.find(marker); at != std::u16string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

// Permission bits as ls and chmod write them: "600", "660", "4755".
std::u16string ModeText(unsigned mode) {
  std::u16string digits;
  for (unsigned m = mode & 07777u; m != 0 || digits.size() < 3; m >>= 3) {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + (m & 7u)));
  }
  return digits;
}

}  // namespace

std::u16string PortOpenFailureText(const PortOpenFailure& failure) {
  const unsigned id = PortOpenFailureTextId(failure);
  if (id == 0) {
    return std::u16string();
  }
  std::u16string port = FormatWide(u"COM%d", failure.port);
  if (!failure.devicePath.empty()) {
    port += u" (" + Utf8ToUtf16(failure.devicePath) + u")";
  }
  std::u16string text = FillArgument(LoadUiText(id), port);
  if (id == kPortDeniedJoinText || id == kPortDeniedNoJoinText) {
    text = FillEvery(std::move(text), Utf8ToUtf16(failure.access.group), u"%2");
    text = FillArgument(std::move(text), ModeText(failure.access.mode), u"%3");
  }
  return text;
}

unsigned ShowDeviceError(int result) {
  if (result == kDevicePortFailed) {
    // A port the scan found but could not open: say which and what to do, not only that it failed.
    const PortOpenFailure& failure = LastPortOpenFailure();
    const std::u16string why = PortOpenFailureText(failure);
    if (!why.empty()) {
      ShowMessageBox(why, MB_OK | MB_ICONERROR);
      return PortOpenFailureTextId(failure);
    }
  }
  unsigned id = 0;
  unsigned style = 0;
  if (!DeviceErrorMessage(result, &id, &style)) {
    return 0;
  }
  ShowMessageBox(LoadUiText(id), MB_OK | style);
  return id;
}

MessageBoxRequest ConnectReminderBox(void* parent) {
  MessageBoxRequest reminder;
  // The window manager shows only a short title in full: the connecting text goes into the box.
  reminder.caption = LoadUiText(kConnectReminderTitle);
  reminder.text = LoadUiText(kConnectingCaption) + u"\n" + LoadUiText(kConnectReminder);
  reminder.style = MB_OK | MB_ICONINFORMATION;
  reminder.parent = parent;
  reminder.timeoutSeconds = kReminderSeconds;
  return reminder;
}

std::u16string LogCutText(const DownloadProgressNote& note) {
  const std::u16string read = FormatWide(u"%u", static_cast<unsigned>(note.recordsRead));
  if (note.lookCancelled) {
    return FillArgument(LoadUiText(note.overwrites ? kLookCancelledText : kLookCancelledStopText), read);
  }
  if (note.recordsRead > note.recordsAnnounced) {
    return FillArgument(LoadUiText(note.overwrites ? kLogCutUncountedText : kLogCutUncountedStopText), read);
  }
  return FillArgument(FillArgument(LoadUiText(note.overwrites ? kLogCutText : kLogCutStopText), read),
                      FormatWide(u"%u", static_cast<unsigned>(note.recordsAnnounced)), u"%2");
}

std::u16string LeftOutSectorsText(const DownloadProgressNote& note) {
  return FillArgument(
      FillArgument(LoadUiText(kLeftOutSectorsText), FormatWide(u"%u", static_cast<unsigned>(note.recordsRead))),
      SectorNumbersText(note.leftOutSectors), u"%2");
}

namespace {

// The warnings of a download that did not give the whole log: cut short first, then the sectors its
// decode left out. True when one was shown.
bool ShowDownloadGaps(const DownloadProgressNote& note) {
  if (note.logCut) {
    ShowMessageBox(LogCutText(note), MB_OK | MB_ICONWARNING);
  }
  if (!note.leftOutSectors.empty()) {
    ShowMessageBox(LeftOutSectorsText(note), MB_OK | MB_ICONWARNING);
  }
  return note.logCut || !note.leftOutSectors.empty();
}

}  // namespace

MessageBoxRequest MemoryNearlyFullBox(int percent) {
  MessageBoxRequest memory;
  memory.caption = LoadUiText(kMemoryCaption);
  // The table's text is not taken as a format: only its first "%d" and "%s" are filled.
  memory.text = FillArgument(FillArgument(LoadUiText(kMemoryText), FormatWide(u"%d", percent), u"%d"), u"%", u"%s");
  memory.style = MB_OKCANCEL | MB_ICONINFORMATION;
  return memory;
}

std::unique_ptr<CommandProgress> StartCommandProgress(unsigned captionId, unsigned cancelId, bool withRange,
                                                      GPSDeviceJob& job) {
  std::unique_ptr<CommandProgress> progress = GetCommandUi().MakeProgress();
  const std::u16string caption = LoadUiText(captionId);
  progress->SetCaption(caption);
  progress->SetLabel(1, caption);
  progress->SetCancelText(LoadUiText(cancelId));
  progress->SetCancellingText(LoadUiText(kStoppingLoggerText));
  if (withRange) {
    progress->SetPosRange(0, 100);
  }
  job.family = 5;
  job.baud = kSerialBaud;
  job.autoScan = true;
  job.comPort = 0;
  job.progress.pos = 0;
  job.progress.max = 100;
  job.progress.callback = &GpsCmdProgress;
  job.progress.user = static_cast<DeviceProgressTarget*>(progress.get());
  progress->Start();
  return progress;
}

int RetryWithModelSelect(int result, GPSDeviceJob& job, CommandProgress& progress, void* parent, bool storeBaud,
                         const std::function<int()>& operation, bool* cancelled) {
  *cancelled = false;
  while (result == kDevicePortFailed || result == kDeviceNotIdentified) {
    // A scan the user cancelled found nothing because it was stopped: no model is asked for, and
    // nothing is said.
    if (progress.IsCancelled()) {
      *cancelled = true;
      result = kDeviceCancelled;
      break;
    }
    if (result == kDevicePortFailed && LastPortOpenFailure().error != 0) {
      break;  // another scan finds the same port closed to us; the message says why
    }
    if (parent) {
      progress.SetOnTop(false);  // the model select goes over it
    }
    const int answer = GetCommandUi().RunModelSelect();
    if (answer == IDCANCEL) {
      *cancelled = true;
      break;
    }
    if (answer != IDOK) {
      continue;
    }
    if (parent) {
      progress.SetOnTop(true);
    }
    job.autoScan = true;
    job.comPort = 0;
    result = operation();
    if (result == kDeviceOk && storeBaud) {
      SetGPSBaudRate(kFastBaud);
    }
  }
  return result;
}

CommandResult* gpsCmdObj::DownloadLog(std::u16string& dumpPath, void* parent) {
  static CommandResult result;
  result.Begin();

  ShowRememberedMessageBox(kReminderBoxName, ConnectReminderBox(parent));

  CommandBusyCursor busy;
  GPSDeviceJob job;
  std::unique_ptr<CommandProgress> progress = StartCommandProgress(kConnectingCaption, kCancelText, true, job);
  // The start pause runs while the port is found, opened and listened to; nothing goes to the logger
  // before it is over, and the command goes on only after it, whatever the scan found.
  progress->BeginPause(kStartPauseMs);
  job.beforeFirstSend = [&progress] { progress->FinishPause(); };

  // One identification and one device-information read: the download's own.
  ProjectMgr* mgr = GetProjectMgr();
  krnProject_C* project = mgr ? mgr->project : nullptr;
  const std::u16string prefix = mgr ? mgr->workingFolder.str() : std::u16string();
  // The download's tracks, the track selection and the tracks it drops are one command of the store:
  // a write the working folder refuses anywhere in it takes all of the download back, and the
  // tracks the project had stay as they were.
  StoreCommand command(project);
  DeviceInfo info;
  PtrList created;
  WideString dump;
  auto download = [&] {
    info.Reset();
    dump = WideString(std::u16string_view(prefix));
    return job.DownloadLog(project, GetRouteType(), created, GetSeparateTrackMinute() * 60, &info, &dump);
  };
  int code = command.Refused() ? static_cast<int>(kDeviceStoreFailed) : download();
  job.beforeFirstSend = nullptr;
  progress->FinishPause();
  bool cancelled = false;
  // Only a logger that was not found or not recognised asks for the model; a download that failed
  // on the way does not.
  if (!command.Refused() && !job.downloadNote.portLost && !job.downloadNote.hostBaudFailed) {
    code = RetryWithModelSelect(code, job, *progress, parent, false, download, &cancelled);
  }
  dumpPath = dump.str();
  const bool notResumed = job.downloadNote.loggingNotResumed;
  // Says the download stopped on a refused write, with the tracks that could not be kept whole. It
  // names what was read: the dump kept, else the one the download made or was to make, which the
  // working folder did not take.
  auto storeRefused = [&] {
    const std::u16string read = !dumpPath.empty()       ? dumpPath
                                : !job.dumpName.empty() ? job.dumpName
                                : prefix.empty()        ? prefix
                                                        : DumpFileName(prefix, job.localClock);
    ShowMessageBox(StoreRefusedReadText(read, project, command.Error()), MB_OK | MB_ICONERROR);
    ObjectsChangedPayload changed{0, 0, nullptr};
    NotifyProjectListeners(-1, PEV_OBJECTS_CHANGED, &changed);
  };
  if (cancelled || code != kDeviceOk) {
    const bool refused = code == kDeviceStoreFailed || command.Refused(true);
    DeleteObjectsInList(created);
    command.Undo();
    progress->Collapse();
    if (job.downloadNote.portLost) {
      ShowMessageBox(LoadUiText(kLoggerDisconnectedText), MB_OK | MB_ICONERROR);
      if (job.downloadNote.loggingPaused) {
        // Nothing could switch logging on again (and a logger at the fast rate stays there).
        ShowMessageBox(LoadUiText(kLoggingMaybeOffText), MB_OK | MB_ICONWARNING);
      }
    } else if (job.downloadNote.loggerSilent && code != kDeviceCancelled) {
      // Not a failed write: the logger went quiet, and the user can see to why.
      ShowMessageBox(LoadUiText(kLoggerSilentText), MB_OK | MB_ICONERROR);
    } else if (refused) {
      storeRefused();
    } else if (code == kDeviceNoData && (job.downloadNote.logCut || !job.downloadNote.leftOutSectors.empty())) {
      ShowDownloadGaps(job.downloadNote);
    } else {
      ShowDeviceError(code);
    }
    if (notResumed) {
      ShowMessageBox(LoadUiText(kLoggingNotResumedText), MB_OK | MB_ICONWARNING);
    }
    result.Finish(false);
    return &result;
  }
  progress->EndAndWait();
  SetGPSComPort(job.comPort);
  SetGPSBaudRate(kFastBaud);
  if (notResumed) {
    ShowMessageBox(LoadUiText(kLoggingNotResumedText), MB_OK | MB_ICONWARNING);
  }
  // Said before the tracks are offered: they are not the whole log.
  const bool cut = ShowDownloadGaps(job.downloadNote);

  if (!created.IsEmpty()) {
    std::vector<void*> lines;
    for (void* line : created.As<void>()) {
      lines.push_back(line);
    }
    std::vector<bool> ticked;
    if (GetCommandUi().SelectTracks(lines, kAddTracksPrompt, &ticked) != IDOK) {
      // Nothing of the download stays: the command is taken back whole. Its dump goes only with a
      // refused one: a cancelled selection leaves the dump read.
      const bool refused = command.Refused(true);
      if (!refused && !dumpPath.empty()) {
        command.KeepMadeFile(NativePath(dumpPath));
      }
      DeleteObjectsInList(created);
      command.Undo();
      if (refused) {
        storeRefused();
      }
      result.Finish(false);
      return &result;
    }
    PtrList dropped;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i >= ticked.size() || !ticked[i]) {
        dropped.AddTail(lines[i]);
      }
    }
    DeleteObjectsInList(dropped);
  }
  if (!command.Commit()) {
    // The tracks kept are not in the working folder: none of them stays, and the logger's memory
    // is not offered for clearing.
    DeleteObjectsInList(created);
    command.Undo();
    storeRefused();
    result.Finish(false);
    return &result;
  }

  // The records that could not be read are the next to be overwritten: clearing is not offered.
  if (!cut && info.memoryUsedPercent > kMemoryNearlyFullPercent) {
    if (ShowRememberedMessageBox(kMemoryBoxName, MemoryNearlyFullBox(info.memoryUsedPercent)) == IDOK) {
      ClearLog(nullptr);
    }
  }
  NotifyTracksAdded(listenerId_);
  result.Finish(true);
  return &result;
}

CommandResult* gpsCmdObj::ClearLog(void* parent) {
  static CommandResult result;
  result.Begin();
  CommandBusyCursor busy;
  GPSDeviceJob job;
  std::unique_ptr<CommandProgress> progress = StartCommandProgress(kClearingCaption, kCancelText, true, job);
  progress->Pause(kStartPauseMs);
  int code = job.EraseLog();
  bool cancelled = false;
  code = RetryWithModelSelect(
      code, job, *progress, parent, true, [&] { return job.EraseLog(); }, &cancelled);
  progress->EndAndWait();
  if (code == kDeviceCancelled && job.eraseWaitCancelled) {
    ShowMessageBox(LoadUiText(kEraseWaitCancelledText), MB_OK | MB_ICONWARNING);
  }
  if (code != kDeviceOk) {
    ShowDeviceError(code);
    result.status = 2;
    result.value.SetObject();
    return &result;
  }
  ShowMessageBox(LoadUiText(kLogEmptyText), MB_OK | MB_ICONINFORMATION);
  SetGPSComPort(job.comPort);
  SetGPSBaudRate(kFastBaud);
  result.Finish(true);
  return &result;
}

CommandResult* gpsCmdObj::ResetDevice(bool autoScan, int comPort, bool* succeeded, bool* cancelledOut) {
  static CommandResult result;
  result.Begin();
  SetGPSAutoScan(autoScan);
  if (!autoScan) {
    SetGPSComPort(comPort);
  }
  // The reset scans for the logger whatever the stored connection says.
  GPSDeviceJob job;
  std::unique_ptr<CommandProgress> progress = StartCommandProgress(kResettingCaption, kAbortedText, false, job);
  progress->Pause(kStartPauseMs);
  int code = job.ResetDevice();
  bool cancelled = false;
  code = RetryWithModelSelect(
      code, job, *progress, nullptr, true, [&] { return job.ResetDevice(); }, &cancelled);
  *succeeded = code == kDeviceOk;
  if (cancelledOut != nullptr) {
    *cancelledOut = cancelled || code == kDeviceCancelled;
  }
  if (code != kDeviceOk) {
    progress->Collapse();
    if (code == kDeviceCancelled && job.eraseWaitCancelled) {
      ShowMessageBox(LoadUiText(kEraseWaitCancelledText), MB_OK | MB_ICONWARNING);
    }
    ShowDeviceError(code);
  }
  result.Finish(code == kDeviceOk);
  return &result;
}

void ApplyCriteriaProfiles(DeviceInfo& info) {
  std::vector<LogCriteria> profiles = info.criteria.GetProfiles();
  if (profiles.size() < 2) {
    return;
  }
  LogCriteria& p1 = profiles[0];
  LogCriteria& p2 = profiles[1];
  auto takeCriteria = [&] {
    p1.time = info.logByTime * 10;
    p1.distance = info.logByDistance * 10;
    p1.speed = info.logBySpeed * 10;
  };
  auto atLeastTenths = [&] { p1.time = std::max(p1.time, 10); };
  const int id = info.modelId;
  if (id == 1) {
    if (info.smartLogFlag == 1) {
      p2.autoFlag = 1;
    } else {
      p2.autoFlag = 0;
      if (info.fastLogFlag == 1) {
        atLeastTenths();
      } else {
        takeCriteria();
      }
    }
    p2.lowSpeed = info.smartLowSpeed * 10;
    p2.highSpeed = info.smartHighSpeed * 10;
  } else if (id == 13 || id == 14 || id == 18) {
    if (info.smartLogFlag == 1) {
      p2.autoFlag = 1;
      p2.lowSpeed = info.smartLowSpeed * 10;
      p2.highSpeed = info.smartHighSpeed * 10;
      atLeastTenths();
    } else if ((id == 14 || id == 18) && info.fastLogFlag == 1) {
      p2.autoFlag = 0;
      atLeastTenths();
    } else {
      p2.autoFlag = 0;
      takeCriteria();
    }
    if (const DeviceModelRow* row = FindDeviceModel(5, id)) {
      if (row->Has(kCapBuzzer)) {
        p1.buzzerFlag = p2.buzzerFlag = info.buzzerFlag == 1 ? 1 : 0;
      }
      if (row->Has(kCapVibration)) {
        p1.vibrationFlag = p2.vibrationFlag = info.vibrationFlag == 1 ? 1 : 0;
      }
    }
  } else {
    return;
  }
  const uint8_t present = info.criteria.present;
  info.criteria.Clear();
  for (const LogCriteria& profile : profiles) {
    info.criteria.Append(profile);
  }
  info.criteria.present = present;
}

CommandResult* gpsCmdObj::ApplySettings(const GpsConfigRequest& request, DeviceInfo& info,
                                        const std::u16string& userName, const std::u16string& password) {
  static CommandResult result;
  result.Begin();
  const std::vector<DataLogOption_S> noProfiles;
  const std::vector<DataLogOption_S>& profiles = request.logOptions ? *request.logOptions : noProfiles;
  // A mode outside the profiles would pick a profile that is not there.
  const int logMode = profiles.empty() ? 0 : std::clamp(request.logMode, 0, static_cast<int>(profiles.size()) - 1);

  SetGPSAutoScan(request.autoScan);
  if (!request.autoScan) {
    SetGPSComPort(request.comPort);
  }
  SetGPSLogMode(logMode);
  if (static_cast<int>(profiles.size()) >= kDataLogProfileCount) {
    SetDataLogOptions(profiles);
  }
  if (!request.writeToDevice) {
    result.Finish(true);
    return &result;
  }

  GPSDeviceJob job;
  std::unique_ptr<CommandProgress> progress = StartCommandProgress(kConnectingCaption, kCancelText, true, job);
  if (!request.autoScan) {
    job.autoScan = false;
    job.comPort = request.comPort;
  }
  if (!userName.empty()) {
    // A logger that refuses the login would refuse the settings too; nothing is written then.
    const int check = job.VerifyPassword(WideString(userName), WideString(password));
    if (check != kDeviceOk) {
      progress->Collapse();
      ShowDeviceError(check);
      result.Finish(false);
      return &result;
    }
  }

  if (!profiles.empty()) {
    const DataLogOption_S& p = profiles[static_cast<size_t>(logMode)];
    info.logByTime = p.periodChecked ? p.period : 0;
    info.logByDistance = p.distanceChecked ? p.distance : 0;
    info.logBySpeed = p.speedChecked ? p.speed : 0;
  }
  info.overwriteFlag = request.logFullMode == 0 ? 1 : 0;
  if (request.supportDeviceName) {
    info.deviceNameFlag = 1;
    info.deviceName = NarrowString::NarrowStringFromWide(request.deviceName.c_str());
  }
  if (request.smartLogSupported && request.smartLog == 1) {
    info.smartLowSpeed = request.lowSpeed;
    info.smartHighSpeed = request.highSpeed;
  }
  info.smartLogFlag = static_cast<uint8_t>(request.smartLog & 0xFF);
  info.fastLogFlag = static_cast<uint8_t>(request.fiveHz & 0xFF);
  info.buzzerFlag = static_cast<uint8_t>(request.buzzer & 0xFF);
  info.poiButtonFlag = static_cast<uint8_t>(request.poiButton & 0xFF);
  info.chargingVibrationFlag = static_cast<uint8_t>(request.chargeVibration & 0xFF);
  if (info.modelId == 20) {
    info.statusFlag = static_cast<uint8_t>(request.vibration & 0xFF);
  } else {
    info.vibrationFlag = static_cast<uint8_t>(request.vibration & 0xFF);
  }
  ApplyCriteriaProfiles(info);

  const int code = job.WriteDeviceConfig(info);
  if (code != kDeviceOk) {
    progress->Collapse();
    ShowDeviceError(code);
  }
  result.Finish(code == kDeviceOk);
  return &result;
}

CommandResult* gpsCmdObj::Reconnect() {
  static CommandResult result;
  result.Begin();
  result.Finish(true);
  return &result;
}

gpsCmdObj* GetGpsCmdObj() {
  static gpsCmdObj object;
  return &object;
}

}  // namespace btd
