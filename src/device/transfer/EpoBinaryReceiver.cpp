/*
 * Parses framed packets one byte per call, so a packet may be split over several reads. The
 * payload gathers in a side buffer and is swapped into the visible one only after CR LF, so a
 * broken frame leaves the last complete packet readable.
 */
#include "device/transfer/EpoBinaryReceiver.h"

namespace btd {

void EpoBinaryReceiver::Reset() {
  state_ = kWaitStart;
  length_ = 0;
  collecting_.clear();
  payload_.clear();
}

bool EpoBinaryReceiver::Feed(uint8_t byte) {
  switch (state_) {
    case kWaitStart:
      if (byte == 0x04) {
        state_ = kWaitSecond;
      }
      return false;
    case kWaitSecond:
      state_ = byte == 0x24 ? kLengthLow : kWaitStart;
      length_ = 0;
      return false;
    case kLengthLow:
      length_ = byte;
      state_ = kLengthHigh;
      return false;
    case kLengthHigh:
      length_ |= static_cast<size_t>(byte) << 8;
      collecting_.clear();
      state_ = kPayload;
      // The total length counts the four header bytes and CR LF; a shorter one cannot be a packet.
      if (length_ < 6 || length_ - 6 > kMaxPayload) {
        state_ = kWaitStart;
      }
      return false;
    case kPayload:
      // A total length of 10 leaves 4 payload bytes, and the byte after them must be CR.
      if (collecting_.size() < length_ - 6) {
        collecting_.push_back(byte);
        return false;
      }
      state_ = byte == 0x0D ? kWaitLf : kWaitStart;
      return false;
    case kWaitLf:
      state_ = kWaitStart;
      if (byte != 0x0A) {
        return false;
      }
      payload_.swap(collecting_);
      collecting_.clear();
      return true;
  }
  return false;
}

}  // namespace btd
