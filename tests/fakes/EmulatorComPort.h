#pragma once
// COM7 as the logger emulator's pseudo-terminal for one test: no sysfs ports, one extra port entry,
// both undone again afterwards.
#include <stdlib.h>

#include <memory>
#include <string>

#include "device/port/CSerialPort.h"
#include "device/port/ComPortMap.h"
#include "platform/SysfsTtyList.h"

namespace btd::testing {

class EmulatorComPort {
 public:
  static constexpr int kPort = 7;

  explicit EmulatorComPort(const std::string& slavePath) {
    SetSysfsRoot("/nonexistent-sysfs");
    setenv(kExtraSerialPortsEnv, ("COM7=" + slavePath).c_str(), 1);
  }
  ~EmulatorComPort() { Forget(); }
  EmulatorComPort(const EmulatorComPort&) = delete;
  EmulatorComPort& operator=(const EmulatorComPort&) = delete;

  // The port is no longer listed.
  void Forget() {
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
  }

  // COM7 at 115200 with the link's time-outs; closed when it did not open.
  static std::unique_ptr<CSerialPort> Open() {
    auto port = std::make_unique<CSerialPort>();
    port->Open(kPort, 115200);
    if (port->IsOpen()) {
      COMMTIMEOUTS t;
      t.ReadTotalTimeoutConstant = 500;
      t.WriteTotalTimeoutConstant = 50;
      port->SetPortTimeouts(t);
    }
    return port;
  }
};

}  // namespace btd::testing
