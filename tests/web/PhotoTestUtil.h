#pragma once
// Photos for the photo tests: JPEGs made on the spot, EXIF set and read back through the real exiftool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/JsonReader.h"
#include "base/JsonValue.h"
#include "fakes/ExternalTool.h"
#include "platform/RasterImage.h"
#include "web/ExifProperties.h"

namespace btd::testing {

// exiftool must be there on CI; elsewhere its absence skips the test.
#define BTD_REQUIRE_EXIFTOOL() BTD_REQUIRE_TOOL("exiftool")

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Runs exiftool (the test's own oracle run, quoted for the shell); its output.
inline std::string RunExiftoolCapture(const std::vector<std::string>& args, int* status = nullptr) {
  std::string cmd = "exiftool";
  for (const std::string& a : args) {
    cmd += " " + ShellQuote(a);
  }
  cmd += " 2>/dev/null";
  return RunCapture(cmd, status);
}

// The tags of "exiftool -n -j" for the file; an Invalid value when it could not be read.
struct ExifJson {
  std::unique_ptr<JsonValue> root;
  JsonValue* tags = nullptr;

  explicit ExifJson(const std::string& path, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-n", "-j"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    const std::string text = RunExiftoolCapture(args);
    JsonReader reader;
    root = reader.ParseNarrow(text.data(), text.size());
    if (JsonArray* a = root->GetArray(); a != nullptr && !a->empty()) {
      tags = (*a)[0].get();
    }
  }
  const JsonValue* Find(const char* key) const {
    const JsonObject* o = tags ? tags->GetObject() : nullptr;
    if (o == nullptr) {
      return nullptr;
    }
    auto it = o->find(std::u16string(key, key + std::char_traits<char>::length(key)));
    return it == o->end() ? nullptr : it->second.get();
  }
  bool Has(const char* key) const { return Find(key) != nullptr; }
  double Number(const char* key) const {
    const JsonValue* v = Find(key);
    return v ? v->GetDouble(-99999) : -99999;
  }
  std::string Text(const char* key) const {
    const JsonValue* v = Find(key);
    const std::u16string* s = v ? v->GetString() : nullptr;
    return s ? std::string(s->begin(), s->end()) : std::string();
  }
};

// A small JPEG whose EXIF (written by our own layer) holds the time and, when given, a position.
inline void WritePhoto(const std::filesystem::path& path, int64_t unixSeconds, const double* latLon = nullptr) {
  TimeFields tf{};
  ASSERT_TRUE(GmTime64(unixSeconds, &tf));
  ExifProperties p;
  p.SetAscii(kIfd0, kTagModel, "Cam " + std::to_string(unixSeconds % 2));
  p.SetAscii(kIfdExif, kTagDateTimeOriginal,
             FormatNarrow("%.4d:%.2d:%.2d %.2d:%.2d:%.2d", tf.year, tf.month, tf.day, tf.hour, tf.minute, tf.second));
  if (latLon != nullptr) {
    auto dms = [](double v) {
      v = std::fabs(v);
      const uint32_t d = static_cast<uint32_t>(v);
      const double m = (v - d) * 60;
      return std::vector<std::pair<uint32_t, uint32_t>>{
          {d, 1}, {static_cast<uint32_t>(m), 1}, {static_cast<uint32_t>((m - static_cast<uint32_t>(m)) * 6e6), 100000}};
    };
    p.SetAscii(kIfdGps, kTagGpsLatitudeRef, latLon[0] < 0 ? "S" : "N");
    p.SetRationals(kIfdGps, kTagGpsLatitude, dms(latLon[0]));
    p.SetAscii(kIfdGps, kTagGpsLongitudeRef, latLon[1] < 0 ? "W" : "E");
    p.SetRationals(kIfdGps, kTagGpsLongitude, dms(latLon[1]));
  }
  RasterImage img;
  ASSERT_TRUE(img.Create(32, 24, 200, 100, 50));
  ASSERT_TRUE(img.SaveJpegWithApp1(path, 90, p.BuildApp1()));
}

// A JPEG of a colour gradient.
inline bool MakeJpeg(const std::string& path, int w, int h) {
  RasterImage img;
  if (!img.Create(w, h)) {
    return false;
  }
  for (int y = 0; y < h; y += 7) {
    for (int x = 0; x < w; x += 7) {
      img.SetPixel(x, y, static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h), 90);
    }
  }
  return img.Save(path, kImageTypeJpeg, 80);
}

// A JPEG with camera tags written by exiftool (the independent writer).
inline bool MakeCameraJpeg(const std::string& path, int w, int h, const std::string& dateTimeOriginal,
                           const std::vector<std::string>& moreTags = {}) {
  if (!MakeJpeg(path, w, h)) {
    return false;
  }
  std::vector<std::string> args = {"-overwrite_original", "-q", "-DateTimeOriginal=" + dateTimeOriginal,
                                   "-Make=TestCam", "-Model=TC 100"};
  args.insert(args.end(), moreTags.begin(), moreTags.end());
  args.push_back(path);
  int status = -1;
  RunExiftoolCapture(args, &status);
  return status == 0;
}

// The four quadrant colours of the TIFF fixture: top-left, top-right, bottom-left, bottom-right.
constexpr uint8_t kQuadrant[4][3] = {{220, 40, 40}, {40, 180, 60}, {40, 60, 200}, {250, 250, 250}};

// A TIFF photo written byte by byte, independently of the picture code: little-endian, 8-bit RGB in
// one uncompressed strip, w x h in four plain quadrants (kQuadrant), IFD0 with its layout, Make and
// Orientation, and an Exif IFD with DateTimeOriginal.
inline std::vector<uint8_t> TiffPhotoBytes(int w, int h, const std::string& make, uint16_t orientation,
                                           const std::string& dateTimeOriginal) {
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const uint32_t entries = 13;
  const uint32_t bitsAt = 8 + 2 + entries * 12 + 4;
  const uint32_t makeAt = bitsAt + 6;
  const uint32_t makeLen = static_cast<uint32_t>(make.size() + 1);
  const uint32_t exifAt = (makeAt + makeLen + 1) & ~1u;
  const uint32_t dateAt = exifAt + 2 + 12 + 4;
  const uint32_t dateLen = static_cast<uint32_t>(dateTimeOriginal.size() + 1);
  const uint32_t pixelsAt = (dateAt + dateLen + 1) & ~1u;
  const uint32_t pixelBytes = static_cast<uint32_t>(w * h * 3);
  b.insert(b.end(), {'I', 'I', 42, 0});
  u32(8);
  u16(entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 4, 1, static_cast<uint32_t>(w));
  entry(257, 4, 1, static_cast<uint32_t>(h));
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(271, 2, makeLen, makeAt);
  entry(273, 4, 1, pixelsAt);
  entry(274, 3, 1, orientation);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, static_cast<uint32_t>(h));
  entry(279, 4, 1, pixelBytes);
  entry(284, 3, 1, 1);
  entry(34665, 4, 1, exifAt);
  u32(0);
  u16(8);
  u16(8);
  u16(8);
  b.insert(b.end(), make.begin(), make.end());
  b.push_back(0);
  b.resize(exifAt, 0);
  u16(1);
  entry(36867, 2, dateLen, dateAt);
  u32(0);
  b.insert(b.end(), dateTimeOriginal.begin(), dateTimeOriginal.end());
  b.push_back(0);
  b.resize(pixelsAt, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = kQuadrant[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      b.insert(b.end(), c, c + 3);
    }
  }
  return b;
}

inline bool WriteTiffPhoto(const std::filesystem::path& path, int w, int h, uint16_t orientation,
                           const std::string& dateTimeOriginal, const std::string& make = "TiffCam") {
  const std::vector<uint8_t> bytes = TiffPhotoBytes(w, h, make, orientation, dateTimeOriginal);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Whether the pixel is within tol of the colour in each channel.
inline bool Near(const RasterImage& img, int x, int y, const uint8_t* want, int tol = 24) {
  uint8_t r = 0, g = 0, b = 0;
  img.GetPixel(x, y, &r, &g, &b);
  return std::abs(r - want[0]) <= tol && std::abs(g - want[1]) <= tol && std::abs(b - want[2]) <= tol;
}

}  // namespace btd::testing
