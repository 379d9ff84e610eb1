#pragma once
// The one class that calls SQLite: one connection to one store file and at most one current
// statement, all text in UTF-16, bind and column numbers 1-based. A small state machine keeps the
// calls in order; every operation reports success as a bool and nothing throws.
//
// Usage: Prepare, Bind..., Step (repeat while row), Column..., Finalize.
//
// Prepared statements are cached by their SQL text: Finalize resets a cached statement and clears
// its bindings instead of destroying it, so a store that writes the same few statement forms
// millions of times prepares each once. Callers see the same behaviour as without the cache. The
// hottest statements are held by a caller-chosen key instead (PrepareHeld), so that no SQL text is
// built or hashed per call; a held statement keeps its bindings from one use to the next, so each
// use binds every parameter whose value is to change (BindNull for a NULL).
//
// The connection is opened without SQLite's own mutex: one thread at a time uses it (the store's
// owner, or its writer thread while the owner does not touch the connection).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace btd {

class krnSQLiteDB_C {
 public:
  enum ConnState : uint8_t { kClosed = 0, kOpen = 1, kOpenFailed = 2 };
  enum StmtState : uint8_t { kIdle = 0, kPrepared = 1, kStepped = 2, kFinalized = 3 };

  krnSQLiteDB_C() = default;
  ~krnSQLiteDB_C();
  krnSQLiteDB_C(const krnSQLiteDB_C&) = delete;
  krnSQLiteDB_C& operator=(const krnSQLiteDB_C&) = delete;

  // Opens (creating when missing) the database; isNew tells whether no file existed. A new file is
  // created in UTF-16 (machine byte order). Runs "PRAGMA synchronous = OFF;" and
  // "PRAGMA count_changes = 0;". The path text must outlive the connection.
  bool Open(const char16_t* path, bool* isNew);
  // Finalizes the statement and closes; false (and still open) when SQLite answers busy.
  bool Close();

  bool Prepare(const char16_t* sql);
  bool Prepare(const std::u16string& sql) { return Prepare(sql.c_str()); }
  // The statement held under key, prepared from sql on first use (fresh tells so); sql is read only
  // then. Its parameters keep the values of its last use: bind every one that is to change.
  bool PrepareHeld(uint32_t key, const char16_t* sql, bool* fresh = nullptr);
  // True for a row (row = true) or the end (row = false); false on an error.
  bool Step(bool* row);
  bool Finalize();
  // Prepares and steps one statement and keeps the tag (non-zero) on success.
  bool Exec(uint32_t tag, const char16_t* sql);

  bool SetSynchronous(bool full);
  bool NoCountChanges();
  // "BEGIN TRANSACTION;" or "COMMIT TRANSACTION;"; false when the statement failed.
  bool Transaction(bool begin);
  // "ROLLBACK TRANSACTION;"; true when a transaction was rolled back.
  bool Rollback();

  // Binds need a prepared, not yet stepped statement. Texts and blobs are bound without a copy:
  // they must stay valid until the statement is stepped. A NULL text binds nothing and fails.
  bool BindNull(int index);
  bool BindInt(int index, int32_t value);
  bool BindInt64(int index, int64_t value);
  bool BindText(int index, const char16_t* text);
  bool BindText(int index, const char16_t* text, int length);
  bool BindDouble(int index, double value);
  bool BindBlob(int index, int byteCount, const void* data);

  // Column reads need a current row (statement stepped); else 0, NULL or 0.0.
  int32_t ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  // Valid until the next step or finalize; NULL for a NULL column.
  const char16_t* ColumnText(int column) const;
  double ColumnDouble(int column) const;
  const void* ColumnBlob(int column, int* byteCount = nullptr) const;
  int ColumnCount() const;

  // Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const;
  // The system's reason for the last failed step: its error number, ENOSPC for a full file or
  // volume, EIO for another I/O error, EROFS for a read-only file; 0 for a failure of the statement
  // itself (a constraint) or when no step failed.
  int LastFailureErrno() const { return failureErrno_; }
  // The same reason of the last failed open or step of any connection on this thread: what made a
  // store that could not be created or opened fail, after the connection is gone.
  static int LastThreadFailureErrno();
  static void ClearThreadFailureErrno();
  // The number SQLite reads from a numeric literal of a statement ("70.273339"), which may lie an
  // ulp away from the C library's: records in memory are compared with a bound as the file compares
  // them. NaN when SQLite does not read it as a number.
  static double ReadLiteral(const std::u16string& literal);
  // True while a transaction is open on the connection (false once SQLite rolled it back itself).
  bool InTransaction() const;
  // Whether the store can be read: false while a rollback the file could not finish (a full
  // copy-on-write volume, a file size limit below the file's size) leaves its journal to be played
  // back. Once that is known the connection is stalled: no statement runs on it (each would play the
  // journal back again and fail the same way) until FinishRollback gets through.
  bool Readable();
  // Where the connection is stalled: gives up the room kept beside the store, has the volume settle
  // what it freed and plays the journal back once; true when the store can be read now. Costs a sync
  // of the volume, so it is for the start or end of a command, not for each statement.
  bool FinishRollback();
  // True while a rollback waits to be finished: every Prepare and Step fails at once, with the
  // reason the rollback met.
  bool Stalled() const { return stalled_; }
  // Room kept beside the store now for a rollback (0 where the volume rewrites a file in place).
  long long ReserveBytes() const { return reserveHeld_ ? reserveBytes_ : 0; }
  // Whether the room a rollback of the open transaction needs could not all be kept (the volume has
  // not that much beside what the writes take).
  bool ReserveShort() const { return reserveShort_; }

  uint8_t GetConnState() const { return connState_; }
  uint8_t GetStmtState() const { return stmtState_; }
  uint32_t GetTag() const { return tag_; }
  const char16_t* GetPath() const { return path_; }
  sqlite3* Handle() const { return db_; }

 private:
  // op: 1 prepare, 2 step, 3 finalize.
  bool CheckState(uint8_t op);
  void ReleaseStatement();
  bool RunFixed(const char16_t* sql);
  void DropCache();
  // A step failed on a file SQLite could not make beside the store: its reason from the folder.
  void NoteFileBesideRefused();
  // The room kept beside the store for a rollback on a full copy-on-write volume: what the journal
  // holds now and a little for the file's own records, grown as the journal grows; made while the
  // volume has room for it beside the writes.
  void KeepReserve();
  void DropReserve();
  // Every so many steps the reserve follows the journal.
  void FollowJournal();
  // The probe read; false when the store cannot be read.
  bool ProbeRead();
  // A failed statement left SQLite outside a transaction with the journal still there: the rollback
  // could not finish.
  void NoteStalled();
  bool RefuseStalled();

  uint8_t connState_ = kClosed;
  uint8_t stmtState_ = kIdle;
  const char16_t* path_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool stmtCached_ = false;
  bool stmtHeld_ = false;  // kept bindings: its users bind every parameter
  bool hasRow_ = false;
  uint32_t tag_ = 0;
  int failureErrno_ = 0;
  std::string reservePath_;  // native: "<store>-reserve"
  std::string journalPath_;  // native: "<store>-journal"
  bool reserveHeld_ = false;
  bool copyOnWrite_ = false;  // the volume needs room to rewrite a page (btrfs)
  bool reserveShort_ = false;
  long long reserveBytes_ = 0;
  uint32_t stepsSinceFollow_ = 0;
  bool stalled_ = false;
  int stallErrno_ = 0;
  std::unordered_map<std::u16string, sqlite3_stmt*> cache_;
  std::vector<sqlite3_stmt*> held_;
};

}  // namespace btd
