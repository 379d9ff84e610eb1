// The project store's record rows under a random run of creates, deletes and reopens, checked
// against a simple model after every step: the live POIs with their positions and the live tracks
// with their point counts, both in memory and as the store reads them back. Deleted ids are reused
// and the rows of a type sit in chunks that grow (64, 64, 128, 256, 512, then 1024 rows), so long runs
// cross the chunk edges with holes in them.
//
// Input: a byte code per step (create a POI, delete one, create a track of n points, delete one,
// reopen the store) with its argument bytes.
#include <cstdlib>
#include <map>
#include <optional>

#include "FuzzSupport.h"
#include "base/GeoPoint.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectFixture.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace {

struct Model {
  std::map<int32_t, std::pair<double, double>> pois;  // id: lon, lat
  std::map<int32_t, int> tracks;                      // id: points
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

int Points(const btd::krnLine_C* line) {
  int n = 0;
  for (const btd::krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    ++n;
  }
  return n;
}

// The store as it stands against the model; false on the first difference.
bool Matches(btd::testing::ProjectFixture& fx, const Model& model) {
  btd::krnLib_C* lib = fx.lib();
  size_t pois = 0;
  for (btd::krnObj_C* o = lib->FirstObject(btd::kObjPOI); o; o = lib->NextObject(o)) {
    auto* poi = o->As<btd::krnPOI_C>();
    auto it = model.pois.find(o->GetId());
    if (!poi || poi->IsDeleted() || it == model.pois.end() || poi->GetPosition().lon != it->second.first ||
        poi->GetPosition().lat != it->second.second) {
      return false;
    }
    ++pois;
  }
  size_t tracks = 0;
  for (btd::krnObj_C* o = lib->FirstObject(btd::kObjLine); o; o = lib->NextObject(o)) {
    auto* line = o->As<btd::krnLine_C>();
    auto it = model.tracks.find(o->GetId());
    if (!line || line->IsDeleted() || it == model.tracks.end() || Points(line) != it->second) {
      return false;
    }
    ++tracks;
  }
  return pois == model.pois.size() && tracks == model.tracks.size();
}

template <class T>
int32_t Pick(const std::map<int32_t, T>& live, uint8_t byte) {
  auto it = live.begin();
  std::advance(it, byte % live.size());
  return it->first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kMaxSteps = 96;
  btd::testing::ProjectFixture fx;
  if (!fx.Open()) {
    return 0;
  }
  btd::krnType_C* placeType =
      btd::CreateTypeDefinition(fx.project(), u"Place", u"place.png", nullptr, nullptr, 9, false);
  if (!placeType) {
    return 0;
  }
  const int32_t placeId = placeType->GetId();
  Model model;
  Input in(data, size);
  for (int step = 0; step < kMaxSteps && in.More(); ++step) {
    const uint8_t code = in.Byte();
    switch (code % 5) {
      case 0: {
        const double lon = (in.Byte() - 128) / 2.0;
        const double lat = in.Byte() / 4.0 - 32.0;
        btd::krnType_C* type = fx.lib()->Get<btd::krnType_C>(btd::kObjTypeD, placeId);
        btd::krnPOI_C* poi =
            CreatePOI(fx.project(), u"P", type, btd::GridPoint(), btd::GeoPoint(lon, lat, 0), nullptr, false);
        if (!poi || model.pois.count(poi->GetId())) {
          std::abort();  // a new record never takes a live one's id
        }
        model.pois[poi->GetId()] = {lon, lat};
        break;
      }
      case 1:
        if (!model.pois.empty()) {
          const int32_t id = Pick(model.pois, in.Byte());
          btd::krnPOI_C* poi = fx.lib()->Get<btd::krnPOI_C>(btd::kObjPOI, id);
          if (!poi || !poi->Delete() || !poi->IsDeleted()) {
            std::abort();
          }
          model.pois.erase(id);
        }
        break;
      case 2: {
        // Up to 255 points in one go: a few tracks reach the 1024-row chunks of the point table.
        const int n = in.Byte();
        btd::krnLine_C* line = CreateLine(fx.project(), u"T", fx.lineType(), nullptr, nullptr);
        if (!line || model.tracks.count(line->GetId())) {
          std::abort();
        }
        for (int i = 0; i < n; ++i) {
          if (!CreateWaypointWithLog(fx.project(), line, btd::GridPoint(), btd::GeoPoint(8.0 + i * 0.001, 47.0, 400),
                                     nullptr, 30000000u, static_cast<uint32_t>(1000 + i), 10.0, nullptr, 0, 0, 0, 0, -6,
                                     0, 0, 0, 0, 0, 0)) {
            std::abort();
          }
        }
        line->Generalize(0);
        model.tracks[line->GetId()] = n;
        break;
      }
      case 3:
        if (!model.tracks.empty()) {
          const int32_t id = Pick(model.tracks, in.Byte());
          btd::krnLine_C* line = fx.lib()->Get<btd::krnLine_C>(btd::kObjLine, id);
          if (!line || !line->Delete(true) || !line->IsDeleted()) {
            std::abort();
          }
          model.tracks.erase(id);
        }
        break;
      case 4:
        fx.Close();
        if (!fx.Open()) {
          std::abort();
        }
        break;
    }
    if (!Matches(fx, model)) {
      std::abort();
    }
  }
  fx.Close();
  if (!fx.Open() || !Matches(fx, model)) {
    std::abort();
  }
  return 0;
}
