/*
 * Checks what the store library leaves on disk by reading the file back through the sqlite3
 * command line, independently of the library's own readers. A typical test opens a krnLib_C on a
 * path in a scratch folder, lets it create or change records, and compares the CLI's text output
 * with exact strings. The library must have committed or closed before a query, because another
 * connection sees committed data only. The last test queries no file and checks the library's
 * answers after a failed open instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "store/ObjTypeTable.h"
#include "store/krnLib_C.h"

namespace btd {
namespace {

// The statements a new store must hold, as written for the file format.
const char* const kExpectedSchema[] = {
    "HV_KRNLib|CREATE TABLE HV_KRNLib (fUserType INT, fDBType INT, fObjNo INT, fObjFreeNo INT, fTypeName "
    "VARCHAR(128))",
    "TypeD|CREATE TABLE TypeD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fIcon VARCHAR(256), fParentID INT, "
    "fValID INT, fOrder INT, fUserFlag INT, fVStyleID INT)",
    "TagD|CREATE TABLE TagD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fDescription "
    "VARCHAR(256), fUserText TEXT)",
    "FileD|CREATE TABLE FileD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fDescription "
    "VARCHAR(256), fUserText TEXT)",
    "ValD|CREATE TABLE ValD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fParentID INT, fObjType INT, fNextID "
    "INT, fPrevID INT, fUserFlag INT)",
    "NTag|CREATE TABLE NTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT)",
    "FTag|CREATE TABLE FTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT)",
    "Val|CREATE TABLE Val (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT, "
    "fValue TEXT)",
    "CP|CREATE TABLE CP (fID INT PRIMARY KEY, fZero INT, fParentID INT, fPosX INT, fPosY INT, fLongitude DOUBLE, "
    "fLatitude DOUBLE, fName TEXT)",
    "POI|CREATE TABLE POI (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(128), fTypeID INT, fMapID INT, fLongitude "
    "DOUBLE, fLatitude DOUBLE, fRealLong DOUBLE, fRealLati DOUBLE, fAltitude DOUBLE)",
    "WP|CREATE TABLE WP (fID INT PRIMARY KEY, fZero INT, fParentID INT, fNextID INT, fGPSLogID INT, fMapID INT, fPosX "
    "INT, fPosY INT, fLongitude DOUBLE, fLatitude DOUBLE, fAltitude DOUBLE, fOrder INT, fTemperature DOUBLE, fMBar "
    "DOUBLE, fBPM DOUBLE, fRPM DOUBLE, fMBarAlti DOUBLE, fRPMSpeed DOUBLE)",
    "Line|CREATE TABLE Line (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fTypeID INT, fIsGroup INT, fParentID "
    "INT, fVPID INT, fStartID INT, fEndID INT, f1stWPID INT, fLstWPID INT, fMapID INT)",
    "Map|CREATE TABLE Map (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fFile VARCHAR(256), fParentID INT, "
    "fBeCal INT, fOrder INT, fMapLevel INT, fMapGSize INT, fMapWidth INT, fMapHeight INT, fMapGlobal INT, fMapLBLong "
    "DOUBLE, fMapLBLati DOUBLE, fMapLULong DOUBLE, fMapLULati DOUBLE, fMapRULong DOUBLE, fMapRULati DOUBLE, "
    "fMapRBLong DOUBLE, fMapRBLati DOUBLE)",
    "PropInt|CREATE TABLE PropInt (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, "
    "fUserFlag INT, fValue INT)",
    "PropDouble|CREATE TABLE PropDouble (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID "
    "INT, fUserFlag INT, fValue DOUBLE)",
    "PropText|CREATE TABLE PropText (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, "
    "fUserFlag INT, fValue TEXT)",
    "VP|CREATE TABLE VP (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(128), fTypeID INT, fParentID INT, fPOIID INT, "
    "fWPID INT, fVPID INT, fOrder INT)",
    "GPSLog|CREATE TABLE GPSLog (fID INT PRIMARY KEY, fZero INT, fGPSTime1 INT, fGPSTime2 INT, fGPSSpeed DOUBLE, "
    "fGSensorX DOUBLE, fGSensorY DOUBLE, fGSensorZ DOUBLE)",
    "VStyle|CREATE TABLE VStyle (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fVSDefineType INT, fVSStyleType "
    "INT, fVSPattern INT, fVSWidth INT, fVSHeight INT, fVSFColor INT, fVSBColor INT, fVSOColor INT, fVSFontSize INT, "
    "fVSFontName VARCHAR(128), fVSPatternName VARCHAR(128), fVSIconName VARCHAR(128))",
    "VSTag|CREATE TABLE VSTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID "
    "INT)",
};

// GoogleTest builds a new fixture object for each test, so the folder object and the paths are not
// shared between tests.
class StoreSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    // A skip in SetUp also keeps the test body from running, so the bodies can query without
    // asking for the tool again.
    if (!cli.Available()) {
      GTEST_SKIP() << "sqlite3 CLI not installed";
    }
    // Both strings name the same file, in UTF-16 for the library and narrow for the CLI. The name
    // must change in both, or the queries look at a different file from the one opened.
    path = dir.Wide("hvuser.poi");
    file = (dir / "hvuser.poi").string();
  }
  testing::ScratchFolder dir;
  testing::SqliteCli cli;
  std::u16string path;
  std::string file;
};

TEST_F(StoreSchemaTest, NewStoreHasTheExactSchemaInUtf16) {
  {
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
    EXPECT_EQ(lib.GetState(), krnLib_C::kOpen);
    lib.Close();
  }
  // SQLite fixes the text encoding when a database is created, so a wrong value here would stay
  // with the store.
  EXPECT_EQ(cli.Query(file, "PRAGMA encoding;"), "UTF-16le\n");
  std::string expected;
  for (const char* line : kExpectedSchema) {
    expected += line;
    expected += '\n';
  }
  // sqlite_master keeps the statement text, so spacing and type spelling count, and rowid order
  // makes the order of creation part of the check. INT PRIMARY KEY, unlike INTEGER PRIMARY KEY, is
  // no alias of the rowid, so SQLite adds an automatic index whose sql is NULL; the filter leaves
  // those to the next query.
  EXPECT_EQ(cli.Query(file, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid;"), expected);
  // Nothing else but SQLite's own key indexes.
  EXPECT_EQ(cli.Query(file,
                      "SELECT COUNT(*) FROM sqlite_master WHERE sql IS NULL AND NOT (type = 'index' AND name LIKE "
                      "'sqlite_autoindex_%');"),
            "0\n");
}

TEST_F(StoreSchemaTest, SummaryHasHeaderAnd19TypeRows) {
  {
    // There is no Close() here: the header and type rows must be in the file once the scope has
    // destroyed the library.
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
  }
  // quote() prints a real NULL as NULL and text in single quotes, so an empty name in the header
  // row would show as '' and fail.
  std::string expected = "0|16|0|0|NULL\n";
  const ObjTypeRow* t = GetObjTypeTable();
  for (int i = 0; t[i].typeId; ++i) {
    // Copying the name unit by unit into a narrow string keeps it intact only while table names
    // are ASCII.
    const std::u16string name(t[i].tableName);
    expected += std::to_string(t[i].typeId) + "|" + std::to_string(t[i].layoutKind) + "|0|0|'" +
                std::string(name.begin(), name.end()) + "'\n";
  }
  EXPECT_EQ(cli.Query(file, "SELECT fUserType, fDBType, fObjNo, fObjFreeNo, quote(fTypeName) FROM HV_KRNLib;"),
            expected);
  // One header and 19 types. The literal catches a type lost from GetObjTypeTable(), which the
  // loop would drop from the expected text as well.
  EXPECT_EQ(cli.Query(file, "SELECT COUNT(*) FROM HV_KRNLib;"), "20\n");
  for (const char* table : {"TypeD", "WP", "GPSLog", "VSTag"}) {
    EXPECT_EQ(cli.Query(file, std::string("SELECT COUNT(*) FROM ") + table + ";"), "0\n") << table;
  }
}

TEST_F(StoreSchemaTest, CountersFollowEveryCreateAndDelete) {
  {
    krnLib_C lib;
    ASSERT_TRUE(lib.Open(GetObjTypeTable(), path.c_str(), nullptr));
    ASSERT_NE(lib.CreateMap(kObjMap, u"GLOBAL", nullptr, nullptr, true), nullptr);
    for (int i = 0; i < 3; ++i) {
      // The logs get ids 1, 2 and 3 and carry 0, 1 and 2 in fGPSTime2, which tells them apart in
      // the last query.
      ASSERT_NE(lib.CreateGpsLog(kObjGPSLog, 1, i, 0, 0, 0, 0), nullptr);
    }
    ASSERT_TRUE(lib.DeleteObject(lib.GetObject(kObjGPSLog, 2)));
    ASSERT_TRUE(lib.Commit());
    // Deleting log 2 leaves fObjNo at 3 and raises fObjFreeNo to 1, so fObjNo still counts the
    // freed id.
    EXPECT_EQ(cli.Query(file, "SELECT fObjNo, fObjFreeNo FROM HV_KRNLib WHERE fTypeName IN ('Map', 'GPSLog');"),
              "1|0\n3|1\n");
    ASSERT_TRUE(lib.Commit());  // a second commit still rewrites the counters
    // Written since the last commit and kept by the close.
    ASSERT_NE(lib.CreateGpsLog(kObjGPSLog, 1, 9, 0, 0, 0, 0), nullptr);
  }
  // The fourth log took the freed id 2 instead of a new id 4: fObjNo stays 3, fObjFreeNo returns
  // to 0, and row 2 now holds 9.
  EXPECT_EQ(cli.Query(file, "SELECT fObjNo, fObjFreeNo FROM HV_KRNLib WHERE fTypeName = 'GPSLog';"), "3|0\n");
  EXPECT_EQ(cli.Query(file, "SELECT fID, fZero, fGPSTime2 FROM GPSLog ORDER BY fID;"), "1|0|0\n2|0|9\n3|0|2\n");
}

TEST_F(StoreSchemaTest, LibraryThatFailedToOpenAnswersNothing) {
  krnLib_C lib;
  // SQLite creates a missing database file but not a missing folder, so this open fails.
  std::u16string bad = dir.Wide("missing/folder/hvuser.poi");
  EXPECT_FALSE(lib.Open(GetObjTypeTable(), bad.c_str(), nullptr));
  EXPECT_EQ(lib.GetState(), krnLib_C::kFailed);
  EXPECT_EQ(lib.CreateMap(kObjMap, u"GLOBAL", nullptr, nullptr, true), nullptr);
  EXPECT_EQ(lib.GetObject(kObjMap, 1), nullptr);
  EXPECT_EQ(lib.FirstObject(kObjMap), nullptr);
  PtrList list;
  EXPECT_EQ(lib.ListAll(kObjMap, list), 0);
  // Even the table name is null, although Open was given the type table.
  EXPECT_EQ(lib.GetTableName(kObjMap), nullptr);
}

}  // namespace
}  // namespace btd
