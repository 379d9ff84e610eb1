// The id queries of the persistence adapter: statements that select the fID of live rows of one type
// table by column filters; the records in memory are the answer.
#include <cstdarg>
#include <string>
#include <vector>

#include "base/Format.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"

namespace btd {

namespace {

void AppendFormat(std::u16string& out, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AppendFormatV(out, fmt, args);
  va_end(args);
}

const char16_t* OrderClause(uint8_t layoutKind) {
  return (layoutKind == kLayoutTypeD || layoutKind == kLayoutMap) ? u"ORDER BY fOrder" : u" ";
}

void AddIdFilter(std::u16string& where, const char16_t* column, int32_t id) {
  if (id != 0) {
    AppendFormat(where, u"AND %s = %d ", column, id);
  }
}

void AddRectFilter(std::u16string& where, const char16_t* xColumn, const char16_t* yColumn, const GridRect& r) {
  if (r.HasArea()) {
    AppendFormat(where, u"AND ( %s BETWEEN %d AND %d ) AND ( %s BETWEEN %d AND %d ) ", xColumn, r.min.x, r.max.x,
                 yColumn, r.min.y, r.max.y);
  }
}

void AddBoxFilter(std::u16string& where, const char16_t* lonColumn, const char16_t* latColumn, const GeoBox& b) {
  if (b.HasArea()) {
    AppendFormat(where, u"AND ( %s BETWEEN %f AND %f ) AND ( %s BETWEEN %f AND %f ) ", lonColumn, b.min.lon, b.max.lon,
                 latColumn, b.min.lat, b.max.lat);
  }
}

// The name is matched as a plain substring: it is bound as the LIKE pattern with its own wildcard
// characters escaped, so neither quotes nor '%' / '_' in it change what the statement does.
void AddNameFilter(std::u16string& where, const char16_t* name, std::u16string& pattern) {
  if (!name) {
    return;
  }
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

int krnLibDB_C::RunIds(PtrList& list, krnObjTable_C* table, const std::u16string& sql, const char16_t* bound1,
                       const int32_t* ints, int intCount) {
  if (!db_ || !table) {
    return 0;
  }
  BeginOnce();
  // The rows must hold every change before they are searched.
  if (!pendingUpdates_.empty()) {
    FlushUpdates();
  }
  if (!Db()->Prepare(sql)) {
    return 0;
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
    return 0;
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
  return RunIds(list, s->table.get(), sql, nullptr);
}

int krnLibDB_C::QueryAll(PtrList& list, uint8_t typeId) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s=0 %s;", u"fID", s->tableName, u"fZero", OrderClause(s->layoutKind));
  return RunIds(list, s->table.get(), sql, nullptr);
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
  return RunIds(list, s->table.get(), sql, nullptr, ints, c2 ? 2 : 1);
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
  return RunIds(list, s->table.get(), sql, nullptr, binds, n);
}

int krnLibDB_C::FindProperty(PtrList& list, uint8_t propertyType, uint8_t ownerType, int32_t ownerId) {
  const Slot* s = SlotOf(propertyType);
  if (!s || !db_ || s->layoutKind < kLayoutPropInt || s->layoutKind > kLayoutPropText) {
    return 0;
  }
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=?;", u"fID", s->tableName,
                                        u"fZero", u"fObjType", u"fObjID");
  const int32_t ints[2] = {ownerType, ownerId};
  return RunIds(list, s->table.get(), sql, nullptr, ints, 2);
}

int krnLibDB_C::QueryPOIs(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box, int32_t mapId,
                          const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  std::u16string pattern;
  AddIdFilter(where, u"fMapID", mapId);
  AddNameFilter(where, name, pattern);
  AddRectFilter(where, u"fLongitude", u"fLatitude", rect);
  AddBoxFilter(where, u"fRealLong", u"fRealLati", box);
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s ;", u"fID", s->tableName, where.c_str());
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr);
}

int krnLibDB_C::QueryControlPoints(PtrList& list, uint8_t typeId, const GridRect& rect, const GeoBox& box,
                                   int32_t mapId, const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  std::u16string pattern;
  AddIdFilter(where, u"fParentID", mapId);
  AddNameFilter(where, name, pattern);
  AddRectFilter(where, u"fPosX", u"fPosY", rect);
  AddBoxFilter(where, u"fLongitude", u"fLatitude", box);
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s ;", u"fID", s->tableName, where.c_str());
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr);
}

int krnLibDB_C::QueryViewPoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t poiId, int32_t wpId,
                                const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  std::u16string pattern;
  AddIdFilter(where, u"fParentID", lineId);
  AddIdFilter(where, u"fPOIID", poiId);
  AddIdFilter(where, u"fWPID", wpId);
  AddNameFilter(where, name, pattern);
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s ORDER BY %s ;", u"fID", s->tableName, where.c_str(), u"fOrder");
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr);
}

int krnLibDB_C::QueryWaypoints(PtrList& list, uint8_t typeId, int32_t lineId, int32_t mapId, const GridRect& rect,
                               const GeoBox& box, const GridPoint& orderRange) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  AddIdFilter(where, u"fParentID", lineId);
  AddIdFilter(where, u"fMapID", mapId);
  AddRectFilter(where, u"fPosX", u"fPosY", rect);
  AddBoxFilter(where, u"fLongitude", u"fLatitude", box);
  if (orderRange.x != 0 && orderRange.y >= 0) {
    AppendFormat(where, u"AND ( %s BETWEEN %d AND %d ) ", u"fOrder", orderRange.x, orderRange.y);
  }
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s ORDER BY %s ;", u"fID", s->tableName, where.c_str(), u"fOrder");
  return RunIds(list, s->table.get(), sql, nullptr);
}

int krnLibDB_C::QueryLines(PtrList& list, uint8_t typeId, int32_t parentLineId, int32_t vpId, bool groupOnly,
                           int32_t mapId, const char16_t* name) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  std::u16string pattern;
  AddIdFilter(where, u"fParentID", parentLineId);
  AddIdFilter(where, u"fVPID", vpId);
  AddIdFilter(where, u"fMapID", mapId);
  if (groupOnly) {
    AppendFormat(where, u"AND %s = %d ", u"fIsGroup", 1);
  }
  AddNameFilter(where, name, pattern);
  const std::u16string sql = FormatWide(u"SELECT %s FROM %s WHERE %s ;", u"fID", s->tableName, where.c_str());
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr);
}

int krnLibDB_C::QueryMaps(PtrList& list, uint8_t typeId, int globalSelector, int calSelector, const char16_t* name,
                          int32_t parentMapId) {
  const Slot* s = SlotOf(typeId);
  if (!s) {
    return 0;
  }
  std::u16string where = FormatWide(u"%s=0 ", u"fZero");
  std::u16string pattern;
  if (globalSelector == 1 || globalSelector == 2) {
    AppendFormat(where, u"AND %s = %d ", u"fMapGlobal", globalSelector == 2 ? 1 : 0);
  }
  if (calSelector == 1 || calSelector == 2) {
    AppendFormat(where, u"AND %s = %d ", u"fBeCal", calSelector == 2 ? 1 : 0);
  }
  AddIdFilter(where, u"fParentID", parentMapId);
  AddNameFilter(where, name, pattern);
  const std::u16string sql =
      FormatWide(u"SELECT %s FROM %s WHERE %s ORDER BY %s ;", u"fID", s->tableName, where.c_str(), u"fOrder");
  return RunIds(list, s->table.get(), sql, name ? pattern.c_str() : nullptr);
}

}  // namespace btd
