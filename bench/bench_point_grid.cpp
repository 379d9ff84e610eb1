// The point grid over a 500,000-point track whose points all carry raw log records: the fill of the
// grid's model (one walk over the track) and one formatting pass over every cell of the shown
// columns. Counters: the fill's heap growth per point (on top of the store and the raw records) and
// the row table's bytes per point.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "base/GpsTime.h"
#include "base/SettingsStore.h"
#include "log/CMTKLog.h"
#include "platform/Registry.h"
#include "store/Map.h"
#include "store/ObjTypeTable.h"
#include "store/SegmentBlock.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/grids/CWpGridListWnd.h"

namespace {

using namespace btd;

// Also the divisor of every per-point counter, so the track and those figures change together.
constexpr int kPoints = 500000;

// mkdtemp rewrites the six X's in place, which is why the template is a writable string; the
// result is empty when no folder could be made.
std::string MakeTempDir(const char* prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Heap in use, with the chunks malloc maps on their own (large arrays).
size_t HeapInUse() {
  // The figure covers the whole process, so only the difference of two readings means anything,
  // and it includes whatever else was allocated in between.
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Holds the store, the track and the grid that both benchmarks share. The constructor does all the
// untimed preparation; when it cannot open the store, line() stays null and the benchmarks skip.
class BenchTrack {
 public:
  BenchTrack() : dir_(MakeTempDir("btd-bench-grid-")), settings_(MakeTempDir("btd-bench-settings-")) {
    // The root moves to the temporary folder before the column choice is saved, so the save does
    // not go to the user's own settings.
    SetRegistryRoot(settings_);
    SaveWpGridListTerms(std::vector<bool>(kWpGridListTermCount, true));  // every column, every fill
    const std::u16string path = (std::filesystem::path(dir_) / "hvuser.poi").u16string();
    project_ = std::make_unique<krnProject_C>();
    auto lib = std::make_unique<krnLib_C>();
    if (!lib->Open(GetObjTypeTable(), path.c_str(), project_.get())) {
      return;
    }
    // The std::move below empties lib, so the raw pointer is taken first for the calls that still
    // need the library.
    krnLib_C* l = lib.get();
    project_->SetLibrary(std::move(lib));
    project_->SetState(krnProject_C::kOpen);
    project_->SetCurrentMap(l->CreateMap(kObjMap, u"GLOBAL", nullptr, nullptr, true));
    project_->EnsureBlockRoot();
    krnType_C* type = l->CreateTypeDef(kObjTypeD, u"Track", u"track.png", nullptr, 11);
    line_ = CreateLine(project_.get(), u"Track 1", type, nullptr, nullptr);
    GpsTime start;
    start.SetFromTime64(MakeTime64Utc(2022, 8, 25, 6, 0, 0), 0);
    for (int i = 0; line_ && i < kPoints; ++i) {
      // Longitude grows steadily from 8.0 to 12.99999 degrees, latitude swings 0.01 degrees around
      // 47, and the height cycles through 400 to 499.
      const GeoPoint pos(8.0 + i * 1e-5, 47.0 + 0.01 * std::sin(i * 1e-3), 400.0 + (i % 100));
      GpsTime t;
      // One point per second: point 3600 is at 07:00:00, and the last one, 499,999 s after the
      // start, falls on 31 August at 00:53:19. The index is widened before the multiplication to
      // keep the product from overflowing an int.
      t.SetTicks(start.Ticks() + static_cast<uint64_t>(i) * kTicksPerSecond);
      krnWayPoint_C* p =
          CreateWaypointWithLog(project_.get(), line_, GridPoint(), pos, nullptr, t.high, t.low, 12.5 + (i % 7),
                                nullptr, (i % 500 == 0) ? 8 : 1, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
      CMTKLog raw;
      // The three cycles of 50, 30 and 40 values repeat together only every 600 points, so
      // neighbouring rows differ in their text.
      raw.SetPdop(static_cast<uint16_t>(120 + i % 50));
      raw.SetHdop(static_cast<uint16_t>(90 + i % 30));
      raw.SetVdop(static_cast<uint16_t>(100 + i % 40));
      raw.SetNsat(0x0808);
      for (int s = 0; s < 8; ++s) {
        // Ids run from 1 to 8; the first six carry the used-in-fix flag, the last two do not.
        raw.SetSatId(s, (s + 1) | (s < 6 ? CMTKLog::kSatUsedInFix : 0));
        raw.SetSatElevation(s, static_cast<int16_t>(10 + s * 9));
        raw.SetSatAzimuth(s, static_cast<int16_t>(s * 40));
        raw.SetSatSnr(s, static_cast<int16_t>(20 + s * 3));
      }
      raw.SetGSensorX(static_cast<int16_t>(i % 256));
      const size_t before = HeapInUse();
      grid_.PointLogMap.Attach(p, raw);
      // Only Attach lies between the two readings, so the waypoint's own memory stays out of the
      // sum. The conversion to double comes before the subtraction because a size_t difference
      // would wrap if the heap had shrunk.
      rawBytes_ += static_cast<double>(HeapInUse()) - static_cast<double>(before);
    }
    if (line_) {
      line_->Generalize(0);
    }
  }
  // The project goes first because its store lives in dir_, and the registry root leaves settings_
  // before that folder is deleted. The error_code overloads keep a failed removal from throwing
  // out of the destructor.
  ~BenchTrack() {
    project_.reset();
    SetRegistryRoot(std::string());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove_all(settings_, ec);
  }
  krnLine_C* line() const { return line_; }
  // What the imports' raw records take per point (not part of the grid's fill).
  double RawBytesPerPoint() const { return rawBytes_ / kPoints; }
  CWpGridListWnd& grid() { return grid_; }

 private:
  std::string dir_;
  std::string settings_;
  std::unique_ptr<krnProject_C> project_;
  krnLine_C* line_ = nullptr;
  double rawBytes_ = 0;
  CWpGridListWnd grid_;
};

// A pointer rather than a static object, because the grid widget needs a live QApplication; main
// sets it before any benchmark runs.
BenchTrack* g_track = nullptr;

BenchTrack& Track() { return *g_track; }

void BM_PointGridFill(benchmark::State& state) {
  BenchTrack& t = Track();
  if (!t.line()) {
    state.SkipWithError("store not opened");
    return;
  }
  CWpGridListWnd& grid = t.grid();
  double bytesPerPoint = 0;
  for (auto _ : state) {
    state.PauseTiming();
    grid.ResetLayout();
    // Read after ResetLayout, so what the reset frees or allocates is not counted as part of the
    // fill. The counter keeps the figure of the last iteration.
    const size_t before = HeapInUse();
    state.ResumeTiming();
    grid.ShowTrack(t.line());
    state.PauseTiming();
    bytesPerPoint = (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / kPoints;
    state.ResumeTiming();
  }
  state.counters["rows"] = grid.Model()->rowCount();
  state.counters["columns"] = grid.Model()->columnCount();
  state.counters["heap_bytes_per_point"] = bytesPerPoint;
  state.counters["raw_record_bytes_per_point"] = t.RawBytesPerPoint();
  state.counters["row_table_bytes_per_point"] = static_cast<double>(grid.Model()->RowBytes()) / kPoints;
  // The rate multiplies by the iterations and divides by the time: three fills in 2 s would show
  // 750,000 points per second.
  state.counters["points_per_s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PointGridFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PointGridFormatEveryCell(benchmark::State& state) {
  BenchTrack& t = Track();
  if (!t.line()) {
    state.SkipWithError("store not opened");
    return;
  }
  CWpGridListWnd& grid = t.grid();
  // The rows left by the fill benchmark are reused; when a filter runs this benchmark alone, the
  // grid is filled here, before the timing starts.
  if (grid.Model()->rowCount() == 0) {
    grid.ShowTrack(t.line());
  }
  PointGridModel* model = grid.Model();
  const std::vector<int> columns = model->Columns();
  size_t chars = 0;
  for (auto _ : state) {
    for (int r = 0; r < model->rowCount(); ++r) {
      for (int c : columns) {
        chars += model->CellText(r, c).size();
      }
    }
  }
  // Using the summed lengths keeps the compiler from dropping the formatting as dead work.
  benchmark::DoNotOptimize(chars);
  state.counters["columns"] = static_cast<double>(columns.size());
  state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(columns.size()) * model->rowCount(),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PointGridFormatEveryCell)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 leaves a platform already set in the environment in force.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  g_track = new BenchTrack;  // the widgets go before the application
  benchmark::RunSpecifiedBenchmarks();
  delete g_track;
  benchmark::Shutdown();
  return 0;
}
