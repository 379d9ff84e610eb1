#include "base/BlockPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace btd {

ChunkAlloc::~ChunkAlloc() { std::free(start_); }

bool ChunkAlloc::Init(size_t size, bool zeroFill) {
  std::free(start_);
  const size_t bytes = size ? size : 1;
  start_ = static_cast<unsigned char*>(zeroFill ? std::calloc(1, bytes) : std::malloc(bytes));
  pos_ = start_;
  size_ = start_ ? size : 0;
  remaining_ = size_;
  next = nullptr;
  return start_ != nullptr;
}

void* ChunkAlloc::Take(size_t count) {
  size_t rounded = (count + 7) & ~static_cast<size_t>(7);
  if (!start_ || rounded > remaining_) {
    return nullptr;
  }
  void* p = pos_;
  pos_ += rounded;
  remaining_ -= rounded;
  return p;
}

bool ChunkAlloc::Contains(const void* p) const {
  auto* b = static_cast<const unsigned char*>(p);
  return start_ && b >= start_ && b < start_ + size_;
}

bool BlockPool::Init(size_t blockSize, size_t blocksAsked) {
  Destroy();
  constexpr size_t kWord = sizeof(void*);
  blockSize_ = blockSize < kWord ? kWord : (blockSize + kWord - 1) / kWord * kWord;
  blocksPerChunk_ = (blocksAsked / 64 + 1) * 64;
  chunkBytes_ = blockSize_ * blocksPerChunk_;
  nextChunkBlocks_ = blocksPerChunk_;
  return AddChunk();
}

bool BlockPool::AddChunk() {
  // Below the size malloc serves with freshly mapped pages: chunks reuse freed heap memory.
  constexpr size_t kLargestChunkBytes = 96 << 10;
  const size_t blocks = nextChunkBlocks_;
  auto* chunk = new (std::nothrow) ChunkAlloc();
  if (!chunk || !chunk->Init(blockSize_ * blocks, false)) {
    delete chunk;
    return false;
  }
  fresh_ = static_cast<unsigned char*>(chunk->Take(blockSize_ * blocks));
  freshLeft_ = blocks;
  chunk->next = chunks_;
  chunks_ = chunk;
  const size_t largest = kLargestChunkBytes / blockSize_;
  nextChunkBlocks_ = blocks >= largest ? blocks : (blocks * 2 < largest ? blocks * 2 : largest);
  return true;
}

void* BlockPool::Alloc() {
  if (!blockSize_) {
    return nullptr;
  }
  if (free_) {
    void* block = free_;
    std::memcpy(&free_, block, sizeof free_);
    std::memset(block, 0, sizeof(void*));
    return block;
  }
  if (freshLeft_ == 0 && !AddChunk()) {
    return nullptr;
  }
  void* block = fresh_;
  fresh_ += blockSize_;
  --freshLeft_;
  std::memset(block, 0, blockSize_);
  return block;
}

void BlockPool::Free(void* block) {
  if (!block) {
    return;
  }
  std::memset(block, 0, blockSize_);
  std::memcpy(block, &free_, sizeof free_);
  free_ = block;
}

size_t BlockPool::ChunkCount() const {
  size_t n = 0;
  for (const ChunkAlloc* c = chunks_; c; c = c->next) {
    ++n;
  }
  return n;
}

void BlockPool::Destroy() {
  while (chunks_) {
    ChunkAlloc* n = chunks_->next;
    delete chunks_;
    chunks_ = n;
  }
  free_ = nullptr;
  fresh_ = nullptr;
  freshLeft_ = 0;
}

}  // namespace btd
