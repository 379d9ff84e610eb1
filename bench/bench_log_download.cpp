// A log download against the emulated logger pacing its replies to the line rate: 2 MiB at 115200
// (the link's own rate) and at 921600 (the PY-290's fast rate). The limit is what the line carries
// of the hex chunk sentences: 10 bits a byte, each flash byte as two hex digits plus the sentence
// frame of every 2048-byte chunk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../tests/fakes/EmulatedLogger.h"
#include "../tests/fakes/EmulatorComPort.h"
#include "../tests/fakes/LoggerEmulator.h"
#include "../tests/fakes/MtkDumpBuilder.h"
#include "../tests/fakes/TempSettingsRoot.h"
#include "device/link/LoggerSession.h"
#include "device/port/ComPortMap.h"
#include "device/records/DeviceInfo.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/DumpSink.h"
#include "platform/SysfsTtyList.h"

namespace {

// Line bytes of one 2048-byte chunk: "$PMTK182,8,XXXXXXXX," + 4096 digits + "*HH\r\n".
constexpr double kChunkLineBytes = 20 + 4096 + 5;

void BM_DownloadPaced(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const uint32_t bytes = static_cast<uint32_t>(state.range(1));
  btd::TempSettingsRoot settings;
  btd::testing::LoggerEmulator emu;
  btd::testing::EmulatorComPort comPort(emu.SlavePath());
  const int family = fast ? 3 : 5;
  const std::string name = fast ? "PY-290" : "BNV5200";
  btd::testing::EmulatedLogger logger(emu, family, name);
  logger.Edit([&](btd::testing::EmulatedLoggerState& s) { s.firmware = fast ? "PY-290_1.0" : "B-core_1.0"; });
  // Full sectors of records up to the write position, and the logger announces them all; the sector
  // after the write position is erased: no wrap.
  btd::fakes::MtkDumpBuilder b;
  uint32_t records = 0;
  for (uint32_t s = 0; s + 0x10000 < bytes; s += 0x10000) {
    b.BeginSector(0x0002003F);
    while (b.AddPoint(btd::fakes::SamplePoint(static_cast<int>(records), 6))) {
      ++records;
    }
  }
  std::vector<uint8_t> image = b.Bytes();
  image.resize(bytes, 0xFF);
  logger.LoadFlash(image, bytes - 0x10000, records);
  logger.PaceToLineRate(true);
  const int baud = fast ? 921600 : 115200;
  double seconds = 0;
  double read = 0;  // flash bytes
  for (auto _ : state) {
    std::unique_ptr<btd::CSerialPort> port = btd::testing::EmulatorComPort::Open();
    btd::LoggerSession session(family, 7, 115200);
    if (session.Attach(std::move(port), btd::MatchDeviceModelName(family, name)) != 0) {
      state.SkipWithError("no port");
      return;
    }
    btd::MemoryDumpSink sink;
    btd::DeviceInfo info;
    btd::DeviceProgress progress;
    btd::NarrowString deviceName;
    const auto start = std::chrono::steady_clock::now();
    const int result = session.DownloadLog(sink, info, progress, &deviceName);
    // Of an erased sector after the write position only the start is looked at.
    const uint32_t whole = session.FlashSize() > bytes ? bytes - 0x10000 : bytes;
    if (result != 0 || sink.Length() != whole) {
      state.SkipWithError("download failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    read += whole;
    // The next round starts at the link's rate again.
    logger.PaceToLineRate(true);
  }
  const double limit = baud / 10.0 / (kChunkLineBytes / 2048.0);  // flash bytes per second
  const double rate = static_cast<double>(read) / seconds;
  state.counters["flash_bytes_per_s"] = rate;
  state.counters["limit_bytes_per_s"] = limit;
  state.counters["ratio_to_limit"] = rate / limit;
}

BENCHMARK(BM_DownloadPaced)
    ->Args({0, 2 << 20})
    ->Args({1, 2 << 20})
    ->Args({0, 256 << 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
