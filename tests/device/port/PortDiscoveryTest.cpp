/*
 * Checks how serial ports found in a fake sysfs and /dev tree, together with extra entries from
 * the settings and the environment, receive COM numbers and Windows-style names. Listing the ports
 * also stores each device's number in the temporary settings, so an earlier listing in a test
 * decides the numbers a later one gives. The job scan is then run over these names, one driver
 * name after another, into a shared list. The last tests check the two text parsers alone, without
 * the fixture.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/CRegistry.h"
#include "base/SettingsStore.h"
#include "device/port/ComPortMap.h"
#include "device/port/PortDiscovery.h"
#include "fakes/FakeSysfsTree.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/SysfsTtyList.h"

namespace btd {
namespace {

// The driver names the device job scans for, in its order.
const char16_t* const kJobDriverNames[] = {u"CP210x USB to UART Bridge", u"GPS USB Serial Interface Driver",
                                           u"STM Virtual COM Port", u"LOCOSYS Technology GPS Receiver",
                                           u"Silicon Labs CP210x USB to UART Bridge"};

// A failed ASSERT leaves only this helper: the test is marked as failed, but its body goes on.
void SetOption(const char16_t* key, const char16_t* name, const char16_t* text) {
  CRegistry reg(RegCreate);
  ASSERT_TRUE(reg.Open(key, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE));
  ASSERT_TRUE(reg[name]->SetString(text));
}

// Returns 0 when the key is missing, the entry is missing or it is not a REG_DWORD. No port has
// the number 0, so it can stand for "not stored". The name is widened character by character,
// which suits ASCII device keys only.
uint32_t StoredNumber(const std::string& deviceKey) {
  CRegistry reg(0);
  if (!reg.Open(kComPortNumbersKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE)) {
    return 0;
  }
  std::u16string name(deviceKey.begin(), deviceKey.end());
  CRegEntry* e = reg[name.c_str()];
  return e->exists && e->type == REG_DWORD ? e->number : 0;
}

class PortDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Extra ports set in the developer's own environment would otherwise turn up in the lists.
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot(tree.SysRoot());
    SetDevRoot(tree.DevRoot());
  }
  void TearDown() override {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    SetDevRoot("");
  }

  // An STM logger, a CP210x logger, an unknown USB device and an on-board UART.
  void AddTypicalPorts() {
    tree.AddUsbDevice(1, "0483", "5740", "STMicroelectronics", "STM32 Virtual ComPort");
    tree.AddAcmPort(1, "ttyACM0", "cdc_acm");
    tree.AddUsbDevice(2, "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller");
    tree.AddUsbSerialPort(2, "ttyUSB0", "cp210x");
    // The by-id link gives this device a key that does not depend on its tty name. The STM port
    // has no link, so it is stored under "ttyACM0".
    tree.AddById("usb-Silicon_Labs_CP2102_0001-if00-port0", "ttyUSB0");
    tree.AddUsbDevice(3, "1234", "5678", "Acme", "Trail Logger");
    tree.AddUsbSerialPort(3, "ttyUSB1", "acme_serial");
    tree.AddUart("ttyS0", 4);
    // A virtual console, which must not appear in any listing.
    tree.AddVirtualTty("tty1");
  }

  // Every call appends to the same vector and skips ports already in it, so the result follows the
  // driver names first and the port numbers only within one name.
  std::vector<unsigned> JobScan() {
    std::vector<unsigned> ports;
    for (const char16_t* name : kJobDriverNames) {
      findPortsByFriendlyName(name, ports);
    }
    return ports;
  }

  TempSettingsRoot settings;
  testing::FakeSysfsTree tree;
};

TEST_F(PortDiscoveryTest, ListsNumberedPortsWithWindowsStyleNames) {
  AddTypicalPorts();
  std::vector<unsigned> ports;
  std::vector<std::u16string> names;
  ASSERT_TRUE(ListPortsByInterface(ports, names));
  // The on-board UART gets COM1 and the USB ports count up from COM3, leaving COM2 unused. Names
  // and ports share their index.
  ASSERT_EQ(ports, (std::vector<unsigned>{1, 3, 4, 5}));
  EXPECT_EQ(names[0], u"Communications Port (COM1)");
  EXPECT_EQ(names[1], u"STM Virtual COM Port (COM3)");
  EXPECT_EQ(names[2], u"Silicon Labs CP210x USB to UART Bridge (COM4)");
  EXPECT_EQ(names[3], u"Acme Trail Logger (COM5)");
  // The numbers are stored per device, by its by-id name where it has one.
  EXPECT_EQ(StoredNumber("usb-Silicon_Labs_CP2102_0001-if00-port0"), 4u);
  EXPECT_EQ(StoredNumber("ttyACM0"), 3u);
}

TEST_F(PortDiscoveryTest, JobScanListsPortsInDriverNameOrderWithoutDuplicates) {
  AddTypicalPorts();
  // Both CP210x names match the one Silicon Labs port; it is listed once, before the STM port.
  EXPECT_EQ(JobScan(), (std::vector<unsigned>{4, 3}));

  // The return value counts the ports added, so a match on COM4, which is already in the list,
  // gives 0.
  std::vector<unsigned> ports{4};
  EXPECT_EQ(findPortsByFriendlyName(u"Silicon Labs CP210x USB to UART Bridge", ports), 0);
  EXPECT_EQ(findPortsByFriendlyName(u"silicon labs", ports), 0);  // case-sensitive
  // A null name matches every port: COM1, COM3 and COM5 are added behind the COM4 already there,
  // so the result is 3.
  EXPECT_EQ(findPortsByFriendlyName(nullptr, ports), 3);
  EXPECT_EQ(ports, (std::vector<unsigned>{4, 1, 3, 5}));
}

TEST_F(PortDiscoveryTest, NumbersStayWithTheirDevices) {
  AddTypicalPorts();
  // This scan also stores the numbers, including COM5, which it does not return. Without it the
  // second tree would be numbered from scratch.
  ASSERT_EQ(JobScan(), (std::vector<unsigned>{4, 3}));

  // The same devices under other tty names (plugged in the other way round) keep their numbers:
  // the CP210x is known by its by-id name.
  testing::FakeSysfsTree other;
  other.AddUsbDevice(1, "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller");
  other.AddUsbSerialPort(1, "ttyUSB3", "cp210x");
  other.AddById("usb-Silicon_Labs_CP2102_0001-if00-port0", "ttyUSB3");
  other.AddUsbDevice(2, "0403", "6001", "FTDI", "FT232R USB UART");
  other.AddUsbSerialPort(2, "ttyUSB4", "ftdi_sio");
  // Swapping the roots acts as replugging, while the stored numbers stay in the settings.
  SetSysfsRoot(other.SysRoot());
  SetDevRoot(other.DevRoot());
  std::vector<ComPortInfo> listed = ListComPorts();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].number, 4u);
  EXPECT_EQ(listed[0].devicePath, other.DevRoot() + "/ttyUSB3");
  // The new device skips the numbers of the devices not plugged in (COM3, COM5).
  EXPECT_EQ(listed[1].number, 6u);
  EXPECT_EQ(listed[1].friendlyName, u"USB Serial Port (COM6)");

  std::string path;
  ASSERT_TRUE(ResolveComPort(4, &path));
  EXPECT_EQ(path, other.DevRoot() + "/ttyUSB3");
  // COM3 is still stored for the STM device, but a number without a present device does not
  // resolve.
  EXPECT_FALSE(ResolveComPort(3, &path));
  EXPECT_FALSE(ResolveComPort(300, &path));
}

TEST_F(PortDiscoveryTest, NameTableRowsFromTheSettingsWin) {
  AddTypicalPorts();
  // A row can be keyed by driver alone, or by driver, vendor id and product id. The first names a
  // device that had only its USB strings, the second replaces the built-in STM name.
  SetOption(kComPortNamesKey, u"acme_serial", u"LOCOSYS Technology GPS Receiver");
  SetOption(kComPortNamesKey, u"cdc_acm:0483:5740", u"GPS USB Serial Interface Driver");
  std::vector<unsigned> ports;
  std::vector<std::u16string> names;
  ASSERT_TRUE(ListPortsByInterface(ports, names));
  EXPECT_EQ(names[1], u"GPS USB Serial Interface Driver (COM3)");
  EXPECT_EQ(names[3], u"LOCOSYS Technology GPS Receiver (COM5)");
  // COM4 matches the first driver name, COM3 now the second, and COM5 the LOCOSYS name, which is
  // fourth.
  EXPECT_EQ(JobScan(), (std::vector<unsigned>{4, 3, 5}));
}

// Loggers whose ports the scan finds only by what their USB strings or ids say.
TEST_F(PortDiscoveryTest, GpsLoggersAreNamedFromTheirUsbStringsAndIds) {
  struct Case {
    const char* vid;
    const char* pid;
    const char* manufacturer;
    const char* product;
    bool acm;  // cdc_acm on ttyACM, else a usb-serial driver on ttyUSB
    const char* driver;
    const char16_t* name;  // without the port part
  };
  // The second row has no strings and is named by its ids alone, while the last shares only the
  // product id and gets the general name. "Locosys" matches in either spelling, and GPS in the
  // product string takes precedence over the usual CP210x name.
  const Case cases[] = {
      {"0e8d", "3329", "MediaTek Inc", "GPS Receiver", true, "cdc_acm", u"GPS USB Serial Interface Driver"},
      {"0e8d", "3329", "", "", true, "cdc_acm", u"GPS USB Serial Interface Driver"},
      {"1546", "01a7", "LOCOSYS Technology Inc.", "LS2300x", true, "cdc_acm", u"LOCOSYS Technology GPS Receiver"},
      {"067b", "2303", "Locosys", "USB-Serial Controller", false, "pl2303", u"LOCOSYS Technology GPS Receiver"},
      {"10c4", "ea60", "Silicon Labs", "Trail GPS Receiver", false, "cp210x", u"GPS USB Serial Interface Driver"},
      {"067b", "2303", "Prolific", "USB-Serial Controller", false, "pl2303", u"Prolific USB-to-Serial Comm Port"},
      // The words must come with one of the three drivers.
      {"0403", "6001", "LOCOSYS", "GPS Receiver", false, "ftdi_sio", u"USB Serial Port"},
      {"1234", "3329", "Acme", "Modem", true, "cdc_acm", u"USB Serial Device"},
  };
  int n = 1;
  for (const Case& c : cases) {
    // The running number serves as both the USB device number and the tty suffix, so a tty name
    // leads back to its row.
    const std::string tty = (c.acm ? "ttyACM" : "ttyUSB") + std::to_string(n);
    tree.AddUsbDevice(n, c.vid, c.pid, c.manufacturer, c.product);
    if (c.acm) {
      tree.AddAcmPort(n, tty, c.driver);
    } else {
      tree.AddUsbSerialPort(n, tty, c.driver);
    }
    ++n;
  }
  std::vector<SysfsTtyPort> listed = ListSysfsTtyPorts();
  ASSERT_EQ(listed.size(), std::size(cases));
  for (const SysfsTtyPort& port : listed) {
    // The listing need not follow the table's order. Both prefixes are six characters long, so
    // "ttyUSB4" gives 4 and thus cases[3].
    const int index = std::stoi(port.ttyName.substr(6)) - 1;
    EXPECT_EQ(DeviceFriendlyName(port), cases[index].name) << port.ttyName;
  }
  // The scan takes the five GPS ports and leaves the others.
  std::vector<unsigned> scanned = JobScan();
  EXPECT_EQ(scanned.size(), 5u);
}

TEST_F(PortDiscoveryTest, FallsBackToManufacturerAndProductThenTtyName) {
  SysfsTtyPort port;
  port.ttyName = "ttyUSB7";
  port.driver = "mystery";
  port.manufacturer = "Acme";
  port.product = "Logger";
  EXPECT_EQ(DeviceFriendlyName(port), u"Acme Logger");
  // Emptying one field at a time walks down the fallbacks: both strings, the product alone, then
  // the tty name.
  port.manufacturer.clear();
  EXPECT_EQ(DeviceFriendlyName(port), u"Logger");
  port.product.clear();
  EXPECT_EQ(DeviceFriendlyName(port), u"ttyUSB7");
  // The driver lookup ignores case, and a known driver needs no USB strings.
  port.driver = "CP210X";
  EXPECT_EQ(DeviceFriendlyName(port), u"Silicon Labs CP210x USB to UART Bridge");
}

TEST_F(PortDiscoveryTest, ExtraPortsFromSettingAndEnvironment) {
  AddTypicalPorts();
  // Entries are separated by semicolons here and by a line break in the variable below. COM7 is in
  // both, and the path from the settings, /dev/pts/3, is the one kept.
  SetOption(kOptionsSettingKey, kExtraSerialPortsValue,
            u"COM7=/dev/pts/3|Silicon Labs CP210x USB to UART Bridge;COM4=/dev/pts/4");
  // COM9 points at the tree's own ttyUSB1, so that device must be listed once, as COM9, and not a
  // second time under a number of its own.
  setenv(kExtraSerialPortsEnv, ("COM9=" + tree.DevRoot() + "/ttyUSB1|Acme Logger\nCOM7=/dev/pts/8").c_str(), 1);
  std::vector<ComPortInfo> listed = ListComPorts();
  std::vector<unsigned> numbers;
  for (const ComPortInfo& p : listed) {
    numbers.push_back(p.number);
  }
  // COM4 now belongs to the extra port, so the CP210x (stored nowhere yet) takes COM5, the STM COM3;
  // the Acme device is reached through its extra entry only.
  EXPECT_EQ(numbers, (std::vector<unsigned>{1, 3, 4, 5, 7, 9}));
  EXPECT_EQ(listed[2].devicePath, "/dev/pts/4");
  // An extra entry without a name shows its path instead.
  EXPECT_EQ(listed[2].friendlyName, u"/dev/pts/4 (COM4)");
  EXPECT_EQ(listed[4].devicePath, "/dev/pts/3");
  EXPECT_EQ(listed[4].friendlyName, u"Silicon Labs CP210x USB to UART Bridge (COM7)");
  EXPECT_TRUE(listed[4].extra);
  EXPECT_EQ(listed[5].friendlyName, u"Acme Logger (COM9)");
  // "CP210x USB to UART Bridge" is found inside the longer Silicon Labs name, so COM5 and the
  // extra COM7 both come before the STM port.
  EXPECT_EQ(JobScan(), (std::vector<unsigned>{5, 7, 3}));
}

TEST(ComPortNames, NumbersOfPortNames) {
  // The whole text must be COM in any case followed by a number from 1 to 255. A trailing colon, a
  // leading blank, 0 and 256 all give 0.
  const std::pair<const char*, unsigned> cases[] = {
      {"COM3", 3}, {"com12", 12}, {"Com255", 255}, {"COM", 0},   {"COM3:", 0},
      {"COMx", 0}, {"LPT1", 0},   {"COM256", 0},   {" COM3", 0}, {"COM0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComPortNameNumber(c.first), c.second) << c.first;
  }
}

TEST(ComPortNames, ExtraPortEntries) {
  // Blanks around each part are trimmed. LPT1 is no COM name, COM8 has no path sign, COM9 has an
  // empty path and COM300 is out of range, so 7, 10 and 11 remain. The bar with nothing after it
  // does not spoil COM11.
  std::vector<ExtraSerialPort> ports = ParseExtraSerialPorts(
      " COM7 = /dev/pts/3 | My logger ;LPT1=/dev/lp0;COM8;COM9=;com10=/dev/ttyV0\nCOM300=/dev/x;COM11=/dev/pts/5|");
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].number, 7u);
  EXPECT_EQ(ports[0].devicePath, "/dev/pts/3");
  EXPECT_EQ(ports[0].friendlyName, "My logger");
  EXPECT_EQ(ports[1].number, 10u);
  EXPECT_EQ(ports[1].devicePath, "/dev/ttyV0");
  EXPECT_EQ(ports[1].friendlyName, "");
  EXPECT_EQ(ports[2].number, 11u);
  EXPECT_TRUE(ParseExtraSerialPorts("").empty());
}

}  // namespace
}  // namespace btd
