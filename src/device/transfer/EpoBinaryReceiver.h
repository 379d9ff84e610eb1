#pragma once
// Receives the logger's binary packets (0x04 0x24, u16 total length, payload, CR LF) byte by byte
// while it is in binary mode. A packet whose message type has the low byte 2 is an acknowledgement.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace btd {

class EpoBinaryReceiver {
 public:
  static constexpr size_t kMaxPayload = 4351;

  void Reset();
  // True when this byte completed a packet; Payload() then holds its type, payload and checksum.
  bool Feed(uint8_t byte);
  const std::vector<uint8_t>& Payload() const { return payload_; }
  // The last completed packet was an acknowledgement.
  bool IsAck() const { return payload_.size() >= 2 && payload_[0] == 2; }

 private:
  enum State { kWaitStart, kWaitSecond, kLengthLow, kLengthHigh, kPayload, kWaitLf };
  State state_ = kWaitStart;
  size_t length_ = 0;
  std::vector<uint8_t> collecting_;
  std::vector<uint8_t> payload_;
};

}  // namespace btd
