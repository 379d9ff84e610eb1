/*
 * Adapts an owned serial port to the byte link interface and turns port exceptions into return
 * values, so callers see only results. A write loops until the whole block is out, while a read
 * returns at most what is already queued. Both check IsOpen first, which makes a null or closed
 * port an ordinary failure.
 */
#include "device/port/SerialEpoByteLink.h"

#include <algorithm>

namespace btd {

SerialEpoByteLink::SerialEpoByteLink(std::unique_ptr<CSerialPort> port) : port_(std::move(port)) {
  if (IsOpen()) {
    try {
      port_->UseImmediateReads();
    } catch (const CSerialException&) {
      // A port that cannot be switched to immediate reads is closed, so later calls fail instead
      // of blocking.
      port_->Close();
    }
  }
}

SerialEpoByteLink::~SerialEpoByteLink() { Close(); }

void SerialEpoByteLink::Close() {
  if (port_ != nullptr) {
    port_->Close();
  }
}

bool SerialEpoByteLink::WriteBytes(const uint8_t* data, size_t size) {
  if (!IsOpen()) {
    return false;
  }
  try {
    size_t at = 0;
    while (at < size) {
      const uint32_t n = port_->Write(data + at, static_cast<uint32_t>(size - at));
      // No progress counts as failure, otherwise the loop would never end; bytes sent earlier are
      // not taken back.
      if (n == 0) {
        return false;
      }
      at += n;
    }
    return true;
  } catch (const CSerialException&) {
    return false;
  }
}

int SerialEpoByteLink::ReadBytes(uint8_t* buffer, size_t capacity, int waitMs) {
  if (!IsOpen()) {
    return -1;
  }
  try {
    int waiting = port_->InQueueCount();
    if (waiting <= 0) {
      // The upload polls in steps of a few milliseconds, so this short wait never holds the GUI back.
      if (waitMs <= 0 || !port_->WaitForReceive(static_cast<uint32_t>(waitMs))) {
        return 0;
      }
      // The count from before the wait is stale, so the queue is asked again. Zero still means
      // nothing yet, as opposed to -1 for a failed link.
      waiting = port_->InQueueCount();
    }
    if (waiting <= 0) {
      return 0;
    }
    const uint32_t want = static_cast<uint32_t>(std::min(capacity, static_cast<size_t>(waiting)));
    return static_cast<int>(port_->Read(buffer, want));
  } catch (const CSerialException&) {
    return -1;
  }
}

}  // namespace btd
