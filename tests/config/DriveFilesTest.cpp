/*
 * Runs the code that handles a logger drive's files against scratch folders that stand in for the
 * drive, and checks the bytes left on disk as well as the returned states. The settings tests
 * share one path: a DriveSystemCfg is given a drive root, its 96-byte record is loaded and edited
 * in memory, and Save writes it back whole, or refuses, depending on what the load found. Device
 * name, memory use and default restore are free functions that take the drive path on each call.
 * The volume source and the default settings folder are process-wide, so the guard classes
 * InjectedVolume and DefaultFolder set them and undo that at scope exit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/NativePath.h"
#include "config/DriveFiles.h"
#include "fakes/ExternalTool.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "platform/VolumeSpace.h"

namespace btd {
namespace {

using testing::ScratchFolder;

// Builds the expected file bytes by hand, low byte first, so the comparison does not depend on the
// machine's byte order: U+4E2D becomes 2D 4E. No byte order mark is added; callers prepend FF FE
// themselves.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Ends each name with a space, so one file gives "System.cfg " and an empty folder gives "".
// Directory iteration has no fixed order, so compare the result only for folders expected to hold
// at most one entry.
std::string FileNames(const std::filesystem::path& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names += entry.path().filename().string() + " ";
  }
  return names;
}

// Every byte distinct from its neighbours, so that a shifted or dropped byte shows.
std::string PatternBytes() {
  // The values start 5A, 5D, 54. Since 7 is odd, i * 7 does not repeat within 256 steps even after
  // the cast keeps only the low byte, so all 96 bytes differ.
  std::string bytes(96, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(0x5A ^ (i * 7));
  }
  return bytes;
}

// Loads a patterned record, calls the setters, saves, and then looks at the bytes and bits that
// must survive: 0 to 3, 5, the top two bits of 28 and bit 0x40 of 29. Byte 4 is left out of that
// list because it holds the check byte, which changes with the rest.
TEST(DriveSystemCfg, RoundTripKeepsEveryByteNoSetterOwns) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  std::string original = PatternBytes();
  drive.WriteFile("Config/System.cfg", original);  // another spelling than CONFIG\SYSTEM.CFG

  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());
  ASSERT_EQ(DriveSystemCfg::LoadState::kLoaded, cfg.State());
  SystemCfg& r = cfg.Record();
  // Loading must not normalise anything: the record equals the file byte for byte, check byte
  // included, before the first setter runs.
  EXPECT_EQ(0, std::memcmp(original.data(), r.Bytes().data(), 96));
  // Every setter a dialog reaches.
  r.SetTimeZone(3);
  r.SetGpsInterval(2);
  r.SetBtInterval(2);
  r.SetLogTimeInterval(2);
  r.SetLogOverSpeed(150);
  r.SetLogDistance(55);
  // Six outputs share byte 28, which leaves its top two bits without a setter; the seven GMouse
  // outputs below share byte 29 and leave only 0x40. Setting the first group to 1 and clearing the
  // second tries both directions of the bit masking.
  for (NmeaOutputBit b : {NmeaOutputBit::RMC, NmeaOutputBit::GSV, NmeaOutputBit::GSA, NmeaOutputBit::GGA,
                          NmeaOutputBit::VTG, NmeaOutputBit::GLL}) {
    r.SetNmeaOutput(b, 1);
  }
  for (GMouseOutputBit b : {GMouseOutputBit::RMC, GMouseOutputBit::GSV, GMouseOutputBit::GSA, GMouseOutputBit::GGA,
                            GMouseOutputBit::VTG, GMouseOutputBit::GLL, GMouseOutputBit::SEN}) {
    r.SetGMouseOutput(b, 0);
  }
  r.SetDgps(true);
  r.SetGSensorKeepLog(true);
  // The braced list only compiles while these setters all have the same signature, since one
  // member pointer type is deduced for the loop.
  for (auto set :
       {&SystemCfg::SetPowerSaving, &SystemCfg::SetGMouseEnable, &SystemCfg::SetBluetooth, &SystemCfg::SetBuzzer,
        &SystemCfg::SetSleepMode, &SystemCfg::SetEcoAlarm, &SystemCfg::SetGpsStatus, &SystemCfg::SetLogEnable}) {
    (r.*set)(1);
  }
  // These setters return whether they took the value, so a refused one ends the test here instead
  // of showing up later as a puzzling byte difference.
  ASSERT_TRUE(r.SetLogStartSpeed(3.5f));
  ASSERT_TRUE(r.SetOverSpeedAlarmSpeed(120.5f));
  ASSERT_TRUE(r.SetOverSpeedAlarmTime(30));
  ASSERT_TRUE(r.SetUnderSpeedAlarmSpeed(20.0f));
  ASSERT_TRUE(r.SetUnderSpeedAlarmTime(40));
  ASSERT_TRUE(r.SetRapidAccelAlarm(15.0f));
  ASSERT_TRUE(r.SetRapidAccelTime(2));
  ASSERT_TRUE(r.SetRapidDecelAlarm(16.0f));
  ASSERT_TRUE(r.SetRapidDecelTime(3));
  ASSERT_TRUE(r.SetEcoAlarmStartSpeed(10.0f));
  ASSERT_TRUE(r.SetSleepDelay(600));
  r.SetThresholdDistance(1000);
  r.SetThresholdSpeed(80);
  r.SetThresholdG(2.0f);
  ASSERT_EQ(DriveSystemCfg::SaveResult::kWritten, cfg.Save());

  std::string written = drive.ReadFile("Config/System.cfg");
  ASSERT_EQ(96u, written.size());
  EXPECT_EQ("System.cfg ", FileNames(drive / "Config"));  // replaced in place, no temporary left
  for (int i : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(original[i], written[i]) << "byte " << i;
  }
  EXPECT_EQ(original[28] & 0xC0, written[28] & 0xC0);
  EXPECT_EQ(original[29] & 0x40, written[29] & 0x40);
  // Recomputes the check byte independently: the XOR of the 95 other bytes. Byte 4 has to be
  // skipped, because including a correct check byte would make the result 0.
  uint8_t check = 0;
  for (int i = 0; i < 96; ++i) {
    if (i != 4) {
      check ^= static_cast<uint8_t>(written[i]);
    }
  }
  EXPECT_EQ(check, static_cast<uint8_t>(written[4]));

  // A second object starts from the disk alone, so this proves the values were written and not
  // just held in the first object's memory.
  DriveSystemCfg again;
  again.SetDriveAndLoadConfig(drive.Wide());
  EXPECT_EQ(0, std::memcmp(written.data(), again.Record().Bytes().data(), 96));
  EXPECT_EQ(120.5f, again.Record().GetOverSpeedAlarmSpeed());
}

// Reads a written record with Python's struct module, an independent decoder of the little-endian layout.
TEST(DriveSystemCfg, PythonStructReadsTheWrittenFile) {
  // A machine without Python may skip this test, but in CI a skip would hide that the layout is no
  // longer checked, so there it fails.
  if (!testing::HaveTool("python3")) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") {
      FAIL() << "python3 is needed in CI";
    }
    GTEST_SKIP() << "python3 is not installed";
  }
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  // Written for its side effect: it creates the CONFIG folder, which Save needs and does not
  // create, while leaving the settings file itself missing.
  drive.WriteFile("CONFIG/DEVICE.SYS", "BL:Ver1.0.0\r\n");
  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());
  ASSERT_EQ(DriveSystemCfg::LoadState::kMissing, cfg.State());
  SystemCfg& r = cfg.Record();
  r.SetTimeZone(-5);
  r.SetGpsInterval(10);
  r.SetBtInterval(2);
  r.SetLogTimeInterval(50);
  r.SetLogOverSpeed(-1);
  r.SetLogDistance(1234567);
  r.SetNmeaOutput(NmeaOutputBit::GLL, 1);
  r.SetNmeaOutput(NmeaOutputBit::RMC, 1);
  r.SetGMouseOutput(GMouseOutputBit::SEN, 1);
  r.SetDgps(true);
  r.SetGSensorKeepLog(true);
  r.SetBluetooth(1);
  r.SetLogEnable(1);
  r.SetLogStartSpeed(2.5f);
  r.SetOverSpeedAlarmSpeed(999.8f);
  r.SetOverSpeedAlarmTime(9999);
  r.SetUnderSpeedAlarmSpeed(0.25f);
  r.SetUnderSpeedAlarmTime(7);
  r.SetRapidAccelAlarm(1000.0f);
  r.SetRapidAccelTime(10);
  r.SetRapidDecelAlarm(12.75f);
  r.SetRapidDecelTime(1);
  r.SetEcoAlarmStartSpeed(30.5f);
  r.SetSleepDelay(300);
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so it reads back correctly only
  // if the field is unsigned. The -5 and -1 above do the same for the signed fields.
  r.SetThresholdDistance(4000000000u);
  r.SetThresholdSpeed(90);
  r.SetThresholdG(1.5f);
  ASSERT_EQ(DriveSystemCfg::SaveResult::kWritten, cfg.Save());

  std::string file = (drive / "CONFIG/SYSTEM.CFG").string();
  // The format adds up to 96 bytes without padding, because '<' turns alignment off. The first
  // four bytes are unpacked but not printed (v[1:]), and the check byte computed by the script is
  // appended last, so it appears at both ends of the line.
  std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert len(d)==96, len(d)\n"
      "v=struct.unpack('<4sBBhiiiiiBBBB8BffIfIfIfIfIIII',d)\n"
      "c=0\n"
      "for i,b in enumerate(d):\n"
      "  c^=b if i!=4 else 0\n"
      "print(' '.join(repr(x) for x in v[1:]), c)\n";
  drive.WriteFile("check.py", script);
  int status = 0;
  std::string out = testing::RunCapture("python3 '" + (drive / "check.py").string() + "' '" + file + "'", &status);
  ASSERT_EQ(0, status) << out;
  // checkByte spare timeZone gps bt logTime logOverSpeed logDistance nmea gMouse dgps gSensor flags*8
  // logStart overSpeed overTime underSpeed underTime accel accelTime decel decelTime eco sleep thresholds*3
  uint8_t check = cfg.Record().GetCheckByte();
  // Fields follow file order, not the order of the setter calls. Floats print as the double
  // nearest to what a 32-bit float holds, hence 999.8 becomes 999.7999877929688, while 2.5 is
  // exact. The threshold of 1.5 is stored as the integer 384, which is 1.5 * 256.
  std::string expected = std::to_string(check) +
                         " 0 -5 10 2 50 -1 1234567 33 128 2 69 0 0 1 0 0 0 0 1 2.5 999.7999877929688 9999 0.25 7 "
                         "1000.0 10 12.75 1 30.5 300 4000000000 90 384 " +
                         std::to_string(check) + "\n";
  EXPECT_EQ(expected, out);
}

TEST(DriveSystemCfg, MissingFileIsCreatedOnSave) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.MakeDir("config");
  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());
  EXPECT_EQ(DriveSystemCfg::LoadState::kMissing, cfg.State());
  // A missing file leaves an all-zero record, whose XOR is 0.
  EXPECT_EQ(0, cfg.Record().ComputeCheckByte());
  cfg.Record().SetSleepDelay(600);
  EXPECT_EQ(DriveSystemCfg::SaveResult::kWritten, cfg.Save());
  EXPECT_EQ(DriveSystemCfg::LoadState::kLoaded, cfg.State());
  std::string written = drive.ReadFile("config/SYSTEM.CFG");  // the folder's spelling, the file's own
  ASSERT_EQ(96u, written.size());
  // The sleep delay sits at offset 80, little-endian: 600 is 0x0258, so 58 comes first and 02
  // second.
  EXPECT_EQ(0x58, static_cast<uint8_t>(written[80]));
  EXPECT_EQ(0x02, written[81]);
}

// SetDriveRoot records the path without loading. Save must then refuse, otherwise the zeroed
// record in memory would overwrite settings that were not read.
TEST(DriveSystemCfg, RootOnlyNeverReadsNorWritesTheRecord) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.WriteFile("CONFIG/SYSTEM.CFG", std::string(96, '\x11'));
  DriveSystemCfg cfg;
  cfg.SetDriveRoot(drive.Wide());
  EXPECT_EQ(drive.Wide(), cfg.DriveRoot());
  EXPECT_EQ(DriveSystemCfg::LoadState::kNotLoaded, cfg.State());
  EXPECT_EQ(0, cfg.Record().Bytes()[0]);
  EXPECT_EQ(DriveSystemCfg::SaveResult::kRefused, cfg.Save());
  EXPECT_EQ(std::string(96, '\x11'), drive.ReadFile("CONFIG/SYSTEM.CFG"));
}

// A file shorter than the record still counts as loaded, with zeros for the rest. The check byte
// covers only the three given bytes: 0x11 ^ 0x22 is 0x33, and XOR with 0x33 gives 0.
TEST(DriveSystemCfg, ShortFileGrowsToTheWholeRecord) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.WriteFile("CONFIG/SYSTEM.CFG", std::string("\x11\x22\x33", 3));
  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());
  EXPECT_EQ(DriveSystemCfg::LoadState::kLoaded, cfg.State());
  EXPECT_EQ(DriveSystemCfg::SaveResult::kWritten, cfg.Save());
  std::string written = drive.ReadFile("CONFIG/SYSTEM.CFG");
  ASSERT_EQ(96u, written.size());
  EXPECT_EQ(std::string("\x11\x22\x33\x00", 4), written.substr(0, 4));
  EXPECT_EQ(0x11 ^ 0x22 ^ 0x33, static_cast<uint8_t>(written[4]));
}

// Separates a file that is absent, which Save may create, from one that is there but cannot be
// read, where saving would destroy unknown content. The second case is kRefused, meaning no write
// was attempted, as opposed to kFailed.
TEST(DriveSystemCfg, UnreadableFileIsNeverReplacedByZeros) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  // A settings "file" that opens but cannot be read.
  drive.MakeDir("CONFIG/SYSTEM.CFG");
  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());
  EXPECT_EQ(DriveSystemCfg::LoadState::kUnreadable, cfg.State());
  EXPECT_EQ(DriveSystemCfg::SaveResult::kRefused, cfg.Save());
  EXPECT_TRUE(std::filesystem::is_directory(drive / "CONFIG/SYSTEM.CFG"));

  DriveSystemCfg never;
  EXPECT_EQ(DriveSystemCfg::SaveResult::kRefused, never.Save());  // no drive given
}

TEST(DriveSystemCfg, FailedWriteIsReportedAndLeavesNothing) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());  // no CONFIG folder at all
  EXPECT_EQ(DriveSystemCfg::LoadState::kMissing, cfg.State());
  EXPECT_EQ(DriveSystemCfg::SaveResult::kFailed, cfg.Save());
  // An empty root shows that Save neither created the CONFIG folder nor left a temporary file
  // behind.
  EXPECT_EQ("", FileNames(drive.path()));

  drive.WriteFile("CONFIG", "a file where the folder should be");
  cfg.SetDriveAndLoadConfig(drive.Wide());
  EXPECT_EQ(DriveSystemCfg::LoadState::kMissing, cfg.State());
  EXPECT_EQ(DriveSystemCfg::SaveResult::kFailed, cfg.Save());
  EXPECT_EQ("a file where the folder should be", drive.ReadFile("CONFIG"));
}

// Follows one name file through reading, an unchanged write and a real one. The closing line break
// does not count as an empty last line, so "Car\r\nBike\r\n" gives "Bike". The unchanged case
// leaves both lines in place, while a real write replaces the whole file with a single UTF-16
// name.
TEST(DeviceName, LastLineIsTheNameAndUnchangedLeavesTheFile) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  EXPECT_EQ(u"", ReadDeviceName(drive.Wide()));  // no file
  drive.WriteFile("CONFIG/DEVICENAME.TXT", "Car\r\nBike\r\n");
  std::u16string name = ReadDeviceName(drive.Wide());
  EXPECT_EQ(u"Bike", name);
  EXPECT_EQ(DeviceNameWrite::kUnchanged, WriteDeviceNameIfChanged(drive.Wide(), name, u"Bike"));
  EXPECT_EQ("Car\r\nBike\r\n", drive.ReadFile("CONFIG/DEVICENAME.TXT"));
  // Case matters in the comparison.
  EXPECT_EQ(DeviceNameWrite::kWritten, WriteDeviceNameIfChanged(drive.Wide(), name, u"bike \u00E9\u4E2D"));
  EXPECT_EQ("\xFF\xFE" + Utf16Le(u"bike \u00E9\u4E2D"), drive.ReadFile("CONFIG/DEVICENAME.TXT"));
  EXPECT_EQ("DEVICENAME.TXT ", FileNames(drive / "CONFIG"));
  EXPECT_EQ(u"bike \u00E9\u4E2D", ReadDeviceName(drive.Wide()));

  drive.WriteFile("CONFIG/DEVICENAME.TXT", "");
  EXPECT_EQ(u"", ReadDeviceName(drive.Wide()));
}

TEST(DeviceName, EmptyNameWritesOnlyTheMarkAndAFailureIsReported) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.MakeDir("CONFIG");
  EXPECT_EQ(DeviceNameWrite::kWritten, WriteDeviceNameIfChanged(drive.Wide(), u"Car", u""));
  // With no file present, the new one gets the program's own spelling; the test above shows that
  // an existing DEVICENAME.TXT keeps its spelling.
  EXPECT_EQ("\xFF\xFE", drive.ReadFile("CONFIG/DeviceName.txt"));

  ScratchFolder bare;
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(DeviceNameWrite::kFailed, WriteDeviceNameIfChanged(bare.Wide(), u"", u"Car"));
}

// Replaces the process-wide volume source for one scope. The lambda holds this object's address
// and writes to asked, so the object must stay where it is and outlive the queries made through
// it. The destructor puts the earlier source back, even when an assertion leaves the test early.
class InjectedVolume {
 public:
  InjectedVolume(bool ok, uint64_t total, uint64_t freeAvailable) {
    previous_ = SetVolumeSpaceSource([=, this](const std::string& path, VolumeSpace* space) {
      asked = path;
      space->total = total;
      space->freeAvailable = freeAvailable;
      return ok;
    });
  }
  ~InjectedVolume() { SetVolumeSpaceSource(previous_); }
  std::string asked;

 private:
  VolumeSpaceSource previous_;
};

TEST(MemoryUse, PercentTextAndBarFromTheVolumeSize) {
  struct {
    bool ok;
    uint64_t total, freeAvailable;
    bool known;
    // Tenths of a percent, 0 to 1000. With 1 of 64 GiB free, 63/64 is 98.4375 %, which gives 984
    // here and 98 in the text.
    int bar;
    // Null where the use is unknown, since there is then no percentage to format. The %3.0f pads
    // to three characters, which explains the extra space before 75 and the two before 0.
    const char16_t* text;
  } cases[] = {
      {true, 1000, 250, true, 750, u"Used Memory:    75 %"},
      {true, 1000, 1000, true, 0, u"Used Memory:     0 %"},
      {true, 1000, 0, true, 1000, u"Used Memory:   100 %"},
      {true, 3, 2, true, 333, u"Used Memory:    33 %"},
      {true, 64ull << 30, 1ull << 30, true, 984, u"Used Memory:    98 %"},
      {true, 1000, 2000, true, 0, u"Used Memory:     0 %"},  // more free than total: nothing used
      {true, 0, 0, false, 0, nullptr},
      {false, 1000, 250, false, 0, nullptr},
  };
  for (const auto& c : cases) {
    InjectedVolume volume(c.ok, c.total, c.freeAvailable);
    MemoryUse use = QueryMemoryUse(u"/media/logger/");
    EXPECT_EQ("/media/logger/", volume.asked);
    EXPECT_EQ(c.known, use.known) << c.total << " " << c.freeAvailable;
    EXPECT_EQ(c.bar, use.barPosition) << c.total << " " << c.freeAvailable;
    if (c.text) {
      EXPECT_EQ(c.text, FormatMemoryUse(u"Used Memory:   %3.0f %%", use.usedPercent));
    }
  }
  EXPECT_EQ(u" 75 % Memory Used", FormatMemoryUse(u"%3.0f %% Memory Used", 75.0));
}

// Runs against the default source, which is in place again because each InjectedVolume restores
// what it replaced. Only the range is checked, as the disk's real use varies.
TEST(MemoryUse, RealVolumeWithoutInjection) {
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  MemoryUse use = QueryMemoryUse(drive.Wide());
  EXPECT_TRUE(use.known);
  EXPECT_GE(use.barPosition, 0);
  EXPECT_LE(use.barPosition, 1000);
  EXPECT_FALSE(QueryMemoryUse(u"/no/such/drive/").known);
}

// Sets the process-wide default folder for one scope. The destructor sets it to an empty string
// and does not bring back an earlier folder, so these objects must not be nested.
class DefaultFolder {
 public:
  explicit DefaultFolder(std::u16string folder) { SetDefaultSettingsFolder(std::move(folder)); }
  ~DefaultFolder() { SetDefaultSettingsFolder(u""); }
};

TEST(RestoreDefaults, CopiesTheDefaultFileOverTheSettings) {
  ScratchFolder drive, program;
  ASSERT_TRUE(drive.ok() && program.ok());
  std::string defaults = PatternBytes();
  program.WriteFile("5300C-Default.CFG", defaults);
  drive.WriteFile("config/system.cfg", std::string(96, '\x01'));
  DefaultFolder folder(program.Wide());
  EXPECT_EQ(program.Wide("5300C-Default.CFG"), DefaultSettingsFilePath(kDefaultConfig5300C));

  DriveSystemCfg cfg;
  cfg.SetDriveAndLoadConfig(drive.Wide());
  EXPECT_TRUE(RestoreDefaultSettingsFile(drive.Wide(), kDefaultConfig5300C));
  EXPECT_EQ(defaults, drive.ReadFile("config/system.cfg"));
  EXPECT_EQ("system.cfg ", FileNames(drive / "config"));
  // The restore changes the file without going through cfg, which still holds the old 0x01 bytes
  // until it reloads.
  cfg.Reload();
  EXPECT_EQ(0, std::memcmp(defaults.data(), cfg.Record().Bytes().data(), 96));

  // A missing default file leaves the drive's file as it was.
  EXPECT_EQ(u"", DefaultSettingsFilePath(kDefaultConfig5200KR));
  // With a folder set, a name not found there fails and does not fall back to the program's own
  // copy; the next test shows that copy being used when no folder is set.
  EXPECT_FALSE(RestoreDefaultSettingsFile(drive.Wide(), kDefaultConfig5200KR));
  EXPECT_EQ(defaults, drive.ReadFile("config/system.cfg"));
}

TEST(RestoreDefaults, WithoutAFileTheProgramsOwnCopyIsTheShippedFile) {
  // No folder set, and none beside the test program holds the files: the program's own copies.
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.MakeDir("CONFIG");
  for (const char16_t* name : {kDefaultConfig5200KR, kDefaultConfig5300C}) {
    ASSERT_EQ(u"", DefaultSettingsFilePath(name));
    // Refilled on each round, so a restore that wrote nothing could not pass on the bytes of the
    // round before.
    drive.WriteFile("CONFIG/SYSTEM.CFG", std::string(96, '\x01'));
    // Comparing with the file in the source tree catches a built-in copy that was not updated
    // along with it.
    std::ifstream shipped(testing::SourcePath("res/DevDefaultConfig/") + NativePath(name), std::ios::binary);
    ASSERT_TRUE(shipped.good());
    const std::string expected((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(RestoreDefaultSettingsFile(drive.Wide(), name));
    EXPECT_EQ(expected, drive.ReadFile("CONFIG/SYSTEM.CFG"));
  }
  std::string bytes;
  EXPECT_FALSE(BuiltInDefaultSettings(u"Other-Default.CFG", &bytes));
}

TEST(RestoreDefaults, ShippedDefaultFilesAreFoundInTheResourceFolder) {
  DefaultFolder folder(testing::SourcePathU16("res/DevDefaultConfig"));
  ScratchFolder drive;
  ASSERT_TRUE(drive.ok());
  drive.MakeDir("CONFIG");
  for (const char16_t* name : {kDefaultConfig5200KR, kDefaultConfig5300C}) {
    ASSERT_FALSE(DefaultSettingsFilePath(name).empty());
    EXPECT_TRUE(RestoreDefaultSettingsFile(drive.Wide(), name));
    EXPECT_EQ(96u, drive.ReadFile("CONFIG/SYSTEM.CFG").size());
  }
}

}  // namespace
}  // namespace btd
