#pragma once
// Exports of project lines as track point, PCX5 and CSV files. Each sorts the list it is given by the
// lines' start times (earliest first) and writes only track points that have a GPS log.
#include "base/PtrList.h"

namespace btd {

// False at once, writing nothing, for an empty list; else the save result.
bool ExportTrackPointFile(const char16_t* path, PtrList& lines);
bool ExportPcx5(const char16_t* path, PtrList& lines);
// Columns of CsvTrackWriter mode 0; local time = UTC + minuteOffset minutes.
bool ExportCsvTracks(const char16_t* path, PtrList& lines, int minuteOffset);
// The same in another CsvTrackWriter mode (the second form of the export uses mode 1).
bool ExportCsvTracks(const char16_t* path, PtrList& lines, int minuteOffset, int mode);

}  // namespace btd
