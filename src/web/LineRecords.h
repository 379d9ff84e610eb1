#pragma once
// The line records of the web-map page: the path text with its bounds, the replay points and the
// whole record of one track.
#include "base/GeoPoint.h"
#include "base/WideString.h"

namespace btd {

class TextBuffer;
class krnLine_C;

// "[[lat,lon],[lat,lon],...]" of the first point, every following point that has a display level and
// the last point, each position that the page can place. count gets the number of pairs written,
// maxPoint and minPoint the bounds of their latitudes and longitudes ((-1000, -1000) and (1000, 1000)
// while none is written). False when the line has no first or no last point.
bool BuildLinePathText(krnLine_C* line, int* count, WideString* text, bool chinaMap, GeoPoint* maxPoint,
                       GeoPoint* minPoint);

// Appends up to 100 "[lat,lon]" pairs, joined by ",", through which the map replays the track: the
// first point, 98 samples evenly spread over the track's time (or over its points when it has no
// usable times) and the last point. False, with nothing written, for a line of fewer than two points.
bool BuildLinePlayPoints(krnLine_C* line, TextBuffer* page, bool chinaMap);

// Appends the record "{'id':...}" of one line; false, with nothing written, when the line has fewer
// than two path pairs. levelMode writes 'lev' (the encoded zoom levels) in place of 'pathAry'.
bool AppendLineRecord(TextBuffer* page, krnLine_C* line, bool chinaMap, bool levelMode);

}  // namespace btd
