/*
 * Builds the document by appending tagged text to one buffer, each line led by the current indent.
 * Begin methods write an opening tag and go one level deeper, End methods come back and write the
 * closing tag, so calls must be paired and nested like the elements themselves. The constructor
 * writes the head and Finish the tail; Open, when used, comes between them and before the content
 * that is to be streamed. The Format functions produce the same pieces in a buffer of their own
 * and leave the document untouched. Scratch texts are shared between calls, so one writer serves
 * one caller at a time.
 */
#include "log/KmlWriter.h"

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/XmlEscape.h"

namespace btd {

KmlWriter::KmlWriter(const std::u16string& kmlNamespace) {
  text_.Append(std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  // The namespace lands inside an attribute, hence the attribute form of escaping.
  text_.Append(std::u16string_view(u"<kml xmlns=\"" + XmlEscaped(kmlNamespace, true) + u"\">\r\n"));
  text_.Append(std::string_view("<Document>\r\n"));
  Indent();
}

KmlWriter::~KmlWriter() = default;

// The depth, the wide indent and its byte copy must change together: the first steers Outdent, the
// second is handed out by GetIndent and the third leads each line.
void KmlWriter::Indent() {
  ++depth_;
  indent_.AppendChar(u'\t');
  tabs_.push_back('\t');
}

void KmlWriter::Outdent() {
  --depth_;
  // Mid keeps the whole text for a count below 1, so the indent never shrinks past one level.
  indent_ = indent_.Mid(0, depth_);
  // Sized from the indent rather than from the depth, so both texts agree even when Mid kept
  // everything: going from depth 1 to 0 leaves one tab in each. Finish therefore writes its
  // closing tags without the indent.
  tabs_.assign(indent_.str().size(), '\t');
}

// A null or empty text writes no element at all, which is how callers leave out a name,
// description or style. The scratch text is cleared rather than rebuilt, so its memory is reused
// from element to element.
void KmlWriter::PutElement(Utf8TextBuffer& out, std::string_view tag, const char16_t* text, bool cdata) {
  if (!text || !*text) {
    return;
  }
  out.Append(std::string_view(tabs_));
  out.Append(std::string_view("<"));
  out.Append(tag);
  out.Append(std::string_view(">"));
  escaped_.clear();
  // CDATA lets the HTML of a description through without escaping its tags.
  if (cdata) {
    AppendCdata(escaped_, text);
  } else {
    AppendXmlEscaped(escaped_, text);
  }
  out.Append(std::u16string_view(escaped_));
  out.Append(std::string_view("</"));
  out.Append(tag);
  out.Append(std::string_view(">\r\n"));
}

// The id attribute appears only for a text that is not empty. The caller indents afterwards, so
// the tag itself stands at the outer level.
void KmlWriter::PutOpenTag(Utf8TextBuffer& out, std::string_view tag, const char16_t* id) {
  out.Append(std::string_view(tabs_));
  out.Append(std::string_view("<"));
  out.Append(tag);
  if (id && *id) {
    out.Append(std::string_view(" id=\""));
    escaped_.clear();
    AppendXmlEscaped(escaped_, id, true);
    out.Append(std::u16string_view(escaped_));
    out.Append(std::string_view("\""));
  }
  out.Append(std::string_view(">\r\n"));
}

void KmlWriter::PutCloseTag(Utf8TextBuffer& out, std::string_view tag) {
  out.Append(std::string_view(tabs_));
  out.Append(std::string_view("</"));
  out.Append(tag);
  out.Append(std::string_view(">\r\n"));
}

// Numbers are never empty, so the element is always written.
void KmlWriter::PutNumberElement(std::string_view tag, const char* fmt, double value) {
  // The format must take exactly one double: "%.2f" turns 0.7 into "0.70".
  number_.clear();
  AppendFormat(number_, fmt, value);
  text_.Append(std::string_view(tabs_));
  // A string_view need not end in a zero, so the tag is printed with its length.
  text_.AppendFormat("<%.*s>%s</%.*s>\r\n", static_cast<int>(tag.size()), tag.data(), number_.c_str(),
                     static_cast<int>(tag.size()), tag.data());
}

void KmlWriter::PutNumberElement(std::string_view tag, int value) {
  text_.Append(std::string_view(tabs_));
  text_.AppendFormat("<%.*s>%d</%.*s>\r\n", static_cast<int>(tag.size()), tag.data(), value,
                     static_cast<int>(tag.size()), tag.data());
}

// All three tag and element functions return this one text, so each call replaces the result of
// the one before; FormatCoordinates has its own and does not disturb it.
const char16_t* KmlWriter::Piece(const Utf8TextBuffer& piece) {
  element_ = WideString(Utf8ToUtf16(piece.View()));
  return element_.GetBuffer();
}

namespace {
std::string TagBytes(const char16_t* tag) { return tag ? Utf16ToUtf8(std::u16string_view(tag)) : std::string(); }
}  // namespace

const char16_t* KmlWriter::FormatElement(const char16_t* tag, const char16_t* text, bool cdata) {
  Utf8TextBuffer piece;
  PutElement(piece, TagBytes(tag), text, cdata);
  return Piece(piece);
}

const char16_t* KmlWriter::FormatOpenTag(const char16_t* tag, const char16_t* id) {
  Utf8TextBuffer piece;
  PutOpenTag(piece, TagBytes(tag), id);
  return Piece(piece);
}

const char16_t* KmlWriter::FormatCloseTag(const char16_t* tag) {
  Utf8TextBuffer piece;
  PutCloseTag(piece, TagBytes(tag));
  return Piece(piece);
}

const char16_t* KmlWriter::FormatCoordinates(double longitude, double latitude, double altitude) {
  coordinates_.Format(u"%f,%f,%f", longitude, latitude, altitude);
  return coordinates_.GetBuffer();
}

// Red 255, green 128, blue 0 and alpha 255 pack to 0xff0080ff and give "ff0080ff". The leading
// zeros matter, as a low alpha would otherwise shorten the text.
std::u16string KmlWriter::FormatColour(uint32_t packed) { return FormatWide(u"%08x", packed); }

void KmlWriter::BeginFolder(const char16_t* name) {
  PutOpenTag("Folder");
  Indent();
  PutElement("name", name, false);
}

void KmlWriter::EndFolder() {
  Outdent();
  PutCloseTag("Folder");
}

void KmlWriter::BeginStyle(const char16_t* id) {
  PutOpenTag(text_, "Style", id);
  Indent();
}

void KmlWriter::EndStyle() {
  Outdent();
  PutCloseTag("Style");
}

void KmlWriter::AddIconStyle(const char16_t* href, double scale) {
  PutOpenTag("IconStyle");
  Indent();
  PutNumberElement("scale", "%.2f", scale);
  PutOpenTag("Icon");
  Indent();
  PutElement("href", href, false);
  Outdent();
  PutCloseTag("Icon");
  Outdent();
  PutCloseTag("IconStyle");
}

void KmlWriter::AddLineStyle(const char16_t* colour, int width) {
  PutOpenTag("LineStyle");
  Indent();
  PutElement("color", colour, false);
  // A width of 0 or less leaves the element out, so the viewer's default applies.
  if (width > 0) {
    PutNumberElement("width", width);
  }
  Outdent();
  PutCloseTag("LineStyle");
}

// KML wants the longitude first, then the latitude.
void KmlWriter::PointBlock(double longitude, double latitude, double altitude) {
  PutOpenTag("Point");
  Indent();
  text_.Append(std::string_view(tabs_));
  text_.AppendFormat("<coordinates>%f,%f,%f</coordinates>\r\n", longitude, latitude, altitude);
  Outdent();
  PutCloseTag("Point");
}

void KmlWriter::AddPointPlacemark(const char16_t* name, const char16_t* styleUrl, const char16_t* description,
                                  double longitude, double latitude, double altitude, int range, int tilt,
                                  int heading) {
  PutOpenTag("Placemark");
  Indent();
  PutElement("name", name, false);
  PutElement("description", description, true);
  PutElement("styleUrl", styleUrl, false);
  PutOpenTag("LookAt");
  Indent();
  PutNumberElement("longitude", "%f", longitude);
  PutNumberElement("latitude", "%f", latitude);
  PutNumberElement("range", range);
  PutNumberElement("tilt", tilt);
  PutNumberElement("heading", heading);
  Outdent();
  PutCloseTag("LookAt");
  // The altitude goes only into the point; the LookAt above aims at the same longitude and
  // latitude without it.
  PointBlock(longitude, latitude, altitude);
  Outdent();
  PutCloseTag("Placemark");
}

void KmlWriter::AddTimedPointPlacemark(const char16_t* styleUrl, int64_t utcSeconds, double longitude, double latitude,
                                       double altitude) {
  PutOpenTag("Placemark");
  Indent();
  PutElement("styleUrl", styleUrl, false);
  PointBlock(longitude, latitude, altitude);
  TimeFields tf{};
  // A time of 0 or below, or one that cannot be split into fields, drops only the time element;
  // the placemark with its point stays.
  if (utcSeconds > 0 && GmTime64(utcSeconds, &tf)) {
    PutOpenTag("TimeInstant");
    Indent();
    text_.Append(std::string_view(tabs_));
    text_.AppendFormat("<timePosition>%d-%02d-%02dT%02d:%02d:%02dZ</timePosition>\r\n", tf.year, tf.month, tf.day,
                       tf.hour, tf.minute, tf.second);
    Outdent();
    PutCloseTag("TimeInstant");
  }
  Outdent();
  PutCloseTag("Placemark");
}

// Leaves the coordinates element open and two indent levels pending. Until EndLinePlacemark only
// AddLineCoordinate may write, since any other call would put tags among the numbers.
void KmlWriter::BeginLinePlacemark(const char16_t* name, const char16_t* styleUrl, const char16_t* description) {
  PutOpenTag("Placemark");
  Indent();
  PutElement("name", name, false);
  PutElement("description", description, true);
  PutElement("styleUrl", styleUrl, false);
  PutOpenTag("LineString");
  Indent();
  PutElement("tessellate", u"1", false);
  PutOpenTag("coordinates");
}

void KmlWriter::AddLineCoordinate(double longitude, double latitude, double altitude) {
  // "%f,%f,%f "
  text_.AppendFixed(longitude, 6);
  text_.Append(std::string_view(","));
  text_.AppendFixed(latitude, 6);
  text_.Append(std::string_view(","));
  text_.AppendFixed(altitude, 6);
  text_.Append(std::string_view(" "));
}

// Closes in reverse order what BeginLinePlacemark opened; the coordinates tag had no indent level
// of its own.
void KmlWriter::EndLinePlacemark() {
  text_.Append(std::string_view("</coordinates>\r\n"));
  Outdent();
  PutCloseTag("LineString");
  Outdent();
  PutCloseTag("Placemark");
}

bool KmlWriter::Open(const char16_t* path) { return text_.OpenFile(path, true); }

// Call it once, after every Begin has had its End, because it closes only the document and the
// root element.
bool KmlWriter::Finish(const char16_t* path) {
  Outdent();
  text_.Append(std::string_view("</Document>\r\n"));
  text_.Append(std::string_view("</kml>"));
  return text_.Finish(path, true);
}

}  // namespace btd
