#include "store/ExportRecords.h"

#include "base/Format.h"

namespace btd {

ExportContext::ExportContext(int32_t lineIdValue, const std::u16string& lineNameValue, const std::u16string& text1Value,
                             const std::u16string& text2Value, uint8_t red, uint8_t green, uint8_t blue,
                             int32_t widthValue, double valueValue, const GeoBox& boxValue, const GeoPoint& pointValue,
                             int32_t firstValue, int32_t secondValue)
    : lineId(lineIdValue),
      lineName(lineNameValue),
      text1(text1Value),
      text2(text2Value),
      colour(FormatWide(u"#%02x%02x%02x", red, green, blue)),
      width(widthValue),
      value(valueValue),
      box(boxValue),
      point(pointValue.lon, pointValue.lat, pointValue.alt),
      first(firstValue),
      second(secondValue) {}

ExportContext::~ExportContext() = default;

TextBufferHolder::~TextBufferHolder() { text_.Free(); }

}  // namespace btd
