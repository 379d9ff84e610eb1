// The user's job end to end, each run in a fresh process: the program starts, Read from file takes
// a log, Save to file writes it, the program quits; the main window is real (offscreen) and a
// scripted prompter answers its dialogs. Each job is paired in the same run with the gpsbabel
// command that does the same conversion; both wall times and both peak memories (of the child, from
// wait4) are printed, the scaling from the small input to the four (and sixteen) times larger one,
// and the marginal memory per point between the small and the four times larger input. The table
// is printed twice: with TZ unset, as a user runs the program, and with TZ=UTC.
//
// The inputs are made at run time in a temp folder: serial dumps of 256, 1,024 and 4,096 copies of
// the shared reference dump, NMEA files of 200,000 and 800,000 RMC+GGA fixes. An NMEA job whose GPX
// does not hold one point a fix fails.
//
// BTD_BENCH_RUNS pairs per job (1 by default) give the median of each side; the ratio is of the
// medians, against the job's target (0.45 for the 256 MiB dump to GPX, 0.7 for the others). The share
// of the import that the program's own copy of the dump costs is timed on the largest dump.
//
// Where valgrind is on the PATH, the instructions that Read from file costs (the click and all it
// runs, counted by callgrind) are printed for a 4 MiB dump and an NMEA file of 50,000 fixes: a
// figure that does not wander with the machine's load, to compare one build with another.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "base/Format.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/TestPaths.h"
#include "platform/OwnedCopy.h"
#include "platform/Prompter.h"
#include "ui/common/UiStrings.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"

// The read the instruction count covers: callgrind counts from its entry to its return
// (--toggle-collect), so it keeps a plain name and is never inlined.
extern "C" __attribute__((noinline)) void BtdBenchReadFromFile(QPushButton* button) { button->click(); }
// Save to file, under a name of its own for a profile of it.
extern "C" __attribute__((noinline)) void BtdBenchSaveToFile(QPushButton* button) { button->click(); }

namespace {

namespace fs = std::filesystem;
using namespace btd;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---- The child: the program with its job scripted.

// With BTD_BENCH_VERBOSE set the child tells its memory and the time since it started after each step.
void ReportMemory(const char* step) {
  static const auto processStart = std::chrono::steady_clock::now();
  if (!std::getenv("BTD_BENCH_VERBOSE")) {
    return;
  }
  std::ifstream status("/proc/self/status");
  std::string line, rss, hwm;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      rss = line.substr(6);
    } else if (line.rfind("VmHWM:", 0) == 0) {
      hwm = line.substr(6);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
  std::fprintf(stderr, "%s at %.3f s: rss %s, peak %s\n", step, seconds, rss.c_str(), hwm.c_str());
}

// The scripted answers, and "No" to the offer to save instead of showing a track too long for the
// point grid: the job saves with its own command.
class JobPrompter : public testing::ScriptedPrompter {
 public:
  int MessageBox(const MessageBoxRequest& request) override {
    if (request.text == LoadUiString(kTooManyPointsText)) {
      return IDNO;
    }
    return ScriptedPrompter::MessageBox(request);
  }

 private:
  static constexpr unsigned kTooManyPointsText = 530;
};

int RunJob(int argc, char** argv) {
  const std::string in = argv[2], out = argv[3];
  const int filterIndex = std::atoi(argv[4]);
  const bool dump = in.size() > 4 && in.compare(in.size() - 4, 4, ".bin") == 0;
  ReportMemory("process");
  QApplication qtApp(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  CroamFolio_prjApp app;  // its texts built in, as the program has them
  bool saved = false;
  std::function<void()> drive = [&] {
    CroamFolio_prjDlg* dlg = GetMainWindow();
    if (!dlg || !dlg->isVisible()) {
      QTimer::singleShot(10, drive);
      return;
    }
    JobPrompter prompter;
    prompter.AnswerFile({Wide(in)});
    if (dump) {
      prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
    }
    ReportMemory("started");
    const auto readStart = std::chrono::steady_clock::now();
    BtdBenchReadFromFile(dlg->Button(1008));
    ReportMemory("read");
    // The parent times the import's own copy of the dump against this.
    if (const char* steps = std::getenv("BTD_BENCH_IMPORT_TIME_FILE")) {
      std::ofstream(steps, std::ios::app)
          << std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count() << "\n";
    }
    prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
    prompter.AnswerFile({Wide(out)}, filterIndex);
    prompter.AnswerMessage(IDOK, u"Successfully exported track(s)!");
    BtdBenchSaveToFile(dlg->Button(1018));
    ReportMemory("saved");
    saved = !prompter.messages.empty() && prompter.messages.back().text == u"Successfully exported track(s)!";
    dlg->EndDialog(IDCANCEL);
  };
  QTimer::singleShot(0, drive);
  app.InitInstance(qtApp);
  ReportMemory("quit");
  return saved ? 0 : 3;
}

// ---- The parent: inputs, runs, figures.

using RunResult = bench::ChildRun;

RunResult Run(const std::vector<std::string>& args, const std::string& home, const char* tz,
              const std::string& importTimeFile = std::string()) {
  return bench::RunChild(args, [&] {
    bench::SetProgramHome(home);
    if (!importTimeFile.empty()) {
      setenv("BTD_BENCH_IMPORT_TIME_FILE", importTimeFile.c_str(), 1);
    }
    if (tz) {
      setenv("TZ", tz, 1);
    } else {
      unsetenv("TZ");
    }
    return true;
  });
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool MakeDump(const fs::path& sample, int copies, const fs::path& out) {
  const std::string one = ReadAll(sample);
  if (one.empty()) {
    return false;
  }
  std::ofstream f(out, std::ios::binary);
  for (int i = 0; i < copies; ++i) {
    f.write(one.data(), static_cast<std::streamsize>(one.size()));
  }
  return static_cast<bool>(f);
}

// One fix a second from 2024-03-05 00:00:00, moving north-east by about 2 cm a fix; each fix an RMC
// and a GGA.
bool MakeNmea(int fixes, const fs::path& out) {
  std::ofstream f(out, std::ios::binary);
  std::string chunk;
  for (int i = 0; i < fixes; ++i) {
    const int secondOfDay = i % 86400;
    const int day = 5 + i / 86400;
    const std::string time =
        FormatNarrow("%02d%02d%02d.000", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    const double lat = 47.0 + i * 2e-7;
    const double lon = 8.0 + i * 3e-7;
    const std::string latText = FormatNarrow("%02d%07.4f", static_cast<int>(lat), (lat - static_cast<int>(lat)) * 60);
    const std::string lonText = FormatNarrow("%03d%07.4f", static_cast<int>(lon), (lon - static_cast<int>(lon)) * 60);
    chunk += testing::LoggerEmulator::Frame("GPRMC," + time + ",A," + latText + ",N," + lonText + ",E,12.5,45.0," +
                                            FormatNarrow("%02d0324", day) + ",,");
    chunk += testing::LoggerEmulator::Frame("GPGGA," + time + "," + latText + ",N," + lonText + ",E,1,08,1.0," +
                                            FormatNarrow("%.1f", 400.0 + i % 100) + ",M,48.0,M,,");
    if (chunk.size() > (1 << 20)) {
      f << chunk;
      chunk.clear();
    }
  }
  f << chunk;
  return static_cast<bool>(f);
}

struct Job {
  const char* name;
  std::string input;
  const char* extension;
  int filterIndex;
  std::vector<std::string> babelArgs;  // before -f
  const char* babelFormat;
  long fixes;     // the NMEA input's fixes, each a point of the GPX; 0 for a dump
  double target;  // our time over gpsbabel's, at most
};

// The median run by time (of an even count the lower middle), its peak memory the median peak.
RunResult Median(std::vector<RunResult> runs) {
  RunResult r;
  if (runs.empty()) {
    return r;
  }
  r.ok = std::all_of(runs.begin(), runs.end(), [](const RunResult& x) { return x.ok; });
  const size_t middle = (runs.size() - 1) / 2;
  std::sort(runs.begin(), runs.end(), [](const RunResult& a, const RunResult& b) { return a.seconds < b.seconds; });
  r.seconds = runs[middle].seconds;
  std::sort(runs.begin(), runs.end(), [](const RunResult& a, const RunResult& b) { return a.peakMiB < b.peakMiB; });
  r.peakMiB = runs[middle].peakMiB;
  return r;
}

// Seconds the import's own copy of the dump takes, as Read from file makes it: into a folder of its
// own, the copy's file removed after; negative when it could not be made.
double TimeOwnedCopy(const fs::path& dump, const fs::path& folder) {
  const int fd = ::open(dump.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  fs::create_directories(folder);
  OwnedCopyKind kind = OwnedCopyKind::kNone;
  const auto start = std::chrono::steady_clock::now();
  const std::string copy = CopyToOwnedFile(fd, folder.string() + "/", "ImportedDump", ".raw", &kind);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  if (copy.empty()) {
    return -1;
  }
  std::error_code ec;
  fs::remove(copy, ec);
  std::printf("owned copy of %s: %s\n", dump.filename().c_str(),
              kind == OwnedCopyKind::kClone        ? "a clone"
              : kind == OwnedCopyKind::kKernelCopy ? "a copy in the kernel"
                                                   : "read and written");
  return seconds;
}

long CountOccurrences(const fs::path& file, const std::string& what) {
  const std::string text = ReadAll(file);
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// The instructions of the job's Read from file under callgrind; -1 when they could not be counted.
long long CountReadInstructions(const fs::path& self, const fs::path& input, const fs::path& dir) {
  const fs::path home = dir / "home-count", out = dir / "count.gpx", counts = dir / "callgrind.out";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home);
  fs::remove(counts, ec);
  const RunResult r =
      Run({"valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=BtdBenchReadFromFile",
           "--callgrind-out-file=" + counts.string(), self.string(), "--job", input.string(), out.string(), "1"},
          home.string(), "UTC");
  fs::remove(out, ec);
  std::ifstream f(counts);
  long long total = -1;
  for (std::string line; r.ok && std::getline(f, line);) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
      total = std::atoll(line.c_str() + line.find(':') + 1);
    }
  }
  fs::remove(counts, ec);
  return total;
}

bool HaveValgrind() {
  return bench::RunChild({"valgrind", "--version"},
                         [] {
                           const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                           return null >= 0 && ::dup2(null, STDOUT_FILENO) >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
                         })
      .ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "--job") {
    return RunJob(argc, argv);
  }
  const fs::path sample = btd::testing::FindTestData("mtk/mtk_logger.bin");
  if (sample.empty()) {
    std::printf("bench_file_road: %s\n", btd::testing::MissingTestData("mtk/mtk_logger.bin").c_str());
    return 0;
  }
  std::string tmpl = (fs::temp_directory_path() / "btd-file-road-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    return 1;
  }
  const fs::path dir = tmpl;
  const fs::path self = fs::canonical("/proc/self/exe");
  std::string only = argc >= 2 ? argv[1] : "";

  const fs::path dump16 = dir / "dump16.bin", dump64 = dir / "dump64.bin", dump256 = dir / "dump256.bin";
  const fs::path nmea200 = dir / "fixes200k.nmea", nmea800 = dir / "fixes800k.nmea";
  const bool wantLarge = only.empty() || std::string("dump 256 MiB to GPX").find(only) != std::string::npos;
  if (!MakeDump(sample, 256, dump16) || !MakeDump(sample, 1024, dump64) ||
      (wantLarge && !MakeDump(sample, 4096, dump256)) || !MakeNmea(200000, nmea200) || !MakeNmea(800000, nmea800)) {
    std::printf("bench_file_road: inputs could not be made\n");
    return 1;
  }
  // The inputs just made are on their way to the disk: the runs are timed once they are there, so
  // that the flushes of the program's own files do not wait behind them.
  ::sync();
  std::vector<Job> jobs = {
      {"dump 16 MiB to GPX", dump16, "gpx", 1, {"-t", "-w", "-i", "mtk-bin"}, "gpx", 0, 0.7},
      {"dump 64 MiB to GPX", dump64, "gpx", 1, {"-t", "-w", "-i", "mtk-bin"}, "gpx", 0, 0.7},
      {"dump 16 MiB to CSV", dump16, "csv", 4, {"-t", "-i", "mtk-bin"}, "unicsv", 0, 0.7},
      {"dump 64 MiB to CSV", dump64, "csv", 4, {"-t", "-i", "mtk-bin"}, "unicsv", 0, 0.7},
      {"NMEA 200k fixes to GPX", nmea200, "gpx", 1, {"-i", "nmea"}, "gpx", 200000, 0.7},
      {"NMEA 800k fixes to GPX", nmea800, "gpx", 1, {"-i", "nmea"}, "gpx", 800000, 0.7},
      {"dump 256 MiB to GPX", dump256, "gpx", 1, {"-t", "-w", "-i", "mtk-bin"}, "gpx", 0, 0.45},
  };
  const char* runsText = std::getenv("BTD_BENCH_RUNS");
  const int runs = std::max(1, runsText != nullptr ? std::atoi(runsText) : 1);
  int failures = 0, missed = 0;
  const char* zones[] = {nullptr, "UTC"};
  for (const char* tz : zones) {
    std::printf("\nTZ %s\n", tz ? tz : "unset");
    std::printf("%-24s %9s %9s %7s %7s %10s %10s %9s\n", "job", "ours s", "babel s", "ratio", "target", "ours MiB",
                "babel MiB", "points");
    std::vector<RunResult> ours(jobs.size()), babels(jobs.size());
    std::vector<long> points(jobs.size(), 0);
    for (size_t i = 0; i < jobs.size(); ++i) {
      const Job& j = jobs[i];
      if (!only.empty() && std::string(j.name).find(only) == std::string::npos) {
        continue;
      }
      const fs::path home = dir / ("home" + std::to_string(i));
      const fs::path out = dir / ("ours" + std::to_string(i) + "." + j.extension);
      std::vector<std::string> babel = {"gpsbabel"};
      babel.insert(babel.end(), j.babelArgs.begin(), j.babelArgs.end());
      const std::string babelOut = (dir / ("babel" + std::to_string(i) + "." + j.extension)).string();
      for (const std::string& s :
           {std::string("-f"), j.input, std::string("-o"), std::string(j.babelFormat), std::string("-F"), babelOut}) {
        babel.push_back(s);
      }
      // Each run a fresh home: the program starts as on a first day, and gpsbabel beside it.
      std::vector<RunResult> ourRuns, babelRuns;
      for (int r = 0; r < runs; ++r) {
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::create_directories(home);
        ourRuns.push_back(Run({self.string(), "--job", j.input, out.string(), std::to_string(j.filterIndex)},
                              home.string(), tz, (dir / ("import-times" + std::to_string(i))).string()));
        babelRuns.push_back(Run(babel, home.string(), tz));
      }
      const RunResult a = Median(ourRuns);
      const RunResult b = Median(babelRuns);
      ours[i] = a;
      babels[i] = b;
      // The points counted in the GPX written; a CSV job writes the points of the GPX job of the same
      // input, two rows before it.
      points[i] = std::string(j.extension) == "gpx" ? CountOccurrences(out, "<trkpt") : i >= 2 ? points[i - 2] : 0;
      // An NMEA file reads back as one point a fix: none lost, none twice.
      const bool whole = !a.ok || j.fixes == 0 || points[i] == j.fixes;
      failures += a.ok && b.ok && whole ? 0 : 1;
      const double ratio = b.seconds > 0 ? a.seconds / b.seconds : 0.0;
      const bool met = a.ok && b.ok && ratio <= j.target;
      missed += met ? 0 : 1;
      std::printf("%-24s %9.2f %9.2f %7.2f %7.2f %10.1f %10.1f %9ld%s%s\n", j.name, a.seconds, b.seconds, ratio,
                  j.target, a.peakMiB, b.peakMiB, points[i], met ? "" : "  (target missed)",
                  a.ok ? (b.ok ? "" : "  (gpsbabel failed)") : "  (our job failed)");
      if (!whole) {
        std::printf("  %s: %ld points in the GPX for %ld fixes\n", j.name, points[i], j.fixes);
      }
      std::fflush(stdout);
      std::error_code ec;
      fs::remove(out, ec);
      fs::remove(babelOut, ec);
    }
    const char* scaling[] = {"dump GPX", "dump CSV", "NMEA GPX"};
    for (int k = 0; k < 3; ++k) {
      const size_t s = static_cast<size_t>(2 * k), l = s + 1;
      if (ours[s].ok && ours[l].ok) {
        std::printf("scaling %s, 4x the input: %.2fx the time (gpsbabel %.2fx)\n", scaling[k],
                    ours[l].seconds / ours[s].seconds,
                    babels[s].ok && babels[l].ok ? babels[l].seconds / babels[s].seconds : 0.0);
      }
      if (ours[s].ok && ours[l].ok && points[l] > points[s]) {
        const double more = static_cast<double>(points[l] - points[s]);
        std::printf("marginal memory %s: %.0f B per point (gpsbabel %.0f)\n", scaling[k],
                    (ours[l].peakMiB - ours[s].peakMiB) * 1048576.0 / more,
                    (babels[l].peakMiB - babels[s].peakMiB) * 1048576.0 / more);
      }
    }
    // The copy against the median import of the largest dump's job (the child timed its Read from file).
    const size_t copied = ours[6].ok ? 6 : 1;
    std::vector<double> imports;
    {
      std::ifstream times(dir / ("import-times" + std::to_string(copied)));
      for (double t = 0; times >> t;) {
        imports.push_back(t);
      }
      std::error_code ec;
      fs::remove(dir / ("import-times" + std::to_string(copied)), ec);
    }
    if (ours[copied].ok && !imports.empty()) {
      std::sort(imports.begin(), imports.end());
      const double import = imports[(imports.size() - 1) / 2];
      const double copy = TimeOwnedCopy(jobs[copied].input, dir / "owned");
      if (copy >= 0) {
        std::printf("owned copy: %.3f s, %.1f%% of the import of %.2f s (%s; target at most 10%%)\n", copy,
                    100.0 * copy / import, import, jobs[copied].name);
        missed += copy <= 0.1 * import ? 0 : 1;
      } else {
        std::printf("owned copy: could not be made\n");
        ++failures;
      }
    }
    if (ours[0].ok && ours[6].ok) {
      std::printf("scaling dump GPX, 16x the input: %.2fx the time (gpsbabel %.2fx)\n",
                  ours[6].seconds / ours[0].seconds,
                  babels[0].ok && babels[6].ok ? babels[6].seconds / babels[0].seconds : 0.0);
    }
    std::fflush(stdout);
  }
  if (only.empty() || std::string("instructions").find(only) != std::string::npos) {
    const fs::path dump4 = dir / "dump4.bin", nmea50 = dir / "fixes50k.nmea";
    if (!HaveValgrind()) {
      std::printf("\ninstructions of Read from file: not counted (no valgrind)\n");
    } else if (MakeDump(sample, 64, dump4) && MakeNmea(50000, nmea50)) {
      const long long dumpCount = CountReadInstructions(self, dump4, dir);
      const long long nmeaCount = CountReadInstructions(self, nmea50, dir);
      std::printf("\ninstructions of Read from file (callgrind): dump 4 MiB %lld, NMEA 50,000 fixes %lld\n", dumpCount,
                  nmeaCount);
      failures += dumpCount > 0 && nmeaCount > 0 ? 0 : 1;
    } else {
      std::printf("bench_file_road: the inputs to count could not be made\n");
      ++failures;
    }
    std::fflush(stdout);
  }
  if (!std::getenv("BTD_KEEP_BENCH_FILES")) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  } else {
    std::printf("files kept in %s\n", dir.c_str());
  }
  std::printf("runs per job: %d; targets missed: %d\n", runs, missed);
  return failures == 0 && missed == 0 ? 0 : 1;
}
