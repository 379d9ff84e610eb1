/*
 * Runs old store files through krnLib_C::Open and checks that they either come out with the schema
 * of a newly made store or are refused without a byte changed. Old files are built from SQL
 * scripts with the sqlite3 program, which also edits them before the open and reads them back
 * afterwards. Library and program use a file in turn, so the upgrade tests keep the library in an
 * inner scope that ends before the file is queried.
 */
#include <gtest/gtest.h>

#include <string>

#include "StoreTestUtil.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "fakes/TestPaths.h"
#include "store/ObjTypeTable.h"
#include "store/krnLib_C.h"

namespace btd {
namespace {

const char* const kTables[] = {"HV_KRNLib",  "TypeD",    "TagD", "FileD",  "ValD",   "NTag", "FTag",
                               "Val",        "CP",       "POI",  "WP",     "Line",   "Map",  "PropInt",
                               "PropDouble", "PropText", "VP",   "GPSLog", "VStyle", "VSTag"};

class StoreUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    if (!cli.Available()) {
      GTEST_SKIP() << "sqlite3 CLI not installed";
    }
    fresh = (dir / "fresh.poi").string();
    krnLib_C lib;
    const std::u16string p = dir.Wide("fresh.poi");
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), p.c_str(), nullptr));
  }
  // Builds a store file from a fixture script; returns its path.
  std::string Build(const std::string& fixture, const std::string& name) {
    const std::string file = (dir / name).string();
    EXPECT_TRUE(cli.RunScript(file, testing::TestSourcePath("store/fixtures/") + fixture)) << fixture;
    return file;
  }
  void Sql(const std::string& file, const std::string& sql) {
    bool ok = false;
    cli.Query(file, sql, &ok);
    ASSERT_TRUE(ok) << sql;
  }
  bool OpenStore(const std::string& file, krnLib_C& lib) {
    // Widens byte by byte, which keeps the path intact only if it is plain ASCII. The member keeps
    // the string alive after this call returns.
    wide = std::u16string(file.begin(), file.end());
    return lib.Open(GetObjTypeTable(), wide.c_str(), nullptr);
  }
  // The shape of every table without the defaults (columns an upgrade added carry their DEFAULT).
  std::string Shape(const std::string& file) {
    // Sorting by table name makes the order of creation irrelevant, while cid keeps the column
    // order significant, so a column added in the wrong place shows up as a difference.
    return cli.Query(file,
                     "SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_master m JOIN "
                     "pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, p.cid;");
  }
  void ExpectShapeOfFreshStore(const std::string& file) {
    const std::string expect = Shape(fresh);
    // Guards against a hollow match: if the query failed for both files, two empty strings would
    // compare equal. The text looked for, such as Line|0|, marks the table's first column.
    for (const char* table : kTables) {
      ASSERT_NE(expect.find(std::string(table) + "|0|"), std::string::npos) << table;
    }
    EXPECT_EQ(Shape(file), expect);
    // quote() prints NULL as NULL and an empty name as '', which plain sqlite3 output would show
    // alike.
    EXPECT_EQ(cli.Query(file, "SELECT fUserType, fDBType, quote(fTypeName) FROM HV_KRNLib;"),
              cli.Query(fresh, "SELECT fUserType, fDBType, quote(fTypeName) FROM HV_KRNLib;"));
    // The row with fUserType 0 holds the format version in fDBType; 16 is the version Open
    // upgrades to.
    EXPECT_EQ(cli.Query(file, "SELECT fDBType FROM HV_KRNLib WHERE fUserType = 0;"), "16\n");
  }
  void ExpectRefusedAndUnchanged(const std::string& file) {
    const std::string before = testing::ReadBytes(file);
    // Two empty reads would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    {
      // The scope ends before the second read, so anything written while the library is torn down
      // counts as a change too.
      krnLib_C lib;
      EXPECT_FALSE(OpenStore(file, lib));
      EXPECT_EQ(lib.GetState(), krnLib_C::kFailed);
    }
    EXPECT_EQ(testing::ReadBytes(file), before);
  }

  testing::ScratchFolder dir;
  testing::SqliteCli cli;
  std::string fresh;
  std::u16string wide;
};

TEST_F(StoreUpgradeTest, Version9RunsEveryStep) {
  const std::string file = Build("store_v9.sql", "v9.poi");
  {
    krnLib_C lib;
    ASSERT_TRUE(OpenStore(file, lib)) << testing::NarrowAscii(lib.GetErrorText().str());
    // Track points and lines of the old store are gone; the rest is loaded.
    EXPECT_EQ(lib.FirstObject(kObjWP), nullptr);
    EXPECT_EQ(lib.FirstObject(kObjLine), nullptr);
    auto* hut = lib.Get<krnType_C>(kObjTypeD, 2);
    ASSERT_NE(hut, nullptr);
    EXPECT_EQ(std::u16string(hut->GetName()), u"H\u00fctte");
    EXPECT_EQ(hut->GetUserFlag(), 9);  // every old type definition types POIs
    EXPECT_EQ(hut->GetOrder(), 0);
    auto* poi = lib.Get<krnPOI_C>(kObjPOI, 3);
    ASSERT_NE(poi, nullptr);
    EXPECT_EQ(poi->GetGridPoint(), GridPoint(-5, 7));
    EXPECT_EQ(poi->GetRealLong(), 0.0);
    EXPECT_TRUE(lib.GetObject(kObjPOI, 2)->IsDeleted());
    EXPECT_EQ(lib.Get<ControlPoint>(kObjCP, 1)->GetName(), nullptr);
    // The freed POI id and a new WP id are given out as in any store.
    EXPECT_EQ(lib.CreatePOIObject(kObjPOI, u"new", GridPoint(), GeoPoint(1, 1, 1), 0, nullptr, nullptr)->GetId(), 2);
    EXPECT_EQ(lib.CreateWaypointObject(kObjWP, nullptr, GridPoint(), GeoPoint(1, 1, 1), nullptr, nullptr, nullptr, 0, 0,
                                       0, 0, 0, 0, 0)
                  ->GetId(),
              1);
  }
  ExpectShapeOfFreshStore(file);
  EXPECT_EQ(cli.Query(file, "SELECT fUserType, fDBType, fTypeName FROM HV_KRNLib WHERE rowid > 13;"),
            "13|17|PropInt\n14|18|PropDouble\n15|19|PropText\n16|20|VP\n17|21|GPSLog\n18|22|VStyle\n19|4|VSTag\n");
  // There is no ORDER BY, so the rows come in table order: POI, WP, Line. POI shows 3 objects and
  // 0 free because the new POI took the freed id 2 instead of a fourth one; WP counts the one
  // waypoint made above.
  EXPECT_EQ(cli.Query(file, "SELECT fObjNo, fObjFreeNo FROM HV_KRNLib WHERE fTypeName IN ('WP', 'Line', 'POI');"),
            "3|0\n1|0\n0|0\n");
  EXPECT_EQ(cli.Query(file, "SELECT COUNT(*) FROM WP;"), "1\n");
}

TEST_F(StoreUpgradeTest, StoredVersionZeroMeansNine) {
  const std::string file = Build("store_v9.sql", "v0.poi");
  // Only the version number changes, so reaching the fresh shape shows that 0 was upgraded along
  // the same path as 9.
  Sql(file, "UPDATE HV_KRNLib SET fDBType = 0 WHERE fUserType = 0;");
  {
    krnLib_C lib;
    ASSERT_TRUE(OpenStore(file, lib));
  }
  ExpectShapeOfFreshStore(file);
}

TEST_F(StoreUpgradeTest, Version11LosesTracksAndKeepsTheRest) {
  const std::string file = Build("store_v11.sql", "v11.poi");
  {
    krnLib_C lib;
    ASSERT_TRUE(OpenStore(file, lib));
    // AFailingStepLeavesTheFileAsItWas counts four WP rows in this same fixture, so 0 here means
    // that the points were dropped, not that there were none.
    EXPECT_EQ(lib.GetHighestId(kObjWP), 0u);
    EXPECT_EQ(lib.GetHighestId(kObjLine), 0u);
    EXPECT_EQ(lib.Get<krnType_C>(kObjTypeD, 1)->GetUserFlag(), 9);
    EXPECT_EQ(lib.Get<krnType_C>(kObjTypeD, 2)->GetOrder(), 2);
    auto* raster = lib.Get<Map>(kObjMap, 2);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetMapRULati(), 48.0);
    EXPECT_EQ(raster->GetMapGSize(), 256);
    EXPECT_EQ(lib.Get<krnPOI_C>(kObjPOI, 2)->GetRealLati(), 47.35);
    EXPECT_EQ(lib.Get<krnPOI_C>(kObjPOI, 2)->GetAltitude(), 0.0);
    EXPECT_EQ(lib.Get<krnTagFile_C>(kObjFileD, 1)->GetDescription(), nullptr);
    EXPECT_EQ(lib.FindPropInt(kObjPropInt, lib.GetObject(kObjPOI, 1), u"t1")->GetValue(), 30000000);
    EXPECT_EQ(std::u16string(lib.Get<ControlPoint>(kObjCP, 1)->GetName()), u"cp1");
  }
  ExpectShapeOfFreshStore(file);
}

TEST_F(StoreUpgradeTest, Version12KeepsTracksWithNewColumnsAtZero) {
  const std::string file = Build("store_v12.sql", "v12.poi");
  {
    krnLib_C lib;
    ASSERT_TRUE(OpenStore(file, lib));
    auto* wp = lib.Get<krnWayPoint_C>(kObjWP, 2);
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(wp->GetLatitude(), 47.1);
    EXPECT_EQ(wp->GetOrder(), -6);
    EXPECT_EQ(wp->GetTemperature(), 0.0);
    EXPECT_EQ(wp->GetRPMSpeed(), 0.0);
    auto* log = lib.Get<GPSLog>(kObjGPSLog, 1);
    // The getter is unsigned, so a stored -1000 comes back as 2^32 - 1000 = 4294966296.
    EXPECT_EQ(log->GetGPSTime2(), static_cast<uint32_t>(-1000));
    EXPECT_EQ(log->GetGSensorZ(), 0.0);
    EXPECT_EQ(lib.Get<krnLine_C>(kObjLine, 1)->GetLstWPID(), 2);
    // As 32 bits this is 0xFF000055: with red in the low byte and alpha in the high one, red 0x55
    // at full alpha.
    EXPECT_EQ(lib.Get<VStyle>(kObjVStyle, 1)->GetVSFColor(), -16777131);
  }
  ExpectShapeOfFreshStore(file);
}

TEST_F(StoreUpgradeTest, Version15RunsOnlyTheLastStep) {
  const std::string file = Build("store_v15.sql", "v15.poi");
  {
    krnLib_C lib;
    ASSERT_TRUE(OpenStore(file, lib));
    auto* wp = lib.Get<krnWayPoint_C>(kObjWP, 1);
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(wp->GetMBarAlti(), 498.0);
    EXPECT_EQ(wp->GetBPM(), 120.0);
    EXPECT_EQ(wp->GetRPMSpeed(), 0.0);
    EXPECT_EQ(lib.Get<GPSLog>(kObjGPSLog, 1)->GetGSensorY(), -0.5);
  }
  ExpectShapeOfFreshStore(file);
  EXPECT_EQ(cli.Query(file, "SELECT COUNT(*) FROM HV_KRNLib;"), "20\n");
}

// Both files are valid apart from the number, so the refusal rests on the version alone: 8 is just
// below the oldest accepted, 17 just above the current 16.
TEST_F(StoreUpgradeTest, Versions8And17AreRefusedAndLeftAsTheyWere) {
  const std::string v8 = Build("store_v9.sql", "v8.poi");
  Sql(v8, "UPDATE HV_KRNLib SET fDBType = 8 WHERE fUserType = 0;");
  ExpectRefusedAndUnchanged(v8);
  Sql(fresh, "UPDATE HV_KRNLib SET fDBType = 17 WHERE fUserType = 0;");
  ExpectRefusedAndUnchanged(fresh);
}

TEST_F(StoreUpgradeTest, AFailingStepLeavesTheFileAsItWas) {
  // A trigger refuses the 11 -> 12 step's version write, its last statement.
  const std::string trig = Build("store_v11.sql", "trigger.poi");
  // RAISE(ABORT) undoes just the statement that fired the trigger and leaves the transaction open,
  // so the step's earlier changes go away only if the upgrade itself rolls back.
  Sql(trig,
      "CREATE TRIGGER refuse12 BEFORE UPDATE ON HV_KRNLib WHEN NEW.fDBType = 12 BEGIN SELECT RAISE(ABORT, 'no'); "
      "END;");
  ExpectRefusedAndUnchanged(trig);
  EXPECT_EQ(cli.Query(trig, "SELECT COUNT(*) FROM WP;"), "4\n");
  EXPECT_EQ(cli.Query(trig, "SELECT fDBType FROM HV_KRNLib WHERE fUserType = 0;"), "11\n");
  // A store that already has a column the 12 -> 13 step adds.
  const std::string broken = Build("store_v12.sql", "broken.poi");
  // SQLite rejects a second column of the same name, so the step that adds it fails.
  Sql(broken, "ALTER TABLE WP ADD fTemperature DOUBLE;");
  ExpectRefusedAndUnchanged(broken);
}

TEST_F(StoreUpgradeTest, SummaryRowsMustMatchTheTypeTable) {
  const std::string fewer = (dir / "fewer.poi").string();
  std::filesystem::copy_file(fresh, fewer);
  Sql(fewer, "DELETE FROM HV_KRNLib WHERE fTypeName = 'VSTag';");
  ExpectRefusedAndUnchanged(fewer);

  const std::string renamed = (dir / "renamed.poi").string();
  std::filesystem::copy_file(fresh, renamed);
  // The number of rows is right here, so the refusal comes from comparing names.
  Sql(renamed, "UPDATE HV_KRNLib SET fTypeName = 'Lines' WHERE fTypeName = 'Line';");
  ExpectRefusedAndUnchanged(renamed);

  const std::string extra = (dir / "extra.poi").string();
  std::filesystem::copy_file(fresh, extra);
  // Type 20 lies one past the last known type, 19; a row beyond the known ones does not stop the
  // open.
  Sql(extra, "INSERT INTO HV_KRNLib VALUES (20, 4, 0, 0, 'Extra');");
  krnLib_C lib;
  EXPECT_TRUE(OpenStore(extra, lib));
}

TEST_F(StoreUpgradeTest, TablesMustHoldTheirCountedRowsInIdOrder) {
  const std::string missing = (dir / "missing.poi").string();
  std::filesystem::copy_file(fresh, missing);
  Sql(missing, "INSERT INTO Map VALUES (1, 0, 'GLOBAL', NULL, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);");
  // The summary row promises two maps while the table holds one.
  Sql(missing, "UPDATE HV_KRNLib SET fObjNo = 2 WHERE fTypeName = 'Map';");
  ExpectRefusedAndUnchanged(missing);

  const std::string gap = (dir / "gap.poi").string();
  std::filesystem::copy_file(fresh, gap);
  Sql(gap, "INSERT INTO GPSLog VALUES (1, 0, 1, 1, 0, 0, 0, 0);");
  // Ids 1 and 3 make two rows, which agrees with the count set below, so only the gap at 2 can
  // cause the refusal.
  Sql(gap, "INSERT INTO GPSLog VALUES (3, 0, 1, 1, 0, 0, 0, 0);");
  Sql(gap, "UPDATE HV_KRNLib SET fObjNo = 2 WHERE fTypeName = 'GPSLog';");
  ExpectRefusedAndUnchanged(gap);
}

}  // namespace
}  // namespace btd
