// Maps (the project's global map and calibrated raster maps), their order among siblings, their boxes,
// and map control points.
#include "store/Map.h"

#include "base/PtrList.h"
#include "store/ControlPoint.h"
#include "store/SegmentBlock.h"
#include "store/SiblingOrder.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

Map* FindGlobalMapIn(krnLib_C* lib) {
  PtrList maps;
  lib->QueryMaps(maps, kObjMap, 2, 0, nullptr, 0);
  return static_cast<Map*>(maps.GetHead());
}

}  // namespace

Map* Map::GetParentMap() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<Map>(kObjMap, fParentID) : nullptr;
}

bool Map::SetSize(const GridPoint& size) {
  if (!GetLibrary()) {
    return false;
  }
  if (fMapWidth == size.x && fMapHeight == size.y) {
    return true;
  }
  NoteChange();
  fMapWidth = size.x;
  fMapHeight = size.y;
  return Save();
}

void Map::GetLevelAndSize(uint8_t* level, uint16_t* gridSize, int32_t* width, int32_t* height) const {
  if (level) {
    *level = fMapLevel;
  }
  if (gridSize) {
    *gridSize = fMapGSize;
  }
  if (width) {
    *width = fMapWidth;
  }
  if (height) {
    *height = fMapHeight;
  }
}

bool Map::SetLevelAndSize(uint8_t level, uint16_t gridSize, int32_t width, int32_t height) {
  if (!GetLibrary()) {
    return false;
  }
  NoteChange();
  fMapLevel = level;
  fMapGSize = gridSize;
  fMapWidth = width;
  fMapHeight = height;
  return Save();
}

GeoBox Map::GetCornerBox() const {
  return GeoBox::GeoBoxFromCorners(fMapLBLong, fMapLBLati, fMapLULong, fMapLULati, fMapRULong, fMapRULati, fMapRBLong,
                                   fMapRBLati);
}

GeoBox Map::GetBox() const {
  GeoBox box;
  if (IsGlobal()) {
    krnLib_C* lib = GetLibrary();
    if (krnProject_C* project = lib ? lib->GetOwner() : nullptr) {
      project->GetExtent(&box);
    }
  } else if (fBeCal == 1) {
    box = GetCornerBox();
  }
  return box;
}

bool Map::ClearCorners(bool write) {
  NoteChange();
  fMapLBLong = fMapLBLati = fMapLULong = fMapLULati = 0;
  fMapRULong = fMapRULati = fMapRBLong = fMapRBLati = 0;
  fBeCal = 0;
  return write ? Save() : true;
}

bool Map::Calibrate(const GeoBox& box) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  if (!box.HasArea()) {
    return ClearCorners(true);
  }
  NoteChange();
  fMapLBLong = box.corners[0].lon;
  fMapLBLati = box.corners[0].lat;
  fMapLULong = box.corners[1].lon;
  fMapLULati = box.corners[1].lat;
  fMapRULong = box.corners[2].lon;
  fMapRULati = box.corners[2].lat;
  fMapRBLong = box.corners[3].lon;
  fMapRBLati = box.corners[3].lat;
  fBeCal = 1;
  bool ok = Save();
  if (Map* global = FindGlobalMapIn(lib)) {
    ok = global->ExtendToBox(box, true) && ok;
  }
  return ok;
}

bool Map::ExtendToBox(const GeoBox& box, bool write) {
  if (!box.IsSet()) {
    return false;  // an unset box would write its no-value markers as corners
  }
  NoteChange();
  if (!IsGlobal() && fBeCal != 1) {
    fMapLBLong = fMapLULong = box.min.lon;
    fMapLBLati = fMapRBLati = box.min.lat;
    fMapRULong = fMapRBLong = box.max.lon;
    fMapLULati = fMapRULati = box.max.lat;
    fBeCal = 1;
    return write ? Save() : true;
  }
  bool changed = false;
  if (box.min.lon < fMapLBLong) {
    fMapLBLong = fMapLULong = box.min.lon;
    changed = true;
  }
  if (box.min.lat < fMapLBLati) {
    fMapLBLati = fMapRBLati = box.min.lat;
    changed = true;
  }
  if (box.max.lon > fMapRULong) {
    fMapRULong = fMapRBLong = box.max.lon;
    changed = true;
  }
  if (box.max.lat > fMapRULati) {
    fMapRULati = fMapLULati = box.max.lat;
    changed = true;
  }
  return changed && write ? Save() : true;
}

int Map::ListOverlappingMaps(PtrList& list, const GeoBox& box) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  PtrList maps;
  lib->QueryMaps(maps, kObjMap, 1, 2, nullptr, 0);
  const bool everyMap = !box.HasArea() && IsGlobal();
  const GeoBox reference = box.HasArea() ? box : GetCornerBox();
  int count = 0;
  for (auto* m : maps.As<Map>()) {
    if (m == this) {
      continue;
    }
    if (everyMap || m->GetBox().Intersects(reference)) {
      list.AddTail(m);
      ++count;
    }
  }
  return count;
}

int Map::ListChildMaps(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjMap, kObjMap, GetId()) : 0;
}

int Map::ListPOIs(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjPOI, kObjMap, GetId()) : 0;
}

int Map::ListLines(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryLines(list, kObjLine, 0, 0, false, GetId(), nullptr) : 0;
}

int Map::ListControlPoints(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryByLink(list, kObjCP, kObjMap, GetId()) : 0;
}

int Map::ListWaypoints(PtrList& list, int level) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  if (!IsLevelFilter(level)) {
    return lib->QueryByLink(list, kObjWP, kObjMap, GetId());
  }
  PtrList all;
  lib->QueryByLink(all, kObjWP, kObjMap, GetId());
  int count = 0;
  for (auto* p : all.As<krnWayPoint_C>()) {
    if (QualifiesForLevel(p, level)) {
      list.AddTail(p);
      ++count;
    }
  }
  return count;
}

bool Map::MoveAfter(Map* after) {
  krnLib_C* lib = GetLibrary();
  if (!lib || after == this || (after && after->GetParentID() != fParentID)) {
    return false;
  }
  PtrList siblings;
  lib->QueryByLink(siblings, kObjMap, kObjMap, fParentID);
  return MoveAfterAmongSiblings(this, after, siblings);
}

bool Map::Delete(bool deleteContents) {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsGlobal() || IsDeleted()) {
    return false;
  }
  PtrList points;
  ListControlPoints(points);
  for (auto* cp : points.As<ControlPoint>()) {
    cp->Delete();
  }
  Map* global = FindGlobalMapIn(lib);
  const bool move = !deleteContents && fBeCal == 1 && global;
  PtrList pois;
  ListPOIs(pois);
  for (auto* poi : pois.As<krnPOI_C>()) {
    if (move) {
      poi->SetMapID(global->GetId(), true);
    } else {
      poi->Delete();
    }
  }
  PtrList lines;
  ListLines(lines);
  for (auto* line : lines.As<krnLine_C>()) {
    if (move) {
      line->SetMapID(global->GetId(), true);
    } else {
      line->Delete(false);
    }
  }
  PtrList children;
  ListChildMaps(children);
  for (auto* child : children.As<Map>()) {
    child->Delete(deleteContents);
  }
  return lib->DeleteObject(this);
}

Map* NewMap(krnProject_C* project, const char16_t* name, const char16_t* file, Map* parent, Map* after) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !name || !file) {
    return nullptr;
  }
  const int32_t parentId = parent ? parent->GetId() : 0;
  PtrList siblings;
  const int n = lib->QueryByLink(siblings, kObjMap, kObjMap, parentId);
  Map* map = lib->CreateMap(kObjMap, name, file, parent, false);
  if (!map) {
    return nullptr;
  }
  bool placed = false;
  if (after && after->GetParentID() == parentId && n > 0) {
    auto* first = static_cast<Map*>(siblings.GetHead());
    const bool renumberAll = first->GetOrder() == 0;
    int32_t position = 1;
    for (auto* s : siblings.As<Map>()) {
      if (renumberAll || placed) {
        s->SetOrder(position, true);
      }
      ++position;
      if (s == after) {
        map->SetOrder(position++, true);
        placed = true;
      }
    }
  }
  if (!placed) {
    map->SetOrder(n + 1, true);
  }
  return map;
}

bool ControlPoint::Delete() {
  krnLib_C* lib = GetLibrary();
  return lib && lib->DeleteObject(this);
}

Map* ControlPoint::GetMap() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<Map>(kObjMap, fParentID) : nullptr;
}

bool ControlPoint::SetPosition(const GridPoint& pixel, const GeoPoint& position) {
  if (!GetLibrary()) {
    return false;
  }
  NoteChange();
  fPosX = pixel.x;
  fPosY = pixel.y;
  fLongitude = position.lon;
  fLatitude = position.lat;
  return Save();
}

ControlPoint* NewControlPoint(krnProject_C* project, const char16_t* name, Map* map, const GridPoint& pixel,
                              const GeoPoint& position) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  return lib ? lib->CreateControlPoint(kObjCP, name, map, pixel, position) : nullptr;
}

}  // namespace btd
