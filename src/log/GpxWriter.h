#pragma once
// Builds a GPX document as UTF-8 text with a byte-order mark: in memory and saved at the end, or
// streamed into a file opened first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Utf8TextBuffer.h"
#include "base/WideString.h"

namespace btd {

struct GpxWriterOptions {
  // The product's web domain in the GPX 1.1 creator and its web address in the GPX 1.0 creator.
  std::u16string webDomain = u"brenko-trail-desk.org";
  std::u16string webAddress = u"https://brenko-trail-desk.org/";
  // Seconds since 1970 for the metadata time; the system clock when empty.
  std::function<int64_t()> clock;
};

class GpxWriter {
 public:
  // headerMode 4: GPX 1.0 root; 5: GPX 1.1 with a generated description on every track point; any
  // other: plain GPX 1.1. The minute offset only selects the creator text ("utc" or "local").
  GpxWriter(int headerMode, int minuteOffset, const GpxWriterOptions& options = {});
  ~GpxWriter();

  void AddWaypoint(const char16_t* name, double latitude, double longitude, double altitude, uint32_t timeHigh,
                   uint32_t timeLow, const char16_t* desc, const char16_t* extType);
  void BeginTrack(const char16_t* name);
  void AddTrackPoint(double latitude, double longitude, double altitude, double speed, uint32_t timeHigh,
                     uint32_t timeLow, const char16_t* name, const char16_t* desc, int heartRate);
  void EndTrack();
  void BeginRoute(const char16_t* name);
  void AddRoutePoint(double latitude, double longitude, double altitude, double speed, uint32_t timeHigh,
                     uint32_t timeLow, const char16_t* name, const char16_t* desc);
  void EndRoute();
  // Streams the document into the file from now on (what is written so far included); false when it
  // cannot be opened.
  bool Open(const char16_t* path);
  // Appends "</gpx>" and saves to path, or ends the file Open opened (path is then not used); the
  // result is the save result.
  bool Finish(const char16_t* path);

  const Utf8TextBuffer& Text() const { return text_; }

 private:
  void WriteHeader(const GpxWriterOptions& options);
  void PointStart(const char* tag, double latitude, double longitude);
  void WriteEleTimeSpeed(double altitude, double speed, uint32_t timeHigh, uint32_t timeLow);
  void Line(const std::u16string& s);
  void Line(const char* fmt, ...);
  void CdataLine(const char16_t* tag, const char16_t* text);

  int headerMode_;
  int minuteOffset_;
  Utf8TextBuffer text_;
};

}  // namespace btd
