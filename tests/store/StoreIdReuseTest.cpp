#include <gtest/gtest.h>

#include <string>

#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "store/ObjTypeTable.h"
#include "store/krnLib_C.h"

namespace btd {
namespace {

class StoreIdReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    path = dir.Wide("hvuser.poi");
    file = (dir / "hvuser.poi").string();
  }
  krnPOI_C* NewPOI(krnLib_C& lib, const char16_t* name) {
    return lib.CreatePOIObject(kObjPOI, name, GridPoint(1, 2), GeoPoint(3, 4, 5), 0, nullptr, nullptr);
  }
  testing::ScratchFolder dir;
  testing::SqliteCli cli;
  std::u16string path;
  std::string file;
};

TEST_F(StoreIdReuseTest, DeletedIdsComeBackLastFreedFirst) {
  krnLib_C lib;
  ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  for (int i = 1; i <= 6; ++i) {
    krnPOI_C* p = NewPOI(lib, u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetId(), i);
  }
  ASSERT_TRUE(lib.DeleteObject(lib.GetObject(kObjPOI, 3)));
  ASSERT_TRUE(lib.DeleteObject(lib.GetObject(kObjPOI, 5)));
  // Iteration skips them; a lookup still finds the deleted record.
  int live = 0;
  for (krnObj_C* o = lib.FirstObject(kObjPOI); o; o = lib.NextObject(o)) {
    EXPECT_NE(o->GetId(), 3);
    EXPECT_NE(o->GetId(), 5);
    ++live;
  }
  EXPECT_EQ(live, 4);
  ASSERT_NE(lib.GetObject(kObjPOI, 3), nullptr);
  EXPECT_TRUE(lib.GetObject(kObjPOI, 3)->IsDeleted());
  EXPECT_EQ(lib.GetObject(kObjPOI, 3)->GetId(), 3);
  // A second delete changes nothing.
  EXPECT_TRUE(lib.DeleteObject(lib.GetObject(kObjPOI, 3)));
  EXPECT_EQ(NewPOI(lib, u"a")->GetId(), 5);
  EXPECT_EQ(NewPOI(lib, u"b")->GetId(), 3);
  EXPECT_EQ(NewPOI(lib, u"c")->GetId(), 7);
}

TEST_F(StoreIdReuseTest, ReopenedStoreReusesDeletedRowByUpdate) {
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 CLI not installed";
  }
  {
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
    for (int i = 1; i <= 5; ++i) {
      ASSERT_NE(NewPOI(lib, u"p"), nullptr);
    }
    ASSERT_TRUE(lib.DeleteObject(lib.GetObject(kObjPOI, 3)));
  }
  EXPECT_EQ(cli.Query(file, "SELECT fID, fZero, quote(fName), fRealLong FROM POI WHERE fID = 3;"), "3|1|NULL|0.0\n");
  EXPECT_EQ(cli.Query(file, "SELECT fObjNo, fObjFreeNo FROM HV_KRNLib WHERE fTypeName = 'POI';"), "5|1\n");
  {
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
    int count = 0;
    for (krnObj_C* o = lib.FirstObject(kObjPOI); o; o = lib.NextObject(o)) {
      ++count;
    }
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(lib.GetObject(kObjPOI, 3)->IsDeleted());
    krnPOI_C* again = NewPOI(lib, u"again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetId(), 3);
    krnPOI_C* next = NewPOI(lib, u"next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetId(), 6);
  }
  // Id 3 kept its row (UPDATE), id 6 got a new one (INSERT).
  EXPECT_EQ(cli.Query(file, "SELECT rowid, fID, fZero, fName FROM POI ORDER BY rowid;"),
            "1|1|0|p\n2|2|0|p\n3|3|0|again\n4|4|0|p\n5|5|0|p\n6|6|0|next\n");
  EXPECT_EQ(cli.Query(file, "SELECT fObjNo, fObjFreeNo FROM HV_KRNLib WHERE fTypeName = 'POI';"), "6|0\n");
}

TEST_F(StoreIdReuseTest, ManyRecordsAreAllFoundAfterReopen) {
  const int kCount = 20481;
  {
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
    for (int i = 1; i <= kCount; ++i) {
      GPSLog* g = lib.CreateGpsLog(kObjGPSLog, 0x01D00000u, static_cast<uint32_t>(i), i * 0.5, 0, 0, 0);
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(g->GetId(), i);
    }
    ASSERT_TRUE(lib.DeleteObject(lib.GetObject(kObjGPSLog, 20481)));
    ASSERT_TRUE(lib.DeleteObject(lib.GetObject(kObjGPSLog, 20000)));
  }
  krnLib_C lib;
  ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  EXPECT_EQ(lib.GetHighestId(kObjGPSLog), static_cast<uint32_t>(kCount));
  for (int i = 1; i <= kCount; ++i) {
    auto* g = lib.Get<GPSLog>(kObjGPSLog, i);
    ASSERT_NE(g, nullptr) << i;
    ASSERT_EQ(g->GetId(), i);
    if (i == 20481 || i == 20000) {
      ASSERT_TRUE(g->IsDeleted());
    } else {
      ASSERT_EQ(g->GetGPSTime2(), static_cast<uint32_t>(i));
      ASSERT_EQ(g->GetGPSTime1(), 0x01D00000u);
    }
  }
  // Loaded deleted rows are reused highest first.
  EXPECT_EQ(lib.CreateGpsLog(kObjGPSLog, 0, 0, 0, 0, 0, 0)->GetId(), 20481);
  EXPECT_EQ(lib.CreateGpsLog(kObjGPSLog, 0, 0, 0, 0, 0, 0)->GetId(), 20000);
}

TEST_F(StoreIdReuseTest, DeletingAnObjectDeletesThePropertiesItOwns) {
  krnLib_C lib;
  ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  krnPOI_C* a = NewPOI(lib, u"a");
  krnPOI_C* b = NewPOI(lib, u"b");
  ASSERT_NE(lib.CreatePropInt(kObjPropInt, a, u"t1", 1, 0), nullptr);
  ASSERT_NE(lib.CreatePropText(kObjPropText, a, u"_CAShowName", u"A", 0), nullptr);
  ASSERT_NE(lib.CreatePropInt(kObjPropInt, b, u"t1", 2, 0), nullptr);
  ASSERT_TRUE(lib.DeleteObject(a));
  krnPOI_C* reused = NewPOI(lib, u"c");
  ASSERT_EQ(reused->GetId(), 1);
  EXPECT_EQ(lib.FindPropInt(kObjPropInt, reused, u"t1"), nullptr);
  EXPECT_EQ(lib.FindPropText(kObjPropText, reused, u"_CAShowName"), nullptr);
  ASSERT_NE(lib.FindPropInt(kObjPropInt, b, u"t1"), nullptr);
  EXPECT_EQ(lib.FindPropInt(kObjPropInt, b, u"t1")->GetValue(), 2);
}

TEST_F(StoreIdReuseTest, NonStandardTypeTableOpensWithSearchedSlots) {
  const ObjTypeRow table[] = {
      {5, kLayoutMap, 0, u"Maps"},
      {2, kLayoutPOI, 0, u"Points"},
      {0, 0, 0, nullptr},
  };
  {
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(table, path.c_str(), nullptr));
    EXPECT_EQ(std::u16string(lib.GetTableName(2)), u"Points");
    EXPECT_EQ(lib.GetLayoutKind(5), kLayoutMap);
    EXPECT_EQ(lib.GetLayoutKind(1), 0);
    krnObj_C* rec = lib.AllocObject(2, nullptr);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(lib.InsertObject(rec));
  }
  krnLib_C lib;
  ASSERT_TRUE(lib.Open(table, path.c_str(), nullptr));
  EXPECT_NE(lib.GetObject(2, 1), nullptr);
  // The standard table does not match this store's summary.
  krnLib_C other;
  EXPECT_FALSE(other.Open(GetObjTypeTable(), path.c_str(), nullptr));
}

}  // namespace
}  // namespace btd
