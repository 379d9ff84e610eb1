#pragma once
// A drive logger's folder for the settings-dialog tests: CONFIG/SYSTEM.CFG from a fixture record,
// CONFIG/DEVICE.SYS, CONFIG/DeviceName.txt, an injected volume size, a scratch settings root (so no web
// host is configured and the opening checks stay off the network) and the English string table.
//
// Golden files: ExpectGoldenRecord compares the drive's SYSTEM.CFG with a file under tests/ui/fixtures/
// drive/ and reports every differing byte with the record field that holds it. Run the test with
// BTD_UPDATE_GOLDEN=1 to write the golden files from the present output instead (then review the diff
// in git before committing them).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/DriveFiles.h"
#include "config/SystemCfg.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/VolumeSpace.h"
#include "ui/common/UiStrings.h"

namespace btd::testing {

inline std::string DriveFixturePath(const std::string& name) {
  return testing::TestSourcePath("ui/fixtures/drive/") + name;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The field of SYSTEM.CFG that holds a byte.
inline const char* SystemCfgFieldAt(size_t offset) {
  struct Field {
    size_t offset;
    const char* name;
  };
  static const Field kFields[] = {
      {0, "lead"},
      {4, "checkByte"},
      {5, "spare5"},
      {6, "timeZone"},
      {8, "gpsInterval"},
      {12, "btInterval"},
      {16, "logTimeInterval"},
      {20, "logOverSpeed"},
      {24, "logDistance"},
      {28, "nmeaOutput"},
      {29, "gMouseOutput"},
      {30, "dgps"},
      {31, "gSensor"},
      {32, "powerSaving"},
      {33, "gMouseEnable"},
      {34, "bluetooth"},
      {35, "buzzer"},
      {36, "sleepMode"},
      {37, "ecoAlarm"},
      {38, "gpsStatus"},
      {39, "logEnable"},
      {40, "logStartSpeed"},
      {44, "overSpeedAlarmSpeed"},
      {48, "overSpeedAlarmTime"},
      {52, "underSpeedAlarmSpeed"},
      {56, "underSpeedAlarmTime"},
      {60, "rapidAccelAlarm"},
      {64, "rapidAccelTime"},
      {68, "rapidDecelAlarm"},
      {72, "rapidDecelTime"},
      {76, "ecoAlarmStartSpeed"},
      {80, "sleepDelay"},
      {84, "thresholdDistance"},
      {88, "thresholdSpeed"},
      {92, "thresholdG"},
  };
  const char* name = "beyond the record";
  for (const Field& field : kFields) {
    if (offset >= field.offset) {
      name = field.name;
    }
  }
  return offset < 96 ? name : "beyond the record";
}

// Every differing byte as "offset 12 (btInterval): expected 07, got 02"; empty when equal.
inline std::string DescribeByteDifferences(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  std::ostringstream out;
  if (expected.size() != actual.size()) {
    out << "size: expected " << expected.size() << ", got " << actual.size() << "\n";
  }
  const size_t n = std::max(expected.size(), actual.size());
  for (size_t i = 0; i < n; ++i) {
    const int e = i < expected.size() ? expected[i] : -1;
    const int a = i < actual.size() ? actual[i] : -1;
    if (e != a) {
      char line[96];
      std::snprintf(line, sizeof line, "offset %zu (%s): expected %02X, got %02X\n", i, SystemCfgFieldAt(i),
                    static_cast<unsigned>(e & 0xFF), static_cast<unsigned>(a & 0xFF));
      out << line;
    }
  }
  return out.str();
}

inline bool UpdatingGoldenFiles() {
  const char* flag = std::getenv("BTD_UPDATE_GOLDEN");
  return flag && *flag && std::string(flag) != "0";
}

// The file compared with the golden file of that name (or written to it under BTD_UPDATE_GOLDEN).
inline void ExpectGoldenRecord(const std::filesystem::path& actualFile, const std::string& goldenName) {
  const std::vector<uint8_t> actual = ReadBytes(actualFile);
  const std::string golden = DriveFixturePath(goldenName);
  if (UpdatingGoldenFiles()) {
    std::ofstream out(golden, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(actual.data()), static_cast<std::streamsize>(actual.size()));
    ADD_FAILURE() << "wrote golden file " << golden << "; run again without BTD_UPDATE_GOLDEN";
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; make it with BTD_UPDATE_GOLDEN=1";
  const std::string diff = DescribeByteDifferences(ReadBytes(golden), actual);
  EXPECT_TRUE(diff.empty()) << actualFile.string() << " differs from " << golden << ":\n" << diff;
}

// At the start of a test that judges copies with cmp(1): fails in CI without it, skips elsewhere.
#define BTD_REQUIRE_CMP()                                             \
  do {                                                                \
    if (!::btd::testing::HaveTool("cmp")) {                           \
      const char* btdCi = std::getenv("CI");                          \
      if (btdCi && std::string(btdCi) == "true") {                    \
        FAIL() << "cmp is needed in CI";                              \
      }                                                               \
      GTEST_SKIP() << "cmp is not installed; the copy is not judged"; \
    }                                                                 \
  } while (false)

// cmp(1) as the independent judge of a file copy: true when both files have the same bytes.
inline bool CmpSame(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
  return std::system(command.c_str()) == 0;
}

class DriveDialogFixture {
 public:
  // record: a fixture file name under tests/ui/fixtures/drive/ copied to CONFIG/SYSTEM.CFG; empty for
  // none.
  explicit DriveDialogFixture(const std::string& record = "input.CFG") {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    SetDefaultSettingsFolder(testing::SourcePathU16("res/DevDefaultConfig/"));
    previousVolume_ = SetVolumeSpaceSource([](const std::string&, VolumeSpace* space) {
      space->total = 1000;
      space->freeAvailable = 250;
      return true;
    });
    if (!record.empty()) {
      std::filesystem::create_directories(drive_ / "CONFIG");
      std::filesystem::copy_file(DriveFixturePath(record), SystemCfg(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    drive_.WriteFile("CONFIG/DEVICE.SYS",
                     "RK-5200KR for identification\r\nBL:Ver1.0.3\r\nAP:Ver2.1.0\r\n"
                     "BLE:V3.0.0\r\nSN:0012AB\r\n");
    drive_.WriteFile("CONFIG/DeviceName.txt", "Car\r\nBike\r\n");
  }
  ~DriveDialogFixture() {
    SetVolumeSpaceSource(previousVolume_);
    SetDefaultSettingsFolder(std::u16string());
    UiResourceManager::Get().Clear();
  }
  DriveDialogFixture(const DriveDialogFixture&) = delete;
  DriveDialogFixture& operator=(const DriveDialogFixture&) = delete;

  // The drive root with its trailing '/'.
  std::u16string Root() const { return drive_.Wide(""); }
  std::filesystem::path SystemCfg() const { return drive_ / "CONFIG/SYSTEM.CFG"; }
  std::filesystem::path DeviceName() const { return drive_ / "CONFIG/DeviceName.txt"; }
  const ScratchFolder& Drive() const { return drive_; }
  std::vector<uint8_t> Bytes() const { return ReadBytes(SystemCfg()); }
  btd::SystemCfg Record() const { return btd::SystemCfg::FromBytes(Bytes()); }
  // Rewrites the drive's record with a change made through the record's setters.
  void ChangeRecord(const std::function<void(btd::SystemCfg&)>& change) const {
    btd::SystemCfg cfg = Record();
    change(cfg);
    cfg.UpdateChecksum();
    const auto& bytes = cfg.Bytes();
    drive_.WriteFile("CONFIG/SYSTEM.CFG", std::string(bytes.begin(), bytes.end()));
  }

 private:
  TempSettingsRoot settings_;
  ScratchFolder drive_;
  VolumeSpaceSource previousVolume_;
};

}  // namespace btd::testing
