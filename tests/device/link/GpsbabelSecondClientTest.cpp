// gpsbabel as the emulated logger's second client: its own MTK download (1 KiB block requests, the
// log status and log stop commands) from the same pseudo-terminal comes down byte for byte as ours,
// and the points it writes as GPX are the points our decoder reads from our dump.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/Format.h"
#include "device/LoggerSessionFixture.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/DumpSink.h"
#include "fakes/EmulatorComPort.h"
#include "fakes/ExternalTool.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestData.h"
#include "fakes/TestPaths.h"
#include "log/LogTestFiles.h"
#include "log/MTKLogList.h"

namespace btd {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct GpxPoint {
  double lat;
  double lon;
};

// The track points of a GPX file, in order.
std::vector<GpxPoint> TrackPoints(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<GpxPoint> points;
  const std::regex trkpt("<trkpt lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), trkpt); it != std::sregex_iterator(); ++it) {
    points.push_back({ParseDouble((*it)[1].str().c_str()), ParseDouble((*it)[2].str().c_str())});
  }
  return points;
}

class GpsbabelSecondClientTest : public testing::LoggerSessionFixture {};

TEST_F(GpsbabelSecondClientTest, GpsbabelDownloadsTheSameBytesAndPointsAsWeDo) {
  BTD_TEST_DATA(dumpPath, "mtk/mtk_logger.bin");
  const std::vector<uint8_t> real = ReadFile(dumpPath);
  ASSERT_EQ(real.size(), 0x10000u);
  const std::string gpsbabel = testing::FindTool("gpsbabel");
  if (gpsbabel.empty()) {
    if (testing::UnderCi()) {
      FAIL() << "gpsbabel is needed as the second client";
    }
    GTEST_SKIP() << "gpsbabel is not installed (a developer machine)";
  }
  Connect(5, "BNV5200", 0.2);
  logger->Edit([](testing::EmulatedLoggerState& s) { s.firmware = "B-core_1.0"; });
  logger->LoadFlash(real, 0xF000, 817);

  // Our download first.
  MemoryDumpSink ours;
  DeviceInfo info;
  DeviceProgress progress;
  NarrowString name;
  ASSERT_EQ(session->DownloadLog(ours, info, progress, &name), 0);
  session.reset();
  EXPECT_EQ(logger->State().logging, 1);

  // Then gpsbabel on the same port; it keeps its raw download as data.bin in its temporary folder.
  testing::TempDir dir;
  const std::string gpx = dir.File("out.gpx");
  int status = -1;
  const std::string output =
      testing::RunCapture("cd '" + dir.Path() + "' && TMPDIR='" + dir.Path() + "' '" + gpsbabel +
                              "' -t -i mtk,erase=0 -f '" + emu.SlavePath() + "' -o gpx -F '" + gpx + "' 2>&1",
                          &status);
  ASSERT_EQ(status, 0) << output;
  const std::vector<uint8_t> theirs = ReadFile(dir.File("data.bin"));

  // gpsbabel stops at the first erased 1 KiB; up to there both dumps are the logger's memory, and
  // ours holds erased flash after it.
  ASSERT_GT(theirs.size(), 0x1000u);
  ASSERT_LE(theirs.size(), ours.Bytes().size());
  EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), real.begin()));
  EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.Bytes().begin()));
  EXPECT_TRUE(std::all_of(ours.Bytes().begin() + static_cast<long>(theirs.size()), ours.Bytes().end(),
                          [](uint8_t b) { return b == 0xFF; }));
  // Every block request of gpsbabel's was answered with exactly the bytes asked for: its dump ends
  // on a 1 KiB boundary.
  EXPECT_EQ(theirs.size() % 0x400, 0u);
  // The logger was left logging, as gpsbabel found it.
  EXPECT_EQ(logger->State().logging, 1);

  // The same points.
  std::FILE* f = std::fopen(dir.File("ours.bin").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(ours.Bytes().data(), 1, ours.Bytes().size(), f);
  std::fclose(f);
  f = std::fopen(dir.File("ours.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  MTKLogList list;
  const int n = list.LoadDumpFile(f);
  std::fclose(f);
  const std::vector<GpxPoint> points = TrackPoints(gpx);
  ASSERT_GT(n, 0);
  ASSERT_EQ(static_cast<size_t>(n), points.size());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(list.GetAt(i).GetLatitude(), points[i].lat, 1e-6) << i;
    EXPECT_NEAR(list.GetAt(i).GetLongitude(), points[i].lon, 1e-6) << i;
  }
}

// The emulated logger runner as a child, as outside clients meet it: its pseudo-terminal's path, its
// standard input kept open until the end. It speaks a position sentence a second, as a logger with
// its NMEA output on.
class RunnerProcess {
 public:
  RunnerProcess(const std::string& dump, uint32_t memoryUsed, uint32_t records) {
    int in[2], out[2];
    if (::pipe(in) != 0) {
      return;
    }
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    const std::string runner = testing::EmulatedLoggerRunnerPath();
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      const std::string used = std::to_string(memoryUsed);
      const std::string count = std::to_string(records);
      ::execl(runner.c_str(), runner.c_str(), "--dump", dump.c_str(), "--memory-used", used.c_str(), "--records",
              count.c_str(), "--firmware", "B-core_1.0", "--nmea-ms", "1000", "--unpaced", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
      path_ += c;
    }
    ::close(out[0]);
  }
  ~RunnerProcess() {
    if (input_ >= 0) {
      ::close(input_);
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string path_;
};

// gpsbabel and our download against the runner, gpsbabel first or second: both come down with the
// logger's memory. A logger speaks from power-on, so the runner has been up a while before the first
// client opens its port.
class GpsbabelAndRunnerTest : public ::testing::TestWithParam<bool> {};

TEST_P(GpsbabelAndRunnerTest, GpsbabelFirstOrSecondDownloadsTheLoggersMemoryAsWeDo) {
  const bool gpsbabelFirst = GetParam();
  BTD_TEST_DATA(dumpPath, "mtk/mtk_logger.bin");
  const std::vector<uint8_t> real = ReadFile(dumpPath);
  ASSERT_EQ(real.size(), 0x10000u);
  const std::string gpsbabel = testing::FindTool("gpsbabel");
  if (gpsbabel.empty()) {
    if (testing::UnderCi()) {
      FAIL() << "gpsbabel is needed as a client of the runner";
    }
    GTEST_SKIP() << "gpsbabel is not installed (a developer machine)";
  }
  TempSettingsRoot settings;
  RunnerProcess runner(dumpPath, 0xF000, 817);
  ASSERT_FALSE(runner.Path().empty());
  // Long enough for the runner to have spoken a few times with no client there.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  testing::TempDir dir;
  auto theirs = [&]() {
    const std::string gpx = dir.File("out.gpx");
    int status = -1;
    const std::string output =
        testing::RunCapture("cd '" + dir.Path() + "' && TMPDIR='" + dir.Path() + "' '" + gpsbabel +
                                "' -t -i mtk,erase=0 -f '" + runner.Path() + "' -o gpx -F '" + gpx + "' 2>&1",
                            &status);
    EXPECT_EQ(status, 0) << output;
    const std::vector<uint8_t> bytes = ReadFile(dir.File("data.bin"));
    // gpsbabel stops at the first erased 1 KiB; up to there it is the logger's memory.
    EXPECT_GT(bytes.size(), 0x1000u);
    EXPECT_TRUE(bytes.size() <= real.size() && std::equal(bytes.begin(), bytes.end(), real.begin()));
  };
  auto ours = [&]() {
    testing::EmulatorComPort com(runner.Path());
    std::unique_ptr<CSerialPort> port = testing::EmulatorComPort::Open();
    ASSERT_TRUE(port->IsOpen());
    LoggerSession session(5, testing::EmulatorComPort::kPort, 115200);
    session.SetTimeScale(0.5);
    ASSERT_EQ(session.Attach(std::move(port), MatchDeviceModelName(5, "BNV5200")), 0);
    MemoryDumpSink sink;
    DeviceInfo info;
    DeviceProgress progress;
    NarrowString name;
    ASSERT_EQ(session.DownloadLog(sink, info, progress, &name), 0);
    ASSERT_GE(sink.Bytes().size(), real.size());
    EXPECT_TRUE(std::equal(real.begin(), real.end(), sink.Bytes().begin()));
  };
  if (gpsbabelFirst) {
    theirs();
    ours();
  } else {
    ours();
    theirs();
  }
}

INSTANTIATE_TEST_SUITE_P(Order, GpsbabelAndRunnerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "GpsbabelFirst" : "GpsbabelSecond";
                         });

}  // namespace
}  // namespace btd
