#pragma once
// The raw log record behind each project track point, as the imports attach them. Entries are keyed by
// the point's object id and remember the point's GPS time: ids are reused after a delete, and a later
// point that got a dead point's id (with another time) must not show that point's record.
//
// Point ids are dense from 1, so the entries sit in fixed blocks indexed by id: no node or hash per
// point, and an entry never moves while the map grows. An entry names its record: one of the map's
// own, one in a decoded list the map took over whole, or one in a serial dump file on disk, which is
// decoded again when asked (a few decoded sectors are kept). The dump files are the program's own (the
// download's, or the copy an import keeps in the working folder), never the file a user named. A dump
// record is shown only while it can be read back as the record imported: the file's size and write
// time as they were at the import, and the record's bytes and time as they were. A list taken over, or
// a dump, is let go when the last entry naming it goes; a dump the map was given to own is then removed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/GpsTime.h"
#include "log/CMTKLog.h"
#include "log/DumpSectorCache.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "platform/FileStamp.h"

namespace btd {

class krnLine_C;
class krnWayPoint_C;

class RawLogMap {
 public:
  RawLogMap();
  ~RawLogMap();
  RawLogMap(const RawLogMap&) = delete;
  RawLogMap& operator=(const RawLogMap&) = delete;

  // Attaches a copy of the record to the point, replacing an earlier one. False without a point.
  bool Attach(const krnWayPoint_C* point, const CMTKLog& record);
  // The same, taking the record's satellite list over instead of copying it.
  bool Attach(const krnWayPoint_C* point, CMTKLog&& record);
  // Takes the decoded list over whole (the source is left empty) and returns its handle for the
  // Attach below; 0 for an empty list.
  uint32_t Adopt(MTKLogList&& list);
  // Attaches record `index` of the list taken over as `handle`, without copying it. False without a
  // point, for an unknown handle or an index outside the list.
  bool Attach(const krnWayPoint_C* point, uint32_t handle, int index);

  // A serial dump whose records points are attached to by place; stamp is the file as it was decoded.
  // The same path with the same stamp gives the same handle. 0 when no more dumps can be named. With
  // own set the file is the map's: it is removed when the dump is let go (also by Clear and at the
  // map's end), and at once when no handle can be given.
  uint32_t AddDump(const std::u16string& path, const FileStamp& stamp, bool own = false);
  // Attaches the record at place in the dump `handle` to the point, which must have a GPS time (the
  // record's). False without a point or time, for an unknown handle or a place without an offset.
  bool AttachDumpRecord(const krnWayPoint_C* point, uint32_t handle, const MTKRecordPlace& place);

  // Which raw fields have a value somewhere in the line's records (bit n for point-grid column n), as
  // an import of the dump `handle` found them while it decoded the records anyway: the grid and the
  // files decide their columns without decoding the dump again. Kept until any entry of the map
  // changes, or the dump's file does.
  void NoteLineRawColumns(const krnLine_C* line, uint32_t handle, uint32_t columns);
  // The noted columns of the line; false when none are noted or they may no longer hold.
  bool LineRawColumns(const krnLine_C* line, uint32_t* columns) const;

  // The record of the point with that id and GPS time (time 0 when the point has no log); NULL when
  // there is none, it belongs to an earlier point of that id, or its dump no longer holds it. The
  // record is valid until the next call on the map (a later Find may decode another part of a dump in
  // its room): take what is needed of it before asking for another.
  const CMTKLog* Find(int32_t pointId, const GpsTime& pointTime) const;
  const CMTKLog* Find(const krnWayPoint_C* point) const;

  // Where Find would look, for a reader on another thread: a record in memory (valid until the map
  // changes), or the place of one in the dump `dump` (a handle), which that thread reads itself with
  // a DumpSectorCache of its own, keyed by the handle, from the file DumpFile names. False when Find
  // would give NULL without reading a dump.
  struct Place {
    const CMTKLog* record = nullptr;
    uint32_t dump = 0;
    uint32_t offset = 0;
    uint16_t check = 0;
    GpsTime time;
  };
  bool Locate(int32_t pointId, const GpsTime& pointTime, Place* place) const;
  // The file of the dump and its stamp at the import; false for an unknown handle or once the file
  // was found changed.
  bool DumpFile(uint32_t handle, std::u16string* path, FileStamp* stamp) const;
  // A reader found the dump's file changed: none of its records is shown again.
  void NoteDumpChanged(uint32_t handle) const;

  // Removes a dump file the map owns once its last entry goes, instead of removing it at once: the
  // owner may keep a file another use still needs, or remove it only once a command has committed.
  // Clear and the map's end still remove the map's files themselves.
  void SetOwnedFileRemover(std::function<void(const std::u16string& path)> remover) { remover_ = std::move(remover); }

  // Lets go of the dump sectors kept decoded: the next Find reads its dump again, and so sees a file
  // changed since. The grid does this each time it is filled, a writer before each file.
  void ForgetDecoded() const;

  void Erase(int32_t pointId);
  // Erases the entries of every point of the line.
  void EraseLine(const krnLine_C* line);
  void Clear();
  size_t GetCount() const { return count_; }
  // Lists taken over and still named by an entry.
  size_t GetAdoptedCount() const;
  // Dumps still named by an entry.
  size_t GetDumpCount() const;

  // The point's GPS time as the map compares it: zero when the point has no log.
  static GpsTime PointTime(const krnWayPoint_C* point);

 private:
  // Sixteen bytes: there is one per imported point.
  struct Entry {
    GpsTime time;
    uint32_t index = 0;   // the record within its source; in a dump, its offset
    uint16_t source = 0;  // kUnused, kOwn, an adopted list (kFirstAdopted + n) or a dump (kFirstDump + n)
    uint16_t check = 0;   // a dump record's check
  };
  static constexpr uint16_t kUnused = 0;
  static constexpr uint16_t kOwn = 1;
  static constexpr uint16_t kFirstAdopted = 2;
  static constexpr uint16_t kFirstDump = 0x8000;
  struct Adopted {
    std::unique_ptr<MTKLogList> list;
    size_t entries = 0;  // entries naming one of its records
  };
  struct Dump {
    std::u16string path;  // empty: the slot is free
    FileStamp stamp;
    bool owned = false;            // the file is removed when the dump is let go
    size_t entries = 0;            // entries naming one of its records
    mutable bool changed = false;  // found rewritten since: none of its records is shown again
  };
  static constexpr size_t kBlockEntries = 1024;
  // The entry of the id, made (with its block) when make is set; NULL for an id below 1.
  Entry* Slot(int32_t pointId, bool make);
  const Entry* Slot(int32_t pointId) const;
  // The entry of the point with that id and time; NULL when it has none, or one of an earlier point.
  const Entry* EntryOf(int32_t pointId, const GpsTime& pointTime) const;
  const CMTKLog* RecordOf(const Entry& e) const;
  const CMTKLog* DumpRecordOf(const Entry& e) const;
  void ForgetSectors(uint32_t dump) const;
  // Forgets the dump in that slot (removing its file when it is the map's) and frees the slot. A dump
  // let go because its last entry went goes through the owner's remover, when one is set.
  void LetGoDump(uint32_t dump, bool byEntries = false);
  // Lets go of the entry's record and marks the entry unused.
  void Release(Entry& e);
  // An entry for the point, its old record let go; NULL without a point or memory.
  Entry* Claim(const krnWayPoint_C* point);

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  size_t count_ = 0;
  // The map's own records, in blocks that never move; the free ones are listed for reuse.
  std::vector<std::unique_ptr<CMTKLog[]>> own_;
  std::vector<uint32_t> ownFree_;
  uint32_t ownUsed_ = 0;          // records handed out of own_ so far, free or not
  std::vector<Adopted> adopted_;  // handle n is adopted_[n - 1]
  std::vector<Dump> dumps_;       // handle n is dumps_[n - 1]
  std::function<void(const std::u16string&)> remover_;
  mutable DumpSectorCache sectors_;  // keyed by dump slot
  struct LineColumns {
    uint32_t columns = 0;
    uint32_t dump = 0;  // the handle whose records they are
    uint64_t changes = 0;
  };
  std::unordered_map<int32_t, LineColumns> lineColumns_;  // by line id
  uint64_t changes_ = 0;                                  // entry changes so far
};

}  // namespace btd
