#pragma once
// Persistence adapter of one object library: owns the SQLite connection to the project's store file,
// keeps one slot (with its record table) per row of the object type table, creates a new store at
// schema version 16 or opens an existing one (upgrading versions 9 to 15), loads every stored row into
// the record tables and then writes every created, changed or deleted object through at once.
//
// All writes run inside one transaction that is begun lazily by the first statement and ends at
// Commit or Close. Within it the writes that nobody can see before the next read or commit wait in
// memory: a type's counters are written once before the transaction commits, and the UPDATE of a
// row that exists (or the INSERT of an appended point or of a point's log) is held in a pending list,
// where a second change of the same record only refreshes it; the list is written before any query,
// any commit and whenever it grows long. Every change is thus in the file by the time anything reads
// it, and inside the same transaction as before. The waiting INSERTs of a type go out in multi-row
// statements, in the order they were made; a multi-row statement that fails is redone row by row, so
// exactly the rows that cannot be written fail. A failed Open rolls back whatever it ran, so a store
// that cannot be opened (or upgraded) is left as it was.
//
// A pending list that grows long is copied into a job and written by the writer thread while the
// caller goes on (an import then makes its next points while the last ones are written); meanwhile
// the INSERT of a fresh id joins the pending list instead of waiting for the writer. Every other use
// of the connection first waits for the job, so the file is never touched by two threads and
// statements run in the order they were made. Where a table held rows above its counted ones, whose
// ids an INSERT may meet, the list is written at once as before. A row of a job that fails (which
// only the file itself can refuse) is set back as unwritten, sets the error text and makes the next
// FlushPending return false.
//
// A command's journal (its marks, the records it touched and their values of before, an undo still
// to finish) is a StoreJournal beside the connection; the undo runs here, on both.
//
// On disk: the summary table HV_KRNLib (a header row with the schema version, then one row per type
// with its highest id and its number of free ids) and one table per type, named by the type table,
// whose columns are fID, fZero and the record class's columns (RecordLayout.h).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/GeoBox.h"
#include "base/GridRect.h"
#include "base/PtrList.h"
#include "store/ObjTypeTable.h"
#include "store/StoreJournal.h"
#include "store/krnObjTable_C.h"
#include "store/krnObj_C.h"
#include "store/krnSQLiteDB_C.h"

namespace btd {

class krnLib_C;
class krnObj_C;
struct IdFilter;

class krnLibDB_C {
 public:
  static constexpr const char16_t* kSummaryTable = u"HV_KRNLib";
  static constexpr uint32_t kBatchRows = 32;

  struct Slot {
    uint8_t typeId = 0;
    uint8_t layoutKind = 0;  // slot 0: the schema version
    uint32_t recordSize = 0;
    uint32_t storedCount = 0;             // fObjNo as read at open (0 for a new store)
    uint32_t storedFree = 0;              // fObjFreeNo as read at open
    const char16_t* tableName = nullptr;  // interned in the owner's pool
    std::unique_ptr<krnObjTable_C> table;
    std::u16string insertSql;  // statement texts, made on first use
    std::u16string updateSql;
    std::u16string batchSql;  // the INSERT of batchRows rows
    uint32_t batchRows = 0;
    bool countsDirty = false;
    // The table held rows above storedCount at open: an INSERT of a fresh id may meet one of them.
    bool strayRows = false;
    // INSERTs of the type wait in call order (InsertObjectQueued): a direct one writes them first.
    bool queuesInOrder = false;
    uint32_t writes = 0;     // rows of the type inserted or updated since the store was opened
    uint32_t cellCount = 0;  // bound values of its INSERT or UPDATE: fID, fZero and the columns
  };

  krnLibDB_C() = default;
  ~krnLibDB_C();
  krnLibDB_C(const krnLibDB_C&) = delete;
  krnLibDB_C& operator=(const krnLibDB_C&) = delete;

  // True when the store is open at version 16 and every stored row is loaded.
  bool Open(krnLib_C* owner, const ObjTypeRow* typeTable, const char16_t* path);
  // Commits the open transaction, then rewrites every type's counters with full sync; the result is
  // whether the counters were written.
  bool Commit();
  // Frees the record tables, commits the open transaction and closes the file.
  void Close();

  // UPDATE of the record's whole row; false for NULL, a failed statement or when not exactly one row
  // changed (the row does not exist).
  bool UpdateObject(krnObj_C* rec);
  // INSERT of the record's row; false for NULL, for an id not above the type's stored count (that
  // row exists since the store was opened) or a failed statement.
  bool InsertObject(krnObj_C* rec);
  // The same INSERT, left waiting in the pending list for a record with a fresh id whose links are
  // still to come (a point appended at a line's end): its later updates then cost nothing.
  bool InsertObjectLater(krnObj_C* rec);
  // The INSERT of a fresh id that nothing reads before the next flush (a point's log row): it waits
  // behind the type's other waiting INSERTs and reaches the table in call order. Where the table held
  // rows above its stored count at open, such an INSERT could fail on its own id, so it is written
  // now, as InsertObject, and the caller sees that failure at once.
  bool InsertObjectQueued(krnObj_C* rec);
  // The type's fObjNo / fObjFreeNo change: rewritten before the open transaction commits.
  bool UpdateTypeCounts(uint8_t typeId);
  // Writes the waiting row updates and counters now; false when a statement failed.
  bool FlushPending();

  // A command that makes objects (an import) as one unit: BeginCommand commits what is open, so that
  // a transaction SQLite gives up later (a full volume) takes nothing made before the command; false
  // when that commit was refused (then what was made since the last mark is undone as below).
  bool BeginCommand();
  // After a refused write: the file goes back to the mark of creation (its transaction rolled back)
  // and the objects in memory with it: every record made since goes, whatever its kind (ids above
  // the mark and ids given out again since), and every record changed since is read again from its
  // row, or, while the file cannot be read, given back the values it had before its first change.
  // A record that can be brought back neither way goes to unrestored (when given) and the result is
  // false; so it is while the file has not come back yet (a rollback waiting for room): the marks
  // then stay, and the next BeginCommand undoes once more before anything else. An undo that comes
  // out whole forgets the unrestored tracks.
  bool UndoCommand(std::vector<krnObj_C*>* unrestored);

  using CreationMark = StoreJournal::CreationMark;
  // The table's mark now, for a command that begins now (inside the outermost one).
  CreationMark MarkNow(uint8_t typeId) const;
  // The outermost command's mark of the type.
  CreationMark CommandMark(uint8_t typeId) const;
  // The live records of the type made since the mark: ids given out again since, in order, then ids
  // above it.
  std::vector<krnObj_C*> MadeSince(uint8_t typeId, const CreationMark& mark) const;
  // Told before a record's stored fields change (its values, its deleted mark, its id given out
  // again): the first change since the command's start keeps the values it had, which its undo gives
  // back while the file cannot be read.
  void NoteBeforeChange(krnObj_C* rec) {
    if (rec) {
      const uint32_t slot = TypeSlot(rec->GetType());
      if (journal_.OfBefore(slot, rec->GetId())) {
        journal_.KeepBefore(rec, slots_[slot].layoutKind);
      }
    }
  }
  // Tracks (line ids and names) that an undo could not bring back to agree with the file; they live
  // as long as the store.
  std::vector<std::pair<int32_t, std::u16string>>& UnrestoredLines() { return journal_.UnrestoredLines(); }

  // Slot index of a type id (0 when none); the slot's layout kind, record table and table name.
  uint32_t TypeSlot(uint8_t typeId) const {
    // Every record lookup asks this: the usual type table (ids 1..n in order) answers at once.
    if (directIndex_) {
      return typeId != 0 && typeId <= typeCount_ && typeId < slots_.size() ? typeId : 0;
    }
    return SearchTypeSlot(typeId);
  }
  uint8_t GetLayoutKind(uint8_t typeId) const;
  krnObjTable_C* GetObjTable(uint8_t typeId) const {
    const uint32_t i = TypeSlot(typeId);
    return i ? slots_[i].table.get() : nullptr;
  }
  const char16_t* GetTableName(uint8_t typeId) const;
  uint32_t GetTypeCount() const { return typeCount_; }
  // Counts every insert and update of the type's rows: a cache of derived facts compares it.
  uint32_t GetWriteCount(uint8_t typeId) const;
  const Slot* GetSlot(uint32_t index) const { return index < slots_.size() ? &slots_[index] : nullptr; }
  // The connection, once the writer thread has finished with it.
  krnSQLiteDB_C* GetConnection() { return Db(); }
  bool InTransaction() const { return inTransaction_; }
  // Rows per multi-row INSERT of the waiting rows; 1 writes every row by its own statement.
  void SetBatchRows(uint32_t rows) { batchRows_ = rows == 0 ? 1 : rows; }
  // Whether a long pending list is written on the writer thread (else on the caller's).
  void SetWriteBehind(bool on) { writeBehind_ = on; }
  // Jobs handed to the writer thread since the store was opened.
  uint32_t GetJobsWrittenBehind() const { return jobsBehind_; }
  // Writes the file refused since the store was opened, counted on the owner's thread once the
  // refusal is known (a row written behind: at the next use of the connection or FlushPending), and
  // the system's reason of the last one that had one (ENOSPC for a full volume; 0 when none).
  // A transaction that SQLite rolled back itself after such a failure counts as one more.
  uint32_t GetWriteFailures() const { return writeFailures_; }
  int GetWriteError() const { return writeError_; }

  // The rows of one flush, copied from their records when it begins, so that its statements can
  // run on the writer thread while the records go on changing.
  struct WriteJob {
    enum Kind : uint8_t { kInt = 0, kDouble = 1, kText = 2, kNull = 3, kUnknown = 4 };
    struct Cell {
      union {
        int32_t i;
        double d;
        struct {
          uint32_t at;
          uint32_t length;
        } text;
      };
      uint8_t kind;
    };
    struct Row {
      krnObj_C* rec;  // touched on the owner's thread only
      uint32_t slot;
      uint32_t firstCell;
      bool insert;
      bool failed;
    };
    std::vector<Row> rows;
    std::vector<Cell> cells;  // each row's bound values, in the order of its statement
    size_t used = 0;          // cells in use
    std::u16string texts;
    std::vector<std::vector<uint32_t>> groups;  // per slot, the INSERT rows of a multi-row statement
    uint32_t batchRows = 1;
    uint32_t failed = 0;
    int error = 0;  // the system's reason of a failed row, when it has one
    // SQLite gave the store's transaction up: the rows left are not run, as each would be committed
    // on its own.
    mutable bool lost = false;
    void Clear();
  };

  // ---- Id queries: select the fID of live rows of one type table and append the in-memory records
  // in the statement's row order. Each returns the number appended (0 on any failure). A zero id, a
  // NULL name or a rectangle / box without area adds no filter for that argument. Names match as
  // substrings and are bound, never formatted into the statement.

  // Every live row, ordered by fOrder for type definitions and maps.
  int QueryAll(PtrList& list, uint8_t typeId);
  // Live rows whose link column for linkType holds value (and likewise for a second link type).
  int QueryByLink(PtrList& list, uint8_t typeId, uint8_t linkType, int32_t value, uint8_t linkType2 = 0,
                  int32_t value2 = 0);
  // Live relation rows by start pair, end pair or both.
  int QueryByTwoLinks(PtrList& list, uint8_t relationType, uint8_t startType, int32_t startId, uint8_t endType,
                      int32_t endId);
  // Live rows of a property table owned by (ownerType, ownerId).
  int FindProperty(PtrList& list, uint8_t propertyType, uint8_t ownerType, int32_t ownerId);
  int QueryPOIs(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                const char16_t* name);
  int QueryControlPoints(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                         const char16_t* name);
  int QueryViewPoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t poiId, int32_t wpId, const char16_t* name);
  // The fOrder range applies when its first value is not 0 and its last is 0 or more.
  int QueryWaypoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t mapId, const GridRect& rect,
                     const GeoBox& box, const GridPoint& orderRange);
  int QueryLines(PtrList& list, uint8_t typeId, int32_t parentLineId, int32_t vpId, bool groupOnly, int32_t mapId,
                 const char16_t* name);
  // globalSelector / calSelector: 1 only 0-valued, 2 only 1-valued, other values no filter.
  int QueryMaps(PtrList& list, uint8_t typeId, int globalSelector, int calSelector, const char16_t* name,
                int32_t parentMapId);
  // Runs "SELECT fID FROM <table> <clause>;" and appends the records. While the file cannot be read
  // memory cannot answer a clause of the caller's: it lists nothing and counts it below.
  int RunIdQuery(PtrList& list, uint8_t typeId, const char16_t* clause);
  // Queries that memory could not answer while the file could not be read.
  uint32_t GetUnansweredQueries() const { return unansweredQueries_; }
  // With strict on, such a query ends the process with the assertion report: tests turn it on, so
  // that a query form without its answer from memory cannot pass unseen.
  static void SetStrictMemoryAnswers(bool on) { strictMemoryAnswers_ = on; }
  // The column by which rows of the queried layout refer to objects of the linked layout; NULL when
  // the pair has none.
  static const char16_t* LinkColumn(uint8_t queriedKind, uint8_t linkedKind);

 private:
  uint32_t SearchTypeSlot(uint8_t typeId) const;
  bool BeginOnce();
  bool CommitOpen();
  bool CheckTypeTable(const ObjTypeRow* typeTable);
  bool CopyTypeTable(const ObjTypeRow* typeTable);
  bool CreateSchema();
  bool CreateTypeTables();
  bool OpenSchema();
  bool LoadAll(bool isNew);
  bool ReadRow(uint8_t layoutKind, krnObj_C* rec);
  bool SaveCounts();
  bool FlushCounts();
  // Writes the waiting rows now; with onlySlot (non-zero), only that slot's waiting INSERTs.
  bool FlushUpdates(uint32_t onlySlot = 0);
  // Hands the waiting rows to the writer thread (or writes them now where a row may fail on its
  // id); false only for a row that could not be taken: one that fails on the writer is for the next
  // FlushPending to tell.
  bool FlushBehind();
  bool CanWriteBehind() const;
  // The statement texts of the slot's INSERTs or UPDATE, made before any job uses them.
  bool EnsureStatements(uint32_t slot, bool insert);
  // Adds the record's row to the job; an INSERT counts as written until its job says otherwise.
  bool Capture(WriteJob& job, krnObj_C* rec, bool insert);
  // Writes one record's row at once, after whatever the writer holds.
  bool WriteNow(krnObj_C* rec, bool insert);
  // Run on the writer thread or, with it idle, on the owner's: they read the job and the slots'
  // statement texts, and touch no record.
  void RunJob(WriteJob& job);
  void RunGroup(WriteJob& job, std::vector<uint32_t>& group);
  bool RunRow(const WriteJob& job, size_t row);
  bool RunBatch(const WriteJob& job, const uint32_t* rows, uint32_t count);
  // Binds the row's cells from parameter *index on; bound (if any) holds what each parameter of the
  // held statement was last given, and a cell equal to it is not bound again.
  bool BindRow(const WriteJob& job, size_t row, int* index, std::vector<WriteJob::Cell>* bound);
  // What the held statement's parameters were last given; cleared when it was prepared afresh.
  std::vector<WriteJob::Cell>* BoundOf(uint32_t key, bool fresh, size_t params);
  // On the owner's thread: sets back the rows that failed; true when none did.
  bool Apply(WriteJob& job);
  // On the owner's thread, the writer idle: counts a transaction SQLite gave up on its own (during a
  // query, which counts nothing itself) as a refused write; false then.
  bool CheckTransaction();
  // The undo of UndoCommand, without ending the command.
  bool UndoToMark(std::vector<krnObj_C*>* unrestored);
  // Where the connection waits for a rollback to finish, tries it once in the command; true when the
  // store can be read.
  bool FinishRollbackOnce();
  // The records of the slot's table that the filter takes, in id order (or by fOrder), appended:
  // the answer of a query while the file cannot be read.
  int MemoryIds(PtrList& list, uint32_t slot, const IdFilter& filter);
  // Sets the marks of BeginCommand to what the tables hold now.
  void SetCommandMarks();
  // Reads the record's row again; false when there is none or it cannot be read.
  bool ReloadRow(krnObj_C* rec);
  // Takes a record out of memory as if it had never been made (no row is written).
  void ForgetRecord(krnObj_C* rec, uint8_t layoutKind);
  // Sets the record's deleted mark and its place on the free chain to deleted.
  void SetDeletedMark(krnObj_C* rec, bool deleted);
  // On the owner's thread: counts a refused write with its reason and notes a transaction SQLite
  // ended itself, so that the next write begins another.
  void NoteWriteFailure(int error);
  void WriterLoop();
  // Waits for the writer's job and applies it; every use of the connection comes through Db().
  void Drain();
  void StopWriter();
  krnSQLiteDB_C* Db();
  bool WriteCounts(uint8_t typeId, uint32_t highest, uint32_t freeCount);
  Slot* SlotOf(uint8_t typeId) {
    const uint32_t i = TypeSlot(typeId);
    return i ? &slots_[i] : nullptr;
  }
  // Runs a statement that selects ids, made from filter (whose pattern or integers it binds); the
  // records in memory answer the same filter while the file cannot be read.
  int RunIds(PtrList& list, krnObjTable_C* table, const std::u16string& sql, const IdFilter& filter);

  inline static bool strictMemoryAnswers_ = false;
  uint32_t unansweredQueries_ = 0;
  uint32_t batchRows_ = kBatchRows;
  bool directIndex_ = false;
  bool inTransaction_ = false;
  uint32_t typeCount_ = 0;
  krnLib_C* owner_ = nullptr;
  std::vector<Slot> slots_;
  std::vector<krnObj_C*> pendingUpdates_;
  std::unique_ptr<krnSQLiteDB_C> db_;

  std::vector<std::vector<WriteJob::Cell>> bound_;  // per held statement: used with the connection
  WriteJob direct_;                                 // a row written at once
  WriteJob jobs_[2];                                // one with the writer, one being filled; the
                                                    // first also for a flush written at once
  WriteJob* inFlight_ = nullptr;
  bool deferredFailure_ = false;  // a job written behind failed: the next FlushPending says so
  uint32_t writeFailures_ = 0;
  int writeError_ = 0;
  StoreJournal journal_;        // the open command's marks, touched records and values of before
  bool rollbackTried_ = false;  // this command tried the rollback left to finish once already
  bool writeBehind_ = true;
  uint32_t jobsBehind_ = 0;
  std::thread writer_;
  std::mutex writerMutex_;
  std::condition_variable writerWake_;
  WriteJob* writerJob_ = nullptr;  // guarded by writerMutex_: the job the writer is to run or runs
  bool writerQuit_ = false;        // guarded by writerMutex_
};

// The CREATE TABLE statement of a layout kind at version 16; empty for a kind without a table form.
std::u16string CreateTableStatement(uint8_t layoutKind, const char16_t* tableName);

}  // namespace btd
