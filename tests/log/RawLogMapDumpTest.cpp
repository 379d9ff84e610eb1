// Records attached by their place in a serial dump on disk: decoded again when asked, and shown only
// while the file still holds the record that was imported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/NativePath.h"
#include "base/PtrList.h"
#include "fakes/HostileFiles.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScratchFolder.h"
#include "log/DumpSectorCache.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MsdBinImport.h"
#include "log/PointGridColumns.h"
#include "log/RawLogMap.h"
#include "store/ProjectFixture.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using fakes::MtkDumpBuilder;
using fakes::MtkPoint;

// Points `first` .. first + count - 1 of the sample walk, with up to 11 satellites each, perSector to
// a sector; every fifth point is followed by a G-sensor record.
std::vector<MtkPoint> WriteMapDump(const fs::path& path, int first, int count, int perSector) {
  MtkDumpBuilder b;
  std::vector<MtkPoint> written;
  for (int i = 0; i < count; ++i) {
    if (i % perSector == 0) {
      b.BeginSector(MtkDumpBuilder::kFullMask);
    }
    MtkPoint p = fakes::SamplePoint(first + i, (first + i) % 12);
    p.valid = 0x0002;
    EXPECT_TRUE(b.AddPoint(p));
    if (i % 5 == 0) {
      EXPECT_TRUE(b.AddGSensor("+012", "-003", "+256"));
    }
    written.push_back(p);
  }
  b.EndSector();
  EXPECT_TRUE(b.WriteFile(path.string()));
  return written;
}

std::u16string DumpWide(const fs::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// The two ways an import names its points' records: the point grid's import reads the dump a sector
// at a time and notes each new point's place; the download's attach decodes the dump whole, without
// satellites, and matches each track point to its record.
enum class Road { kStreamed, kMatched };

std::vector<krnLine_C*> Import(testing::ProjectFixture& fx, RawLogMap& map, const fs::path& path,
                               uint32_t* handle = nullptr, Road road = Road::kStreamed,
                               std::vector<uint32_t>* rawColumns = nullptr) {
  std::vector<krnLine_C*> tracks;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ADD_FAILURE() << "no dump at " << path;
    return tracks;
  }
  FileStamp stamp;
  EXPECT_TRUE(ReadFileStamp(file, &stamp));
  PtrList made;
  std::vector<MTKRecordPlace> places;  // by point, in the tracks' order
  if (road == Road::kStreamed) {
    std::vector<DumpPointPlace> made_places;
    EXPECT_EQ(DumpImportResult::kTracks, ImportDumpTracks(file, fx.project(), fx.lineType(), 0, made, &made_places));
    for (const DumpPointPlace& p : made_places) {
      places.push_back(p.place);
      if (rawColumns) {
        rawColumns->push_back(p.rawColumns);
      }
    }
  } else {
    MTKLogList log;
    std::vector<MTKRecordPlace> all;
    const int n = log.LoadDumpRecords(file, &all);
    EXPECT_EQ(static_cast<size_t>(n), all.size());
    EXPECT_TRUE(log.ImportTracks(fx.project(), fx.lineType(), made, 0));
    std::vector<krnLine_C*> lines;
    for (krnLine_C* line : made.As<krnLine_C>()) {
      lines.push_back(line);
    }
    for (const std::vector<int>& records : MatchImportedRecords(log, lines)) {
      for (int r : records) {
        EXPECT_GE(r, 0);
        places.push_back(all[static_cast<size_t>(r)]);
      }
    }
  }
  std::fclose(file);
  for (krnLine_C* line : made.As<krnLine_C>()) {
    tracks.push_back(line);
  }
  const uint32_t dump = map.AddDump(DumpWide(path), stamp);
  EXPECT_NE(0u, dump);
  if (handle) {
    *handle = dump;
  }
  size_t k = 0;
  for (const krnLine_C* t : tracks) {
    for (krnWayPoint_C* p = t->GetFirstWaypoint(); p; p = p->GetNext(), ++k) {
      EXPECT_LT(k, places.size());
      if (k < places.size()) {
        EXPECT_TRUE(map.AttachDumpRecord(p, dump, places[k]));
      }
    }
  }
  EXPECT_EQ(places.size(), k);
  return tracks;
}

std::vector<krnWayPoint_C*> DumpPointsOf(const std::vector<krnLine_C*>& tracks) {
  std::vector<krnWayPoint_C*> points;
  for (const krnLine_C* t : tracks) {
    for (krnWayPoint_C* p = t->GetFirstWaypoint(); p; p = p->GetNext()) {
      points.push_back(p);
    }
  }
  return points;
}

// The record is the written point, satellites and G-sensor included.
void ExpectRecordOf(const CMTKLog* r, const MtkPoint& point, bool gsensor, const std::string& where) {
  ASSERT_NE(nullptr, r) << where;
  EXPECT_EQ(point.utc, r->GetUtc()) << where;
  EXPECT_EQ(point.ms, r->GetMillisecond()) << where;
  EXPECT_EQ(point.lat, r->GetLatitude()) << where;
  EXPECT_EQ(point.lon, r->GetLongitude()) << where;
  EXPECT_DOUBLE_EQ(point.hdop / 100.0, r->GetHdop()) << where;
  EXPECT_EQ(point.nsat, r->GetNsat()) << where;
  EXPECT_EQ(point.distance, r->GetDistance()) << where;
  ASSERT_EQ(static_cast<int>(point.sats.size()), r->GetSatelliteCount()) << where;
  for (size_t s = 0; s < point.sats.size(); ++s) {
    const MTKSatInfo& got = r->GetSatellite(static_cast<int>(s));
    EXPECT_EQ(point.sats[s].prn | (point.sats[s].used ? CMTKLog::kSatUsedInFix : 0), got.id) << where << " sat " << s;
    EXPECT_EQ(point.sats[s].snr, got.snr) << where << " sat " << s;
    EXPECT_EQ(point.sats[s].azimuth, got.azimuth) << where << " sat " << s;
  }
  EXPECT_EQ(gsensor ? 12 : 0, r->GetGSensorX()) << where;
  EXPECT_EQ(gsensor ? 256 : 0, r->GetGSensorZ()) << where;
}

void SetWriteTime(const fs::path& path, const struct timespec& when) {
  const struct timespec times[2] = {when, when};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

struct timespec WriteTimeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(path.c_str(), &st));
  return st.st_mtim;
}

// Rewrites bytes at offset, keeping the file's size and write time.
void PatchKeepingStamp(const fs::path& path, long offset, const std::string& bytes) {
  const struct timespec was = WriteTimeOf(path);
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(0, std::fseek(f, offset, SEEK_SET));
  ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
  ASSERT_EQ(0, std::fclose(f));
  SetWriteTime(path, was);
}

constexpr int kDumpPoints = 120;
constexpr int kPerSector = 20;  // six sectors: more than the map keeps decoded at once

struct FileCase {
  const char* name;
  // Done to the dump after the import.
  std::function<void(const fs::path&)> change;
  // Which points still show their record (by place in the import).
  std::function<bool(int)> found;
};

// Byte offset of point i's record: the builder puts each sector's records back to back from 512.
long RecordOffset(int i, const std::vector<MtkPoint>& written) {
  long offset = static_cast<long>(i / kPerSector) * 0x10000 + 512;
  for (int k = i - i % kPerSector; k < i; ++k) {
    offset += static_cast<long>(MtkDumpBuilder::EncodeFields(MtkDumpBuilder::kFullMask, written[k]).size()) + 2;
    offset += k % 5 == 0 ? 16 : 0;
  }
  return offset;
}

TEST(RawLogMapDump, RecordsAreReadBackOnlyWhileTheFileHoldsThem) {
  const std::vector<FileCase> cases = {
      {"unchanged", [](const fs::path&) {}, [](int) { return true; }},
      {"removed", [](const fs::path& p) { fs::remove(p); }, [](int) { return false; }},
      {"truncated", [](const fs::path& p) { fs::resize_file(p, 3 * 0x10000 + 100); }, [](int) { return false; }},
      {"grown",
       [](const fs::path& p) {
         std::FILE* f = std::fopen(p.c_str(), "ab");
         std::fputs("more", f);
         std::fclose(f);
       },
       [](int) { return false; }},
      {"rewritten, same size, newer",
       [](const fs::path& p) {
         const struct timespec was = WriteTimeOf(p);
         WriteMapDump(p, 5000, kDumpPoints, kPerSector);
         struct timespec later = was;
         later.tv_sec += 10;
         SetWriteTime(p, later);
       },
       [](int) { return false; }},
      {"another walk written over it, size and time kept",
       [](const fs::path& p) {
         const struct timespec was = WriteTimeOf(p);
         WriteMapDump(p, 5000, kDumpPoints, kPerSector);
         SetWriteTime(p, was);
       },
       [](int) { return false; }},
      {"replaced by a FIFO",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600));
       },
       [](int) { return false; }},
      {"replaced by a link to /dev/zero",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink("/dev/zero", p);
       },
       [](int) { return false; }},
  };
  for (const Road road : {Road::kStreamed, Road::kMatched}) {
    for (const FileCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (road == Road::kStreamed ? ", streamed" : ", matched"));
      testing::ScratchFolder dir;
      const fs::path path = dir / "log.bin";
      const std::vector<MtkPoint> written = WriteMapDump(path, 0, kDumpPoints, kPerSector);
      testing::ProjectFixture fx;
      ASSERT_TRUE(fx.Open());
      RawLogMap map;
      const std::vector<krnWayPoint_C*> points = DumpPointsOf(Import(fx, map, path, nullptr, road));
      ASSERT_EQ(static_cast<size_t>(kDumpPoints), points.size());
      EXPECT_EQ(static_cast<size_t>(kDumpPoints), map.GetCount());
      c.change(path);
      // Forwards, then backwards: sectors are decoded again as the walk comes back to them. Nothing
      // waits on a file that is no longer a regular one.
      const bool inTime = testing::FinishesInTime(
          [&] {
            for (int pass = 0; pass < 2; ++pass) {
              for (int k = 0; k < kDumpPoints; ++k) {
                const int i = pass == 0 ? k : kDumpPoints - 1 - k;
                const CMTKLog* r = map.Find(points[static_cast<size_t>(i)]);
                const std::string where = "point " + std::to_string(i) + " pass " + std::to_string(pass);
                if (c.found(i)) {
                  ExpectRecordOf(r, written[static_cast<size_t>(i)], i % 5 == 0, where);
                } else {
                  EXPECT_EQ(nullptr, r) << where;
                }
              }
            }
          },
          path);
      EXPECT_TRUE(inTime);
    }
  }
}

// A dump of kDumpPoints points written to a scratch folder and imported into a project of its own.
struct ImportedDump {
  testing::ScratchFolder dir;
  fs::path path = dir / "log.bin";
  std::vector<MtkPoint> written = WriteMapDump(path, 0, kDumpPoints, kPerSector);
  testing::ProjectFixture fx;
  RawLogMap map;
  uint32_t handle = 0;
  std::vector<krnWayPoint_C*> points;

  // False (with the test failed) when the project does not open or the points are not all there.
  bool Run() {
    if (!fx.Open()) {
      ADD_FAILURE() << "no project";
      return false;
    }
    points = DumpPointsOf(Import(fx, map, path, &handle));
    EXPECT_EQ(static_cast<size_t>(kDumpPoints), points.size());
    return points.size() == static_cast<size_t>(kDumpPoints);
  }
};

// Threads of their own read the records the map names with caches of their own, in any order, and
// get the records Find gives; a file one of them finds changed is one the map no longer reads.
TEST(RawLogMapDump, RecordsLocatedAreReadOnOtherThreadsAsFindGivesThem) {
  ImportedDump d;
  ASSERT_TRUE(d.Run());
  const fs::path& path = d.path;
  const std::vector<MtkPoint>& written = d.written;
  RawLogMap& map = d.map;
  const uint32_t handle = d.handle;
  const std::vector<krnWayPoint_C*>& points = d.points;
  std::vector<RawLogMap::Place> places(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    ASSERT_TRUE(map.Locate(points[i]->GetId(), RawLogMap::PointTime(points[i]), &places[i]));
    EXPECT_EQ(nullptr, places[i].record);
    EXPECT_EQ(handle, places[i].dump);
  }
  RawLogMap::Place none;
  EXPECT_FALSE(map.Locate(points[0]->GetId(), GpsTime(), &none)) << "another point's time";
  std::u16string file;
  FileStamp stamp;
  ASSERT_TRUE(map.DumpFile(handle, &file, &stamp));
  EXPECT_FALSE(map.DumpFile(handle + 1, &file, &stamp));

  std::vector<std::vector<std::string>> problems(3);
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      DumpSectorCache cache;
      for (int k = 0; k < 2 * kDumpPoints; ++k) {
        const size_t i = static_cast<size_t>((k * (7 + 2 * t) + t) % kDumpPoints);  // hopping between sectors
        const RawLogMap::Place& p = places[i];
        bool changed = false;
        const CMTKLog* r = cache.Record(p.dump, file, stamp, p.offset, p.check, p.time, &changed);
        if (changed || !r || r->GetUtc() != written[i].utc || r->GetLatitude() != written[i].lat ||
            r->GetSatelliteCount() != static_cast<int>(written[i].sats.size())) {
          problems[static_cast<size_t>(t)].push_back("point " + std::to_string(i));
        }
      }
    });
  }
  for (std::thread& r : readers) {
    r.join();
  }
  for (const auto& p : problems) {
    EXPECT_TRUE(p.empty()) << p.front();
  }
  for (size_t i = 0; i < points.size(); ++i) {
    ExpectRecordOf(map.Find(points[i]), written[i], i % 5 == 0, "point " + std::to_string(i));
  }

  // Rewritten, found so by a reader and told: the map shows none of it again.
  {
    struct timespec later = WriteTimeOf(path);
    WriteMapDump(path, 5000, kDumpPoints, kPerSector);
    later.tv_sec += 10;
    SetWriteTime(path, later);
  }
  DumpSectorCache cache;
  bool changed = false;
  EXPECT_EQ(nullptr,
            cache.Record(places[0].dump, file, stamp, places[0].offset, places[0].check, places[0].time, &changed));
  EXPECT_TRUE(changed);
  map.NoteDumpChanged(handle);
  EXPECT_FALSE(map.Locate(points[1]->GetId(), RawLogMap::PointTime(points[1]), &none));
  EXPECT_FALSE(map.DumpFile(handle, &file, &stamp));
  EXPECT_EQ(nullptr, map.Find(points[1]));
}

// One record's bytes changed while the file keeps its size and time: that record is no longer the
// one imported, the others still are.
TEST(RawLogMapDump, ARecordChangedInPlaceIsNotShown) {
  ImportedDump d;
  ASSERT_TRUE(d.Run());
  // Point 47's HDOP (after UTC 4, VALID 2, LAT 8, LON 8, HEIGHT 4, SPEED 4, HEADING 4, DSTA 2, DAGE 4,
  // PDOP 2); the checksum is mended so that the decoder still takes the record.
  const long at = RecordOffset(47, d.written);
  std::vector<uint8_t> fields = MtkDumpBuilder::EncodeFields(MtkDumpBuilder::kFullMask, d.written[47]);
  fields[42] ^= 0x01;
  const std::string patch(fields.begin(), fields.end());
  const std::string tail = {'*', static_cast<char>(MtkDumpBuilder::Xor(fields, fields.size()))};
  PatchKeepingStamp(d.path, at, patch + tail);
  for (int i = 0; i < kDumpPoints; ++i) {
    const CMTKLog* r = d.map.Find(d.points[static_cast<size_t>(i)]);
    if (i == 47) {
      EXPECT_EQ(nullptr, r);
    } else {
      ExpectRecordOf(r, d.written[static_cast<size_t>(i)], i % 5 == 0, "point " + std::to_string(i));
    }
  }
}

// The import notes which raw columns a track's records have values for, so that the grid and the files
// need not decode the dump again to decide their columns; the note holds only while nothing changed.
TEST(RawLogMapDump, NotedRawColumnsHoldOnlyWhileTheEntriesAndTheFileDo) {
  testing::ScratchFolder dir;
  const fs::path path = dir / "log.bin";
  WriteMapDump(path, 0, kDumpPoints, kPerSector);
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  RawLogMap map;
  uint32_t dump = 0;
  std::vector<uint32_t> columns;
  const std::vector<krnLine_C*> tracks = Import(fx, map, path, &dump, Road::kStreamed, &columns);
  ASSERT_FALSE(tracks.empty());
  const std::vector<krnWayPoint_C*> points = DumpPointsOf(tracks);
  ASSERT_EQ(points.size(), columns.size());
  // What the import noted of each record is what the record read back has.
  uint32_t all = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const CMTKLog* r = map.Find(points[i]);
    ASSERT_NE(nullptr, r) << i;
    EXPECT_EQ(RawColumnBits(*r), columns[i]) << i;
    all |= columns[i];
  }
  EXPECT_NE(0u, all & (uint32_t{1} << kPtHdop));
  EXPECT_NE(0u, all & (uint32_t{1} << kPtGSensorX));
  RawColumnSwitches walked, taken;
  for (krnWayPoint_C* p : points) {
    walked.Take(*map.Find(p));
  }
  taken.TakeBits(all);
  EXPECT_TRUE(std::equal(std::begin(walked.on), std::end(walked.on), std::begin(taken.on)));

  const krnLine_C* line = tracks[0];
  uint32_t got = 0;
  EXPECT_FALSE(map.LineRawColumns(line, &got)) << "nothing noted yet";
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"another point's record let go", [&] { map.Erase(points.back()->GetId()); }},
      {"a record attached", [&] { map.Attach(points.back(), CMTKLog()); }},
      {"the file's time changed",
       [&] {
         SetWriteTime(path, {WriteTimeOf(path).tv_sec + 10, 0});
       }},
  };
  for (const Case& c : cases) {
    map.NoteLineRawColumns(line, dump, all);
    ASSERT_TRUE(map.LineRawColumns(line, &got)) << c.name;
    EXPECT_EQ(all, got) << c.name;
    c.change();
    EXPECT_FALSE(map.LineRawColumns(line, &got)) << c.name;
  }
  // A note on a dump the map does not name is not kept, nor one of a line let go.
  map.NoteLineRawColumns(line, dump + 7, all);
  EXPECT_FALSE(map.LineRawColumns(line, &got));
  map.Clear();
  map.NoteLineRawColumns(line, dump, all);
  EXPECT_FALSE(map.LineRawColumns(line, &got));
}

TEST(RawLogMapDump, APointReusingADeletedPointsIdHasNoRecord) {
  testing::ScratchFolder dir;
  const fs::path path = dir / "log.bin";
  WriteMapDump(path, 0, 30, kPerSector);
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  RawLogMap map;
  std::vector<krnLine_C*> tracks = Import(fx, map, path);
  ASSERT_EQ(1u, tracks.size());
  std::vector<int32_t> ids;
  for (krnWayPoint_C* p : DumpPointsOf(tracks)) {
    ids.push_back(p->GetId());
  }
  // Deleted without telling the map, as a track deleted elsewhere would be.
  ASSERT_TRUE(tracks[0]->Delete(true));
  krnLine_C* other = fx.MakeLine(u"B", 30, 9.0, 48.0, 5000);
  int reused = 0;
  for (krnWayPoint_C* p = other->GetFirstWaypoint(); p; p = p->GetNext()) {
    reused += std::find(ids.begin(), ids.end(), p->GetId()) != ids.end() ? 1 : 0;
    EXPECT_EQ(nullptr, map.Find(p));
  }
  EXPECT_GT(reused, 0);
  map.EraseLine(other);
  EXPECT_EQ(30u - static_cast<size_t>(reused), map.GetCount());
}

TEST(RawLogMapDump, ASecondImportOfTheSameDumpSharesIt) {
  testing::ScratchFolder dir;
  const fs::path path = dir / "log.bin";
  const std::vector<MtkPoint> written = WriteMapDump(path, 0, 50, kPerSector);
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  RawLogMap map;
  uint32_t first = 0, second = 0;
  const std::vector<krnWayPoint_C*> a = DumpPointsOf(Import(fx, map, path, &first));
  const std::vector<krnWayPoint_C*> b = DumpPointsOf(Import(fx, map, path, &second));
  ASSERT_EQ(50u, a.size());
  ASSERT_EQ(50u, b.size());
  EXPECT_EQ(first, second);
  EXPECT_EQ(1u, map.GetDumpCount());
  for (size_t i = 0; i < 50; ++i) {
    ExpectRecordOf(map.Find(a[i]), written[i], i % 5 == 0, "first " + std::to_string(i));
    ExpectRecordOf(map.Find(b[i]), written[i], i % 5 == 0, "second " + std::to_string(i));
  }
  // The dump is let go with the last point naming it.
  for (krnWayPoint_C* p : a) {
    map.Erase(p->GetId());
  }
  EXPECT_EQ(1u, map.GetDumpCount());
  for (krnWayPoint_C* p : b) {
    map.Erase(p->GetId());
  }
  EXPECT_EQ(0u, map.GetDumpCount());
  EXPECT_EQ(0u, map.GetCount());
}

TEST(RawLogMapDump, TwoDumpsEachGiveTheirOwnRecords) {
  testing::ScratchFolder dir;
  const fs::path one = dir / "one.bin", two = dir / "two.bin";
  const std::vector<MtkPoint> first = WriteMapDump(one, 0, 45, kPerSector);
  const std::vector<MtkPoint> second = WriteMapDump(two, 20000, 45, 15);
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  RawLogMap map;
  const std::vector<krnWayPoint_C*> a = DumpPointsOf(Import(fx, map, one));
  const std::vector<krnWayPoint_C*> b = DumpPointsOf(Import(fx, map, two));
  ASSERT_EQ(45u, a.size());
  ASSERT_EQ(45u, b.size());
  EXPECT_EQ(2u, map.GetDumpCount());
  // Alternating between the files.
  for (size_t i = 0; i < 45; ++i) {
    ExpectRecordOf(map.Find(a[i]), first[i], i % 5 == 0, "one " + std::to_string(i));
    ExpectRecordOf(map.Find(b[i]), second[i], i % 5 == 0, "two " + std::to_string(i));
  }
  // One of them removed: the other still answers.
  fs::remove(one);
  for (size_t i = 0; i < 45; ++i) {
    EXPECT_EQ(nullptr, map.Find(a[i])) << i;
    ExpectRecordOf(map.Find(b[i]), second[i], i % 5 == 0, "two after " + std::to_string(i));
  }
  map.Clear();
  EXPECT_EQ(0u, map.GetDumpCount());
  EXPECT_EQ(nullptr, map.Find(b[0]));
}

// A dump given to the map to own is removed with the last point naming it, by Clear and with the map;
// one that is not the map's stays.
TEST(RawLogMapDump, AnOwnedDumpGoesWithItsLastPoint) {
  testing::ScratchFolder dir;
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  const fs::path kept = dir / "kept.raw";
  const fs::path owned = dir / "owned.raw";
  WriteMapDump(kept, 0, 10, kPerSector);
  WriteMapDump(owned, 0, 10, kPerSector);
  FileStamp stamp;
  ASSERT_TRUE(ReadFileStamp(owned.string(), &stamp));
  {
    RawLogMap map;
    const uint32_t handle = map.AddDump(DumpWide(owned), stamp, true);
    ASSERT_NE(0u, handle);
    krnLine_C* line = fx.MakeLine(u"L", 2);
    MTKRecordPlace place;
    place.offset = 512;
    ASSERT_TRUE(map.AttachDumpRecord(line->GetFirstWaypoint(), handle, place));
    ASSERT_TRUE(map.AttachDumpRecord(line->GetFirstWaypoint()->GetNext(), handle, place));
    map.Erase(line->GetFirstWaypoint()->GetId());
    EXPECT_TRUE(fs::exists(owned));
    map.Erase(line->GetFirstWaypoint()->GetNext()->GetId());
    EXPECT_FALSE(fs::exists(owned));

    WriteMapDump(owned, 0, 10, kPerSector);
    ASSERT_TRUE(ReadFileStamp(owned.string(), &stamp));
    ASSERT_NE(0u, map.AddDump(DumpWide(owned), stamp, true));
    map.Clear();
    EXPECT_FALSE(fs::exists(owned));

    WriteMapDump(owned, 0, 10, kPerSector);
    ASSERT_TRUE(ReadFileStamp(owned.string(), &stamp));
    ASSERT_NE(0u, map.AddDump(DumpWide(owned), stamp, true));
    ASSERT_TRUE(ReadFileStamp(kept.string(), &stamp));
    ASSERT_NE(0u, map.AddDump(DumpWide(kept), stamp));
  }
  EXPECT_FALSE(fs::exists(owned));
  EXPECT_TRUE(fs::exists(kept));
}

// A dump named but not yet attached to keeps its handle: a second dump named meanwhile gets its own.
TEST(RawLogMapDump, DumpsNamedBeforeTheirFirstPointKeepTheirOwnHandles) {
  RawLogMap map;
  const FileStamp stamp{4096, 1700000000, 0};
  const uint32_t one = map.AddDump(u"/logs/one.bin", stamp);
  const uint32_t two = map.AddDump(u"/logs/two.bin", stamp);
  EXPECT_NE(0u, one);
  EXPECT_NE(0u, two);
  EXPECT_NE(one, two);
  EXPECT_EQ(one, map.AddDump(u"/logs/one.bin", stamp));
  EXPECT_NE(one, map.AddDump(u"/logs/one.bin", FileStamp{4097, stamp.writtenSeconds, 0}));
  EXPECT_EQ(0u, map.AddDump(u"", stamp));
}

// The places the decoder notes are where the records start, and the list without satellites has
// every other field of the full decode.
TEST(RawLogMapDump, PlacesNameTheRecordsStart) {
  testing::ScratchFolder dir;
  const fs::path path = dir / "log.bin";
  const std::vector<MtkPoint> written = WriteMapDump(path, 0, 45, kPerSector);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  MTKLogList light, full;
  std::vector<MTKRecordPlace> places;
  ASSERT_EQ(45, light.LoadDumpRecords(file, &places));
  ASSERT_EQ(45, full.LoadDumpFile(file));
  std::fclose(file);
  ASSERT_EQ(45u, places.size());
  const std::string bytes = testing::ReadFileBytes(path);
  for (int i = 0; i < 45; ++i) {
    const long at = RecordOffset(i, written);
    EXPECT_EQ(static_cast<uint32_t>(at), places[static_cast<size_t>(i)].offset) << i;
    const std::vector<uint8_t> fields = MtkDumpBuilder::EncodeFields(MtkDumpBuilder::kFullMask, written[i]);
    EXPECT_EQ(std::string(fields.begin(), fields.end()), bytes.substr(static_cast<size_t>(at), fields.size())) << i;
    const CMTKLog& l = light.GetAt(i);
    const CMTKLog& f = full.GetAt(i);
    EXPECT_EQ(0, l.GetSatelliteCount()) << i;
    EXPECT_EQ(static_cast<int>(written[i].sats.size()), f.GetSatelliteCount()) << i;
    EXPECT_EQ(f.GetUtc(), l.GetUtc()) << i;
    EXPECT_EQ(f.GetLatitude(), l.GetLatitude()) << i;
    EXPECT_EQ(f.GetRcr(), l.GetRcr()) << i;
    EXPECT_EQ(f.GetMillisecond(), l.GetMillisecond()) << i;
    EXPECT_EQ(f.GetNsat(), l.GetNsat()) << i;
    EXPECT_EQ(f.GetGSensorX(), l.GetGSensorX()) << i;
    EXPECT_EQ(f.GetDistance(), l.GetDistance()) << i;
  }
}

}  // namespace
}  // namespace btd
