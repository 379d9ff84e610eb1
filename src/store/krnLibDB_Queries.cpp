// The id queries of the persistence adapter: statements that select the fID of live rows of one type
// table by column filters; the records in memory are the answer. While the file cannot be read (a
// rollback waiting for room), the same filters are answered from the records in memory, which hold
// what the file will once its rollback is done.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/Format.h"
#include "base/SystemInfo.h"
#include "store/RecordLayout.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnSQLiteDB_C.h"

namespace btd {

// The conditions of a query on one table besides fZero=0: the one description from which both its
// statement's WHERE text and its answer from the records in memory are made, so that the two cannot
// tell different things.
struct IdFilter {
  struct Condition {
    const char16_t* column;
    bool text;   // a name matched as a substring, ASCII letters in either case (as LIKE does)
    double low;  // a number between low and high
    double high;
    std::u16string name;
    // Bounds the statement writes as decimals: read as SQLite reads them, when memory answers.
    std::u16string lowText;
    std::u16string highText;
  };
  std::vector<Condition> conditions;
  std::u16string where = u"fZero=0 ";
  std::u16string pattern;      // the LIKE pattern bound as parameter 1, when a name is matched
  std::vector<int32_t> bound;  // integers bound as parameters 1, 2, ...
  bool byOrder = false;        // ORDER BY fOrder
  bool exact = true;           // false: a clause of the caller's, which memory cannot answer

  // "AND <column> = <value> " (formatted into the statement).
  void Equal(const char16_t* column, int32_t value);
  // "AND <column>=? " with the value bound.
  void EqualBound(const char16_t* column, int32_t value);
  void IntRange(const char16_t* column, int32_t low, int32_t high);
  void RealRange(const char16_t* column, double low, double high);
  void Name(const char16_t* name);
};

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool ContainsFolded(const char16_t* text, const std::u16string& part) {
  if (!text) {
    return false;  // LIKE gives NULL for a NULL name: not taken
  }
  if (part.empty()) {
    return true;  // "%%" takes every name, the empty one too
  }
  const std::u16string_view whole(text);
  return std::search(whole.begin(), whole.end(), part.begin(), part.end(),
                     [](char16_t a, char16_t b) { return FoldAscii(a) == FoldAscii(b); }) != whole.end();
}

// The value of one column of a record.
struct ColumnReader {
  const char16_t* want;
  bool found = false;
  double number = 0.0;
  const char16_t* text = nullptr;
  bool Is(const char16_t* name) const { return !found && std::u16string_view(name) == std::u16string_view(want); }
  template <class T>
  void operator()(const char16_t* name, const char16_t*, T& f) {
    if (Is(name)) {
      found = true;
      number = static_cast<double>(f);
    }
  }
  void operator()(const char16_t* name, const char16_t*, const char16_t*& f) {
    if (Is(name)) {
      found = true;
      text = f;
    }
  }
};

double NumberOf(uint8_t layoutKind, krnObj_C* rec, const char16_t* column, bool* found) {
  ColumnReader reader{column};
  VisitRecordColumns(layoutKind, rec, reader);
  *found = reader.found;
  return reader.number;
}

void AppendFormat(std::u16string& out, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AppendFormatV(out, fmt, args);
  va_end(args);
}

bool OrdersByOrder(uint8_t layoutKind) { return layoutKind == kLayoutTypeD || layoutKind == kLayoutMap; }

const char16_t* OrderClause(uint8_t layoutKind) {
  return (layoutKind == kLayoutTypeD || layoutKind == kLayoutMap) ? u"ORDER BY fOrder" : u" ";
}

void AddIdFilter(IdFilter& filter, const char16_t* column, int32_t id) {
  if (id != 0) {
    filter.Equal(column, id);
  }
}

void AddRectFilter(IdFilter& filter, const char16_t* xColumn, const char16_t* yColumn, const GridRect& r) {
  if (r.HasArea()) {
    filter.IntRange(xColumn, r.min.x, r.max.x);
    filter.IntRange(yColumn, r.min.y, r.max.y);
  }
}

void AddBoxFilter(IdFilter& filter, const char16_t* lonColumn, const char16_t* latColumn, const GeoBox& b) {
  if (b.HasArea()) {
    filter.RealRange(lonColumn, b.min.lon, b.max.lon);
    filter.RealRange(latColumn, b.min.lat, b.max.lat);
  }
}

}  // namespace

void IdFilter::Equal(const char16_t* column, int32_t value) {
  AppendFormat(where, u"AND %s = %d ", column, value);
  conditions.push_back({column, false, static_cast<double>(value), static_cast<double>(value), {}, {}, {}});
}

void IdFilter::EqualBound(const char16_t* column, int32_t value) {
  AppendFormat(where, u"AND %s=? ", column);
  bound.push_back(value);
  conditions.push_back({column, false, static_cast<double>(value), static_cast<double>(value), {}, {}, {}});
}

void IdFilter::IntRange(const char16_t* column, int32_t low, int32_t high) {
  AppendFormat(where, u"AND ( %s BETWEEN %d AND %d ) ", column, low, high);
  conditions.push_back({column, false, static_cast<double>(low), static_cast<double>(high), {}, {}, {}});
}

void IdFilter::RealRange(const char16_t* column, double low, double high) {
  // Six decimals, as the statement holds them.
  const std::u16string lowText = FormatWide(u"%f", low);
  const std::u16string highText = FormatWide(u"%f", high);
  AppendFormat(where, u"AND ( %s BETWEEN %s AND %s ) ", column, lowText.c_str(), highText.c_str());
  conditions.push_back({column, false, low, high, {}, lowText, highText});
}

// The name is matched as a plain substring: it is bound as the LIKE pattern with its own wildcard
// characters escaped, so neither quotes nor '%' / '_' in it change what the statement does.
void IdFilter::Name(const char16_t* name) {
  if (!name) {
    return;
  }
  conditions.push_back({u"fName", true, 0.0, 0.0, name, {}, {}});
  where += u"AND fName LIKE ? ESCAPE '\\' ";
  pattern.assign(1, u'%');
  for (const char16_t* p = name; *p; ++p) {
    if (*p == u'%' || *p == u'_' || *p == u'\\') {
      pattern.push_back(u'\\');
    }
    pattern.push_back(*p);
  }
  pattern.push_back(u'%');
}

const char16_t* krnLibDB_C::LinkColumn(uint8_t queriedKind, uint8_t linkedKind) {
  switch (queriedKind) {
    case kLayoutTypeD:
    case kLayoutValD:
      return linkedKind == kLayoutTypeD ? u"fParentID" : nullptr;
    case kLayoutCP:
      return linkedKind == kLayoutMap ? u"fParentID" : nullptr;
    case kLayoutMap:
      return linkedKind == kLayoutMap ? u"fParentID" : nullptr;
    case kLayoutPOI:
      if (linkedKind == kLayoutTypeD) {
        return u"fTypeID";
      }
      return linkedKind == kLayoutMap ? u"fMapID" : nullptr;
    case kLayoutWP:
      return linkedKind == kLayoutMap ? u"fMapID" : nullptr;
    case kLayoutLine:
      if (linkedKind == kLayoutTypeD) {
        return u"fTypeID";
      }
      if (linkedKind == kLayoutLine) {
        return u"fParentID";
      }
      return linkedKind == kLayoutVP ? u"fVPID" : nullptr;
    case kLayoutVP:
      switch (linkedKind) {
        case kLayoutTypeD:
          return u"fTypeID";
        case kLayoutPOI:
          return u"fPOIID";
        case kLayoutLine:
          return u"fParentID";
        case kLayoutMap:
          return u"fMapID";
        default:
          return nullptr;
      }
    default:
      return nullptr;
  }
}

int krnLibDB_C::MemoryIds(PtrList& list, uint32_t slot, const IdFilter& filter) {
  const Slot& s = slots_[slot];
  if (!s.table) {
    return 0;
  }
  if (!filter.exact) {
    // A statement the filter does not describe: memory cannot answer it, and says so.
    ++unansweredQueries_;
    if (strictMemoryAnswers_) {
      AssertFailed(__FILE__, __LINE__);
    }
    return 0;
  }
  // Bounds written as decimals, read as the file reads them.
  std::vector<std::pair<double, double>> bounds;
  for (const IdFilter::Condition& c : filter.conditions) {
    bounds.emplace_back(c.lowText.empty() ? c.low : krnSQLiteDB_C::ReadLiteral(c.lowText),
                        c.highText.empty() ? c.high : krnSQLiteDB_C::ReadLiteral(c.highText));
  }
  std::vector<std::pair<double, krnObj_C*>> found;
  for (uint32_t id = 1; id <= s.table->GetHighestId(); ++id) {
    krnObj_C* rec = s.table->Get(static_cast<int32_t>(id));
    if (!rec || rec->IsDeleted()) {
      continue;
    }
    bool taken = true;
    for (size_t k = 0; k < filter.conditions.size() && taken; ++k) {
      const IdFilter::Condition& c = filter.conditions[k];
      if (c.text) {
        ColumnReader reader{c.column};
        VisitRecordColumns(s.layoutKind, rec, reader);
        taken = reader.found && ContainsFolded(reader.text, c.name);
      } else {
        bool known = false;
        const double value = NumberOf(s.layoutKind, rec, c.column, &known);
        taken = known && value >= bounds[k].first && value <= bounds[k].second;
      }
    }
    if (taken) {
      bool known = false;
      found.emplace_back(filter.byOrder ? NumberOf(s.layoutKind, rec, u"fOrder", &known) : 0.0, rec);
    }
  }
  if (filter.byOrder) {
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  for (const auto& entry : found) {
    list.AddTail(entry.second);
  }
  return static_cast<int>(found.size());
}

int krnLibDB_C::RunIds(PtrList& list, krnObjTable_C* table, const std::u16string& sql, const IdFilter& filter) {
  if (!db_ || !table) {
    return 0;
  }
  const uint32_t slot = TypeSlot(table->GetTypeId());
  // Nothing runs on a file that waits for its rollback: the records in memory answer.
  if (Db()->Stalled()) {
    return slot ? MemoryIds(list, slot, filter) : 0;
  }
  BeginOnce();
  // The rows must hold every change before they are searched.
  if (!pendingUpdates_.empty()) {
    FlushUpdates();
  }
  if (!Db()->Prepare(sql)) {
    return db_->Stalled() && slot ? MemoryIds(list, slot, filter) : 0;
  }
  bool bound = filter.pattern.empty() || Db()->BindText(1, filter.pattern.c_str());
  for (size_t i = 0; i < filter.bound.size() && bound; ++i) {
    bound = Db()->BindInt(static_cast<int>(i) + 1, filter.bound[i]);
  }
  if (!bound) {
    Db()->Finalize();
    return 0;
  }
  std::vector<krnObj_C*> found;
  bool row = false;
  bool stepped = true;
  while ((stepped = Db()->Step(&row)) && row) {
    krnObj_C* rec = table->Get(Db()->ColumnInt(1));
    if (rec && !rec->IsDeleted()) {
      found.push_back(rec);
    }
  }
  Db()->Finalize();
  if (!stepped) {
    // A query the file could not answer (its cache spilled onto a full volume, which may also give
    // up the transaction) is a refusal too: a part of the rows is no answer.
    NoteWriteFailure(db_->LastFailureErrno());
    return db_->Stalled() && slot ? MemoryIds(list, slot, filter) : 0;
  }
  for (krnObj_C* rec : found) {
    list.AddTail(rec);
  }
  return static_cast<int>(found.size());
}

int krnLibDB_C::RunIdQuery(PtrList& list, uint8_t typeId, const char16_t* clause) {
  const Slot* s = SlotOf(typeId);
  if (!s || !clause) {
    return 0;
  }
  std::u16string sql = FormatWide(u"SELECT %s FROM %s %s;", u"fID", s->tableName, clause);
  IdFilter filter;
  filter.exact = false;
  return RunIds(list, s->table.get(), sql, filter);
}

namespace {

// "SELECT fID FROM <table> WHERE <the filter's conditions><tail>".
std::u16string IdStatement(const char16_t* table, const IdFilter& filter, const char16_t* tail) {
  return FormatWide(u"SELECT %s FROM %s WHERE %s%s", u"fID", table, filter.where.c_str(), tail);
}

}  // namespace

int krnLibDB_C::QueryAll(PtrList& list, uint8_t typeId) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  filter.byOrder = OrdersByOrder(s->layoutKind);
  const std::u16string tail = std::u16string(OrderClause(s->layoutKind)) + u";";
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, tail.c_str()), filter);
}

int krnLibDB_C::QueryByLink(PtrList& list, uint8_t typeId, uint8_t linkType, int32_t value, uint8_t linkType2,
                            int32_t value2) {
  const Slot* s = SlotOf(typeId);
  if (!s || !db_) {
    return 0;
  }
  const char16_t* c1 = LinkColumn(s->layoutKind, GetLayoutKind(linkType));
  if (!c1) {
    return 0;
  }
  const char16_t* c2 = nullptr;
  if (linkType2 != 0) {
    c2 = LinkColumn(s->layoutKind, GetLayoutKind(linkType2));
    if (!c2) {
      return 0;
    }
  }
  IdFilter filter;
  filter.byOrder = OrdersByOrder(s->layoutKind);
  filter.EqualBound(c1, value);
  if (c2) {
    filter.EqualBound(c2, value2);
  }
  const std::u16string tail = std::u16string(OrderClause(s->layoutKind)) + u";";
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, tail.c_str()), filter);
}

int krnLibDB_C::QueryByTwoLinks(PtrList& list, uint8_t relationType, uint8_t startType, int32_t startId,
                                uint8_t endType, int32_t endId) {
  const Slot* s = SlotOf(relationType);
  if (!s || !db_ || (s->layoutKind != kLayoutRelation && s->layoutKind != kLayoutVal)) {
    return 0;
  }
  const bool hasStart = startType != 0 && startId != 0;
  const bool hasEnd = endType != 0 && endId != 0;
  if (!hasStart && !hasEnd) {
    return 0;
  }
  IdFilter filter;
  if (hasStart) {
    filter.EqualBound(u"fStartType", startType);
    filter.EqualBound(u"fStartID", startId);
  }
  if (hasEnd) {
    filter.EqualBound(u"fEndType", endType);
    filter.EqualBound(u"fEndID", endId);
  }
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ;"), filter);
}

int krnLibDB_C::FindProperty(PtrList& list, uint8_t propertyType, uint8_t ownerType, int32_t ownerId) {
  const Slot* s = SlotOf(propertyType);
  if (!s || !db_ || s->layoutKind < kLayoutPropInt || s->layoutKind > kLayoutPropText) {
    return 0;
  }
  IdFilter filter;
  filter.EqualBound(u"fObjType", ownerType);
  filter.EqualBound(u"fObjID", ownerId);
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u";"), filter);
}

int krnLibDB_C::QueryPOIs(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                          const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  AddIdFilter(filter, u"fMapID", mapId);
  filter.Name(name);
  AddRectFilter(filter, u"fLongitude", u"fLatitude", rect);
  AddBoxFilter(filter, u"fRealLong", u"fRealLati", box);
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ;"), filter);
}

int krnLibDB_C::QueryControlPoints(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box,
                                   int32_t mapId, const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  AddIdFilter(filter, u"fParentID", mapId);
  filter.Name(name);
  AddRectFilter(filter, u"fPosX", u"fPosY", rect);
  AddBoxFilter(filter, u"fLongitude", u"fLatitude", box);
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ;"), filter);
}

int krnLibDB_C::QueryViewPoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t poiId, int32_t wpId,
                                const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  filter.byOrder = true;
  AddIdFilter(filter, u"fParentID", lineId);
  AddIdFilter(filter, u"fPOIID", poiId);
  AddIdFilter(filter, u"fWPID", wpId);
  filter.Name(name);
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ORDER BY fOrder ;"), filter);
}

int krnLibDB_C::QueryWaypoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t mapId, const GridRect& rect,
                               const GeoBox& box, const GridPoint& orderRange) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  filter.byOrder = true;
  AddIdFilter(filter, u"fParentID", lineId);
  AddIdFilter(filter, u"fMapID", mapId);
  AddRectFilter(filter, u"fPosX", u"fPosY", rect);
  AddBoxFilter(filter, u"fLongitude", u"fLatitude", box);
  if (orderRange.x != 0 && orderRange.y >= 0) {
    filter.IntRange(u"fOrder", orderRange.x, orderRange.y);
  }
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ORDER BY fOrder ;"), filter);
}

int krnLibDB_C::QueryLines(PtrList& list, uint8_t typeId, int32_t parentLineId, int32_t vpId, bool groupOnly,
                           int32_t mapId, const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  AddIdFilter(filter, u"fParentID", parentLineId);
  AddIdFilter(filter, u"fVPID", vpId);
  AddIdFilter(filter, u"fMapID", mapId);
  if (groupOnly) {
    filter.Equal(u"fIsGroup", 1);
  }
  filter.Name(name);
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ;"), filter);
}

int krnLibDB_C::QueryMaps(PtrList& list, uint8_t typeId, int globalSelector, int calSelector, const char16_t* name,
                          int32_t parentMapId) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  IdFilter filter;
  filter.byOrder = true;
  if (globalSelector == 1 || globalSelector == 2) {
    filter.Equal(u"fMapGlobal", globalSelector == 2 ? 1 : 0);
  }
  if (calSelector == 1 || calSelector == 2) {
    filter.Equal(u"fBeCal", calSelector == 2 ? 1 : 0);
  }
  AddIdFilter(filter, u"fParentID", parentMapId);
  filter.Name(name);
  return RunIds(list, s->table.get(), IdStatement(s->tableName, filter, u" ORDER BY fOrder ;"), filter);
}

}  // namespace btd
