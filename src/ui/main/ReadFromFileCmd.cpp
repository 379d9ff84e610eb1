#include "ui/main/ReadFromFileCmd.h"

#include <QApplication>
#include <filesystem>
#include <vector>

#include "base/NativePath.h"
#include "base/VectorState.h"
#include "device/job/gpsCmdObj.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "ui/common/WaitCursor.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/FileDialogFolder.h"

namespace btd {
namespace {

// The drive model kind of a session file read from disk.
constexpr int kSessionFileModel = 7;

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

void ReadBinFile(CWpGridListWnd& grid, const std::u16string& path, const std::function<void()>& refreshGrids) {
  bool isDump = false;
  if (grid.ImportSerialDumpFile(path, &isDump)) {
    if (refreshGrids) {
      refreshGrids();
    }
    return;
  }
  if (isDump) {
    return;  // a dump without tracks, or none kept: nothing to say
  }
  // No serial dump: a drive logger's session file, perhaps.
  grid.NewTrackList.FreeAll();
  krnLine_C* track = grid.ImportMsdBinFile(path, kSessionFileModel, std::u16string());
  if (!track) {
    ShowMessageBox(u"Not support bin file", MB_OK, &grid);
    return;
  }
  if (!grid.NewTrackList.FindNode(track)) {
    grid.NewTrackList.AddTail(track);
  }
  // The session file goes into the working folder under its own name, replacing one there.
  const std::u16string copy = GetProjectMgr()->workingFolder.str() + NameOf(path);
  std::error_code ec;
  std::filesystem::copy_file(FsPath(path), FsPath(copy), std::filesystem::copy_options::overwrite_existing, ec);
  grid.ConfirmImportedTracks({copy});
  if (refreshGrids) {
    refreshGrids();
  }
}

}  // namespace

std::u16string FileExtensionWithDot(const std::u16string& path) {
  const std::u16string name = NameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

ReadFileKind ReadFileKindOf(const std::u16string& extension) {
  if (extension == u".nmea") {
    return ReadFileKind::kNmea;
  }
  if (extension == u".bin" || extension == u".BIN") {
    return ReadFileKind::kBin;
  }
  return ReadFileKind::kNone;
}

void ReadLogFile(CWpGridListWnd& pointGrid, const std::u16string& path, const std::function<void()>& refreshGrids) {
  WaitCursor wait;
  switch (ReadFileKindOf(FileExtensionWithDot(path))) {
    case ReadFileKind::kNmea:
      GetGpsCmdObj()->ImportNmeaFiles(path.c_str());
      break;
    case ReadFileKind::kBin:
      ReadBinFile(pointGrid, path, refreshGrids);
      break;
    case ReadFileKind::kNone:
      break;
  }
}

void ReadFromFile(CWpGridListWnd& pointGrid, const std::function<void()>& refreshGrids) {
  ClearUpperVectorState();
  FileDialogRequest request;
  request.save = false;
  request.filter = kReadFileFilter;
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
