/*
 * Keeps entries in bucket chains and reaches their hash, key and link only through callbacks, so
 * it neither allocates nor frees an entry.
 */
#pragma once
// Chained hash table driven by callbacks; entries carry their own chain link.
#include <cstdint>
#include <vector>

namespace btd {

// An entry can be in just one chain per link field, and its key must keep its hash while it is
// linked.
class HashTable {
 public:
  using ObjectHashFn = uint32_t (*)(const void* entry);
  using KeyHashFn = uint32_t (*)(const void* key);
  using KeyEqualsFn = bool (*)(const void* entry, const void* key);
  using NextFn = void* (*)(const void* entry);
  using SetNextFn = void (*)(void* entry, void* next);

  HashTable(ObjectHashFn objectHash, KeyHashFn keyHash, KeyEqualsFn keyEquals, NextFn next, SetNextFn setNext,
            uint32_t buckets);
  void* Find(const void* key, bool unlink);
  void Insert(void* entry);
  bool Remove(void* entry);
  uint32_t BucketCount() const { return static_cast<uint32_t>(buckets_.size()); }
  uint32_t EntryCount() const { return count_; }

 private:
  void Grow();
  ObjectHashFn objectHash_;
  KeyHashFn keyHash_;
  KeyEqualsFn keyEquals_;
  NextFn next_;
  SetNextFn setNext_;
  uint32_t threshold_;
  uint32_t count_ = 0;
  std::vector<void*> buckets_;
};

}  // namespace btd
