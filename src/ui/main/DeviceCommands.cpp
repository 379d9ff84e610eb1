#include "ui/main/DeviceCommands.h"

#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "base/DrivePath.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "config/DeviceSys.h"
#include "config/DriveFiles.h"
#include "config/DriveSessionFiles.h"
#include "config/MassStorageLogger.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/progress/CommandUi.h"
#include "log/LogFormatFlags.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MsdBinImport.h"
#include "platform/FileStamp.h"
#include "platform/NamedFile.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/grids/ReadCommand.h"

namespace btd {

namespace {

constexpr unsigned kClearQuestion = 139;
constexpr unsigned kCommandsResetQuestion = 280;
constexpr unsigned kResetDone = 449;
constexpr unsigned kNotSupported = 500;
constexpr int kKindRk640Kr = 3;

// The file-error message of a removal that stopped, with the path in place of "%1".
void ShowRemovalFailure(const DriveRemoval& removal, QWidget* parent) {
  ShowMessageBox(FillArgument(LoadUiString(removal.messageId), removal.failedPath), MB_OK | MB_ICONSTOP, parent);
}

void ShowNotSupported(QWidget* parent) {
  ShowMessageBox(LoadUiString(kNotSupported) + u" ... [RK-640KR]", MB_OK, parent);
}

// The drive's SESSION folder as the drive spells it, with its trailing '/'.
std::u16string SessionFolder(const std::u16string& root) { return ResolveDrivePath(root, u"SESSION") + u"/"; }

// The picker over the drive's session files; false unless it ended with OK.
bool PickSessionFiles(int kind, const std::u16string& root, bool erase, QWidget* parent,
                      std::vector<std::u16string>* chosen) {
  CDlgMsdReadLog picker(kind, parent);
  picker.SetSessionFolder(SessionFolder(root));
  picker.SetEraseMode(erase);
  picker.SetOutputList(chosen);
  return picker.DoModal() == IDOK;
}

void ReadFromDriveLogger(CWpGridListWnd& grid, int kind, const std::u16string& root, QWidget* parent,
                         const std::function<void()>& refreshGrids) {
  ProjectMgr* mgr = GetProjectMgr();
  std::vector<std::u16string> chosen;
  if (!PickSessionFiles(kind, root, false, parent, &chosen) || chosen.empty()) {
    return;
  }
  CommandBusyCursor busy;
  grid.NewTrackList.FreeAll();
  const std::u16string deviceName = ReadDeviceNameFirstLine(root);
  std::vector<std::u16string> copies;
  krnProject_C* project = mgr ? mgr->project : nullptr;
  // The session files read, their track selection and the tracks dropped there are one command of
  // the store: a write the working folder refuses anywhere in it takes the whole read back.
  ReadCommand command(grid, project);
  std::u16string stopped;  // the file the read stopped in
  for (const std::u16string& path : chosen) {
    if (command.Refused()) {
      stopped = path;
      break;
    }
    krnLine_C* track = grid.ImportMsdBinFile(path, kind, deviceName);
    if (!track && command.Refused(true)) {
      // The working folder is full: the files after this one would fare no better.
      stopped = path;
      break;
    }
    if (track && !grid.NewTrackList.FindNode(track)) {
      grid.NewTrackList.AddTail(track);
    }
    // The session file goes into the working folder under its own name, replacing one there, whole or
    // not at all; a copy that fails does not stop the read (the user is told when it had tracks).
    const std::u16string copy = grid.KeepSessionCopy(path, track != nullptr);
    if (!copy.empty()) {
      copies.push_back(copy);
    }
  }
  // No track selection over tracks the working folder did not keep.
  if (stopped.empty()) {
    grid.ConfirmImportedTracks(copies);
  }
  if (!command.End()) {
    ShowMessageBox(StoreRefusedReadText(stopped.empty() ? chosen.back() : stopped, project, command.Error()),
                   MB_OK | MB_ICONERROR, parent);
  }
  if (refreshGrids) {
    refreshGrids();
  }
}

}  // namespace

std::u16string ReadDeviceNameFirstLine(const std::u16string& root) {
  std::u16string name;
  bool first = true;
  ForEachTextLine(ResolveDrivePath(root, kDeviceNamePath), [&](const std::u16string& line) {
    if (first) {
      name = line;
      first = false;
    }
  });
  return name;
}

static std::vector<krnLine_C*> ProjectLines() {
  std::vector<krnLine_C*> lines;
  ProjectMgr* mgr = GetProjectMgr();
  if (mgr && mgr->project) {
    PtrList list;
    mgr->project->ListLines(list, nullptr, true);
    for (krnLine_C* line : list.As<krnLine_C>()) {
      if (line) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

void AttachDumpRecords(CWpGridListWnd& grid, const std::u16string& dumpPath) {
  ProjectMgr* mgr = GetProjectMgr();
  krnProject_C* project = mgr ? mgr->project : nullptr;
  if (!project) {
    return;
  }
  PtrList lines;
  project->ListLines(lines, nullptr, true);
  // The records stay in the dump, decoded again when the point grid shows them.
  MTKLogList log;
  std::vector<MTKRecordPlace> places;
  uint32_t dump = 0;
  if (!dumpPath.empty()) {
    if (std::FILE* file = OpenNamedFile(NativePath(dumpPath))) {
      FileStamp stamp;
      if (ReadFileStamp(file, &stamp)) {
        log.LoadDumpRecords(file, &places);
      }
      std::fclose(file);
      if (log.GetCount() > 0) {
        dump = grid.PointLogMap.AddDump(dumpPath, stamp);
      }
    }
  }
  for (krnLine_C* track : lines.As<krnLine_C>()) {
    if (!track) {
      continue;
    }
    grid.NewTrackList.AddTail(track);
    if (dump == 0) {
      continue;
    }
    // Each track is matched from the dump's first record on: a track of an earlier read of the same
    // memory takes the same records as the new one.
    const std::vector<std::vector<int>> records = MatchImportedRecords(log, {track});
    size_t k = 0;
    for (krnWayPoint_C* p = track->GetFirstWaypoint(); p && k < records[0].size(); p = p->GetNext(), ++k) {
      if (records[0][k] >= 0) {
        grid.PointLogMap.AttachDumpRecord(p, dump, places[static_cast<size_t>(records[0][k])]);
      }
    }
  }
}

void ReadFromDeviceCommand(CWpGridListWnd& pointGrid, QWidget* parent, const std::function<void()>& refreshGrids,
                           const std::function<void()>& updateButtons) {
  int kind = kDriveNone;
  std::u16string root;
  FindMassStorageLogger(&kind, &root);
  pointGrid.ResetLayout();
  if (kind == kKindRk640Kr) {
    ShowNotSupported(parent);
    return;
  }
  if (kind >= 0) {
    ReadFromDriveLogger(pointGrid, kind, root, parent, refreshGrids);
    return;
  }
  pointGrid.NewTrackList.FreeAll();
  std::set<int32_t> before;
  for (krnLine_C* line : ProjectLines()) {
    before.insert(line->GetId());
  }
  std::u16string dumpPath;
  GetGpsCmdObj()->DownloadLog(dumpPath, parent);
  // The tracks this download made remember its dump: it is the one Save to file offers as BIN.
  for (krnLine_C* line : ProjectLines()) {
    if (before.count(line->GetId()) == 0) {
      SetTrackSourceFile(line, dumpPath);
    }
  }
  AttachDumpRecords(pointGrid, dumpPath);
  if (refreshGrids) {
    refreshGrids();
  }
  if (updateButtons) {
    updateButtons();
  }
}

void EraseDeviceCommand(QWidget* parent) {
  int kind = kDriveNone;
  std::u16string root;
  FindMassStorageLogger(&kind, &root);
  if (kind < 0) {
    if (ShowMessageBox(LoadUiString(kClearQuestion), MB_YESNO | MB_DEFBUTTON2, parent) == IDYES) {
      GetGpsCmdObj()->ClearLog(parent);
    }
    return;
  }
  if (kind == kKindRk640Kr) {
    ShowNotSupported(parent);
    return;
  }
  std::vector<std::u16string> chosen;
  if (!PickSessionFiles(kind, root, true, parent, &chosen)) {
    return;
  }
  std::vector<std::u16string> files;
  for (const std::u16string& path : chosen) {
    for (std::u16string& file : EraseFileSet(path, kind)) {
      files.push_back(std::move(file));
    }
  }
  DriveRemoval removal;
  {
    CommandBusyCursor busy;
    removal = RemoveDriveFiles(files, root);
  }
  if (!removal.ok) {
    ShowRemovalFailure(removal, parent);
  }
}

void ResetDeviceCommand(QWidget* parent) {
  if (ShowMessageBox(LoadUiString(kCommandsResetQuestion), MB_YESNO | MB_DEFBUTTON2, parent) != IDYES) {
    return;
  }
  int kind = kDriveNone;
  std::u16string root;
  FindMassStorageLogger(&kind, &root);
  if (kind >= 0) {
    DriveRemoval removal;
    {
      CommandBusyCursor busy;
      removal = ResetDriveLogger(kind, root);
    }
    if (!removal.ok) {
      ShowRemovalFailure(removal, parent);
      return;
    }
    ShowMessageBox(LoadUiString(kResetDone), MB_OK, parent);
    return;
  }
  bool succeeded = false;
  bool cancelled = false;
  GetGpsCmdObj()->ResetDevice(GetGPSAutoScan(), GetGPSComPort(), &succeeded, &cancelled);
  // A reset the user gave up changes nothing more on the logger.
  if (cancelled) {
    return;
  }

  // The factory settings log heading and satellite count, which the grids do not need; unless the
  // user gave up, they are switched off when the logger answers, whatever the reset did.
  GPSDeviceJob job;
  job.family = 5;
  job.autoScan = GetGPSAutoScan();
  job.progress.pos = 0;
  job.progress.max = 100;
  job.progress.callback = nullptr;
  job.comPort = GetGPSComPort();
  job.baud = 115200;
  LogFormatFlags flags(1);
  if (job.ReadLogFormat(flags) == kDeviceOk) {
    flags.SetHeading(0);
    flags.SetNsat(0);
    job.WriteLogFormat(flags, 1);
  }
  if (succeeded) {
    ShowMessageBox(LoadUiString(kResetDone), MB_OK, parent);
  }
}

}  // namespace btd
