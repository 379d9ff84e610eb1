#pragma once
// The receive machine of the logger link: assembles NMEA 0183 style sentences ("$", fields separated
// by ",", "*", two hexadecimal checksum digits, a line end) out of the bytes a port delivers, and
// drops whatever is malformed. The state, the buffered bytes and a partial sentence survive between
// calls, so a sentence may span several reads.
//
// States: 0 idle (wait for '$'), 1 just after a complete sentence, 2 in the body, 3 and 4 the two
// checksum digits, 6 the line end, 7 drop (never seen from outside), 8 complete.
#include <cstdint>
#include <vector>

#include "base/NarrowString.h"

namespace btd {

// Where the receiver takes its bytes from (the link's serial port, or memory in tests). Either call
// may throw CSerialException; the receiver treats that as nothing having arrived.
class SentenceByteSource {
 public:
  virtual ~SentenceByteSource() = default;
  virtual int InQueueCount() = 0;
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
};

class SentenceReceiver {
 public:
  static constexpr int kBufferSize = 4352;
  static constexpr int kMaxFieldLength = kBufferSize - 1;  // a longer field drops its sentence

  // Advances over the buffered bytes, reading once from the source when they run out (at most
  // kBufferSize bytes, as many as its queue holds). Returns the number of fields of a sentence
  // completed now (the bytes after it stay buffered for the next call), or 0: nothing complete yet, or
  // a completed sentence without fields.
  int ReadSentence(SentenceByteSource& source);

  // Back to state 0 with nothing buffered and no fields.
  void Reset();

  int State() const { return state_; }
  // The fields of the sentence being received or just completed; field 0 is its name ("PMTK001").
  std::vector<NarrowString>& Fields() { return fields_; }
  const std::vector<NarrowString>& Fields() const { return fields_; }

 private:
  void EndField();

  int state_ = 0;
  uint8_t buffer_[kBufferSize] = {};
  int readPos_ = 0;
  int readCount_ = 0;
  char field_[kBufferSize] = {};
  int fieldLength_ = 0;
  uint8_t receivedChecksum_ = 0;
  uint8_t computedChecksum_ = 0;
  bool hasChecksum_ = false;
  std::vector<NarrowString> fields_;
};

}  // namespace btd
