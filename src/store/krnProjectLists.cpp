// The project's lists and box queries, the time comparators of the writers, and creating and
// deleting type definitions.
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "store/FileD.h"
#include "store/Map.h"
#include "store/ProjectTables.h"
#include "store/SegmentBlock.h"
#include "store/ValD.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// Null becomes 0, the same id SetType stores for no type, so a null parent matches types whose
// parent id is 0.
int32_t IdOf(const krnObj_C* obj) { return obj ? obj->GetId() : 0; }

// The library while the project is open; every list needs it.
krnLib_C* OpenLibraryOf(const krnProject_C* project) {
  // A project that is not open gives null here even if it still has a library, and the lists then
  // add nothing and return 0.
  return project->GetState() == krnProject_C::kOpen ? project->GetLibrary() : nullptr;
}

}  // namespace

int krnProject_C::ListLines(PtrList& list, const char16_t* name, bool all) const {
  krnLib_C* lib = OpenLibraryOf(this);
  return lib ? lib->QueryLines(list, kObjLine, 0, 0, !all, 0, name) : 0;
}

int krnProject_C::ListChildTypes(PtrList& list, const krnType_C* parent) const {
  krnLib_C* lib = OpenLibraryOf(this);
  return lib ? lib->QueryByLink(list, kObjTypeD, kObjTypeD, IdOf(parent)) : 0;
}

int krnProject_C::ListTags(PtrList& list) const {
  krnLib_C* lib = OpenLibraryOf(this);
  return lib ? lib->ListAll(kObjTagD, list) : 0;
}

int krnProject_C::ListFiles(PtrList& list, uint8_t kind) const {
  krnLib_C* lib = OpenLibraryOf(this);
  if (!lib) {
    return 0;
  }
  int count = 0;
  for (krnObj_C* o = lib->FirstObject(kObjFileD); o; o = lib->NextObject(o)) {
    if (kind == 0 || static_cast<FileD*>(o)->GetKind() == kind) {
      list.AddTail(o);
      ++count;
    }
  }
  return count;
}

int krnProject_C::ListStyles(PtrList& list) const {
  krnLib_C* lib = OpenLibraryOf(this);
  return lib ? lib->ListAll(kObjVStyle, list) : 0;
}

int krnProject_C::ListMaps(PtrList& list, const Map* parent, bool calibratedOnly, bool global) const {
  krnLib_C* lib = OpenLibraryOf(this);
  // These arguments are codes and not plain booleans: global becomes 2 or 1, calibratedOnly 2 or
  // 0.
  return lib ? lib->QueryMaps(list, kObjMap, global ? 2 : 1, calibratedOnly ? 2 : 0, nullptr, IdOf(parent)) : 0;
}

int krnProject_C::ListMapsOverlapping(PtrList& list, const GeoBox& box) const {
  Map* current = GetCurrentMap();
  return OpenLibraryOf(this) && current ? current->ListOverlappingMaps(list, box) : 0;
}

int krnProject_C::ListPOIs(PtrList& list, const Map* map, const GeoBox& box) const {
  krnLib_C* lib = OpenLibraryOf(this);
  if (!lib) {
    return 0;
  }
  // Fills whichever list it is given, so the same query serves the caller's list directly or a
  // scratch list that is filtered afterwards.
  auto query = [&](PtrList& into) {
    return map ? lib->QueryByLink(into, kObjPOI, kObjMap, map->GetId()) : lib->ListAll(kObjPOI, into);
  };
  // A box without area means no limit: all POIs of the map, or of the project without a map, are
  // listed.
  if (!box.HasArea()) {
    return query(list);
  }
  PtrList all;
  query(all);
  int count = 0;
  for (auto* poi : all.As<krnPOI_C>()) {
    // Tests the geographic position; ListPOIsInRect is the counterpart that tests the integer grid
    // point.
    if (box.Contains(poi->GetRealLong(), poi->GetRealLati(), false)) {
      list.AddTail(poi);
      ++count;
    }
  }
  return count;
}

int krnProject_C::ListPOIsInRect(PtrList& list, const Map* map, const GridRect& rect) const {
  krnLib_C* lib = OpenLibraryOf(this);
  if (!lib) {
    return 0;
  }
  auto query = [&](PtrList& into) {
    return map ? lib->QueryByLink(into, kObjPOI, kObjMap, map->GetId()) : lib->ListAll(kObjPOI, into);
  };
  if (!rect.HasArea()) {
    return query(list);
  }
  PtrList all;
  query(all);
  int count = 0;
  for (auto* poi : all.As<krnPOI_C>()) {
    if (rect.Contains(poi->GetGridX(), poi->GetGridY())) {
      list.AddTail(poi);
      ++count;
    }
  }
  return count;
}

int krnProject_C::ListSystemPOIs(PtrList& list) const {
  krnLib_C* lib = OpenLibraryOf(this);
  if (!lib) {
    return 0;
  }
  int count = 0;
  for (krnObj_C* o = lib->FirstObject(kObjPOI); o; o = lib->NextObject(o)) {
    // IsSystem wants the flags to be exactly 0x80, so a POI with 0x81 is not listed although bit 7
    // is set.
    if (static_cast<krnPOI_C*>(o)->IsSystem()) {
      list.AddTail(o);
      ++count;
    }
  }
  return count;
}

int krnProject_C::ListObjectsInBox(PtrList& list, const Map* map, const GeoBox& box, const uint8_t* flags,
                                   const char16_t* name, int level) const {
  krnLib_C* lib = OpenLibraryOf(this);
  if (!lib) {
    return 0;
  }
  const int32_t mapId = IdOf(map);
  // The queries below take both a grid and a geographic limit; this default rectangle fills the
  // place of the one not used here.
  const GridRect noRect;
  int count = 0;
  if (HasTypeFlag(flags, kObjLine)) {
    if (box.HasArea()) {
      PtrList lines;
      // QueryLines takes no box, so lines are fetched by map and name and then tested one by one.
      lib->QueryLines(lines, kObjLine, 0, 0, false, mapId, name);
      for (auto* line : lines.As<krnLine_C>()) {
        GeoBox lineBox;
        // The line's extent only has to meet the box, so a line may be listed with no point inside
        // it. A line that yields no extent is dropped here, but is listed when no box is given.
        if (line->GetBox(&lineBox) && lineBox.Intersects(box)) {
          list.AddTail(line);
          ++count;
        }
      }
    } else {
      count += lib->QueryLines(list, kObjLine, 0, 0, false, mapId, name);
    }
  }
  if (HasTypeFlag(flags, kObjPOI)) {
    count += lib->QueryPOIs(list, kObjPOI, noRect, box, mapId, name);
  }
  if (HasTypeFlag(flags, kObjCP)) {
    count += lib->QueryControlPoints(list, kObjCP, noRect, box, mapId, name);
  }
  if (HasTypeFlag(flags, kObjWP)) {
    const GridPoint noOrder;
    if (!IsLevelFilter(level)) {
      // The level limits track points only, and the name is not applied to them. With a level in
      // force the points pass through a scratch list, so that only qualifying ones reach the
      // caller's list and the count.
      count += lib->QueryWaypoints(list, kObjWP, 0, mapId, noRect, box, noOrder);
    } else {
      PtrList points;
      lib->QueryWaypoints(points, kObjWP, 0, mapId, noRect, box, noOrder);
      for (auto* p : points.As<krnWayPoint_C>()) {
        if (QualifiesForLevel(p, level)) {
          list.AddTail(p);
          ++count;
        }
      }
    }
  }
  return count;
}

int krnProject_C::ListObjectsInRect(PtrList& list, const Map* map, const GridRect& rect, const uint8_t* flags,
                                    const char16_t* name) const {
  krnLib_C* lib = OpenLibraryOf(this);
  if (!lib) {
    return 0;
  }
  const int32_t mapId = IdOf(map);
  const GeoBox noBox;
  int count = 0;
  if (HasTypeFlag(flags, kObjLine)) {
    if (rect.HasArea()) {
      PtrList lines;
      lib->QueryLines(lines, kObjLine, 0, 0, false, mapId, name);
      for (auto* line : lines.As<krnLine_C>()) {
        GridRect lineRect;
        // The same extent test as in ListObjectsInBox, made in grid coordinates.
        if (line->GetGridRect(&lineRect) && lineRect.Intersects(rect)) {
          list.AddTail(line);
          ++count;
        }
      }
    } else {
      count += lib->QueryLines(list, kObjLine, 0, 0, false, mapId, name);
    }
  }
  if (HasTypeFlag(flags, kObjPOI)) {
    count += lib->QueryPOIs(list, kObjPOI, rect, noBox, mapId, name);
  }
  if (HasTypeFlag(flags, kObjCP)) {
    count += lib->QueryControlPoints(list, kObjCP, rect, noBox, mapId, name);
  }
  if (HasTypeFlag(flags, kObjWP)) {
    count += lib->QueryWaypoints(list, kObjWP, 0, mapId, rect, noBox, GridPoint());
  }
  return count;
}

// ---- Comparators

namespace {

// Objects without a time sort after those with one; two without keep their order (0) so that the
// comparison stays consistent for the sort.
template <class GetTime>
int CompareByTime(const void* a, const void* b, GetTime getTime) {
  uint32_t h1 = 0, l1 = 0, h2 = 0, l2 = 0;
  const bool second = getTime(b, &h2, &l2);
  const bool first = getTime(a, &h1, &l1);
  // If only the first has a time it goes first (-1); in the mirrored case below the result is 1.
  // Swapping the arguments thus flips the sign, as a sort requires.
  if (!second) {
    return first ? -1 : 0;
  }
  if (!first) {
    return 1;
  }
  return CompareGpsTimes(h1, l1, h2, l2);
}

template <class T>
T* Deref(const void* p) {
  // The comparators receive the address of an array slot holding an object pointer, not the object
  // itself, hence the extra indirection. An empty slot gives null, which they treat as having no
  // time.
  return p ? *static_cast<T* const*>(p) : nullptr;
}

}  // namespace

int CompareLinesByStartTime(const void* a, const void* b) {
  return CompareByTime(a, b, [](const void* p, uint32_t* h, uint32_t* l) {
    krnLine_C* line = Deref<krnLine_C>(p);
    return line && line->GetStartTime(h, l);
  });
}

int ComparePOIsByTime(const void* a, const void* b) {
  return CompareByTime(a, b, [](const void* p, uint32_t* h, uint32_t* l) {
    krnPOI_C* poi = Deref<krnPOI_C>(p);
    // A pair of zeros counts as no time, so such a POI sorts to the end and not to the front. For
    // a POI without its own pair, GetTime walks the view points on every comparison, which makes
    // sorting many of them slow.
    return poi && poi->GetTime(h, l) && (*h != 0 || *l != 0);
  });
}

int CompareWaypointsByTime(const void* a, const void* b) {
  return CompareByTime(a, b, [](const void* p, uint32_t* h, uint32_t* l) {
    krnWayPoint_C* wp = Deref<krnWayPoint_C>(p);
    // GetGpsLog also delivers a speed; the comparison ignores it.
    double speed = 0;
    return wp && wp->GetGpsLog(h, l, &speed);
  });
}

void* PopNodeValue(PtrListNode** cursor) {
  if (!cursor || !*cursor) {
    return nullptr;
  }
  // The cursor moves on before the value is returned, and the node stays in its list. A stored
  // null looks the same as the end, so a caller that may meet one has to check the cursor.
  PtrListNode* node = *cursor;
  *cursor = node->next;
  return node->value;
}

// ---- Type definitions

krnType_C* CreateTypeDefinition(krnProject_C* project, const char16_t* name, const char16_t* icon, krnType_C* parent,
                                krnType_C* after, uint8_t typedType, bool system) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !name || !icon) {
    return nullptr;
  }
  // An explicit typedType wins; 0 takes over the parent's. For example, 0 under a parent typed 7
  // gives 7, and with the system flag 0x87.
  uint8_t flags = typedType;
  if (parent && flags == 0) {
    flags = parent->GetTypedObjectType();
  }
  if (system) {
    flags |= 0x80;
  }
  const int32_t parentId = IdOf(parent);
  PtrList siblings;
  // Queried before the new type exists, so that n and the list hold only the other siblings.
  const int n = lib->QueryByLink(siblings, kObjTypeD, kObjTypeD, parentId);
  krnType_C* type = lib->CreateTypeDef(kObjTypeD, name, icon, parent, flags);
  if (!type) {
    return nullptr;
  }
  bool placed = false;
  if (after && after->GetParentID() == parentId && n > 0) {
    auto* first = static_cast<krnType_C*>(siblings.GetHead());
    // An order of 0 on the first sibling is taken to mean that none is numbered yet. With A, B, C
    // all at 0 and the new type after B, they become A 1, B 2, new 3, C 4. Had they been 1, 2, 3,
    // A and B would stay unwritten and only C would move to 4.
    const bool renumberAll = first->GetOrder() == 0;
    int32_t c = 1;
    for (auto* s : siblings.As<krnType_C>()) {
      if (renumberAll || placed) {
        s->SetOrder(c, true);
      }
      if (s == after) {
        // Takes the number after its predecessor; the increment at the end of the loop then leaves
        // the next one for the following sibling.
        type->SetOrder(++c, true);
        placed = true;
      }
      ++c;
    }
  }
  if (!placed) {
    // Without a predecessor under the same parent the type goes last: with three siblings it gets
    // 4.
    type->SetOrder(n + 1, true);
  }
  return type;
}

namespace {

// Deletes the type, its value definitions and (with the same flag) its child types. Without
// deleteObjects the objects of the type and of its child types lose their values and move to
// `target`, the nearest type that survives.
bool DeleteTypeInto(krnType_C* type, bool deleteObjects, krnType_C* target, int depth) {
  krnLib_C* lib = type->GetLibrary();
  // A type is marked deleted only after its children are done, so IsDeleted would not stop a loop
  // in the parent links; the depth limit does.
  if (!lib || type->IsDeleted() || depth > 1000) {
    return false;
  }
  const int32_t targetId = IdOf(target);
  // All three lists are taken before anything changes. Deleting a POI can therefore leave deleted
  // view points in vps, but the pointers stay valid because records are only marked, never freed
  // singly.
  PtrList pois, vps, lines;
  type->ListPOIs(pois);
  type->ListViewPoints(vps);
  type->ListLines(lines);
  for (auto* poi : pois.As<krnPOI_C>()) {
    if (deleteObjects) {
      poi->Delete();
    } else {
      // Null removes all values of the POI, whichever type defines them. SetTypeID is then used
      // directly, since SetType would reconcile values that are already gone.
      poi->DeleteValuesOfType(nullptr);
      poi->SetTypeID(targetId, true);
    }
  }
  for (auto* vp : vps.As<ViewPoint>()) {
    if (vp->IsDeleted()) {
      continue;  // went with its POI
    }
    if (deleteObjects) {
      vp->Delete();
    } else {
      vp->DeleteValuesOfType(nullptr);
      vp->SetTypeID(targetId, true);
    }
  }
  for (auto* line : lines.As<krnLine_C>()) {
    if (line->IsDeleted()) {
      continue;
    }
    if (deleteObjects) {
      line->Delete(false);
    } else {
      DeleteObjectValues(line, kObjLine, nullptr);
      line->SetTypeID(targetId, true);
    }
  }
  PtrList defs;
  // Definitions go after the loops above, which clear the values of the objects that are kept.
  lib->QueryByLink(defs, kObjValD, kObjTypeD, type->GetId());
  for (auto* d : defs.As<ValD>()) {
    d->Delete();
  }
  PtrList children;
  type->ListChildren(children);
  for (auto* child : children.As<krnType_C>()) {
    // The target is passed on unchanged: when B under A is deleted with its child C, the objects
    // of both move to A, never to B, which is about to go. The child's result does not affect the
    // one returned.
    DeleteTypeInto(child, deleteObjects, target, depth + 1);
  }
  return lib->DeleteObject(type);
}

}  // namespace

bool krnType_C::Delete(bool deleteObjects) {
  if (!GetLibrary()) {
    return false;
  }
  // The direct parent survives and receives the objects; for a type without a parent they get type
  // id 0.
  return DeleteTypeInto(this, deleteObjects, GetParent(), 0);
}

}  // namespace btd
