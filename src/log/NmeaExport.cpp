#include "log/NmeaExport.h"

#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "log/NmeaSentence.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

void NmeaSentenceWriter::WriteNmeaPointSentences(WideString& out, const krnWayPoint_C* point, double speedKmh,
                                                 double heading, uint32_t timeHigh, uint32_t timeLow, int satellites,
                                                 const char16_t* gsaBody) {
  out.Empty();
  if (!point) {
    return;
  }
  AppendNmeaPointSentences(out, point->GetLatitude(), point->GetLongitude(), point->GetAltitude(), speedKmh, heading,
                           GpsTime(timeHigh, timeLow), satellites, gsaBody);
}

void WriteNmeaPointSentences(WideString& out, const krnWayPoint_C* point, double speedKmh, double heading,
                             uint32_t timeHigh, uint32_t timeLow, int satellites, const char16_t* gsaBody) {
  NmeaSentenceWriter().WriteNmeaPointSentences(out, point, speedKmh, heading, timeHigh, timeLow, satellites, gsaBody);
}

void NmeaExportState::AddPoint(double latitude, double longitude, double altitude, double speedKmh, double heading,
                               uint32_t timeHigh, uint32_t timeLow, const char16_t* gsaBody) {
  AddPointWithSatellites(latitude, longitude, altitude, speedKmh, heading, timeHigh, timeLow, 0, gsaBody);
}

void NmeaExportState::AddPointWithSatellites(double latitude, double longitude, double altitude, double speedKmh,
                                             double heading, uint32_t timeHigh, uint32_t timeLow, int satellites,
                                             const char16_t* gsaBody) {
  sentences_.clear();
  AppendNmeaPositionSentences(sentences_, latitude, longitude, altitude, speedKmh, heading, GpsTime(timeHigh, timeLow),
                              satellites);
  if (gsaBody && *gsaBody) {
    // A caller's body may hold any text: framed as wide text and encoded as the file encodes it.
    text_.Append(std::string_view(sentences_));
    text_.Append(std::u16string_view(FrameNmeaSentence(WideString(gsaBody)).str()));
  } else {
    sentences_ += kFixedGpgsaText;
    text_.Append(std::string_view(sentences_));
  }
}

bool NmeaExportState::Open(const char16_t* path) { return text_.OpenFile(path, false); }

bool NmeaExportState::Save(const char16_t* path) { return text_.Finish(path, false); }

bool ExportNmea(const char16_t* path, const PtrList& lines) {
  if (lines.IsEmpty()) {
    return false;
  }
  PtrList sorted;
  for (PtrListNode* n = lines.GetHeadPosition(); n; n = n->next) {
    sorted.AddTail(n->value);
  }
  SortByStartTime(sorted);
  NmeaExportState state;
  if (!state.Open(path)) {
    return false;
  }
  for (krnLine_C* line : sorted.As<krnLine_C>()) {
    if (!line) {
      continue;
    }
    const krnWayPoint_C* previous = nullptr;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      uint32_t high = 0, low = 0;
      double speed = 0;
      if (p->GetGpsLog(&high, &low, &speed)) {
        double heading = previous ? GreatCircleBearing(previous->GetLongitude(), previous->GetLatitude(),
                                                       p->GetLongitude(), p->GetLatitude())
                                  : 0.0;
        state.AddPoint(p->GetLatitude(), p->GetLongitude(), p->GetAltitude(), speed, heading, high, low, nullptr);
      }
      previous = p;
    }
  }
  return state.Save(path);
}

}  // namespace btd
