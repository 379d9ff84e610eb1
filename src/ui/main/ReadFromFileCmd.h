#pragma once
// Read from file: a log file saved earlier (an NMEA 0183 text file, a serial logger's memory dump or a
// drive logger's session file) becomes tracks of the active project.
#include <functional>
#include <string>

namespace btd {

class CWpGridListWnd;

// The open dialog's filter, its type names in the UI language: each type lists both letter cases, as
// Linux dialogs match exactly.
std::u16string ReadFileFilter();

enum class ReadFileKind { kNone, kNmea, kBin };
// By the extension with its dot, without case: ".nmea" and ".bin"; anything else none.
ReadFileKind ReadFileKindOf(const std::u16string& extension);
// The text from the last dot of the path's name on, dot included; empty without a dot.
std::u16string FileExtensionWithDot(const std::u16string& path);

// Asks for the file (one file: several chosen files name no file and do nothing) and imports it.
// refreshGrids refills both grids after a ".bin" import; the NMEA import tells the grids itself.
void ReadFromFile(CWpGridListWnd& pointGrid, const std::function<void()>& refreshGrids);
// The import of one chosen file by its extension. A file that cannot be read, an empty ".bin" and a
// file of another extension, and a ".bin" of no kind known here, are each named in a message.
void ReadLogFile(CWpGridListWnd& pointGrid, const std::u16string& path, const std::function<void()>& refreshGrids);

}  // namespace btd
