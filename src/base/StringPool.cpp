#include "base/StringPool.h"

#include <cstdlib>
#include <cstring>

namespace btd {
namespace {

constexpr size_t kChunkSize = 4096;
const char16_t kSharedEmpty[1] = {0};

// A pooled entry: its hash, its chain link, then the text and its terminator.
struct Entry {
  uint32_t hash;
  Entry* next;
  char16_t text[1];
};

struct Key {
  const char16_t* text;
  size_t length;
  uint32_t hash;
};

size_t EntryBytes(size_t length) { return offsetof(Entry, text) + (length + 1) * sizeof(char16_t); }

uint32_t ObjectHash(const void* e) { return static_cast<const Entry*>(e)->hash; }
uint32_t KeyHash(const void* k) { return static_cast<const Key*>(k)->hash; }
bool KeyEquals(const void* e, const void* k) {
  auto* entry = static_cast<const Entry*>(e);
  auto* key = static_cast<const Key*>(k);
  return entry->hash == key->hash && std::memcmp(entry->text, key->text, key->length * sizeof(char16_t)) == 0 &&
         entry->text[key->length] == 0;
}
void* NextOf(const void* e) { return static_cast<const Entry*>(e)->next; }
void SetNext(void* e, void* n) { static_cast<Entry*>(e)->next = static_cast<Entry*>(n); }

}  // namespace

StringPool::StringPool(size_t firstChunkSize) : table_(ObjectHash, KeyHash, KeyEquals, NextOf, SetNext, 512) {
  // Chunks are chained through ChunkAlloc::next (the block pool's own list); the destructor frees them.
  auto* c = new ChunkAlloc();
  if (c->Init(firstChunkSize ? firstChunkSize : kChunkSize)) {
    chunks_ = c;
    reserved_ = c->Size();
  } else {
    delete c;
  }
}

StringPool::~StringPool() {
  while (chunks_) {
    ChunkAlloc* n = chunks_->next;
    delete chunks_;
    chunks_ = n;
  }
  while (longStrings_) {
    LongString* n = longStrings_->next;
    std::free(longStrings_->text);
    delete longStrings_;
    longStrings_ = n;
  }
}

const char16_t* StringPool::SharedEmpty() { return kSharedEmpty; }

uint32_t StringPool::Hash(const char16_t* text, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = h * 9 + text[i];
  }
  return h;
}

bool StringPool::Owns(const char16_t* text) const {
  for (ChunkAlloc* c = chunks_; c; c = c->next) {
    if (c->Contains(text)) {
      return true;
    }
  }
  return false;
}

const char16_t* StringPool::Intern(const char16_t* text) {
  if (!text || !*text || text == kSharedEmpty) {
    return kSharedEmpty;
  }
  size_t n = 0;
  while (text[n]) {
    ++n;
  }
  size_t bytes = EntryBytes(n);
  auto makeLong = [&]() -> const char16_t* {
    auto* copy = static_cast<char16_t*>(std::calloc(n + 1, sizeof(char16_t)));
    if (!copy) {
      return kSharedEmpty;
    }
    std::memcpy(copy, text, n * sizeof(char16_t));
    longStrings_ = new LongString{copy, longStrings_};
    return copy;
  };
  if (!chunks_ || bytes > chunks_->Size()) {
    return makeLong();
  }
  if (Owns(text)) {
    return text;
  }
  Key key{text, n, Hash(text, n)};
  if (auto* found = static_cast<Entry*>(table_.Find(&key, false))) {
    return found->text;
  }
  void* mem = nullptr;
  size_t before = 0;
  for (ChunkAlloc* c = chunks_; c && !mem; c = c->next) {
    before = c->Remaining();
    mem = c->Take(bytes);
    if (mem) {
      used_ += before - c->Remaining();
    }
  }
  if (!mem) {
    if (bytes > kChunkSize) {
      return makeLong();
    }
    auto* c = new ChunkAlloc();
    if (!c->Init(kChunkSize)) {
      delete c;
      return kSharedEmpty;
    }
    c->next = chunks_;
    chunks_ = c;
    reserved_ += kChunkSize;
    before = c->Remaining();
    mem = c->Take(bytes);
    used_ += before - c->Remaining();
  }
  auto* e = static_cast<Entry*>(mem);
  e->hash = key.hash;
  e->next = nullptr;
  std::memcpy(e->text, text, n * sizeof(char16_t));
  e->text[n] = 0;
  table_.Insert(e);
  return e->text;
}

}  // namespace btd
