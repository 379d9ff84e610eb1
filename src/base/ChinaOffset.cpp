#include "base/ChinaOffset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "base/NativePath.h"
#include "base/SystemInfo.h"

namespace btd {

namespace {

constexpr double kSearchRadius = 2.0;

struct TableState {
  std::mutex mutex;
  std::filesystem::path explicitPath;
  bool loaded = false;
  std::shared_ptr<const std::vector<ChinaOffsetRecord>> records;
};

TableState& State() {
  static TableState state;
  return state;
}

std::shared_ptr<const std::vector<ChinaOffsetRecord>> CurrentTable() {
  TableState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.loaded) {
    auto records = std::make_shared<std::vector<ChinaOffsetRecord>>();
    std::filesystem::path file = state.explicitPath;
    if (file.empty()) {
      file = FindChinaOffsetTableFile();
    }
    if (!file.empty()) {
      ReadChinaOffsetTable(file, records.get());
    }
    state.records = std::move(records);
    state.loaded = true;
  }
  return state.records;
}

bool ParseNumber(const char*& p, const char* end, double* value) {
  while (p < end && (*p == ' ' || *p == '\t')) {
    ++p;
  }
  if (p < end && *p == '+') {
    ++p;
  }
  auto res = std::from_chars(p, end, *value);
  if (res.ec != std::errc() || !std::isfinite(*value)) {
    return false;
  }
  p = res.ptr;
  return true;
}

bool ParseRecord(const std::string& line, ChinaOffsetRecord* record) {
  const char* p = line.data();
  const char* end = p + line.size();
  if (!ParseNumber(p, end, &record->lon) || !ParseNumber(p, end, &record->lat) || !ParseNumber(p, end, &record->dLat) ||
      !ParseNumber(p, end, &record->dLon)) {
    return false;
  }
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) {
    ++p;
  }
  return p == end && IsValidLonLat(record->lon, record->lat);
}

int FindIn(const std::vector<ChinaOffsetRecord>& table, double lon, double lat) {
  double best = kSearchRadius;
  int result = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    double d = std::max(std::fabs(lon - table[i].lon), std::fabs(lat - table[i].lat));
    if (d < best) {
      best = d;
      result = static_cast<int>(i);
    }
  }
  return result;
}

}  // namespace

bool ReadChinaOffsetTable(const std::filesystem::path& path, std::vector<ChinaOffsetRecord>* records) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  records->clear();
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') {
      continue;
    }
    ChinaOffsetRecord record;
    if (ParseRecord(line, &record)) {
      records->push_back(record);
    }
  }
  return true;
}

void SetChinaOffsetTablePath(const std::filesystem::path& path) {
  TableState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.explicitPath = path;
  state.loaded = false;
}

std::filesystem::path FindChinaOffsetTableFile() {
  std::filesystem::path programFolder = FsPath(GetModuleDirectory());
  if (programFolder.empty()) {
    return {};
  }
  const std::filesystem::path candidates[] = {
      programFolder / "res" / "china_offset.txt",
      programFolder / ".." / "share" / "brenko-trail-desk" / "china_offset.txt",
  };
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      return candidate;
    }
  }
  return {};
}

std::vector<ChinaOffsetRecord> GetChinaOffsetTable() { return *CurrentTable(); }

int FindChinaOffsetEntry(double lon, double lat) { return FindIn(*CurrentTable(), lon, lat); }

GeoPoint ToChinaMapPoint(const GeoPoint& point) {
  auto table = CurrentTable();
  int i = FindIn(*table, point.lon, point.lat);
  if (i < 0) {
    return point;
  }
  const ChinaOffsetRecord& r = (*table)[static_cast<size_t>(i)];
  return GeoPoint(point.lon + r.dLon, point.lat + r.dLat, point.alt);
}

GeoPoint FromChinaMapPoint(const GeoPoint& point) {
  auto table = CurrentTable();
  int i = FindIn(*table, point.lon, point.lat);
  if (i < 0) {
    return point;
  }
  const ChinaOffsetRecord& r = (*table)[static_cast<size_t>(i)];
  return GeoPoint(point.lon - r.dLon, point.lat - r.dLat, point.alt);
}

}  // namespace btd
