#pragma once
// The static object type table of the project store: one row per object type with its layout kind,
// record size and table name (the table name doubles as the type's name). Type ids and layout kinds
// are fixed by the store file format.
#include <cstdint>

namespace btd {

// Type ids (rows of the standard table).
enum : uint8_t {
  kObjTypeD = 1,
  kObjTagD = 2,
  kObjFileD = 3,
  kObjValD = 4,
  kObjNTag = 5,
  kObjFTag = 6,
  kObjVal = 7,
  kObjCP = 8,
  kObjPOI = 9,
  kObjWP = 10,
  kObjLine = 11,
  kObjMap = 12,
  kObjPropInt = 13,
  kObjPropDouble = 14,
  kObjPropText = 15,
  kObjVP = 16,
  kObjGPSLog = 17,
  kObjVStyle = 18,
  kObjVSTag = 19,
  kObjTypeCount = 19,
};

// Layout kinds: the field layout and the table form of a type (10 to 15 do not occur).
enum : uint8_t {
  kLayoutTypeD = 1,
  kLayoutTagFile = 2,
  kLayoutValD = 3,
  kLayoutRelation = 4,
  kLayoutVal = 5,
  kLayoutCP = 6,
  kLayoutPOI = 7,
  kLayoutWP = 8,
  kLayoutLine = 9,
  kLayoutMap = 16,
  kLayoutPropInt = 17,
  kLayoutPropDouble = 18,
  kLayoutPropText = 19,
  kLayoutVP = 20,
  kLayoutGPSLog = 21,
  kLayoutVStyle = 22,
};

// The schema version this program writes; older stores are upgraded from kOldestStoreVersion on.
constexpr int kStoreVersion = 16;
constexpr int kOldestStoreVersion = 9;

struct ObjTypeRow {
  uint8_t typeId;  // 0 ends the table
  uint8_t layoutKind;
  uint32_t recordSize;  // bytes of the in-memory record (the C++ class of the layout)
  const char16_t* tableName;
};

// The 19 standard rows and a terminating all-zero row.
const ObjTypeRow* GetObjTypeTable();

// Size of the in-memory record class of a layout kind; 0 for a kind without a record form.
uint32_t RecordSizeOfLayout(uint8_t layoutKind);
// True for the layout kinds that have a record and table form.
bool IsKnownLayout(uint8_t layoutKind);

}  // namespace btd
