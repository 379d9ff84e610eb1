#include "device/job/GPSDeviceJob.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/Format.h"
#include "base/NativePath.h"
#include "device/link/LoggerSession.h"
#include "device/link/LoggerSession2.h"
#include "device/port/PortDiscovery.h"
#include "device/port/SerialEpoByteLink.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/DumpSink.h"
#include "device/records/EpoFile.h"
#include "device/records/EpoValidity.h"
#include "device/records/GpsReceiverSettings.h"
#include "device/transfer/BulkDumpDecoder.h"
#include "device/transfer/BulkLogSession.h"
#include "device/transfer/EpoFileFetch.h"
#include "device/transfer/EpoUploadSession.h"
#include "log/LogFormatFlags.h"
#include "log/LogImport.h"
#include "log/MTKDumpReader.h"
#include "log/TrackLogArray.h"
#include "platform/NamedFile.h"
#include "store/StoreCommand.h"

namespace btd {

unsigned DeviceResultStringId(int result) {
  switch (result) {
    case kDevicePortFailed:
      return 119;
    case kDeviceTimeout:
      return 120;
    case kDeviceReadFailed:
      return 122;
    case kDeviceStoreFailed:
      return 123;
    case kDeviceTempFileFailed:
      return 124;
    case kDeviceNoData:
      return 136;
    case kDeviceNotIdentified:
      return 259;
    case kDeviceEpoDownloadFailed:
      return 288;
    case kDeviceEpoPacketFailed:
      return 289;
    case kDeviceDestinationFailed:
      return 311;
    case kDeviceEraseRefused:
      return 4101;
    default:
      return 0;
  }
}

unsigned DeviceProgressCodeStringId(int code) { return DeviceProgressStringId(code); }

namespace {

// The driver names a logger's port may carry, in the order the scan tries them.
constexpr const char16_t* kScanDriverNames[] = {
    u"CP210x USB to UART Bridge",       u"GPS USB Serial Interface Driver",        u"STM Virtual COM Port",
    u"LOCOSYS Technology GPS Receiver", u"Silicon Labs CP210x USB to UART Bridge",
};

bool ReportAt(DeviceProgress& progress, int position, int code, const DeviceProgressArgs& args = {}) {
  progress.pos = position;
  return progress.Report(code, args);
}

// A report that leaves the job's position alone (the scan's positions are its own).
bool Announce(const DeviceProgress& progress, int position, int code, const DeviceProgressArgs& args = {}) {
  return progress.callback == nullptr || progress.callback(position, progress.user, code, args);
}

void SetRange(DeviceProgress& progress, int pos, int max) {
  progress.pos = pos;
  progress.max = max;
}

struct Frame {
  int endCode = kProgressConfigure;
  int capability = 0;  // 0: none needed
  bool startAt10 = true;
  // The log-in operations: a row without the standard command set speaks the variant-2 set whatever
  // its family.
  bool loginVariant2 = false;
};

// What an operation without a bulk-read form passes for it.
struct NoBulkRead {};

// The round trip every serial operation shares: identify, check the model row, choose the link of
// the row's command set, hand it the probe's port, run the operation on it, close the port, report
// the end. The command links (variant 1 and 2) run `operation` with the chosen variant; the bulk-read
// link runs `bulkOperation` (only the download has one). beforeRow runs once a logger was identified.
template <typename Operation, typename BulkOperation, typename BeforeRow>
int RunFrame(GPSDeviceJob& job, const Frame& frame, Operation operation, BulkOperation bulkOperation,
             BeforeRow beforeRow) {
  constexpr bool kHasBulkRead = !std::is_same_v<BulkOperation, NoBulkRead>;
  job.progress.pos = 100;
  int result = kDeviceOk;
  std::unique_ptr<DeviceProbe> probe = job.OpenAndIdentify(&result);
  if (probe == nullptr) {
    return result;
  }
  const int modelId = probe->ModelId();
  if (frame.startAt10) {
    SetRange(job.progress, 10, 100);
  }
  beforeRow(modelId);
  const DeviceModelRow* row = FindDeviceModel(job.family, modelId);
  DeviceLinkVariant variant = DeviceLinkVariant::kNone;
  if (row != nullptr && (frame.capability == 0 || row->Has(frame.capability))) {
    variant = frame.loginVariant2 && !row->Has(kCapVariant1) ? DeviceLinkVariant::kVariant2
                                                             : ChooseLinkVariant(job.family, *row, kHasBulkRead);
  }
  switch (variant) {
    case DeviceLinkVariant::kVariant1:
    case DeviceLinkVariant::kVariant2: {
      std::unique_ptr<LoggerSession> session = variant == DeviceLinkVariant::kVariant2
                                                   ? std::make_unique<LoggerSession2>(job.family, job.comPort, job.baud)
                                                   : std::make_unique<LoggerSession>(job.family, job.comPort, job.baud);
      session->SetTimeScale(job.timeScale);
      session->Attach(probe->DetachPort(), modelId);
      if constexpr (std::is_invocable_v<Operation, LoggerSession&, const DeviceModelRow&, DeviceLinkVariant>) {
        result = operation(*session, *row, variant);
      } else {
        result = operation(*session, *row);
      }
      session->Close();
      break;
    }
    case DeviceLinkVariant::kBulkRead:
      if constexpr (kHasBulkRead) {
        BulkLogSession session(job.family, job.comPort, job.baud);
        session.SetTimeScale(job.timeScale);
        session.Attach(probe->DetachPort(), modelId);
        result = bulkOperation(session);
        session.Close();
        break;
      }
      [[fallthrough]];
    case DeviceLinkVariant::kNone:
      result = kDeviceUnsupported;
      break;
  }
  probe.reset();
  if (job.progress.pos != 100) {
    ReportAt(job.progress, 100, frame.endCode);
  }
  return result;
}

template <typename Operation>
int RunFrame(GPSDeviceJob& job, const Frame& frame, Operation operation) {
  return RunFrame(job, frame, operation, NoBulkRead{}, [](int) {});
}

// The frame of the log-in operations that any password-capable row may run over the variant-2 set.
Frame LoginFrame() {
  Frame frame{kProgressConfigure, kCapLogin};
  frame.loginVariant2 = true;
  return frame;
}

// Reports code before and after one session step, the position ending at max; 1 without a port.
template <typename Step>
int Bracketed(DeviceProgress& progress, int code, LoggerSession& session, Step step) {
  progress.Report(code);
  if (session.Port() == nullptr) {
    return kDevicePortFailed;
  }
  const int result = step();
  ReportAt(progress, progress.max, code);
  return result;
}

// The prefix followed by "%d%d%d_%d%d%d" of the local time.
std::string DumpFileStem(const std::u16string& prefix, DeviceLocalClock clock) {
  TimeFields now{};
  const bool known = clock != nullptr ? clock(&now) : LocalTime64(Time64Now(), &now);
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
  if (known) {
    year = now.year;
    month = now.month;
    day = now.day;
    hour = now.hour;
    minute = now.minute;
    second = now.second;
  }
  return NativePath(prefix) + FormatNarrow("%d%d%d_%d%d%d", year, month, day, hour, minute, second);
}

// "%s%d%d%d_%d%d%d.bin" of the local time, created exclusively; a name already taken, as a dump or as
// a partial dump, gets "-2", "-3" ... before the extension. Empty when no file could be made.
bool CreateDumpFile(const std::u16string& prefix, DeviceLocalClock clock, FileDumpSink& file) {
  const std::string stem = DumpFileStem(prefix, clock);
  for (int n = 1; n <= 1000; ++n) {
    const std::string path = n == 1 ? stem + ".bin" : stem + FormatNarrow("-%d.bin", n);
    // A cut log's dump keeps its tracks' bytes under the partial name: a later dump renamed there
    // would replace them.
    std::error_code ec;
    if (std::filesystem::symlink_status(path + kPartialDumpSuffix, ec).type() !=
        std::filesystem::file_type::not_found) {
      continue;
    }
    if (file.CreateNew(path)) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

enum class DumpLayout { kLoggerFlash, kBulkBlocks };

// The records of a dump with the time filter off; false when the dump cannot be read. writePosition is
// the flash address the logger writes next, when it told one (its memory used). *leftOut gets the
// sectors whose records the decode had to leave out (a damaged sector of the log, or one behind an
// erased sector).
bool DecodeDump(const DumpSink& dump, const std::string& path, DumpLayout layout, long long writePosition,
                TrackLogArray& records, std::vector<int>* leftOut) {
  leftOut->clear();
  std::FILE* f = nullptr;
  std::vector<uint8_t> bytes;
  if (!path.empty()) {
    f = std::fopen(path.c_str(), "rb");
  } else {
    if (dump.Length() == 0) {
      return true;
    }
    bytes.resize(static_cast<size_t>(dump.Length()));
    if (!dump.ReadAt(0, bytes.data(), bytes.size())) {
      return false;
    }
    f = ::fmemopen(bytes.data(), bytes.size(), "rb");
  }
  if (f == nullptr) {
    return false;
  }
  if (layout == DumpLayout::kBulkBlocks) {
    DecodeBulkDump(f, records);
  } else {
    MTKDumpReader reader(f, 0);
    reader.SetWritePosition(writePosition);
    reader.ReadAllToTrackLog(records);
    *leftOut = reader.LeftOutSectors();
  }
  std::fclose(f);
  return true;
}

void RemoveTempFolder(const std::u16string& folder) {
  if (folder.empty()) {
    return;
  }
  std::error_code ec;
  const std::filesystem::path dir(NativePath(folder));
  std::filesystem::remove(dir / NativePath(kEpoFileName), ec);
  std::filesystem::remove(dir, ec);
}

}  // namespace

std::u16string DumpFileName(const std::u16string& prefix, DeviceLocalClock clock) {
  return WidePath(DumpFileStem(prefix, clock) + ".bin");
}

namespace {

PortOpenFailure& LastFailure() {
  static PortOpenFailure failure;
  return failure;
}

PortScanRecord& LastScan() {
  static PortScanRecord scan;
  return scan;
}

// Keeps the first port that the user may not open or that another program holds.
void NoteOpenFailure(const DeviceProbe& probe, int port) {
  PortOpenFailure seen{port, probe.TriedPath(), probe.OpenError(), PortAccess()};
  if (seen.Denied()) {
    seen.access = DescribePortAccess(seen.devicePath);
  }
  if (LastFailure().error == 0 && (seen.Denied() || seen.Busy())) {
    LastFailure() = seen;
  }
}

}  // namespace

bool PortOpenFailure::Denied() const { return error == EACCES || error == EPERM; }
bool PortOpenFailure::Busy() const { return error == EBUSY || error == EWOULDBLOCK; }

const PortOpenFailure& LastPortOpenFailure() { return LastFailure(); }

const PortScanRecord& LastPortScan() { return LastScan(); }

namespace {
double g_defaultTimeScale = 1.0;
}  // namespace

double DefaultDeviceJobTimeScale() { return g_defaultTimeScale; }

double SetDefaultDeviceJobTimeScale(double scale) {
  const double before = g_defaultTimeScale;
  g_defaultTimeScale = scale;
  return before;
}

void GPSDeviceJob::RunBeforeFirstSend() {
  if (beforeFirstSend) {
    std::function<void()> hook = std::move(beforeFirstSend);
    beforeFirstSend = nullptr;
    hook();
  }
}

std::unique_ptr<DeviceProbe> GPSDeviceJob::OpenAndIdentify(int* result) {
  LastFailure() = PortOpenFailure();
  LastScan() = PortScanRecord();
  *result = kDeviceOk;
  // Cancel during the scan is a cancel, not a port that failed: it shows nothing and asks for no model.
  if (!Announce(progress, 1, kProgressScanPort, {comPort, 0, nullptr})) {
    *result = kDeviceCancelled;
    return nullptr;
  }
  std::unique_ptr<DeviceProbe> probe;
  bool cancelled = false;
  // The probe's own reports stay silent.
  DeviceProgress probeProgress;
  if (autoScan) {
    std::vector<unsigned> ports;
    for (const char16_t* name : kScanDriverNames) {
      findPortsByFriendlyName(name, ports);
    }
    LastScan().anyPort = !ports.empty();
    if (ports.empty()) {
      *result = kDevicePortFailed;
    } else {
      // Many candidates would make the step negative; the positions then stay where they are.
      const int step = std::max(0, 10 / static_cast<int>(ports.size()) - 1);
      int position = step;
      for (unsigned port : ports) {
        if (!Announce(progress, position, kProgressScanPort, {static_cast<int>(port), 0, nullptr})) {
          cancelled = true;
          break;
        }
        if (port > 0) {
          auto candidate = std::make_unique<DeviceProbe>(family, static_cast<int>(port), baud);
          candidate->SetTimeScale(timeScale);
          candidate->SetBeforeFirstSend([this] { RunBeforeFirstSend(); });
          candidate->SetGoOn([&] {
            return Announce(progress, position, kProgressScanPort, {static_cast<int>(port), 0, nullptr});
          });
          const int code = candidate->Open(probeProgress);
          candidate->SetGoOn(nullptr);  // it names this iteration's port and position
          LastScan().tried.emplace_back(static_cast<int>(port), candidate->TriedPath());
          if (code == kDeviceCancelled) {
            cancelled = true;
            break;
          }
          if (code == kDeviceOk) {
            comPort = static_cast<int>(port);
            probe = std::move(candidate);
            break;
          }
          if (code == kDeviceNotIdentified) {
            *result = kDeviceNotIdentified;
            break;
          }
          NoteOpenFailure(*candidate, static_cast<int>(port));
          *result = code;
        }
        position += step;
      }
      if (probe == nullptr && *result == kDeviceOk) {
        *result = kDevicePortFailed;
      }
    }
  } else if (comPort < 1 || comPort > 254) {
    *result = kDevicePortFailed;
  } else {
    auto candidate = std::make_unique<DeviceProbe>(family, comPort, baud);
    candidate->SetTimeScale(timeScale);
    candidate->SetBeforeFirstSend([this] { RunBeforeFirstSend(); });
    candidate->SetGoOn([&] { return Announce(progress, 5, kProgressScanPort, {comPort, 0, nullptr}); });
    if (!Announce(progress, 5, kProgressScanPort, {comPort, 0, nullptr})) {
      cancelled = true;
    } else {
      const int code = candidate->Open(probeProgress);
      candidate->SetGoOn(nullptr);
      LastScan().anyPort = true;
      LastScan().tried.emplace_back(comPort, candidate->TriedPath());
      if (code == kDeviceCancelled) {
        cancelled = true;
      } else if (code == kDeviceOk) {
        probe = std::move(candidate);
      } else {
        NoteOpenFailure(*candidate, comPort);
        *result = kDevicePortFailed;
      }
    }
  }
  if (probe == nullptr && *result == kDeviceOk) {
    *result = kDevicePortFailed;
  }
  // A logger found while the user cancelled is let go again before the command sends anything.
  if (!Announce(progress, 10, kProgressScanPort, {comPort, 0, nullptr}) || cancelled) {
    probe.reset();
    *result = kDeviceCancelled;
  }
  return probe;
}

int GPSDeviceJob::ReadReceiverSettings(GpsReceiverSettings& settings) {
  return RunFrame(*this, Frame{kProgressReadStatus}, [&](LoggerSession& session, const DeviceModelRow&) {
    return session.ReadReceiverSettings(settings, progress);
  });
}

int GPSDeviceJob::WriteReceiverSettings(const GpsReceiverSettings& settings) {
  return RunFrame(*this, Frame{kProgressConfigure}, [&](LoggerSession& session, const DeviceModelRow&) {
    return session.WriteReceiverSettings(settings, progress);
  });
}

int GPSDeviceJob::QueryPasswordCheck(bool& checkOn) {
  Frame frame{kProgressConfigure, kCapLogin};
  frame.startAt10 = false;
  return RunFrame(*this, frame, [&](LoggerSession& session, const DeviceModelRow&) {
    return Bracketed(progress, kProgressReadStatus, session, [&] {
      std::vector<NarrowString> reply;
      const int r = session.RunCommand(LoggerCommand::kLoginCheckQuery, &reply);
      if (r != kDeviceOk) {
        return r == kDevicePortFailed ? r : static_cast<int>(kDeviceTimeout);
      }
      checkOn = ParseInt64(reply[3].GetBuffer()) > 0;
      return static_cast<int>(kDeviceOk);
    });
  });
}

int GPSDeviceJob::SetPasswordCheck(const WideString& user, const WideString& password, bool on) {
  return RunFrame(*this, LoginFrame(), [&](LoggerSession& session, const DeviceModelRow&) {
    return session.SetPasswordCheck(NarrowString::NarrowStringFromWide(user.GetBuffer()),
                                    NarrowString::NarrowStringFromWide(password.GetBuffer()), on, progress);
  });
}

int GPSDeviceJob::VerifyPassword(const WideString& user, const WideString& password) {
  return RunFrame(*this, LoginFrame(), [&](LoggerSession& session, const DeviceModelRow&) {
    return session.VerifyPassword(NarrowString::NarrowStringFromWide(user.GetBuffer()),
                                  NarrowString::NarrowStringFromWide(password.GetBuffer()), progress);
  });
}

int GPSDeviceJob::ChangePassword(const WideString& oldUser, const WideString& oldPassword, const WideString& newUser,
                                 const WideString& newPassword) {
  return RunFrame(*this, LoginFrame(), [&](LoggerSession& session, const DeviceModelRow&) {
    return session.ChangePassword(NarrowString::NarrowStringFromWide(oldUser.GetBuffer()),
                                  NarrowString::NarrowStringFromWide(oldPassword.GetBuffer()),
                                  NarrowString::NarrowStringFromWide(newUser.GetBuffer()),
                                  NarrowString::NarrowStringFromWide(newPassword.GetBuffer()), progress);
  });
}

int GPSDeviceJob::ReadLogFormat(LogFormatFlags& flags) {
  return RunFrame(*this, Frame{kProgressConfigure},
                  [&](LoggerSession& session, const DeviceModelRow&, DeviceLinkVariant variant) {
                    if (variant != DeviceLinkVariant::kVariant1) {
                      return static_cast<int>(kDeviceUnsupported);
                    }
                    return Bracketed(progress, kProgressReadStatus, session, [&] {
                      int mask = 0;
                      const int r = session.ReadLogFormat(&mask);
                      if (r == kDeviceOk) {
                        flags.SetFromMask(static_cast<uint32_t>(mask));
                      }
                      return r;
                    });
                  });
}

int GPSDeviceJob::WriteLogFormat(LogFormatFlags& flags, int forceBasic) {
  return RunFrame(
      *this, Frame{kProgressConfigure},
      [&](LoggerSession& session, const DeviceModelRow&, DeviceLinkVariant variant) {
        if (variant != DeviceLinkVariant::kVariant1) {
          return static_cast<int>(kDeviceUnsupported);
        }
        return Bracketed(progress, kProgressReadStatus, session,
                         [&] { return session.WriteLogFormat(flags.GetMask()); });
      },
      NoBulkRead{},
      [&](int) {
        if (forceBasic == 1) {
          flags.SetUtc(1);
          flags.SetValid(1);
          flags.SetLat(1);
          flags.SetLon(1);
          flags.SetHeight(1);
          flags.SetSpeed(1);
          flags.SetRcr(1);
        }
      });
}

int GPSDeviceJob::WriteDeviceConfig(const DeviceInfo& wanted) {
  return RunFrame(*this, Frame{kProgressConfigure}, [&](LoggerSession& session, const DeviceModelRow&) {
    return session.WriteDeviceConfig(wanted, progress);
  });
}

int GPSDeviceJob::ReadDeviceInfo(DeviceInfo& info) {
  return RunFrame(*this, Frame{kProgressReadStatus}, [&](LoggerSession& session, const DeviceModelRow& row) {
    info.modelId = row.id;
    const int r = session.ReadDeviceInfo(info, progress);
    info.modelName = WideString::WideStringFromNarrow(row.name);
    return r;
  });
}

int GPSDeviceJob::EraseLog() {
  eraseWaitCancelled = false;
  return RunFrame(*this, Frame{kProgressErase}, [&](LoggerSession& session, const DeviceModelRow&) {
    const int r = session.EraseLog(progress);
    eraseWaitCancelled = r == kDeviceCancelled;
    return r;
  });
}

int GPSDeviceJob::ResetDevice() {
  eraseWaitCancelled = false;
  // A Cancel is seen between the steps: the reset stops there and sends nothing more. Each step
  // leaves the logger logging (the clear, the defaults ending in the restart, the settings write).
  auto erase = [&](LoggerSession& session) {
    const int r = session.EraseLog(progress);
    eraseWaitCancelled = r == kDeviceCancelled;
    return r;
  };
  // The log-in clear waits up to a minute a send: a Cancel ends the wait (the clear has gone out and
  // the logger goes on clearing and logging on its own) and nothing more is sent.
  auto loginClear = [&](LoggerSession& session) {
    const int r =
        session.RunCommandWhile(LoggerCommand::kLoginClearLog, [&] { return progress.Report(kProgressInitLogger); });
    eraseWaitCancelled = r == kDeviceCancelled;
    return r;
  };
  return RunFrame(
      *this, Frame{kProgressErase}, [&](LoggerSession& session, const DeviceModelRow& row, DeviceLinkVariant variant) {
        SetRange(progress, 20, 70);
        if (variant == DeviceLinkVariant::kVariant2) {
          // This set has no factory-defaults step: the clear is the whole reset, and an unanswered
          // log-in clear fails it.
          if (!row.Has(kCapLogin)) {
            return erase(session);
          }
          if (!progress.Report(kProgressInitLogger)) {
            return static_cast<int>(kDeviceCancelled);
          }
          if (session.Port() == nullptr) {
            return static_cast<int>(kDevicePortFailed);
          }
          const int cleared = loginClear(session);
          if (cleared != kDeviceOk) {
            return cleared == kDeviceCancelled ? cleared : static_cast<int>(kDeviceTimeout);
          }
          if (!ReportAt(progress, progress.max, kProgressInitLogger)) {
            return static_cast<int>(kDeviceCancelled);
          }
          return static_cast<int>(kDeviceOk);
        }
        if (row.Has(kCapLogin)) {
          // The log-in models clear their memory with the log-in command; a logger that does not answer
          // it still gets its defaults below.
          if (!progress.Report(kProgressInitLogger)) {
            return static_cast<int>(kDeviceCancelled);
          }
          if (session.Port() != nullptr && loginClear(session) == kDeviceCancelled) {
            return static_cast<int>(kDeviceCancelled);
          }
          if (!ReportAt(progress, progress.max, kProgressInitLogger)) {
            return static_cast<int>(kDeviceCancelled);
          }
        } else {
          const int erased = erase(session);
          if (erased != kDeviceOk) {
            return erased;
          }
          // A Cancel pressed while the erase's acknowledgement came: the log is clear, nothing more goes.
          if (!progress.Report(kProgressErase)) {
            return static_cast<int>(kDeviceCancelled);
          }
        }
        SetRange(progress, 70, 80);
        int result = session.ResetDevice(progress);
        if (result != kDeviceOk) {
          return result;
        }
        if (!progress.Report(kProgressErase)) {
          return static_cast<int>(kDeviceCancelled);
        }
        DeviceInfo info;
        DeviceProgress silent;
        result = session.ReadDeviceInfo(info, silent);
        if (result != kDeviceOk) {
          return result;
        }

        bool changed = false;
        LogFormatFlags basic;
        basic.SetFromMask(static_cast<uint32_t>(info.logFormatMask));
        basic.SetUtc(1);
        basic.SetValid(1);
        basic.SetLat(1);
        basic.SetLon(1);
        basic.SetHeight(1);
        basic.SetSpeed(1);
        basic.SetRcr(1);
        if (static_cast<int>(basic.GetMask()) != info.logFormatMask) {
          info.logFormatMask = static_cast<int>(basic.GetMask());
          changed = true;
        }
        if (row.Has(kCapDeviceName) && !info.deviceName.IsEmpty()) {
          info.deviceName = NarrowString();
          changed = true;
        }
        if (!row.Has(kCapOwnDialog)) {
          const int id = row.id;
          if (row.Has(kCapFastLog) && info.fastLogFlag == 1) {
            info.fastLogFlag = 0;
            changed = true;
          }
          if (!(family == 5 && id >= 10 && id <= 12)) {
            if (row.Has(kCapVibration)) {
              info.vibrationFlag = family == 5 && (id == 2 || id == 3) ? 0 : 1;
              changed = true;
            }
            if (row.Has(kCapBuzzer) && info.buzzerFlag == 0) {
              info.buzzerFlag = 1;
              changed = true;
            }
            if (row.Has(kCapPwqo020) && info.pwqo020Flag == 1 && info.pwqo020Values[0] > 0) {
              info.pwqo020Values[0] = 0;
              info.pwqo020Values[1] = 0;
              changed = true;
            }
            if (row.Has(kCapEntryLists) && (info.entries.GetDatedCount() > 0 || info.entries.GetWeeklyCount() > 0)) {
              // Still present, so that the empty lists are written.
              info.entries.Clear();
              info.entries.present = 1;
              changed = true;
            }
          }
        }
        if (changed) {
          if (!progress.Report(kProgressErase)) {
            return static_cast<int>(kDeviceCancelled);
          }
          SetRange(progress, 80, 100);
          result = session.WriteDeviceConfig(info, progress);
        }
        // The write does not stop for a Cancel; a Cancel pressed during it is still no success.
        if (result == kDeviceOk && !progress.Report(kProgressConfigure)) {
          return static_cast<int>(kDeviceCancelled);
        }
        return result;
      });
}

int GPSDeviceJob::DownloadLog(krnProject_C* project, krnType_C* lineType, PtrList& createdLines, int splitSeconds,
                              DeviceInfo* info, WideString* dumpPath) {
  FileDumpSink file;
  MemoryDumpSink memory;
  const std::u16string prefix = dumpPath != nullptr ? dumpPath->str() : std::u16string();
  // The dump is a file of the download's store command: undone, the command removes it.
  StoreCommand* command = StoreCommand::OpenOn(project);
  if (!prefix.empty() && CreateDumpFile(prefix, localClock, file)) {
    *dumpPath = WideString(std::u16string_view(WidePath(file.Path())));
    if (command != nullptr) {
      command->AddMadeFile(file.Path());
    }
  } else if (dumpPath != nullptr) {
    dumpPath->Empty();
  }
  dumpName = file.IsOpen()    ? WidePath(file.Path())
             : prefix.empty() ? std::u16string()
                              : DumpFileName(prefix, localClock);
  DumpSink& dump = file.IsOpen() ? static_cast<DumpSink&>(file) : memory;

  // The dump is flushed and closed before it is decoded. What a failed download read stays on disk,
  // but only under the partial name ("....bin.partial"): it is never taken for a whole dump.
  downloadNote = DownloadProgressNote();
  auto finish = [&](int result, DumpLayout layout, const NarrowString& deviceName, long long writePosition,
                    int announced) {
    const std::string path = file.IsOpen() ? file.Path() : std::string();
    file.Close();
    if (const int error = path.empty() ? 0 : file.WriteError(); error != 0) {
      // The working folder refused the dump (a full volume): no fault of the logger, and nothing of
      // the dump stays to fill the volume.
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (command != nullptr) {
        command->Fail(error);
      }
      if (dumpPath != nullptr) {
        dumpPath->Empty();
      }
      return static_cast<int>(kDeviceStoreFailed);
    }
    if (result != kDeviceOk) {
      if (!path.empty()) {
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) == 0 && !ec) {
          std::filesystem::remove(path, ec);
        } else {
          std::filesystem::rename(path, path + kPartialDumpSuffix, ec);
          if (ec) {
            std::filesystem::remove(path, ec);
          }
        }
      }
      if (dumpPath != nullptr) {
        dumpPath->Empty();
      }
      return result;
    }
    SetRange(progress, 90, 100);
    TrackLogArray records(false);
    std::vector<int> leftOut;
    const bool decoded = DecodeDump(dump, path, layout, writePosition, records, &leftOut);
    if (decoded) {
      // Records the dump holds could not be read: the user is told which sectors, and the logger is
      // not offered for clearing while they may still be read again. Every warning names the records
      // the user gets.
      downloadNote.leftOutSectors = leftOut;
      if (downloadNote.logCut || !leftOut.empty()) {
        downloadNote.recordsRead = static_cast<uint32_t>(records.GetCount());
        downloadNote.recordsAnnounced = static_cast<uint32_t>(std::max(0, announced));
      }
    }
    if ((downloadNote.logCut || !downloadNote.leftOutSectors.empty()) && !path.empty()) {
      // Older records may follow what was read: the dump keeps the partial name while its tracks
      // are offered.
      std::error_code ec;
      std::filesystem::rename(path, path + kPartialDumpSuffix, ec);
      if (ec) {
        std::filesystem::remove(path, ec);
        if (dumpPath != nullptr) {
          dumpPath->Empty();
        }
      } else {
        // Under its new name the dump is still the command's own.
        if (command != nullptr) {
          command->AddMadeFile(path + kPartialDumpSuffix);
        }
        if (dumpPath != nullptr) {
          *dumpPath = WideString(std::u16string_view(WidePath(path + kPartialDumpSuffix)));
        }
      }
    }
    if (!decoded || records.GetCount() == 0) {
      return static_cast<int>(kDeviceNoData);
    }
    // A Cancel that ended only the clean-up, or the look past the write position, leaves the window
    // cancelled: the tracks of the log read are made without asking it again.
    const DeviceProgressFn reports = progress.callback;
    if (downloadNote.cleanUpCancelled || downloadNote.lookCancelled) {
      progress.callback = nullptr;
    }
    const int stored = StoreTracks(project, lineType, records, deviceName, createdLines, splitSeconds);
    progress.callback = reports;
    return stored;
  };
  const int result = RunFrame(
      *this, Frame{kProgressReadDevice},
      [&](LoggerSession& session, const DeviceModelRow&) {
        SetRange(progress, 10, 90);
        DeviceInfo read;
        NarrowString deviceName;
        const int result = session.DownloadLog(dump, read, progress, &deviceName, &downloadNote);
        if (info != nullptr) {
          info->CopyFrom(read);
        }
        return finish(result, DumpLayout::kLoggerFlash, deviceName, std::max(0, read.memoryUsed), read.recordCount);
      },
      [&](BulkLogSession& session) {
        SetRange(progress, 10, 90);
        return finish(session.DownloadLog(dump, progress, &downloadNote), DumpLayout::kBulkBlocks, NarrowString(), 0,
                      0);
      },
      [](int) {});
  if (file.IsOpen()) {
    // No logger was reached: the empty dump file goes again.
    const std::string path = file.Path();
    file.Close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (dumpPath != nullptr) {
      dumpPath->Empty();
    }
  }
  return result;
}

int GPSDeviceJob::QueryEpoStatus(EpoValidity& validity) {
  return RunFrame(*this, Frame{kProgressErase, kCapEpo}, [&](LoggerSession& session, const DeviceModelRow&) {
    return Bracketed(progress, kProgressReadDevice, session, [&] { return session.QueryEpoStatus(&validity); });
  });
}

int GPSDeviceJob::ClearEpo() {
  return RunFrame(*this, Frame{kProgressErase, kCapEpo}, [&](LoggerSession& session, const DeviceModelRow&) {
    return Bracketed(progress, kProgressErase, session, [&] {
      const int r = session.RunCommand(LoggerCommand::kClearEpo);
      return r == kDeviceOk ? r : static_cast<int>(kDeviceTimeout);
    });
  });
}

int GPSDeviceJob::UpdateEpo(EpoValidity& validity) {
  progress.pos = 100;
  const std::u16string folder = MakeTempWorkFolder().str();
  int result = kDeviceOk;
  std::unique_ptr<DeviceProbe> probe = OpenAndIdentify(&result);
  if (probe == nullptr) {
    RemoveTempFolder(folder);
    return result;
  }
  const DeviceModelRow* row = FindDeviceModel(family, probe->ModelId());
  const bool supported = row != nullptr && row->Has(kCapEpo) &&
                         (row->Has(kCapVariant1) || DeviceModelKey{family, row->id} == kModelWqo571C);
  if (!supported) {
    result = kDeviceUnsupported;
  } else if (folder.empty()) {
    result = kDeviceEpoDownloadFailed;
  } else {
    const std::u16string target = folder + u"/" + kEpoFileName;
    std::vector<uint8_t> bytes;
    std::error_code sizeError;
    // The file is read whole only when its size is one an EPO file can have; anything else stays unread.
    if (FetchEpoFile(family, target) &&
        EpoIsValidFile(static_cast<size_t>(std::filesystem::file_size(FsPath(target), sizeError))) && !sizeError) {
      std::FILE* f = OpenNamedFile(NativePath(target));
      if (f != nullptr) {
        uint8_t buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= kEpoMaxFileSize) {
          bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(f);
      }
    }
    // A file of the wrong size is refused before anything goes to the logger.
    if (!EpoIsValidFile(bytes.size())) {
      result = kDeviceEpoDownloadFailed;
    } else {
      SetRange(progress, 40, 100);
      SerialEpoByteLink link(probe->DetachPort());
      EpoUploadTiming timing;
      auto scaled = [&](int ms) { return std::max(1, static_cast<int>(ms * timeScale)); };
      timing.ackTimeoutMs = scaled(timing.ackTimeoutMs);
      timing.enterBinaryWaitMs = scaled(timing.enterBinaryWaitMs);
      timing.leaveBinaryWaitMs = scaled(timing.leaveBinaryWaitMs);
      EpoUploadSession upload(link, baud, timing);
      result = upload.Upload(bytes, validity, progress);
      link.Close();
    }
  }
  probe.reset();
  RemoveTempFolder(folder);
  if (progress.pos != 100) {
    ReportAt(progress, 100, kProgressErase);
  }
  return result;
}

}  // namespace btd
