#include <gtest/gtest.h>

#include <vector>

#include "store/GPSLog.h"
#include "store/ObjTypeTable.h"
#include "store/RecordLayout.h"
#include "store/krnLibRegistry.h"
#include "store/krnLib_C.h"
#include "store/krnObjTable_C.h"

namespace btd {
namespace {

class RecordTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.Set(7, kObjGPSLog, kLayoutGPSLog, RecordSizeOfLayout(kLayoutGPSLog));
    ASSERT_TRUE(table.Init(0));
  }
  krnObj_C* Alloc(bool expectReused) {
    bool reused = !expectReused;
    krnObj_C* rec = table.Alloc(&reused);
    EXPECT_EQ(reused, expectReused);
    return rec;
  }
  krnObjTable_C table;
};

TEST_F(RecordTableTest, IdsRunFromOneAndRecordsCarrySlotAndType) {
  for (int i = 1; i <= 5; ++i) {
    krnObj_C* rec = Alloc(false);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->GetId(), i);
    EXPECT_EQ(rec->GetType(), kObjGPSLog);
    EXPECT_EQ(rec->GetLibSlot(), 7);
    EXPECT_FALSE(rec->IsDeleted());
    EXPECT_EQ(table.Get(i), rec);
  }
  EXPECT_EQ(table.GetHighestId(), 5u);
  EXPECT_EQ(table.Get(0), nullptr);
  EXPECT_EQ(table.Get(6), nullptr);
  EXPECT_EQ(table.Get(-1), nullptr);
}

TEST_F(RecordTableTest, FreedIdsAreReusedLastFreedFirstWithZeroedFields) {
  std::vector<krnObj_C*> recs;
  for (int i = 0; i < 6; ++i) {
    recs.push_back(Alloc(false));
  }
  static_cast<GPSLog*>(recs[2])->SetGPSSpeed(42.5, false);
  table.FreeId(recs[2]);  // id 3
  table.FreeId(recs[4]);  // id 5
  EXPECT_EQ(table.GetFreeCount(), 2u);
  EXPECT_TRUE(recs[2]->IsDeleted());
  // A deleted record keeps its own id.
  EXPECT_EQ(recs[2]->GetId(), 3);
  EXPECT_EQ(table.Get(3), recs[2]);

  krnObj_C* a = Alloc(true);
  krnObj_C* b = Alloc(true);
  EXPECT_EQ(a->GetId(), 5);
  EXPECT_EQ(b->GetId(), 3);
  EXPECT_EQ(b, recs[2]);
  EXPECT_FALSE(b->IsDeleted());
  EXPECT_EQ(static_cast<GPSLog*>(b)->GetGPSSpeed(), 0.0);
  EXPECT_EQ(table.GetFreeCount(), 0u);
  EXPECT_EQ(Alloc(false)->GetId(), 7);
}

TEST_F(RecordTableTest, FreeingTwiceDoesNotLoopTheChain) {
  for (int i = 0; i < 3; ++i) {
    Alloc(false);
  }
  table.FreeId(table.Get(2));
  table.FreeId(table.Get(2));
  EXPECT_EQ(table.GetFreeCount(), 1u);
  EXPECT_EQ(Alloc(true)->GetId(), 2);
  EXPECT_EQ(Alloc(false)->GetId(), 4);
}

TEST_F(RecordTableTest, LoadedDeletedRowsAreReusedHighestFirst) {
  for (int id = 1; id <= 5; ++id) {
    krnObj_C* rec = table.AddLoaded(id, id == 2 || id == 4);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->GetId(), id);
  }
  EXPECT_EQ(table.AddLoaded(7, false), nullptr);  // rows come in id order without gaps
  EXPECT_EQ(table.GetFreeCount(), 2u);
  EXPECT_TRUE(table.Get(2)->IsDeleted());
  EXPECT_EQ(Alloc(true)->GetId(), 4);
  EXPECT_EQ(Alloc(true)->GetId(), 2);
  EXPECT_EQ(Alloc(false)->GetId(), 6);
}

TEST_F(RecordTableTest, ManyRecordsKeepStableAddressesAndAreAllFound) {
  const int kCount = 20481 + 300;
  std::vector<krnObj_C*> recs;
  for (int i = 0; i < kCount; ++i) {
    krnObj_C* rec = Alloc(false);
    static_cast<GPSLog*>(rec)->SetGPSTime2(static_cast<uint32_t>(i + 1), false);
    recs.push_back(rec);
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(table.Get(i + 1), recs[i]) << i;
    ASSERT_EQ(static_cast<GPSLog*>(recs[i])->GetGPSTime2(), static_cast<uint32_t>(i + 1));
  }
  // Reuse above the old hashed-mode threshold finds exactly the freed record.
  table.FreeId(recs[20490]);
  table.FreeId(recs[100]);
  EXPECT_EQ(Alloc(true), recs[100]);
  EXPECT_EQ(Alloc(true), recs[20490]);
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

TEST(LibRegistryTest, LowestFreeSlotAndFullTable) {
  krnLibRegistry& reg = krnLibRegistry::Instance();
  EXPECT_EQ(GetLibraryBySlot(0), nullptr);
  EXPECT_EQ(GetLibraryBySlot(255), nullptr);
  // Stand-in libraries: the registry keeps pointers and never touches them.
  std::vector<krnLib_C> libs(260);
  std::vector<uint8_t> slots;
  for (krnLib_C& lib : libs) {
    const uint8_t slot = reg.Register(&lib);
    if (slot == 0) {
      break;
    }
    EXPECT_EQ(reg.Get(slot), &lib);
    slots.push_back(slot);
  }
  EXPECT_EQ(reg.GetCount(), 254);  // slots 1..254, then full
  EXPECT_EQ(reg.Register(&libs[259]), 0);
  ASSERT_GE(slots.size(), 10u);
  reg.Unregister(slots[9]);
  reg.Unregister(slots[4]);
  EXPECT_EQ(reg.Get(slots[4]), nullptr);
  EXPECT_EQ(reg.Register(&libs[258]), slots[4]);  // the lowest free slot first
  EXPECT_EQ(reg.Register(&libs[257]), slots[9]);
  reg.Unregister(slots[4]);
  reg.Unregister(slots[9]);
  for (uint8_t s : slots) {
    reg.Unregister(s);
  }
}

}  // namespace
}  // namespace btd
