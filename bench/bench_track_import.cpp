// A project track of 200,000 points with GPS log rows made through the object library (every row
// written through inside the store's one transaction), then walked, measured and boxed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "store/Map.h"
#include "store/ObjTypeTable.h"
#include "store/SegmentBlock.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace {

using namespace btd;

constexpr int kPoints = 200000;

// A fresh store in a temporary folder, with a map and a track type ready for Import. Callers check
// ok() before they import, since type_ stays null when the store did not open.
class BenchProject {
 public:
  BenchProject() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "btd-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) {
      dir_ = tmpl;
    }
    path_ = (std::filesystem::path(dir_) / "hvuser.poi").u16string();
    project_ = std::make_unique<krnProject_C>();
    auto lib = std::make_unique<krnLib_C>();
    ok_ = lib->Open(GetObjTypeTable(), path_.c_str(), project_.get());
    krnLib_C* l = lib.get();
    // The project takes the library even when Open failed; only the steps that need an open store
    // depend on ok_.
    project_->SetLibrary(std::move(lib));
    if (ok_) {
      project_->SetCurrentMap(l->CreateMap(kObjMap, u"GLOBAL", nullptr, nullptr, true));
      project_->EnsureBlockRoot();
      type_ = l->CreateTypeDef(kObjTypeD, u"Track", u"track.png", nullptr, 11);
      // The map and the type are committed here, during setup, so they are not left pending when
      // the import starts.
      l->Commit();
    }
  }
  ~BenchProject() {
    // The store must be closed before its folder is removed.
    project_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }

  // The import as a logger download makes it: a line, then each point with its log row.
  krnLine_C* Import(int points) {
    // A null line skips the loop and is returned as it is, so callers have to test the result.
    krnLine_C* line = CreateLine(project_.get(), u"Track 1", type_, nullptr, nullptr);
    for (int i = 0; line && i < points; ++i) {
      const GeoPoint pos(8.0 + i * 1e-5, 47.0 + 0.01 * std::sin(i * 1e-3), 400.0 + (i % 100));
      CreateWaypointWithLog(project_.get(), line, GridPoint(), pos, nullptr, 0x01D9A000u,
                            static_cast<uint32_t>(i) * 10000000u, 12.5, nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
    }
    return line;
  }

 private:
  std::string dir_;
  std::u16string path_;
  std::unique_ptr<krnProject_C> project_;
  krnType_C* type_ = nullptr;
  bool ok_ = false;
};

void BM_TrackImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<BenchProject>();
    if (!project->ok()) {
      state.SkipWithError("store not opened");
      return;
    }
    state.ResumeTiming();
    // Import is the only timed step; creating the store, checking the count and closing the store
    // all happen while the clock is paused.
    krnLine_C* line = project->Import(kPoints);
    benchmark::DoNotOptimize(line);
    state.PauseTiming();
    if (!line || line->CountPoints() != kPoints) {
      state.SkipWithError("import incomplete");
    }
    project.reset();  // commits and closes the store
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
// Wall-clock time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_TrackImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One imported track shared by the reading benchmarks.
struct ImportedTrack {
  // The line belongs to this project's track, so the project has to stay alive as long as the line
  // is used.
  BenchProject project;
  krnLine_C* line = nullptr;
  ImportedTrack() { line = project.ok() ? project.Import(kPoints) : nullptr; }
};
ImportedTrack& Track() {
  // Built on the first call and kept until the program exits. The reading benchmarks call Track()
  // before their loops, so the import is never part of their times.
  static ImportedTrack track;
  return track;
}

void BM_TrackWalk(benchmark::State& state) {
  krnLine_C* line = Track().line;
  if (!line) {
    state.SkipWithError("no track");
    return;
  }
  for (auto _ : state) {
    int n = 0;
    double sum = 0;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      // The sum gives each point's latitude read a use, so the walk cannot be optimized down to
      // following pointers.
      sum += p->GetLatitude();
      ++n;
    }
    benchmark::DoNotOptimize(sum);
    // Guards against a broken chain, which would otherwise show up as a faster walk.
    if (n != kPoints) {
      state.SkipWithError("walk incomplete");
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TrackWalk)->Unit(benchmark::kMillisecond);

void BM_TrackLength(benchmark::State& state) {
  krnLine_C* line = Track().line;
  if (!line) {
    state.SkipWithError("no track");
    return;
  }
  for (auto _ : state) {
    // From scratch: every block's cached length dropped first.
    for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next) {
      // Without this, iterations after the first could be answered from the cached lengths and
      // would measure almost nothing.
      b->lengthValid = 0;
    }
    benchmark::DoNotOptimize(line->GetLength());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TrackLength)->Unit(benchmark::kMillisecond);

void BM_TrackExtent(benchmark::State& state) {
  krnLine_C* line = Track().line;
  if (!line) {
    state.SkipWithError("no track");
    return;
  }
  for (auto _ : state) {
    for (SegmentBlock* b = line->GetBlockChain()->firstChild; b; b = b->next) {
      b->extentValid = 0;
    }
    // The chain's root has an extent flag of its own besides those of its child blocks, so it is
    // cleared as well.
    line->GetBlockChain()->extentValid = 0;
    GeoBox box;
    benchmark::DoNotOptimize(line->GetBox(&box));
  }
  // Items are points, not blocks, which keeps the rate comparable with the walk and length
  // benchmarks.
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TrackExtent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
