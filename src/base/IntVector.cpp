/*
 * Grows the array on access, so reading an element through At can also raise the size.
 */
#include "base/IntVector.h"

#include <cstddef>

namespace btd {

IntVector::IntVector(int initialCapacity) : initialCapacity_(initialCapacity) {
  items_.assign(static_cast<size_t>(initialCapacity > 0 ? initialCapacity : 0), 0);
}

int& IntVector::At(int i) {
  if (i < 0) {
    i = 0;
  }
  // At(10) on capacity 8 resizes to 20, which invalidates references returned earlier.
  if (i >= GetCapacity()) {
    items_.resize(static_cast<size_t>(i == 0 ? 1 : 2 * i), 0);
  }
  if (i >= size_) {
    size_ = i + 1;
  }
  return items_[static_cast<size_t>(i)];
}

void IntVector::Fill(int value) {
  for (int& v : items_) {
    v = value;
  }
  size_ = GetCapacity();
}

}  // namespace btd
