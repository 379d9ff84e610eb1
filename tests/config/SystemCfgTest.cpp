#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "config/DefaultSettings.h"
#include "config/SystemCfg.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestPaths.h"

namespace btd {
namespace {

// Bytes 0..95 holding 0xA0 ^ offset, so that a field written in the wrong place shows.
SystemCfg Patterned() {
  uint8_t bytes[SystemCfg::kSize];
  for (size_t i = 0; i < sizeof bytes; ++i) {
    bytes[i] = static_cast<uint8_t>(0xA0 ^ i);
  }
  return SystemCfg::FromBytes(bytes);
}

uint32_t LittleEndian32(const SystemCfg& cfg, size_t offset) {
  const auto& b = cfg.Bytes();
  return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
}

float FloatAt(const SystemCfg& cfg, size_t offset) {
  uint32_t bits = LittleEndian32(cfg, offset);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Only the bytes of [offset, offset + size) may differ.
void ExpectOnlyChanged(const SystemCfg& before, const SystemCfg& after, size_t offset, size_t size) {
  for (size_t i = 0; i < SystemCfg::kSize; ++i) {
    if (i < offset || i >= offset + size) {
      EXPECT_EQ(before.Bytes()[i], after.Bytes()[i]) << "byte " << i;
    }
  }
}

struct FloatRangeCase {
  const char* field;
  size_t offset;
  bool (SystemCfg::*set)(float);
  float value;
  bool accepted;
};

class FloatSetterRange : public ::testing::TestWithParam<FloatRangeCase> {};

TEST_P(FloatSetterRange, AcceptsOrKeepsTheOldValue) {
  const FloatRangeCase& c = GetParam();
  SystemCfg cfg = Patterned();
  SystemCfg before = cfg;
  EXPECT_EQ(c.accepted, (cfg.*c.set)(c.value)) << c.field << " " << c.value;
  if (c.accepted) {
    EXPECT_EQ(c.value, FloatAt(cfg, c.offset));
  } else {
    EXPECT_EQ(LittleEndian32(before, c.offset), LittleEndian32(cfg, c.offset));
  }
  ExpectOnlyChanged(before, cfg, c.offset, 4);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, FloatSetterRange,
    ::testing::Values(FloatRangeCase{"logStartSpeed", 40, &SystemCfg::SetLogStartSpeed, 0.0f, true},
                      FloatRangeCase{"logStartSpeed", 40, &SystemCfg::SetLogStartSpeed, 12345.5f, true},
                      FloatRangeCase{"logStartSpeed", 40, &SystemCfg::SetLogStartSpeed, -0.1f, false},
                      FloatRangeCase{"logStartSpeed", 40, &SystemCfg::SetLogStartSpeed, kNaN, false},
                      FloatRangeCase{"overSpeedAlarmSpeed", 44, &SystemCfg::SetOverSpeedAlarmSpeed, 999.9f, false},
                      FloatRangeCase{"overSpeedAlarmSpeed", 44, &SystemCfg::SetOverSpeedAlarmSpeed, 999.8f, true},
                      FloatRangeCase{"overSpeedAlarmSpeed", 44, &SystemCfg::SetOverSpeedAlarmSpeed, 0.0f, true},
                      FloatRangeCase{"overSpeedAlarmSpeed", 44, &SystemCfg::SetOverSpeedAlarmSpeed, -0.5f, false},
                      FloatRangeCase{"overSpeedAlarmSpeed", 44, &SystemCfg::SetOverSpeedAlarmSpeed, kNaN, false},
                      FloatRangeCase{"underSpeedAlarmSpeed", 52, &SystemCfg::SetUnderSpeedAlarmSpeed, 999.9f, false},
                      FloatRangeCase{"underSpeedAlarmSpeed", 52, &SystemCfg::SetUnderSpeedAlarmSpeed, 999.8f, true},
                      FloatRangeCase{"underSpeedAlarmSpeed", 52, &SystemCfg::SetUnderSpeedAlarmSpeed, -1.0f, false},
                      FloatRangeCase{"rapidAccelAlarm", 60, &SystemCfg::SetRapidAccelAlarm, 1000.0f, true},
                      FloatRangeCase{"rapidAccelAlarm", 60, &SystemCfg::SetRapidAccelAlarm, 1000.001f, false},
                      FloatRangeCase{"rapidAccelAlarm", 60, &SystemCfg::SetRapidAccelAlarm, -0.001f, false},
                      FloatRangeCase{"rapidDecelAlarm", 68, &SystemCfg::SetRapidDecelAlarm, 1000.0f, true},
                      FloatRangeCase{"rapidDecelAlarm", 68, &SystemCfg::SetRapidDecelAlarm, 1001.0f, false},
                      FloatRangeCase{"rapidDecelAlarm", 68, &SystemCfg::SetRapidDecelAlarm, kNaN, false},
                      FloatRangeCase{"ecoAlarmStartSpeed", 76, &SystemCfg::SetEcoAlarmStartSpeed, 999.9f, false},
                      FloatRangeCase{"ecoAlarmStartSpeed", 76, &SystemCfg::SetEcoAlarmStartSpeed, 999.8f, true},
                      FloatRangeCase{"ecoAlarmStartSpeed", 76, &SystemCfg::SetEcoAlarmStartSpeed, 50.0f, true}));

struct CountRangeCase {
  const char* field;
  size_t offset;
  bool (SystemCfg::*set)(uint32_t);
  uint32_t value;
  bool accepted;
};

class CountSetterRange : public ::testing::TestWithParam<CountRangeCase> {};

TEST_P(CountSetterRange, AcceptsOrKeepsTheOldValue) {
  const CountRangeCase& c = GetParam();
  SystemCfg cfg = Patterned();
  SystemCfg before = cfg;
  EXPECT_EQ(c.accepted, (cfg.*c.set)(c.value)) << c.field << " " << c.value;
  EXPECT_EQ(c.accepted ? c.value : LittleEndian32(before, c.offset), LittleEndian32(cfg, c.offset));
  ExpectOnlyChanged(before, cfg, c.offset, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountSetterRange,
    ::testing::Values(CountRangeCase{"overSpeedAlarmTime", 48, &SystemCfg::SetOverSpeedAlarmTime, 9999, true},
                      CountRangeCase{"overSpeedAlarmTime", 48, &SystemCfg::SetOverSpeedAlarmTime, 10000, false},
                      CountRangeCase{"overSpeedAlarmTime", 48, &SystemCfg::SetOverSpeedAlarmTime, 0, true},
                      CountRangeCase{"underSpeedAlarmTime", 56, &SystemCfg::SetUnderSpeedAlarmTime, 9999, true},
                      CountRangeCase{"underSpeedAlarmTime", 56, &SystemCfg::SetUnderSpeedAlarmTime, 0xFFFFFFFFu, false},
                      CountRangeCase{"rapidAccelTime", 64, &SystemCfg::SetRapidAccelTime, 10, true},
                      CountRangeCase{"rapidAccelTime", 64, &SystemCfg::SetRapidAccelTime, 11, false},
                      CountRangeCase{"rapidDecelTime", 72, &SystemCfg::SetRapidDecelTime, 0, true},
                      CountRangeCase{"rapidDecelTime", 72, &SystemCfg::SetRapidDecelTime, 11, false},
                      CountRangeCase{"sleepDelay", 80, &SystemCfg::SetSleepDelay, 5 * 60, true},
                      CountRangeCase{"sleepDelay", 80, &SystemCfg::SetSleepDelay, 10, true},
                      CountRangeCase{"sleepDelay", 80, &SystemCfg::SetSleepDelay, 9999, true},
                      CountRangeCase{"sleepDelay", 80, &SystemCfg::SetSleepDelay, 9, false},
                      CountRangeCase{"sleepDelay", 80, &SystemCfg::SetSleepDelay, 0, false},
                      CountRangeCase{"sleepDelay", 80, &SystemCfg::SetSleepDelay, 10000, false}));

TEST(SystemCfg, TimeZoneRangeAndSixteenBitStorage) {
  struct {
    int hours;
    bool accepted;
  } cases[] = {{-13, false}, {-12, true}, {0, true}, {14, true}, {15, false}, {-32768, false}, {65536 + 3, false}};
  for (const auto& c : cases) {
    SystemCfg cfg = Patterned();
    ASSERT_TRUE(cfg.SetTimeZone(9));
    SystemCfg before = cfg;
    EXPECT_EQ(c.accepted, cfg.SetTimeZone(c.hours)) << c.hours;
    EXPECT_EQ(c.accepted ? c.hours : 9, cfg.GetTimeZone()) << c.hours;
    ExpectOnlyChanged(before, cfg, 6, 2);
  }
  SystemCfg cfg;
  cfg.SetTimeZone(-12);
  EXPECT_EQ(0xF4, cfg.Bytes()[6]);
  EXPECT_EQ(0xFF, cfg.Bytes()[7]);
}

TEST(SystemCfg, CheckByteVectors) {
  SystemCfg zero;
  EXPECT_EQ(0, zero.ComputeCheckByte());

  uint8_t onlyFirst[SystemCfg::kSize] = {0xFF};
  EXPECT_EQ(0xFF, SystemCfg::FromBytes(onlyFirst).ComputeCheckByte());

  uint8_t some[SystemCfg::kSize] = {};
  some[0] = 0x12;
  some[4] = 0x99;  // the check byte itself never counts
  some[10] = 0x34;
  some[95] = 0x56;
  EXPECT_EQ(0x12 ^ 0x34 ^ 0x56, SystemCfg::FromBytes(some).ComputeCheckByte());

  // 0xA0 ^ i over every offset but 4: 95 copies of 0xA0 (odd, so 0xA0) and the XOR of 0..95 without 4.
  uint8_t indexXor = 0;
  for (int i = 0; i < 96; ++i) {
    if (i != 4) {
      indexXor ^= static_cast<uint8_t>(i);
    }
  }
  EXPECT_EQ(static_cast<uint8_t>(0xA0 ^ indexXor), Patterned().ComputeCheckByte());
}

TEST(SystemCfg, WriteRestoresAHandEditedCheckByte) {
  testing::ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  uint8_t bytes[SystemCfg::kSize] = {};
  bytes[0] = 0x0F;
  bytes[50] = 0xF0;
  bytes[4] = 0x77;  // wrong on purpose
  SystemCfg cfg = SystemCfg::FromBytes(bytes);
  EXPECT_EQ(0x77, cfg.GetCheckByte());  // reading does not verify it
  std::string path = (dir / "SYSTEM.CFG").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  EXPECT_TRUE(cfg.Write(f));
  std::fclose(f);
  std::string written = dir.ReadFile("SYSTEM.CFG");
  ASSERT_EQ(96u, written.size());
  EXPECT_EQ(static_cast<char>(0xFF), written[4]);
  EXPECT_EQ(0x0F, written[0]);
}

TEST(SystemCfg, ReadShortFileLeavesZeroTailAndUnreadableGivesNull) {
  testing::ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  dir.WriteFile("short.cfg", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10));
  std::FILE* f = std::fopen((dir / "short.cfg").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::unique_ptr<SystemCfg> cfg = SystemCfg::Read(f);
  std::fclose(f);
  ASSERT_NE(nullptr, cfg);
  for (size_t i = 0; i < SystemCfg::kSize; ++i) {
    EXPECT_EQ(i < 10 ? i + 1 : 0u, cfg->Bytes()[i]) << i;
  }
  // A folder opens as a stream on Linux but gives a read error.
  dir.MakeDir("folder");
  f = std::fopen((dir / "folder").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(nullptr, SystemCfg::Read(f));
  std::fclose(f);
}

TEST(SystemCfg, OutputBitsTakeOnlyOneAndKeepTheOthers) {
  SystemCfg cfg = Patterned();  // byte 28 = 0xBC, byte 29 = 0xBD
  uint8_t nmea = cfg.Bytes()[28], mouse = cfg.Bytes()[29];
  cfg.SetGMouseOutput(GMouseOutputBit::SEN, 2);  // only 1 sets
  EXPECT_EQ(0, cfg.GetGMouseOutput(GMouseOutputBit::SEN));
  EXPECT_EQ(mouse & 0x7F, cfg.Bytes()[29]);
  cfg.SetGMouseOutput(GMouseOutputBit::GSV, 1);
  EXPECT_EQ(1, cfg.GetGMouseOutput(GMouseOutputBit::GSV));
  EXPECT_EQ((mouse & 0x7F) | 0x02, cfg.Bytes()[29]);

  for (NmeaOutputBit bit : {NmeaOutputBit::RMC, NmeaOutputBit::GSV, NmeaOutputBit::GSA, NmeaOutputBit::GGA,
                            NmeaOutputBit::VTG, NmeaOutputBit::GLL}) {
    cfg.SetNmeaOutput(bit, 0);
  }
  EXPECT_EQ(nmea & 0xC0, cfg.Bytes()[28]);  // bits 6 and 7 untouched
  cfg.SetNmeaOutput(NmeaOutputBit::GLL, 1);
  cfg.SetNmeaOutput(NmeaOutputBit::RMC, -1);
  EXPECT_EQ((nmea & 0xC0) | 0x20, cfg.Bytes()[28]);
  EXPECT_EQ(1, cfg.GetNmeaOutput(NmeaOutputBit::GLL));
  EXPECT_EQ(0, cfg.GetNmeaOutput(NmeaOutputBit::RMC));
}

TEST(SystemCfg, DgpsGSensorAndThresholdG) {
  SystemCfg cfg;
  cfg.SetDgps(true);
  EXPECT_EQ(2, cfg.Bytes()[30]);
  EXPECT_TRUE(cfg.GetDgps());
  cfg.SetDgps(false);
  EXPECT_EQ(0, cfg.Bytes()[30]);

  cfg.SetGSensor(1);
  cfg.SetGSensorKeepLog(false);
  EXPECT_EQ(1, cfg.Bytes()[31]);
  EXPECT_TRUE(cfg.GetGSensor());
  EXPECT_FALSE(cfg.GetGSensorKeepLog());
  cfg.SetGSensorKeepLog(true);
  EXPECT_EQ(0x45, cfg.Bytes()[31]);
  EXPECT_TRUE(cfg.GetGSensor());
  EXPECT_TRUE(cfg.GetGSensorKeepLog());

  EXPECT_TRUE(cfg.SetThresholdG(1.5f));
  EXPECT_EQ(384u, cfg.GetThresholdGRaw());
  EXPECT_EQ(1.5f, cfg.GetThresholdG());
  EXPECT_TRUE(cfg.SetThresholdG(0.004f));
  EXPECT_EQ(1u, cfg.GetThresholdGRaw());
  EXPECT_EQ(1.0f / 256.0f, cfg.GetThresholdG());
  // Values without an unsigned form are refused and keep the old one.
  for (float bad : {-1.0f, kNaN, std::numeric_limits<float>::infinity(), 1.0e10f}) {
    EXPECT_FALSE(cfg.SetThresholdG(bad)) << bad;
    EXPECT_EQ(1u, cfg.GetThresholdGRaw());
  }
}

TEST(SystemCfg, FlagBytesReadAnyNonZeroAsOn) {
  struct Flag {
    size_t offset;
    bool (SystemCfg::*get)() const;
    void (SystemCfg::*set)(uint8_t);
  } flags[] = {{32, &SystemCfg::GetPowerSaving, &SystemCfg::SetPowerSaving},
               {33, &SystemCfg::GetGMouseEnable, &SystemCfg::SetGMouseEnable},
               {34, &SystemCfg::GetBluetooth, &SystemCfg::SetBluetooth},
               {35, &SystemCfg::GetBuzzer, &SystemCfg::SetBuzzer},
               {36, &SystemCfg::GetSleepMode, &SystemCfg::SetSleepMode},
               {37, &SystemCfg::GetEcoAlarm, &SystemCfg::SetEcoAlarm},
               {38, &SystemCfg::GetGpsStatus, &SystemCfg::SetGpsStatus},
               {39, &SystemCfg::GetLogEnable, &SystemCfg::SetLogEnable}};
  for (const Flag& f : flags) {
    SystemCfg cfg = Patterned();
    SystemCfg before = cfg;
    EXPECT_TRUE((cfg.*f.get)()) << f.offset;  // 0xA0 ^ offset is never 0
    (cfg.*f.set)(0);
    EXPECT_FALSE((cfg.*f.get)()) << f.offset;
    (cfg.*f.set)(7);
    EXPECT_EQ(7, cfg.Bytes()[f.offset]);
    EXPECT_TRUE((cfg.*f.get)());
    ExpectOnlyChanged(before, cfg, f.offset, 1);
  }
}

TEST(SystemCfg, FactoryValuesPerModelKeepEveryOtherByte) {
  struct {
    FactoryResetModel model;
    int32_t logTime, gps, bt;
  } models[] = {{FactoryResetModel::RK5200KR, 1, 1, 1},
                {FactoryResetModel::RK5200MV, 10, 10, 10},
                {FactoryResetModel::RK640KR, 0, 1, 1}};
  for (const auto& m : models) {
    SystemCfg cfg = Patterned();
    SystemCfg before = cfg;
    ApplyFactoryValues(cfg, m.model);
    EXPECT_EQ(m.logTime, cfg.GetLogTimeInterval());
    EXPECT_EQ(m.gps, cfg.GetGpsInterval());
    EXPECT_EQ(m.bt, cfg.GetBtInterval());
    EXPECT_EQ(0, cfg.GetLogOverSpeed());
    EXPECT_EQ(0, cfg.GetLogDistance());
    // Bits 7, 3, 2, 1, 0 set, 5 and 4 clear, 6 as it was.
    EXPECT_EQ(0x8F | (before.Bytes()[29] & 0x40), cfg.Bytes()[29]);
    EXPECT_EQ(1, cfg.Bytes()[31]);
    EXPECT_EQ(0, cfg.Bytes()[32]);
    EXPECT_EQ(1, cfg.Bytes()[34]);
    EXPECT_EQ(1, cfg.Bytes()[35]);
    EXPECT_EQ(0, cfg.GetTimeZone());
    EXPECT_EQ(600u, cfg.GetSleepDelay());
    const size_t owned[] = {6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                            22, 23, 24, 25, 26, 27, 29, 31, 32, 34, 35, 80, 81, 82, 83};
    for (size_t i = 0; i < SystemCfg::kSize; ++i) {
      if (std::find(std::begin(owned), std::end(owned), i) == std::end(owned)) {
        EXPECT_EQ(before.Bytes()[i], cfg.Bytes()[i]) << "byte " << i;
      }
    }
  }
}

TEST(DefaultSettings, ShippedFilesAreTheRecordsWithAValidCheckByte) {
  struct {
    const char* file;
    SystemCfg record;
  } files[] = {{"5200KR-Default.CFG", MakeDefault5200KRRecord()}, {"5300C-Default.CFG", MakeDefault5300CRecord()}};
  for (const auto& f : files) {
    std::string path = testing::SourcePath("res/DevDefaultConfig/") + f.file;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file) << path << " (remake it with btd-make-default-configs)";
    std::string bytes(200, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    ASSERT_EQ(96u, bytes.size()) << f.file;
    EXPECT_EQ(0, std::memcmp(bytes.data(), f.record.Bytes().data(), 96))
        << f.file << " differs from its record: remake it with btd-make-default-configs";
    SystemCfg read = SystemCfg::FromBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(read.ComputeCheckByte(), read.GetCheckByte()) << f.file;
  }
  SystemCfg kr = MakeDefault5200KRRecord();
  EXPECT_EQ(1, kr.GetGpsInterval());
  EXPECT_EQ(600u, kr.GetSleepDelay());
  SystemCfg c = MakeDefault5300CRecord();
  EXPECT_TRUE(c.GetEcoAlarm());
  EXPECT_EQ(120.0f, c.GetOverSpeedAlarmSpeed());
  EXPECT_EQ(1u, c.GetUnderSpeedAlarmTime());
}

}  // namespace
}  // namespace btd
