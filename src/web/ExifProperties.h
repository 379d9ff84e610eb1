#pragma once
// The EXIF property items of a JPEG file (EXIF 2.3 / TIFF 6.0): read from the APP1 "Exif" segment,
// changed one item at a time, and written back as a new little-endian TIFF block. Values are kept in
// little-endian order whatever the file's byte order. The thumbnail directory (IFD1) is not kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace btd {

enum ExifIfd : uint8_t { kIfd0 = 0, kIfdExif = 1, kIfdGps = 2, kIfdInterop = 3 };

enum ExifType : uint16_t {
  kExifByte = 1,
  kExifAscii = 2,
  kExifShort = 3,
  kExifLong = 4,
  kExifRational = 5,
  kExifUndefined = 7,
  kExifSLong = 9,
  kExifSRational = 10
};

struct ExifProperty {
  uint8_t ifd = kIfd0;
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // count elements, little-endian
};

// Tags used by the photo code.
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagMake = 271;
constexpr uint16_t kTagModel = 272;
constexpr uint16_t kTagDateTimeOriginal = 36867;
constexpr uint16_t kTagFlash = 37385;
constexpr uint16_t kTagFocalLength = 37386;
constexpr uint16_t kTagExposureTime = 33434;
constexpr uint16_t kTagFNumber = 33437;
constexpr uint16_t kTagIsoSpeed = 34855;
constexpr uint16_t kTagExposureBias = 37380;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTagGpsVersion = 0;
constexpr uint16_t kTagGpsLatitudeRef = 1;
constexpr uint16_t kTagGpsLatitude = 2;
constexpr uint16_t kTagGpsLongitudeRef = 3;
constexpr uint16_t kTagGpsLongitude = 4;
constexpr uint16_t kTagGpsAltitudeRef = 5;
constexpr uint16_t kTagGpsAltitude = 6;

// Size in bytes of one element of a TIFF field type; 0 for unknown types.
size_t ExifTypeSize(uint16_t type);

class ExifProperties {
 public:
  // A TIFF block ("II" or "MM" header). Every offset and count is checked against the block; damaged
  // directories are skipped, and false means no usable header.
  bool ParseTiff(const uint8_t* data, size_t size);
  // The first APP1 segment starting "Exif\0\0" of a JPEG file; false when the file is not a JPEG or has
  // no such segment.
  bool ParseJpeg(const uint8_t* data, size_t size);

  const std::vector<ExifProperty>& Items() const { return items_; }
  bool Empty() const { return items_.empty(); }
  const ExifProperty* Find(uint8_t ifd, uint16_t tag) const;
  // Replaces an item of the same directory and tag, or adds it.
  void Set(ExifProperty item);
  void Remove(uint8_t ifd, uint16_t tag);

  // Typed reads; false when missing or of another type.
  bool GetAscii(uint8_t ifd, uint16_t tag, std::string* out) const;
  // BYTE, SHORT or LONG element.
  bool GetUnsigned(uint8_t ifd, uint16_t tag, uint32_t index, uint32_t* out) const;
  // RATIONAL or SRATIONAL element as a quotient; a zero denominator fails.
  bool GetRational(uint8_t ifd, uint16_t tag, uint32_t index, double* out) const;

  void SetAscii(uint8_t ifd, uint16_t tag, const std::string& text);
  void SetShort(uint8_t ifd, uint16_t tag, uint16_t value);
  void SetLong(uint8_t ifd, uint16_t tag, uint32_t value);
  void SetBytes(uint8_t ifd, uint16_t tag, const std::vector<uint8_t>& bytes);
  void SetRationals(uint8_t ifd, uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values);

  // "Exif\0\0" followed by a little-endian TIFF block with IFD0 and its sub-directories; empty when
  // there is nothing to write or the block would not fit one JPEG segment.
  std::vector<uint8_t> BuildApp1() const;

 private:
  void SetItem(uint8_t ifd, uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value);
  void ParseIfd(const uint8_t* data, size_t size, bool big, uint32_t offset, uint8_t ifd, int depth,
                std::vector<uint32_t>& seen);
  std::vector<ExifProperty> items_;
};

// Size of a JPEG's picture from its frame header (SOFn); false when there is none.
bool ReadJpegSize(const uint8_t* data, size_t size, int* width, int* height);
// The JPEG with its EXIF APP1 segment replaced by app1 (placed right after SOI when it had none);
// every other segment and the picture data are copied unchanged. False when the file is not a JPEG
// or its segments are damaged.
bool ReplaceJpegApp1(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& app1, std::vector<uint8_t>* out);

}  // namespace btd
