#pragma once
// Uploads an EPO file to a logger: switches it to binary mode, sends every 191-byte packet and waits
// for its acknowledgement, and returns it to NMEA mode whatever happened.
#include <cstdint>
#include <span>

#include "device/progress/DeviceProgress.h"
#include "device/records/EpoFile.h"
#include "device/transfer/EpoBinaryReceiver.h"

namespace btd {

class EpoByteLink;
class EpoValidity;

// Waits of the upload; tests shorten them.
struct EpoUploadTiming {
  int ackTimeoutMs = 3000;
  int enterBinaryWaitMs = 200;
  int leaveBinaryWaitMs = 500;
  int pollMs = 5;
};

class EpoUploadSession {
 public:
  enum Result : int { kOk = 0, kNotAcknowledged = 2, kCancelled = 12, kFileNotValid = 15, kPacketNotBuilt = 16 };

  // baud: the link's rate; the logger is asked to stay at it (115200 when the link runs at 921600).
  EpoUploadSession(EpoByteLink& link, int baud, EpoUploadTiming timing = {});

  // The file's bytes; fills validity for a valid file. Reports code 113 over pos..max.
  int Upload(std::span<const uint8_t> file, EpoValidity& validity, DeviceProgress& progress);
  // 0 acknowledged within the time-out, 2 not (also when the write failed).
  int SendPacketAwaitAck(const EpoPacket& packet);
  // 0 sent, 1 the write failed.
  int LeaveBinaryMode(int baud);

 private:
  // Reads and feeds the receiver until the deadline (or an acknowledgement when stopAtAck).
  bool Pump(int64_t deadline, bool stopAtAck);
  void SendSentence(const char* body);

  EpoByteLink& link_;
  int baud_;
  EpoUploadTiming timing_;
  EpoBinaryReceiver receiver_;
};

}  // namespace btd
