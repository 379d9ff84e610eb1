#pragma once
// KML documents of project objects: the whole project, given lists of POIs and lines, and tracks with
// optional per-point placemarks.
#include <functional>

#include "base/PtrList.h"
#include "base/WideString.h"

namespace btd {

class krnPOI_C;
class krnProject_C;

// Appends the HTML description of a POI (its time, attributes and, with a photo folder, its photos,
// only those in the photo set when one is given). The web layer owns it and hands it in; without
// one the placemarks carry no description.
using PointDescriptionFn =
    std::function<void(const krnPOI_C* poi, const char16_t* photoFolder, WideString* out, const PtrList* photoSet)>;

// Host of the map service's standard icons.
inline constexpr char16_t kKmlIconHost[] = u"http://maps.google.com";

// Styles, POIs and tracks of the whole project; the save result.
bool ExportProjectKml(krnProject_C* project, const char16_t* path, const char16_t* photoFolder,
                      const char16_t* iconFolder, const PointDescriptionFn& describe = {});

// Tracks sorted by start time, with "WayPoints" placemarks of the logged points, the lines' POIs and,
// with timed points, a folder per line of time-stamped points. progress gets a percentage after
// each line of the WayPoints folder. False at once, writing nothing, for an empty list.
bool ExportKmlWithPoints(krnProject_C* project, const char16_t* path, const PtrList& lines, bool wayPoints,
                         bool levelFilter, bool timedPoints, const std::function<void(int percent)>& progress = {},
                         const PointDescriptionFn& describe = {});

// The same document for given lists (the KML step of a KMZ export): the project's styles, the POIs
// of the list straight in the document, the lines of the list in a "Tracks" folder (none without
// lines). photoSet goes to the descriptions.
bool ExportKmlOfLists(krnProject_C* project, const char16_t* path, const char16_t* photoFolder,
                      const char16_t* iconFolder, const PtrList& pois, const PtrList& lines,
                      const PointDescriptionFn& describe = {}, const PtrList* photoSet = nullptr);

}  // namespace btd
