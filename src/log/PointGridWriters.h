#pragma once
// The point grid's files: CSV of the grid's columns, KML with one line per track and optional
// record-reason icons, NMEA 0183 sentences per logged point. Each is false at once, writing nothing,
// for an empty list of tracks (krnLine_C*), and false when the file cannot be written.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/PtrList.h"
#include "log/KmlProjectExport.h"
#include "log/PointGridColumns.h"

namespace btd {

class RawLogMap;
class krnLine_C;

// The columns (flags in display order) a track's CSV block has.
using PointColumnsOfTrack = std::function<std::vector<int>(krnLine_C* track)>;

// Tracks in start-time order, each with a header line of its columns; points without a raw record
// read as an empty one.
bool WritePointGridCsv(const char16_t* path, const PtrList& tracks, const RawLogMap& logs,
                       const PointColumnsOfTrack& columnsOf, const PointGridSettings& settings);

// The tracks' own styles, their POIs' styles and placemarks (described by describe), with poiIcons
// a folder of record-reason icons, then a "Tracks" folder of lines; simplify keeps the points the
// generalisation kept.
bool WritePointGridKml(const char16_t* path, const PtrList& tracks, const RawLogMap& logs, bool simplify, bool poiIcons,
                       const PointDescriptionFn& describe);

// RMC, GGA, GLL and GSA sentences of every logged point, tracks in start-time order; the
// satellites and DOPs are those of the point's own raw record, and a DOP it has not (or a point
// without a record) leaves its GSA field empty.
bool WritePointGridNmea(const char16_t* path, const PtrList& tracks, const RawLogMap& logs);

}  // namespace btd
