#include "platform/SysfsTtyList.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace btd {
namespace {

namespace fs = std::filesystem;

std::mutex& RootMutex() {
  static std::mutex m;
  return m;
}
std::string& SysRootOverride() {
  static std::string s;
  return s;
}
std::string& DevRootOverride() {
  static std::string s;
  return s;
}

std::string RootOf(const std::string& override, const char* envName, const char* fallback) {
  if (!override.empty()) {
    return override;
  }
  const char* env = std::getenv(envName);
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(fallback);
}

// One line of a sysfs attribute, without its line end and surrounding blanks.
std::string ReadTtyAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::string();
  }
  std::string line;
  std::getline(in, line);
  size_t end = line.find_last_not_of(" \t\r\n");
  size_t begin = line.find_first_not_of(" \t");
  if (end == std::string::npos || begin == std::string::npos) {
    return std::string();
  }
  return line.substr(begin, end - begin + 1);
}

std::string DriverOf(const fs::path& device) {
  std::error_code ec;
  fs::path link = fs::read_symlink(device / "driver", ec);
  return ec ? std::string() : link.filename().string();
}

// Natural order: the same letters, then the numbers by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t i2 = i;
      size_t j2 = j;
      while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2]))) {
        ++i2;
      }
      while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2]))) {
        ++j2;
      }
      unsigned long long x = std::strtoull(a.substr(i, i2 - i).c_str(), nullptr, 10);
      unsigned long long y = std::strtoull(b.substr(j, j2 - j).c_str(), nullptr, 10);
      if (x != y) {
        return x < y;
      }
      i = i2;
      j = j2;
      continue;
    }
    if (a[i] != b[j]) {
      return a[i] < b[j];
    }
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

// The tty names that /dev/serial/by-id leads to, each with its by-id name.
std::map<std::string, std::string> ByIdNames(const fs::path& devRoot) {
  std::map<std::string, std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(devRoot / "serial" / "by-id", ec)) {
    std::error_code lec;
    fs::path target = fs::read_symlink(e.path(), lec);
    if (lec) {
      continue;
    }
    std::string tty = target.filename().string();
    std::string id = e.path().filename().string();
    // Several links to one port would make its name depend on the listing order; keep the least.
    auto it = names.find(tty);
    if (it == names.end() || id < it->second) {
      names[tty] = id;
    }
  }
  return names;
}

}  // namespace

std::vector<SysfsTtyPort> ListSysfsTtyPorts() {
  fs::path sysRoot = GetSysfsRoot();
  fs::path devRoot = GetDevRoot();
  std::map<std::string, std::string> byId = ByIdNames(devRoot);
  std::vector<SysfsTtyPort> ports;
  std::error_code ec;
  fs::path sysTop = fs::weakly_canonical(sysRoot, ec);
  for (const fs::directory_entry& e : fs::directory_iterator(sysRoot / "class" / "tty", ec)) {
    fs::path tty = e.path();
    std::error_code dec;
    fs::path device = fs::canonical(tty / "device", dec);
    if (dec) {
      continue;
    }
    std::string type = ReadTtyAttribute(tty / "type");
    if (type == "0") {
      continue;
    }
    SysfsTtyPort port;
    port.ttyName = tty.filename().string();
    port.devicePath = (devRoot / port.ttyName).string();
    auto id = byId.find(port.ttyName);
    if (id != byId.end()) {
      port.byIdName = id->second;
    }
    port.driver = DriverOf(device);
    // Newer kernels put the serial core's own "port" device between a UART and its driver.
    fs::path up = device;
    for (int i = 0; i < 3 && (port.driver == "port" || port.driver == "ctrl"); ++i) {
      up = up.parent_path();
      port.driver = DriverOf(up);
    }
    for (fs::path p = device; !p.empty() && p != p.root_path() && p != sysTop; p = p.parent_path()) {
      if (fs::exists(p / "idVendor")) {
        port.vendorId = ReadTtyAttribute(p / "idVendor");
        port.productId = ReadTtyAttribute(p / "idProduct");
        port.manufacturer = ReadTtyAttribute(p / "manufacturer");
        port.product = ReadTtyAttribute(p / "product");
        break;
      }
    }
    ports.push_back(port);
  }
  std::sort(ports.begin(), ports.end(),
            [](const SysfsTtyPort& a, const SysfsTtyPort& b) { return NaturalLess(a.ttyName, b.ttyName); });
  return ports;
}

void SetSysfsRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(RootMutex());
  SysRootOverride() = root;
}

std::string GetSysfsRoot() {
  std::lock_guard<std::mutex> lock(RootMutex());
  return RootOf(SysRootOverride(), "BTD_SYSFS_ROOT", "/sys");
}

void SetDevRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(RootMutex());
  DevRootOverride() = root;
}

std::string GetDevRoot() {
  std::lock_guard<std::mutex> lock(RootMutex());
  return RootOf(DevRootOverride(), "BTD_DEV_ROOT", "/dev");
}

}  // namespace btd
