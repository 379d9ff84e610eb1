#pragma once
// An 8-bit RGB picture with the few operations the icon, image-grid and photo code needs: load, crop,
// resample, turn, save. JPEG (libjpeg) and PNG (libpng) are read and written directly; the other
// picture types are read through ImageMagick's Magick++ with the decoder named by the type, never one
// guessed from the bytes, and TIFF is written through it too. EMF has no decoder on this system and
// does not load.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace btd {

// Picture type numbers of the image code (the file-extension table lives with its users).
constexpr int kImageTypeBmp = 1;
constexpr int kImageTypeGif = 2;
constexpr int kImageTypeJpeg = 3;
constexpr int kImageTypePng = 4;
constexpr int kImageTypeIco = 5;
constexpr int kImageTypeTiff = 6;
constexpr int kImageTypeTga = 7;
constexpr int kImageTypePcx = 8;
constexpr int kImageTypeWbmp = 9;
constexpr int kImageTypeWmf = 10;  // WMF; EMF shares the number and has no decoder
constexpr int kImageTypeJp2 = 11;  // JPEG 2000 file or code stream
constexpr int kImageTypeJpc = 12;  // JPEG 2000 code stream
constexpr int kImageTypePgx = 13;
constexpr int kImageTypePnm = 14;  // PBM, PGM, PPM, PAM
constexpr int kImageTypeSunRaster = 15;

class RasterImage {
 public:
  RasterImage() = default;

  static bool CanLoad(int type) { return type >= kImageTypeBmp && type <= kImageTypeSunRaster; }

  // A blank picture of one colour; false for sizes out of range.
  bool Create(int width, int height, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0);
  // False (and the picture empty) when the file is missing, damaged, too large or of a type that
  // does not load. Transparent PNG pixels are laid over white.
  bool Load(const std::filesystem::path& path, int type);
  // The same from the bytes of a file.
  bool Decode(const uint8_t* data, size_t size, int type);
  // JPEG with quality 1..100, PNG, or TIFF (8-bit RGB, LZW, through Magick++; no EXIF).
  bool Save(const std::filesystem::path& path, int type, int quality = 90) const;
  // A photo: unlike Load, a JPEG whose data is damaged or cut short (libjpeg recovers with a warning
  // and grey rows) fails.
  bool LoadJpegStrict(const std::filesystem::path& path);
  // JPEG with an APP1 segment (its payload, such as "Exif\0\0" and a TIFF block) right after SOI and
  // no JFIF header; an empty or over-long payload (above 65533 bytes) writes no segment.
  bool SaveJpegWithApp1(const std::filesystem::path& path, int quality, const std::vector<uint8_t>& app1) const;
  // A quarter turn clockwise or counter-clockwise.
  bool Rotate90(bool clockwise);
  // Draws one line of text with the built-in 5 x 7 pixel font, each font pixel a scale x scale square,
  // in the colour over a one-pixel dark shadow; clipped to the picture. Digits, blank and
  // "+-.,:/()" and the letters a-z / A-Z (drawn as small letters) have glyphs; other characters are
  // drawn as a box. Returns the width drawn in pixels.
  int DrawText(int x, int y, const char* text, int scale, uint8_t r, uint8_t g, uint8_t b);
  static int TextWidth(const char* text, int scale);

  // The rectangle from (left, top) up to, not including, (right, bottom), clipped to the picture.
  RasterImage Crop(int left, int top, int right, int bottom) const;
  // Area averaging when shrinking, linear interpolation when growing.
  bool Resample(int width, int height);

  bool IsValid() const { return width_ > 0 && height_ > 0; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  void GetPixel(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) const;
  void SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  // Largest picture accepted, in pixels: guards the size arithmetic and memory of damaged files.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
  // Largest picture file read.
  static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

 private:
  bool DecodeJpeg(const uint8_t* data, size_t size, bool strict = false);
  bool DecodePng(const uint8_t* data, size_t size);
  bool DecodeWithMagick(const uint8_t* data, size_t size, int type);
  bool SaveJpeg(const std::filesystem::path& path, int quality, const std::vector<uint8_t>* app1 = nullptr) const;
  bool SavePng(const std::filesystem::path& path) const;
  bool SaveTiff(const std::filesystem::path& path) const;
  void Clear();

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;  // rows top to bottom, 3 bytes a pixel
};

}  // namespace btd
