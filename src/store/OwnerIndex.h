#pragma once
// Which records of one relation or property table name an owner (type and id), so that finding an
// owner's records costs what the owner holds rather than what the table holds. A list is told of a
// record when it is made, loaded or moved to the owner; it may still name records that moved on or
// died since, and whoever reads it checks each record against its fields.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace btd {

class OwnerIndex {
 public:
  bool IsBuilt() const { return built_; }
  void MarkBuilt() { built_ = true; }
  // Only owners with an id above 0 are held.
  static bool Holds(int32_t ownerId) { return ownerId > 0; }
  void Note(uint8_t ownerType, int32_t ownerId, int32_t recordId);
  // The record ids told for the owner, rising and without repeats; NULL when none were told. The
  // caller may drop stale ids from it (and leave it empty).
  std::vector<int32_t>* Find(uint8_t ownerType, int32_t ownerId);
  void Clear();

 private:
  struct List {
    std::vector<int32_t> ids;
    bool sorted = true;
  };
  static uint64_t Key(uint8_t ownerType, int32_t ownerId) {
    return (static_cast<uint64_t>(ownerType) << 32) | static_cast<uint32_t>(ownerId);
  }
  std::unordered_map<uint64_t, List> lists_;
  bool built_ = false;
};

}  // namespace btd
