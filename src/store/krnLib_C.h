#pragma once
// The object library: owns every record and text of one store file. It opens the file through its
// persistence adapter (krnLibDB_C), keeps one record table per object type, creates objects of every
// layout and writes them at once, finds, lists, iterates and deletes them, and registers itself in
// the library registry through which every record finds it by slot.
//
// Every operation but Open answers NULL, 0 or false while the library is not open. Texts of objects
// are interned in the library's string pool (equal texts are one pointer); a text given as NULL
// stays NULL.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/BlockPool.h"
#include "base/GeoBox.h"
#include "base/GeoPoint.h"
#include "base/GridRect.h"
#include "base/PtrList.h"
#include "base/StringPool.h"
#include "base/WideString.h"
#include "store/ObjTypeTable.h"
#include "store/OwnerIndex.h"
#include "store/RecordLayout.h"
#include "store/krnLibDB_C.h"
#include "store/krnObj_C.h"

namespace btd {

class krnProject_C;

class krnLib_C {
 public:
  enum State : uint8_t { kClosed = 0, kOpen = 1, kFailed = 2 };

  krnLib_C() = default;
  ~krnLib_C();
  krnLib_C(const krnLib_C&) = delete;
  krnLib_C& operator=(const krnLib_C&) = delete;

  // Opens (or creates) the store at path with the type table; on failure the library is closed
  // again and its state is kFailed, with the adapter's message in GetErrorText.
  bool Open(const ObjTypeRow* typeTable, const char16_t* path, krnProject_C* owner);
  bool Commit();
  // Unregisters, closes the adapter (which commits and closes the file) and frees every record and
  // text: all pointers into the library become invalid.
  void Close();

  uint8_t GetState() const { return state_; }
  bool IsOpen() const { return state_ == kOpen; }
  uint8_t GetSlot() const { return slot_; }
  // Different for every successful Open in the process: tells a reopened library from the last one.
  uint64_t GetOpenSerial() const { return openSerial_; }
  const char16_t* GetPath() const { return path_; }
  krnProject_C* GetOwner() const { return owner_; }
  krnLibDB_C* GetDB() const { return db_.get(); }
  const WideString& GetErrorText() const { return errorText_; }
  void SetErrorText(const char16_t* text) { errorText_ = text ? text : u""; }

  // Interns a text in the library's pool; NULL stays NULL (and NULL while not open).
  const char16_t* Intern(const char16_t* text);

  // ---- Lookup and iteration
  // The record of that id, also when deleted; NULL for id 0, an unknown type or an id above the
  // highest.
  krnObj_C* GetObject(uint8_t typeId, int32_t id) const;
  // Typed lookup by the class's type (T::AcceptsType); NULL when the record is of another type.
  template <class T>
  T* Get(uint8_t typeId, int32_t id) const {
    krnObj_C* o = GetObject(typeId, id);
    return o ? o->As<T>() : nullptr;
  }
  // First live object of the type / next live object of the same type after obj; NULL at the end.
  krnObj_C* FirstObject(uint8_t typeId) const;
  krnObj_C* NextObject(const krnObj_C* obj) const;
  // Highest id given out for a type (live and deleted records).
  uint32_t GetHighestId(uint8_t typeId) const;

  // ---- Lists (append to the list, return the count)
  int ListAll(uint8_t typeId, PtrList& list);
  // Relations (or values) of relationType whose start is (startType, startId) and, with an end type
  // not 0, whose end is (endType, endId); a scan of the records in id order.
  int ListRelations(PtrList& list, uint8_t relationType, uint8_t startType, int32_t startId, uint8_t endType,
                    int32_t endId);
  int QueryByLink(PtrList& list, uint8_t typeId, uint8_t linkType, int32_t id, uint8_t linkType2 = 0, int32_t id2 = 0);
  int QueryMaps(PtrList& list, uint8_t typeId, int globalSelector, int calSelector, const char16_t* name,
                int32_t parentMapId);
  int QueryPOIs(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                const char16_t* name);
  int QueryControlPoints(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                         const char16_t* name);
  int QueryWaypoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t mapId, const GridRect& rect,
                     const GeoBox& box, const GridPoint& orderRange);
  int QueryViewPoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t poiId, int32_t wpId, const char16_t* name);
  int QueryLines(PtrList& list, uint8_t typeId, int32_t parentLineId, int32_t vpId, bool groupOnly, int32_t mapId,
                 const char16_t* name);

  const char16_t* GetTableName(uint8_t typeId) const;
  // Rises with every stored insert or update of the type's rows (0 when closed).
  uint32_t GetWriteCount(uint8_t typeId) const;
  uint8_t GetLayoutKind(uint8_t typeId) const;

  // ---- Records
  // A record with its id set, reused from the free chain or new; rewrites the type's counters row.
  krnObj_C* AllocObject(uint8_t typeId, bool* reused);
  bool InsertObject(krnObj_C* rec);
  bool WriteObject(krnObj_C* rec);
  // Resets the stored fields, marks the record deleted, writes its row and counters and frees its id
  // (reused last freed first). The properties the object owns go with it. A second delete of the
  // same record does nothing. keep: undo of a failed creation of a reused record (row untouched).
  bool DeleteObject(krnObj_C* rec, bool keep = false);
  // Zero-filled memory that lives as long as the library is open.
  void* AllocChunk(size_t bytes);

  // ---- Creation: each allocates, sets every field without writing, then writes the row (UPDATE for
  // a reused id, INSERT for a new one) and answers NULL when that fails. NULL references leave their
  // id 0.
  krnType_C* CreateTypeDef(uint8_t typeId, const char16_t* name, const char16_t* icon, krnType_C* parent,
                           uint8_t userFlags);
  krnTagFile_C* CreateTagOrFile(uint8_t typeId, const char16_t* name, const char16_t* description, uint8_t kind,
                                const char16_t* userText);
  // Chained after previous (into previous's place in the chain) or, without it, as the type's first
  // definition (the TypeD's fValID is written).
  ValD* CreateValueDef(uint8_t typeId, const char16_t* name, krnType_C* owner, uint8_t kind, ValD* previous,
                       uint8_t userFlags);
  krnRelation_C* CreateRelation(uint8_t typeId, const krnObj_C* start, const krnObj_C* end);
  Val* CreateValue(uint8_t typeId, const krnObj_C* start, const ValD* definition, const char16_t* value);
  ControlPoint* CreateControlPoint(uint8_t typeId, const char16_t* name, const Map* map, const GridPoint& grid,
                                   const GeoPoint& position);
  krnPOI_C* CreatePOIObject(uint8_t typeId, const char16_t* name, const GridPoint& grid, const GeoPoint& position,
                            uint8_t userFlags, const krnType_C* type, const Map* map);
  ViewPoint* CreateViewPointObject(uint8_t typeId, const char16_t* name, const krnType_C* type, const krnLine_C* line,
                                   const krnPOI_C* poi, const krnWayPoint_C* wp, const ViewPoint* next, int32_t order);
  krnWayPoint_C* CreateWaypointObject(uint8_t typeId, const krnLine_C* line, const GridPoint& grid,
                                      const GeoPoint& position, const Map* map, const krnWayPoint_C* next,
                                      const GPSLog* log, int32_t fixValue, double temperature, double pressure,
                                      double heartRate, double rpm, double pressureAltitude, double rpmSpeed);
  GPSLog* CreateGpsLog(uint8_t typeId, uint32_t timeHigh, uint32_t timeLow, double speed, double gx, double gy,
                       double gz);
  VStyle* CreateStyle(uint8_t typeId, const char16_t* name, uint8_t defineType, int16_t styleType, int32_t pattern,
                      int32_t width, int32_t height, int32_t fill, int32_t back, int32_t outline, int32_t fontSize,
                      const char16_t* fontName, const char16_t* patternName, const char16_t* iconName);
  krnLine_C* CreateLineObject(uint8_t typeId, const char16_t* name, const krnType_C* type, const krnLine_C* parent,
                              const ViewPoint* vp, const Map* map, bool group);
  Map* CreateMap(uint8_t typeId, const char16_t* name, const char16_t* file, const Map* parent, bool global);
  // Properties of an owner; NULL without one. The user flag is set only when non-zero.
  PropInt* CreatePropInt(uint8_t typeId, const krnObj_C* owner, const char16_t* name, int32_t value, int32_t userFlag);
  PropDouble* CreatePropDouble(uint8_t typeId, const krnObj_C* owner, const char16_t* name, double value,
                               int32_t userFlag);
  PropText* CreatePropText(uint8_t typeId, const krnObj_C* owner, const char16_t* name, const char16_t* value,
                           int32_t userFlag);
  // The property of that owner with that name; NULL when none.
  PropInt* FindPropInt(uint8_t typeId, const krnObj_C* owner, const char16_t* name);
  PropDouble* FindPropDouble(uint8_t typeId, const krnObj_C* owner, const char16_t* name);
  PropText* FindPropText(uint8_t typeId, const krnObj_C* owner, const char16_t* name);

  // Told by a relation or property when its start or owner changes, so that the lookups by owner
  // find it there.
  void NoteOwner(const krnObj_C* rec, uint8_t ownerType, int32_t ownerId);
  // Told by the store once an undone command took its records back: broughtBack are those it gave
  // back what they held before (read again from their rows or given their values of before). What
  // memory derives from the records hears of it here, and only here: the owner indexes note them
  // again, the tracks among them or holding points among them build their segment blocks again, and
  // the project's extent is computed afresh. (The side values and grid points held beside a record
  // come back with its columns; caches by write count see the undo's writes.)
  void Undone(const std::vector<krnObj_C*>& broughtBack);

  // The values held beside a record (krnObj_C::kSideValues of them); NULL when it has none.
  const double* FindSideValues(const krnObj_C* rec) const;
  // Holds them, or with NULL lets them go; false when nothing is held now.
  bool StoreSideValues(const krnObj_C* rec, const double* values);
  // A track point's grid point held beside it (krnWayPoint_C keeps only the common ones in itself);
  // NULL when none is held.
  const GridPoint* FindGridBeside(const krnObj_C* rec) const;
  // Holds it, or with NULL lets it go; false when it could not be held.
  bool StoreGridBeside(const krnObj_C* rec, const GridPoint* grid);

  // Offered and always false.
  bool CheckObject(const krnObj_C* obj) const { return false; }

 private:
  // How the INSERT of a fresh id is written: now, waiting for the links still to come
  // (krnLibDB_C::InsertObjectLater), or waiting in call order (krnLibDB_C::InsertObjectQueued).
  enum class NewRow : uint8_t { kNow, kWithLinks, kQueued };
  // Writes a freshly allocated record; undoes the allocation when the write fails.
  bool WriteNew(krnObj_C* rec, bool reused, NewRow how = NewRow::kNow);
  template <class T>
  T* AllocTyped(uint8_t typeId, bool* reused);
  template <class T, class SetValue>
  T* CreateProp(uint8_t typeId, const krnObj_C* owner, const char16_t* name, int32_t userFlag, SetValue setValue);
  void DeleteOwnedProperties(const krnObj_C* owner);
  // The owner index of a relation or property table, built from its records at first use; NULL for
  // a table of another kind.
  OwnerIndex* OwnerIndexOf(uint8_t typeId);
  // The live records of the table whose start (relations, values) or owner (properties) is the one
  // given, in id order; the same as a scan of every record.
  void ListOwned(uint8_t typeId, uint8_t ownerType, int32_t ownerId, std::vector<krnObj_C*>& out);

  uint8_t state_ = kClosed;
  uint8_t slot_ = 0;
  uint64_t openSerial_ = 0;
  const char16_t* path_ = nullptr;
  WideString errorText_;
  krnProject_C* owner_ = nullptr;
  std::unique_ptr<krnLibDB_C> db_;
  std::unique_ptr<StringPool> pool_;
  std::vector<std::unique_ptr<ChunkAlloc>> chunks_;
  std::vector<std::unique_ptr<OwnerIndex>> ownerIndexes_;                               // by type id
  std::unordered_map<uint64_t, std::array<double, krnObj_C::kSideValues>> sideValues_;  // by type and id
  std::unordered_map<uint64_t, GridPoint> gridsBeside_;                                 // by type and id
};

}  // namespace btd
