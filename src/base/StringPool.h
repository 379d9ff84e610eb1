#pragma once
// Interns UTF-16 texts so that equal texts share one pointer; nothing is freed before the pool.
#include <cstdint>
#include <memory>

#include "base/BlockPool.h"
#include "base/HashTable.h"

namespace btd {

class StringPool {
 public:
  explicit StringPool(size_t firstChunkSize = 4096);
  ~StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // NULL or "" gives the shared empty string; a pooled pointer is returned as it is.
  const char16_t* Intern(const char16_t* text);
  bool Owns(const char16_t* text) const;
  static const char16_t* SharedEmpty();
  static uint32_t Hash(const char16_t* text, size_t length);

  size_t BytesReserved() const { return reserved_; }
  size_t BytesUsed() const { return used_; }
  const HashTable& Table() const { return table_; }

 private:
  struct LongString {
    char16_t* text;
    LongString* next;
  };
  size_t reserved_ = 0;
  size_t used_ = 0;
  HashTable table_;
  ChunkAlloc* chunks_ = nullptr;
  LongString* longStrings_ = nullptr;
};

}  // namespace btd
