#include "store/krnSQLiteDB_C.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

#include "base/NativePath.h"
#include "base/PathParts.h"
#include "platform/FolderWrite.h"

namespace btd {

namespace {

constexpr size_t kMaxCachedStatements = 256;
// What cutting the store back and the volume's own records of it take beyond the journal's pages.
constexpr long long kReserveSlack = 256LL << 10;
// Steps between two looks at the journal's size.
constexpr uint32_t kStepsPerFollow = 256;

size_t Length16(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

thread_local int t_lastFailureErrno = 0;

// SQLite keeps no system error for a full volume (a short write); for another I/O error the one the
// failed call left (osError: errno as the step returned) when SQLite kept none.
int FailureErrno(sqlite3* db, int rc, int osError) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_FULL) {
    return ENOSPC;
  }
  if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) {
    int error = sqlite3_system_errno(db);
    if (error == 0) {
      error = osError;
    }
    return error != 0 ? error : primary == SQLITE_READONLY ? EROFS : EIO;
  }
  if (primary == SQLITE_NOMEM) {
    return ENOMEM;
  }
  return 0;
}

// Keeps the reason of a failure in *slot and the thread's: a reason that only says "I/O error" (a
// statement after the file refused one, with no system error of its own) never hides a named one.
void NoteFailure(sqlite3* db, int rc, int* slot) {
  const int osError = errno;
  const int error = FailureErrno(db, rc, osError);
  if (error == 0) {
    return;
  }
  const bool named = sqlite3_system_errno(db) != 0 || osError != 0 || (rc & 0xFF) == SQLITE_FULL;
  if (named || *slot == 0) {
    *slot = error;
  }
  if (named || t_lastFailureErrno == 0) {
    t_lastFailureErrno = error;
  }
}

// SQLite's allocation statistics take a global mutex on every malloc and free; nothing reads them.
// The setting only takes before SQLite initialises; later it is refused and nothing changes.
void ConfigureSqliteOnce() {
  static const bool done = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)done;
}

// The folder of a native path, with its trailing '/'.
std::string FolderOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  return slash == std::string::npos ? std::string("./") : native.substr(0, slash + 1);
}

// Whether the volume writes a rewritten block somewhere new: there a rollback, which writes the
// journal's pages back over the file's, needs room of its own.
bool CopiesOnWrite(const std::string& folder) {
  struct statfs s {};
  if (::statfs(folder.c_str(), &s) != 0) {
    return true;  // unknown: kept as the safe side
  }
  constexpr unsigned long kCopyOnWrite[] = {
      0x9123683EUL,  // btrfs
      0xCA451A4EUL,  // bcachefs
      0x2FC12FC1UL,  // zfs
      0x3434UL,      // nilfs
      0xF2F52010UL,  // f2fs
  };
  for (const unsigned long magic : kCopyOnWrite) {
    if (static_cast<unsigned long>(s.f_type) == magic) {
      return true;
    }
  }
  return false;
}

long long FreeBytes(const std::string& folder) {
  struct statvfs s {};
  if (::statvfs(folder.c_str(), &s) != 0) {
    return 0;
  }
  return static_cast<long long>(s.f_bavail) * static_cast<long long>(s.f_frsize);
}

long long FileBytes(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<long long>(s.st_size) : -1;
}

}  // namespace

krnSQLiteDB_C::~krnSQLiteDB_C() {
  Close();
  if (db_) {
    // Still busy: nothing more can be done than to let SQLite close it when it can.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool krnSQLiteDB_C::Open(const char16_t* path, bool* isNew) {
  if (path_ && !Close()) {
    return false;
  }
  if (isNew) {
    *isNew = false;
  }
  if (!path) {
    connState_ = kOpenFailed;
    return false;
  }
  path_ = path;
  const bool fresh = !PathIsFile(path);
  if (isNew) {
    *isNew = fresh;
  }
  ConfigureSqliteOnce();
  sqlite3* handle = nullptr;
  const std::string native = NativePath(path);
  errno = 0;
  const int rc = sqlite3_open_v2(native.c_str(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (handle) {
      int ignored = 0;
      NoteFailure(handle, rc, &ignored);
      sqlite3_close(handle);
    }
    connState_ = kOpenFailed;
    return false;
  }
  db_ = handle;
  connState_ = kOpen;
  stmtState_ = kIdle;
  reservePath_ = native + "-reserve";
  journalPath_ = native + "-journal";
  copyOnWrite_ = CopiesOnWrite(FolderOf(native));
  stalled_ = false;
  stallErrno_ = 0;
  KeepReserve();
  if (fresh) {
    // A new store keeps its text in UTF-16 of the machine's byte order.
    RunFixed(u"PRAGMA encoding = 'UTF-16';");
  }
  SetSynchronous(false);
  NoCountChanges();
  return true;
}

void krnSQLiteDB_C::DropCache() {
  for (auto& entry : cache_) {
    sqlite3_finalize(entry.second);
  }
  cache_.clear();
  for (sqlite3_stmt* stmt : held_) {
    sqlite3_finalize(stmt);
  }
  held_.clear();
}

bool krnSQLiteDB_C::Close() {
  if (connState_ == kOpen) {
    ReleaseStatement();
    tag_ = 0;
    DropCache();
    if (sqlite3_close(db_) == SQLITE_BUSY) {
      return false;
    }
    db_ = nullptr;
    DropReserve();
  }
  stalled_ = false;
  path_ = nullptr;
  connState_ = kClosed;
  stmtState_ = kIdle;
  return true;
}

void krnSQLiteDB_C::ReleaseStatement() {
  if (!stmt_) {
    return;
  }
  if (stmtHeld_) {
    sqlite3_reset(stmt_);
  } else if (stmtCached_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  stmtCached_ = false;
  stmtHeld_ = false;
  hasRow_ = false;
}

bool krnSQLiteDB_C::CheckState(uint8_t op) {
  if (connState_ != kOpen) {
    return false;
  }
  if (op == 1) {
    if (stmtState_ == kPrepared) {
      return false;
    }
    // A stepped (or failed) statement ends here; the new one takes its place.
    ReleaseStatement();
  }
  stmtState_ = op;
  return true;
}

bool krnSQLiteDB_C::RefuseStalled() {
  // Any statement would play the journal back again, and fail as the rollback did.
  failureErrno_ = stallErrno_ != 0 ? stallErrno_ : EIO;
  t_lastFailureErrno = failureErrno_;
  ReleaseStatement();
  stmtState_ = kIdle;
  return false;
}

bool krnSQLiteDB_C::Prepare(const char16_t* sql) {
  if (stalled_ && connState_ == kOpen) {
    return RefuseStalled();
  }
  if (!sql || !CheckState(1)) {
    return false;
  }
  std::u16string key(sql);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    stmt_ = it->second;
    stmtCached_ = true;
    return true;
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare16_v2(db_, sql, static_cast<int>(key.size() * 2), &stmt, nullptr);
  if (rc != SQLITE_OK || !stmt) {
    if (stmt) {
      sqlite3_finalize(stmt);
    }
    stmtState_ = kIdle;
    return false;
  }
  stmt_ = stmt;
  stmtCached_ = false;
  if (cache_.size() < kMaxCachedStatements) {
    cache_.emplace(std::move(key), stmt);
    stmtCached_ = true;
  }
  return true;
}

bool krnSQLiteDB_C::PrepareHeld(uint32_t key, const char16_t* sql, bool* fresh) {
  if (fresh) {
    *fresh = false;
  }
  if (stalled_ && connState_ == kOpen) {
    return RefuseStalled();
  }
  if (!sql || !CheckState(1)) {
    return false;
  }
  if (key >= held_.size()) {
    held_.resize(key + 1, nullptr);
  }
  if (!held_[key]) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare16_v2(db_, sql, static_cast<int>(Length16(sql) * 2), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
      if (stmt) {
        sqlite3_finalize(stmt);
      }
      stmtState_ = kIdle;
      return false;
    }
    held_[key] = stmt;
    if (fresh) {
      *fresh = true;
    }
  }
  stmt_ = held_[key];
  stmtCached_ = true;
  stmtHeld_ = true;
  return true;
}

bool krnSQLiteDB_C::Step(bool* row) {
  if (row) {
    *row = false;
  }
  if (stalled_ && connState_ == kOpen) {
    return RefuseStalled();
  }
  if (!CheckState(2)) {
    return false;
  }
  hasRow_ = false;
  if (!stmt_) {
    return false;
  }
  if (copyOnWrite_ && ++stepsSinceFollow_ >= kStepsPerFollow) {
    FollowJournal();
  }
  errno = 0;  // what a failed write leaves here is its reason
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    hasRow_ = true;
    if (row) {
      *row = true;
    }
    return true;
  }
  if (rc == SQLITE_DONE) {
    return true;
  }
  NoteFailure(db_, rc, &failureErrno_);
  if ((rc & 0xFF) == SQLITE_CANTOPEN) {
    NoteFileBesideRefused();
  }
  NoteStalled();
  stmtState_ = kIdle;
  return false;
}

void krnSQLiteDB_C::NoteStalled() {
  // Outside a transaction a journal is there only while a rollback waits to be finished.
  if (!stalled_ && !InTransaction() && FileBytes(journalPath_) > 0) {
    stalled_ = true;
    stallErrno_ = failureErrno_ != 0 ? failureErrno_ : EIO;
  }
}

void krnSQLiteDB_C::NoteFileBesideRefused() {
  // The open store could not make a file beside it (its journal). SQLite then tries the file
  // read-only, and the reason that try leaves (ENOENT: the file is not there) is not the user's; what
  // making a file in the folder meets now (a full volume, a folder made read-only) is.
  std::string folder = path_ ? NativePath(path_) : std::string();
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  const int probe = FolderWriteError(folder);
  failureErrno_ = probe != 0 ? probe : EIO;
  t_lastFailureErrno = failureErrno_;
}

bool krnSQLiteDB_C::Finalize() {
  if (!CheckState(3)) {
    return false;
  }
  if (!stmt_) {
    return false;
  }
  ReleaseStatement();
  return true;
}

bool krnSQLiteDB_C::Exec(uint32_t tag, const char16_t* sql) {
  if (stmtState_ == kStepped) {
    Finalize();
  }
  if (tag == 0 || connState_ != kOpen) {
    return false;
  }
  bool row = false;
  if (Prepare(sql) && Step(&row)) {
    tag_ = tag;
    return true;
  }
  stmtState_ = kIdle;
  return false;
}

bool krnSQLiteDB_C::RunFixed(const char16_t* sql) {
  if (Prepare(sql)) {
    bool row = false;
    Step(&row);
  }
  return Finalize();
}

bool krnSQLiteDB_C::SetSynchronous(bool full) {
  return RunFixed(full ? u"PRAGMA synchronous = FULL;" : u"PRAGMA synchronous = OFF;");
}

bool krnSQLiteDB_C::NoCountChanges() { return RunFixed(u"PRAGMA count_changes = 0;"); }

bool krnSQLiteDB_C::Transaction(bool begin) {
  // The step's result: a COMMIT the file refuses is a failure, not a statement that ran.
  if (!begin && copyOnWrite_) {
    FollowJournal();  // the commit writes the pages the journal holds
  }
  bool row = false;
  const bool ok = Prepare(begin ? u"BEGIN TRANSACTION;" : u"COMMIT TRANSACTION;") && Step(&row);
  Finalize();
  if (ok && !begin) {
    // A new transaction starts with an empty journal: the room kept shrinks back to what the file's
    // own records need, or is made again where it was given up.
    reserveShort_ = false;
    KeepReserve();
  }
  return ok;
}

void krnSQLiteDB_C::KeepReserve() {
  if (!copyOnWrite_ || reservePath_.empty() || stalled_) {
    return;
  }
  // Between commands the journal is empty: what cutting the file back and its records take.
  if (reserveHeld_ && reserveBytes_ > kReserveSlack) {
    if (::truncate(reservePath_.c_str(), kReserveSlack) == 0) {
      reserveBytes_ = kReserveSlack;
    } else {
      DropReserve();
    }
  }
  if (!reserveHeld_ && FreeBytes(FolderOf(reservePath_)) >= 2 * kReserveSlack) {
    reserveHeld_ = MakeSpaceReserve(reservePath_, kReserveSlack);
    reserveBytes_ = reserveHeld_ ? kReserveSlack : 0;
  }
}

void krnSQLiteDB_C::FollowJournal() {
  stepsSinceFollow_ = 0;
  if (!copyOnWrite_ || !db_ || reservePath_.empty() || stalled_ || reserveShort_) {
    return;
  }
  const long long journal = FileBytes(journalPath_);
  const long long want = (journal > 0 ? journal : 0) + kReserveSlack;
  const long long held = reserveHeld_ ? reserveBytes_ : 0;
  if (want <= held) {
    return;
  }
  // The pages waiting in SQLite's cache are still to be written: the room kept is never taken from
  // them, or the reserve would refuse a write the volume holds.
  int cacheUsed = 0;
  int highest = 0;
  sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &cacheUsed, &highest, 0);
  const long long free = FreeBytes(FolderOf(reservePath_));
  if (free - (want - held) < static_cast<long long>(cacheUsed) + kReserveSlack) {
    reserveShort_ = true;  // the volume cannot hold both: what there is stays kept
    return;
  }
  if (MakeSpaceReserve(reservePath_, want)) {
    reserveHeld_ = true;
    reserveBytes_ = want;
  } else {
    reserveShort_ = true;
    reserveHeld_ = FileBytes(reservePath_) > 0;
  }
}

void krnSQLiteDB_C::DropReserve() {
  if (!reservePath_.empty()) {
    std::remove(reservePath_.c_str());
  }
  reserveHeld_ = false;
  reserveBytes_ = 0;
}

bool krnSQLiteDB_C::Rollback() {
  if (connState_ != kOpen) {
    return false;
  }
  const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
  RunFixed(u"ROLLBACK TRANSACTION;");
  return inTransaction && sqlite3_get_autocommit(db_) != 0;
}

bool krnSQLiteDB_C::BindInt(int index, int32_t value) {
  if (stmtState_ != kPrepared || !stmt_) {
    return false;
  }
  return sqlite3_bind_int(stmt_, index, value) == SQLITE_OK;
}

bool krnSQLiteDB_C::BindInt64(int index, int64_t value) {
  if (stmtState_ != kPrepared || !stmt_) {
    return false;
  }
  return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool krnSQLiteDB_C::BindNull(int index) {
  if (stmtState_ != kPrepared || !stmt_) {
    return false;
  }
  return sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

bool krnSQLiteDB_C::BindText(int index, const char16_t* text) {
  if (!text) {
    return false;
  }
  return BindText(index, text, static_cast<int>(Length16(text)));
}

bool krnSQLiteDB_C::BindText(int index, const char16_t* text, int length) {
  if (stmtState_ != kPrepared || !stmt_ || !text || length < 0) {
    return false;
  }
  return sqlite3_bind_text16(stmt_, index, text, length * 2, SQLITE_STATIC) == SQLITE_OK;
}

bool krnSQLiteDB_C::BindDouble(int index, double value) {
  if (stmtState_ != kPrepared || !stmt_) {
    return false;
  }
  return sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool krnSQLiteDB_C::BindBlob(int index, int byteCount, const void* data) {
  if (stmtState_ != kPrepared || !stmt_ || !data || byteCount < 0) {
    return false;
  }
  return sqlite3_bind_blob(stmt_, index, data, byteCount, SQLITE_STATIC) == SQLITE_OK;
}

int32_t krnSQLiteDB_C::ColumnInt(int column) const {
  if (stmtState_ != kStepped || !stmt_ || !hasRow_) {
    return 0;
  }
  return sqlite3_column_int(stmt_, column - 1);
}

int64_t krnSQLiteDB_C::ColumnInt64(int column) const {
  if (stmtState_ != kStepped || !stmt_ || !hasRow_) {
    return 0;
  }
  return sqlite3_column_int64(stmt_, column - 1);
}

const char16_t* krnSQLiteDB_C::ColumnText(int column) const {
  if (stmtState_ != kStepped || !stmt_ || !hasRow_) {
    return nullptr;
  }
  return static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column - 1));
}

double krnSQLiteDB_C::ColumnDouble(int column) const {
  if (stmtState_ != kStepped || !stmt_ || !hasRow_) {
    return 0.0;
  }
  return sqlite3_column_double(stmt_, column - 1);
}

const void* krnSQLiteDB_C::ColumnBlob(int column, int* byteCount) const {
  if (byteCount) {
    *byteCount = 0;
  }
  if (stmtState_ != kStepped || !stmt_ || !hasRow_) {
    return nullptr;
  }
  const void* data = sqlite3_column_blob(stmt_, column - 1);
  if (byteCount) {
    *byteCount = sqlite3_column_bytes(stmt_, column - 1);
  }
  return data;
}

int krnSQLiteDB_C::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

int krnSQLiteDB_C::LastThreadFailureErrno() { return t_lastFailureErrno; }

void krnSQLiteDB_C::ClearThreadFailureErrno() { t_lastFailureErrno = 0; }

double krnSQLiteDB_C::ReadLiteral(const std::u16string& literal) {
  // A database in memory touches no file, so it answers while the store's file cannot be read.
  sqlite3* db = nullptr;
  double value = std::numeric_limits<double>::quiet_NaN();
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK) {
    const std::u16string sql = u"SELECT " + literal + u";";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare16_v2(db, sql.c_str(), static_cast<int>(sql.size() * 2), &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW &&
        (sqlite3_column_type(stmt, 0) == SQLITE_FLOAT || sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)) {
      value = sqlite3_column_double(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

bool krnSQLiteDB_C::ProbeRead() {
  bool row = false;
  const bool ok = Prepare(u"SELECT count(*) FROM sqlite_master;") && Step(&row);
  Finalize();
  return ok;
}

bool krnSQLiteDB_C::Readable() {
  if (connState_ != kOpen) {
    return false;
  }
  if (stalled_) {
    return false;
  }
  if (ProbeRead()) {
    return true;
  }
  if (!InTransaction() && !stalled_) {
    // A store that cannot be read outside a transaction waits for its rollback.
    stalled_ = true;
    stallErrno_ = failureErrno_ != 0 ? failureErrno_ : EIO;
  }
  return false;
}

bool krnSQLiteDB_C::FinishRollback() {
  if (connState_ != kOpen) {
    return false;
  }
  if (!stalled_) {
    return Readable();
  }
  // The read plays the journal back again, into the room kept for it; on btrfs the blocks given up
  // can be written only once the file system has committed.
  if (reserveHeld_) {
    DropReserve();
  }
  SettleFileSystem(FolderOf(reservePath_));
  stalled_ = false;
  if (ProbeRead()) {
    stallErrno_ = 0;
    return true;
  }
  stalled_ = true;
  stallErrno_ = failureErrno_ != 0 ? failureErrno_ : stallErrno_;
  return false;
}

bool krnSQLiteDB_C::InTransaction() const { return db_ && connState_ == kOpen && sqlite3_get_autocommit(db_) == 0; }

int krnSQLiteDB_C::Changes() const { return db_ && connState_ == kOpen ? sqlite3_changes(db_) : 0; }

}  // namespace btd
