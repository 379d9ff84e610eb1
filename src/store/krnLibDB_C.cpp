#include "store/krnLibDB_C.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/VectorState.h"
#include "store/RecordLayout.h"
#include "store/krnDBUpgrader_C.h"
#include "store/krnLib_C.h"

namespace btd {

namespace {

// Keys of the statements held by the connection: the counters' UPDATE, then per slot its INSERT, its
// UPDATE and its multi-row INSERT.
constexpr uint32_t kHeldCounts = 0;
uint32_t HeldInsertKey(uint32_t slot) { return 1 + 3 * slot; }
uint32_t HeldUpdateKey(uint32_t slot) { return 2 + 3 * slot; }
uint32_t HeldBatchKey(uint32_t slot) { return 3 + 3 * slot; }
// Row updates that wait before they are written together.
constexpr size_t kMaxPendingUpdates = 4096;

// Appends ", <name> <type>" for every column.
struct CreateColumnsVisitor {
  std::u16string* sql;
  template <class T>
  void operator()(const char16_t* name, const char16_t* type, T&) {
    *sql += u", ";
    *sql += name;
    *sql += u' ';
    *sql += type;
  }
};

struct ColumnNamesVisitor {
  std::vector<const char16_t*> names;
  template <class T>
  void operator()(const char16_t* name, const char16_t*, T&) {
    names.push_back(name);
  }
};

// Binds the record's fields to consecutive parameters; a NULL text binds NULL.
struct BindVisitor {
  krnSQLiteDB_C* db;
  int index;
  bool ok = true;
  void operator()(const char16_t*, const char16_t*, int32_t& f) { ok = db->BindInt(index++, f) && ok; }
  void operator()(const char16_t*, const char16_t*, uint32_t& f) {
    ok = db->BindInt(index++, static_cast<int32_t>(f)) && ok;
  }
  void operator()(const char16_t*, const char16_t*, int16_t& f) { ok = db->BindInt(index++, f) && ok; }
  void operator()(const char16_t*, const char16_t*, uint16_t& f) { ok = db->BindInt(index++, f) && ok; }
  void operator()(const char16_t*, const char16_t*, uint8_t& f) { ok = db->BindInt(index++, f) && ok; }
  void operator()(const char16_t*, const char16_t*, double& f) { ok = db->BindDouble(index++, f) && ok; }
  void operator()(const char16_t*, const char16_t*, const char16_t*& f) {
    ok = (f ? db->BindText(index, f) : db->BindNull(index)) && ok;
    ++index;
  }
};

// Reads consecutive columns of the current row into the record's fields without writing anything.
struct ReadVisitor {
  krnSQLiteDB_C* db;
  krnLib_C* lib;
  int column;
  void operator()(const char16_t*, const char16_t*, int32_t& f) { f = db->ColumnInt(column++); }
  void operator()(const char16_t*, const char16_t*, uint32_t& f) { f = static_cast<uint32_t>(db->ColumnInt(column++)); }
  void operator()(const char16_t*, const char16_t*, int16_t& f) { f = static_cast<int16_t>(db->ColumnInt(column++)); }
  void operator()(const char16_t*, const char16_t*, uint16_t& f) { f = static_cast<uint16_t>(db->ColumnInt(column++)); }
  void operator()(const char16_t*, const char16_t*, uint8_t& f) { f = static_cast<uint8_t>(db->ColumnInt(column++)); }
  void operator()(const char16_t*, const char16_t*, double& f) { f = db->ColumnDouble(column++); }
  void operator()(const char16_t*, const char16_t*, const char16_t*& f) {
    const char16_t* text = db->ColumnText(column++);
    f = text ? lib->Intern(text) : nullptr;
  }
};

// "INSERT INTO <table> VALUES (?, ?, ...), ...;" with one parameter list per row.
std::u16string InsertStatement(uint8_t layoutKind, const char16_t* table, uint32_t rows) {
  ColumnNamesVisitor names;
  VisitLayoutColumns(layoutKind, names);
  std::u16string row = u"(?, ?";
  for (size_t i = 0; i < names.names.size(); ++i) {
    row += u", ?";
  }
  row += u')';
  std::u16string sql = u"INSERT INTO ";
  sql += table;
  sql += u" VALUES ";
  for (uint32_t i = 0; i < rows; ++i) {
    sql += i == 0 ? u"" : u", ";
    sql += row;
  }
  sql += u';';
  return sql;
}

// Prepares, steps and finalizes one statement; true when it prepared and stepped.
bool RunStatement(krnSQLiteDB_C* db, const std::u16string& sql) {
  if (!db->Prepare(sql)) {
    return false;
  }
  bool row = false;
  const bool ok = db->Step(&row);
  db->Finalize();
  return ok;
}

}  // namespace

std::u16string CreateTableStatement(uint8_t layoutKind, const char16_t* tableName) {
  std::u16string sql = u"CREATE TABLE ";
  sql += tableName;
  sql += u" (fID INT PRIMARY KEY, fZero INT";
  CreateColumnsVisitor v{&sql};
  if (!VisitLayoutColumns(layoutKind, v)) {
    return std::u16string();
  }
  sql += u");";
  return sql;
}

krnLibDB_C::~krnLibDB_C() { Close(); }

// ---- Slots

uint32_t krnLibDB_C::SearchTypeSlot(uint8_t typeId) const {
  if (typeId == 0) {
    return 0;
  }
  for (uint32_t i = 1; i < slots_.size(); ++i) {
    if (slots_[i].typeId == typeId) {
      return i;
    }
  }
  return 0;
}

uint8_t krnLibDB_C::GetLayoutKind(uint8_t typeId) const {
  const uint32_t i = TypeSlot(typeId);
  return i ? slots_[i].layoutKind : 0;
}

uint32_t krnLibDB_C::GetWriteCount(uint8_t typeId) const {
  const uint32_t i = TypeSlot(typeId);
  return i ? slots_[i].writes : 0;
}

const char16_t* krnLibDB_C::GetTableName(uint8_t typeId) const {
  const uint32_t i = TypeSlot(typeId);
  return i ? slots_[i].tableName : nullptr;
}

// ---- Transactions

bool krnLibDB_C::BeginOnce() {
  if (!db_) {
    return false;
  }
  if (inTransaction_ && !inFlight_) {
    CheckTransaction();
  }
  if (!inTransaction_) {
    Db()->Transaction(true);
    inTransaction_ = true;
  }
  return true;
}

bool krnLibDB_C::CommitOpen() {
  if (!db_ || !inTransaction_) {
    return false;
  }
  FlushPending();
  if (!Db()->Transaction(false)) {
    // The file refused the transaction (a full volume): counted, so that the commit reports it.
    NoteWriteFailure(db_->LastFailureErrno());
    if (db_->InTransaction()) {
      Db()->Rollback();
    }
  }
  inTransaction_ = false;
  return true;
}

// ---- Opening

bool krnLibDB_C::Open(krnLib_C* owner, const ObjTypeRow* typeTable, const char16_t* path) {
  Close();
  directIndex_ = true;
  inTransaction_ = false;
  owner_ = owner;
  journal_.SetRecordLayer(owner);
  typeCount_ = 0;
  slots_.clear();
  jobsBehind_ = 0;
  if (!owner || !typeTable) {
    return false;
  }
  bool isNew = false;
  if (path) {
    db_ = std::make_unique<krnSQLiteDB_C>();
    if (!Db()->Open(path, &isNew)) {
      db_.reset();
      return false;
    }
  }
  bool ok = BeginOnce();
  ok = ok && CheckTypeTable(typeTable) && CopyTypeTable(typeTable);
  ok = ok && (isNew ? CreateSchema() : OpenSchema());
  ok = ok && LoadAll(isNew);
  if (!ok && db_ && inTransaction_) {
    // Nothing of a failed open (half a schema, half an upgrade) may reach the file.
    Db()->Rollback();
    inTransaction_ = false;
  }
  if (ok) {
    SetCommandMarks();
  }
  return ok;
}

bool krnLibDB_C::CheckTypeTable(const ObjTypeRow* typeTable) {
  uint32_t p = 0;
  for (const ObjTypeRow* row = typeTable; row->typeId != 0; ++row) {
    ++p;
    if (p > 254 || !row->tableName) {
      return false;
    }
    if (row->typeId != p) {
      directIndex_ = false;
      if (row->layoutKind < 1 || row->layoutKind > 22) {
        return false;
      }
    }
  }
  typeCount_ = p;
  return true;
}

bool krnLibDB_C::CopyTypeTable(const ObjTypeRow* typeTable) {
  if (typeCount_ == 0 || !owner_) {
    return false;
  }
  slots_.clear();
  slots_.resize(typeCount_ + 1);
  slots_[0].layoutKind = static_cast<uint8_t>(kStoreVersion);
  for (uint32_t i = 1; i <= typeCount_; ++i) {
    const ObjTypeRow& row = typeTable[i - 1];
    Slot& s = slots_[i];
    s.typeId = row.typeId;
    s.layoutKind = row.layoutKind;
    s.recordSize = row.recordSize;
    s.tableName = owner_->Intern(row.tableName);
    s.table = std::make_unique<krnObjTable_C>();
    s.table->Set(owner_->GetSlot(), row.typeId, row.layoutKind, row.recordSize);
  }
  return true;
}

bool krnLibDB_C::CreateSchema() {
  if (typeCount_ == 0 || !owner_ || !db_) {
    return false;
  }
  BeginOnce();
  std::u16string sql = u"CREATE TABLE ";
  sql += kSummaryTable;
  sql += u" (fUserType INT, fDBType INT, fObjNo INT, fObjFreeNo INT, fTypeName VARCHAR(128));";
  if (!RunStatement(Db(), sql)) {
    owner_->SetErrorText((std::u16string(u"create table ") + kSummaryTable + u" failed.").c_str());
    return false;
  }
  const std::u16string insert = std::u16string(u"INSERT INTO ") + kSummaryTable + u" VALUES(?, ?, ?, ?, ?);";
  for (uint32_t i = 0; i <= typeCount_; ++i) {
    const Slot& s = slots_[i];
    bool ok = Db()->Prepare(insert);
    if (ok) {
      ok = Db()->BindInt(1, s.typeId) && Db()->BindInt(2, s.layoutKind) && Db()->BindInt(3, 0) && Db()->BindInt(4, 0);
      if (s.tableName) {
        ok = Db()->BindText(5, s.tableName) && ok;
      }
      bool row = false;
      ok = Db()->Step(&row) && ok;
      Db()->Finalize();
    }
    if (!ok) {
      owner_->SetErrorText(u"insert data to summary table failed.");
      return false;
    }
  }
  return CreateTypeTables();
}

bool krnLibDB_C::CreateTypeTables() {
  if (!db_) {
    return false;
  }
  BeginOnce();
  for (uint32_t i = 1; i <= typeCount_; ++i) {
    const std::u16string sql = CreateTableStatement(slots_[i].layoutKind, slots_[i].tableName);
    if (sql.empty() || !RunStatement(Db(), sql)) {
      return false;
    }
  }
  return true;
}

bool krnLibDB_C::OpenSchema() {
  if (typeCount_ == 0 || !owner_ || !db_) {
    return false;
  }
  BeginOnce();
  const std::u16string select = std::u16string(u"SELECT * FROM ") + kSummaryTable;
  if (!Db()->Prepare(select)) {
    return false;
  }
  bool row = false;
  if (!Db()->Step(&row) || !row || Db()->ColumnInt(1) != 0) {
    Db()->Finalize();
    return false;
  }
  int version = Db()->ColumnInt(2);
  if (version == 0) {
    version = kOldestStoreVersion;
  }
  if (version < kStoreVersion) {
    krnDBUpgrader_C upgrader;
    upgrader.SetDB(Db());
    if (!upgrader.Upgrade(version)) {
      Db()->Finalize();
      return false;
    }
    if (!Db()->Prepare(select) || !Db()->Step(&row) || !row) {
      Db()->Finalize();
      return false;
    }
  } else if (version > kStoreVersion) {
    Db()->Finalize();
    return false;
  }
  for (uint32_t i = 1; i <= typeCount_; ++i) {
    if (!Db()->Step(&row) || !row) {
      Db()->Finalize();
      return false;
    }
    Slot& s = slots_[i];
    const int userType = Db()->ColumnInt(1);
    const int layout = Db()->ColumnInt(2);
    const int32_t objNo = Db()->ColumnInt(3);
    const int32_t freeNo = Db()->ColumnInt(4);
    const char16_t* name = Db()->ColumnText(5);
    const char16_t* pooled = name ? owner_->Intern(name) : nullptr;
    if (userType != s.typeId || layout != s.layoutKind || pooled != s.tableName || objNo < 0 || freeNo < 0 ||
        freeNo > objNo) {
      Db()->Finalize();
      return false;
    }
    s.storedCount = static_cast<uint32_t>(objNo);
    s.storedFree = static_cast<uint32_t>(freeNo);
  }
  Db()->Finalize();
  return true;
}

bool krnLibDB_C::LoadAll(bool isNew) {
  if (isNew) {
    for (uint32_t i = 1; i <= typeCount_; ++i) {
      if (!slots_[i].table || !slots_[i].table->Init(0)) {
        return false;
      }
    }
    return true;
  }
  if (!db_) {
    return false;
  }
  for (uint32_t i = 1; i <= typeCount_; ++i) {
    Slot& s = slots_[i];
    if (!s.table || !s.table->Init(s.storedCount)) {
      return false;
    }
    // Rows are inserted for rising ids, so this is table order; the ORDER BY keeps it so even for a
    // row that had to be inserted late.
    const std::u16string sql = std::u16string(u"SELECT * FROM ") + s.tableName + u" ORDER BY fID ;";
    if (!Db()->Prepare(sql)) {
      return false;
    }
    bool ok = true;
    for (uint32_t k = 1; k <= s.storedCount && ok; ++k) {
      bool row = false;
      if (!Db()->Step(&row) || !row || Db()->ColumnInt(1) != static_cast<int32_t>(k)) {
        ok = false;
        break;
      }
      krnObj_C* rec = s.table->AddLoaded(static_cast<int32_t>(k), Db()->ColumnInt(2) != 0);
      ok = rec && ReadRow(s.layoutKind, rec);
    }
    if (ok) {
      // A row beyond the counted ones (a file whose counters were not written) would refuse the
      // INSERT of the id it holds.
      bool row = false;
      s.strayRows = !Db()->Step(&row) || row;
    }
    Db()->Finalize();
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool krnLibDB_C::ReadRow(uint8_t layoutKind, krnObj_C* rec) {
  BeginOnce();
  ReadVisitor v{Db(), owner_, 3};
  return VisitRecordColumns(layoutKind, rec, v);
}

// ---- Writing

namespace {

// Copies the record's fields into the job's cells, in the order its statement binds them.
struct CaptureVisitor {
  krnLibDB_C::WriteJob::Cell* out;
  std::u16string* texts;
  void Int(int32_t value) {
    out->i = value;
    out->kind = krnLibDB_C::WriteJob::kInt;
    ++out;
  }
  void operator()(const char16_t*, const char16_t*, int32_t& f) { Int(f); }
  void operator()(const char16_t*, const char16_t*, uint32_t& f) { Int(static_cast<int32_t>(f)); }
  void operator()(const char16_t*, const char16_t*, int16_t& f) { Int(f); }
  void operator()(const char16_t*, const char16_t*, uint16_t& f) { Int(f); }
  void operator()(const char16_t*, const char16_t*, uint8_t& f) { Int(f); }
  void operator()(const char16_t*, const char16_t*, double& f) {
    out->d = f;
    out->kind = krnLibDB_C::WriteJob::kDouble;
    ++out;
  }
  void operator()(const char16_t*, const char16_t*, const char16_t*& f) {
    if (f) {
      const std::u16string_view text(f);
      out->text.at = static_cast<uint32_t>(texts->size());
      out->text.length = static_cast<uint32_t>(text.size());
      out->kind = krnLibDB_C::WriteJob::kText;
      *texts += text;
    } else {
      out->kind = krnLibDB_C::WriteJob::kNull;
    }
    ++out;
  }
};

}  // namespace

void krnLibDB_C::WriteJob::Clear() {
  rows.clear();
  used = 0;
  texts.clear();
  failed = 0;
  error = 0;
  lost = false;
}

bool krnLibDB_C::EnsureStatements(uint32_t slot, bool insert) {
  Slot& s = slots_[slot];
  if (!IsKnownLayout(s.layoutKind)) {
    return false;
  }
  if (s.cellCount == 0) {
    ColumnNamesVisitor names;
    VisitLayoutColumns(s.layoutKind, names);
    s.cellCount = static_cast<uint32_t>(names.names.size()) + 2;
  }
  if (insert) {
    if (s.insertSql.empty()) {
      s.insertSql = InsertStatement(s.layoutKind, s.tableName, 1);
    }
    if (batchRows_ > 1 && s.batchSql.empty()) {
      s.batchRows = batchRows_;
      s.batchSql = InsertStatement(s.layoutKind, s.tableName, batchRows_);
    }
    return true;
  }
  if (s.updateSql.empty()) {
    ColumnNamesVisitor names;
    VisitLayoutColumns(s.layoutKind, names);
    s.updateSql = u"UPDATE ";
    s.updateSql += s.tableName;
    s.updateSql += u" SET fZero=?";
    for (const char16_t* n : names.names) {
      s.updateSql += u", ";
      s.updateSql += n;
      s.updateSql += u"=?";
    }
    s.updateSql += u" WHERE fID=? ;";
  }
  return true;
}

bool krnLibDB_C::Capture(WriteJob& job, krnObj_C* rec, bool insert) {
  const uint32_t slot = TypeSlot(rec->GetType());
  if (slot == 0 || !EnsureStatements(slot, insert)) {
    return false;
  }
  Slot& s = slots_[slot];
  // The cells keep their size from job to job; only the used ones count.
  if (job.cells.size() < job.used + s.cellCount) {
    job.cells.resize(std::max<size_t>(job.cells.size() * 2, job.used + s.cellCount + 1024));
  }
  job.rows.push_back(WriteJob::Row{rec, slot, static_cast<uint32_t>(job.used), insert, false});
  CaptureVisitor v{job.cells.data() + job.used, &job.texts};
  if (insert) {
    v.Int(rec->GetId());
    v.Int(rec->deleted_);
    VisitRecordColumns(s.layoutKind, rec, v);
    // Taken as written: a row that then fails is set back when its job is applied.
    rec->rowStored_ = 1;
    ++s.writes;
  } else {
    v.Int(rec->deleted_);
    VisitRecordColumns(s.layoutKind, rec, v);
    v.Int(rec->GetId());
  }
  job.used = static_cast<size_t>(v.out - job.cells.data());
  return true;
}

std::vector<krnLibDB_C::WriteJob::Cell>* krnLibDB_C::BoundOf(uint32_t key, bool fresh, size_t params) {
  if (key >= bound_.size()) {
    bound_.resize(key + 1);
  }
  std::vector<WriteJob::Cell>& bound = bound_[key];
  if (fresh || bound.size() != params) {
    WriteJob::Cell unknown{};
    unknown.kind = WriteJob::kUnknown;
    bound.assign(params, unknown);
  }
  return &bound;
}

bool krnLibDB_C::BindRow(const WriteJob& job, size_t row, int* index, std::vector<WriteJob::Cell>* bound) {
  const size_t end = row + 1 < job.rows.size() ? job.rows[row + 1].firstCell : job.used;
  krnSQLiteDB_C* db = db_.get();
  bool ok = true;
  for (size_t i = job.rows[row].firstCell; i < end; ++i) {
    const WriteJob::Cell& c = job.cells[i];
    const int at = (*index)++;
    WriteJob::Cell& last = (*bound)[static_cast<size_t>(at - 1)];
    // Numbers and NULLs are copied by SQLite when bound: one the parameter holds already stays.
    // A text is bound by its place in this job's text, so it is bound every time.
    if (c.kind == last.kind && (c.kind == WriteJob::kNull || (c.kind == WriteJob::kInt && c.i == last.i) ||
                                (c.kind == WriteJob::kDouble && std::memcmp(&c.d, &last.d, sizeof c.d) == 0))) {
      continue;
    }
    bool done = false;
    switch (c.kind) {
      case WriteJob::kInt:
        done = db->BindInt(at, c.i);
        break;
      case WriteJob::kDouble:
        done = db->BindDouble(at, c.d);
        break;
      case WriteJob::kText:
        done = db->BindText(at, job.texts.data() + c.text.at, static_cast<int>(c.text.length));
        break;
      default:
        done = db->BindNull(at);
        break;
    }
    last = c;
    if (!done || c.kind == WriteJob::kText) {
      last.kind = WriteJob::kUnknown;
    }
    ok = done && ok;
  }
  return ok;
}

bool krnLibDB_C::RunRow(const WriteJob& job, size_t row) {
  if (job.lost) {
    return false;
  }
  const WriteJob::Row& r = job.rows[row];
  const Slot& s = slots_[r.slot];
  krnSQLiteDB_C* db = db_.get();
  const uint32_t key = r.insert ? HeldInsertKey(r.slot) : HeldUpdateKey(r.slot);
  bool fresh = false;
  if (!db->PrepareHeld(key, r.insert ? s.insertSql.c_str() : s.updateSql.c_str(), &fresh)) {
    return false;
  }
  int index = 1;
  bool ok = BindRow(job, row, &index, BoundOf(key, fresh, s.cellCount));
  bool stepped = false;
  ok = db->Step(&stepped) && ok;
  db->Finalize();
  if (!ok && !db->InTransaction()) {
    job.lost = true;
  }
  // An UPDATE that changes no row (its row is not there) is a failed write.
  return ok && (r.insert || db->Changes() == 1);
}

bool krnLibDB_C::RunBatch(const WriteJob& job, const uint32_t* rows, uint32_t count) {
  if (job.lost) {
    return false;
  }
  const uint32_t slot = job.rows[rows[0]].slot;
  const Slot& s = slots_[slot];
  krnSQLiteDB_C* db = db_.get();
  bool fresh = false;
  if (count != s.batchRows || !db->PrepareHeld(HeldBatchKey(slot), s.batchSql.c_str(), &fresh)) {
    return false;
  }
  std::vector<WriteJob::Cell>* bound = BoundOf(HeldBatchKey(slot), fresh, size_t{s.cellCount} * count);
  int index = 1;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    ok = BindRow(job, rows[i], &index, bound) && ok;
  }
  bool stepped = false;
  ok = db->Step(&stepped) && ok;
  db->Finalize();
  if (!ok && !db->InTransaction()) {
    job.lost = true;
  }
  return ok;
}

void krnLibDB_C::RunJob(WriteJob& job) {
  // Every job runs inside the store's transaction: without it (SQLite gave it up) its rows would
  // each be committed on their own, so none is run.
  job.lost = !db_->InTransaction();
  // The INSERTs of each type are grouped in their order; the rows are independent of each other
  // and of the UPDATEs (which change rows that exist), so those are written as they come.
  std::vector<std::vector<uint32_t>>& groups = job.groups;
  groups.resize(slots_.size());
  for (uint32_t i = 0; i < job.rows.size(); ++i) {
    WriteJob::Row& r = job.rows[i];
    if (!r.insert || job.batchRows <= 1) {
      r.failed = !RunRow(job, i);
      job.failed += r.failed ? 1 : 0;
      continue;
    }
    std::vector<uint32_t>& group = groups[r.slot];
    group.push_back(i);
    if (group.size() >= slots_[r.slot].batchRows) {
      RunGroup(job, group);
    }
  }
  for (std::vector<uint32_t>& group : groups) {
    for (uint32_t i : group) {
      job.rows[i].failed = !RunRow(job, i);
      job.failed += job.rows[i].failed ? 1 : 0;
    }
    group.clear();
  }
  if (job.failed != 0) {
    job.error = db_->LastFailureErrno();
  }
}

void krnLibDB_C::RunGroup(WriteJob& job, std::vector<uint32_t>& group) {
  if (!RunBatch(job, group.data(), static_cast<uint32_t>(group.size()))) {
    // The failed statement changed nothing: row by row, exactly the rows that cannot be written fail.
    for (uint32_t i : group) {
      job.rows[i].failed = !RunRow(job, i);
      job.failed += job.rows[i].failed ? 1 : 0;
    }
  }
  group.clear();
}

void krnLibDB_C::NoteWriteFailure(int error) {
  ++writeFailures_;
  if (error != 0) {
    writeError_ = error;
  }
  if (inTransaction_ && db_ && !db_->InTransaction()) {
    // SQLite gave the transaction up (a full volume while it spilled its cache): what it held is
    // not in the file, and the next write begins another.
    ++writeFailures_;
    inTransaction_ = false;
  }
}

bool krnLibDB_C::CheckTransaction() {
  if (!db_ || !inTransaction_ || inFlight_ || db_->InTransaction()) {
    return true;
  }
  // What the transaction held is not in the file; the next write begins another.
  ++writeFailures_;
  if (db_->LastFailureErrno() != 0) {
    writeError_ = db_->LastFailureErrno();
  }
  inTransaction_ = false;
  return false;
}

bool krnLibDB_C::Apply(WriteJob& job) {
  if (job.failed != 0) {
    NoteWriteFailure(job.error);
    for (const WriteJob::Row& r : job.rows) {
      if (r.failed && r.insert) {
        r.rec->rowStored_ = 0;
        --slots_[r.slot].writes;
      }
    }
  }
  const bool ok = job.failed == 0;
  job.Clear();
  return ok;
}

bool krnLibDB_C::WriteNow(krnObj_C* rec, bool insert) {
  WriteJob& job = direct_;
  job.Clear();
  job.batchRows = 1;
  if (!db_ || !Capture(job, rec, insert)) {
    job.Clear();
    return false;
  }
  Drain();
  BeginOnce();
  RunJob(job);
  return Apply(job);
}

// ---- The writer thread

void krnLibDB_C::WriterLoop() {
  ClearUpperVectorState();  // a new thread starts with its creator's registers
  std::unique_lock<std::mutex> lock(writerMutex_);
  for (;;) {
    writerWake_.wait(lock, [this] { return writerJob_ != nullptr || writerQuit_; });
    if (!writerJob_) {
      return;
    }
    WriteJob* job = writerJob_;
    lock.unlock();
    RunJob(*job);
    lock.lock();
    writerJob_ = nullptr;
    writerWake_.notify_all();
  }
}

void krnLibDB_C::Drain() {
  if (!inFlight_) {
    return;
  }
  {
    std::unique_lock<std::mutex> lock(writerMutex_);
    writerWake_.wait(lock, [this] { return writerJob_ == nullptr; });
  }
  WriteJob* job = inFlight_;
  inFlight_ = nullptr;
  if (!Apply(*job)) {
    // The calls that queued these rows have returned: FlushPending reports it.
    deferredFailure_ = true;
    if (owner_) {
      owner_->SetErrorText(u"update row data failed.");
    }
  }
}

void krnLibDB_C::StopWriter() {
  Drain();
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(writerMutex_);
      writerQuit_ = true;
    }
    writerWake_.notify_all();
    writer_.join();
  }
  writerQuit_ = false;
}

krnSQLiteDB_C* krnLibDB_C::Db() {
  Drain();
  return db_.get();
}

bool krnLibDB_C::CanWriteBehind() const {
  if (!writeBehind_) {
    return false;
  }
  for (const krnObj_C* rec : pendingUpdates_) {
    // An INSERT into a table with rows above its counted ones may fail on its id: its failure is
    // kept with the flush that wrote it.
    if (rec->writePending_ == 2 && slots_[TypeSlot(rec->GetType())].strayRows) {
      return false;
    }
  }
  return true;
}

bool krnLibDB_C::FlushBehind() {
  if (!CanWriteBehind()) {
    return FlushUpdates();
  }
  // The rows are taken while the writer may still run the previous job, which is then waited for.
  WriteJob& job = inFlight_ == &jobs_[0] ? jobs_[1] : jobs_[0];
  job.Clear();
  job.batchRows = batchRows_;
  bool captured = true;
  for (krnObj_C* rec : pendingUpdates_) {
    const bool insert = rec->writePending_ == 2;
    rec->writePending_ = 0;
    captured = Capture(job, rec, insert) && captured;
  }
  pendingUpdates_.clear();
  Drain();
  BeginOnce();
  if (!writer_.joinable()) {
    try {
      writer_ = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error&) {
      // No thread to be had: the rows are written now.
      RunJob(job);
      return Apply(job) && captured;
    }
  }
  inFlight_ = &job;
  ++jobsBehind_;
  {
    std::lock_guard<std::mutex> lock(writerMutex_);
    writerJob_ = &job;
  }
  writerWake_.notify_all();
  if (!captured && owner_) {
    owner_->SetErrorText(u"update row data failed.");
  }
  return captured;
}

bool krnLibDB_C::UpdateObject(krnObj_C* rec) {
  if (!rec || !db_) {
    return false;
  }
  if (Slot* s = SlotOf(rec->GetType())) {
    ++s->writes;
  }
  // A record that was there at the last mark: an undone command reads it again from its row.
  journal_.NoteTouched(rec, TypeSlot(rec->GetType()));
  if (rec->writePending_) {
    return true;  // its waiting write takes the record as it is then
  }
  const uint8_t kind = GetLayoutKind(rec->GetType());
  if (rec->rowStored_ && IsKnownLayout(kind) && SlotOf(rec->GetType())) {
    // The row exists, so the UPDATE will change exactly it: it waits, and takes the record's fields
    // as they are when it is written.
    BeginOnce();
    if (!rec->writePending_) {
      rec->writePending_ = 1;
      pendingUpdates_.push_back(rec);
    }
    return pendingUpdates_.size() < kMaxPendingUpdates || FlushBehind();
  }
  return WriteNow(rec, false);
}

bool krnLibDB_C::FlushUpdates(uint32_t onlySlot) {
  Drain();
  // The writer is idle now: its job's room, grown by the flushes behind, serves without fresh memory.
  WriteJob& job = jobs_[0];
  job.Clear();
  job.batchRows = batchRows_;
  bool ok = true;
  size_t kept = 0;
  for (krnObj_C* rec : pendingUpdates_) {
    const bool insert = rec->writePending_ == 2;
    if (onlySlot != 0 && (!insert || TypeSlot(rec->GetType()) != onlySlot)) {
      pendingUpdates_[kept++] = rec;
      continue;
    }
    rec->writePending_ = 0;
    ok = Capture(job, rec, insert) && ok;
  }
  pendingUpdates_.resize(kept);
  if (!job.rows.empty()) {
    BeginOnce();
    RunJob(job);
  }
  ok = Apply(job) && ok;
  if (!ok && owner_) {
    owner_->SetErrorText(u"update row data failed.");
  }
  return ok;
}

bool krnLibDB_C::FlushCounts() {
  bool ok = true;
  bool begun = false;
  for (uint32_t i = 1; i <= typeCount_ && i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.countsDirty) {
      continue;
    }
    if (!begun) {
      // Inside the transaction, never committed on their own.
      BeginOnce();
      begun = true;
    }
    s.countsDirty = false;
    const uint32_t highest = s.table ? s.table->GetHighestId() : 0;
    const uint32_t freeCount = s.table ? s.table->GetFreeCount() : 0;
    if (!WriteCounts(s.typeId, highest, freeCount)) {
      NoteWriteFailure(db_->LastFailureErrno());
      if (owner_) {
        owner_->SetErrorText(
            (std::u16string(u"update row data(") + (s.tableName ? s.tableName : u"") + u") to summary table failed.")
                .c_str());
      }
      ok = false;
    }
  }
  return ok;
}

bool krnLibDB_C::FlushPending() {
  if (!db_) {
    return false;
  }
  Drain();
  const bool kept = CheckTransaction();
  const bool updated = pendingUpdates_.empty() || FlushUpdates();
  const bool behind = !deferredFailure_;
  deferredFailure_ = false;
  const bool counted = FlushCounts();
  return CheckTransaction() && kept && counted && updated && behind;
}

// ---- Commands

void krnLibDB_C::SetCommandMarks() {
  std::vector<CreationMark> marks(slots_.size());
  for (size_t i = 1; i < slots_.size(); ++i) {
    if (krnObjTable_C* table = slots_[i].table.get()) {
      // The ids given out again from now on are the command's.
      table->ForgetReused();
      marks[i].highest = table->GetHighestId();
    }
  }
  journal_.Begin(std::move(marks));
}

namespace {

struct ResetColumnsVisitor {
  template <class T>
  void operator()(const char16_t*, const char16_t*, T& f) {
    f = T();
  }
};

}  // namespace

krnLibDB_C::CreationMark krnLibDB_C::MarkNow(uint8_t typeId) const {
  const krnObjTable_C* table = GetObjTable(typeId);
  return table ? CreationMark{table->GetHighestId(), table->ReusedIds().size()} : CreationMark{};
}

krnLibDB_C::CreationMark krnLibDB_C::CommandMark(uint8_t typeId) const {
  const uint32_t slot = TypeSlot(typeId);
  return journal_.HasMark(slot) ? journal_.Mark(slot) : MarkNow(typeId);
}

std::vector<krnObj_C*> krnLibDB_C::MadeSince(uint8_t typeId, const CreationMark& mark) const {
  std::vector<krnObj_C*> made;
  const krnObjTable_C* table = GetObjTable(typeId);
  if (!table) {
    return made;
  }
  auto take = [&](int32_t id) {
    krnObj_C* rec = table->Get(id);
    if (rec && !rec->IsDeleted() && std::find(made.begin(), made.end(), rec) == made.end()) {
      made.push_back(rec);
    }
  };
  const std::vector<int32_t>& reused = table->ReusedIds();
  for (size_t i = std::min(mark.reused, reused.size()); i < reused.size(); ++i) {
    take(reused[i]);
  }
  for (uint32_t id = mark.highest + 1; id <= table->GetHighestId(); ++id) {
    take(static_cast<int32_t>(id));
  }
  return made;
}

void krnLibDB_C::SetDeletedMark(krnObj_C* rec, bool deleted) {
  krnObjTable_C* table = GetObjTable(rec->GetType());
  if (!table) {
    return;
  }
  if (deleted && !rec->onFreeChain_) {
    table->FreeId(rec);
  } else if (!deleted && rec->onFreeChain_) {
    table->Revive(rec);
  }
  rec->deleted_ = deleted ? 1 : 0;
}

void krnLibDB_C::ForgetRecord(krnObj_C* rec, uint8_t layoutKind) {
  ResetColumnsVisitor reset;
  VisitRecordColumns(layoutKind, rec, reset);
  rec->userFlags_ = 0;
  SetDeletedMark(rec, true);
}

bool krnLibDB_C::BeginCommand() {
  if (!db_) {
    return false;
  }
  // A rollback left to finish is tried once a command, not at each statement: while it cannot
  // finish, nothing runs on the store. The undo of a command refused here does not try it again.
  rollbackTried_ = false;
  if (!FinishRollbackOnce()) {
    return false;
  }
  // An undo that did not come out whole is done first: until it does, the file is not where memory
  // is, and nothing may be built on it.
  if (journal_.UndoPending() && !UndoToMark(nullptr)) {
    return false;
  }
  const uint32_t failures = writeFailures_;
  FlushPending();
  // A transaction with a refused row is not committed: the undo takes it back whole.
  if (writeFailures_ == failures && inTransaction_) {
    CommitOpen();
  }
  if (writeFailures_ != failures) {
    return false;
  }
  SetCommandMarks();
  return true;
}

bool krnLibDB_C::FinishRollbackOnce() {
  krnSQLiteDB_C* db = Db();
  if (!db || !db->Stalled()) {
    return true;
  }
  if (rollbackTried_) {
    return false;
  }
  rollbackTried_ = true;
  return db->FinishRollback();
}

bool krnLibDB_C::ReloadRow(krnObj_C* rec) {
  const uint32_t slot = TypeSlot(rec->GetType());
  if (slot == 0 || !slots_[slot].table) {
    return false;
  }
  Slot& s = slots_[slot];
  BeginOnce();
  if (!Db()->Prepare(std::u16string(u"SELECT * FROM ") + s.tableName + u" WHERE fID=? ;")) {
    return false;
  }
  bool row = false;
  bool ok = Db()->BindInt(1, rec->GetId()) && Db()->Step(&row) && row;
  if (ok) {
    const bool deleted = Db()->ColumnInt(2) != 0;
    ok = ReadRow(s.layoutKind, rec);
    SetDeletedMark(rec, deleted);
    rec->rowStored_ = 1;
  }
  Db()->Finalize();
  return ok;
}

bool krnLibDB_C::UndoCommand(std::vector<krnObj_C*>* unrestored) {
  const bool whole = UndoToMark(unrestored);
  rollbackTried_ = false;  // the command ends here
  return whole;
}

bool krnLibDB_C::UndoToMark(std::vector<krnObj_C*>* unrestored) {
  if (!db_) {
    return false;
  }
  Drain();
  for (krnObj_C* rec : pendingUpdates_) {
    rec->writePending_ = 0;
  }
  pendingUpdates_.clear();
  deferredFailure_ = false;
  if (db_->InTransaction()) {
    Db()->Rollback();
  }
  inTransaction_ = false;
  // Nothing is read back from a file whose rollback could not finish; that rollback is tried again
  // once here, with the room kept for it given up.
  const bool ok = !db_->InTransaction() && (Db()->Readable() || (FinishRollbackOnce() && Db()->Readable()));
  for (uint32_t i = 1; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.table) {
      continue;
    }
    s.countsDirty = true;
    ++s.writes;  // caches of derived facts start again
    // Whatever the command made goes, of every kind: its rows went with the rolled-back
    // transaction, and no record of it may outlive that in memory. An id it gave out again is a
    // record of before, which is read back below.
    const uint32_t mark = journal_.Mark(i).highest;
    for (uint32_t id = mark + 1; id <= s.table->GetHighestId(); ++id) {
      krnObj_C* rec = s.table->Get(static_cast<int32_t>(id));
      if (rec && !rec->onFreeChain_) {
        ForgetRecord(rec, s.layoutKind);
      }
    }
    s.table->DropFreedAbove(mark);
  }
  const std::vector<krnObj_C*> touched = journal_.TakeTouched();
  std::vector<krnObj_C*> failed;
  for (krnObj_C* rec : touched) {
    // The file is the answer where it can be read; else the values the record had before the
    // command changed it, which are what the file holds once its rollback is done.
    bool deleted = false;
    if (ok && ReloadRow(rec)) {
      continue;
    }
    if (journal_.RestoreBefore(rec, GetLayoutKind(rec->GetType()), &deleted)) {
      SetDeletedMark(rec, deleted);
    } else {
      failed.push_back(rec);
    }
  }
  journal_.Undone(touched);
  const uint32_t failures = writeFailures_;
  if (ok) {
    // A record that neither its row nor its values of before bring back (changed where nobody said
    // so beforehand, without a row) is written as it is, so that the file at least agrees with it.
    for (krnObj_C* rec : failed) {
      WriteNow(rec, false);
    }
    FlushCounts();
    CheckTransaction();
    if (inTransaction_) {
      CommitOpen();
    }
  }
  if (!ok || writeFailures_ != failures) {
    if (unrestored) {
      unrestored->insert(unrestored->end(), failed.begin(), failed.end());
    }
    // The file has not come back to the mark yet (a rollback it could not finish): the marks and
    // the records to read again stay, and the next command first undoes once more.
    journal_.KeepTouched(touched);
    journal_.SetUndoPending(true);
    return false;
  }
  // Memory and the file agree again: tracks named as not kept whole are whole.
  journal_.SetUndoPending(false);
  journal_.UnrestoredLines().clear();
  SetCommandMarks();
  return true;
}

bool krnLibDB_C::InsertObjectLater(krnObj_C* rec) {
  if (!rec || !db_ || rec->rowStored_ || rec->writePending_) {
    return InsertObject(rec);
  }
  const Slot* s = SlotOf(rec->GetType());
  if (!s || rec->GetId() <= static_cast<int32_t>(s->storedCount) || !IsKnownLayout(s->layoutKind)) {
    return false;
  }
  BeginOnce();
  rec->writePending_ = 2;
  pendingUpdates_.push_back(rec);
  return pendingUpdates_.size() < kMaxPendingUpdates || FlushBehind();
}

bool krnLibDB_C::InsertObjectQueued(krnObj_C* rec) {
  if (!rec || !db_) {
    return false;
  }
  Slot* s = SlotOf(rec->GetType());
  if (!s || s->strayRows || rec->rowStored_ || rec->writePending_) {
    return InsertObject(rec);
  }
  s->queuesInOrder = true;
  return InsertObjectLater(rec);
}

bool krnLibDB_C::InsertObject(krnObj_C* rec) {
  if (!rec || !db_) {
    return false;
  }
  const Slot* s = SlotOf(rec->GetType());
  if (!s || rec->GetId() <= static_cast<int32_t>(s->storedCount)) {
    return false;
  }
  if (inFlight_ && !s->strayRows && !rec->rowStored_ && !rec->writePending_) {
    // While the writer works, the INSERT of a fresh id (which only the file itself could refuse)
    // waits behind it with the others instead of waiting for it.
    return InsertObjectLater(rec);
  }
  if (s->queuesInOrder && !pendingUpdates_.empty()) {
    // The type's rows reach its table in the order they were made.
    FlushUpdates(TypeSlot(rec->GetType()));
  }
  return WriteNow(rec, true);
}

// ---- Counters

bool krnLibDB_C::WriteCounts(uint8_t typeId, uint32_t highest, uint32_t freeCount) {
  // A literal, not a static string: the counters are still written when the project closes during the
  // program's exit, after function-local statics may already be gone.
  static constexpr const char16_t* kSql = u"UPDATE HV_KRNLib SET fObjNo=?, fObjFreeNo=? WHERE fUserType=? ;";
  static_assert(std::u16string_view(kSql).substr(7, 9) == std::u16string_view(kSummaryTable));
  if (!Db()->PrepareHeld(kHeldCounts, kSql)) {
    return false;
  }
  bool ok = Db()->BindInt(1, static_cast<int32_t>(highest)) && Db()->BindInt(2, static_cast<int32_t>(freeCount)) &&
            Db()->BindInt(3, typeId);
  bool row = false;
  ok = Db()->Step(&row) && ok;
  Db()->Finalize();
  return ok;
}

bool krnLibDB_C::UpdateTypeCounts(uint8_t typeId) {
  if (typeCount_ == 0 || !owner_ || !db_) {
    return false;
  }
  BeginOnce();
  Slot* s = SlotOf(typeId);
  if (!s) {
    return false;
  }
  s->countsDirty = true;
  return true;
}

bool krnLibDB_C::SaveCounts() {
  if (!db_) {
    return false;
  }
  for (uint32_t i = 0; i <= typeCount_ && i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    const uint32_t highest = s.table ? s.table->GetHighestId() : 0;
    const uint32_t freeCount = s.table ? s.table->GetFreeCount() : 0;
    if (!WriteCounts(s.typeId, highest, freeCount)) {
      return false;
    }
  }
  return true;
}

bool krnLibDB_C::Commit() {
  if (!db_) {
    return false;
  }
  rollbackTried_ = false;
  if (!FinishRollbackOnce() || (journal_.UndoPending() && !UndoToMark(nullptr))) {
    if (owner_) {
      owner_->SetErrorText(u"update data to summary table failed.");
    }
    return false;
  }
  const uint32_t failures = writeFailures_;
  FlushPending();
  CommitOpen();
  Db()->SetSynchronous(true);
  const bool ok = SaveCounts() && writeFailures_ == failures;
  Db()->SetSynchronous(false);
  if (!ok && owner_) {
    owner_->SetErrorText(u"update data to summary table failed.");
  }
  return ok;
}

void krnLibDB_C::Close() {
  // What an undo left to be done goes first: the file is to be left as memory holds it.
  if (db_ && (journal_.UndoPending() || Db()->Stalled())) {
    rollbackTried_ = false;
    if (FinishRollbackOnce() && journal_.UndoPending()) {
      UndoToMark(nullptr);
    }
  }
  // The waiting writes read their records, which the tables below free.
  if (db_ && inTransaction_) {
    FlushPending();
  }
  pendingUpdates_.clear();
  StopWriter();
  for (Slot& s : slots_) {
    if (s.table) {
      s.table->Release();
    }
  }
  if (db_) {
    CommitOpen();
    Db()->Close();
    db_.reset();
  }
  bound_.clear();
  journal_.Clear();
  rollbackTried_ = false;
  inTransaction_ = false;
  directIndex_ = false;
  typeCount_ = 0;
  slots_.clear();
}

}  // namespace btd
