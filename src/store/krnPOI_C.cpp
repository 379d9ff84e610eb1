/*
 * Creates POIs in the project's library and deletes them with what depends on them. Deletion takes
 * the style link first, then value, tag and file relations, then view points, and the POI itself
 * last. Both operations mark the project's extent stale.
 */
#include "store/krnPOI_C.h"

#include "base/PtrList.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"

namespace btd {

bool krnPOI_C::Delete() {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  if (VStyle* style = GetOwnStyle(this)) {
    style->Unlink(this);
  }
  for (uint8_t relation : {kObjVal, kObjNTag, kObjFTag}) {
    PtrList list;
    lib->ListRelations(list, relation, kObjPOI, GetId(), 0, 0);
    for (auto* r : list.As<krnObj_C>()) {
      lib->DeleteObject(r);
    }
  }
  PtrList vps;
  // View points are collected first, so that none is deleted while NextObject is still walking
  // them.
  for (krnObj_C* o = lib->FirstObject(kObjVP); o; o = lib->NextObject(o)) {
    if (static_cast<ViewPoint*>(o)->GetPOIID() == GetId()) {
      vps.AddTail(o);
    }
  }
  for (auto* vp : vps.As<ViewPoint>()) {
    vp->Delete();
  }
  // The result tells only whether the POI itself was deleted; failures among its dependents are
  // not reported.
  const bool ok = lib->DeleteObject(this);
  if (krnProject_C* project = lib->GetOwner()) {
    project->InvalidateExtent();
  }
  return ok;
}

krnPOI_C* CreatePOI(krnProject_C* project, const char16_t* name, krnType_C* type, const GridPoint& grid,
                    const GeoPoint& position, Map* map, bool system) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !name || !type) {
    return nullptr;
  }
  krnPOI_C* poi = lib->CreatePOIObject(kObjPOI, name, grid, position, system ? 0x80 : 0, type, map);
  if (poi) {
    project->InvalidateExtent();
  }
  return poi;
}

}  // namespace btd
