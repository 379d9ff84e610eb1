#pragma once
// COM port numbers and friendly names for the serial ports of this machine, so that the logger link
// can keep speaking of "COM7" and of driver names ("Silicon Labs CP210x USB to UART Bridge (COM7)").
//
// - Numbers are kept per device in the settings (key ComPortNumbers under the options key, value name
//   the device's /dev/serial/by-id name, else its tty name, REG_DWORD the number), so a logger keeps
//   its number across plug-ins and program runs. A device seen for the first time gets the lowest number
//   no stored device and no extra port holds: from 3 up for USB devices, from 1 for others.
// - Friendly names come from a table keyed by driver and VID:PID. The built-in rows can be overridden
//   or extended in the settings (key ComPortNames under the options key: value name "driver" or
//   "driver:vvvv:pppp", REG_SZ the name without the port). Between the VID:PID rows and the driver
//   rows stand rows on the USB strings (a manufacturer naming LOCOSYS, a product naming a GPS
//   receiver, on a cdc_acm, pl2303 or cp210x port). Without a row the name is the USB manufacturer and
//   product, else the tty name. " (COMn)" is appended to every name.
// - Extra ports, entries "COM7=/dev/pts/3|friendly name" separated by ';' or line ends, come from the
//   setting ExtraSerialPorts (options key) and the environment variable BTD_EXTRA_SERIAL_PORTS. They
//   take their number as given, win over a listed device with the same path or number, and need no
//   sysfs entry (a pseudo-terminal has none). The friendly name is optional.
//
// The same map serves the automatic scan and the manual port choice.
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysfsTtyList.h"

namespace btd {

extern const char16_t kComPortNumbersKey[];
extern const char16_t kComPortNamesKey[];
extern const char16_t kExtraSerialPortsValue[];  // a value of the options key
inline constexpr char kExtraSerialPortsEnv[] = "BTD_EXTRA_SERIAL_PORTS";

struct ComPortInfo {
  unsigned number = 0;
  std::u16string friendlyName;  // ends with " (COMn)"
  std::string devicePath;
  std::string deviceKey;  // the stored name of the number; empty for an extra port
  bool extra = false;
};

struct ExtraSerialPort {
  unsigned number = 0;
  std::string devicePath;
  std::string friendlyName;  // UTF-8, may be empty
};

// The number of a port name: "COM" in any case, then nothing but decimal digits (at least one);
// 0 when the name is none, or its number is above 255.
unsigned ComPortNameNumber(std::string_view name);

// Entries that do not read "COM<digits>=<path>[|name]" with a number of 1 to 255 are skipped.
std::vector<ExtraSerialPort> ParseExtraSerialPorts(std::string_view text);

// The friendly name of a listed device without the port part.
std::u16string DeviceFriendlyName(const SysfsTtyPort& port);

// Every port of the machine and the extra ports, by ascending number. Numbers for new devices are
// stored on the way.
std::vector<ComPortInfo> ListComPorts();

// The device path of COM n; false when no port has that number now.
bool ResolveComPort(unsigned number, std::string* devicePath);

}  // namespace btd
