#pragma once
// Records that the project's page and track exporters fill: the per-line context of the older
// web-map page writer, and a holder of one text buffer.
#include <cstdint>
#include <string>

#include "base/GeoBox.h"
#include "base/GeoPoint.h"
#include "base/TextBuffer.h"

namespace btd {

class ExportContext {
 public:
  // The colour text is "#rrggbb" of the three components; the point is copied by its longitude,
  // latitude and altitude.
  ExportContext(int32_t lineId, const std::u16string& lineName, const std::u16string& text1,
                const std::u16string& text2, uint8_t red, uint8_t green, uint8_t blue, int32_t width, double value,
                const GeoBox& box, const GeoPoint& point, int32_t first, int32_t second);
  ~ExportContext();

  int32_t lineId;
  std::u16string lineName;
  std::u16string text1;
  std::u16string text2;
  std::u16string colour;
  int32_t width;
  double value;
  GeoBox box;
  GeoPoint point;
  int32_t first;
  int32_t second;
};

class TextBufferHolder {
 public:
  TextBufferHolder() = default;
  ~TextBufferHolder();
  TextBuffer& Text() { return text_; }

 private:
  TextBuffer text_;
};

}  // namespace btd
