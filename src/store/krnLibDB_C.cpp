#include "store/krnLibDB_C.h"

#include <string_view>
#include <vector>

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

krnLibDB_C::Slot* krnLibDB_C::SlotOf(uint8_t typeId) {
  const uint32_t i = TypeSlot(typeId);
  return i ? &slots_[i] : nullptr;
}

uint8_t krnLibDB_C::GetLayoutKind(uint8_t typeId) const {
  const uint32_t i = TypeSlot(typeId);
  return i ? slots_[i].layoutKind : 0;
}

krnObjTable_C* krnLibDB_C::GetObjTable(uint8_t typeId) const {
  const uint32_t i = TypeSlot(typeId);
  return i ? slots_[i].table.get() : nullptr;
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
  if (!inTransaction_) {
    db_->Transaction(true);
    inTransaction_ = true;
  }
  return true;
}

bool krnLibDB_C::CommitOpen() {
  if (!db_ || !inTransaction_) {
    return false;
  }
  FlushPending();
  db_->Transaction(false);
  inTransaction_ = false;
  return true;
}

// ---- Opening

bool krnLibDB_C::Open(krnLib_C* owner, const ObjTypeRow* typeTable, const char16_t* path) {
  Close();
  directIndex_ = true;
  inTransaction_ = false;
  owner_ = owner;
  typeCount_ = 0;
  slots_.clear();
  if (!owner || !typeTable) {
    return false;
  }
  bool isNew = false;
  if (path) {
    db_ = std::make_unique<krnSQLiteDB_C>();
    if (!db_->Open(path, &isNew)) {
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
    db_->Rollback();
    inTransaction_ = false;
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
  if (!RunStatement(db_.get(), sql)) {
    owner_->SetErrorText((std::u16string(u"create table ") + kSummaryTable + u" failed.").c_str());
    return false;
  }
  const std::u16string insert = std::u16string(u"INSERT INTO ") + kSummaryTable + u" VALUES(?, ?, ?, ?, ?);";
  for (uint32_t i = 0; i <= typeCount_; ++i) {
    const Slot& s = slots_[i];
    bool ok = db_->Prepare(insert);
    if (ok) {
      ok = db_->BindInt(1, s.typeId) && db_->BindInt(2, s.layoutKind) && db_->BindInt(3, 0) && db_->BindInt(4, 0);
      if (s.tableName) {
        ok = db_->BindText(5, s.tableName) && ok;
      }
      bool row = false;
      ok = db_->Step(&row) && ok;
      db_->Finalize();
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
    if (sql.empty() || !RunStatement(db_.get(), sql)) {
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
  if (!db_->Prepare(select)) {
    return false;
  }
  bool row = false;
  if (!db_->Step(&row) || !row || db_->ColumnInt(1) != 0) {
    db_->Finalize();
    return false;
  }
  int version = db_->ColumnInt(2);
  if (version == 0) {
    version = kOldestStoreVersion;
  }
  if (version < kStoreVersion) {
    krnDBUpgrader_C upgrader;
    upgrader.SetDB(db_.get());
    if (!upgrader.Upgrade(version)) {
      db_->Finalize();
      return false;
    }
    if (!db_->Prepare(select) || !db_->Step(&row) || !row) {
      db_->Finalize();
      return false;
    }
  } else if (version > kStoreVersion) {
    db_->Finalize();
    return false;
  }
  for (uint32_t i = 1; i <= typeCount_; ++i) {
    if (!db_->Step(&row) || !row) {
      db_->Finalize();
      return false;
    }
    Slot& s = slots_[i];
    const int userType = db_->ColumnInt(1);
    const int layout = db_->ColumnInt(2);
    const int32_t objNo = db_->ColumnInt(3);
    const int32_t freeNo = db_->ColumnInt(4);
    const char16_t* name = db_->ColumnText(5);
    const char16_t* pooled = name ? owner_->Intern(name) : nullptr;
    if (userType != s.typeId || layout != s.layoutKind || pooled != s.tableName || objNo < 0 || freeNo < 0 ||
        freeNo > objNo) {
      db_->Finalize();
      return false;
    }
    s.storedCount = static_cast<uint32_t>(objNo);
    s.storedFree = static_cast<uint32_t>(freeNo);
  }
  db_->Finalize();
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
    if (!db_->Prepare(sql)) {
      return false;
    }
    bool ok = true;
    for (uint32_t k = 1; k <= s.storedCount && ok; ++k) {
      bool row = false;
      if (!db_->Step(&row) || !row || db_->ColumnInt(1) != static_cast<int32_t>(k)) {
        ok = false;
        break;
      }
      krnObj_C* rec = s.table->AddLoaded(static_cast<int32_t>(k), db_->ColumnInt(2) != 0);
      ok = rec && ReadRow(s.layoutKind, rec);
    }
    if (ok) {
      // A row beyond the counted ones (a file whose counters were not written) would refuse the
      // INSERT of the id it holds.
      bool row = false;
      s.strayRows = !db_->Step(&row) || row;
    }
    db_->Finalize();
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool krnLibDB_C::ReadRow(uint8_t layoutKind, krnObj_C* rec) {
  BeginOnce();
  ReadVisitor v{db_.get(), owner_, 3};
  return VisitRecordColumns(layoutKind, rec, v);
}

// ---- Writing

bool krnLibDB_C::UpdateRow(uint8_t layoutKind, krnObj_C* rec) {
  Slot* s = SlotOf(rec->GetType());
  if (!s || !db_ || !IsKnownLayout(layoutKind)) {
    return false;
  }
  BeginOnce();
  if (s->updateSql.empty()) {
    ColumnNamesVisitor names;
    VisitLayoutColumns(layoutKind, names);
    s->updateSql = u"UPDATE ";
    s->updateSql += s->tableName;
    s->updateSql += u" SET fZero=?";
    for (const char16_t* n : names.names) {
      s->updateSql += u", ";
      s->updateSql += n;
      s->updateSql += u"=?";
    }
    s->updateSql += u" WHERE fID=? ;";
  }
  if (!db_->PrepareHeld(HeldUpdateKey(TypeSlot(rec->GetType())), s->updateSql.c_str())) {
    return false;
  }
  BindVisitor v{db_.get(), 2};
  bool ok = db_->BindInt(1, rec->deleted_);
  VisitRecordColumns(layoutKind, rec, v);
  ok = ok && v.ok && db_->BindInt(v.index, rec->GetId());
  bool row = false;
  ok = db_->Step(&row) && ok;
  db_->Finalize();
  return ok;
}

bool krnLibDB_C::InsertRow(uint8_t layoutKind, krnObj_C* rec) {
  Slot* s = SlotOf(rec->GetType());
  if (!s || !db_ || !IsKnownLayout(layoutKind)) {
    return false;
  }
  BeginOnce();
  if (s->insertSql.empty()) {
    s->insertSql = InsertStatement(layoutKind, s->tableName, 1);
  }
  if (!db_->PrepareHeld(HeldInsertKey(TypeSlot(rec->GetType())), s->insertSql.c_str())) {
    return false;
  }
  BindVisitor v{db_.get(), 3};
  bool ok = db_->BindInt(1, rec->GetId()) && db_->BindInt(2, rec->deleted_);
  VisitRecordColumns(layoutKind, rec, v);
  ok = ok && v.ok;
  bool row = false;
  ok = db_->Step(&row) && ok;
  db_->Finalize();
  if (ok) {
    rec->rowStored_ = 1;
    ++s->writes;
  }
  return ok;
}

bool krnLibDB_C::InsertBatch(uint32_t slot, krnObj_C* const* recs, uint32_t count) {
  Slot& s = slots_[slot];
  for (uint32_t i = 0; i < count; ++i) {
    recs[i]->writePending_ = 0;
  }
  bool ok = db_ && count > 1 && IsKnownLayout(s.layoutKind);
  if (ok && s.batchSql.empty()) {
    s.batchSql = InsertStatement(s.layoutKind, s.tableName, count);
    s.batchRows = count;
  }
  ok = ok && count == s.batchRows;
  if (ok) {
    BeginOnce();
    ok = db_->PrepareHeld(HeldBatchKey(slot), s.batchSql.c_str());
  }
  if (ok) {
    BindVisitor v{db_.get(), 1};
    for (uint32_t i = 0; i < count; ++i) {
      ok = db_->BindInt(v.index, recs[i]->GetId()) && db_->BindInt(v.index + 1, recs[i]->deleted_) && ok;
      v.index += 2;
      VisitRecordColumns(s.layoutKind, recs[i], v);
    }
    ok = ok && v.ok;
    bool row = false;
    ok = db_->Step(&row) && ok;
    db_->Finalize();
  }
  if (ok) {
    for (uint32_t i = 0; i < count; ++i) {
      recs[i]->rowStored_ = 1;
    }
    s.writes += count;
    return true;
  }
  // The failed statement changed nothing: row by row, exactly the rows that cannot be written fail.
  bool all = true;
  for (uint32_t i = 0; i < count; ++i) {
    all = InsertRow(s.layoutKind, recs[i]) && all;
  }
  return all;
}

bool krnLibDB_C::UpdateObject(krnObj_C* rec) {
  if (!rec || !db_) {
    return false;
  }
  const uint8_t kind = GetLayoutKind(rec->GetType());
  if (Slot* s = SlotOf(rec->GetType())) {
    ++s->writes;
  }
  if (rec->writePending_) {
    return true;  // its waiting write takes the record as it is then
  }
  if (rec->rowStored_ && IsKnownLayout(kind) && SlotOf(rec->GetType())) {
    // The row exists, so the UPDATE will change exactly it: it waits, and takes the record's fields
    // as they are when it is written.
    BeginOnce();
    if (!rec->writePending_) {
      rec->writePending_ = 1;
      pendingUpdates_.push_back(rec);
    }
    return pendingUpdates_.size() < kMaxPendingUpdates || FlushUpdates();
  }
  if (!UpdateRow(kind, rec)) {
    return false;
  }
  // A row that is not there changes nothing, and that is a failed write.
  return db_->Changes() == 1;
}

bool krnLibDB_C::FlushUpdates(uint32_t onlySlot) {
  bool ok = true;
  if (waitingInserts_.size() < slots_.size()) {
    waitingInserts_.resize(slots_.size());
  }
  // The waiting INSERTs of each type are grouped in their order; the rows are independent of each
  // other and of the UPDATEs (which change rows that exist), so those are written as they come.
  size_t kept = 0;
  for (krnObj_C* rec : pendingUpdates_) {
    const bool insert = rec->writePending_ == 2;
    const uint32_t slot = TypeSlot(rec->GetType());
    if (onlySlot != 0 && (!insert || slot != onlySlot)) {
      pendingUpdates_[kept++] = rec;
      continue;
    }
    if (insert && slot != 0 && batchRows_ > 1) {
      std::vector<krnObj_C*>& group = waitingInserts_[slot];
      group.push_back(rec);
      const uint32_t rows = slots_[slot].batchRows ? slots_[slot].batchRows : batchRows_;
      if (group.size() >= rows) {
        ok = InsertBatch(slot, group.data(), static_cast<uint32_t>(group.size())) && ok;
        group.clear();
      }
      continue;
    }
    rec->writePending_ = 0;
    const uint8_t kind = GetLayoutKind(rec->GetType());
    if (insert ? !InsertRow(kind, rec) : (!UpdateRow(kind, rec) || db_->Changes() != 1)) {
      ok = false;
    }
  }
  pendingUpdates_.resize(kept);
  for (uint32_t slot = 1; slot < waitingInserts_.size(); ++slot) {
    for (krnObj_C* rec : waitingInserts_[slot]) {
      rec->writePending_ = 0;
      ok = InsertRow(slots_[slot].layoutKind, rec) && ok;
    }
    waitingInserts_[slot].clear();
  }
  if (!ok && owner_) {
    owner_->SetErrorText(u"update row data failed.");
  }
  return ok;
}

bool krnLibDB_C::FlushCounts() {
  bool ok = true;
  for (uint32_t i = 1; i <= typeCount_ && i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.countsDirty) {
      continue;
    }
    s.countsDirty = false;
    const uint32_t highest = s.table ? s.table->GetHighestId() : 0;
    const uint32_t freeCount = s.table ? s.table->GetFreeCount() : 0;
    if (!WriteCounts(s.typeId, highest, freeCount)) {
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
  const bool updated = pendingUpdates_.empty() || FlushUpdates();
  return FlushCounts() && updated;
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
  return pendingUpdates_.size() < kMaxPendingUpdates || FlushUpdates();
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
  if (s->queuesInOrder && !pendingUpdates_.empty()) {
    // The type's rows reach its table in the order they were made.
    FlushUpdates(TypeSlot(rec->GetType()));
  }
  return InsertRow(s->layoutKind, rec);
}

// ---- Counters

bool krnLibDB_C::WriteCounts(uint8_t typeId, uint32_t highest, uint32_t freeCount) {
  // A literal, not a static string: the counters are still written when the project closes during the
  // program's exit, after function-local statics may already be gone.
  static constexpr const char16_t* kSql = u"UPDATE HV_KRNLib SET fObjNo=?, fObjFreeNo=? WHERE fUserType=? ;";
  static_assert(std::u16string_view(kSql).substr(7, 9) == std::u16string_view(kSummaryTable));
  if (!db_->PrepareHeld(kHeldCounts, kSql)) {
    return false;
  }
  bool ok = db_->BindInt(1, static_cast<int32_t>(highest)) && db_->BindInt(2, static_cast<int32_t>(freeCount)) &&
            db_->BindInt(3, typeId);
  bool row = false;
  ok = db_->Step(&row) && ok;
  db_->Finalize();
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
  FlushPending();
  CommitOpen();
  db_->SetSynchronous(true);
  const bool ok = SaveCounts();
  db_->SetSynchronous(false);
  if (!ok && owner_) {
    owner_->SetErrorText(u"update data to summary table failed.");
  }
  return ok;
}

void krnLibDB_C::Close() {
  // The waiting writes read their records, which the tables below free.
  if (db_ && inTransaction_) {
    FlushPending();
  }
  pendingUpdates_.clear();
  for (Slot& s : slots_) {
    if (s.table) {
      s.table->Release();
    }
  }
  if (db_) {
    CommitOpen();
    db_->Close();
    db_.reset();
  }
  inTransaction_ = false;
  directIndex_ = false;
  typeCount_ = 0;
  slots_.clear();
}

}  // namespace btd
