#pragma once
// The command link to a serial logger of the variant-2 command set (the WQO_571C of family 3). It is
// the variant-1 link with its own command rows and pending numbers, its own dispatch, 128-byte log
// chunks with the PWQO talker, and its own sequences for the device information, the configuration
// write, the criteria profiles and the download. Everything else (the handshake, the framing, the
// reader, the block read, erase, log-in, EPO status, receiver settings) is the base link's, run on
// this set's rows. A device job holds either link as a LoggerSession and calls the same operations.
#include "device/link/LoggerCommandCatalogue2.h"
#include "device/link/LoggerSession.h"

namespace btd {

class LoggerSession2 : public LoggerSession {
 public:
  static constexpr int kChunkSize2 = 128;
  // The first sector holds no log records and is not read.
  static constexpr uint32_t kFirstLogAddress = 0x10000;

  LoggerSession2(int family, int comPort, int baud);
  ~LoggerSession2() override;

  const LoggerCommandRow& CommandRow(LoggerCommand command) const override { return GetLoggerCommand2(command); }

  // Device name, the flags of the row's capabilities, PWQO020, mode switch and POI button, then the
  // flash identification, the criteria profiles (own-dialog rows), memory used and record count.
  int ReadDeviceInfo(DeviceInfo& info, DeviceProgress& progress) override;
  // Reads first; then the criteria profiles (own-dialog rows) or the buzzer and vibration flags,
  // PWQO020, the POI button and a changed device name. No log format, criteria or restart.
  int WriteDeviceConfig(const DeviceInfo& wanted, DeviceProgress& progress) override;
  // PWQOR27,1 with every profile as ",A1L..H..LT..MT..HT.." (automatic) or ",T..D..S..A0", all values
  // written, then B and V for the model's groups.
  int WriteLogCriteria(const LogCriteriaList& profiles, bool buzzerGroup, bool vibrationGroup) override;
  // Blocks from 0x10000 up to the sector that holds the write position; no logging pause, fast mode
  // or wrap test.
  int DownloadLog(DumpSink& sink, DeviceInfo& info, DeviceProgress& progress, NarrowString* deviceName,
                  DownloadProgressNote* note = nullptr) override;

  // The end address of a download: (memory used + 0xFFFE) rounded down to a sector, minus one, within
  // the flash; 0 when nothing lies past the first sector.
  static uint32_t DownloadEnd(uint32_t memoryUsed, uint32_t flashSize);

 protected:
  bool DispatchModelSentence() override;
  bool DispatchPwqoSentence() override;
  bool DispatchPmtkSentence() override;
  bool CompletesOnFullWindow() const override { return true; }
  uint32_t FlashSizeOfId(const std::string& id) const override;
};

}  // namespace btd
