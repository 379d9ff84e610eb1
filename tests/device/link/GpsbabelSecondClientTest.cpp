// gpsbabel as the emulated logger's second client: its own MTK download (1 KiB block requests, the
// log status and log stop commands) from the same pseudo-terminal comes down byte for byte as ours,
// and the points it writes as GPX are the points our decoder reads from our dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/Format.h"
#include "device/LoggerSessionFixture.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DumpSink.h"
#include "fakes/ExternalTool.h"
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
  const std::vector<uint8_t> real = ReadFile(std::string(BTD_TESTDATA_DIR) + "/mtk/mtk_logger.bin");
  if (real.size() != 0x10000u) {
    if (testing::UnderCi()) {
      FAIL() << "reference dump not found under " << BTD_TESTDATA_DIR;
    }
    GTEST_SKIP() << "reference dump not found under " << BTD_TESTDATA_DIR;
  }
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

}  // namespace
}  // namespace btd
