#pragma once
// Memory services under the object store, the pointer list and the XML reader: a bump allocator over
// one zero-filled chunk, and a pool of fixed-size zeroed blocks with a free list.
#include <cstddef>
#include <cstdint>

namespace btd {

class ChunkAlloc {
 public:
  ChunkAlloc() = default;
  ~ChunkAlloc();
  ChunkAlloc(const ChunkAlloc&) = delete;
  ChunkAlloc& operator=(const ChunkAlloc&) = delete;

  // zeroFill false leaves the chunk as malloc gives it: for a caller that zeroes what it takes, so
  // that room never taken is never written (nor its pages touched).
  bool Init(size_t size, bool zeroFill = true);
  // The current position, advanced by count rounded up to 8 (alignment for 64-bit pointers); NULL
  // when fewer bytes remain.
  void* Take(size_t count);
  bool Contains(const void* p) const;
  size_t Size() const { return size_; }
  size_t Remaining() const { return remaining_; }
  ChunkAlloc* next = nullptr;

 private:
  size_t size_ = 0;
  size_t remaining_ = 0;
  unsigned char* start_ = nullptr;
  unsigned char* pos_ = nullptr;
};

class BlockPool {
 public:
  BlockPool() = default;
  ~BlockPool() { Destroy(); }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Block size rounded up to a multiple of the pointer size (at least one pointer); the first chunk
  // holds (asked / 64 + 1) * 64 blocks, each later one twice its predecessor's up to 96 KiB, so
  // that a large pool takes few allocations.
  bool Init(size_t blockSize, size_t blocksAsked);
  void* Alloc();  // an all-zero block, NULL when memory runs out
  void Free(void* block);
  void Destroy();
  size_t BlockSize() const { return blockSize_; }
  size_t BlocksPerChunk() const { return blocksPerChunk_; }  // of the first chunk
  size_t ChunkBytes() const { return chunkBytes_; }          // of the first chunk
  bool IsInitialised() const { return blockSize_ != 0; }
  size_t ChunkCount() const;

 private:
  bool AddChunk();
  size_t chunkBytes_ = 0;
  size_t blockSize_ = 0;
  size_t blocksPerChunk_ = 0;
  size_t nextChunkBlocks_ = 0;
  ChunkAlloc* chunks_ = nullptr;
  void* free_ = nullptr;  // freed blocks, reused first
  // The newest chunk's blocks never handed out, not yet written: a block is zeroed as it is handed
  // out, so the pages of a large chunk are only touched as its blocks are used.
  unsigned char* fresh_ = nullptr;
  size_t freshLeft_ = 0;
};

}  // namespace btd
