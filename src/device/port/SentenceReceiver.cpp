/*
 * Turns a raw byte stream into checked sentences, one state transition per byte. ReadSentence
 * refills the buffer at most once per call and feeds it through the state switch, while EndField
 * moves the collected characters into the field list. Position, state, partial field and checksum
 * are members, so a call that runs dry is resumed by the next one. A finished sentence's fields
 * stay readable until a later call consumes another byte.
 */
#include "device/port/SentenceReceiver.h"

#include <string_view>

#include "device/port/CSerialPort.h"

namespace btd {
namespace {

// The value of a hexadecimal digit in either case, -1 for any other byte.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

void SentenceReceiver::Reset() {
  state_ = 0;
  readPos_ = 0;
  readCount_ = 0;
  fieldLength_ = 0;
  receivedChecksum_ = 0;
  computedChecksum_ = 0;
  hasChecksum_ = false;
  fields_.clear();
}

void SentenceReceiver::EndField() {
  fields_.emplace_back(std::string_view(field_, static_cast<size_t>(fieldLength_)));
  fieldLength_ = 0;
}

int SentenceReceiver::ReadSentence(SentenceByteSource& source) {
  if (state_ == 8) {
    // The completed state lasts only until the next call, so the caller can still see it through
    // State().
    state_ = 1;
  }
  bool didRead = false;
  for (;;) {
    if (readPos_ >= readCount_) {
      // Having read once already, the call gives up here instead of waiting for more; a read that
      // delivered nothing also ends this way.
      if (didRead) {
        return 0;
      }
      didRead = true;
      readPos_ = 0;
      readCount_ = 0;
      try {
        int waiting = source.InQueueCount();
        if (waiting <= 0) {
          return 0;
        }
        if (waiting > kBufferSize) {
          waiting = kBufferSize;
        }
        uint32_t got = source.Read(buffer_, static_cast<uint32_t>(waiting));
        readCount_ = static_cast<int>(got > static_cast<uint32_t>(kBufferSize) ? kBufferSize : got);
      } catch (const CSerialException&) {
        return 0;
      }
      continue;
    }
    uint8_t c = buffer_[readPos_++];
    switch (state_) {
      case 0:
      case 1:
        fields_.clear();
        if (c == '$') {
          state_ = 2;
          fieldLength_ = 0;
          computedChecksum_ = 0;
          receivedChecksum_ = 0;
          hasChecksum_ = false;
        } else if (!IsLineEnd(c) && state_ == 1) {
          state_ = 7;
        }
        break;
      case 2:
        if (IsLineEnd(c)) {
          // Without a checksum the first line-end byte only leads to state 6 and a second one
          // completes the sentence, as in CR LF.
          state_ = 6;  // no checksum; what came after the last comma is not a field
        } else if (c == '*') {
          EndField();
          state_ = 3;
        } else if (c == ',') {
          // The checksum covers the commas too, but neither the '$' nor the '*'.
          computedChecksum_ ^= c;
          EndField();
        } else {
          field_[fieldLength_++] = static_cast<char>(c);
          computedChecksum_ ^= c;
        }
        break;
      case 3: {
        int v = HexValue(c);
        if (v < 0) {
          state_ = 7;
        } else {
          // High digit first: for "4A" this stores 4 * 16 = 64, and the next state adds 10 to give
          // 74.
          receivedChecksum_ = static_cast<uint8_t>(v * 16);
          state_ = 4;
        }
        break;
      }
      case 4: {
        int v = HexValue(c);
        if (v < 0) {
          state_ = 7;
        } else {
          receivedChecksum_ = static_cast<uint8_t>(receivedChecksum_ + v);
          hasChecksum_ = true;
          state_ = 6;
        }
        break;
      }
      case 6:
        if (!IsLineEnd(c)) {
          state_ = 7;
        } else if (hasChecksum_ && receivedChecksum_ != computedChecksum_) {
          state_ = 7;
        } else {
          state_ = 8;
        }
        break;
      default:
        state_ = 0;
        break;
    }
    // Checked after each byte: the last one that fits goes to index 4351 and makes the length
    // 4352, which drops the sentence before another write could pass the end of field_.
    if (fieldLength_ > kMaxFieldLength) {
      state_ = 7;
    }
    if (state_ == 7) {
      fields_.clear();
      fieldLength_ = 0;
      state_ = 0;
    }
    if (state_ == 8) {
      return static_cast<int>(fields_.size());
    }
  }
}

}  // namespace btd
