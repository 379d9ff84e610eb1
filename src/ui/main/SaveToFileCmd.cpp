#include "ui/main/SaveToFileCmd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "base/Format.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "base/ShellFileOps.h"
#include "base/TextFile.h"
#include "log/ExportGpx.h"
#include "log/LogImport.h"
#include "platform/FileStamp.h"
#include "platform/FolderWrite.h"
#include "platform/NamedFile.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/common/PathError.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/grids/LineSelectRows.h"
#include "ui/main/FileDialogFolder.h"

namespace btd {
namespace {

constexpr unsigned kExportPrompt = 257;        // "Please select tracks to export:"
constexpr unsigned kExportFailed = 258;        // "Failed to export track(s)!"
constexpr unsigned kSimplifyQuestion = 416;    // "Do you want to simplify the KML file? ..."
constexpr unsigned kExportDone = 531;          // "Successfully exported track(s)!"
constexpr unsigned kFolderNotWritable = 4005;  // "Cannot write into the folder %1: %2"
constexpr unsigned kDumpsMixed = 4150;         // "The ticked tracks come from more than one logger dump ..."
// "The raw bytes of the track %1 are no longer in the working folder: ..."
constexpr unsigned kTrackBytesGone = 4594;
constexpr unsigned kFileNotWritten = 4500;  // "Cannot write the file %1: %2"
// "The tracks cannot be read from the working folder %1 (%2). Try again once its volume has room."
constexpr unsigned kStoreUnreadable = 4592;
constexpr unsigned kNameNotExact = 4501;   // "The file name %1 contains characters that cannot ..."
constexpr unsigned kProgramFolder = 4502;  // "The folder %1 is a working folder of the program, ..."

// The names of the save dialog's file types.
constexpr unsigned kGpxFileType = 4414;   // "GPX File"
constexpr unsigned kNmeaFileType = 4413;  // "NMEA0183 File"
constexpr unsigned kKmlFileType = 4415;   // "KML File"
constexpr unsigned kCsvFileType = 4416;   // "Excel File"
constexpr unsigned kBinFileType = 4417;   // "Bin File"

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool HasExtension(const std::u16string& path) { return NameOf(path).find(u'.') != std::u16string::npos; }

bool FileExists(const std::u16string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(FsPath(path), ec);
}

std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? u"." : path.substr(0, slash == 0 ? 1 : slash);
}

std::u16string WithoutTrailingSlash(std::u16string folder) {
  while (folder.size() > 1 && folder.back() == u'/') {
    folder.pop_back();
  }
  return folder;
}

// Whether the two files hold the same bytes (two dumps of the same memory are one dump). A file that
// cannot be read holds none.
bool SameFileBytes(const std::u16string& a, const std::u16string& b) {
  FileStamp stampA, stampB;
  if (!ReadFileStamp(NativePath(a), &stampA) || !ReadFileStamp(NativePath(b), &stampB) || stampA.size != stampB.size) {
    return false;
  }
  std::FILE* fileA = OpenNamedFile(NativePath(a));
  std::FILE* fileB = fileA ? OpenNamedFile(NativePath(b)) : nullptr;
  bool same = fileA && fileB;
  std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
  while (same) {
    const size_t gotA = std::fread(bufferA.data(), 1, bufferA.size(), fileA);
    const size_t gotB = std::fread(bufferB.data(), 1, bufferB.size(), fileB);
    same = gotA == gotB && std::memcmp(bufferA.data(), bufferB.data(), gotA) == 0 && !std::ferror(fileA) &&
           !std::ferror(fileB);
    if (gotA < bufferA.size()) {
      break;
    }
  }
  if (fileA) {
    std::fclose(fileA);
  }
  if (fileB) {
    std::fclose(fileB);
  }
  return same;
}

}  // namespace

std::u16string ProgramFolderHolding(const std::u16string& path) {
  const ProjectMgr* mgr = GetProjectMgr();
  std::vector<std::u16string> folders;
  if (!mgr->activeProjectFolder.IsEmpty()) {
    folders.push_back(WithoutTrailingSlash(mgr->activeProjectFolder.str()));
  }
  if (!mgr->storedFolder.IsEmpty()) {
    folders.push_back(WithoutTrailingSlash(mgr->storedFolder.str()));
  }
  const std::u16string root = WithoutTrailingSlash(mgr->dataRoot.str());
  if (!root.empty()) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(root), ec)) {
      const WideString name(WidePath(entry.path().filename()));
      // The stored project of the start and its "_<n>" copies: each start deletes them.
      if (name == WideString(kStartProjectName) || IsSuffixedName(name, WideString(kStartProjectName))) {
        folders.push_back(WidePath(entry.path()));
      }
    }
  }
  for (const std::u16string& folder : folders) {
    if (IsSameOrBelowFolder(FolderOf(path).c_str(), folder.c_str())) {
      return folder;
    }
  }
  return std::u16string();
}

bool CheckSaveTarget(const std::u16string& path, QWidget* parent) {
  // A name ending in "/" names a folder, whether or not one stands there.
  if (!path.empty() && path.back() == u'/') {
    const std::u16string folder = WithoutTrailingSlash(path);
    std::error_code ec;
    const auto status = std::filesystem::status(FsPath(folder), ec);
    if (std::filesystem::is_directory(status)) {
      ShowPathError(kFileNotWritten, folder, EISDIR, parent);
    } else {
      // No folder stands there: that is what the user is to hear, not that it is one.
      ShowPathError(kFolderNotWritable, folder, std::filesystem::exists(status) ? ENOTDIR : ENOENT, parent);
    }
    return false;
  }
  if (!NativePathIsExact(path)) {
    ShowMessageBox(FillArgument(LoadUiString(kNameNotExact), path), MB_OK | MB_ICONWARNING, parent);
    return false;
  }
  if (const std::u16string own = ProgramFolderHolding(path); !own.empty()) {
    ShowMessageBox(FillArgument(LoadUiString(kProgramFolder), own), MB_OK | MB_ICONWARNING, parent);
    return false;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(FsPath(path), ec)) {
    ShowPathError(kFileNotWritten, path, EISDIR, parent);
    return false;
  }
  return CheckSaveFolder(path, parent);
}

bool CheckSaveFolder(const std::u16string& path, QWidget* parent) {
  const std::u16string folder = FolderOf(path);
  const int error = FolderWriteError(NativePath(folder));
  if (error == 0) {
    return true;
  }
  ShowPathError(kFolderNotWritable, folder, error, parent);
  return false;
}

RawDumpChoice FindRawDump(const std::vector<krnLine_C*>& tickedTracks) {
  // The dump the ticked tracks came from (a download's dump, whole or cut, or the program's copy of a
  // dump or session file read from file). Only a download that made tracks names its dump, so a failed
  // one is never offered.
  RawDumpChoice choice;
  std::set<std::u16string> sameBytes;  // other dumps found to hold the chosen one's bytes
  bool known = false;                  // a ticked track had raw bytes of its own once
  for (const krnLine_C* track : tickedTracks) {
    const TrackBin bin = FindTrackBin(track);
    if (bin.kind == TrackBin::kNone) {
      continue;
    }
    known = true;
    if (bin.kind == TrackBin::kLost) {
      // No other file stands in for its bytes, and a BIN without them is less than was ticked.
      if (!choice.lost) {
        choice.lost = track;
      }
      continue;
    }
    if (bin.kind == TrackBin::kMixed) {
      choice.path.clear();
      choice.mixed = true;
      continue;  // a track whose bytes are gone still says so
    }
    if (choice.mixed) {
      continue;
    }
    const std::u16string& dump = bin.path;
    if (choice.path.empty()) {
      choice.path = dump;
      continue;
    }
    if (dump == choice.path || sameBytes.count(dump) != 0) {
      continue;
    }
    if (SameFileBytes(dump, choice.path)) {
      sameBytes.insert(dump);
      continue;
    }
    // Two dumps cannot be one file: none of them is the dump of the ticked tracks.
    choice.path.clear();
    choice.mixed = true;
  }
  if (!known) {
    // Tracks without raw bytes of their own (an NMEA file): the working folder's dump, as ever.
    const std::u16string inFolder = GetProjectMgr()->FindBinLog().str();
    if (FileExists(inFolder)) {
      choice.path = inFolder;
    }
  }
  return choice;
}

SaveFormat SaveFormatOf(const std::u16string& extension) {
  static const struct {
    const char16_t* extension;
    SaveFormat format;
  } kFormats[] = {{u"bin", SaveFormat::kBin},
                  {u"gpx", SaveFormat::kGpx},
                  {u"nmea", SaveFormat::kNmea},
                  {u"kml", SaveFormat::kKml},
                  {u"csv", SaveFormat::kCsv}};
  std::u16string lower = extension;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  for (const auto& f : kFormats) {
    if (lower == f.extension) {
      return f.format;
    }
  }
  return SaveFormat::kNone;
}

std::u16string FileExtensionOf(const std::u16string& path) {
  const std::u16string name = NameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

std::u16string SaveFileFilter(bool withDump) {
  std::u16string filter = LoadUiString(kGpxFileType) + u"(*.gpx)|*.gpx|" + LoadUiString(kNmeaFileType) +
                          u"(*.nmea)|*.nmea|" + LoadUiString(kKmlFileType) + u"(*.kml)|*.kml|" +
                          LoadUiString(kCsvFileType) + u"(*.csv)|*.csv|";
  if (withDump) {
    filter += LoadUiString(kBinFileType) + u"(*.bin)|*.bin|";
  }
  return filter + u"|";
}

std::u16string SaveFilterExtension(int filterIndex, bool withDump) {
  const auto types = SplitFileFilter(SaveFileFilter(withDump));
  if (filterIndex < 1 || filterIndex > static_cast<int>(types.size())) {
    return std::u16string();
  }
  const std::u16string& pattern = types[filterIndex - 1].second;  // "*.gpx"
  return pattern.size() > 2 ? pattern.substr(2) : std::u16string();
}

bool WriteTracksToFile(CWpGridListWnd& pointGrid, const PtrList& tracks, const std::u16string& path,
                       const std::u16string& rawDump, bool waypointIcon, QWidget* parent) {
  switch (SaveFormatOf(FileExtensionOf(path))) {
    case SaveFormat::kBin: {
      std::error_code ec;
      if (std::filesystem::is_directory(FsPath(path), ec)) {
        SetLastFileWriteError(EISDIR);  // a copy would go into the folder
        return false;
      }
      if (rawDump.empty()) {
        return false;
      }
      if (!CopyFiles(rawDump.c_str(), path.c_str(), true)) {
        const uint32_t error = GetFileOpLastError();
        SetLastFileWriteError(error == kFileOpOnlyFolders ? EISDIR : static_cast<int>(error));
        return false;
      }
      return true;
    }
    case SaveFormat::kGpx: {
      GpxWriterOptions options;
      options.webDomain = GetProductWebDomain().str();
      options.webAddress = GetProductWebAddress().str();
      PtrList noPoints;
      return ExportGpx(path.c_str(), tracks, noPoints, nullptr, nullptr, 0, 0, false, 0, options);
    }
    case SaveFormat::kNmea:
      return pointGrid.ExportNmea(path.c_str(), tracks);
    case SaveFormat::kKml: {
      const bool simplify =
          ShowMessageBox(LoadUiString(kSimplifyQuestion), MB_YESNO | MB_ICONQUESTION, parent) == IDYES;
      return pointGrid.ExportKml(path.c_str(), tracks, 0, simplify, 0, waypointIcon);
    }
    case SaveFormat::kCsv:
      return pointGrid.ExportCsv(path.c_str(), tracks, 0);
    case SaveFormat::kNone:
      break;
  }
  return false;
}

void SaveToFile(CWpGridListWnd& pointGrid, bool waypointIcon, QWidget* parent) {
  ProjectMgr* mgr = GetProjectMgr();
  if (!mgr->project) {
    return;
  }
  PtrList all;
  mgr->project->ListLines(all, nullptr, true);
  std::vector<krnLine_C*> lines;
  for (krnLine_C* line : all.As<krnLine_C>()) {
    lines.push_back(line);
  }
  if (lines.empty()) {
    // None listed may be a store that cannot be read until its volume has room: then the user hears
    // why, rather than nothing.
    if (const int error = StoreReadError(mgr->project); error != 0) {
      ShowPathError(kStoreUnreadable, WithoutTrailingSlash(mgr->workingFolder.str()), error, parent);
    }
    return;
  }
  std::vector<bool> ticked;
  if (SelectTracks(lines, kExportPrompt, parent, &ticked) != IDOK) {
    return;
  }
  PtrList tracks;
  for (size_t i = 0; i < lines.size() && i < ticked.size(); ++i) {
    if (ticked[i]) {
      tracks.AddTail(lines[i]);
    }
  }

  std::vector<krnLine_C*> tickedLines;
  bool unrestored = false;
  for (krnLine_C* line : tracks.As<krnLine_C>()) {
    tickedLines.push_back(line);
    unrestored = unrestored || IsUnrestoredTrack(line);
  }
  if (unrestored) {
    // A track the working folder could not keep whole is never saved as if it were.
    ShowMessageBox(UnrestoredTracksText(), MB_OK | MB_ICONERROR, parent);
    return;
  }
  const RawDumpChoice dumpChoice = FindRawDump(tickedLines);
  const std::u16string& rawDump = dumpChoice.path;
  const bool withDump = !rawDump.empty() || dumpChoice.mixed;

  FileDialogRequest request;
  request.save = true;
  request.filter = SaveFileFilter(withDump);
  request.defaultExt = u"gpx nmea kml csv";
  request.flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // A target refused is said with its reason, and the dialog comes again for the same tracks, in the
  // folder that was refused and with the name as it was typed.
  std::u16string path;
  request.initialDir = SaveDialogStartFolder();
  for (;;) {
    FileDialogResult chosen;
    if (!GetPrompter().FileDialog(request, &chosen) || chosen.paths.empty() || chosen.paths.front().empty()) {
      return;
    }
    path = chosen.paths.front();
    // A folder's path keeps its "/", so that the check refuses it before a file name is made of it.
    const std::u16string typed = WithoutTrailingSlash(path);
    if (path.back() != u'/' && !HasExtension(path)) {
      // A name typed without an extension gets the chosen type's, as the dialog of the platform does.
      const std::u16string extension = SaveFilterExtension(chosen.filterIndex, withDump);
      if (!extension.empty()) {
        path += u"." + extension;
      }
    }
    if (CheckSaveTarget(path, parent)) {
      break;
    }
    const std::u16string folder = FolderOf(typed);
    request.initialDir = folder == u"/" ? folder : folder + u"/";
    request.fileName = NameOf(typed);
    request.filterIndex = chosen.filterIndex;
  }
  // Lost with nothing else to save, the BIN is refused as one that is not there at all.
  if (dumpChoice.lost && !rawDump.empty() && SaveFormatOf(FileExtensionOf(path)) == SaveFormat::kBin) {
    const char16_t* name = dumpChoice.lost->GetName();
    ShowMessageBox(FillArgument(LoadUiString(kTrackBytesGone), name ? name : u""), MB_OK | MB_ICONWARNING, parent);
    return;
  }
  if (dumpChoice.mixed && SaveFormatOf(FileExtensionOf(path)) == SaveFormat::kBin) {
    ShowMessageBox(LoadUiString(kDumpsMixed), MB_OK | MB_ICONWARNING, parent);
    return;
  }
  SetLastFileWriteError(0);
  const bool ok = WriteTracksToFile(pointGrid, tracks, path, withDump && !dumpChoice.lost ? rawDump : std::u16string(),
                                    waypointIcon, parent);
  if (ok) {
    RememberSaveFolder(path);
    ShowMessageBox(LoadUiString(kExportDone), MB_OK, parent);
    return;
  }
  // The system's reason when a file could not be written; the old file, if any, stands as it was.
  if (const int error = GetLastFileWriteError(); error != 0) {
    ShowPathError(kFileNotWritten, path, error, parent);
    return;
  }
  ShowMessageBox(LoadUiString(kExportFailed), MB_OK, parent);
}

}  // namespace btd
