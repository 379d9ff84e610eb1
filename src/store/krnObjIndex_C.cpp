#include "store/krnObjIndex_C.h"

#include <cstdlib>
#include <cstring>

namespace btd {

static_assert(krnObjIndex_C::kChunkRows == krnObjIndex_C::kFirstRows << 4, "Locate assumes five small chunks");

void krnObjIndex_C::Init(uint32_t rowSize, uint32_t capacity) {
  Clear();
  rowSize_ = (rowSize + 7) & ~7u;
  // A damaged counter must not reserve much; the list still grows as ids come.
  const uint32_t expected = capacity < (1u << 26) ? capacity : (1u << 26);
  chunks_.reserve(expected <= kChunkRows ? 5 : 5 + expected / kChunkRows);
}

void* krnObjIndex_C::Append() {
  if (!rowSize_ || rows_ == UINT32_MAX >> 1) {
    return nullptr;
  }
  size_t chunk = 0, row = 0;
  Locate(rows_, &chunk, &row);
  if (chunk == chunks_.size()) {
    // Left as malloc gives it: a row is zeroed as it is handed out, so pages are touched as used.
    auto* fresh = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(RowsOfChunk(chunk)) * rowSize_));
    if (!fresh) {
      return nullptr;
    }
    chunks_.push_back(fresh);
  }
  unsigned char* at = chunks_[chunk] + row * rowSize_;
  std::memset(at, 0, rowSize_);
  ++rows_;
  return at;
}

void krnObjIndex_C::DropLast() {
  if (rows_ != 0) {
    --rows_;
  }
}

uint32_t krnObjIndex_C::GetCapacity() const {
  uint32_t rows = 0;
  for (size_t c = 0; c < chunks_.size(); ++c) {
    rows += RowsOfChunk(c);
  }
  return rows;
}

void krnObjIndex_C::Clear() {
  for (unsigned char* chunk : chunks_) {
    std::free(chunk);
  }
  std::vector<unsigned char*>().swap(chunks_);
  rows_ = 0;
}

}  // namespace btd
