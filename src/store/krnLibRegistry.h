#pragma once
// Process-wide registry through which every record finds its library by a one-byte slot (1..254).
// Created on first use and never destroyed; used from the UI thread only.
#include <cstdint>

namespace btd {

class krnLib_C;

class krnLibRegistry {
 public:
  static krnLibRegistry& Instance();
  // NULL until the first library registered.
  static krnLibRegistry* Existing() { return registry_; }

  // Takes the lowest free slot; 0 when all 254 are taken.
  uint8_t Register(krnLib_C* lib);
  // NULL for 0, 255 and empty slots.
  krnLib_C* Get(uint8_t slot) const { return slot == 255 ? nullptr : libs_[slot]; }
  void Unregister(uint8_t slot);
  uint8_t GetCount() const { return count_; }

 private:
  krnLibRegistry() = default;
  static krnLibRegistry* registry_;
  uint8_t nextFree_ = 1;  // 0 = none known
  uint8_t count_ = 0;
  krnLib_C* libs_[255] = {};  // libs_[0] stays NULL
};

// The library of a slot; NULL while no registry exists. Inline: every record asks it.
inline krnLib_C* GetLibraryBySlot(uint8_t slot) {
  krnLibRegistry* reg = krnLibRegistry::Existing();
  return reg ? reg->Get(slot) : nullptr;
}

}  // namespace btd
