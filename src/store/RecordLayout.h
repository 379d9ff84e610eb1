#pragma once
// Dispatch from a layout kind to its record class: visiting a record's stored columns (the single
// description from which table creation, row writing, row reading and deletion resets are made) and
// constructing a zeroed record in a pool block.
//
// A column visitor is called as v(columnName, sqlType, field) for every column after fID and fZero,
// in table order, with field one of int32_t&, uint32_t&, int16_t&, uint16_t&, uint8_t&, double& or
// const char16_t*& (an interned text, NULL for a NULL column).
#include <cstdint>

#include "store/ControlPoint.h"
#include "store/FileD.h"
#include "store/GPSLog.h"
#include "store/Map.h"
#include "store/TagD.h"
#include "store/VStyle.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/ViewPoint.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProp_C.h"
#include "store/krnRelation_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

// Placement-constructs the zeroed record class of the type (by type id for the standard types whose
// layout matches, else by layout kind) in a block of at least RecordSizeOfLayout bytes; NULL for an
// unknown kind.
krnObj_C* ConstructRecord(uint8_t typeId, uint8_t layoutKind, void* block);
krnObj_C* ConstructRecordOfKind(uint8_t layoutKind, void* block);

// Calls VisitColumns of the record's layout class; false for a kind without a row form.
template <class V>
bool VisitRecordColumns(uint8_t layoutKind, krnObj_C* rec, V& v) {
  switch (layoutKind) {
    case kLayoutTypeD:
      static_cast<krnType_C*>(rec)->VisitColumns(v);
      return true;
    case kLayoutTagFile:
      static_cast<krnTagFile_C*>(rec)->VisitColumns(v);
      return true;
    case kLayoutValD:
      static_cast<ValD*>(rec)->VisitColumns(v);
      return true;
    case kLayoutRelation:
      static_cast<krnRelation_C*>(rec)->VisitColumns(v);
      return true;
    case kLayoutVal:
      static_cast<Val*>(rec)->VisitColumns(v);
      return true;
    case kLayoutCP:
      static_cast<ControlPoint*>(rec)->VisitColumns(v);
      return true;
    case kLayoutPOI:
      static_cast<krnPOI_C*>(rec)->VisitColumns(v);
      return true;
    case kLayoutWP:
      static_cast<krnWayPoint_C*>(rec)->VisitColumns(v);
      return true;
    case kLayoutLine:
      static_cast<krnLine_C*>(rec)->VisitColumns(v);
      return true;
    case kLayoutMap:
      static_cast<Map*>(rec)->VisitColumns(v);
      return true;
    case kLayoutPropInt:
      static_cast<PropInt*>(rec)->VisitColumns(v);
      return true;
    case kLayoutPropDouble:
      static_cast<PropDouble*>(rec)->VisitColumns(v);
      return true;
    case kLayoutPropText:
      static_cast<PropText*>(rec)->VisitColumns(v);
      return true;
    case kLayoutVP:
      static_cast<ViewPoint*>(rec)->VisitColumns(v);
      return true;
    case kLayoutGPSLog:
      static_cast<GPSLog*>(rec)->VisitColumns(v);
      return true;
    case kLayoutVStyle:
      static_cast<VStyle*>(rec)->VisitColumns(v);
      return true;
    default:
      return false;
  }
}

// Visits the columns of a layout kind on a scratch record (for statement texts).
template <class V>
bool VisitLayoutColumns(uint8_t layoutKind, V& v) {
  alignas(16) unsigned char scratch[512] = {};
  krnObj_C* rec = ConstructRecordOfKind(layoutKind, scratch);
  return rec && VisitRecordColumns(layoutKind, rec, v);
}

}  // namespace btd
