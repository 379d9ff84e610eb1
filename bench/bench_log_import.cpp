// A 200,000-point in-memory log imported into a fresh project as the "Read from file" command does
// it: tracks split at gaps, every point with its GPS log row, button points as waypoints.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "base/DisplayClock.h"
#include "base/GeoPoint.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "log/MTKLogList.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace {

using namespace btd;

constexpr int kPoints = 200000;
constexpr uint32_t kStart = 1709632800;  // 2024-03-05 10:00:00 UTC

// One point a second; a two-hour pause every 50,000 points (four tracks); a button every 10,000.
MTKLogList& Log() {
  static const std::unique_ptr<MTKLogList> list = [] {
    auto l = std::make_unique<MTKLogList>();
    uint32_t t = kStart;
    for (int i = 0; i < kPoints; ++i) {
      t += (i > 0 && i % 50000 == 0) ? 7200 : 1;
      CMTKLog p;
      p.SetUtc(t);
      p.SetValid(2);
      p.SetRcr(i % 10000 == 5000 ? 0x09 : 0x01);
      p.SetLatitude(47.0 + 0.01 * std::sin(i * 1e-3));
      p.SetLongitude(8.0 + i * 1e-5);
      p.SetHeight(static_cast<float>(400 + i % 100));
      p.SetSpeed(static_cast<float>(10 + i % 30));
      p.SetGSensorX(static_cast<int16_t>(i % 512));
      l->Add(p);
    }
    return l;
  }();
  return *list;
}

class Workspace {
 public:
  Workspace() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "btd-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) {
      dir_ = tmpl;
      std::filesystem::create_directories(dir_ + "/Documents");
    }
    ProjectMgr* mgr = GetProjectMgr();
    mgr->dataRoot = WideString(WidePath(dir_ + "/Documents/"));
    mgr->OpenWorkspace(WidePath(dir_ + "/program").c_str());
  }
  ~Workspace() {
    GetProjectMgr()->CloseProject(false);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A new NewPrj, as at every start of the program.
  krnProject_C* Fresh() {
    WideString name(u"NewPrj");
    int code = 0;
    return GetProjectMgr()->NewProject(name, code) ? GetProjectMgr()->project : nullptr;
  }

 private:
  std::string dir_;
};

void BM_LogImportIntoFreshProject(benchmark::State& state) {
  MTKLogList& log = Log();
  Workspace workspace;
  for (auto _ : state) {
    state.PauseTiming();
    krnProject_C* project = workspace.Fresh();
    krnType_C* lineType = project ? GetRouteType() : nullptr;
    if (!lineType) {
      state.SkipWithError("no project");
      return;
    }
    PtrList tracks;
    state.ResumeTiming();
    const bool ok = log.ImportTracks(project, lineType, tracks, 60);
    project->Commit();
    state.PauseTiming();
    int points = 0;
    for (krnLine_C* line : tracks.As<krnLine_C>()) {
      points += line->CountPoints();
    }
    if (!ok || tracks.GetCount() != 4 || points != kPoints) {
      state.SkipWithError("import incomplete");
    }
    GetProjectMgr()->CloseProject(false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogImportIntoFreshProject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The distance sums of an import (sin, cos, acos per point) timed right after the display clock was
// read from the settings, as an import reads it, against the same sums after nothing. With TZ unset
// (as a user runs the program) Qt's zone lookups leave the upper halves of the AVX registers in use;
// they must come back cleared, or every later SSE instruction of the thread waits on them. The
// counter "slowdown" is the ratio of the two; target: below 1.2.
double DistanceSumNsPerPoint() {
  constexpr int kSteps = 200000;
  const auto start = std::chrono::steady_clock::now();
  double sum = 0;
  for (int i = 0; i < kSteps; ++i) {
    sum += GreatCircleDistanceKm(8.0 + i * 1e-5, 47.0 + i * 1e-6, 8.0 + (i + 1) * 1e-5, 47.0 + (i + 1) * 1e-6);
  }
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kSteps;
}

void BM_DistanceSumAfterDisplayClock(benchmark::State& state) {
  unsetenv("TZ");
  double plain = 0, afterClock = 0;
  for (auto _ : state) {
    plain += DistanceSumNsPerPoint();
    benchmark::DoNotOptimize(DisplayClock::FromSettings());
    afterClock += DistanceSumNsPerPoint();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ns"] = plain / n;
  state.counters["after_clock_ns"] = afterClock / n;
  state.counters["slowdown"] = plain > 0 ? afterClock / plain : 0;
  state.counters["target_slowdown"] = 1.2;
}
BENCHMARK(BM_DistanceSumAfterDisplayClock)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
