#include "ui/main/ReadFromFileCmd.h"

#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/Format.h"
#include "base/NativePath.h"
#include "device/job/gpsCmdObj.h"
#include "log/LogImport.h"
#include "platform/NamedFile.h"
#include "platform/Prompter.h"
#include "platform/VectorState.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/grids/ReadCommand.h"
#include "ui/main/FileDialogFolder.h"

namespace btd {
namespace {

// The drive model kind of a session file read from disk.
constexpr int kSessionFileModel = 7;

constexpr unsigned kNotFoundText = 61858;     // "%1 was not found."
constexpr unsigned kDeniedText = 61861;       // "Access to %1 was denied."
constexpr unsigned kEmptyFileText = 4003;     // "%1 is empty."
constexpr unsigned kUnknownKindText = 4004;   // "%1 cannot be read: it is neither an NMEA 0183 file ..."
constexpr unsigned kNoProjectText = 4551;     // "%1 cannot be read: no project is open ..."
constexpr unsigned kUnknownBinText = 4405;    // "%1 is not a logger file that this program can read."
constexpr unsigned kReadNmeaFileType = 4413;  // "NMEA0183 File"
constexpr unsigned kReadBinFileType = 4417;   // "Bin File"

void ShowFileMessage(unsigned id, const std::u16string& path, CWpGridListWnd& grid) {
  ShowMessageBox(FillArgument(LoadUiString(id), path), MB_OK | MB_ICONWARNING, &grid);
}

// Says why a chosen file cannot be read at all; false then. *empty tells a file without bytes. Only a
// regular file is read: a FIFO, a device or a folder is refused before it can block or run on.
bool CheckReadable(const std::u16string& path, CWpGridListWnd& grid, bool* empty) {
  const int fd = OpenNamedFileDescriptor(NativePath(path));
  if (fd < 0) {
    ShowFileMessage(errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kNotFoundText : kDeniedText, path, grid);
    return false;
  }
  char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  ::close(fd);
  if (got < 0) {
    ShowFileMessage(kDeniedText, path, grid);
    return false;
  }
  *empty = got == 0;
  return true;
}

std::u16string ReadNameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The dump or session file read and its track selection; true when tracks were kept. A read the
// store refused stops here and is told once it is undone.
bool ReadBinFileTracks(CWpGridListWnd& grid, const std::u16string& path, ReadCommand& command) {
  bool isDump = false;
  if (grid.ImportSerialDumpFile(path, &isDump)) {
    return true;
  }
  if (command.Refused(true)) {
    return false;
  }
  if (isDump) {
    return false;  // a dump without tracks, or none kept: nothing to say
  }
  // No serial dump: a drive logger's session file, perhaps.
  grid.NewTrackList.FreeAll();
  krnLine_C* track = grid.ImportMsdBinFile(path, kSessionFileModel, std::u16string());
  if (!track && command.Refused(true)) {
    return false;
  }
  if (!track) {
    // A file that could be read but is of no kind known here.
    ShowFileMessage(kUnknownBinText, path, grid);
    return false;
  }
  if (!grid.NewTrackList.FindNode(track)) {
    grid.NewTrackList.AddTail(track);
  }
  // The session file goes into the working folder under its own name, replacing one there, whole or
  // not at all (the user is told): that copy is the BIN of its tracks.
  const std::u16string copy = grid.KeepSessionCopy(path);
  grid.ConfirmImportedTracks(copy.empty() ? std::vector<std::u16string>() : std::vector<std::u16string>{copy});
  return true;
}

void ReadBinFile(CWpGridListWnd& grid, const std::u16string& path, const std::function<void()>& refreshGrids) {
  krnProject_C* project = GetProjectMgr()->project;
  // The read, its track selection and the tracks the user drops there are one command of the store:
  // a write the working folder refuses anywhere in it takes the whole read back.
  ReadCommand command(grid, project);
  const bool kept = !command.Refused() && ReadBinFileTracks(grid, path, command);
  if (!command.End()) {
    // Nothing of the read stays, and the grids never showed it.
    ShowMessageBox(StoreRefusedReadText(path, project, command.Error()), MB_OK | MB_ICONERROR, &grid);
    return;
  }
  if (kept && refreshGrids) {
    refreshGrids();
  }
}

}  // namespace

std::u16string ReadFileFilter() {
  return LoadUiString(kReadNmeaFileType) + u"(*.nmea)|*.nmea;*.NMEA|" + LoadUiString(kReadBinFileType) +
         u"(*.bin)|*.bin;*.BIN||";
}

std::u16string FileExtensionWithDot(const std::u16string& path) {
  const std::u16string name = ReadNameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

ReadFileKind ReadFileKindOf(const std::u16string& extension) {
  std::u16string lower = extension;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  if (lower == u".nmea") {
    return ReadFileKind::kNmea;
  }
  if (lower == u".bin") {
    return ReadFileKind::kBin;
  }
  return ReadFileKind::kNone;
}

void ReadLogFile(CWpGridListWnd& pointGrid, const std::u16string& path, const std::function<void()>& refreshGrids) {
  WaitCursor wait;
  bool empty = false;
  if (!CheckReadable(path, pointGrid, &empty)) {
    return;
  }
  if (!GetProjectMgr()->project) {
    // The start could not make the working copy (and said why): there is nowhere to read into.
    ShowFileMessage(kNoProjectText, path, pointGrid);
    return;
  }
  switch (ReadFileKindOf(FileExtensionWithDot(path))) {
    case ReadFileKind::kNmea:
      // The NMEA import says itself that a file is empty.
      GetGpsCmdObj()->ImportNmeaFiles(path.c_str());
      break;
    case ReadFileKind::kBin:
      if (empty) {
        ShowFileMessage(kEmptyFileText, path, pointGrid);
        break;
      }
      ReadBinFile(pointGrid, path, refreshGrids);
      break;
    case ReadFileKind::kNone:
      ShowFileMessage(kUnknownKindText, path, pointGrid);
      break;
  }
}

void ReadFromFile(CWpGridListWnd& pointGrid, const std::function<void()>& refreshGrids) {
  ClearUpperVectorState();
  FileDialogRequest request;
  request.save = false;
  request.filter = ReadFileFilter();
  request.flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
  request.initialDir = FileDialogStartFolder();
  FileDialogResult chosen;
  if (!GetPrompter().FileDialog(request, &chosen) || chosen.paths.empty()) {
    return;
  }
  RememberFileDialogFolder(chosen.paths.front());
  if (chosen.paths.size() != 1) {
    return;
  }
  ReadLogFile(pointGrid, chosen.paths.front(), refreshGrids);
}

}  // namespace btd
