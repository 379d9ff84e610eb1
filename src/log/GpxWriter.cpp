/*
 * Assembles GPX markup piece by piece in one text buffer. The constructor writes the header at
 * once; the caller then adds waypoints, puts track or route points between the matching Begin and
 * End calls, and closes the root with Finish. The class keeps no record of open elements, so the
 * order of these calls alone makes the nesting right. Track, route and waypoint methods share the
 * same helpers for the start tag, the elevation and time, and the optional text elements.
 */
#include "log/GpxWriter.h"

#include <cstdarg>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/XmlEscape.h"

namespace btd {
namespace {

// XML readers compare namespace names character by character, so these have to stay exactly as
// spelled; the Xsd strings only tell where a schema can be found.
constexpr const char16_t* kGpx11Ns = u"http://www.topografix.com/GPX/1/1";
constexpr const char16_t* kGpx11Xsd = u"http://www.topografix.com/GPX/1/1/gpx.xsd";
constexpr const char16_t* kGpxxNs = u"http://www.garmin.com/xmlschemas/GpxExtensions/v3";
constexpr const char16_t* kGpxxXsd = u"http://www.garmin.com/xmlschemas/GpxExtensionsv3.xsd";
constexpr const char16_t* kTpxNs = u"http://www.garmin.com/xmlschemas/TrackPointExtension/v1";
constexpr const char16_t* kTpxXsd = u"http://www.garmin.com/xmlschemas/TrackPointExtensionv1.xsd";
constexpr const char16_t* kXsiNs = u"http://www.w3.org/2001/XMLSchema-instance";
// The schema admits only elements of other namespaces in <extensions>; extType gets one of its own
// and keeps its plain name for readers that look at names only.
constexpr const char16_t* kExtTypeNs = u"http://brenko-trail-desk.org/xmlns/gpx-exttype/1";

}  // namespace

GpxWriter::GpxWriter(int headerMode, int minuteOffset, const GpxWriterOptions& options)
    : headerMode_(headerMode), minuteOffset_(minuteOffset) {
  // The options are used only here and are not kept, so later changes to them have no effect.
  WriteHeader(options);
}

GpxWriter::~GpxWriter() = default;

void GpxWriter::Line(const std::u16string& s) {
  text_.Append(s);
  text_.Append(std::string_view("\r\n"));
}

// The per-point lines are ASCII: formatted straight into the UTF-8 text.
void GpxWriter::Line(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  text_.AppendFormatV(fmt, ap);
  va_end(ap);
  text_.Append(std::string_view("\r\n"));
}

// An element whose text is empty is left out.
void GpxWriter::CdataLine(const char16_t* tag, const char16_t* text) {
  if (!text || !*text) {
    return;
  }
  std::u16string s = u"<";
  s += tag;
  s += u">";
  // The tag is written as given and has to be a plain element name; only the text goes through
  // AppendCdata.
  AppendCdata(s, text);
  s += u"</";
  s += tag;
  s += u">";
  Line(s);
}

void GpxWriter::WriteHeader(const GpxWriterOptions& options) {
  // XML allows nothing but a byte-order mark ahead of this declaration, so it has to be the first
  // text appended.
  Line(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // Mode 4 ends the header here, with a root that declares no namespaces and no metadata block
  // after it.
  if (headerMode_ == 4) {
    Line(u"<gpx version=\"v1.0.0\" creator=\"" + XmlEscaped(u"Roamfolio SA - " + options.webAddress, true) + u"\">");
    return;
  }
  std::u16string creator = options.webDomain + (minuteOffset_ == 0 ? u" utc" : u" local");
  std::u16string root = u"<gpx version=\"1.1\" creator=\"" + XmlEscaped(creator, true) + u"\"";
  // The six values are three pairs, each a namespace followed by its schema's location; the
  // attribute is read in pairs, so the order matters.
  root +=
      FormatWide(u" xsi:schemaLocation=\"%s %s %s %s %s %s\"", kGpx11Ns, kGpx11Xsd, kGpxxNs, kGpxxXsd, kTpxNs, kTpxXsd);
  // The gpxtpx prefix declared here is the one AddTrackPoint uses for the heart rate, so the two
  // have to change together.
  root += FormatWide(u" xmlns=\"%s\" xmlns:gpxtpx=\"%s\" xmlns:gpxx=\"%s\" xmlns:xsi=\"%s\">", kGpx11Ns, kTpxNs,
                     kGpxxNs, kXsiNs);
  Line(root);
  Line(u"<metadata>");
  // A supplied clock replaces the system time, which lets the same input give the same document
  // again.
  int64_t now = options.clock ? options.clock() : Time64Now();
  TimeFields tf{};
  // A time that cannot be converted falls back to second 0, 1970-01-01T00:00:00Z.
  if (!GmTime64(now, &tf)) {
    GmTime64(0, &tf);
  }
  text_.Append(FormatWide(u"<time>%4d-%02d-%02dT%02d:%02d:%02dZ</time>", tf.year, tf.month, tf.day, tf.hour, tf.minute,
                          tf.second));
  Line(u"</metadata>");
}

void GpxWriter::WriteEleTimeSpeed(double altitude, double speed, uint32_t timeHigh, uint32_t timeLow) {
  // Exactly -5000 stands for an unknown altitude and writes no element; -4999.5 would be written.
  if (altitude != -5000.0) {
    text_.Append(std::string_view("<ele>"));
    text_.AppendFixed(altitude, 6);
    text_.Append(std::string_view("</ele>\r\n"));
  }
  if (timeHigh != 0 || timeLow != 0) {
    GpsTime t(timeHigh, timeLow);
    int y, mo, d, h, mi, s, ms = 0;
    // The fields have no starting values, so they are read only after a successful conversion;
    // otherwise the time element is left out.
    if (t.ToUtcFields(&y, &mo, &d, &h, &mi, &s, 0, &ms)) {
      // "<time>%04d-%02d-%02dT%02d:%02d:%02d.%03dZ</time>"
      text_.Append(std::string_view("<time>"));
      // The three arrays run by the same index: 45 milliseconds at index 6 with width 3 become
      // 045, followed by the Z and the end tag.
      const int fields[] = {y, mo, d, h, mi, s, ms};
      const int widths[] = {4, 2, 2, 2, 2, 2, 3};
      const char* const after[] = {"-", "-", "T", ":", ":", ".", "Z</time>\r\n"};
      for (int i = 0; i < 7; ++i) {
        text_.AppendZeroPadded(fields[i], widths[i]);
        text_.Append(std::string_view(after[i]));
      }
    }
  }
  if (speed > 0) {
    // Turns kilometres per hour into metres per second: 36 gives 10.
    Line("<speed>%f</speed>", speed * 1000.0 / 3600.0);
  }
}

// Elevation and time come before name, desc and extensions: the GPX 1.1 schema's order.
void GpxWriter::AddWaypoint(const char16_t* name, double latitude, double longitude, double altitude, uint32_t timeHigh,
                            uint32_t timeLow, const char16_t* desc, const char16_t* extType) {
  PointStart("wpt", latitude, longitude);
  // The speed of 0 keeps the shared helper from writing a speed element.
  WriteEleTimeSpeed(altitude, 0, timeHigh, timeLow);
  CdataLine(u"name", name);
  CdataLine(u"desc", desc);
  // The namespace is declared on the element itself, so the root needs no prefix for it.
  if (extType && *extType) {
    Line(FormatWide(u"<extensions><extType xmlns=\"%s\">", kExtTypeNs) + XmlEscaped(extType) +
         u"</extType></extensions>");
  }
  Line(u"</wpt>");
}

void GpxWriter::BeginTrack(const char16_t* name) {
  // Each track gets a single segment, opened here and closed by EndTrack.
  Line(u"<trk>");
  CdataLine(u"name", name);
  Line(u"<trkseg>");
}

// Writes only the start tag; the calling method ends the element and has to use the same tag name.
void GpxWriter::PointStart(const char* tag, double latitude, double longitude) {
  // "<tag lat=\"%.9f\" lon=\"%.9f\">"
  text_.Append(std::string_view("<"));
  text_.Append(std::string_view(tag));
  text_.Append(std::string_view(" lat=\""));
  text_.AppendFixed(latitude, 9);
  text_.Append(std::string_view("\" lon=\""));
  text_.AppendFixed(longitude, 9);
  text_.Append(std::string_view("\">\r\n"));
}

void GpxWriter::AddTrackPoint(double latitude, double longitude, double altitude, double speed, uint32_t timeHigh,
                              uint32_t timeLow, const char16_t* name, const char16_t* desc, int heartRate) {
  PointStart("trkpt", latitude, longitude);
  // The speed is held back here and shows up only in the description that mode 5 generates.
  WriteEleTimeSpeed(altitude, 0, timeHigh, timeLow);
  CdataLine(u"name", name);
  // In mode 5 the generated text takes the place of the caller's desc, which is then ignored.
  if (headerMode_ == 5) {
    std::u16string d =
        FormatWide(u"lat.=%.6f, lon.=%.6f, Alt.=%.6fm. Speed=%.6fm/h.", latitude, longitude, altitude, speed);
    CdataLine(u"desc", d.c_str());
  } else {
    CdataLine(u"desc", desc);
  }
  // Zero or less counts as no reading. The schema wants extensions as the last child, so nothing
  // may follow but the end tag.
  if (heartRate > 0) {
    Line("<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>%d</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions>",
         heartRate);
  }
  text_.Append(std::string_view("</trkpt>\r\n"));
}

void GpxWriter::EndTrack() {
  Line(u"</trkseg>");
  Line(u"</trk>");
}

void GpxWriter::BeginRoute(const char16_t* name) {
  // Route points sit directly in the route element, with no segment around them.
  Line(u"<rte>");
  CdataLine(u"name", name);
}

void GpxWriter::AddRoutePoint(double latitude, double longitude, double altitude, double speed, uint32_t timeHigh,
                              uint32_t timeLow, const char16_t* name, const char16_t* desc) {
  PointStart("rtept", latitude, longitude);
  // Unlike a track point, a route point passes its speed on, so a speed above zero gets its own
  // element.
  WriteEleTimeSpeed(altitude, 0, timeHigh, timeLow);
  CdataLine(u"name", name);
  CdataLine(u"desc", desc);
  Line(u"</rtept>");
}

void GpxWriter::EndRoute() { Line(u"</rte>"); }

bool GpxWriter::Open(const char16_t* path) { return text_.OpenFile(path, true); }

bool GpxWriter::Finish(const char16_t* path) {
  // Appended at each call, so Finish may be called only once, after all tracks and routes are
  // ended.
  text_.Append(std::string_view("</gpx>"));
  return text_.Finish(path, true);
}

}  // namespace btd
