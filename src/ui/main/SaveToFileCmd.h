#pragma once
// Save to file: the user picks tracks of the active project and a file; the extension of the file
// chooses the format: GPX, NMEA 0183, KML, CSV, or a copy of the serial logger's raw dump.
#include <string>
#include <vector>

class QWidget;

namespace btd {

class CWpGridListWnd;
class PtrList;
class krnLine_C;

enum class SaveFormat { kNone, kBin, kGpx, kNmea, kKml, kCsv };

// By the extension without its dot, without case ("gpx" and "GPX").
SaveFormat SaveFormatOf(const std::u16string& extension);
// The text after the last dot of the path's name; empty without a dot.
std::u16string FileExtensionOf(const std::u16string& path);
// The save dialog's filter: four types, and "Bin File" when a raw dump is there.
std::u16string SaveFileFilter(bool withDump);
// The extension of a filter type (1-based); empty for another index.
std::u16string SaveFilterExtension(int filterIndex, bool withDump);

// Whether a file can be made in the folder of the path; when not, says so with the folder and the
// system's reason, and gives false.
bool CheckSaveFolder(const std::u16string& path, QWidget* parent);
// The program's own folder that holds the path's folder: the working copies' folder, the active
// project's stored folder and the start-up project's stored folders, each emptied or deleted by the
// program; empty when none does.
std::u16string ProgramFolderHolding(const std::u16string& path);
// Whether the chosen path may be written; when not, says why and gives false: a name that would not
// reach the system as it stands, a folder of the program's own, a folder in the file's place, a folder
// that cannot be written (CheckSaveFolder).
bool CheckSaveTarget(const std::u16string& path, QWidget* parent);

// The raw dump that "bin" copies: the dump the ticked tracks were downloaded into (a cut log's under
// its partial name too) or read from (for a dump or session file read from file, the program's copy
// of the bytes imported), else (none of them ever had raw bytes of its own) the last ".bin" in the
// project's working folder; empty when neither exists. Tracks of two different dumps (files of
// different bytes), or a merged track of two, give no path and mixed set. A ticked track whose bytes
// are no longer kept sets lost: then no BIN of the ticked tracks is saved, whatever path says.
struct RawDumpChoice {
  std::u16string path;
  bool mixed = false;
  const krnLine_C* lost = nullptr;  // the first ticked track whose raw bytes are no longer kept
};
RawDumpChoice FindRawDump(const std::vector<krnLine_C*>& tickedTracks);

// Writes the tracks to the path in the format of its extension; the writer's result (false for an
// extension that is none of the five). A file that cannot be written leaves its errno in
// GetLastFileWriteError and the file standing there as it was. rawDump is the file that "bin" copies; waypointIcon the
// track grid's remembered "Waypoint Icon" state for the KML icons.
bool WriteTracksToFile(CWpGridListWnd& pointGrid, const PtrList& tracks, const std::u16string& path,
                       const std::u16string& rawDump, bool waypointIcon, QWidget* parent);

// The whole command: track selection, save dialog, writer and the closing message.
void SaveToFile(CWpGridListWnd& pointGrid, bool waypointIcon, QWidget* parent);

}  // namespace btd
