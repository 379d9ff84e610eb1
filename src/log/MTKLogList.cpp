#include "log/MTKLogList.h"

#include <algorithm>
#include <new>
#include <utility>

#include "log/MTKDumpReader.h"

namespace btd {

// The room is counted now and allocated at the first point: a reader that finds none costs nothing.
MTKLogList::MTKLogList() : capacity_(kGrowStep) {}

MTKLogList::~MTKLogList() { FreeItems(); }

MTKLogList::MTKLogList(MTKLogList&& other) noexcept
    : count_(other.count_), capacity_(other.capacity_), items_(other.items_), sats_(std::move(other.sats_)) {
  other.items_ = nullptr;
  other.count_ = 0;
  other.capacity_ = kGrowStep;
  other.sats_.Clear();
}

void MTKLogList::FreeItems() {
  for (int i = 0; i < count_; ++i) {
    items_[i].~CMTKLog();
  }
  ::operator delete(items_);
  items_ = nullptr;
  count_ = 0;
}

void MTKLogList::Clear() {
  for (int i = 0; i < count_; ++i) {
    items_[i].~CMTKLog();
  }
  count_ = 0;
  sats_.Reset();
}

namespace {

// Raw room: a point is constructed when it is added, so room never used is never written.
CMTKLog* AllocateRoom(int capacity) {
  return static_cast<CMTKLog*>(::operator new(sizeof(CMTKLog) * static_cast<size_t>(capacity), std::nothrow));
}

}  // namespace

bool MTKLogList::Reserve(int capacity) {
  if (!items_ && capacity > 0) {
    capacity_ = capacity;  // nothing allocated yet: exactly the room asked for
    return Grow();
  }
  if (capacity <= capacity_) {
    return true;
  }
  CMTKLog* bigger = AllocateRoom(capacity);
  if (!bigger) {
    return false;
  }
  for (int i = 0; i < count_; ++i) {
    // Satellites in the arena stay where they are.
    new (&bigger[i]) CMTKLog();
    bigger[i].TakeOver(items_[i]);
    items_[i].~CMTKLog();
  }
  ::operator delete(items_);
  items_ = bigger;
  capacity_ = capacity;
  return true;
}

bool MTKLogList::Grow() {
  if (!items_ && capacity_ > 0) {
    items_ = AllocateRoom(capacity_);
    return items_ != nullptr;
  }
  if (count_ < capacity_) {
    return true;
  }
  return Reserve(capacity_ + std::max(kGrowStep, capacity_));
}

bool MTKLogList::Add(const CMTKLog& point) {
  if (!Grow()) {
    return false;
  }
  CMTKLog* slot = new (&items_[count_]) CMTKLog();
  if (!slot->AssignInArena(point, sats_)) {
    slot->~CMTKLog();  // the copy's satellite list could not be made
    return false;
  }
  ++count_;
  return true;
}

bool MTKLogList::AddWithoutSatellites(const CMTKLog& point) {
  if (!Grow()) {
    return false;
  }
  CMTKLog* slot = new (&items_[count_]) CMTKLog();
  slot->CopyPlainFields(point);
  ++count_;
  return true;
}

CMTKLog& MTKLogList::GetAt(int index) {
  if (!items_ || count_ == 0) {
    thread_local CMTKLog none;  // an empty list: the room holds no point yet
    none = CMTKLog();
    return none;
  }
  return items_[index >= 0 && index < count_ ? index : 0];
}

const CMTKLog& MTKLogList::GetAt(int index) const { return const_cast<MTKLogList*>(this)->GetAt(index); }

int MTKLogList::LoadDumpFile(std::FILE* file) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) {
    return 0;
  }
  long length = std::ftell(file);
  if (length <= 0) {
    return 0;
  }
  std::rewind(file);
  MTKDumpReader reader(file, 0);
  return reader.ReadAllToMTKLog(*this);
}

int MTKLogList::LoadDumpRecords(std::FILE* file, std::vector<MTKRecordPlace>* places) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= 0) {
    return 0;
  }
  std::rewind(file);
  MTKDumpReader reader(file, 0);
  reader.SetPlaces(places);
  reader.SetWithoutSatellites(true);
  return reader.ReadAllToMTKLog(*this);
}

}  // namespace btd
