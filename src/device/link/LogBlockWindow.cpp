#include "device/link/LogBlockWindow.h"

#include "device/records/HexField.h"

namespace btd {

void LogBlockWindow::Open(uint32_t start, uint32_t length) {
  sink_ = std::make_unique<ByteBuffer>();
  windowStart_ = start;
  nextExpected_ = start;
  windowEnd_ = start + length - 1;
  active_ = true;
}

std::unique_ptr<ByteBuffer> LogBlockWindow::Close() {
  active_ = false;
  windowStart_ = windowEnd_ = nextExpected_ = 0;
  return std::move(sink_);
}

bool LogBlockWindow::AcceptChunk(const std::vector<NarrowString>& fields) {
  if (!active_ || !sink_ || fields.size() != 4 || Complete()) {
    return false;
  }
  const uint32_t address = static_cast<uint32_t>(HexFieldToInt(fields[2].str()));
  const std::string& data = fields[3].str();
  if (address != nextExpected_) {
    return false;
  }
  // A block that is not a whole number of chunks ends with a short one.
  const uint32_t left = windowEnd_ - nextExpected_ + 1;
  const int size = left < static_cast<uint32_t>(chunkSize_) ? static_cast<int>(left) : chunkSize_;
  // The length is checked before decoding, so a long field never reaches past the chunk buffer.
  if (data.size() != static_cast<size_t>(size) * 2) {
    return false;
  }
  uint8_t chunk[kMaxChunkSize];
  if (HexFieldToBytes(data, chunk, static_cast<size_t>(size)) != size * 2) {
    return false;
  }
  if (!sink_->Append(size, chunk)) {
    return false;
  }
  nextExpected_ += static_cast<uint32_t>(size);
  return true;
}

}  // namespace btd
