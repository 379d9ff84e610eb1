#pragma once
// Builds an indented KML 2.0 document as text and saves it as UTF-8 with a byte-order mark.
#include <cstdint>
#include <string>

#include "base/TextBuffer.h"
#include "base/WideString.h"

namespace btd {

class KmlWriter {
 public:
  // The namespace host and the map service's icon host are settings of the caller.
  explicit KmlWriter(const std::u16string& kmlNamespace = u"http://earth.google.com/kml/2.0");
  ~KmlWriter();

  // Each returns a text that stays valid until the next formatting call. Element text and attribute
  // values are escaped; CDATA texts are split where they hold "]]>".
  const char16_t* FormatElement(const char16_t* tag, const char16_t* text, bool cdata);
  const char16_t* FormatOpenTag(const char16_t* tag, const char16_t* id);
  const char16_t* FormatCloseTag(const char16_t* tag);
  const char16_t* FormatCoordinates(double longitude, double latitude, double altitude);
  const char16_t* GetIndent() const { return indent_.GetBuffer(); }
  void Indent();
  void Outdent();

  void BeginFolder(const char16_t* name);
  void EndFolder();
  void BeginStyle(const char16_t* id);
  void EndStyle();
  void AddIconStyle(const char16_t* href, double scale);
  void AddLineStyle(const char16_t* colour, int width);
  void AddPointPlacemark(const char16_t* name, const char16_t* styleUrl, const char16_t* description, double longitude,
                         double latitude, double altitude, int range, int tilt, int heading);
  void AddTimedPointPlacemark(const char16_t* styleUrl, int64_t utcSeconds, double longitude, double latitude,
                              double altitude);
  void BeginLinePlacemark(const char16_t* name, const char16_t* styleUrl, const char16_t* description);
  void AddLineCoordinate(double longitude, double latitude, double altitude);
  void EndLinePlacemark();
  bool Finish(const char16_t* path);

  const TextBuffer& Text() const { return text_; }

  // "%08x" of a packed colour word r | g<<8 | b<<16 | a<<24, KML's aabbggrr order.
  static std::u16string FormatColour(uint32_t packed);

 private:
  void Put(const char16_t* text) { text_.Append(text); }
  void PointBlock(double longitude, double latitude, double altitude);

  TextBuffer text_;
  int depth_ = 0;
  WideString indent_;
  WideString element_;
  WideString coordinates_;
};

}  // namespace btd
