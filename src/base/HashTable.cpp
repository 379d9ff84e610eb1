/*
 * Stores, finds and unlinks entries in singly linked bucket chains. Find picks the bucket with
 * keyHash_ and the other methods with objectHash_, so the two must give the same number for an
 * entry and its key. Insert does not look for an equal key; the newest entry goes to the head and
 * is found first.
 */
#include "base/HashTable.h"

#include <new>

namespace btd {

HashTable::HashTable(ObjectHashFn objectHash, KeyHashFn keyHash, KeyEqualsFn keyEquals, NextFn next, SetNextFn setNext,
                     uint32_t buckets)
    : objectHash_(objectHash),
      keyHash_(keyHash),
      keyEquals_(keyEquals),
      next_(next),
      setNext_(setNext),
      threshold_(4 * (buckets ? buckets : 1)),
      buckets_(buckets ? buckets : 1, nullptr) {}

void* HashTable::Find(const void* key, bool unlink) {
  uint32_t b = keyHash_(key) % BucketCount();
  void* prev = nullptr;
  for (void* e = buckets_[b]; e; prev = e, e = next_(e)) {
    if (keyEquals_(e, key)) {
      if (unlink) {
        if (prev) {
          setNext_(prev, next_(e));
        } else {
          buckets_[b] = next_(e);
        }
        setNext_(e, nullptr);
      }
      return e;
    }
  }
  return nullptr;
}

void HashTable::Grow() {
  std::vector<void*> grown;
  try {
    grown.assign(buckets_.size() * 2, nullptr);
  } catch (const std::bad_alloc&) {
    // threshold_ stays as it was, so the next Insert tries again.
    return;  // keep working at the old size
  }
  for (void* head : buckets_) {
    for (void* e = head; e;) {
      // Read the link first, since setNext_ overwrites it.
      void* n = next_(e);
      uint32_t b = objectHash_(e) % static_cast<uint32_t>(grown.size());
      setNext_(e, grown[b]);
      grown[b] = e;
      e = n;
    }
  }
  buckets_.swap(grown);
  threshold_ = 4 * BucketCount();
}

void HashTable::Insert(void* entry) {
  // With 16 buckets the threshold is 64, and the table doubles to 32 buckets.
  if (count_ >= threshold_) {
    Grow();
  }
  uint32_t b = objectHash_(entry) % BucketCount();
  setNext_(entry, buckets_[b]);
  buckets_[b] = entry;
  ++count_;
}

bool HashTable::Remove(void* entry) {
  uint32_t b = objectHash_(entry) % BucketCount();
  void* prev = nullptr;
  for (void* e = buckets_[b]; e; prev = e, e = next_(e)) {
    if (e == entry) {
      if (prev) {
        setNext_(prev, next_(e));
      } else {
        buckets_[b] = next_(e);
      }
      setNext_(e, nullptr);
      return true;
    }
  }
  return false;
}

}  // namespace btd
