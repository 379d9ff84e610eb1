#pragma once
// A tag (TagD, type 2); tag links are NTag relations from the tagged object to the tag.
#include "store/krnTagFile_C.h"

namespace btd {

class TagD : public krnTagFile_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjTagD; }
};

}  // namespace btd
