/*
 * Hands out one-byte slots to libraries and takes them back. nextFree_ holds the lowest free slot,
 * or 0 when none is left, so Register need not search from the start and Unregister lowers it when
 * a smaller slot comes free.
 */
#include "store/krnLibRegistry.h"

namespace btd {

krnLibRegistry* krnLibRegistry::registry_ = nullptr;

krnLibRegistry& krnLibRegistry::Instance() {
  if (!registry_) {
    // Never released, so that a library that unregisters at exit (from a static destructor) still
    // finds it.
    registry_ = new krnLibRegistry();
  }
  return *registry_;
}

uint8_t krnLibRegistry::Register(krnLib_C* lib) {
  if (!lib) {
    return 0;
  }
  uint8_t slot = nextFree_;
  if (slot == 0 || slot == 255 || libs_[slot]) {
    slot = 0;
    for (int s = 1; s < 255; ++s) {
      if (!libs_[s]) {
        slot = static_cast<uint8_t>(s);
        break;
      }
    }
    if (slot == 0) {
      return 0;
    }
  }
  libs_[slot] = lib;
  ++count_;
  nextFree_ = 0;
  // The slots below are taken, so the search goes upwards: with 1 and 3 in use, taking 2 leaves 4.
  for (int s = slot + 1; s < 255; ++s) {
    if (!libs_[s]) {
      nextFree_ = static_cast<uint8_t>(s);
      break;
    }
  }
  return slot;
}

void krnLibRegistry::Unregister(uint8_t slot) {
  if (slot == 0 || slot == 255 || !libs_[slot]) {
    return;
  }
  libs_[slot] = nullptr;
  --count_;
  if (nextFree_ == 0 || slot < nextFree_) {
    nextFree_ = slot;
  }
}

}  // namespace btd
