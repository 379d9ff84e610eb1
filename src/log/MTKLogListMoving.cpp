/*
 * Turns the moving stretches of the log into project tracks. The speeds are judged first, into a
 * scratch vector beside the points; then the walker hands over one moving point at a time, and the
 * callback keeps the current track across calls, opening a new one when a stretch begins. A track
 * is generalized once its last point is in, which is why this happens both at the next stretch and
 * after the walk.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "store/krnLine_C.h"

namespace btd {

void MTKLogList::AddTrackPointFromLog(krnProject_C* project, krnLine_C* track, const CMTKLog& point) {
  if ((point.GetValid() & 0x0001) || point.GetUtc() == 0) {
    return;
  }
  const GeoPoint position(point.GetLongitude(), point.GetLatitude(), point.GetHeight());
  AddImportTrackPoint(project, track, position, point.GetGpsTime(), point.GetSpeed(), 0, 0, 0, 0, 0, 0, 0, 0);
}

bool MTKLogList::ImportMovingSegments(krnProject_C* project, krnType_C* lineType, PtrList& createdTracks,
                                      const DisplayClock& clock) const {
  if (count_ == 0) {
    return false;
  }
  std::vector<MovingMark> marks(static_cast<size_t>(count_));
  ComputeMovingMarks(marks.data());
  krnLine_C* track = nullptr;
  WalkMovingSegments(marks.data(), [&](int segment, int leadIn, int i) {
    if (segment > 0) {
      if (track) {
        track->Generalize(0);
      }
      // The name and start time come from the lead-in point when there is one, because it is added
      // first.
      const CMTKLog& first = items_[leadIn >= 0 ? leadIn : i];
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
      clock.LocalFields(first.GetGpsTime(), &y, &mo, &d, &h, &mi, &s);
      const std::u16string name = FormatWide(u"Track%d/%02d/%02d_%02d:%02d", y, mo, d, h, mi);
      // The palette runs 1, 3, 5, ... over the tracks of one import.
      int colour = 2 * segment - 1;
      track = CreateImportTrack(project, lineType, name.c_str(), first.GetGpsTime(), &colour);
      if (track) {
        createdTracks.AddTail(track);
        if (leadIn >= 0) {
          AddTrackPointFromLog(project, track, first);
        }
      }
    }
    // A track that could not be made takes none of its points.
    if (track) {
      AddTrackPointFromLog(project, track, items_[i]);
    }
  });
  if (track) {
    track->Generalize(0);
  }
  // Also true when nothing moved; createdTracks then gains nothing.
  return true;
}

}  // namespace btd
