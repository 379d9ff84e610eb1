#include "store/krnObjIndex_C.h"

#include "store/krnObj_C.h"

namespace btd {

void krnObjIndex_C::Init(uint32_t capacity) {
  slots_.clear();
  const uint32_t rounded = capacity == 0 ? 256 : ((capacity + 255) / 256) * 256;
  // A damaged counter must not reserve the whole memory; the array still grows as ids come.
  slots_.reserve(rounded < (1u << 20) ? rounded : (1u << 20));
}

bool krnObjIndex_C::Put(krnObj_C* rec) {
  if (!rec || rec->GetId() <= 0) {
    return false;
  }
  const size_t id = static_cast<size_t>(rec->GetId());
  if (id > slots_.size()) {
    slots_.resize(id, nullptr);
  }
  slots_[id - 1] = rec;
  return true;
}

void krnObjIndex_C::Clear() { std::vector<krnObj_C*>().swap(slots_); }

}  // namespace btd
