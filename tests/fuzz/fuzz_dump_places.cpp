// A serial dump decoded whole without satellites, noting each record's place, and each sector decoded
// again on its own, as the point grid reads a record back: every place must give back the record of
// the whole decode, with the same check, and a sector with one byte changed must decode safely.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"

namespace {

uint64_t Bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Bitwise on the doubles: a NaN position is the same as itself.
bool SameRecord(const btd::CMTKLog& a, const btd::CMTKLog& b) {
  return a.GetUtc() == b.GetUtc() && a.GetMillisecond() == b.GetMillisecond() && a.GetRcr() == b.GetRcr() &&
         Bits(a.GetLatitude()) == Bits(b.GetLatitude()) && Bits(a.GetLongitude()) == Bits(b.GetLongitude()) &&
         a.GetNsat() == b.GetNsat() && a.GetGSensorX() == b.GetGSensorX() && a.GetGSensorZ() == b.GetGSensorZ();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = btd::fuzz::OpenMemory(data, size);
  if (!f) {
    return 0;
  }
  btd::MTKLogList whole;
  std::vector<btd::MTKRecordPlace> places;
  const int n = whole.LoadDumpRecords(f, &places);
  if (n < 0 || places.size() != static_cast<size_t>(n)) {
    std::abort();
  }
  long long sector = -1;
  auto again = std::make_unique<btd::MTKLogList>();
  std::vector<btd::MTKRecordPlace> againPlaces;
  size_t next = 0;
  for (int i = 0; i < n; ++i) {
    const btd::MTKRecordPlace& place = places[static_cast<size_t>(i)];
    if (place.offset == btd::MTKRecordPlace::kNoOffset || place.offset >= size) {
      std::abort();
    }
    const long long start = place.offset / btd::MTKDumpReader::kSectorSize * btd::MTKDumpReader::kSectorSize;
    if (start != sector) {
      sector = start;
      again = std::make_unique<btd::MTKLogList>();
      againPlaces.clear();
      next = 0;
      btd::MTKDumpReader reader(f, 0);
      reader.SetPlaces(&againPlaces);
      if (!reader.DecodeSectorAt(start, *again) || againPlaces.size() != static_cast<size_t>(again->GetCount())) {
        std::abort();
      }
    }
    while (next < againPlaces.size() && againPlaces[next].offset < place.offset) {
      ++next;
    }
    if (next == againPlaces.size() || againPlaces[next].offset != place.offset ||
        againPlaces[next].check != place.check || !SameRecord(whole.GetAt(i), again->GetAt(static_cast<int>(next)))) {
      std::abort();
    }
  }
  std::fclose(f);

  // One byte changed, as a file rewritten after its import: decoding again must stay safe.
  if (size > 1) {
    std::vector<uint8_t> changed(data, data + size);
    changed[data[0] % size] ^= 0x5A;
    if (std::FILE* g = btd::fuzz::OpenMemory(changed.data(), changed.size())) {
      for (long long start = 0; start < static_cast<long long>(size); start += btd::MTKDumpReader::kSectorSize) {
        btd::MTKLogList list;
        std::vector<btd::MTKRecordPlace> p;
        btd::MTKDumpReader reader(g, 0);
        reader.SetPlaces(&p);
        reader.DecodeSectorAt(start, list);
      }
      std::fclose(g);
    }
  }
  return 0;
}
