// Decoding a full logger memory (16 MiB, 256 sectors, every field logged) into the in-memory log.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "../tests/fakes/MtkDumpBuilder.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"

namespace {

const std::vector<uint8_t>& FullDump() {
  static const std::vector<uint8_t> bytes = [] {
    btd::fakes::MtkDumpBuilder b;
    int i = 0;
    for (int s = 0; s < 256; ++s) {
      b.BeginSector(btd::fakes::MtkDumpBuilder::kFullMask);
      // A refused point ends the loop without advancing i, so the next sector starts with that
      // same point; the second argument cycles through 4 to 12 (i = 8 gives 12, i = 9 gives 4).
      while (b.AddPoint(btd::fakes::SamplePoint(i, 4 + i % 9))) {
        ++i;
      }
    }
    return b.Bytes();
  }();
  return bytes;
}

void BM_DecodeDumpToMTKLog(benchmark::State& state) {
  // A mutable copy, because fmemopen takes a non-const pointer; it must outlive every stream
  // opened on it below.
  std::vector<uint8_t> bytes = FullDump();
  int points = 0;
  for (auto _ : state) {
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    btd::MTKLogList list;
    btd::MTKDumpReader reader(f, 0);
    points = reader.ReadAllToMTKLog(list);
    // Reading the last decoded point gives the result a use the compiler cannot drop.
    benchmark::DoNotOptimize(list.GetAt(points - 1).GetUtc());
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["points"] = points;
}
BENCHMARK(BM_DecodeDumpToMTKLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
