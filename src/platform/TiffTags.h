#pragma once
// The EXIF and GPS directories of a TIFF file, written through libtiff: new directories are appended
// to the file and IFD0 is pointed at them, so the picture data and every other directory stay where
// they are (offsets inside maker notes keep pointing at their bytes).
#include <cstdint>
#include <string>
#include <vector>

namespace btd {

// One tag: its TIFF field type and count elements of that type, little-endian.
struct TiffTag {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;
};

struct TiffTagSet {
  std::vector<TiffTag> ifd0;  // set in IFD0 beside what it holds (never its picture layout)
  std::vector<TiffTag> exif;  // the whole EXIF directory
  std::vector<TiffTag> gps;   // the whole GPS directory; none keeps IFD0 without one
};

// Rewrites the TIFF file at path in place with these tags. Tags libtiff cannot carry in their
// directory are left out; false when the file is no TIFF libtiff opens or a directory cannot be
// written (the file may then be damaged: callers work on a copy).
bool WriteTiffTags(const std::string& path, const TiffTagSet& tags);

}  // namespace btd
