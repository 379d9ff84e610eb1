// TIFF tag writing over a file of outside bytes: libtiff opens the photo for update and our EXIF and
// GPS directories are appended to it. Whatever the bytes, the write ends; a written file is a TIFF
// that libtiff opens again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/TiffTags.h"

namespace {

btd::TiffTag Ascii(uint16_t tag, const char* text) {
  btd::TiffTag t{tag, 2, 0, {}};
  for (const char* p = text; *p; ++p) {
    t.value.push_back(static_cast<uint8_t>(*p));
  }
  t.value.push_back(0);
  t.count = static_cast<uint32_t>(t.value.size());
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path path = btd::fuzz::WriteInput("photo.tif", data, size);
  btd::TiffTagSet tags;
  tags.exif.push_back(Ascii(36867, "2016:01:01 00:15:00"));
  tags.gps.push_back(Ascii(1, "S"));
  tags.gps.push_back(btd::TiffTag{2, 5, 3, {33, 0, 0, 0, 1, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}});
  tags.gps.push_back(btd::TiffTag{5, 1, 1, {1}});
  // A value of the wrong size is left out, never read past.
  tags.gps.push_back(btd::TiffTag{6, 5, 2, {3, 0, 0, 0}});
  tags.ifd0.push_back(btd::TiffTag{274, 3, 1, {1, 0}});
  if (btd::WriteTiffTags(path.string(), tags)) {
    btd::TiffTagSet none;
    if (!btd::WriteTiffTags(path.string(), none)) {
      abort();
    }
  }
  return 0;
}
