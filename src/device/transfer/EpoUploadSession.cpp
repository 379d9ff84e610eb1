/*
 * Sends an EPO file packet by packet, each one going out only after the one before was
 * acknowledged. Upload switches the logger to binary mode, checks the file, runs the packet loop
 * and then sends the return packet. Pump does the reading for every step and doubles as a timed
 * pause. Nothing is sent twice: the first missing acknowledgement ends the upload.
 */
#include "device/transfer/EpoUploadSession.h"

#include <string>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "device/port/EpoByteLink.h"
#include "device/records/EpoValidity.h"
#include "platform/UiYield.h"

namespace btd {

EpoByteLink::~EpoByteLink() = default;

EpoUploadSession::EpoUploadSession(EpoByteLink& link, int baud, EpoUploadTiming timing)
    : link_(link), baud_(baud), timing_(timing) {}

// The checksum is the XOR of the characters between '$' and '*': the body "AB" gives 0x41 ^ 0x42 =
// 0x03 and so "$AB*03".
void EpoUploadSession::SendSentence(const char* body) {
  uint8_t sum = 0;
  for (const char* p = body; *p; ++p) {
    sum ^= static_cast<uint8_t>(*p);
  }
  const std::string frame = FormatNarrow("$%s*%02X\r\n", body, sum);
  // The logger's answer to a mode switch is not awaited, so a failed write shows only later.
  link_.WriteBytes(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
}

bool EpoUploadSession::Pump(int64_t deadline, bool stopAtAck) {
  uint8_t buffer[4352];
  for (;;) {
    const int64_t now = GetClock64();
    if (now >= deadline) {
      return false;
    }
    // With 3 ms left and a poll time of 5, the read is asked to wait only 3, which keeps the
    // deadline close.
    const int64_t left = deadline - now;
    const int n =
        link_.ReadBytes(buffer, sizeof buffer, static_cast<int>(left < timing_.pollMs ? left : timing_.pollMs));
    for (int i = 0; i < n; ++i) {
      if (receiver_.Feed(buffer[i]) && stopAtAck && receiver_.IsAck()) {
        return true;
      }
    }
    UiYield();
  }
}

int EpoUploadSession::SendPacketAwaitAck(const EpoPacket& packet) {
  if (!link_.WriteBytes(packet.data(), packet.size())) {
    return kNotAcknowledged;
  }
  return Pump(GetClock64() + timing_.ackTimeoutMs, true) ? kOk : kNotAcknowledged;
}

int EpoUploadSession::LeaveBinaryMode(int baud) {
  const EpoReturnPacket packet = EpoReturnPacketBuild(baud);
  if (!link_.WriteBytes(packet.data(), packet.size())) {
    return 1;
  }
  Pump(GetClock64() + timing_.leaveBinaryWaitMs, false);
  return 0;
}

int EpoUploadSession::Upload(std::span<const uint8_t> file, EpoValidity& validity, DeviceProgress& progress) {
  progress.Report(kProgressHotStart);
  const int startPos = progress.pos;
  const int range = progress.max - progress.pos;

  const int binaryBaud = baud_ == 921600 ? 115200 : baud_;
  SendSentence(FormatNarrow("PMTK253,1,%d", binaryBaud).c_str());
  // Drops a half-received packet of an earlier upload, whose state would swallow the start of the
  // next one.
  receiver_.Reset();
  // Without stopAtAck this runs its full time, giving the logger a pause before the first packet.
  Pump(GetClock64() + timing_.enterBinaryWaitMs, false);

  int result = kOk;
  if (!EpoComputeValidity(file, &validity)) {
    result = kFileNotValid;
  } else {
    const size_t n = EpoPacketCount(file.size());
    for (size_t i = 0; i < n && result == kOk; ++i) {
      if (progress.callback) {
        // With start 0, max 100 and 4 packets the positions are 25, 50, 75 and then 99 instead of
        // 100. The 64-bit product cannot overflow for large ranges.
        int pos = startPos +
                  static_cast<int>(static_cast<int64_t>(range) * static_cast<int64_t>(i + 1) / static_cast<int64_t>(n));
        if (pos > progress.max - 1) {
          pos = progress.max - 1;
        }
        progress.pos = pos;
        if (!progress.Report(kProgressHotStart)) {
          result = kCancelled;
          break;
        }
      }
      EpoPacket packet;
      if (!EpoPacketFromFile(file, i, &packet)) {
        result = kPacketNotBuilt;
        break;
      }
      result = SendPacketAwaitAck(packet);
    }
  }
  // The loop breaks instead of returning so that this is reached after a failure or a cancel too.
  // Its own outcome is not reported; result keeps that of the upload.
  LeaveBinaryMode(baud_);
  progress.pos = progress.max;
  progress.Report(kProgressHotStart);
  return result;
}

}  // namespace btd
