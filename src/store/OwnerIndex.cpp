#include "store/OwnerIndex.h"

#include <algorithm>

namespace btd {

void OwnerIndex::Note(uint8_t ownerType, int32_t ownerId, int32_t recordId) {
  if (!built_ || !Holds(ownerId)) {
    return;
  }
  List& list = lists_[Key(ownerType, ownerId)];
  if (!list.ids.empty()) {
    if (list.ids.back() == recordId) {
      return;
    }
    if (list.ids.back() > recordId) {
      list.sorted = false;  // a reused id
    }
  }
  list.ids.push_back(recordId);
}

std::vector<int32_t>* OwnerIndex::Find(uint8_t ownerType, int32_t ownerId) {
  auto it = lists_.find(Key(ownerType, ownerId));
  if (it == lists_.end()) {
    return nullptr;
  }
  List& list = it->second;
  if (!list.sorted) {
    std::sort(list.ids.begin(), list.ids.end());
    list.ids.erase(std::unique(list.ids.begin(), list.ids.end()), list.ids.end());
    list.sorted = true;
  }
  return &list.ids;
}

void OwnerIndex::Clear() {
  lists_.clear();
  built_ = false;
}

}  // namespace btd
