// View points: placing them in their line's list, moving and renumbering them, and their type, map,
// position and values.
#include "base/PtrList.h"
#include "store/Map.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// The view point before vp in its line's list; NULL when vp is first or not in the list. The walk
// is bounded so that a damaged list cannot hang it.
ViewPoint* FindPredecessor(krnLib_C* lib, const krnLine_C* line, const ViewPoint* vp) {
  // A list without a loop visits no id twice, so the highest id bounds its length and the walk
  // ends even on a loop.
  uint32_t steps = lib->GetHighestId(kObjVP) + 1;
  ViewPoint* before = nullptr;
  for (ViewPoint* v = line->GetFirstViewPoint(); v && steps > 0; v = v->GetNext(), --steps) {
    if (v == vp) {
      return before;
    }
    before = v;
  }
  return nullptr;
}

// Links vp after `after` (NULL: at the front) in the line's list; the line is not written.
void LinkAfter(ViewPoint* vp, ViewPoint* after, krnLine_C* line) {
  // vp must already be out of the list. It takes over the next id of `after` before that id is
  // overwritten; in the other order vp would point at itself and the rest of the list would be
  // lost. The caller has to save the line, since its start and end are only set in memory.
  if (after) {
    vp->SetVPID(after->GetVPID(), true);
    after->SetVPID(vp->GetId(), true);
    if (line->GetEndID() == after->GetId()) {
      line->SetEndID(vp->GetId(), false);
    }
    return;
  }
  vp->SetVPID(line->GetStartID(), true);
  line->SetStartID(vp->GetId(), false);
  // An end of 0 means the list was empty, so vp is both first and last.
  if (line->GetEndID() == 0) {
    line->SetEndID(vp->GetId(), false);
  }
}

}  // namespace

krnType_C* ViewPoint::GetType() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnType_C>(kObjTypeD, fTypeID) : nullptr;
}

bool ViewPoint::SetType(krnType_C* type) {
  if (!GetLibrary()) {
    return false;
  }
  // The values are sorted out while the old type can still be read; after SetTypeID, GetType would
  // return the new one.
  ReconcileValuesForTypeChange(this, GetType(), type);
  return SetTypeID(type ? type->GetId() : 0, true);
}

bool ViewPoint::SetPOI(const krnPOI_C* poi) { return GetLibrary() && SetPOIID(poi ? poi->GetId() : 0, true); }

bool ViewPoint::SetWaypoint(const krnWayPoint_C* wp) { return GetLibrary() && SetWPID(wp ? wp->GetId() : 0, true); }

// A POI decides alone: if it has no map the result is NULL, and the track point is not asked.
Map* ViewPoint::GetMap() const {
  if (krnPOI_C* poi = GetPOI()) {
    return poi->GetMap();
  }
  krnWayPoint_C* wp = GetWaypoint();
  return wp ? wp->GetMap() : nullptr;
}

bool ViewPoint::GetGridPoint(GridPoint* grid) const {
  krnWayPoint_C* wp = GetWaypoint();
  if (!wp || !grid) {
    return false;
  }
  *grid = wp->GetGridPosition();
  return true;
}

bool ViewPoint::GetPosition(GeoPoint* position) const {
  krnWayPoint_C* wp = GetWaypoint();
  if (!wp || !position) {
    return false;
  }
  *position = wp->GetPosition();
  return true;
}

int ViewPoint::ListValues(PtrList& list, const krnType_C* type) const {
  return ListObjectValues(this, kObjVP, list, type);
}

bool ViewPoint::DeleteValuesOfType(const krnType_C* type) { return DeleteObjectValues(this, kObjVP, type); }

int ViewPoint::ListLinkedLines(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryLines(list, kObjLine, 0, GetId(), false, 0, nullptr) : 0;
}

// With start 4 this view point gets order 5. If the following orders are 5, 6 and 9, they become 6
// and 7, and the walk stops at 9 because it is already above 7. Existing gaps thus absorb the
// shift and later rows are not written.
bool ViewPoint::Renumber(int32_t start) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  int32_t n = start + 1;
  bool ok = SetOrder(n, true);
  uint32_t steps = lib->GetHighestId(kObjVP);
  for (ViewPoint* v = GetNext(); v && v != this && v->GetOrder() <= n && steps > 0; v = v->GetNext(), --steps) {
    ok = v->SetOrder(++n, true) && ok;
  }
  return ok;
}

bool ViewPoint::MoveAfter(ViewPoint* after) {
  krnLib_C* lib = GetLibrary();
  krnLine_C* line = GetLine();
  // Equal start and end ids mean an empty list or a single member, so there is nothing to move.
  if (!lib || !line || after == this || (after && after->GetParentID() != fParentID) ||
      line->GetStartID() == line->GetEndID()) {
    return false;
  }
  ViewPoint* before = FindPredecessor(lib, line, this);
  if (!before && line->GetStartID() != GetId()) {
    return false;  // not in its line's list
  }
  // Only a move after another view point ends early here. Moving the first one to the front runs
  // through the unlink and relink below and ends with the same list.
  if (before == after && after) {
    return true;  // already there
  }
  // Unlink.
  if (before) {
    before->SetVPID(fVPID, true);
  } else {
    line->SetStartID(fVPID, false);
  }
  // The end is corrected before relinking, because LinkAfter compares it with `after`. Moving 9 to
  // the front of 5, 7, 9 sets the end to 7 here, then 9 points at 5 and becomes the start.
  if (line->GetEndID() == GetId()) {
    line->SetEndID(before ? before->GetId() : 0, false);
  }
  LinkAfter(this, after, line);
  return line->Save();
}

ViewPoint* CreateViewPointAtFront(krnProject_C* project, const char16_t* name, krnType_C* type, krnLine_C* line,
                                  krnPOI_C* poi, krnWayPoint_C* wp) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !line || !wp) {
    return nullptr;
  }
  ViewPoint* first = line->GetFirstViewPoint();
  if (!first) {
    return CreateViewPoint(project, name, type, line, poi, wp, nullptr);
  }
  // The new view point is created with the old first one as its next, so only the line's start id
  // has to change. The end stays right because the list was not empty.
  ViewPoint* vp = lib->CreateViewPointObject(kObjVP, name, type, line, poi, wp, first, 0);
  if (!vp) {
    return nullptr;
  }
  line->SetStartID(vp->GetId(), true);
  return vp;
}

ViewPoint* CreateViewPointAtWaypoint(krnProject_C* project, const char16_t* name, krnType_C* type, krnLine_C* line,
                                     krnPOI_C* poi, krnWayPoint_C* wp) {
  if (!project || !project->GetLibrary() || !line || !wp) {
    return nullptr;
  }
  // Nothing can come before the line's first track point, so the search is skipped for it. For a
  // later point, the view point found before it becomes the predecessor of the new one.
  ViewPoint* before = line->GetFirstWPID() == wp->GetId() ? nullptr : line->FindViewPointBefore(wp);
  if (!before) {
    return CreateViewPointAtFront(project, name, type, line, poi, wp);
  }
  return CreateViewPoint(project, name, type, line, poi, wp, before);
}

}  // namespace btd
