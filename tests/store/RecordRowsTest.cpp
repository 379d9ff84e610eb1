// Records live as the rows of their ids in chunked arrays: a row is found by arithmetic, keeps its
// address while the table grows, and the points and GPS logs of long tracks come back whole through
// the store file, across chunk edges, after deletes, id reuse, reopening and moves between tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "base/PtrList.h"
#include "fakes/SqliteCli.h"
#include "store/GPSLog.h"
#include "store/RecordLayout.h"
#include "store/krnObjIndex_C.h"
#include "store/krnObjTable_C.h"

namespace btd {
namespace {

TEST(RecordRowsLayout, EveryIndexHasItsOwnRowInChunksOfGrowingSize) {
  struct Case {
    uint32_t index;
    size_t chunk;
    size_t row;
  };
  // Chunks of 64, 64, 128, 256, 512 rows, then 1024 each.
  const Case cases[] = {{0, 0, 0},     {63, 0, 63},     {64, 1, 0},    {127, 1, 63},   {128, 2, 0},
                        {255, 2, 127}, {256, 3, 0},     {511, 3, 255}, {512, 4, 0},    {1023, 4, 511},
                        {1024, 5, 0},  {2047, 5, 1023}, {2048, 6, 0},  {5000, 8, 904}, {1048575, 1027, 1023}};
  for (const Case& c : cases) {
    size_t chunk = 99, row = 99;
    krnObjIndex_C::Locate(c.index, &chunk, &row);
    EXPECT_EQ(chunk, c.chunk) << c.index;
    EXPECT_EQ(row, c.row) << c.index;
  }
  // Walked in order, the rows fill each chunk from its start before the next chunk begins.
  size_t lastChunk = 0, lastRow = 0;
  for (uint32_t i = 1; i < 70000; ++i) {
    size_t chunk = 0, row = 0;
    krnObjIndex_C::Locate(i, &chunk, &row);
    ASSERT_LT(row, krnObjIndex_C::RowsOfChunk(chunk)) << i;
    const bool next = (chunk == lastChunk && row == lastRow + 1) ||
                      (chunk == lastChunk + 1 && row == 0 && lastRow + 1 == krnObjIndex_C::RowsOfChunk(lastChunk));
    ASSERT_TRUE(next) << i;
    lastChunk = chunk;
    lastRow = row;
  }
}

TEST(RecordRowsLayout, RecordsKeepTheirAddressesAndFieldsWhileTheTableGrows) {
  krnObjTable_C table;
  table.Set(3, kObjWP, kLayoutWP, RecordSizeOfLayout(kLayoutWP));
  ASSERT_TRUE(table.Init(0));
  constexpr int kCount = 5000;
  std::vector<krnWayPoint_C*> recs;
  for (int i = 1; i <= kCount; ++i) {
    bool reused = true;
    auto* w = static_cast<krnWayPoint_C*>(table.Alloc(&reused));
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(reused);
    ASSERT_EQ(w->GetId(), i);
    ASSERT_EQ(w->GetLongitude(), 0.0);
    w->SetLongitude(i * 0.5, false);
    w->SetNextID(i + 1, false);
    recs.push_back(w);
  }
  // No two records share a byte.
  std::vector<const unsigned char*> starts;
  for (const krnWayPoint_C* w : recs) {
    starts.push_back(reinterpret_cast<const unsigned char*>(w));
  }
  std::sort(starts.begin(), starts.end());
  for (size_t i = 1; i < starts.size(); ++i) {
    ASSERT_GE(static_cast<size_t>(starts[i] - starts[i - 1]), sizeof(krnWayPoint_C)) << i;
  }
  for (int i = 1; i <= kCount; ++i) {
    ASSERT_EQ(table.Get(i), recs[static_cast<size_t>(i - 1)]) << i;
    auto* w = static_cast<krnWayPoint_C*>(table.Get(i));
    ASSERT_EQ(w->GetLongitude(), i * 0.5) << i;
    ASSERT_EQ(w->GetNextID(), i + 1) << i;
    ASSERT_EQ(w->GetType(), kObjWP);
    ASSERT_EQ(w->GetLibSlot(), 3);
  }
  EXPECT_EQ(table.Get(kCount + 1), nullptr);
  EXPECT_GE(table.GetIndex().GetCapacity(), static_cast<uint32_t>(kCount));
  // Freed ids at chunk edges come back last freed first, in the same place and zeroed.
  const int freed[] = {64, 65, 1024, 1025, 4097, 1};
  for (int id : freed) {
    table.FreeId(table.Get(id));
  }
  EXPECT_EQ(table.GetFreeCount(), std::size(freed));
  for (size_t k = std::size(freed); k-- > 0;) {
    bool reused = false;
    auto* w = static_cast<krnWayPoint_C*>(table.Alloc(&reused));
    ASSERT_TRUE(reused);
    EXPECT_EQ(w->GetId(), freed[k]);
    EXPECT_EQ(w, recs[static_cast<size_t>(freed[k] - 1)]);
    EXPECT_FALSE(w->IsDeleted());
    EXPECT_EQ(w->GetLongitude(), 0.0);
    EXPECT_EQ(w->GetNextID(), 0);
  }
  bool reused = true;
  EXPECT_EQ(table.Alloc(&reused)->GetId(), kCount + 1);
  EXPECT_FALSE(reused);
}

// What a track point and its GPS log must hold, kept by the test beside the store.
struct PointModel {
  int32_t line = 0;
  int32_t log = 0;
  uint32_t timeHigh = 0;
  uint32_t timeLow = 0;
  int speedQuarters = 0;
  int fix = 0;
};

class RecordRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A new store file, and a model that knows nothing yet.
  void Fresh() {
    fx = std::make_unique<testing::ProjectFixture>();
    ASSERT_TRUE(fx->Open());
    model.clear();
    order.clear();
    deleted.clear();
    deletedLogs.clear();
  }

  // Appends a point whose values follow from n (and the track's time base) alone.
  krnWayPoint_C* Append(krnLine_C* line, int n, uint32_t timeBase = 30000000u) {
    static const int kFixes[] = {2, 4, 5, 6};
    const int fix = kFixes[n % 4];
    const uint32_t high = timeBase + static_cast<uint32_t>(n);
    const uint32_t low = 1000000u + static_cast<uint32_t>(n) * 7919u;
    const GeoPoint pos(8 + n * 0.0001, 47 + (n % 7) * 0.0001, 400 + n % 50);
    krnWayPoint_C* p = CreateWaypointWithLog(fx->project(), line, GridPoint(), pos, nullptr, high, low, n * 0.25,
                                             nullptr, 0, 0, 0, 0, -fix, 0, 0, 0, 0, 0, 0);
    if (p) {
      model[p->GetId()] = PointModel{line->GetId(), p->GetGPSLogID(), high, low, n, fix};
      order[line->GetId()].push_back(p->GetId());
    }
    return p;
  }
  krnLine_C* Track(const char16_t* name, int points, int* n, uint32_t timeBase = 30000000u) {
    krnLine_C* line = CreateLine(fx->project(), name, fx->lineType(), nullptr, nullptr);
    for (int i = 0; line && i < points; ++i) {
      Append(line, (*n)++, timeBase);
    }
    return line;
  }
  void Forget(int32_t id) {
    std::vector<int32_t>& ids = order[model[id].line];
    ids.erase(std::find(ids.begin(), ids.end(), id));
    deleted.push_back(id);
    deletedLogs.push_back(model[id].log);
    model.erase(id);
  }

  // The rows the store file must hold, from the model alone.
  std::string ExpectedPointRows(uint32_t highest) const {
    std::map<int32_t, int32_t> next;
    for (const auto& [line, ids] : order) {
      for (size_t i = 0; i < ids.size(); ++i) {
        next[ids[i]] = i + 1 < ids.size() ? ids[i + 1] : 0;
      }
    }
    std::string rows;
    for (uint32_t id = 1; id <= highest; ++id) {
      const auto it = model.find(static_cast<int32_t>(id));
      if (it == model.end()) {
        rows += std::to_string(id) + "|1|0|0|0|0\n";
      } else {
        const PointModel& m = it->second;
        rows += std::to_string(id) + "|0|" + std::to_string(m.line) + "|" + std::to_string(next.at(it->first)) + "|" +
                std::to_string(m.log) + "|" + std::to_string(-m.fix) + "\n";
      }
    }
    return rows;
  }
  std::string ExpectedLogRows(uint32_t highest) const {
    std::map<int32_t, const PointModel*> byLog;
    for (const auto& [id, m] : model) {
      byLog[m.log] = &m;
    }
    std::string rows;
    for (uint32_t id = 1; id <= highest; ++id) {
      const auto it = byLog.find(static_cast<int32_t>(id));
      if (it == byLog.end()) {
        rows += std::to_string(id) + "|1|0|0|0\n";
      } else {
        const PointModel& m = *it->second;
        rows += std::to_string(id) + "|0|" + std::to_string(m.timeHigh) + "|" + std::to_string(m.timeLow) + "|" +
                std::to_string(m.speedQuarters) + "\n";
      }
    }
    return rows;
  }
  void ExpectRowsInTheFile(uint32_t highestPoint, uint32_t highestLog) {
    bool ok = false;
    EXPECT_EQ(cli.Query(fx->file(), "SELECT fID,fZero,fParentID,fNextID,fGPSLogID,fOrder FROM WP ORDER BY fID;", &ok),
              ExpectedPointRows(highestPoint));
    EXPECT_TRUE(ok);
    EXPECT_EQ(cli.Query(fx->file(),
                        "SELECT fID,fZero,fGPSTime1,fGPSTime2,CAST(fGPSSpeed*4 AS INT) FROM GPSLog ORDER BY fID;", &ok),
              ExpectedLogRows(highestLog));
    EXPECT_TRUE(ok);
  }
  // Every live point of the model, read through the store's accessors and chains.
  void ExpectPointsInTheStore() {
    krnLib_C* lib = fx->lib();
    for (const auto& [lineId, ids] : order) {
      auto* line = lib->Get<krnLine_C>(kObjLine, lineId);
      ASSERT_NE(line, nullptr) << lineId;
      std::vector<int32_t> walked;
      for (krnWayPoint_C* p = line->GetFirstWaypoint(); p && walked.size() <= ids.size(); p = p->GetNext()) {
        walked.push_back(p->GetId());
      }
      EXPECT_EQ(walked, ids) << lineId;
      EXPECT_EQ(line->CountPoints(), static_cast<int>(ids.size())) << lineId;
    }
    for (const auto& [id, m] : model) {
      auto* p = lib->Get<krnWayPoint_C>(kObjWP, id);
      ASSERT_NE(p, nullptr) << id;
      EXPECT_FALSE(p->IsDeleted()) << id;
      EXPECT_EQ(p->GetParentID(), m.line) << id;
      EXPECT_EQ(p->GetFixMode(), m.fix) << id;
      uint32_t high = 0, low = 0;
      double speed = -1;
      ASSERT_TRUE(p->GetGpsLog(&high, &low, &speed)) << id;
      EXPECT_EQ(high, m.timeHigh) << id;
      EXPECT_EQ(low, m.timeLow) << id;
      EXPECT_EQ(speed, m.speedQuarters * 0.25) << id;
    }
  }

  std::unique_ptr<testing::ProjectFixture> fx;
  testing::SqliteCli cli;
  std::map<int32_t, PointModel> model;            // live points by id
  std::map<int32_t, std::vector<int32_t>> order;  // each line's point ids in chain order
  std::vector<int32_t> deleted, deletedLogs;      // in the order they were deleted
};

TEST_F(RecordRowsTest, TracksComeBackWholeAcrossChunkEdgesAfterDeletesAndReuse) {
  struct Case {
    std::vector<int> tracks;       // points of each track
    std::vector<int32_t> deletes;  // point ids, in this order
  };
  const Case cases[] = {
      {{130}, {}},
      {{700, 500, 1100}, {64, 65, 1024, 1025, 2048, 1}},
      {{2100}, {2100, 1500, 513}},
  };
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 CLI not installed (a developer machine)";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracks.size());
    Fresh();
    int n = 1;
    std::vector<krnLine_C*> lines;
    for (int points : c.tracks) {
      lines.push_back(Track(u"track", points, &n));
    }
    const uint32_t total = static_cast<uint32_t>(n - 1);
    const int32_t lastLine = lines.back()->GetId();
    ASSERT_EQ(fx->lib()->GetHighestId(kObjWP), total);
    for (int32_t id : c.deletes) {
      auto* p = fx->lib()->Get<krnWayPoint_C>(kObjWP, id);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(p->Delete());
      Forget(id);
    }
    // New points take the freed ids, last freed first, for the point and its log alike.
    for (size_t k = deleted.size(); k-- > 0;) {
      krnWayPoint_C* p = Append(lines.back(), n++);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->GetId(), deleted[k]);
      EXPECT_EQ(p->GetGPSLogID(), deletedLogs[k]);
    }
    ExpectPointsInTheStore();
    fx->Close();
    ExpectRowsInTheFile(total, total);

    ASSERT_TRUE(fx->Open());
    ExpectPointsInTheStore();
    // Rows deleted before a reopen are reused highest id first, whatever order they were deleted in.
    std::vector<int32_t> gone = {order.begin()->second.front(), order.begin()->second.back()};
    std::sort(gone.begin(), gone.end());
    for (int32_t id : {gone[1], gone[0]}) {
      ASSERT_TRUE(fx->lib()->Get<krnWayPoint_C>(kObjWP, id)->Delete());
      Forget(id);
    }
    fx->Close();
    ExpectRowsInTheFile(total, total);
    ASSERT_TRUE(fx->Open());
    ExpectPointsInTheStore();
    krnLine_C* last = fx->lib()->Get<krnLine_C>(kObjLine, lastLine);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Append(last, n++)->GetId(), gone[1]);
    EXPECT_EQ(Append(last, n++)->GetId(), gone[0]);
    EXPECT_EQ(Append(last, n++)->GetId(), static_cast<int32_t>(total + 1));
    ExpectPointsInTheStore();
    fx->Close();
    ExpectRowsInTheFile(total + 1, total + 1);
  }
}

TEST_F(RecordRowsTest, PointsMovedBetweenTracksKeepTheirLogs) {
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 CLI not installed (a developer machine)";
  }
  int n = 1;
  // The second track's points are the earliest, so it takes the others' points: first the first
  // track's, then the third's. The start times follow the first points when the merge sorts.
  krnLine_C* a = Track(u"a", 700, &n, 30010000u);
  krnLine_C* b = Track(u"b", 500, &n, 30000000u);
  krnLine_C* c = Track(u"c", 900, &n, 30020000u);
  for (krnLine_C* line : {a, b, c}) {
    line->SetStartTime(1, 1);
  }
  const int32_t target = b->GetId();
  PtrList lines;
  lines.AddTail(a);
  lines.AddTail(b);
  lines.AddTail(c);
  ASSERT_EQ(MergeLines(lines), b);
  std::vector<int32_t> merged = order[b->GetId()];
  for (int32_t from : {a->GetId(), c->GetId()}) {
    merged.insert(merged.end(), order[from].begin(), order[from].end());
    order.erase(from);
  }
  order[target] = merged;
  for (int32_t id : merged) {
    model[id].line = target;
  }
  ExpectPointsInTheStore();
  fx->Close();
  ExpectRowsInTheFile(2100, 2100);

  // Cut between ids 1024 and 1025, whose rows sit in two chunks.
  ASSERT_TRUE(fx->Open());
  auto* cut = fx->lib()->Get<krnWayPoint_C>(kObjWP, 1024);
  ASSERT_NE(cut, nullptr);
  krnLine_C* second = nullptr;
  ASSERT_TRUE(SplitLine(cut, &second));
  ASSERT_NE(second, nullptr);
  const auto at = std::find(merged.begin(), merged.end(), 1024) + 1;
  order[target] = std::vector<int32_t>(merged.begin(), at);
  order[second->GetId()] = std::vector<int32_t>(at, merged.end());
  for (auto it = at; it != merged.end(); ++it) {
    model[*it].line = second->GetId();
  }
  ExpectPointsInTheStore();
  fx->Close();
  ExpectRowsInTheFile(2100, 2100);
  ASSERT_TRUE(fx->Open());
  ExpectPointsInTheStore();
}

TEST_F(RecordRowsTest, GridPointsOfEveryFormComeBackThroughTheFile) {
  if (!cli.Available()) {
    GTEST_SKIP() << "sqlite3 CLI not installed (a developer machine)";
  }
  struct Case {
    GridPoint given;  // at creation
    GridPoint moved;  // by SetGridPosition, then each half by its own setter
  };
  const Case cases[] = {
      {GridPoint(-1, -1), GridPoint(4, 5)},  {GridPoint(0, 0), GridPoint(-1, -1)},
      {GridPoint(4, 5), GridPoint(0, 0)},    {GridPoint(-1, 0), GridPoint(0, -1)},
      {GridPoint(-1, 7), GridPoint(-1, -1)}, {GridPoint(INT32_MIN, INT32_MAX), GridPoint(123456, -654321)},
      {GridPoint(0, 0), GridPoint(0, 0)},    {GridPoint(-1, -1), GridPoint(-1, -1)},
  };
  krnLine_C* line = CreateLine(fx->project(), u"grid", fx->lineType(), nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  const int32_t lineId = line->GetId();
  std::vector<int32_t> ids;
  std::map<int32_t, GridPoint> expected;
  for (const Case& c : cases) {
    krnWayPoint_C* p = krnLine_C::AddWaypoint(fx->project(), line, c.given, GeoPoint(8, 47, 400), nullptr, nullptr, 0,
                                              0, 0, 0, -6, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetGridPosition(), c.given);
    EXPECT_EQ(p->GetPosX(), c.given.x);
    EXPECT_EQ(p->GetPosY(), c.given.y);
    ids.push_back(p->GetId());
    expected[p->GetId()] = c.given;
  }
  auto rows = [&]() {
    std::string out;
    for (const auto& [id, g] : expected) {
      out += std::to_string(id) + "|" + std::to_string(g.x) + "|" + std::to_string(g.y) + "\n";
    }
    return out;
  };
  auto stored = [&]() { return cli.Query(fx->file(), "SELECT fID,fPosX,fPosY FROM WP ORDER BY fID;"); };
  fx->Close();
  EXPECT_EQ(stored(), rows());

  ASSERT_TRUE(fx->Open());
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto* p = fx->lib()->Get<krnWayPoint_C>(kObjWP, ids[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetGridPosition(), cases[i].given) << i;
    ASSERT_TRUE(p->SetGridPosition(cases[i].moved));
    EXPECT_EQ(p->GetGridPosition(), cases[i].moved) << i;
    // Half by half, through a form between: each half changes alone.
    ASSERT_TRUE(p->SetPosX(cases[i].given.x, true));
    EXPECT_EQ(p->GetGridPosition(), GridPoint(cases[i].given.x, cases[i].moved.y)) << i;
    ASSERT_TRUE(p->SetPosY(cases[i].given.y, true));
    EXPECT_EQ(p->GetGridPosition(), cases[i].given) << i;
    ASSERT_TRUE(p->SetGridPosition(cases[i].moved));
    expected[ids[i]] = cases[i].moved;
  }
  fx->Close();
  EXPECT_EQ(stored(), rows());

  // A deleted point's row holds zeros; the point that reuses its id holds only its own grid point.
  ASSERT_TRUE(fx->Open());
  auto* held = fx->lib()->Get<krnWayPoint_C>(kObjWP, ids[5]);  // its grid point is held beside it
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->Delete());
  EXPECT_EQ(held->GetGridPosition(), GridPoint(0, 0));
  expected[ids[5]] = GridPoint(0, 0);
  fx->Close();
  EXPECT_EQ(stored(), rows());
  ASSERT_TRUE(fx->Open());
  krnLine_C* again = fx->lib()->Get<krnLine_C>(kObjLine, lineId);
  ASSERT_NE(again, nullptr);
  krnWayPoint_C* reused = krnLine_C::AddWaypoint(fx->project(), again, GridPoint(), GeoPoint(8, 47, 400), nullptr,
                                                 nullptr, 0, 0, 0, 0, -6, 0, 0, 0);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused->GetId(), ids[5]);
  EXPECT_EQ(reused->GetGridPosition(), GridPoint(-1, -1));
  expected[ids[5]] = GridPoint(-1, -1);
  fx->Close();
  EXPECT_EQ(stored(), rows());
}

}  // namespace
}  // namespace btd
