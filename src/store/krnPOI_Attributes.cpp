// POI attributes: type, map, position and time, attribute values, file and tag links, view points.
#include "base/PtrList.h"
#include "store/FileD.h"
#include "store/GPSLog.h"
#include "store/Map.h"
#include "store/TagD.h"
#include "store/VStyle.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnProp_C.h"
#include "store/krnRelation_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

namespace {

// SetTime and GetTime find the pair by these names; renaming one would hide the times already
// stored under it.
constexpr const char16_t* kTimeHigh = u"t1";
constexpr const char16_t* kTimeLow = u"t2";

void MarkExtentStale(krnLib_C* lib) {
  if (krnProject_C* project = lib ? lib->GetOwner() : nullptr) {
    project->InvalidateExtent();
  }
}

}  // namespace

// The values of an object (start type and id), with a type only those whose definition belongs to
// that type's own chain. Shared with the view points.
int ListObjectValues(const krnObj_C* obj, uint8_t objType, PtrList& list, const krnType_C* type) {
  krnLib_C* lib = obj ? obj->GetLibrary() : nullptr;
  if (!lib) {
    return 0;
  }
  if (!type) {
    return lib->ListRelations(list, kObjVal, objType, obj->GetId(), 0, 0);
  }
  // The relation query cannot filter by type, so all values go to a scratch list first. Only a
  // definition directly under the type matches, and a value without a definition is left out,
  // although the unfiltered listing above includes it.
  PtrList all;
  lib->ListRelations(all, kObjVal, objType, obj->GetId(), 0, 0);
  int count = 0;
  for (auto* v : all.As<Val>()) {
    ValD* d = v->GetDefinition();
    if (d && d->GetParentID() == type->GetId()) {
      list.AddTail(v);
      ++count;
    }
  }
  return count;
}

bool DeleteObjectValues(const krnObj_C* obj, uint8_t objType, const krnType_C* type) {
  krnLib_C* lib = obj ? obj->GetLibrary() : nullptr;
  if (!lib) {
    return false;
  }
  // The values are collected before the first one is deleted, so no deletion happens in the middle
  // of a query.
  PtrList values;
  ListObjectValues(obj, objType, values, type);
  bool ok = true;
  for (auto* v : values.As<Val>()) {
    // The delete stands before "&& ok" so that one failure does not keep the remaining values from
    // being tried.
    ok = lib->DeleteObject(v) && ok;
  }
  return ok;
}

krnType_C* krnPOI_C::GetType() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnType_C>(kObjTypeD, fTypeID) : nullptr;
}

bool krnPOI_C::SetType(krnType_C* type) {
  if (!GetLibrary()) {
    return false;
  }
  // Must come before SetTypeID: GetType reads the old type from fTypeID, which the next line
  // overwrites. A null type is stored as id 0.
  ReconcileValuesForTypeChange(this, GetType(), type);
  return SetTypeID(type ? type->GetId() : 0, true);
}

Map* krnPOI_C::GetMap() const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return nullptr;
  }
  if (Map* map = lib->Get<Map>(kObjMap, fMapID)) {
    return map;
  }
  // Reached when fMapID resolves to no map. The 2 is the code that ListMaps passes for global
  // maps; the head of the result is taken.
  PtrList maps;
  lib->QueryMaps(maps, kObjMap, 2, 0, nullptr, 0);
  return static_cast<Map*>(maps.GetHead());
}

bool krnPOI_C::SetGridPoint(const GridPoint& grid) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  if (fLongitude == grid.x && fLatitude == grid.y) {
    return true;
  }
  // One note covers both assignments, and the row is written once; SetGridX followed by SetGridY
  // would write it twice and leave the project's extent unmarked.
  NoteChange();
  fLongitude = grid.x;
  fLatitude = grid.y;
  MarkExtentStale(lib);
  return Save();
}

bool krnPOI_C::SetPosition(const GeoPoint& position) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  // All three values must match to skip the write, so a change of altitude alone is also stored
  // and marks the extent stale.
  if (fRealLong == position.lon && fRealLati == position.lat && fAltitude == position.alt) {
    return true;
  }
  NoteChange();
  fRealLong = position.lon;
  fRealLati = position.lat;
  fAltitude = position.alt;
  MarkExtentStale(lib);
  return Save();
}

bool krnPOI_C::SetTime(uint32_t high, uint32_t low) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  bool ok = true;
  const char16_t* names[2] = {kTimeHigh, kTimeLow};
  // The property holds a signed integer, so the bits are kept by a cast that GetTime reverses:
  // 3000000000 is stored as -1294967296 and read back as 3000000000.
  const int32_t values[2] = {static_cast<int32_t>(high), static_cast<int32_t>(low)};
  for (int i = 0; i < 2; ++i) {
    if (PropInt* p = lib->FindPropInt(kObjPropInt, this, names[i])) {
      // An existing property is updated in place and a missing one created. Both halves are tried
      // even when the first fails, since the call precedes "&& ok".
      ok = p->SetValue(values[i], true) && ok;
    } else {
      ok = lib->CreatePropInt(kObjPropInt, this, names[i], values[i], 0) != nullptr && ok;
    }
  }
  return ok;
}

bool krnPOI_C::GetTime(uint32_t* high, uint32_t* low) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  PropInt* t1 = lib->FindPropInt(kObjPropInt, this, kTimeHigh);
  // A lone half counts as no pair: if either property is missing, the time comes from the view
  // points instead.
  PropInt* t2 = t1 ? lib->FindPropInt(kObjPropInt, this, kTimeLow) : nullptr;
  uint32_t h = 0;
  uint32_t l = 0;
  if (t1 && t2) {
    h = static_cast<uint32_t>(t1->GetValue());
    l = static_cast<uint32_t>(t2->GetValue());
  } else {
    // The time of the first of its view points whose track point has log data.
    PtrList vps;
    ListViewPoints(vps);
    const GPSLog* log = nullptr;
    for (auto* vp : vps.As<ViewPoint>()) {
      krnWayPoint_C* wp = vp->GetWaypoint();
      log = wp ? lib->Get<GPSLog>(kObjGPSLog, wp->GetGPSLogID()) : nullptr;
      if (log && !log->IsDeleted()) {
        break;
      }
      // Without this reset, a deleted log of the last view point would still be set after the loop
      // and be taken as the time.
      log = nullptr;
    }
    if (!log) {
      return false;
    }
    h = log->GetGPSTime1();
    l = log->GetGPSTime2();
  }
  // Either output may be null when the caller wants only one half. Both stay untouched when the
  // method returns false.
  if (high) {
    *high = h;
  }
  if (low) {
    *low = l;
  }
  return true;
}

int krnPOI_C::ListValues(PtrList& list, const krnType_C* type) const {
  return ListObjectValues(this, kObjPOI, list, type);
}

bool krnPOI_C::DeleteValuesOfType(const krnType_C* type) { return DeleteObjectValues(this, kObjPOI, type); }

int krnPOI_C::ListFileLinks(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->ListRelations(list, kObjFTag, kObjPOI, GetId(), 0, 0) : 0;
}

int krnPOI_C::ListFiles(PtrList& list, uint8_t kind) const {
  PtrList links;
  ListFileLinks(links);
  int count = 0;
  for (auto* link : links.As<FTag>()) {
    FileD* file = link->GetFile();
    // Links whose file is missing or deleted are skipped, so the count can be lower than that of
    // ListFileLinks.
    if (file && !file->IsDeleted() && (kind == 0 || file->GetKind() == kind)) {
      list.AddTail(file);
      ++count;
    }
  }
  return count;
}

int krnPOI_C::ListTagLinks(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->ListRelations(list, kObjNTag, kObjPOI, GetId(), 0, 0) : 0;
}

int krnPOI_C::ListTags(PtrList& list) const {
  PtrList links;
  ListTagLinks(links);
  int count = 0;
  for (auto* link : links.As<NTag>()) {
    TagD* tag = link->GetEndTag();
    if (tag && !tag->IsDeleted()) {
      list.AddTail(tag);
      ++count;
    }
  }
  return count;
}

bool krnPOI_C::HasTags() const {
  PtrList links;
  // Counts the links without resolving their tags, whereas ListTags drops links whose tag is
  // missing or deleted.
  return ListTagLinks(links) > 0;
}

int krnPOI_C::ListViewPoints(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return 0;
  }
  int count = 0;
  // Walks every view point of the library, so the cost grows with the whole project and not with
  // this POI. The result is the number added here, not the length of the list.
  for (krnObj_C* o = lib->FirstObject(kObjVP); o; o = lib->NextObject(o)) {
    if (static_cast<ViewPoint*>(o)->GetPOIID() == GetId()) {
      list.AddTail(o);
      ++count;
    }
  }
  return count;
}

int32_t krnPOI_C::GetFirstViewPointLineId() const {
  PtrList vps;
  ListViewPoints(vps);
  // Only the first view point is looked at: if it has no track point the answer is 0, even when a
  // later one has.
  auto* vp = static_cast<ViewPoint*>(vps.GetHead());
  krnWayPoint_C* wp = vp ? vp->GetWaypoint() : nullptr;
  return wp ? wp->GetParentID() : 0;
}

VStyle* GetObjectStyle(const krnObj_C* obj) { return GetOwnStyle(obj); }

}  // namespace btd
