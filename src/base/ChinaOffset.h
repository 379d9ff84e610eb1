#pragma once
// Shift of positions drawn on the China map: the nearest reference place within 2 degrees (Chebyshev
// distance, first in table order on ties) gives the latitude and longitude shift. The table is data:
// "china_offset.txt", read on first use.
#include <filesystem>
#include <vector>

#include "base/GeoPoint.h"

namespace btd {

struct ChinaOffsetRecord {
  double lon;
  double lat;
  double dLat;
  double dLon;
};

// Index of the nearest record strictly within 2 degrees, or -1.
int FindChinaOffsetEntry(double lon, double lat);
// (lon + dLon, lat + dLat, alt) of the nearest record; the point unchanged when there is none.
GeoPoint ToChinaMapPoint(const GeoPoint& point);
// (lon - dLon, lat - dLat, alt): not always the inverse, since the shifted point may find another record.
GeoPoint FromChinaMapPoint(const GeoPoint& point);

// The table file: the path set here, else "res/china_offset.txt" beside the program, else
// "../share/brenko-trail-desk/china_offset.txt" from the program's folder. An empty path returns to
// that search. The table is read again on its next use.
void SetChinaOffsetTablePath(const std::filesystem::path& path);
std::filesystem::path FindChinaOffsetTableFile();
// The records in use (empty when no file could be read). Lines of the file are "lon lat dLat dLon";
// blank lines, lines starting with '#' and lines that do not hold four numbers are skipped.
std::vector<ChinaOffsetRecord> GetChinaOffsetTable();
// Reads a table file; false when it cannot be read.
bool ReadChinaOffsetTable(const std::filesystem::path& path, std::vector<ChinaOffsetRecord>* records);

}  // namespace btd
