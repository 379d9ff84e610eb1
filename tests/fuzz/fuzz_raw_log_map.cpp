// A serial dump imported as the point grid imports one (tracks, each point's record by its place in
// the file), then changed on disk before the grid reads the records back: cut, grown, a byte changed
// with the size and write time kept, rewritten whole, removed, or replaced by a FIFO or a link to
// /dev/zero. Unchanged, every point gives back the record it was imported with; changed, a record
// given back still carries its point's time, and nothing may crash, leak or wait.
//
// Input: one byte choosing the change, four bytes of its argument (little-endian), then the dump.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "base/PtrList.h"
#include "log/DumpSectorCache.h"
#include "log/LogImport.h"
#include "log/RawLogMap.h"
#include "platform/FileStamp.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace {

enum Change { kNone, kCut, kGrow, kFlipKeepingStamp, kRewriteKeepingStamp, kRemove, kFifo, kZero, kChanges };

uint64_t Bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct Kept {
  uint32_t utc;
  uint16_t ms;
  uint64_t lat, lon;
  double hdop;
  uint16_t nsat;
  int sats;
};

Kept KeepOf(const btd::CMTKLog& r) {
  return {r.GetUtc(),  r.GetMillisecond(), Bits(r.GetLatitude()), Bits(r.GetLongitude()),
          r.GetHdop(), r.GetNsat(),        r.GetSatelliteCount()};
}

bool Same(const Kept& a, const Kept& b) {
  return a.utc == b.utc && a.ms == b.ms && a.lat == b.lat && a.lon == b.lon && Bits(a.hdop) == Bits(b.hdop) &&
         a.nsat == b.nsat && a.sats == b.sats;
}

void KeepWriteTime(const std::filesystem::path& path, const struct timespec& when) {
  const struct timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool project = btd::fuzz::OpenScratchProject();
  if (!project || size < 6) {
    return 0;
  }
  const Change change = static_cast<Change>(data[0] % kChanges);
  uint32_t arg = 0;
  std::memcpy(&arg, data + 1, sizeof arg);
  const uint8_t* dump = data + 5;
  const size_t dumpSize = size - 5;
  const std::filesystem::path path = btd::fuzz::WriteInput("dump.raw", dump, dumpSize);

  btd::krnProject_C* prj = btd::GetProjectMgr()->project;
  btd::PtrList made;
  std::vector<btd::DumpPointPlace> places;
  btd::FileStamp stamp;
  bool imported = false;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    imported = btd::ReadFileStamp(f, &stamp) &&
               btd::ImportDumpTracks(f, prj, btd::GetRouteType(), 0, made, &places) == btd::DumpImportResult::kTracks;
    std::fclose(f);
  }
  {
    btd::RawLogMap map;
    std::vector<const btd::krnWayPoint_C*> points;
    std::vector<Kept> kept;
    const uint32_t handle = imported ? map.AddDump(btd::fuzz::Wide(path), stamp) : 0;
    size_t next = 0;
    for (btd::krnLine_C* line : made.As<btd::krnLine_C>()) {
      for (btd::krnWayPoint_C* p = line->GetFirstWaypoint(); p && next < places.size(); p = p->GetNext()) {
        if (places[next].pointId != p->GetId()) {
          continue;
        }
        if (handle != 0 && map.AttachDumpRecord(p, handle, places[next].place)) {
          const btd::CMTKLog* r = map.Find(p);
          if (!r) {
            std::abort();  // the file as imported must give every record back
          }
          points.push_back(p);
          kept.push_back(KeepOf(*r));
        }
        ++next;
      }
    }

    struct stat st {};
    ::stat(path.c_str(), &st);
    std::error_code ec;
    switch (change) {
      case kNone:
        break;
      case kCut:
        std::filesystem::resize_file(path, dumpSize == 0 ? 0 : arg % dumpSize, ec);
        break;
      case kGrow:
        if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
          std::fwrite(data, 1, 1 + arg % 64, f);
          std::fclose(f);
        }
        break;
      case kFlipKeepingStamp:
        if (dumpSize > 0) {
          if (std::FILE* f = std::fopen(path.c_str(), "r+b")) {
            const long at = static_cast<long>(arg % dumpSize);
            const uint8_t byte = static_cast<uint8_t>(dump[at] ^ ((arg >> 24) | 1));
            std::fseek(f, at, SEEK_SET);
            std::fwrite(&byte, 1, 1, f);
            std::fclose(f);
          }
          KeepWriteTime(path, st.st_mtim);
        }
        break;
      case kRewriteKeepingStamp:
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
          // The same bytes turned by the argument: other records at the same places.
          for (size_t i = 0; i < dumpSize; ++i) {
            std::fputc(dump[(i + arg) % dumpSize], f);
          }
          std::fclose(f);
        }
        KeepWriteTime(path, st.st_mtim);
        break;
      case kRemove:
        std::filesystem::remove(path, ec);
        break;
      case kFifo:
        std::filesystem::remove(path, ec);
        ::mkfifo(path.c_str(), 0600);
        break;
      case kZero:
        std::filesystem::remove(path, ec);
        std::filesystem::create_symlink("/dev/zero", path, ec);
        break;
      case kChanges:
        break;
    }

    map.ForgetDecoded();
    btd::DumpSectorCache apartCache;  // as a writer's worker thread reads the records the map names
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t k = 0; k < points.size(); ++k) {
        const size_t i = pass == 0 ? k : points.size() - 1 - k;
        const btd::CMTKLog* apart = nullptr;
        btd::RawLogMap::Place place;
        if (map.Locate(points[i]->GetId(), btd::RawLogMap::PointTime(points[i]), &place) && place.dump != 0) {
          std::u16string file;
          btd::FileStamp fileStamp;
          bool changed = false;
          if (map.DumpFile(place.dump, &file, &fileStamp)) {
            apart = apartCache.Record(place.dump, file, fileStamp, place.offset, place.check, place.time, &changed);
          }
        }
        const btd::CMTKLog* r = map.Find(points[i]);
        if ((apart != nullptr) != (r != nullptr) ||
            (r && (apart->GetUtc() != r->GetUtc() || apart->GetLatitude() != r->GetLatitude() ||
                   apart->GetSatelliteCount() != r->GetSatelliteCount()))) {
          std::abort();  // a record read apart is the map's own
        }
        if (change == kNone && (!r || !Same(KeepOf(*r), kept[i]))) {
          std::abort();
        }
        // A file of another size, or none, gives nothing back.
        const bool gone = change == kCut ? (dumpSize == 0 ? 0 : arg % dumpSize) != dumpSize
                                         : change == kGrow || change == kRemove || change == kFifo || change == kZero;
        if (r && (gone || r->GetUtc() != kept[i].utc || r->GetMillisecond() != kept[i].ms)) {
          std::abort();
        }
      }
    }
  }
  for (btd::krnLine_C* line : made.As<btd::krnLine_C>()) {
    line->Delete(true);
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return 0;
}
