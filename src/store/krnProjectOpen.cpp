// Opening the project's store, its global map, the segment-block tree and the cached extent.
#include "base/PtrList.h"
#include "store/Map.h"
#include "store/ObjTypeTable.h"
#include "store/SegmentBlock.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"

namespace btd {

bool krnProject_C::Open(const char16_t* path) {
  if (!path) {
    SetState(kOpenFailed);
    return false;
  }
  // The library stays with the project also when it fails to open.
  SetLibrary(std::make_unique<krnLib_C>());
  SetCurrentMap(nullptr);
  if (!GetLibrary()->Open(GetObjTypeTable(), path, this)) {
    SetState(kOpenFailed);
    return false;
  }
  SetState(kOpen);
  Map* map = FindGlobalMap();
  if (!map) {
    map = CreateGlobalMap();
  }
  if (!map) {
    SetState(kOpenFailed);
    return false;
  }
  SetCurrentMap(map);
  BuildSegmentBlocks();
  return true;
}

bool krnProject_C::Commit() { return GetState() == kOpen && GetLibrary() && GetLibrary()->Commit(); }

Map* krnProject_C::FindGlobalMap() const {
  if (GetState() != kOpen || !GetLibrary()) {
    return nullptr;
  }
  PtrList maps;
  GetLibrary()->QueryMaps(maps, kObjMap, 2, 0, nullptr, 0);
  return static_cast<Map*>(maps.GetHead());
}

Map* krnProject_C::CreateGlobalMap() {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->CreateMap(kObjMap, u"GLOBAL", nullptr, nullptr, true) : nullptr;
}

bool krnProject_C::CheckObject(const krnObj_C*) const { return false; }

bool krnProject_C::BuildSegmentBlocks() {
  krnLib_C* lib = GetLibrary();
  SegmentBlock* root = lib ? EnsureBlockRoot() : nullptr;
  if (!root) {
    return false;
  }
  root->Init(true, false);
  for (krnObj_C* o = lib->FirstObject(kObjLine); o; o = lib->NextObject(o)) {
    auto* line = static_cast<krnLine_C*>(o);
    if (line->IsGroup()) {
      continue;  // group lines hold no points
    }
    line->SetBlockChain(nullptr);
    line->EnsureBlockChain();
    line->BuildBlocks();
    line->Generalize(0);
  }
  RecomputeExtent();
  return true;
}

void krnProject_C::RecomputeExtent() {
  krnLib_C* lib = GetLibrary();
  SegmentBlock* root = GetBlockRoot();
  Map* current = GetCurrentMap();
  if (!lib || !root || !current) {
    return;
  }
  GeoBox box;
  for (krnObj_C* o = lib->FirstObject(kObjMap); o; o = lib->NextObject(o)) {
    auto* map = static_cast<Map*>(o);
    if (!map->IsGlobal()) {
      box.ExtendToBox(map->GetBox());
    }
  }
  for (krnObj_C* o = lib->FirstObject(kObjLine); o; o = lib->NextObject(o)) {
    GeoBox lineBox;
    if (static_cast<krnLine_C*>(o)->GetBox(&lineBox)) {
      box.ExtendToBox(lineBox);
    }
  }
  // Every POI with a position counts, also one on the equator or the prime meridian.
  for (krnObj_C* o = lib->FirstObject(kObjPOI); o; o = lib->NextObject(o)) {
    auto* poi = static_cast<krnPOI_C*>(o);
    if (IsValidLonLat(poi->GetRealLong(), poi->GetRealLati())) {
      box.ExtendToPoint(poi->GetRealLong(), poi->GetRealLati());
    }
  }
  root->minLon = box.min.lon;
  root->minLat = box.min.lat;
  root->maxLon = box.max.lon;
  root->maxLat = box.max.lat;
  root->extentValid = 1;
  current->SetBeCal(1, false);
}

bool krnProject_C::GetExtent(GeoBox* box) {
  SegmentBlock* root = GetBlockRoot();
  if (!root || !GetCurrentMap() || !box) {
    return false;
  }
  if (!root->extentValid) {
    RecomputeExtent();
  }
  return root->GetGeoBox(box);
}

}  // namespace btd
