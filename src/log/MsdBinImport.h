#pragma once
// Decoded logs as project tracks, with each new track point tied to the raw record it was made from.
#include <cstdio>
#include <string>
#include <vector>

namespace btd {

class MTKLogList;
class PtrList;
class RawLogMap;
class krnLine_C;
class krnProject_C;
class krnType_C;

// The tracks of a drive logger's session log: a track starts at the first usable record and wherever
// the time goes back (no split on gaps); simulator records are left out. Tracks are named after the
// device ("Track" when the name is empty) and the local start time; a button record also becomes a
// waypoint. Each point gets a copy of its record in logs. The new tracks are appended to newTracks;
// false when no record was taken, a track could not be made or the store refused a write (then
// nothing is left behind; the store command tells the last).
bool BuildTracksFromMTKLog(MTKLogList* list, krnProject_C* project, krnType_C* lineType, PtrList* newTracks,
                           const std::u16string& deviceName, RawLogMap* logs);

// The whole 64-byte records of an open session file, and of them those without a position (latitude
// or longitude exactly 0, as a logger writes while it has no fix). Reads from the file's start.
struct MsdBinRecordCounts {
  int records = 0;
  int withoutPosition = 0;
};
MsdBinRecordCounts CountMsdBinRecords(std::FILE* file);

// For the tracks that MTKLogList::ImportTracks made of the list (in the order it made them): the index
// of the record behind each of their points, in point order (-1 where none matches). A point is
// matched to the next record, in list order, of its time and position, so records the import
// skipped do not shift the later points onto the wrong records.
std::vector<std::vector<int>> MatchImportedRecords(const MTKLogList& list, const std::vector<krnLine_C*>& tracks);

}  // namespace btd
