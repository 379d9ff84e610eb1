#pragma once
// The live POIs of a project, in memory and as the project's own connection reads them from the store:
// the tests of a store that refuses writes compare the two.
#include <cstdint>
#include <vector>

#include "store/ObjTypeTable.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnObjTable_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"

namespace btd::testing {

inline std::vector<int32_t> PoisInMemory(krnProject_C* project) {
  std::vector<int32_t> ids;
  krnObjTable_C* table = project->GetLibrary()->GetDB()->GetObjTable(kObjPOI);
  for (uint32_t id = 1; table && id <= table->GetHighestId(); ++id) {
    krnObj_C* rec = table->Get(static_cast<int32_t>(id));
    krnPOI_C* poi = rec ? rec->As<krnPOI_C>() : nullptr;
    if (poi && !poi->IsDeleted()) {
      ids.push_back(poi->GetId());
    }
  }
  return ids;
}

inline std::vector<int32_t> PoisInStore(krnProject_C* project) {
  std::vector<int32_t> ids;
  krnSQLiteDB_C* db = project->GetLibrary()->GetDB()->GetConnection();
  bool row = false;
  if (!db->Prepare(u"SELECT fID FROM POI WHERE fZero=0 ORDER BY fID;")) {
    return {-1};
  }
  while (db->Step(&row) && row) {
    ids.push_back(db->ColumnInt(1));
  }
  db->Finalize();
  return ids;
}

}  // namespace btd::testing
