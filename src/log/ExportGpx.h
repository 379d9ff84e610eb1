#pragma once
// Writes project objects as a GPX document: points of interest as waypoints, then each line as a
// track (or a route) of its track points.
#include "log/GpxWriter.h"

namespace btd {

class PtrList;
class ValD;

// points: krnPOI_C objects (a NULL entry ends them); lines: krnLine_C objects, written in list
// order. descTag / extTypeTag: the value definitions whose values become a point's desc and
// extType (NULL: none). routeFlag 1 writes routes instead of tracks; with levelFilter, track points
// without a display level are left out. Track-point times are shifted by minuteOffset minutes.
// The result is the save result.
bool ExportGpx(const char16_t* path, const PtrList& lines, const PtrList& points, const ValD* descTag,
               const ValD* extTypeTag, int headerMode, int routeFlag, bool levelFilter, int minuteOffset,
               const GpxWriterOptions& options = {});

}  // namespace btd
