#pragma once
// The assisted-GPS upload's byte link over a logger's serial port: writes go out whole, reads take
// what waits in the input queue, waiting briefly for the first byte.
#include <memory>

#include "device/port/CSerialPort.h"
#include "device/port/EpoByteLink.h"

namespace btd {

class SerialEpoByteLink : public EpoByteLink {
 public:
  // Takes the open port (reads return at once from now on); a null or closed port fails every call.
  explicit SerialEpoByteLink(std::unique_ptr<CSerialPort> port);
  ~SerialEpoByteLink() override;

  bool WriteBytes(const uint8_t* data, size_t size) override;
  int ReadBytes(uint8_t* buffer, size_t capacity, int waitMs) override;

  bool IsOpen() const { return port_ != nullptr && port_->IsOpen(); }
  void Close();

 private:
  std::unique_ptr<CSerialPort> port_;
};

}  // namespace btd
