#pragma once
// Id index of one record table: slot id - 1 holds the record of that id. Records have stable
// addresses in their pool, so a plain growing array serves every size of table.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace btd {

class krnObj_C;

class krnObjIndex_C {
 public:
  // Reserves room for the given number of ids (0 gives 256), rounded up to a multiple of 256.
  void Init(uint32_t capacity);
  // Enters a record under its id; false for id 0.
  bool Put(krnObj_C* rec);
  // The record of the id, NULL for 0 or an id never entered.
  krnObj_C* Get(int32_t id) const {
    if (id <= 0 || static_cast<size_t>(id) > slots_.size()) {
      return nullptr;
    }
    return slots_[static_cast<size_t>(id) - 1];
  }
  uint32_t GetHighestId() const { return static_cast<uint32_t>(slots_.size()); }
  uint32_t GetCapacity() const { return static_cast<uint32_t>(slots_.capacity()); }
  void Clear();

 private:
  std::vector<krnObj_C*> slots_;
};

}  // namespace btd
