#pragma once
// An open project for the tests of the object kinds: a store file in a scratch folder, its library
// owned by a krnProject_C, the global map as current map, the segment-block root and a line type.
#include <cmath>
#include <memory>
#include <string>

#include "fakes/ScratchFolder.h"
#include "store/Map.h"
#include "store/ObjTypeTable.h"
#include "store/SegmentBlock.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd::testing {

class ProjectFixture {
 public:
  ProjectFixture() : path_(dir_.Wide("hvuser.poi")) {}

  // Opens (or reopens) the project's store; false when the library cannot be opened.
  bool Open() {
    // A query form that memory cannot answer while the store waits for room is a fault to be seen.
    krnLibDB_C::SetStrictMemoryAnswers(true);
    project_ = std::make_unique<krnProject_C>();
    auto lib = std::make_unique<krnLib_C>();
    if (!lib->Open(GetObjTypeTable(), path_.c_str(), project_.get())) {
      return false;
    }
    krnLib_C* l = lib.get();
    project_->SetLibrary(std::move(lib));
    project_->SetState(krnProject_C::kOpen);
    Map* map = nullptr;
    for (krnObj_C* o = l->FirstObject(kObjMap); o && !map; o = l->NextObject(o)) {
      if (static_cast<Map*>(o)->IsGlobal()) {
        map = static_cast<Map*>(o);
      }
    }
    if (!map) {
      map = l->CreateMap(kObjMap, u"GLOBAL", nullptr, nullptr, true);
    }
    project_->SetCurrentMap(map);
    project_->EnsureBlockRoot();
    lineType_ = l->Get<krnType_C>(kObjTypeD, 1);
    if (!lineType_) {
      lineType_ = l->CreateTypeDef(kObjTypeD, u"Track", u"track.png", nullptr, 11);
    }
    // Lines of a reopened store get their blocks as the project opening builds them.
    for (krnObj_C* o = l->FirstObject(kObjLine); o; o = l->NextObject(o)) {
      auto* line = static_cast<krnLine_C*>(o);
      if (!line->IsGroup()) {
        line->BuildBlocks();
        line->Generalize(0);
      }
    }
    return map && lineType_;
  }
  void Close() { project_.reset(); }

  krnProject_C* project() { return project_.get(); }
  krnLib_C* lib() { return project_->GetLibrary(); }
  krnType_C* lineType() { return lineType_; }
  std::string file() const { return (dir_ / "hvuser.poi").string(); }
  const ScratchFolder& dir() const { return dir_; }

  // A line of n points along a gentle curve, each with a GPS log row one second apart.
  krnLine_C* MakeLine(const char16_t* name, int n, double lon0 = 8.0, double lat0 = 47.0, uint32_t t0 = 1000) {
    krnLine_C* line = CreateLine(project(), name, lineType_, nullptr, nullptr);
    for (int i = 0; line && i < n; ++i) {
      const GeoPoint pos(lon0 + i * 0.001, lat0 + 0.0005 * std::sin(i * 0.1), 400 + i);
      CreateWaypointWithLog(project(), line, GridPoint(), pos, nullptr, 30000000u, t0 + i, 10.0 + i, nullptr, 0, 0, 0,
                            0, -6, 0, 0, 0, 0, 0, 0);
    }
    return line;
  }

 private:
  ScratchFolder dir_;
  std::u16string path_;
  std::unique_ptr<krnProject_C> project_;
  krnType_C* lineType_ = nullptr;
};

}  // namespace btd::testing
