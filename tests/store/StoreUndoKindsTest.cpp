// An undone command leaves the store file and the records in memory as they were when it began, for
// every kind of record it made, changed or deleted: both are compared with a copy of them taken at its
// start, with room enough, on a volume that fills, with the rollback waiting for room, and under a
// file-size limit below the store's size.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/ConvertUtf.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/FullVolumeVfs.h"
#include "store/ControlPoint.h"
#include "store/FileD.h"
#include "store/ObjTypeTable.h"
#include "store/RecordLayout.h"
#include "store/StoreCommand.h"
#include "store/TagD.h"
#include "store/VStyle.h"
#include "store/ValD.h"
#include "store/ViewPoint.h"
#include "store/krnLibDB_C.h"
#include "store/krnPOI_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {
namespace {

// Live rows per table, each as "id|value|value...", values formatted by their column's SQL type.
using KindRows = std::map<std::u16string, std::vector<std::string>>;

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

struct ColumnTypes {
  std::vector<std::u16string> types;
  template <class T>
  void operator()(const char16_t*, const char16_t* sqlType, T&) {
    types.emplace_back(sqlType);
  }
};

struct MemoryRow {
  std::string row;
  void Add(const char16_t* sqlType, double number) {
    row += '|';
    row += std::u16string_view(sqlType) == u"DOUBLE" ? Number(number) : std::to_string(static_cast<int64_t>(number));
  }
  template <class T>
  void operator()(const char16_t*, const char16_t* sqlType, T& f) {
    Add(sqlType, static_cast<double>(f));
  }
  void operator()(const char16_t*, const char16_t*, const char16_t*& f) {
    row += f ? "|'" + Utf16ToUtf8(f) + "'" : std::string("|NULL");
  }
};

KindRows FromMemory(krnLibDB_C* db) {
  KindRows rows;
  for (uint32_t i = 1; i <= db->GetTypeCount(); ++i) {
    const krnLibDB_C::Slot* s = db->GetSlot(i);
    std::vector<std::string>& out = rows[s->tableName];
    for (uint32_t id = 1; id <= s->table->GetHighestId(); ++id) {
      krnObj_C* rec = s->table->Get(static_cast<int32_t>(id));
      if (rec && !rec->IsDeleted()) {
        MemoryRow row{std::to_string(id)};
        VisitRecordColumns(s->layoutKind, rec, row);
        out.push_back(row.row);
      }
    }
  }
  return rows;
}

KindRows FromFile(krnLibDB_C* db) {
  KindRows rows;
  krnSQLiteDB_C* c = db->GetConnection();
  for (uint32_t i = 1; i <= db->GetTypeCount(); ++i) {
    const krnLibDB_C::Slot* s = db->GetSlot(i);
    ColumnTypes types;
    VisitLayoutColumns(s->layoutKind, types);
    std::vector<std::string>& out = rows[s->tableName];
    bool row = false;
    if (!c->Prepare(std::u16string(u"SELECT * FROM ") + s->tableName + u" WHERE fZero=0 ORDER BY fID;")) {
      out.push_back("unreadable");
      continue;
    }
    while (c->Step(&row) && row) {
      std::string text = std::to_string(c->ColumnInt(1));
      for (size_t k = 0; k < types.types.size(); ++k) {
        const int column = static_cast<int>(k) + 3;
        if (types.types[k] == u"INT") {
          text += "|" + std::to_string(c->ColumnInt(column));
        } else if (types.types[k] == u"DOUBLE") {
          text += "|" + Number(c->ColumnDouble(column));
        } else {
          const char16_t* t = c->ColumnText(column);
          text += t ? "|'" + Utf16ToUtf8(t) + "'" : std::string("|NULL");
        }
      }
      out.push_back(text);
    }
    c->Finalize();
  }
  return rows;
}

// The tables whose rows differ, each with both forms; empty when none does.
std::string Differences(const KindRows& was, const KindRows& is) {
  std::string said;
  for (const auto& [table, rows] : was) {
    const auto other = is.find(table);
    if (other == is.end() || other->second != rows) {
      said += Utf16ToUtf8(table) + ": was";
      for (const std::string& r : rows) {
        said += " [" + r + "]";
      }
      said += ", is";
      for (const std::string& r : other == is.end() ? std::vector<std::string>() : other->second) {
        said += " [" + r + "]";
      }
      said += "\n";
    }
  }
  return said;
}

int kSpillingPoints = 20000;
int64_t kRoomLeft = 64 << 10;

enum class Volume { kRoom, kFull, kRollbackWaits, kSizeLimit };

const char* VolumeName(Volume v) {
  switch (v) {
    case Volume::kRoom:
      return "room enough";
    case Volume::kFull:
      return "a full volume";
    case Volume::kRollbackWaits:
      return "a rollback waiting for room";
    default:
      return "a file-size limit";
  }
}

class StoreUndoKindsTest : public ::testing::TestWithParam<Volume> {
 public:
  void SetUp() override {
    ASSERT_TRUE(vfs_.ok());
    ASSERT_TRUE(fx_.Open());
    p_ = fx_.project();
    lib_ = fx_.lib();
    db_ = lib_->GetDB();
    // The user's records of every kind.
    type_ = CreateTypeDefinition(p_, u"Button", u"button.png", nullptr, nullptr, 9, true);
    ASSERT_NE(type_, nullptr);
    track_ = fx_.MakeLine(u"users", 200);
    ASSERT_NE(track_, nullptr);
    other_ = fx_.MakeLine(u"styled", 20, 8.3, 47.2);
    ASSERT_NE(other_, nullptr);
    style_ = CreateOwnStyle(p_, other_);
    ASSERT_NE(style_, nullptr);
    ASSERT_TRUE(style_->SetFillColour(10, 20, 30, 255));
    poi_ = CreatePOI(p_, u"users POI", type_, GridPoint(), GeoPoint(8.1, 47.0, 400), nullptr, false);
    ASSERT_NE(poi_, nullptr);
    file_ = CreatePhotoFile(p_, u"users.jpg", u"photo", 1, nullptr, poi_);
    ASSERT_NE(file_, nullptr);
    tag_ = static_cast<TagD*>(lib_->CreateTagOrFile(kObjTagD, u"users tag", u"tag", 0, nullptr));
    ASSERT_NE(tag_, nullptr);
    ASSERT_NE(lib_->CreateRelation(kObjNTag, track_, tag_), nullptr);
    def_ = lib_->CreateValueDef(kObjValD, u"depth", type_, 0, nullptr, 0);
    ASSERT_NE(def_, nullptr);
    ASSERT_NE(lib_->CreateValue(kObjVal, poi_, def_, u"3 m"), nullptr);
    map_ = lib_->CreateMap(kObjMap, u"users map", u"map.png", p_->GetCurrentMap(), false);
    ASSERT_NE(map_, nullptr);
    cp_ = lib_->CreateControlPoint(kObjCP, u"users CP", map_, GridPoint(4, 4), GeoPoint(8.0, 47.0, 0));
    ASSERT_NE(cp_, nullptr);
    ASSERT_NE(lib_->CreatePropInt(kObjPropInt, poi_, u"count", 3, 0), nullptr);
    ASSERT_NE(lib_->CreatePropDouble(kObjPropDouble, poi_, u"weight", 1.5, 0), nullptr);
    ASSERT_TRUE(track_->SetAnnotation(u"users note"));
    view_ = CreateViewPoint(p_, u"users view", type_, track_, nullptr, track_->GetFirstWaypoint(), nullptr);
    ASSERT_NE(view_, nullptr);
    // A deleted POI of before, whose id a command may give out again.
    krnPOI_C* gone = CreatePOI(p_, u"gone", type_, GridPoint(), GeoPoint(8.4, 47.1, 400), nullptr, false);
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(gone->Delete());
    ASSERT_TRUE(p_->Commit());
  }
  void TearDown() override {
    vfs_.SetRoom(-1);
    vfs_.SetCopyOnWrite(false);
    vfs_.RefuseTruncateUnder(0);
  }

  // Runs the change as a command that is undone on the volume of the test; the differences of memory
  // and of the file from the copy taken at its start, else empty.
  // With lookups, also what they answer: the same after the undo as at the start.
  std::string UndoneDifferences(const std::function<void()>& change,
                                const std::function<std::string()>& lookups = nullptr) {
    const KindRows memoryWas = FromMemory(db_);
    const KindRows fileWas = FromFile(db_);
    const std::string answersWere = lookups ? lookups() : std::string();
    // The queries left a transaction open: a child forked from here would share it without its
    // locks.
    EXPECT_TRUE(p_->Commit());
    auto answers = [&](const char* when) {
      const std::string now = lookups ? lookups() : std::string();
      return now == answersWere ? std::string()
                                : std::string("look-ups ") + when + ": were " + answersWere + ", are " + now + "\n";
    };
    EXPECT_EQ(Differences(fileWas, memoryWas), "") << "memory and the file agree at the start";
    const Volume volume = GetParam();
    if (volume == Volume::kSizeLimit) {
      // In a child whose files cannot be written past 16 KiB: far below the store's size, so that
      // neither a write nor a rollback reaches the file.
      std::string said;
      const int code = testing::RunUnderFileSizeLimit(16 << 10, [&] {
        std::string d = RunUndone(change, volume);
        d += Differences(memoryWas, FromMemory(db_));
        d += answers("after the undo");
        // The limit lifted, the next command finishes the rollback, and the file is back too.
        struct rlimit r {};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &r);
        d += db_->BeginCommand() ? "" : "no command begins\n";
        d += Differences(fileWas, FromFile(db_));
        d += Differences(memoryWas, FromMemory(db_));
        d += answers("once the rollback finished");
        std::fputs(d.c_str(), stderr);
        return d.empty() ? 0 : 1;
      });
      return code == 0 ? "" : "the child found differences (above), exit " + std::to_string(code);
    }
    std::string said = RunUndone(change, volume);
    // Memory at once, whatever the file can give now.
    said += Differences(memoryWas, FromMemory(db_));
    said += answers("after the undo");
    vfs_.SetRoom(-1);
    vfs_.SetCopyOnWrite(false);
    vfs_.RefuseTruncateUnder(0);
    said += db_->BeginCommand() ? "" : "no command begins with room again\n";
    said += Differences(fileWas, FromFile(db_));
    said += Differences(memoryWas, FromMemory(db_));
    said += answers("once the rollback finished");
    return said;
  }

  // The relations of the type that start at the owner.
  std::vector<krnRelation_C*> Owned(uint8_t type, const krnObj_C* owner) {
    PtrList list;
    lib_->ListRelations(list, type, owner->GetType(), owner->GetId(), 0, 0);
    std::vector<krnRelation_C*> out;
    for (auto* rec : list.As<krnRelation_C>()) {
      out.push_back(rec);
    }
    return out;
  }

  // What memory answers from the records, each structure it keeps beside them by its own look-up:
  // the owner indexes (relations and properties by their owner), the position and link queries,
  // the side values and grid points held beside track points, the project's extent.
  std::string Lookups() {
    std::string said;
    auto ids = [&](const char* what, PtrList& list) {
      said += what;
      said += ':';
      for (auto* rec : list.As<krnObj_C>()) {
        said += ' ' + std::to_string(rec->GetId());
      }
      said += "; ";
    };
    const krnObj_C* owners[] = {track_, other_, poi_, type_, map_};
    for (const krnObj_C* owner : owners) {
      for (uint8_t type : {kObjNTag, kObjFTag, kObjVal, kObjVSTag}) {
        PtrList list;
        lib_->ListRelations(list, type, owner->GetType(), owner->GetId(), 0, 0);
        ids(("owned " + std::to_string(type) + " of " + std::to_string(owner->GetType()) + "/" +
             std::to_string(owner->GetId()))
                .c_str(),
            list);
      }
      const PropInt* count = lib_->FindPropInt(kObjPropInt, owner, u"count");
      said += "count " + std::to_string(count ? count->GetId() : 0) + "; ";
      const char16_t* note = owner->GetAnnotation();
      said += "note " + (note ? Utf16ToUtf8(note) : std::string("none")) + "; ";
    }
    const VStyle* style = FindStyleOf(p_, other_);
    said += "style " + std::to_string(style ? style->GetId() : 0) + "; ";
    PtrList files;
    poi_->ListFiles(files, 0);
    ids("files", files);
    PtrList near;
    lib_->QueryPOIs(near, kObjPOI, GridRect(), GeoBox(GeoPoint(8.0, 46.9, 0), GeoPoint(8.2, 47.1, 0)), 0, nullptr);
    ids("POIs near", near);
    PtrList points;
    lib_->QueryWaypoints(points, kObjWP, track_->GetId(), 0, GridRect(), GeoBox(), GridPoint());
    said += "points " + std::to_string(points.GetCount()) + "; ";
    int n = 0;
    for (krnWayPoint_C* w = track_->GetFirstWaypoint(); w && n < 3; w = w->GetNext(), ++n) {
      const GridPoint grid = w->GetGridPosition();
      said += "side " + Number(w->GetMBar()) + " grid " + std::to_string(grid.x) + "," + std::to_string(grid.y) + "; ";
    }
    auto box = [](const GeoBox& b) {
      return Number(b.min.lon) + " " + Number(b.min.lat) + " " + Number(b.max.lon) + " " + Number(b.max.lat);
    };
    GeoBox blocks;
    said += "track box " + (track_->GetBox(&blocks) ? box(blocks) : std::string("none")) + "; ";
    PtrList inBox;
    track_->ListBlocksInBox(inBox, GeoBox(GeoPoint(6.9, 45.9, 0), GeoPoint(7.1, 46.1, 0)));
    said += "blocks in box " + std::to_string(inBox.GetCount()) + "; ";
    GeoBox extent;
    const bool has = p_->GetExtent(&extent);
    said += "extent " + (has ? box(extent) : std::string("none"));
    return said;
  }

  std::string RunUndone(const std::function<void()>& change, Volume volume) {
    StoreCommand command(p_);
    if (command.Refused()) {
      return "the command was refused at its start\n";
    }
    if (volume == Volume::kRollbackWaits) {
      vfs_.SetCopyOnWrite(true);
      vfs_.RefuseTruncateUnder(4096);
      vfs_.SetRoom(kRoomLeft);
    }
    change();
    if (volume == Volume::kFull) {
      // The change is made; what comes after it finds no room.
      vfs_.Fill();
    }
    if (volume == Volume::kRollbackWaits) {
      // Enough rows that SQLite's cache spills onto the volume until it fills, and the journal's
      // pages cannot all be written back.
      fx_.MakeLine(u"filler", kSpillingPoints);
    } else {
      // Rows that the volume or the limit cannot take.
      fx_.MakeLine(u"filler", 300);
    }
    // With room, the command is undone as it stands; else as its refused commit leaves it.
    if (volume != Volume::kRoom && command.Commit()) {
      return "the volume refused nothing\n";
    }
    command.Undo();
    // Where the volume filled decides whether the rollback can finish there: either way the
    // records come back.
    stalls_ += db_->GetConnection()->Stalled() ? 1 : 0;
    return "";
  }

  testing::FullVolumeVfs vfs_;  // before the store opens, so that its files are on the volume
  testing::ProjectFixture fx_;
  krnProject_C* p_ = nullptr;
  krnLib_C* lib_ = nullptr;
  krnLibDB_C* db_ = nullptr;
  krnType_C* type_ = nullptr;
  krnLine_C* track_ = nullptr;
  krnLine_C* other_ = nullptr;
  VStyle* style_ = nullptr;
  krnPOI_C* poi_ = nullptr;
  FileD* file_ = nullptr;
  TagD* tag_ = nullptr;
  ValD* def_ = nullptr;
  Map* map_ = nullptr;
  ControlPoint* cp_ = nullptr;
  ViewPoint* view_ = nullptr;
  int stalls_ = 0;  // undos after which the rollback waited for room
};

struct Change {
  const char* name;
  std::function<void(StoreUndoKindsTest&)> run;
};

TEST_P(StoreUndoKindsTest, EveryKindComesBackAsItWas) {
  // Each change is written so that a refused write (a NULL record) leaves the rest of it out.
  const std::vector<Change> changes = {
      // Made by the command.
      {"a type definition",
       [](auto& t) { CreateTypeDefinition(t.p_, u"made", u"made.png", nullptr, nullptr, 9, true); }},
      {"a tag and its link",
       [](auto& t) {
         if (auto* tag = t.lib_->CreateTagOrFile(kObjTagD, u"made tag", u"d", 0, nullptr)) {
           t.lib_->CreateRelation(kObjNTag, t.track_, tag);
         }
       }},
      {"a photo's file and its link to the user's POI",
       [](auto& t) { CreatePhotoFile(t.p_, u"made.jpg", u"photo", 1, nullptr, t.poi_); }},
      {"a file link to the user's file", [](auto& t) { CreateFileLink(t.p_, t.poi_, t.file_); }},
      {"a value definition of the user's type",
       [](auto& t) { t.lib_->CreateValueDef(kObjValD, u"made def", t.type_, 0, nullptr, 0); }},
      {"a value on the user's POI", [](auto& t) { t.lib_->CreateValue(kObjVal, t.poi_, t.def_, u"5 m"); }},
      {"a control point on the user's map",
       [](auto& t) {
         t.lib_->CreateControlPoint(kObjCP, u"made CP", t.map_, GridPoint(9, 9), GeoPoint(8.2, 47.2, 0));
       }},
      {"a POI", [](auto& t) { CreatePOI(t.p_, u"made", t.type_, GridPoint(), GeoPoint(8.2, 47, 0), nullptr, false); }},
      {"points appended to the user's track",
       [](auto& t) {
         for (int i = 0; i < 3; ++i) {
           CreateWaypointWithLog(t.p_, t.track_, GridPoint(), GeoPoint(8.5 + i * 0.001, 47.5, 400), nullptr, 30000000u,
                                 5000 + i, 10.0, nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
         }
       }},
      {"a track", [](auto& t) { t.fx_.MakeLine(u"made", 50, 9.0, 48.0); }},
      {"a map", [](auto& t) { t.lib_->CreateMap(kObjMap, u"made map", u"m.png", t.map_, false); }},
      {"properties of the user's POI",
       [](auto& t) {
         t.lib_->CreatePropInt(kObjPropInt, t.poi_, u"made", 1, 0);
         t.lib_->CreatePropDouble(kObjPropDouble, t.poi_, u"made", 2.0, 0);
         t.lib_->CreatePropText(kObjPropText, t.poi_, u"made", u"text", 0);
       }},
      {"a view point on the user's POI",
       [](auto& t) { CreateViewPoint(t.p_, u"made", t.type_, nullptr, t.poi_, nullptr, nullptr); }},
      {"a view point on the user's track",
       [](auto& t) {
         CreateViewPoint(t.p_, u"made", t.type_, t.track_, nullptr, t.track_->GetFirstWaypoint(), nullptr);
       }},
      {"an own style of the user's track",
       [](auto& t) {
         if (VStyle* s = CreateOwnStyle(t.p_, t.track_)) {
           s->SetFillColour(200, 0, 0, 255);
         }
       }},
      // Changed by the command.
      {"the user's track renamed", [](auto& t) { t.track_->SetName(u"renamed"); }},
      {"the user's style recoloured", [](auto& t) { t.style_->SetFillColour(250, 250, 0, 255); }},
      {"the user's POI moved and renamed",
       [](auto& t) {
         t.poi_->SetPosition(GeoPoint(9.9, 46.1, 10));
         t.poi_->SetName(u"moved");
       }},
      {"points of the user's track moved",
       [](auto& t) {
         int n = 0;
         for (krnWayPoint_C* w = t.track_->GetFirstWaypoint(); w && n < 5; w = w->GetNext(), ++n) {
           w->SetPosition(GeoPoint(7.0, 46.0 + n * 0.01, 300));
         }
       }},
      {"the user's note changed", [](auto& t) { t.track_->SetAnnotation(u"changed note"); }},
      {"the user's control point moved", [](auto& t) { t.cp_->SetPosition(GridPoint(7, 7), GeoPoint(8.7, 47.7, 0)); }},
      {"the user's view point renamed", [](auto& t) { t.view_->SetName(u"renamed view"); }},
      // Deleted by the command.
      {"the user's POI deleted", [](auto& t) { t.poi_->Delete(); }},
      {"the user's track deleted", [](auto& t) { t.track_->Delete(true); }},
      {"the user's view point deleted", [](auto& t) { t.view_->Delete(); }},
      {"the user's note deleted", [](auto& t) { t.track_->SetAnnotation(nullptr); }},
      {"the user's map deleted with its contents", [](auto& t) { t.map_->Delete(true); }},
      // A deleted id of before given out again, and the user's POI's id after it was deleted.
      {"a freed id given out again",
       [](auto& t) {
         t.poi_->Delete();
         krnPOI_C* made = CreatePOI(t.p_, u"reused", t.type_, GridPoint(), GeoPoint(8.2, 47, 0), nullptr, false);
         krnPOI_C* again = CreatePOI(t.p_, u"again", t.type_, GridPoint(), GeoPoint(8.3, 47, 0), nullptr, false);
         if (made && again) {
           CreateViewPoint(t.p_, u"made", t.type_, t.track_, made, nullptr, nullptr);
           CreatePhotoFile(t.p_, u"again.jpg", u"photo", 1, nullptr, again);
         }
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(std::string(change.name) + ", " + VolumeName(GetParam()));
    EXPECT_EQ(UndoneDifferences([&] { change.run(*this); }), "");
  }
  if (GetParam() == Volume::kRollbackWaits) {
    EXPECT_GT(stalls_, static_cast<int>(changes.size()) / 4) << "the rollback waited for room";
  }
}

TEST_P(StoreUndoKindsTest, EveryLookUpAnswersAsBefore) {
  // Each change deletes, moves or gives another owner to a record that memory finds by its owner,
  // link or position.
  const std::vector<Change> changes = {
      {"the styled track's style link deleted", [](auto& t) { t.style_->Unlink(t.other_); }},
      {"the user's property deleted",
       [](auto& t) {
         if (PropInt* p = t.lib_->FindPropInt(kObjPropInt, t.poi_, u"count")) {
           p->Delete();
         }
       }},
      {"the user's file link deleted", [](auto& t) { t.file_->UnlinkAll(); }},
      {"the user's note deleted", [](auto& t) { t.track_->SetAnnotation(nullptr); }},
      {"the user's tag link deleted",
       [](auto& t) {
         for (krnRelation_C* link : t.Owned(kObjNTag, t.track_)) {
           link->Delete();
         }
       }},
      {"the user's value deleted",
       [](auto& t) {
         for (krnRelation_C* value : t.Owned(kObjVal, t.poi_)) {
           value->Delete();
         }
       }},
      {"the user's tag link moved to another track",
       [](auto& t) {
         for (krnRelation_C* link : t.Owned(kObjNTag, t.track_)) {
           link->SetStart(t.other_);
         }
       }},
      {"the user's property given to another owner",
       [](auto& t) {
         if (PropInt* p = t.lib_->FindPropInt(kObjPropInt, t.poi_, u"count")) {
           p->SetObjType(kObjLine, false);
           p->SetObjID(t.other_->GetId(), true);
         }
       }},
      {"the user's POI deleted with what it owns", [](auto& t) { t.poi_->Delete(); }},
      {"the user's POI moved", [](auto& t) { t.poi_->SetPosition(GeoPoint(12.0, 50.0, 10)); }},
      {"the user's points given side values and grid points",
       [](auto& t) {
         int n = 0;
         for (krnWayPoint_C* w = t.track_->GetFirstWaypoint(); w && n < 3; w = w->GetNext(), ++n) {
           w->SetMBar(900.0 + n, false);
           w->SetGridPosition(GridPoint(100 + n, 200 + n));
         }
       }},
      {"points of the user's track moved",
       [](auto& t) {
         int n = 0;
         for (krnWayPoint_C* w = t.track_->GetFirstWaypoint(); w && n < 5; w = w->GetNext(), ++n) {
           w->SetPosition(GeoPoint(7.0, 46.0 + n * 0.01, 300));
         }
       }},
      {"the user's track deleted", [](auto& t) { t.track_->Delete(true); }},
      {"the user's map deleted with its contents", [](auto& t) { t.map_->Delete(true); }},
  };
  // The extent is computed into the global map's fields in memory: the file is given them first.
  Lookups();
  ASSERT_TRUE(p_->GetCurrentMap()->Save());
  ASSERT_TRUE(p_->Commit());
  for (const Change& change : changes) {
    for (bool lookedUpAgain : {false, true}) {
      SCOPED_TRACE(std::string(change.name) + (lookedUpAgain ? ", looked up again in the command" : "") + ", " +
                   VolumeName(GetParam()));
      EXPECT_EQ(UndoneDifferences(
                    [&] {
                      change.run(*this);
                      if (lookedUpAgain) {
                        Lookups();
                      }
                    },
                    [this] { return Lookups(); }),
                "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, StoreUndoKindsTest,
                         ::testing::Values(Volume::kRoom, Volume::kFull, Volume::kRollbackWaits, Volume::kSizeLimit),
                         [](const ::testing::TestParamInfo<Volume>& info) {
                           switch (info.param) {
                             case Volume::kRoom:
                               return std::string("RoomEnough");
                             case Volume::kFull:
                               return std::string("FullVolume");
                             case Volume::kRollbackWaits:
                               return std::string("RollbackWaitsForRoom");
                             default:
                               return std::string("FileSizeLimit");
                           }
                         });

}  // namespace
}  // namespace btd
