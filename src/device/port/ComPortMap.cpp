/*
 * Gives every listed serial port a COM number and a display name by merging configured extra ports
 * with the kernel's tty list. ListComPorts does the merging: extra ports claim their numbers
 * first, then each sysfs port takes its stored number or the lowest free one, which goes back to
 * the settings. DeviceFriendlyName supplies the names, trying settings and built-in rows from the
 * most specific key to the least. Nothing is kept in memory between calls, so ResolveComPort
 * builds the whole list again, and may store new numbers, on each lookup.
 */
#include "device/port/ComPortMap.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/CRegistry.h"
#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/SettingsStore.h"

namespace btd {

const char16_t kComPortNumbersKey[] = u"Software\\Halvex-Tech Applications\\lumaTrove\\OptionsSetting\\ComPortNumbers";
const char16_t kComPortNamesKey[] = u"Software\\Halvex-Tech Applications\\lumaTrove\\OptionsSetting\\ComPortNames";
const char16_t kExtraSerialPortsValue[] = u"ExtraSerialPorts";

namespace {

// Bounds typed, stored and newly assigned numbers alike, so a change here affects parsing as well
// as the search for a free number.
constexpr unsigned kMaxComNumber = 255;

// driver and vidPid must be lower case: DeviceFriendlyName lowers the port's values and then
// compares exactly, so a row with capitals would never match.
struct NameRow {
  const char* driver;
  const char* vidPid;  // "vvvv:pppp", or nullptr for every device of the driver
  const char16_t* name;
};

// The names the drivers give their ports on Windows, which the device job looks for.
constexpr NameRow kNameRows[] = {
    {"cdc_acm", "0e8d:3329", u"GPS USB Serial Interface Driver"},  // MediaTek's GPS virtual serial port
    {"cp210x", nullptr, u"Silicon Labs CP210x USB to UART Bridge"},
    {"cdc_acm", "0483:5740", u"STM Virtual COM Port"},
    {"cdc_acm", nullptr, u"USB Serial Device"},
    {"pl2303", nullptr, u"Prolific USB-to-Serial Comm Port"},
    {"ftdi_sio", nullptr, u"USB Serial Port"},
    {"ch341", nullptr, u"USB-SERIAL CH340"},
    {"serial8250", nullptr, u"Communications Port"},
    {"serial", nullptr, u"Communications Port"},
};

// Names that a logger's own USB strings give it, whatever its id: the words must all stand in the
// manufacturer (or the product) string, compared without case, on a port of one of the drivers.
struct StringRow {
  // Lower case as well, since only the port's own strings are lowered before the compare.
  const char* drivers;       // ' '-separated
  // A null manufacturer or product sets no condition, so a row with both null would match every
  // port of its drivers.
  const char* manufacturer;  // ' '-separated words, or nullptr
  const char* product;
  const char16_t* name;
};

// The first matching row wins: a LOCOSYS device whose product also says "GPS Receiver" gets the
// LOCOSYS name.
constexpr StringRow kStringRows[] = {
    {"cdc_acm pl2303 cp210x", "locosys", nullptr, u"LOCOSYS Technology GPS Receiver"},
    {"cdc_acm pl2303 cp210x", nullptr, "gps receiver", u"GPS USB Serial Interface Driver"},
};

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched
// and the locale plays no part.
std::string LowerPortName(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return s;
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // One test of b is enough below: when any character is not blank, both searches find one.
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    // Two spaces in a row, or one at either end, would give an empty word here; those are dropped.
    if (end > at) {
      words.emplace_back(text.substr(at, end - at));
    }
    at = end + 1;
  }
  return words;
}

// Words are found as substrings and in any order, so "gps receiver" also matches "Receivers for
// GPS". An empty text fails as soon as there is one word to find.
bool HasAllWords(const std::string& text, const char* words) {
  const std::string lower = LowerPortName(text);
  for (const std::string& w : Words(words)) {
    if (lower.find(w) == std::string::npos) {
      return false;
    }
  }
  return true;
}

// The result points into the constant table, so the caller has nothing to free; null means that no
// row fits.
const char16_t* NameFromUsbStrings(const SysfsTtyPort& port, const std::string& driver) {
  for (const StringRow& row : kStringRows) {
    const std::vector<std::string> drivers = Words(row.drivers);
    if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end()) {
      continue;
    }
    if (row.manufacturer != nullptr && !HasAllWords(port.manufacturer, row.manufacturer)) {
      continue;
    }
    if (row.product != nullptr && !HasAllWords(port.product, row.product)) {
      continue;
    }
    return row.name;
  }
  return nullptr;
}

// A row of the settings' name table; empty when there is none.
std::u16string StoredName(CRegistry& reg, const std::string& name) {
  std::u16string wide = Utf8ToUtf16(name);
  for (const auto& entry : reg.entries) {
    if (entry->exists && entry->type == REG_SZ && RegNameEqual(entry->name, wide)) {
      return entry->GetString();
    }
  }
  // Callers can't tell a row with empty text from a missing one; for both they go on to the next
  // source of a name.
  return std::u16string();
}

std::u16string WithPort(const std::u16string& name, unsigned number) { return name + FormatWide(u" (COM%u)", number); }

std::vector<ExtraSerialPort> ConfiguredExtraPorts() {
  std::vector<ExtraSerialPort> ports;
  {
    CRegistry reg(0);
    if (reg.Open(kOptionsSettingKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE)) {
      CRegEntry* entry = reg[kExtraSerialPortsValue];
      if (entry->exists && entry->type == REG_SZ) {
        ports = ParseExtraSerialPorts(Utf16ToUtf8(entry->GetString()));
      }
    }
  }
  // Appended after the settings' entries, so on a clash of number or path the settings win over
  // the environment.
  if (const char* env = std::getenv(kExtraSerialPortsEnv)) {
    for (const ExtraSerialPort& p : ParseExtraSerialPorts(env)) {
      ports.push_back(p);
    }
  }
  // One port per number: the first entry holds it.
  std::vector<ExtraSerialPort> unique;
  for (const ExtraSerialPort& p : ports) {
    // The path counts too, or one device could show up under two numbers: of
    // "COM7=/dev/pts/3;COM8=/dev/pts/3" only COM7 stays.
    bool taken = std::any_of(unique.begin(), unique.end(), [&](const ExtraSerialPort& u) {
      return u.number == p.number || u.devicePath == p.devicePath;
    });
    if (!taken) {
      unique.push_back(p);
    }
  }
  return unique;
}

}  // namespace

unsigned ComPortNameNumber(std::string_view name) {
  // Four characters are the least that hold "COM" and one digit.
  if (name.size() < 4 || LowerPortName(std::string(name.substr(0, 3))) != "com") {
    return 0;
  }
  unsigned value = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') {
      return 0;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so value is at most 255 * 10 + 9 = 2559 and can't overflow however
    // long the name is. Leading zeros are accepted: "COM007" gives 7, while "COM0" gives 0 and so
    // counts as no port.
    if (value > kMaxComNumber) {
      return 0;
    }
  }
  return value;
}

std::vector<ExtraSerialPort> ParseExtraSerialPorts(std::string_view text) {
  std::vector<ExtraSerialPort> ports;
  size_t start = 0;
  // start may equal the size, after a final separator or for an empty text; that gives one empty
  // entry, which is skipped for want of a '='.
  while (start <= text.size()) {
    size_t end = text.find_first_of(";\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string entry = Trim(text.substr(start, end - start));
    // Moved on before the checks below, because their continue would otherwise read the same entry
    // forever.
    start = end + 1;
    // Only the first '=' and then the first '|' split the entry, so later ones stay in the path or
    // the name. "COM7 = /dev/pts/3 | My logger" gives 7, "/dev/pts/3" and "My logger".
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      continue;
    }
    ExtraSerialPort port;
    port.number = ComPortNameNumber(Trim(entry.substr(0, eq)));
    std::string rest = entry.substr(eq + 1);
    size_t bar = rest.find('|');
    // Without a '|' bar is npos, and substr takes the whole rest as the path.
    port.devicePath = Trim(rest.substr(0, bar));
    if (bar != std::string::npos) {
      port.friendlyName = Trim(rest.substr(bar + 1));
    }
    if (port.number == 0 || port.devicePath.empty()) {
      continue;
    }
    ports.push_back(port);
  }
  return ports;
}

std::u16string DeviceFriendlyName(const SysfsTtyPort& port) {
  std::string driver = LowerPortName(port.driver);
  // Without USB ids this is just ":", which is why the lookups that use it first test vendorId.
  std::string vidPid = LowerPortName(port.vendorId + ":" + port.productId);
  CRegistry reg(0);
  reg.Open(kComPortNamesKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE);
  if (!port.vendorId.empty()) {
    // The stored key looks like "cdc_acm:0483:5740". Settings are asked before the built-in rows
    // of the same kind, so a user's row can replace one.
    std::u16string stored = StoredName(reg, driver + ":" + vidPid);
    if (!stored.empty()) {
      return stored;
    }
    // The table is walked twice, here for rows with an id and below for rows without, so that a
    // plain "cdc_acm" row can't hide a specific one, whatever their order.
    for (const NameRow& row : kNameRows) {
      if (row.vidPid != nullptr && driver == row.driver && vidPid == row.vidPid) {
        return row.name;
      }
    }
  }
  if (!port.vendorId.empty()) {
    // Asked before the plain driver rows; otherwise a cdc_acm port whose product names a GPS
    // receiver would be called "USB Serial Device".
    if (const char16_t* name = NameFromUsbStrings(port, driver)) {
      return name;
    }
  }
  if (!driver.empty()) {
    std::u16string stored = StoredName(reg, driver);
    if (!stored.empty()) {
      return stored;
    }
    for (const NameRow& row : kNameRows) {
      if (row.vidPid == nullptr && driver == row.driver) {
        return row.name;
      }
    }
  }
  std::string name = port.manufacturer;
  if (!port.product.empty()) {
    // The space goes in only between two parts, so a product alone gets no leading blank.
    name += (name.empty() ? "" : " ") + port.product;
  }
  return Utf8ToUtf16(name.empty() ? port.ttyName : name);
}

std::vector<ComPortInfo> ListComPorts() {
  std::vector<ExtraSerialPort> extras = ConfiguredExtraPorts();
  std::vector<ComPortInfo> result;
  std::set<unsigned> used;
  // Extra ports go first to fill used, which keeps their numbers from being given to listed
  // devices below.
  for (const ExtraSerialPort& e : extras) {
    ComPortInfo info;
    info.number = e.number;
    info.devicePath = e.devicePath;
    info.friendlyName = WithPort(Utf8ToUtf16(e.friendlyName.empty() ? e.devicePath : e.friendlyName), e.number);
    info.extra = true;
    used.insert(e.number);
    result.push_back(info);
  }

  CRegistry reg(RegCreate);
  // When the key can't be opened, numbers are still handed out for this call but not stored, so a
  // later call may number the devices differently.
  bool stored = reg.Open(kComPortNumbersKey, HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE);
  // Numbers of devices not plugged in now stay theirs.
  std::set<unsigned> reserved;
  for (const auto& entry : reg.entries) {
    if (entry->exists && entry->type == REG_DWORD) {
      reserved.insert(entry->number);
    }
  }

  for (const SysfsTtyPort& port : ListSysfsTtyPorts()) {
    bool shadowed = std::any_of(extras.begin(), extras.end(),
                                [&](const ExtraSerialPort& e) { return e.devicePath == port.devicePath; });
    if (shadowed) {
      continue;
    }
    // The by-id name is preferred because it stays with the device, while a name such as ttyUSB0
    // depends on the order of plugging in.
    std::string key = port.byIdName.empty() ? port.ttyName : port.byIdName;
    std::u16string wideKey = Utf8ToUtf16(key);
    unsigned number = 0;
    CRegEntry* entry = stored ? reg[wideKey.c_str()] : nullptr;
    // A value of another type is treated like a missing one and gets a new number in the else
    // branch.
    if (entry != nullptr && entry->exists && entry->type == REG_DWORD) {
      number = entry->number;
      // used also holds the numbers given earlier in this loop, so of two devices stored with the
      // same number only the one listed first appears.
      if (number == 0 || number > kMaxComNumber || used.count(number) != 0) {
        continue;  // its number belongs to an extra port or is out of range: not reachable now
      }
    } else {
      // With 3 and 4 reserved and 5 used by an extra port, a new USB device gets 6, and a port
      // without a vendor id gets 1.
      for (unsigned n = port.vendorId.empty() ? 1 : 3; n <= kMaxComNumber; ++n) {
        if (used.count(n) == 0 && reserved.count(n) == 0) {
          number = n;
          break;
        }
      }
      // Every number is taken: the port is left out and nothing is stored for it.
      if (number == 0) {
        continue;
      }
      if (entry != nullptr) {
        entry->SetNumber(number);
      }
      reserved.insert(number);
    }
    used.insert(number);
    ComPortInfo info;
    info.number = number;
    info.devicePath = port.devicePath;
    info.deviceKey = key;
    info.friendlyName = WithPort(DeviceFriendlyName(port), number);
    result.push_back(info);
  }
  // Extra ports were added first, so the list needs sorting; used keeps the numbers distinct, so
  // there are no ties.
  std::sort(result.begin(), result.end(),
            [](const ComPortInfo& a, const ComPortInfo& b) { return a.number < b.number; });
  return result;
}

// devicePath must point to a string; it is written only when the number is found.
bool ResolveComPort(unsigned number, std::string* devicePath) {
  for (const ComPortInfo& info : ListComPorts()) {
    if (info.number == number) {
      *devicePath = info.devicePath;
      return true;
    }
  }
  return false;
}

}  // namespace btd
