// Read from device as a user runs it, against gpsbabel, paired in one run. The emulated logger runner
// serves a log on a pseudo-terminal, its replies paced to the logger's line rate and a position
// sentence every second at a phase of its own. Each of our runs is a fresh process: the program
// starts (main window real, offscreen), its stored connection names the runner's port as COM7 (a user
// who connected before), Read from device is clicked, a scripted prompter answers the reminder, and
// the time runs from the click to the track selection appearing. The same runner then serves
// `gpsbabel -t -i mtk,erase=0 -f <pty> -o gpx -F out.gpx`, timed from its start to its exit.
//
// Three loggers, the same log: firmware B-core_1.0 (no fast download, 115200 throughout),
// M-core_2.02 (downloads at 460800) and PY-290 (downloads at 921600). Targets: within 1.05 x
// gpsbabel's time at 115200, at most 0.6 x with a fast rate.
//
// The log is one full 64 KiB sector, BTD_BENCH_RUNS runs per logger (5 by default; median and
// range); with BTD_BENCH_LARGE=1 also 2 MiB (32 full sectors), one run per logger, which takes about
// half an hour. An argument runs only the loggers whose firmware text contains it. BTD_BENCH_VERBOSE=1
// makes our child print, on standard error, the time since the click of every change of the progress
// window's texts.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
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
#include <string>
#include <vector>

#include "ChildRun.h"
#include "base/CRegistry.h"
#include "base/ConvertUtf.h"
#include "base/SettingsStore.h"
#include "device/job/gpsCmdObj.h"
#include "device/port/ComPortMap.h"
#include "fakes/ExternalTool.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScriptedPrompter.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace {

namespace fs = std::filesystem;
using namespace btd;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point at) { return std::chrono::duration<double>(Clock::now() - at).count(); }

// ---- The child: the program, its stored connection on the runner's port, Read from device clicked.

// What a user who connected before has in the settings: the logger's port as COM7.
bool StoreConnection(const std::string& pty) {
  CRegistry reg(RegCreate);
  if (!reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE)) {
    return false;
  }
  const std::u16string ports = Utf8ToUtf16("COM7=" + pty + "|Silicon Labs CP210x USB to UART Bridge");
  return reg[kExtraSerialPortsValue]->SetString(ports.c_str()) && SetGPSComPort(7);
}

// With BTD_BENCH_VERBOSE the texts of the visible labels of the other top-level windows (the progress
// window) are printed with their time since the click whenever they change; the command's waits let
// the GUI thread's timers run.
class LabelWatch {
 public:
  explicit LabelWatch(Clock::time_point start) : start_(start) {
    if (!std::getenv("BTD_BENCH_VERBOSE")) {
      return;
    }
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(2);
  }
  void Look() {
    std::string now;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || dynamic_cast<CroamFolio_prjDlg*>(w) != nullptr) {
        continue;
      }
      for (QLabel* label : w->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
          now += label->text().toStdString() + " | ";
        }
      }
    }
    if (now != last_) {
      last_ = now;
      std::fprintf(stderr, "%8.3f s  %s\n", Since(start_), now.c_str());
    }
  }

 private:
  Clock::time_point start_;
  QTimer timer_;
  std::string last_;
};

int RunJob(int argc, char** argv) {
  const std::string pty = argv[2], resultPath = argv[3];
  if (!StoreConnection(pty)) {
    return 4;
  }
  QApplication qtApp(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  CroamFolio_prjApp app;
  double offered = -1;
  int rows = 0;
  size_t messages = 0;
  std::function<void()> drive = [&] {
    CroamFolio_prjDlg* dlg = GetMainWindow();
    if (!dlg || !dlg->isVisible()) {
      QTimer::singleShot(10, drive);
      return;
    }
    btd::testing::ScriptedPrompter prompter;
    prompter.AnswerMessageTicked(IDOK, ConnectReminderBox(nullptr).text);
    const Clock::time_point start = Clock::now();
    prompter.AnswerDialog([&](BtdDialog& d) {
      offered = Since(start);
      rows = static_cast<CSelectTrackDlg&>(d).Grid()->RowCount();
      return IDOK;
    });
    LabelWatch watch(start);
    dlg->Button(1014)->click();
    messages = prompter.messages.size();
    dlg->EndDialog(IDCANCEL);
  };
  QTimer::singleShot(0, drive);
  app.InitInstance(qtApp);
  std::ofstream(resultPath) << offered << ' ' << rows << ' ' << messages << '\n';
  // The reminder is the one message: a failed download would have shown another.
  return offered > 0 && rows > 0 && messages == 1 ? 0 : 3;
}

// ---- The parent: the log, the runner, the paired runs, the figures.

// Full sectors of basic records (time, fix, position, height, speed, record reason); *records their
// count, what the logger announces for a log that has not wrapped.
std::vector<uint8_t> FullLog(size_t sectors, int* records) {
  btd::fakes::MtkDumpBuilder b;
  int i = 0;
  for (size_t s = 0; s < sectors; ++s) {
    b.BeginSector(0x0002003F);
    while (b.AddPoint(btd::fakes::SamplePoint(i, 6))) {
      ++i;
    }
  }
  *records = i;
  return b.Bytes();
}

// The runner as a child: its pseudo-terminal's path, and its standard input kept open until the end.
class Runner {
 public:
  Runner(const std::string& dump, uint32_t memoryUsed, int records, const std::string& firmware) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string used = std::to_string(memoryUsed);
      const std::string count = std::to_string(records);
      execl(BTD_RUNNER_PATH, BTD_RUNNER_PATH, "--dump", dump.c_str(), "--memory-used", used.c_str(), "--records",
            count.c_str(), "--firmware", firmware.c_str(), "--nmea-ms", "1000", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
      path_ += c;
    }
    close(out[0]);
  }
  ~Runner() {
    if (input_ >= 0) {
      close(input_);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string path_;
};

using Timed = bench::ChildRun;

// Runs the program in a home of its own and waits for it.
Timed RunProcess(const std::vector<std::string>& args, const std::string& home, bool quiet) {
  return bench::RunChild(args, [&] {
    bench::SetProgramHome(home);
    setenv("TMPDIR", home.c_str(), 1);
    unsetenv(kExtraSerialPortsEnv);
    if (chdir(home.c_str()) != 0) {
      return false;
    }
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    return true;
  });
}

struct Pair {
  Timed ours;  // seconds: from the click to the tracks offered
  Timed theirs;
  int tracks = 0;
};

Pair RunPair(const fs::path& self, const fs::path& dir, const std::string& dump, uint32_t used, int records,
             const std::string& firmware, int n) {
  Pair p;
  Runner runner(dump, used, records, firmware);
  if (runner.Path().empty()) {
    return p;
  }
  const fs::path home = dir / ("home" + std::to_string(n));
  fs::create_directories(home);
  const fs::path result = dir / ("result" + std::to_string(n));
  p.ours = RunProcess({self.string(), "--job", runner.Path(), result.string()}, home.string(), false);
  std::ifstream in(result);
  double offered = -1;
  size_t messages = 0;
  if (!(in >> offered >> p.tracks >> messages) || offered <= 0) {
    p.ours.ok = false;
  } else {
    p.ours.seconds = offered;
  }
  const fs::path babelHome = dir / ("babel" + std::to_string(n));
  fs::create_directories(babelHome);
  p.theirs = RunProcess(
      {"gpsbabel", "-t", "-i", "mtk,erase=0", "-f", runner.Path(), "-o", "gpx", "-F", (babelHome / "out.gpx").string()},
      babelHome.string(), true);
  return p;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Logger {
  const char* firmware;
  int rate;
  double target;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--job") {
    return RunJob(argc, argv);
  }
  if (btd::testing::FindTool("gpsbabel").empty()) {
    std::printf("bench_read_from_device: gpsbabel is not installed\n");
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "btd-read-device-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    return 1;
  }
  const fs::path dir = tmpl;
  const fs::path self = fs::canonical("/proc/self/exe");
  // An argument picks the loggers whose firmware text contains it.
  const std::string only = argc >= 2 ? argv[1] : "";
  const char* runsText = std::getenv("BTD_BENCH_RUNS");
  const int runs = std::max(1, runsText != nullptr ? std::atoi(runsText) : 5);
  const char* large = std::getenv("BTD_BENCH_LARGE");
  std::vector<std::pair<size_t, int>> sizes = {{1, runs}};
  if (large != nullptr && std::string(large) == "1") {
    sizes.emplace_back(32, 1);
  }
  const Logger loggers[] = {{"B-core_1.0", 115200, 1.05}, {"M-core_2.02", 460800, 0.6}, {"PY-290", 921600, 0.6}};
  int failures = 0, missed = 0, n = 0;
  std::printf("%-8s %-12s %7s %5s %9s %9s %7s %7s %9s  %s\n", "log", "firmware", "rate", "run", "ours s", "babel s",
              "ratio", "target", "ours MiB", "tracks");
  for (const auto& [sectors, count] : sizes) {
    int records = 0;
    const std::vector<uint8_t> log = FullLog(sectors, &records);
    const std::string dump = (dir / ("log" + std::to_string(sectors) + ".bin")).string();
    std::ofstream(dump, std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    const std::string size = std::to_string(log.size() / 1024) + " KiB";
    for (const Logger& logger : loggers) {
      if (!only.empty() && std::string(logger.firmware).find(only) == std::string::npos) {
        continue;
      }
      std::vector<double> ours, theirs, ratios;
      for (int run = 0; run < count; ++run) {
        const Pair p = RunPair(self, dir, dump, static_cast<uint32_t>(log.size()), records, logger.firmware, n++);
        const double ratio = p.theirs.seconds > 0 ? p.ours.seconds / p.theirs.seconds : 0;
        std::printf("%-8s %-12s %7d %5d %9.2f %9.2f %7.3f %7.2f %9.1f  %d%s\n", size.c_str(), logger.firmware,
                    logger.rate, run + 1, p.ours.seconds, p.theirs.seconds, ratio, logger.target, p.ours.peakMiB,
                    p.tracks, p.ours.ok ? (p.theirs.ok ? "" : "  (gpsbabel failed)") : "  (our download failed)");
        std::fflush(stdout);
        if (!p.ours.ok || !p.theirs.ok) {
          ++failures;
          continue;
        }
        ours.push_back(p.ours.seconds);
        theirs.push_back(p.theirs.seconds);
        ratios.push_back(ratio);
      }
      if (ratios.empty()) {
        continue;
      }
      const double median = Median(ratios);
      missed += median <= logger.target ? 0 : 1;
      std::printf(
          "%-8s %-12s %7d  ours %.2f s (%.2f-%.2f), gpsbabel %.2f s (%.2f-%.2f), ratio %.3f (%.3f-%.3f), target "
          "%.2f: %s\n",
          size.c_str(), logger.firmware, logger.rate, Median(ours), *std::min_element(ours.begin(), ours.end()),
          *std::max_element(ours.begin(), ours.end()), Median(theirs), *std::min_element(theirs.begin(), theirs.end()),
          *std::max_element(theirs.begin(), theirs.end()), median, *std::min_element(ratios.begin(), ratios.end()),
          *std::max_element(ratios.begin(), ratios.end()), logger.target, median <= logger.target ? "met" : "MISSED");
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return failures == 0 && missed == 0 ? 0 : 1;
}
