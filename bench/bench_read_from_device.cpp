// Read from device against gpsbabel, paired in one run: the emulated logger runner serves the same
// log on a pseudo-terminal, its replies paced to the logger's line rate, and both download it.
// Ours is the device job from the port scan to the tracks in the project (what the track selection
// then offers); gpsbabel's is `gpsbabel -t -i mtk,erase=0 -f <pty> -o gpx -F out.gpx` from start to
// exit. Targets: at 115200 within 1.05 x gpsbabel's time, with the fast rate (460800 for this
// firmware) at most 0.6 x.
//
// The log is one full 64 KiB sector; with BTD_BENCH_LARGE=1 also 2 MiB (32 full sectors), which
// takes about a quarter of an hour at 115200. The runner sends an NMEA position every second, as a
// logger with its output on does (BTD_BENCH_NMEA_MS changes the period); BTD_BENCH_VERBOSE=1 also
// prints the time of the identification and device information alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/fakes/ExternalTool.h"
#include "../tests/fakes/ManagerProject.h"
#include "../tests/fakes/MtkDumpBuilder.h"
#include "../tests/fakes/ScratchFolder.h"
#include "../tests/fakes/TempSettingsRoot.h"
#include "base/PtrList.h"
#include "device/job/GPSDeviceJob.h"
#include "device/port/ComPortMap.h"
#include "device/records/DeviceInfo.h"
#include "platform/SysfsTtyList.h"
#include "store/ProjectMgr.h"
#include "store/krnProject_C.h"

namespace {

namespace fs = std::filesystem;

// Full sectors of basic records (time, fix, position, height, speed, record reason).
std::vector<uint8_t> FullLog(size_t sectors) {
  btd::fakes::MtkDumpBuilder b;
  int i = 0;
  for (size_t s = 0; s < sectors; ++s) {
    b.BeginSector(0x0002003F);
    while (b.AddPoint(btd::fakes::SamplePoint(i, 6))) {
      ++i;
    }
  }
  return b.Bytes();
}

// The logger's NMEA output period for the runner (a real logger sends a position every second):
// BTD_BENCH_NMEA_MS, 1000 by default.
const char* NmeaMs() {
  const char* ms = std::getenv("BTD_BENCH_NMEA_MS");
  return ms != nullptr && *ms != '\0' ? ms : "1000";
}

// The runner as a child: its pseudo-terminal's path, and its standard input kept open until Stop.
class Runner {
 public:
  Runner(const std::string& dump, uint32_t memoryUsed, const std::string& firmware) {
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
      execl(BTD_RUNNER_PATH, BTD_RUNNER_PATH, "--dump", dump.c_str(), "--memory-used", used.c_str(), "--records",
            "50000", "--firmware", firmware.c_str(), "--nmea-ms", NmeaMs(), static_cast<char*>(nullptr));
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
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string path_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Our Read from device up to the tracks; -1 when it failed.
double OurDownload(const std::string& pty, size_t* tracks) {
  btd::testing::ScratchFolder root;
  btd::ProjectMgr* mgr = btd::testing::OpenManagerProject(root);
  if (mgr == nullptr) {
    return -1;
  }
  btd::SetSysfsRoot("/nonexistent-sysfs");
  setenv(btd::kExtraSerialPortsEnv, ("COM7=" + pty + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
  btd::GPSDeviceJob job;
  btd::PtrList lines;
  btd::WideString dump{std::u16string_view(mgr->workingFolder.str())};
  if (std::getenv("BTD_BENCH_VERBOSE")) {
    // Where the time goes: the identification and device information alone.
    btd::DeviceInfo info;
    btd::GPSDeviceJob probe;
    const auto at = std::chrono::steady_clock::now();
    probe.ReadDeviceInfo(info);
    std::fprintf(stderr, "identification and device information: %.2f s\n", Seconds(at));
  }
  const auto start = std::chrono::steady_clock::now();
  const int result = job.DownloadLog(mgr->project, btd::GetRouteType(), lines, 0, nullptr, &dump);
  const double seconds = Seconds(start);
  *tracks = static_cast<size_t>(lines.GetCount());
  unsetenv(btd::kExtraSerialPortsEnv);
  btd::SetSysfsRoot("");
  mgr->CloseProject(false);
  return result == 0 ? seconds : -1;
}

// gpsbabel's download of the same log; -1 when it failed.
double GpsbabelDownload(const std::string& gpsbabel, const std::string& pty) {
  btd::testing::ScratchFolder dir;
  const std::string folder = dir.path().string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", folder.c_str(), 1);
    if (chdir(folder.c_str()) != 0) {
      _exit(126);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(gpsbabel.c_str(), gpsbabel.c_str(), "-t", "-i", "mtk,erase=0", "-f", pty.c_str(), "-o", "gpx", "-F",
          (folder + "/out.gpx").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_ReadFromDeviceAgainstGpsbabel(benchmark::State& state) {
  const size_t sectors = static_cast<size_t>(state.range(0));
  const std::string gpsbabel = btd::testing::FindTool("gpsbabel");
  if (gpsbabel.empty()) {
    state.SkipWithError("gpsbabel is not installed");
    return;
  }
  btd::TempSettingsRoot settings;
  btd::testing::ScratchFolder data;
  const std::string dump = (data.path() / "log.bin").string();
  const std::vector<uint8_t> log = FullLog(sectors);
  std::ofstream(dump, std::ios::binary)
      .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
  const uint32_t used = static_cast<uint32_t>(log.size());
  double ours = 0, fast = 0, theirs = 0;
  size_t tracks = 0, fastTracks = 0;
  for (auto _ : state) {
    {
      // The link's own rate: this firmware has no fast download.
      Runner runner(dump, used, "B-core_1.0");
      ours = OurDownload(runner.Path(), &tracks);
      theirs = GpsbabelDownload(gpsbabel, runner.Path());
    }
    {
      Runner runner(dump, used, "M-core_2.02");
      fast = OurDownload(runner.Path(), &fastTracks);
    }
  }
  if (ours < 0 || fast < 0 || theirs < 0 || tracks == 0 || fastTracks == 0) {
    state.SkipWithError("a download failed");
    return;
  }
  state.counters["ours_115200_s"] = ours;
  state.counters["ours_fast_s"] = fast;
  state.counters["gpsbabel_s"] = theirs;
  state.counters["ratio_115200"] = ours / theirs;
  state.counters["ratio_fast"] = fast / theirs;
  std::printf(
      "%zu KiB: ours at 115200 %.2f s, ours at 460800 %.2f s, gpsbabel %.2f s: %.3f x (target 1.05), %.3f x "
      "(target 0.6)\n",
      log.size() / 1024, ours, fast, theirs, ours / theirs, fast / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_ReadFromDeviceAgainstGpsbabel/64KiB", BM_ReadFromDeviceAgainstGpsbabel)
      ->Arg(1)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  if (const char* large = std::getenv("BTD_BENCH_LARGE"); large != nullptr && std::string(large) == "1") {
    benchmark::RegisterBenchmark("BM_ReadFromDeviceAgainstGpsbabel/2MiB", BM_ReadFromDeviceAgainstGpsbabel)
        ->Arg(32)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
