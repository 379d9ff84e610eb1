/*
 * Resolves the ids a view point holds into objects and keeps its line's list whole when view
 * points are created or deleted. The line stores the first and last ids and each view point stores
 * only the next one, so a removal walks from the start to find the predecessor. Where several of
 * the line's fields change, they are set without writing and one Save stores them.
 */
#include "store/ViewPoint.h"

#include "base/PtrList.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {

krnLine_C* ViewPoint::GetLine() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnLine_C>(kObjLine, fParentID) : nullptr;
}

krnPOI_C* ViewPoint::GetPOI() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnPOI_C>(kObjPOI, fPOIID) : nullptr;
}

krnWayPoint_C* ViewPoint::GetWaypoint() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnWayPoint_C>(kObjWP, fWPID) : nullptr;
}

ViewPoint* ViewPoint::GetNext() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<ViewPoint>(kObjVP, fVPID) : nullptr;
}

bool ViewPoint::Delete() {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  PtrList values;
  lib->ListRelations(values, kObjVal, kObjVP, GetId(), 0, 0);
  for (auto* v : values.As<krnObj_C>()) {
    lib->DeleteObject(v);
  }
  PtrList lines;
  lib->QueryLines(lines, kObjLine, 0, GetId(), false, 0, nullptr);
  for (auto* l : lines.As<krnLine_C>()) {
    l->Delete(false);
  }
  if (krnLine_C* line = GetLine()) {
    ViewPoint* before = nullptr;
    // A bounded walk: a damaged list must not hang the delete.
    int guard = 0;
    for (ViewPoint* v = line->GetFirstViewPoint(); v && v != this && guard < 10000000; v = v->GetNext(), ++guard) {
      before = v;
    }
    // If the walk ran to the end without meeting this view point, before is the last one and its
    // next id does not match, so the line is left alone.
    const bool inList = line->GetStartID() == GetId() || (before && before->GetVPID() == GetId());
    if (inList) {
      if (before) {
        before->SetVPID(fVPID, true);
      } else {
        line->SetStartID(fVPID, false);
      }
      // Deleting 9 from 5, 7, 9 makes 7 the end; deleting the only member sets start and end to 0.
      if (line->GetEndID() == GetId()) {
        line->SetEndID(before ? before->GetId() : 0, false);
      }
      line->Save();
    }
  }
  return lib->DeleteObject(this);
}

ViewPoint* CreateViewPoint(krnProject_C* project, const char16_t* name, krnType_C* type, krnLine_C* line, krnPOI_C* poi,
                           krnWayPoint_C* wp, ViewPoint* after) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !line || !wp) {
    return nullptr;
  }
  // The new view point is created already pointing at its successor, so redirecting `after` to it
  // loses no tail. Inserting 12 after 7 in 7, 9 gives 7, 12, 9. `after` must be a member of this
  // line's list.
  ViewPoint* next = after ? after->GetNext() : nullptr;
  ViewPoint* vp = lib->CreateViewPointObject(kObjVP, name, type, line, poi, wp, next, 0);
  if (!vp) {
    return nullptr;
  }
  if (after) {
    after->SetVPID(vp->GetId(), true);
    if (line->GetEndID() == after->GetId()) {
      line->SetEndID(vp->GetId(), true);
    }
    return vp;
  }
  if (ViewPoint* last = line->GetLastViewPoint()) {
    last->SetVPID(vp->GetId(), true);
  } else {
    line->SetStartID(vp->GetId(), false);
  }
  line->SetEndID(vp->GetId(), false);
  line->Save();
  return vp;
}

}  // namespace btd
