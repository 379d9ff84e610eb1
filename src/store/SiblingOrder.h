#pragma once
// Dense renumbering of ordered siblings (type definitions among their parent's children, maps among
// their parent map's), shared by the MoveAfter operations of both.
#include <cstdint>

#include "base/PtrList.h"

namespace btd {

// siblings: every sibling (self among them) in fOrder order. With other, self ends up right after
// other; without, self comes first. Orders are written only where they change.
template <class T>
bool MoveAfterAmongSiblings(T* self, T* other, const PtrList& siblings) {
  bool ok = true;
  if (!other) {
    if (self->GetOrder() == 1) {
      return true;
    }
    ok = self->SetOrder(1, true);
    int32_t n = 2;
    for (T* s : siblings.template As<T>()) {
      if (s != self) {
        ok = s->SetOrder(n++, true) && ok;
      }
    }
    return ok;
  }
  // Numbers before self's old place and before other stay unless the first one is not 1.
  T* first = static_cast<T*>(siblings.GetHead());
  bool renumber = first && first->GetOrder() != 1;
  int32_t n = 1;
  for (T* s : siblings.template As<T>()) {
    if (s == self) {
      renumber = true;
      continue;
    }
    if (renumber) {
      ok = s->SetOrder(n, true) && ok;
    }
    if (s == other) {
      ok = self->SetOrder(n + 1, true) && ok;
      n += 2;
      renumber = true;
    } else {
      ++n;
    }
  }
  return ok;
}

}  // namespace btd
