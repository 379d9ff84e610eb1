#pragma once
// A whole serial logger on a LoggerEmulator: answers every command of the logger command set (and
// the family-5 extras) from its state, the PWQO commands only where the model row has the
// capability. Its flash is an image that the block read returns in chunks of at most 2048 bytes that
// cover exactly the range asked (addresses wrap at the end of the flash), with fault knobs
// for chunks (missing, repeated, short, at a wrong address), refused acknowledgements and a cable
// pulled after a given number of bytes.
//
// The WQO_571C speaks the variant-2 set instead: its memory commands and 128-byte chunks use the PWQO
// talker (PWQO182,2,8 / 2,9 / 2,10, PWQO182,6,1, PWQO182,7 and PWQO182,8) and it ignores PMTK182. The
// VN-W5900 also answers "$LOG_DATA_READ,<i>,<i>" with the 65540 raw bytes of block i (its 0x10000
// flash bytes and four trailer bytes), with faults per block (silent, short).
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LoggerEmulator.h"

namespace btd::testing {

struct EmulatedLoggerState {
  int family = 5;
  std::string firmware = "M-core_2.02,0001";
  uint32_t flashSize = 0x400000;
  std::vector<uint8_t> flash;  // flashSize bytes, 0xFF where erased
  uint32_t memoryUsed = 0;
  uint32_t recordCount = 0;
  unsigned mask = 0x0002003F;
  int logByTime = 50;  // tenths
  int logByDistance = 0;
  int logBySpeed = 0;
  int recordingMethod = 1;  // 1 overwrite, 2 stop
  int logging = 1;
  std::string deviceName = "Bike";
  int buzzer = 1;
  int vibration = 0;
  int poiButton = 0;
  int rateSwitch = 0;
  int pwqo020[2] = {0, 0};
  int smartLog = 0;
  int smartLow = 0;
  int smartHigh = 0;
  std::string datedEntries = "0";   // PWQO014 fields after the name
  std::string weeklyEntries = "0";  // PWQO015 fields after the name
  std::vector<std::string> criteriaProfiles = {"T50D0S0A0L0H0"};
  int k41 = 0;
  int py290Status = 0;
  int py290FastLog = 0;
  std::string user = "user";
  std::string password = "pass";
  int loginCheck = 0;
  int epoSets = 28;
  int epoWeek1 = 2300;
  int epoSeconds1 = 0;
  int epoWeek2 = 2301;
  int epoSeconds2 = 583200;
  int fixIntervalMs = 1000;
  int dgpsMode = 1;
  int rates[19] = {0, 1, 0, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::string> w5300Status = {"1", "1", "0", "3.5", "2", "0", "0", "0", "0", "12.0", "5"};
  int w5300Vibration[2] = {1, 0};
  int deviceBaud = 115200;
  int restarts = 0;    // PMTK101
  int coldResets = 0;  // PMTK103
  int defaults = 0;    // PWQO999
  // Assisted-GPS upload (binary mode): the PMTK253 bodies received, the record bytes of every data
  // packet accepted (checksum, length, type and sequence right), the packets refused, and the
  // return-to-NMEA packets as received.
  std::vector<std::string> epoModeCommands;
  std::vector<uint8_t> epoRecords;
  int epoPackets = 0;
  int epoBadPackets = 0;
  std::vector<std::vector<uint8_t>> epoReturnPackets;
};

enum class ChunkFault { kMissing, kRepeated, kShort, kWrongAddress };
enum class BulkFault { kSilent, kShort };

class EmulatedLogger {
 public:
  // Takes the family and model name; the flash is erased.
  EmulatedLogger(LoggerEmulator& emu, int family, const std::string& name);

  // Copies of the state, or changes to it, under the lock.
  EmulatedLoggerState State();
  template <typename F>
  void Edit(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(state_);
  }
  // The flash image: `image` from address 0, memory used its length, record count as given.
  void LoadFlash(const std::vector<uint8_t>& image, uint32_t memoryUsed, uint32_t records);

  // The chunk at this address goes wrong the next `times` times it would be sent.
  void AddChunkFault(uint32_t address, ChunkFault fault, int times = 1);
  // The bulk block goes wrong the next `times` times it is asked for.
  void AddBulkFault(int block, BulkFault fault, int times = 1);
  // Bulk blocks asked for, in order.
  std::vector<int> BulkRequests();
  // Block reads end without their PMTK001,182,7,3 acknowledgement while set.
  void OmitBlockAck(bool omit);
  // The next `times` block reads keep their acknowledgement back: it goes out late, in front of the
  // next block read's chunks.
  void HoldBlockAck(int times);
  // PMTK001,182,1,<item>,2 instead of 3 while set.
  void RefuseSettings(bool refuse);
  // Once no further chunk fits into this many chunk bytes in all, the logger is unplugged (the pseudo-terminal closes).
  void PullCableAfter(uint64_t bytes);
  // Once this many chunks have gone out in all, the logger answers nothing more (no acknowledgement
  // of the block either) while its port stays open: a logger switched off or out of battery behind
  // a USB adapter. 0 switches it off.
  void FallSilentAfterChunks(int chunks);
  // The same, and when the chunk that reaches the count is a block's last one, its acknowledgement
  // does not follow either: a logger that went quiet between two blocks.
  void FallSilentBeforeAck(int chunks);
  // Chunks go out at the logger's line rate (10 bits per byte at its current baud).
  void PaceToLineRate(bool on);
  uint64_t ChunkBytesSent();
  // The erase is answered PMTK001,182,6,2 (valid, but failed) and leaves the flash as it is.
  void FailErase(bool fail);
  // The erase's acknowledgement comes this late.
  void SetEraseMs(int ms);
  // After PMTK182,14 the logger talks at its new rate at once: until the host's line runs at that
  // rate too it reads noise, XON and XOFF bytes among it (LoggerEmulator::SendNoiseUntilHostBaud).
  void NoiseDuringBaudSwitch(bool on);
  // The logger keeps its rate on PMTK182,14 (answering it PMTK001,182,14,3 when acknowledge is set)
  // and hears only a host whose line runs at its rate: frames at another rate are noise to it, so
  // they go unanswered. With hangs it answers nothing at all after the switch.
  void StayAtRateOnSwitch(bool stay, bool acknowledge = false, bool hangs = false);
  // Block requests (PMTK182,7) as received: address and length.
  std::vector<std::pair<uint32_t, uint32_t>> BlockRequests();

 private:
  std::vector<std::string> Answer(const EmulatorCommand& cmd);
  std::vector<std::string> AnswerPwqo(const EmulatorCommand& cmd);
  std::vector<std::string> AnswerPmtk(const EmulatorCommand& cmd);
  // One binary packet of the assisted-GPS upload: the bytes used of input.
  size_t AnswerBinary(const std::string& input);
  std::vector<std::string> ReadBlock(uint32_t address, uint32_t length);
  void AnswerBulk(const EmulatorCommand& cmd);
  bool Variant2() const { return state_.family == 3 && modelId_ == 19; }
  bool Has(int capability) const;

  LoggerEmulator& emu_;
  std::mutex mutex_;
  EmulatedLoggerState state_;
  std::string name_;
  int modelId_ = -1;
  struct Fault {
    uint32_t address;
    ChunkFault kind;
    int times;
  };
  std::vector<Fault> faults_;
  bool refuse_ = false;
  bool omitAck_ = false;
  int holdAcks_ = 0;
  bool ackHeld_ = false;
  uint64_t pullAfter_ = 0;
  bool pace_ = false;
  uint64_t chunkBytes_ = 0;
  int silentAfterChunks_ = 0;
  bool silentBeforeAck_ = false;
  int chunksSent_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> requests_;
  struct BulkFaultEntry {
    int block;
    BulkFault kind;
    int times;
  };
  std::vector<BulkFaultEntry> bulkFaults_;
  std::vector<int> bulkRequests_;
  bool eraseFails_ = false;
  int eraseMs_ = 0;
  bool switchNoise_ = false;
  bool stayAtRate_ = false;
  bool acknowledgeSwitch_ = false;
  bool hangsOnSwitch_ = false;
  void StartSwitchNoise(uint32_t baud);
};

// The JEDEC identification a logger's flash of that size answers PMTK182,2,9 with: maker C2, type
// 20, capacity byte n for 2^n bytes.
std::string JedecId(uint32_t flashSize);

}  // namespace btd::testing
