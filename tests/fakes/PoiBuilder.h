/*
 * The constructor creates the types and value definitions at once, so the fixture must have its
 * project by then. Tests call Poi and pass its result to the other helpers, which give it a time,
 * a value or a photo file. The value definitions all belong to place_; dest_ and lowerDest_ get
 * none here.
 */
#pragma once
// POIs for the page and export tests: a POI type with a value definition of each kind the
// descriptions know, and helpers for values, tags and linked photo files.
#include <cstdint>

#include "base/GpsTime.h"
#include "store/FileD.h"
#include "store/ProjectFixture.h"
#include "store/TagD.h"
#include "store/ValD.h"
#include "store/krnPOI_C.h"
#include "store/krnType_C.h"

namespace btd::testing {

class PoiBuilder {
 public:
  explicit PoiBuilder(ProjectFixture& f) : f_(f) {
    place_ = CreateTypeDefinition(f.project(), u"Place", u"place.png", nullptr, nullptr, 9, false);
    dest_ = CreateTypeDefinition(f.project(), u"Dest", u"dest.png", nullptr, nullptr, 9, false);
    // Differs from dest_ in the case of its name alone, so the project holds both spellings at
    // once.
    lowerDest_ = CreateTypeDefinition(f.project(), u"dest", u"dest.png", nullptr, nullptr, 9, false);
    note_ = NewValueDefinition(f.project(), u"Note", place_, 0, nullptr, false);
    rating_ = NewValueDefinition(f.project(), u"Rating", place_, 9, nullptr, false);
    tag_ = NewValueDefinition(f.project(), u"Tag", place_, 17, nullptr, false);
    hidden_ = NewValueDefinition(f.project(), u"autobind", place_, 3, nullptr, true);
  }

  // Without a type the POI gets place_, the type that owns the value definitions; the altitude is
  // fixed at 300.
  krnPOI_C* Poi(const char16_t* name, double lon, double lat, krnType_C* type = nullptr) {
    return CreatePOI(f_.project(), name, type ? type : place_, GridPoint(), GeoPoint(lon, lat, 300), nullptr, false);
  }
  static void SetTime(krnPOI_C* poi, int64_t unixSeconds) {
    GpsTime t;
    // 0 is converted like any other second here, while OpenProject::TimeOf takes it as no time.
    t.SetFromTime64(unixSeconds, 0);
    poi->SetTime(t.high, t.low);
  }
  void Note(krnPOI_C* poi, const char16_t* text) { SetPoiValue(f_.project(), text, poi, note_); }
  void Rating(krnPOI_C* poi, const char16_t* text) { SetPoiValue(f_.project(), text, poi, rating_); }
  void Tag(krnPOI_C* poi, const char16_t* text) { SetPoiValue(f_.project(), text, poi, tag_); }
  void Hidden(krnPOI_C* poi, const char16_t* text) { SetPoiValue(f_.project(), text, poi, hidden_); }
  FileD* Photo(krnPOI_C* poi, const char16_t* path, const char16_t* caption, uint8_t kind = 5) {
    return CreatePhotoFile(f_.project(), path, path, kind, caption, poi);
  }

  krnType_C* place() const { return place_; }
  krnType_C* dest() const { return dest_; }
  krnType_C* lowerDest() const { return lowerDest_; }

 private:
  // Not owned: the fixture must outlive the builder, which asks it for the project on each
  // creating call.
  ProjectFixture& f_;
  krnType_C* place_ = nullptr;
  krnType_C* dest_ = nullptr;
  krnType_C* lowerDest_ = nullptr;
  ValD* note_ = nullptr;
  ValD* rating_ = nullptr;
  ValD* tag_ = nullptr;
  ValD* hidden_ = nullptr;
};

}  // namespace btd::testing
