/*
 * Walks the store objects of a project, or lines and POIs given in lists, and turns them into
 * KmlWriter calls in document order. Styles come first, under the ids that OwnStyleUrl makes the
 * placemarks refer to, then point placemarks, then the "Tracks" folder. The whole-project export
 * and the list export share WriteProjectDocument and differ in the walks they hand to it;
 * ExportKmlWithPoints builds its own document because it sorts the lines and adds per-point
 * placemarks. Points pass KmlPosition before they are written, so one outside the valid ranges is
 * left out without failing the export. The result is that of opening and finishing the file.
 */
#include "log/KmlProjectExport.h"

#include <string>

#include "base/DisplayClock.h"
#include "base/Format.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "log/KmlHelpers.h"
#include "log/KmlWriter.h"
#include "store/ObjTypeTable.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

// One Style per style object of the project: with icons, an IconStyle for a style that names one;
// a LineStyle when the fill colour or the width is set.
void WriteStyles(KmlWriter& w, krnProject_C* project, bool icons, const char16_t* iconFolder) {
  // Without a project or library there are simply no styles; the document goes on.
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib) {
    return;
  }
  for (krnObj_C* o = lib->FirstObject(kObjVStyle); o; o = lib->NextObject(o)) {
    auto* style = o->As<VStyle>();
    if (!style) {
      continue;
    }
    // The id must stay the one OwnStyleUrl builds, or the placemarks lose their style. A style
    // with neither icon, colour nor width still gets an empty Style element, so references to it
    // resolve.
    w.BeginStyle(StyleId(style).c_str());
    const char16_t* icon = style->GetIconName();
    if (icons && icon && *icon) {
      // Without a folder the bare name, not a path from the root.
      std::u16string href = iconFolder && *iconFolder ? FormatWide(u"%s/%s", iconFolder, icon) : std::u16string(icon);
      w.AddIconStyle(href.c_str(), 0.7);
    }
    if (style->GetVSFColor() != 0 || style->GetWidth() != 0) {
      std::u16string colour = KmlWriter::FormatColour(static_cast<uint32_t>(style->GetVSFColor()));
      w.AddLineStyle(colour.c_str(), style->GetWidth());
    }
    w.EndStyle();
  }
}

// The position is tested before the description is built, so describe is never called for a POI
// that gets no placemark. A null POI is accepted, which lets the callers pass the result of a cast
// or of ViewPoint::GetPOI unchecked.
void AddPoiPlacemark(KmlWriter& w, krnPOI_C* poi, const PointDescriptionFn& describe, const char16_t* photoFolder,
                     const PtrList* photoSet) {
  double altitude = 0;
  if (!poi || !KmlPosition(poi->GetPosition(), &altitude)) {
    return;
  }
  WideString description;
  if (describe) {
    describe(poi, photoFolder, &description, photoSet);
  }
  std::u16string style = OwnStyleUrl(poi);
  w.AddPointPlacemark(poi->GetName(), style.c_str(), description.GetBuffer(), poi->GetRealLong(), poi->GetRealLati(),
                      altitude, kLookAtRange, kLookAtTilt, 0);
}

// The id of the first waypoint is tested before the points are listed, so a line without one costs
// no listing.
bool HasTrackPoints(const krnLine_C* line) {
  if (!line || line->GetFirstWPID() == 0) {
    return false;
  }
  PtrList points;
  return line->GetWayPoints(points, -1) > 0;
}

// With the filter a point of level -1 is hidden and one of level 0 shown; without it the level
// does not matter.
bool Shown(const krnWayPoint_C* p, bool levelFilter) { return !levelFilter || p->GetLevel() >= 0; }

// The line placemark: the line's valid points first to last (with the filter only those shown).
void AddLinePlacemark(KmlWriter& w, krnLine_C* line, bool levelFilter) {
  std::u16string style = OwnStyleUrl(line);
  w.BeginLinePlacemark(line->GetName(), style.c_str(), u"");
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    double altitude = 0;
    // A point left out here leaves no gap: the line runs straight from the point before it to the
    // one after.
    if (Shown(p, levelFilter) && KmlPosition(p->GetPosition(), &altitude)) {
      w.AddLineCoordinate(p->GetLongitude(), p->GetLatitude(), altitude);
    }
  }
  w.EndLinePlacemark();
}

// Styles, the POIs straight in the document, then the "Tracks" folder.
template <class PoiWalk, class LineWalk>
bool WriteProjectDocument(krnProject_C* project, const char16_t* path, const char16_t* photoFolder,
                          const char16_t* iconFolder, const PointDescriptionFn& describe, const PtrList* photoSet,
                          PoiWalk forEachPoi, LineWalk forEachLine, bool hasLines) {
  KmlWriter w;
  if (!w.Open(path)) {
    return false;
  }
  WriteStyles(w, project, true, iconFolder);
  // The walks call back once per object, so the writer stays open across them and the order of the
  // walk is the order in the document.
  forEachPoi([&](krnPOI_C* poi) { AddPoiPlacemark(w, poi, describe, photoFolder, photoSet); });
  if (hasLines) {
    w.BeginFolder(u"Tracks");
    forEachLine([&](krnLine_C* line) {
      if (HasTrackPoints(line)) {
        AddLinePlacemark(w, line, false);
      }
    });
    w.EndFolder();
  }
  return w.Finish(path);
}

// NextObject is asked from the object just visited, so f must not delete it. The object is handed
// over as the base type, and the callers cast it.
template <class F>
void ForEachOfType(krnProject_C* project, uint8_t type, F f) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib) {
    return;
  }
  for (krnObj_C* o = lib->FirstObject(type); o; o = lib->NextObject(o)) {
    f(o);
  }
}

}  // namespace

bool ExportProjectKml(krnProject_C* project, const char16_t* path, const char16_t* photoFolder,
                      const char16_t* iconFolder, const PointDescriptionFn& describe) {
  // Whether there are lines must be known before the walk, since the folder tag is written ahead
  // of the first line. Lines without points count too, so a project with only such lines gets an
  // empty "Tracks" folder.
  bool hasLines = false;
  ForEachOfType(project, kObjLine, [&](krnObj_C*) { hasLines = true; });
  return WriteProjectDocument(
      project, path, photoFolder, iconFolder, describe, nullptr,
      [&](auto f) { ForEachOfType(project, kObjPOI, [&](krnObj_C* o) { f(o->As<krnPOI_C>()); }); },
      [&](auto f) { ForEachOfType(project, kObjLine, [&](krnObj_C* o) { f(o->As<krnLine_C>()); }); }, hasLines);
}

// The project supplies only the styles here; the POIs and lines come from the lists, in list
// order.
bool ExportKmlOfLists(krnProject_C* project, const char16_t* path, const char16_t* photoFolder,
                      const char16_t* iconFolder, const PtrList& pois, const PtrList& lines,
                      const PointDescriptionFn& describe, const PtrList* photoSet) {
  return WriteProjectDocument(
      project, path, photoFolder, iconFolder, describe, photoSet,
      [&](auto f) {
        for (krnPOI_C* poi : pois.As<krnPOI_C>()) {
          f(poi);
        }
      },
      [&](auto f) {
        for (krnLine_C* line : lines.As<krnLine_C>()) {
          f(line);
        }
      },
      !lines.IsEmpty());
}

bool ExportKmlWithPoints(krnProject_C* project, const char16_t* path, const PtrList& lines, bool wayPoints,
                         bool levelFilter, bool timedPoints, const std::function<void(int percent)>& progress,
                         const PointDescriptionFn& describe) {
  if (lines.IsEmpty()) {
    return false;
  }
  KmlWriter w;
  if (!w.Open(path)) {
    return false;
  }
  // No icons are written for the project's own styles in this document, so no icon folder is
  // needed.
  WriteStyles(w, project, false, nullptr);
  // Referred to as "#wpIcon" and "#taIcon": a styleUrl without the '#' would name a file.
  if (wayPoints) {
    w.BeginStyle(u"wpIcon");
    w.AddIconStyle((std::u16string(kKmlIconHost) + u"/mapfiles/kml/shapes/placemark_square.png").c_str(), 0.7);
    w.EndStyle();
  }
  if (timedPoints) {
    w.BeginStyle(u"taIcon");
    w.AddIconStyle((std::u16string(kKmlIconHost) + u"/mapfiles/kml/pushpin/ylw-pushpin.png").c_str(), 1.0);
    w.EndStyle();
  }
  // A copy is sorted, which keeps the caller's order. Null entries are dropped here because the
  // loops below use each line without testing it.
  PtrList sorted;
  for (PtrListNode* n = lines.GetHeadPosition(); n; n = n->next) {
    if (n->value) {
      sorted.AddTail(n->value);
    }
  }
  SortByStartTime(sorted);
  const int count = sorted.GetCount();

  if (wayPoints) {
    // Read once, so that the times of one export all follow the same settings.
    const DisplayClock clock = DisplayClock::FromSettings();
    w.BeginFolder(u"WayPoints");
    int index = 0;
    for (krnLine_C* line : sorted.As<krnLine_C>()) {
      if (HasTrackPoints(line)) {
        for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
          uint32_t high = 0, low = 0;
          double speed = 0, altitude = 0;
          // A point without a GPS log has no time or speed to show and is skipped here, but it
          // still counts as a vertex of the line placemark below.
          if (!Shown(p, levelFilter) || !KmlPosition(p->GetPosition(), &altitude) ||
              !p->GetGpsLog(&high, &low, &speed)) {
            continue;
          }
          int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
          clock.LocalFields(GpsTime(high, low), &y, &mo, &d, &h, &mi, &s);
          // For example "Time: 2009/03/05 07:08:09", a line break, then "Speed: 12.500000".
          std::u16string description =
              FormatWide(u"Time: %d/%02d/%02d %02d:%02d:%02d \nSpeed: %f", y, mo, d, h, mi, s, speed);
          w.AddPointPlacemark(nullptr, u"#wpIcon", description.c_str(), p->GetLongitude(), p->GetLatitude(), altitude,
                              kLookAtRange, kLookAtTilt, 0);
        }
      }
      // Lines without points advance the count as well, so the last call reports 100: three lines
      // give 33, 66 and 100. The count cannot be 0 inside this loop.
      ++index;
      if (progress) {
        progress(index * 100 / count);
      }
    }
    w.EndFolder();
  }

  // The POIs are reached through the lines' view points, the link AddImportWaypoint creates for a
  // point of a track. Without a photo folder the descriptions are asked for no photos.
  for (krnLine_C* line : sorted.As<krnLine_C>()) {
    PtrList viewPoints;
    line->ListViewPoints(viewPoints);
    for (ViewPoint* vp : viewPoints.As<ViewPoint>()) {
      AddPoiPlacemark(w, vp->GetPOI(), describe, nullptr, nullptr);
    }
  }

  w.BeginFolder(u"Tracks");
  for (krnLine_C* line : sorted.As<krnLine_C>()) {
    if (line->GetFirstWPID() == 0) {
      continue;
    }
    if (timedPoints) {
      w.BeginFolder(line->GetName());
    }
    if (HasTrackPoints(line)) {
      if (timedPoints) {
        w.BeginFolder(u"Points");
        for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
          uint32_t high = 0, low = 0;
          double speed = 0, altitude = 0;
          if (!Shown(p, levelFilter) || !KmlPosition(p->GetPosition(), &altitude) ||
              !p->GetGpsLog(&high, &low, &speed)) {
            continue;
          }
          // The time is passed on in UTC, unlike the local time of the "WayPoints" descriptions.
          // If it stays 0, the writer leaves the time element out.
          int64_t seconds = 0;
          GpsTime(high, low).ToTime64(&seconds, nullptr);
          w.AddTimedPointPlacemark(u"#taIcon", seconds, p->GetLongitude(), p->GetLatitude(), altitude);
        }
        w.EndFolder();
      }
      AddLinePlacemark(w, line, levelFilter);
    }
    // Must test the same condition as the opening above, because the folder is opened even for a
    // line that then turns out to have no points.
    if (timedPoints) {
      w.EndFolder();
    }
  }
  w.EndFolder();
  return w.Finish(path);
}

}  // namespace btd
