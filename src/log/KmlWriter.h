#pragma once
// Builds an indented KML 2.0 document as UTF-8 text with a byte-order mark: in memory and saved at the
// end, or streamed into a file opened first.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Utf8TextBuffer.h"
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
  // Streams the document into the file from now on (what is written so far included); false when it
  // cannot be opened.
  bool Open(const char16_t* path);
  // Ends the document and saves it to path, or ends the file Open opened (path is then not used).
  bool Finish(const char16_t* path);

  // The whole document in memory; only the part not yet written when streaming.
  const Utf8TextBuffer& Text() const { return text_; }

  // "%08x" of a packed colour word r | g<<8 | b<<16 | a<<24, KML's aabbggrr order.
  static std::u16string FormatColour(uint32_t packed);

 private:
  // The document's pieces into out: tags are ASCII, texts wide.
  void PutElement(Utf8TextBuffer& out, std::string_view tag, const char16_t* text, bool cdata);
  void PutOpenTag(Utf8TextBuffer& out, std::string_view tag, const char16_t* id);
  void PutCloseTag(Utf8TextBuffer& out, std::string_view tag);
  void PutElement(std::string_view tag, const char16_t* text, bool cdata) { PutElement(text_, tag, text, cdata); }
  void PutOpenTag(std::string_view tag) { PutOpenTag(text_, tag, nullptr); }
  void PutCloseTag(std::string_view tag) { PutCloseTag(text_, tag); }
  void PutNumberElement(std::string_view tag, const char* fmt, double value);
  void PutNumberElement(std::string_view tag, int value);
  void PointBlock(double longitude, double latitude, double altitude);
  // A piece formatted on its own, as the Format functions hand it out.
  const char16_t* Piece(const Utf8TextBuffer& piece);

  Utf8TextBuffer text_;
  int depth_ = 0;
  WideString indent_;
  std::string tabs_;        // the indent as bytes
  std::u16string escaped_;  // scratch of escaped text
  std::string number_;      // scratch of formatted numbers
  WideString element_;
  WideString coordinates_;
};

}  // namespace btd
