#include "ui/main/SaveToFileCmd.h"

#include <filesystem>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "base/ShellFileOps.h"
#include "log/ExportGpx.h"
#include "platform/FolderWrite.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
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

}  // namespace

bool CheckSaveFolder(const std::u16string& path, QWidget* parent) {
  const size_t slash = path.rfind(u'/');
  const std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash == 0 ? 1 : slash);
  const int error = FolderWriteError(NativePath(folder));
  if (error == 0) {
    return true;
  }
  const std::u16string text =
      FillArgument(FillArgument(LoadUiString(kFolderNotWritable), folder), Utf8ToUtf16(SystemErrorText(error)), u"%2");
  ShowMessageBox(text, MB_OK | MB_ICONWARNING, parent);
  return false;
}

std::u16string FindRawDump(const std::vector<krnLine_C*>& projectTracks) {
  // The dump the shown tracks came from (a download's dump, or a saved dump read from file): the
  // newest track's. Only a download that made tracks names its dump, so a failed one is never offered.
  std::u16string found;
  for (const krnLine_C* track : projectTracks) {
    const std::u16string* source = FindTrackSourceFile(track);
    if (source && FileExists(*source)) {
      if (SaveFormatOf(FileExtensionOf(*source)) == SaveFormat::kBin) {
        found = *source;
      }
    }
  }
  if (!found.empty()) {
    return found;
  }
  const std::u16string inFolder = GetProjectMgr()->FindBinLog().str();
  return FileExists(inFolder) ? inFolder : std::u16string();
}

namespace {}  // namespace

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
    case SaveFormat::kBin:
      return !rawDump.empty() && CopyFiles(rawDump.c_str(), path.c_str(), true);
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

  const std::u16string rawDump = FindRawDump(lines);
  const bool withDump = !rawDump.empty();

  FileDialogRequest request;
  request.save = true;
  request.filter = SaveFileFilter(withDump);
  request.defaultExt = u"gpx nmea kml csv";
  request.flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // A folder that cannot be written is said with its reason, and the dialog comes again for the
  // same tracks.
  std::u16string path;
  for (;;) {
    request.initialDir = SaveDialogStartFolder();
    FileDialogResult chosen;
    if (!GetPrompter().FileDialog(request, &chosen) || chosen.paths.empty() || chosen.paths.front().empty()) {
      return;
    }
    path = chosen.paths.front();
    if (!HasExtension(path)) {
      // A name typed without an extension gets the chosen type's, as the dialog of the platform does.
      const std::u16string extension = SaveFilterExtension(chosen.filterIndex, withDump);
      if (!extension.empty()) {
        path += u"." + extension;
      }
    }
    if (CheckSaveFolder(path, parent)) {
      break;
    }
  }
  const bool ok =
      WriteTracksToFile(pointGrid, tracks, path, withDump ? rawDump : std::u16string(), waypointIcon, parent);
  if (ok) {
    RememberSaveFolder(path);
  }
  ShowMessageBox(LoadUiString(ok ? kExportDone : kExportFailed), MB_OK, parent);
}

}  // namespace btd
