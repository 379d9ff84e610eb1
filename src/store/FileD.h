#pragma once
// A file object (FileD, type 3), linked to POIs by FTag relations; fObjType holds the file's kind.
#include "store/krnTagFile_C.h"

namespace btd {

class FileD : public krnTagFile_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjFileD; }
};

}  // namespace btd
