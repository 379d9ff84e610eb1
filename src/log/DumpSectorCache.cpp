/*
 * Finds one record of a dump file by its byte offset, by decoding the whole sector around it and
 * keeping a few sectors decoded. Record works out the sector's start, gets the sector from
 * SectorOf, which takes it from memory or reads the file, and then checks the record found against
 * the caller's values. A counter raised at each use tells which sector has gone unused the
 * longest.
 */
#include "log/DumpSectorCache.h"

#include <algorithm>
#include <cstdio>

#include "base/NativePath.h"
#include "platform/NamedFile.h"

namespace btd {

void DumpSectorCache::Forget(uint32_t key) {
  sectors_.erase(std::remove_if(sectors_.begin(), sectors_.end(),
                                [key](const std::unique_ptr<Sector>& s) { return s->key == key; }),
                 sectors_.end());
}

const DumpSectorCache::Sector* DumpSectorCache::SectorOf(uint32_t key, const std::u16string& path,
                                                         const FileStamp& stamp, long long start, bool* changed) {
  // A kept sector is answered from memory without opening the file; only a miss goes on to the
  // stamp check.
  for (const std::unique_ptr<Sector>& s : sectors_) {
    if (s->key == key && s->start == start) {
      s->used = ++uses_;
      return s.get();
    }
  }
  // The file is looked at each time a sector is read from it: once rewritten, it is never trusted
  // again, even if it comes back to the same size and time.
  std::FILE* file = OpenNamedFile(NativePath(path));
  FileStamp now;
  if (!file || !ReadFileStamp(file, &now) || now != stamp) {
    if (file) {
      std::fclose(file);
    }
    *changed = true;
    // All sectors of this dump go, not just the one asked for, since they were decoded from the
    // file as it was before.
    Forget(key);
    return nullptr;
  }
  // A sector let go lends its room to the next one.
  Sector* sector = nullptr;
  if (sectors_.size() < kSectors) {
    sectors_.push_back(std::make_unique<Sector>());
    sector = sectors_.back().get();
  } else {
    // With use marks 7, 4, 9 and 5 the second sector is taken over.
    sector = std::min_element(
                 sectors_.begin(), sectors_.end(),
                 [](const std::unique_ptr<Sector>& a, const std::unique_ptr<Sector>& b) { return a->used < b->used; })
                 ->get();
    sector->records.Clear();
    sector->places.clear();
  }
  sector->key = key;
  sector->start = start;
  sector->used = ++uses_;
  MTKDumpReader reader(file, 0);
  // Set before decoding so that places and records fill together: Record uses an index found in
  // one to read the other.
  reader.SetPlaces(&sector->places);
  const bool read = reader.DecodeSectorAt(start, sector->records);
  std::fclose(file);
  if (!read) {
    // Record asks only for starts of zero or more, so this entry cannot match again, yet it holds
    // its slot until it is reused or forgotten.
    sector->start = -1;  // names no sector
    sector->records.Clear();
    sector->places.clear();
    return nullptr;
  }
  return sector;
}

const CMTKLog* DumpSectorCache::Record(uint32_t key, const std::u16string& path, const FileStamp& stamp,
                                       uint32_t offset, uint16_t check, const GpsTime& time, bool* changed) {
  // Integer division drops the remainder: an offset five bytes into the third sector gives the
  // start of that sector.
  const long long start = static_cast<long long>(offset) / MTKDumpReader::kSectorSize * MTKDumpReader::kSectorSize;
  const Sector* s = SectorOf(key, path, stamp, start, changed);
  if (!s) {
    return nullptr;
  }
  // The search needs the places in rising offset order. It stops at the first one not before the
  // offset, so the exact comparison below rejects an offset at which no record starts.
  auto at = std::lower_bound(s->places.begin(), s->places.end(), offset,
                             [](const MTKRecordPlace& p, uint32_t o) { return p.offset < o; });
  if (at == s->places.end() || at->offset != offset || at->check != check) {
    return nullptr;
  }
  const CMTKLog& record = s->records.GetAt(static_cast<int>(at - s->places.begin()));
  return record.GetGpsTime().Ticks() == time.Ticks() ? &record : nullptr;
}

}  // namespace btd
