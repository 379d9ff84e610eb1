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
#include "store/RecordLayout.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"

namespace btd {

// The conditions of a query on one table besides fZero=0, as its statement holds them.
struct IdFilter {
  struct Condition {
    const char16_t* column;
    bool text;   // a name matched as a substring, ASCII letters in either case (as LIKE does)
    double low;  // a number between low and high
    double high;
    std::u16string name;
  };
  std::vector<Condition> conditions;
  bool byOrder = false;  // ORDER BY fOrder
  bool exact = true;     // false: a clause of the caller's, which memory cannot answer

  void Equal(const char16_t* column, double value) { conditions.push_back({column, false, value, value, {}}); }
  void Between(const char16_t* column, double low, double high) {
    conditions.push_back({column, false, low, high, {}});
  }
  void Name(const char16_t* name) { conditions.push_back({u"fName", true, 0.0, 0.0, name}); }
};

namespace {

// A real bound as the statement holds it ("%f": six decimals).
double AsFormatted(double value) {
  const std::u16string text = FormatWide(u"%f", value);
  const std::string ascii(text.begin(), text.end());
  return std::strtod(ascii.c_str(), nullptr);
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool ContainsFolded(const char16_t* text, const std::u16string& part) {
  if (!text) {
    return false;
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

void AddIdFilter(std::u16string& where, IdFilter& filter, const char16_t* column, int32_t id) {
  if (id != 0) {
    AppendFormat(where, u"AND %s = %d ", column, id);
    filter.Equal(column, id);
  }
}

void AddRectFilter(std::u16string& where, IdFilter& filter, const char16_t* xColumn, const char16_t* yColumn,
                   const GridRect& r) {
  if (r.HasArea()) {
    AppendFormat(where, u"AND ( %s BETWEEN %d AND %d ) AND ( %s BETWEEN %d AND %d ) ", xColumn, r.min.x, r.max.x,
                 yColumn, r.min.y, r.max.y);
    filter.Between(xColumn, r.min.x, r.max.x);
    filter.Between(yColumn, r.min.y, r.max.y);
  }
}

void AddBoxFilter(std::u16string& where, IdFilter& filter, const char16_t* lonColumn, const char16_t* latColumn,
                  const GeoBox& b) {
  if (b.HasArea()) {
    AppendFormat(where, u"AND ( %s BETWEEN %f AND %f ) AND ( %s BETWEEN %f AND %f ) ", lonColumn, b.min.lon, b.max.lon,
                 latColumn, b.min.lat, b.max.lat);
    filter.Between(lonColumn, AsFormatted(b.min.lon), AsFormatted(b.max.lon));
    filter.Between(latColumn, AsFormatted(b.min.lat), AsFormatted(b.max.lat));
  }
}

// The name is matched as a plain substring: it is bound as the LIKE pattern with its own wildcard
// characters escaped, so neither quotes nor '%' / '_' in it change what the statement does.
void AddNameFilter(std::u16string& where, IdFilter& filter, const char16_t* name, std::u16string& pattern) {
  if (!name) {
    return;
  }
  filter.Name(name);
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

}  // namespace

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
  if (!s.table || !filter.exact) {
    return 0;
  }
  std::vector<std::pair<double, krnObj_C*>> found;
  for (uint32_t id = 1; id <= s.table->GetHighestId(); ++id) {
    krnObj_C* rec = s.table->Get(static_cast<int32_t>(id));
    if (!rec || rec->IsDeleted()) {
      continue;
    }
    bool taken = true;
    for (const IdFilter::Condition& c : filter.conditions) {
      if (c.text) {
        ColumnReader reader{c.column};
        VisitRecordColumns(s.layoutKind, rec, reader);
        taken = reader.found && ContainsFolded(reader.text, c.name);
      } else {
        bool known = false;
        const double value = NumberOf(s.layoutKind, rec, c.column, &known);
        taken = known && value >= c.low && value <= c.high;
      }
      if (!taken) {
        break;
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

int krnLibDB_C::RunIds(PtrList& list, krnObjTable_C* table, const std::u16string& sql, const char16_t* bound1,
                       const int32_t* ints, int intCount, const IdFilter* filter) {
  if (!db_ || !table) {
    return 0;
  }
  const uint32_t slot = TypeSlot(table->GetTypeId());
  // Nothing runs on a file that waits for its rollback: the records in memory answer.
  if (Db()->Stalled()) {
    return filter && slot ? MemoryIds(list, slot, *filter) : 0;
  }
  BeginOnce();
  // The rows must hold every change before they are searched.
  if (!pendingUpdates_.empty()) {
    FlushUpdates();
  }
  if (!Db()->Prepare(sql)) {
    return db_->Stalled() && filter && slot ? MemoryIds(list, slot, *filter) : 0;
  }
  bool bound = !bound1 || Db()->BindText(1, bound1);
  for (int i = 0; i < intCount && bound; ++i) {
    bound = Db()->BindInt(i + 1, ints[i]);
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
    return db_->Stalled() && filter && slot ? MemoryIds(list, slot, *filter) : 0;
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
  return RunIds(list, s->table.get(), sql, nullptr, nullptr, 0, &filter);
}

int krnLibDB_C::QueryAll(PtrList& list, uint8_t typeId) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s=0 %s;", u"fID", s->tableName, u"fZero", OrderClause(s->layoutKind));
  IdFilter filter;
  filter.byOrder = OrdersByOrder(s->layoutKind);
  return RunIds(list, s->table.get(), sql, nullptr, nullptr, 0, &filter);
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
  std::u16string sql;
  if (c2) {
    sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=? %s;", u"fID", s->tableName, u"fZero", c1, c2,
                     OrderClause(s->layoutKind));
  } else {
    sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? %s;", u"fID", s->tableName, u"fZero", c1,
                     OrderClause(s->layoutKind));
  }
  const int32_t ints[2] = {value, value2};
  IdFilter filter;
  filter.byOrder = OrdersByOrder(s->layoutKind);
  filter.Equal(c1, value);
  if (c2) {
    filter.Equal(c2, value2);
  }
  return RunIds(list, s->table.get(), sql, nullptr, ints, c2 ? 2 : 1, &filter);
}

int krnLibDB_C::QueryByTwoLinks(PtrList& list, uint8_t relationType, uint8_t startType, int32_t startId,
                                uint8_t endType, int32_t endId) {
  const Slot* s = SlotOf(relationType);
  if (!s || !db_ || (s->layoutKind != kLayoutRelation && s->layoutKind != kLayoutVal)) {
    return 0;
  }
  const bool hasStart = startType != 0 && startId != 0;
  const bool hasEnd = endType != 0 && endId != 0;
  std::u16string sql;
  int32_t binds[4];
  int n = 0;
  if (hasStart && hasEnd) {
    sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=? AND %s=? AND %s=? %s;", u"fID", s->tableName,
                     u"fZero", u"fStartType", u"fStartID", u"fEndType", u"fEndID", u" ");
    binds[n++] = startType;
    binds[n++] = startId;
    binds[n++] = endType;
    binds[n++] = endId;
  } else if (hasStart) {
    sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=? %s;", u"fID", s->tableName, u"fZero",
                     u"fStartType", u"fStartID", u" ");
    binds[n++] = startType;
    binds[n++] = startId;
  } else if (hasEnd) {
    sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=? %s;", u"fID", s->tableName, u"fZero", u"fEndType",
                     u"fEndID", u" ");
    binds[n++] = endType;
    binds[n++] = endId;
  } else {
    return 0;
  }
  IdFilter filter;
  if (hasStart) {
    filter.Equal(u"fStartType", startType);
    filter.Equal(u"fStartID", startId);
  }
  if (hasEnd) {
    filter.Equal(u"fEndType", endType);
    filter.Equal(u"fEndID", endId);
  }
  return RunIds(list, s->table.get(), sql, nullptr, binds, n, &filter);
}

int krnLibDB_C::FindProperty(PtrList& list, uint8_t propertyType, uint8_t ownerType, int32_t ownerId) {
  const Slot* s = SlotOf(propertyType);
  if (!s || !db_ || s->layoutKind < kLayoutPropInt || s->layoutKind > kLayoutPropText) {
    return 0;
  }
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=?;", u"fID", s->tableName,
                                        u"fZero", u"fObjType", u"fObjID");
  const int32_t ints[2] = {ownerType, ownerId};
  IdFilter filter;
  filter.Equal(u"fObjType", ownerType);
  filter.Equal(u"fObjID", ownerId);
  return RunIds(list, s->table.get(), sql, nullptr, ints, 2, &filter);
}

int krnLibDB_C::QueryPOIs(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                          const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  IdFilter filter;
  std::u16string pattern;
  AddIdFilter(where, filter, u"fMapID", mapId);
  AddNameFilter(where, filter, name, pattern);
  AddRectFilter(where, filter, u"fLongitude", u"fLatitude", rect);
  AddBoxFilter(where, filter, u"fRealLong", u"fRealLati", box);
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s ;", u"fID", s->tableName, where.c_str());
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr, nullptr, 0, &filter);
}

int krnLibDB_C::QueryControlPoints(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box,
                                   int32_t mapId, const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  IdFilter filter;
  std::u16string pattern;
  AddIdFilter(where, filter, u"fParentID", mapId);
  AddNameFilter(where, filter, name, pattern);
  AddRectFilter(where, filter, u"fPosX", u"fPosY", rect);
  AddBoxFilter(where, filter, u"fLongitude", u"fLatitude", box);
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s ;", u"fID", s->tableName, where.c_str());
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr, nullptr, 0, &filter);
}

int krnLibDB_C::QueryViewPoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t poiId, int32_t wpId,
                                const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  IdFilter filter;
  filter.byOrder = true;
  std::u16string pattern;
  AddIdFilter(where, filter, u"fParentID", lineId);
  AddIdFilter(where, filter, u"fPOIID", poiId);
  AddIdFilter(where, filter, u"fWPID", wpId);
  AddNameFilter(where, filter, name, pattern);
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s ORDER BY %s ;", u"fID", s->tableName, where.c_str(), u"fOrder");
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr, nullptr, 0, &filter);
}

int krnLibDB_C::QueryWaypoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t mapId, const GridRect& rect,
                               const GeoBox& box, const GridPoint& orderRange) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  IdFilter filter;
  filter.byOrder = true;
  AddIdFilter(where, filter, u"fParentID", lineId);
  AddIdFilter(where, filter, u"fMapID", mapId);
  AddRectFilter(where, filter, u"fPosX", u"fPosY", rect);
  AddBoxFilter(where, filter, u"fLongitude", u"fLatitude", box);
  if (orderRange.x != 0 && orderRange.y >= 0) {
    AppendFormat(where, u"AND ( %s BETWEEN %d AND %d ) ", u"fOrder", orderRange.x, orderRange.y);
    filter.Between(u"fOrder", orderRange.x, orderRange.y);
  }
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s ORDER BY %s ;", u"fID", s->tableName, where.c_str(), u"fOrder");
  return RunIds(list, s->table.get(), sql, nullptr, nullptr, 0, &filter);
}

int krnLibDB_C::QueryLines(PtrList& list, uint8_t typeId, int32_t parentLineId, int32_t vpId, bool groupOnly,
                           int32_t mapId, const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  IdFilter filter;
  std::u16string pattern;
  AddIdFilter(where, filter, u"fParentID", parentLineId);
  AddIdFilter(where, filter, u"fVPID", vpId);
  AddIdFilter(where, filter, u"fMapID", mapId);
  if (groupOnly) {
    AppendFormat(where, u"AND %s = %d ", u"fIsGroup", 1);
    filter.Equal(u"fIsGroup", 1);
  }
  AddNameFilter(where, filter, name, pattern);
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s ;", u"fID", s->tableName, where.c_str());
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr, nullptr, 0, &filter);
}

int krnLibDB_C::QueryMaps(PtrList& list, uint8_t typeId, int globalSelector, int calSelector, const char16_t* name,
                          int32_t parentMapId) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  IdFilter filter;
  filter.byOrder = true;
  std::u16string pattern;
  if (globalSelector == 1 || globalSelector == 2) {
    AppendFormat(where, u"AND %s = %d ", u"fMapGlobal", globalSelector == 2 ? 1 : 0);
    filter.Equal(u"fMapGlobal", globalSelector == 2 ? 1 : 0);
  }
  if (calSelector == 1 || calSelector == 2) {
    AppendFormat(where, u"AND %s = %d ", u"fBeCal", calSelector == 2 ? 1 : 0);
    filter.Equal(u"fBeCal", calSelector == 2 ? 1 : 0);
  }
  AddIdFilter(where, filter, u"fParentID", parentMapId);
  AddNameFilter(where, filter, name, pattern);
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s ORDER BY %s ;", u"fID", s->tableName, where.c_str(), u"fOrder");
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr, nullptr, 0, &filter);
}

}  // namespace btd
