#pragma once
// Photos for the photo tests: JPEGs made on the spot, EXIF set and read back through the real exiftool.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace btd::testing
