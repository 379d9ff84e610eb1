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
  static krnLibRegistry* Existing();

  // Takes the lowest free slot; 0 when all 254 are taken.
  uint8_t Register(krnLib_C* lib);
  // NULL for 0, 255 and empty slots.
  krnLib_C* Get(uint8_t slot) const;
  void Unregister(uint8_t slot);
  uint8_t GetCount() const { return count_; }

 private:
  krnLibRegistry() = default;
  uint8_t nextFree_ = 1;  // 0 = none known
  uint8_t count_ = 0;
  krnLib_C* libs_[255] = {};
};

// The library of a slot; NULL while no registry exists.
krnLib_C* GetLibraryBySlot(uint8_t slot);

}  // namespace btd
