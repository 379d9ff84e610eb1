#include "log/KmlWriter.h"

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/XmlEscape.h"

namespace btd {

KmlWriter::KmlWriter(const std::u16string& kmlNamespace) {
  Put(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  Put((u"<kml xmlns=\"" + XmlEscaped(kmlNamespace, true) + u"\">\r\n").c_str());
  Put(u"<Document>\r\n");
  Indent();
}

KmlWriter::~KmlWriter() = default;

void KmlWriter::Indent() {
  ++depth_;
  indent_.AppendChar(u'\t');
}

void KmlWriter::Outdent() {
  --depth_;
  // Mid keeps the whole text for a count below 1, so the indent never shrinks past one level.
  indent_ = indent_.Mid(0, depth_);
}

const char16_t* KmlWriter::FormatElement(const char16_t* tag, const char16_t* text, bool cdata) {
  element_.Empty();
  if (!text || !*text) {
    return element_.GetBuffer();
  }
  std::u16string s = indent_.str() + u"<" + tag + u">";
  if (cdata) {
    AppendCdata(s, text);
  } else {
    AppendXmlEscaped(s, text);
  }
  s += u"</";
  s += tag;
  s += u">\r\n";
  element_ = WideString(s);
  return element_.GetBuffer();
}

const char16_t* KmlWriter::FormatOpenTag(const char16_t* tag, const char16_t* id) {
  std::u16string s = indent_.str() + u"<" + tag;
  if (id && *id) {
    s += u" id=\"" + XmlEscaped(id, true) + u"\"";
  }
  s += u">\r\n";
  element_ = WideString(s);
  return element_.GetBuffer();
}

const char16_t* KmlWriter::FormatCloseTag(const char16_t* tag) {
  element_ = WideString(indent_.str() + u"</" + tag + u">\r\n");
  return element_.GetBuffer();
}

const char16_t* KmlWriter::FormatCoordinates(double longitude, double latitude, double altitude) {
  coordinates_.Format(u"%f,%f,%f", longitude, latitude, altitude);
  return coordinates_.GetBuffer();
}

std::u16string KmlWriter::FormatColour(uint32_t packed) { return FormatWide(u"%08x", packed); }

void KmlWriter::BeginFolder(const char16_t* name) {
  Put(FormatOpenTag(u"Folder", nullptr));
  Indent();
  Put(FormatElement(u"name", name, false));
}

void KmlWriter::EndFolder() {
  Outdent();
  Put(FormatCloseTag(u"Folder"));
}

void KmlWriter::BeginStyle(const char16_t* id) {
  Put(FormatOpenTag(u"Style", id));
  Indent();
}

void KmlWriter::EndStyle() {
  Outdent();
  Put(FormatCloseTag(u"Style"));
}

void KmlWriter::AddIconStyle(const char16_t* href, double scale) {
  Put(FormatOpenTag(u"IconStyle", nullptr));
  Indent();
  Put(FormatElement(u"scale", FormatWide(u"%.2f", scale).c_str(), false));
  Put(FormatOpenTag(u"Icon", nullptr));
  Indent();
  Put(FormatElement(u"href", href, false));
  Outdent();
  Put(FormatCloseTag(u"Icon"));
  Outdent();
  Put(FormatCloseTag(u"IconStyle"));
}

void KmlWriter::AddLineStyle(const char16_t* colour, int width) {
  Put(FormatOpenTag(u"LineStyle", nullptr));
  Indent();
  Put(FormatElement(u"color", colour, false));
  if (width > 0) {
    Put(FormatElement(u"width", FormatWide(u"%d", width).c_str(), false));
  }
  Outdent();
  Put(FormatCloseTag(u"LineStyle"));
}

void KmlWriter::PointBlock(double longitude, double latitude, double altitude) {
  Put(FormatOpenTag(u"Point", nullptr));
  Indent();
  std::u16string c = FormatCoordinates(longitude, latitude, altitude);
  Put(FormatElement(u"coordinates", c.c_str(), false));
  Outdent();
  Put(FormatCloseTag(u"Point"));
}

void KmlWriter::AddPointPlacemark(const char16_t* name, const char16_t* styleUrl, const char16_t* description,
                                  double longitude, double latitude, double altitude, int range, int tilt,
                                  int heading) {
  Put(FormatOpenTag(u"Placemark", nullptr));
  Indent();
  Put(FormatElement(u"name", name, false));
  Put(FormatElement(u"description", description, true));
  Put(FormatElement(u"styleUrl", styleUrl, false));
  Put(FormatOpenTag(u"LookAt", nullptr));
  Indent();
  Put(FormatElement(u"longitude", FormatWide(u"%f", longitude).c_str(), false));
  Put(FormatElement(u"latitude", FormatWide(u"%f", latitude).c_str(), false));
  Put(FormatElement(u"range", FormatWide(u"%d", range).c_str(), false));
  Put(FormatElement(u"tilt", FormatWide(u"%d", tilt).c_str(), false));
  Put(FormatElement(u"heading", FormatWide(u"%d", heading).c_str(), false));
  Outdent();
  Put(FormatCloseTag(u"LookAt"));
  PointBlock(longitude, latitude, altitude);
  Outdent();
  Put(FormatCloseTag(u"Placemark"));
}

void KmlWriter::AddTimedPointPlacemark(const char16_t* styleUrl, int64_t utcSeconds, double longitude, double latitude,
                                       double altitude) {
  Put(FormatOpenTag(u"Placemark", nullptr));
  Indent();
  Put(FormatElement(u"styleUrl", styleUrl, false));
  PointBlock(longitude, latitude, altitude);
  TimeFields tf{};
  if (utcSeconds > 0 && GmTime64(utcSeconds, &tf)) {
    Put(FormatOpenTag(u"TimeInstant", nullptr));
    Indent();
    std::u16string when =
        FormatWide(u"%d-%02d-%02dT%02d:%02d:%02dZ", tf.year, tf.month, tf.day, tf.hour, tf.minute, tf.second);
    Put(FormatElement(u"timePosition", when.c_str(), false));
    Outdent();
    Put(FormatCloseTag(u"TimeInstant"));
  }
  Outdent();
  Put(FormatCloseTag(u"Placemark"));
}

void KmlWriter::BeginLinePlacemark(const char16_t* name, const char16_t* styleUrl, const char16_t* description) {
  Put(FormatOpenTag(u"Placemark", nullptr));
  Indent();
  Put(FormatElement(u"name", name, false));
  Put(FormatElement(u"description", description, true));
  Put(FormatElement(u"styleUrl", styleUrl, false));
  Put(FormatOpenTag(u"LineString", nullptr));
  Indent();
  Put(FormatElement(u"tessellate", u"1", false));
  Put(FormatOpenTag(u"coordinates", nullptr));
}

void KmlWriter::AddLineCoordinate(double longitude, double latitude, double altitude) {
  Put(FormatCoordinates(longitude, latitude, altitude));
  Put(u" ");
}

void KmlWriter::EndLinePlacemark() {
  Put(u"</coordinates>\r\n");
  Outdent();
  Put(FormatCloseTag(u"LineString"));
  Outdent();
  Put(FormatCloseTag(u"Placemark"));
}

bool KmlWriter::Finish(const char16_t* path) {
  Outdent();
  Put(u"</Document>\r\n");
  Put(u"</kml>");
  return text_.SaveToFile(path, 2);
}

}  // namespace btd
