#pragma once
// The bulk-read link of the VN-W5900 (family 5, model id 13): it only downloads. Each of the 32 log
// blocks is asked for with the plain text "$LOG_DATA_READ,<i>,<i>" (no checksum) and arrives as
// 65540 raw bytes, of which the first 0x10000 go to the dump. The port and the reader thread are the
// sentence link's; the reader hands raw bytes to the bulk receiver instead of assembling sentences.
//
// Threads: the download (command) thread arms the receiver before it sends and reads the collected
// bytes only once the receiver's mode says collected; both sides take the link's mutex.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/link/LoggerSession.h"
#include "device/port/SentenceLink.h"
#include "device/progress/DeviceProgress.h"
#include "device/transfer/BulkReceiver.h"

namespace btd {

class DumpSink;

class BulkLogSession : public SentenceLink {
 public:
  static constexpr int kModelId = 13;
  static constexpr int kBlockCount = 32;
  static constexpr int kBlockReplyBytes = 65540;
  static constexpr int kDumpBlockSize = 0x10000;
  static constexpr int kBlockTimeoutMs = 8000;
  static constexpr int kPollMs = 5;
  // How often the wait for a block asks whether to go on (the progress window's Cancel).
  static constexpr int kGoOnAskMs = 100;

  BulkLogSession(int family, int comPort, int baud);
  ~BulkLogSession() override;

  // 1 for an absent or closed port or a model id other than 13; else the port is taken and the
  // reader started.
  int Attach(std::unique_ptr<CSerialPort> port, int modelId);
  void Close();

  // Writes the bytes unchanged; nothing for none. A failed write is dropped (the block times out).
  void SendRaw(const char* bytes, size_t count);

  // Reads the 32 blocks into the sink: 0, 2 (a block did not arrive in full within 8 s; the blocks
  // before it stay in the sink) or 12 (cancelled from the progress callback). Progress code 112 with
  // (block number, 32) per block, 106 at the start and the end.
  int DownloadLog(DumpSink& sink, DeviceProgress& progress, DownloadProgressNote* note = nullptr);

  int ModelId() const { return modelId_; }
  int Family() const { return family_; }
  int ComPort() const { return comPort_; }
  int Baud() const { return baud_; }
  int ReceiveMode();

  // One call of the reader: the bytes waiting (at most 65540, after one 10 ms second look when none
  // wait yet) go to the receiver.
  void PumpInput() override;

 private:
  int family_;
  int comPort_;
  int baud_;
  int modelId_ = -1;
  std::mutex mutex_;
  BulkReceiver receiver_;
  std::vector<uint8_t> readBuffer_;  // the reader's alone
};

}  // namespace btd
