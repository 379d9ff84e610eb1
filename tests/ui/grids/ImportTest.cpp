#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QLabel>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/GeoBox.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/HostileFiles.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestData.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MsdBinRecord.h"
#include "log/UnicsvRows.h"
#include "platform/FolderWrite.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/ViewPoint.h"
#include "store/krnPOI_C.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {
namespace {

using testing::N;

MsdBinRecord Session(int hour, int minute, int second, double lat = 4807.038, double lon = 1131.0) {
  MsdBinRecord r;
  r.reason = 'T';
  r.latitude = lat;
  r.longitude = lon;
  r.utc = static_cast<uint32_t>(MakeTime64Utc(2020, 5, 17, hour, minute, second));
  r.milliseconds = 500;
  r.speed = 36.0f;
  r.height = 512.5f;
  r.heading = 90.0f;
  r.gX = 512;
  r.hdop = 1.25f;
  r.vdop = 2.5f;
  r.fixMode = 3;
  return r;
}

std::string Bytes(const std::vector<MsdBinRecord>& records) {
  std::string s(records.size() * MsdBinRecord::kSize, '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].Encode(reinterpret_cast<uint8_t*>(&s[i * MsdBinRecord::kSize]));
  }
  return s;
}

std::vector<krnLine_C*> ProjectLines(krnProject_C* project) { return testing::ProjectLinesOf(project); }

std::vector<krnWayPoint_C*> Points(const krnLine_C* line) {
  std::vector<krnWayPoint_C*> points;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    points.push_back(p);
  }
  return points;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
    files_.MakeDir("working");
    GetProjectMgr()->workingFolder = WideString(std::u16string_view(files_.Wide("working/")));
    ClearTrackSourceFiles();
  }
  void TearDown() override {
    GetProjectMgr()->project = nullptr;
    GetProjectMgr()->workingFolder.Empty();
    UiResourceManager::Get().Clear();
  }

  std::u16string WriteFile(const std::string& name, const std::string& bytes) {
    files_.WriteFile(name, bytes);
    return files_.Wide(name);
  }

  // A selection answered with the ticks given per row; the prompt is checked on the way.
  void AnswerSelection(std::vector<bool> ticks, int code = IDOK) {
    prompter_.AnswerDialog([ticks, code](BtdDialog& d) {
      auto& dlg = static_cast<CSelectTrackDlg&>(d);
      EXPECT_EQ("Please select tracks to add to current project:", N(dlg.Control<QLabel>(1260)->text()));
      EXPECT_EQ(static_cast<int>(ticks.size()), dlg.Grid()->RowCount());
      for (int r = 0; r < dlg.Grid()->RowCount() && r < static_cast<int>(ticks.size()); ++r) {
        dlg.Grid()->SetRowChecked(r, ticks[r]);
      }
      return code;
    });
  }

  TempSettingsRoot settings_;
  testing::ScratchFolder files_;
  testing::ProjectFixture fx_;
  testing::ScriptedPrompter prompter_;
};

TEST_F(ImportTest, SessionRecordsBecomeTracksWithTheirRawFields) {
  MsdBinRecord button = Session(10, 0, 30, -4807.038, -1131.0);
  button.reason = 'B';
  MsdBinRecord simulator = Session(10, 0, 40);
  simulator.fixMode = 8;  // valid 256: no point
  const std::string bytes = Bytes({Session(10, 0, 0), button, simulator, Session(10, 0, 50)});
  const std::u16string path = WriteFile("S1.BIN", bytes + std::string(64, '\xFF') + bytes.substr(0, 20));
  CWpGridListWnd grid;
  krnLine_C* track = grid.ImportMsdBinFile(path, kDriveHWW3600, u"HW-W3600");
  ASSERT_NE(nullptr, track);
  EXPECT_EQ("HW-W3600 2020/05/17 10:00", N(std::u16string(track->GetName())));
  ASSERT_EQ(1, grid.NewTrackList.GetCount());
  EXPECT_EQ(track, grid.NewTrackList.GetHead());
  const std::vector<krnWayPoint_C*> points = Points(track);
  ASSERT_EQ(3u, points.size());
  EXPECT_NEAR(48.1173, points[0]->GetLatitude(), 1e-9);
  EXPECT_NEAR(11.516666666666667, points[0]->GetLongitude(), 1e-9);
  EXPECT_NEAR(-48.1173, points[1]->GetLatitude(), 1e-9);
  EXPECT_EQ(8, points[0]->GetFixMode());  // fix mode 3 gives valid bits 8
  EXPECT_EQ(1.0, points[0]->GetTemperature());
  EXPECT_EQ(8.0, points[1]->GetTemperature());
  uint32_t high = 0, low = 0;
  double speed = 0;
  ASSERT_TRUE(points[2]->GetGpsLog(&high, &low, &speed));
  GpsTime expected;
  expected.SetFromTime64(MakeTime64Utc(2020, 5, 17, 10, 0, 50), 500);
  EXPECT_EQ(expected.Ticks(), GpsTime(high, low).Ticks());
  EXPECT_DOUBLE_EQ(36.0, speed);

  // The button record's waypoint, tied to its point.
  PtrList pois;
  fx_.project()->ListPOIs(pois, nullptr, GeoBox());
  ASSERT_EQ(1, pois.GetCount());
  EXPECT_EQ("Lat:-48.117300, Lon:-11.516667, Ele:512.500000",
            N(std::u16string(static_cast<krnPOI_C*>(pois.GetHead())->GetName())));
  EXPECT_EQ(1, points[1]->ListViewPoints(pois));

  // The raw fields show in the point grid.
  grid.ShowTrack(track);
  grid.ShowTrack(track);
  EXPECT_EQ("1.2", N(grid.Model()->CellText(0, kPtHdop)));
  EXPECT_EQ("2.5", N(grid.Model()->CellText(2, kPtVdop)));
  EXPECT_EQ("2.0000", N(grid.Model()->CellText(0, kPtGSensorX)));
  EXPECT_EQ("B", N(grid.Model()->CellText(1, kPtRcr)));
  EXPECT_EQ(std::vector<int>{1}, grid.PoiRows());
}

TEST_F(ImportTest, ASessionPointWithDop700KeepsItsPlace) {
  MsdBinRecord wild = Session(10, 0, 10, 4808.0, 1132.0);
  wild.hdop = 700.0f;  // beyond the 16-bit hundredths of the log
  wild.vdop = 700.0f;
  const std::u16string path = WriteFile("DOP.BIN", Bytes({Session(10, 0, 0), wild, Session(10, 0, 20)}));
  CWpGridListWnd grid;
  krnLine_C* track = grid.ImportMsdBinFile(path, kDriveHW7400KR, u"");
  ASSERT_NE(nullptr, track);
  const std::vector<krnWayPoint_C*> points = Points(track);
  ASSERT_EQ(3u, points.size());
  EXPECT_NEAR(48 + 8.0 / 60, points[1]->GetLatitude(), 1e-9);
  EXPECT_NEAR(11 + 32.0 / 60, points[1]->GetLongitude(), 1e-9);
  const CMTKLog* raw = grid.PointLogMap.Find(points[1]);
  ASSERT_NE(nullptr, raw);
  EXPECT_EQ(0.0, raw->GetHdop());
  EXPECT_EQ(0.0, raw->GetVdop());
  EXPECT_EQ(static_cast<uint32_t>(MakeTime64Utc(2020, 5, 17, 10, 0, 10)), raw->GetUtc());
  EXPECT_DOUBLE_EQ(512.5, raw->GetHeight());
}

TEST_F(ImportTest, FixCodeIsReadByTheModel) {
  struct Case {
    int model;
    uint8_t fixCode;
    int fixMode;
  } cases[] = {{kDriveHWW3600, 2, 6},  {kDriveHWW3600C, 1, 5}, {kDriveRK5200KR, 2, 5},
               {kDriveHW7400KR, 3, 6}, {kDriveRK640KR, 2, 8},  {kDriveDM5300C, 1, 8}};
  int n = 0;
  for (const Case& c : cases) {
    MsdBinRecord r = Session(11, n, 0);
    r.fixCode = c.fixCode;
    CWpGridListWnd grid;
    krnLine_C* track = grid.ImportMsdBinFile(WriteFile("F" + std::to_string(n++) + ".BIN", Bytes({r})), c.model, u"");
    ASSERT_NE(nullptr, track) << c.model;
    EXPECT_EQ(c.fixMode, track->GetFirstWaypoint()->GetFixMode()) << c.model << " " << int(c.fixCode);
  }
}

TEST_F(ImportTest, TimeGoingBackStartsASecondTrackAndBothAwaitConfirmation) {
  const std::u16string path =
      WriteFile("S2.BIN", Bytes({Session(10, 0, 0), Session(10, 1, 0), Session(9, 59, 0), Session(10, 5, 0)}));
  CWpGridListWnd grid;
  krnLine_C* first = grid.ImportMsdBinFile(path, kDriveHW7400KR, u"");
  ASSERT_NE(nullptr, first);
  std::vector<krnLine_C*> lines = ProjectLines(fx_.project());
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(first, lines[0]);
  EXPECT_EQ("Track 2020/05/17 10:00", N(std::u16string(lines[0]->GetName())));
  EXPECT_EQ("Track 2020/05/17 09:59", N(std::u16string(lines[1]->GetName())));
  EXPECT_EQ(2u, Points(lines[0]).size());
  EXPECT_EQ(2u, Points(lines[1]).size());
  EXPECT_EQ(2, grid.NewTrackList.GetCount());
  grid.NewTrackList.AddTail(first);  // a caller that appends the returned track as well

  // Cancel removes every track of the file.
  AnswerSelection({true, true}, IDCANCEL);
  grid.ConfirmImportedTracks({u"/copies/S2.BIN"});
  EXPECT_TRUE(ProjectLines(fx_.project()).empty());
  EXPECT_EQ(0, grid.NewTrackList.GetCount());
  EXPECT_EQ(0u, grid.PointLogMap.GetCount());
  EXPECT_EQ(std::vector<std::u16string>{u"/copies/S2.BIN"}, grid.SourceFiles);
}

TEST_F(ImportTest, ConfirmationKeepsTheTickedTracksWithTheirSource) {
  const std::u16string a = WriteFile("A.BIN", Bytes({Session(8, 0, 0), Session(8, 0, 1)}));
  const std::u16string b = WriteFile("B.BIN", Bytes({Session(9, 0, 0), Session(8, 30, 0)}));
  const std::u16string empty = WriteFile("E.BIN", "");
  CWpGridListWnd grid;
  krnLine_C* fromA = grid.ImportMsdBinFile(a, kDriveHW7400KR, u"Dev");
  EXPECT_EQ(nullptr, grid.ImportMsdBinFile(empty, kDriveHW7400KR, u"Dev"));
  krnLine_C* fromB = grid.ImportMsdBinFile(b, kDriveHW7400KR, u"Dev");
  ASSERT_NE(nullptr, fromA);
  ASSERT_NE(nullptr, fromB);
  ASSERT_EQ(3, grid.NewTrackList.GetCount());
  krnLine_C* secondOfB = static_cast<krnLine_C*>(grid.NewTrackList.GetTail());
  const int32_t droppedPoint = secondOfB->GetFirstWaypoint()->GetId();
  AnswerSelection({true, true, false});
  grid.ConfirmImportedTracks({a, empty, b});
  std::vector<krnLine_C*> lines = ProjectLines(fx_.project());
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(fromA, lines[0]);
  EXPECT_EQ(fromB, lines[1]);
  ASSERT_NE(nullptr, FindTrackSourceFile(fromA));
  EXPECT_EQ(N(a), N(*FindTrackSourceFile(fromA)));
  EXPECT_EQ(N(b), N(*FindTrackSourceFile(fromB)));  // its own file, though it is the second row
  EXPECT_EQ(nullptr, FindTrackSourceFile(secondOfB));
  EXPECT_EQ(nullptr, grid.PointLogMap.Find(droppedPoint, GpsTime()));
  EXPECT_EQ(3u, grid.SourceFiles.size());
  ClearTrackSourceFiles();
  EXPECT_EQ(nullptr, FindTrackSourceFile(fromA));

  grid.NewTrackList.FreeAll();
  grid.ConfirmImportedTracks({});  // nothing pending: no dialog
}

TEST_F(ImportTest, SerialDumpShowsTheRawFieldsOfTheRightRecords) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  SetSeparateTrackMinute(60);
  MTKLogList reference;
  std::FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  ASSERT_GT(reference.LoadDumpFile(f), 0);
  std::fclose(f);

  prompter_.AnswerDialog([](BtdDialog& d) {
    auto& dlg = static_cast<CSelectTrackDlg&>(d);
    EXPECT_GE(dlg.Grid()->RowCount(), 1);
    return IDOK;
  });
  CWpGridListWnd grid;
  bool isDump = false;
  ASSERT_TRUE(grid.ImportSerialDumpFile(std::u16string(dump.begin(), dump.end()), &isDump));
  EXPECT_TRUE(isDump);
  std::vector<krnLine_C*> lines = ProjectLines(fx_.project());
  ASSERT_FALSE(lines.empty());
  int withRaw = 0;
  int next = 0;
  for (krnLine_C* line : lines) {
    ASSERT_NE(nullptr, FindTrackSourceFile(line));
    for (krnWayPoint_C* p : Points(line)) {
      const CMTKLog* raw = grid.PointLogMap.Find(p);
      ASSERT_NE(nullptr, raw);
      ++withRaw;
      // The record of the point's own time and place, taken in log order.
      GpsTime t;
      ASSERT_TRUE(p->GetGpsLog(&t.high, &t.low, nullptr));
      GpsTime rt;
      rt.SetFromTime64(raw->GetUtc(), raw->GetMillisecond());
      EXPECT_EQ(t.Ticks(), rt.Ticks());
      EXPECT_EQ(p->GetLatitude(), raw->GetLatitude());
      while (next < reference.GetCount() && reference.GetAt(next).GetUtc() != raw->GetUtc()) {
        ++next;
      }
      ASSERT_LT(next, reference.GetCount());
      EXPECT_EQ(reference.GetAt(next).GetHdop(), raw->GetHdop());
      EXPECT_EQ(reference.GetAt(next).GetNsat(), raw->GetNsat());
      ++next;
    }
  }
  EXPECT_GT(withRaw, 0);
  grid.ShowTrack(lines[0]);
  grid.ShowTrack(lines[0]);
  const CMTKLog* first = grid.PointLogMap.Find(lines[0]->GetFirstWaypoint());
  if (first->GetHdop() != 0) {
    EXPECT_EQ(N(FormatWide(u"%.1f", first->GetHdop())), N(grid.Model()->CellText(0, kPtHdop)));
  }
}

// Comma-separated fields of a line, without its line end and checksum.
std::vector<std::string> CommaFields(std::string line) {
  line = line.substr(0, line.find_first_of("*\r"));
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Three tracks of points whose DOPs all differ, then a fourth of a log format without DOPs.
std::string DopsDump() {
  fakes::MtkDumpBuilder b;
  b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 40; ++i) {
    if (i == 30) {
      b.AddSetting(2, fakes::MtkDumpBuilder::kFullMask & ~(7u << 9));  // no PDOP, HDOP, VDOP
    }
    fakes::MtkPoint p = fakes::SamplePoint(i, 4);
    p.utc += static_cast<uint32_t>(i / 10 * 7200);  // two hours apart: a track of ten points each
    p.valid = 0x0002;
    p.rcr = 0x01;
    p.pdop = static_cast<uint16_t>(150 + i * 10);
    p.hdop = static_cast<uint16_t>(100 + i * 7);
    p.vdop = static_cast<uint16_t>(120 + i * 3);
    b.AddPoint(p);
  }
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// The tracks of a dump read from file, saved as NMEA: every point's GSA has the DOPs its own record
// gives, as the CSV of the same tracks shows them, whichever track the grid shows; a record without
// them leaves the fields empty. The file is the same each time, and gpsbabel reads the same DOPs
// from it.
TEST_F(ImportTest, NmeaOfADumpGivesEachPointItsOwnDopsWhicheverTrackIsShown) {
  SetSeparateTrackMinute(60);
  struct Case {
    const char* what;
    std::string path;
    size_t tracks;
    size_t withDops;  // points whose GSA has values
  } cases[] = {
      {"three tracks with DOPs and one without", "", 4, 30},
      {"the logger's dump, without DOPs", testing::TestDataIfPresent("mtk/mtk_logger.bin"), 3, 0},
  };
  files_.WriteFile("dops.bin", DopsDump());
  cases[0].path = (files_ / "dops.bin").string();
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.path)) {
      continue;  // the reference data is absent
    }
    SCOPED_TRACE(c.what);
    testing::ProjectFixture fx;
    ASSERT_TRUE(fx.Open());
    GetProjectMgr()->project = fx.project();
    prompter_.AnswerDialog([](BtdDialog&) { return IDOK; });
    CWpGridListWnd grid;
    bool isDump = false;
    ASSERT_TRUE(grid.ImportSerialDumpFile(std::u16string(c.path.begin(), c.path.end()), &isDump));
    std::vector<krnLine_C*> lines = ProjectLines(fx.project());
    ASSERT_EQ(lines.size(), c.tracks);
    PtrList tracks;
    for (krnLine_C* line : lines) {
      tracks.AddTail(line);
    }

    std::string nmea;
    for (size_t shown = 0; shown < lines.size(); ++shown) {
      grid.ShowTrack(lines[shown]);
      ASSERT_TRUE(grid.ExportNmea(files_.Wide("shown.nmea").c_str(), tracks));
      const std::string text = files_.ReadFile("shown.nmea");
      if (shown == 0) {
        nmea = text;
      } else {
        EXPECT_TRUE(text == nmea) << "another file with track " << shown << " shown";
      }
    }
    ASSERT_TRUE(grid.ExportCsv(files_.Wide("all.csv").c_str(), tracks, 0));

    // The CSV's PDOP, HDOP and VDOP of each row, by its track's header; a track without the column
    // has no value there.
    std::vector<std::vector<std::string>> csv;
    std::vector<int> at;
    for (const std::string& line : TextLines(files_.ReadFile("all.csv"))) {
      std::vector<std::string> f = CommaFields(line);
      if (f[0].find("INDEX") != std::string::npos) {
        at.clear();
        for (const char* name : {"PDOP", "HDOP", "VDOP"}) {
          auto it = std::find(f.begin(), f.end(), name);
          at.push_back(it == f.end() ? -1 : static_cast<int>(it - f.begin()));
        }
        continue;
      }
      std::vector<std::string> dops;
      for (int k : at) {
        dops.push_back(k < 0 ? "" : f.at(k));
      }
      csv.push_back(dops);
    }
    std::vector<std::vector<std::string>> gsa;
    std::set<std::vector<std::string>> distinct;
    size_t withDops = 0;
    for (const std::string& line : TextLines(nmea)) {
      if (line.rfind("$GPGSA,", 0) == 0) {
        std::vector<std::string> f = CommaFields(line);
        ASSERT_EQ(f.size(), 18u) << line;
        gsa.push_back({f[15], f[16], f[17]});
        distinct.insert(gsa.back());
        withDops += f[15].empty() ? 0 : 1;
      }
    }
    ASSERT_EQ(gsa.size(), csv.size());
    EXPECT_EQ(withDops, c.withDops);
    EXPECT_EQ(distinct.size(), c.withDops + 1);  // each point its own values, and the empty fields
    for (size_t i = 0; i < gsa.size(); ++i) {
      for (int k = 0; k < 3; ++k) {
        // A DOP the record does not log: "0.0" or no column in the CSV, an empty field in the GSA.
        EXPECT_EQ(gsa[i][k], csv[i][k] == "0.0" ? "" : csv[i][k]) << "point " << i << " field " << k;
      }
    }

    if (gpsbabel.empty()) {
      continue;  // under CI FindProgram has failed the test
    }
    // gpsbabel pairs a GGA with the RMC after it: the RMC and GSA of each point are read alone.
    ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, "nmea,gpgga=0", (files_ / "shown.nmea").string(),
                                          (files_ / "babel.csv").string()));
    std::vector<testing::UnicsvRow> rows = testing::ReadUnicsv((files_ / "babel.csv").string());
    ASSERT_EQ(rows.size(), csv.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const char* names[] = {"PDOP", "HDOP", "VDOP"};
      for (int k = 0; k < 3; ++k) {
        if (csv[i][k].empty() || csv[i][k] == "0.0") {
          EXPECT_EQ(testing::Text(rows[i], names[k]), "") << "point " << i << " " << names[k];
        } else {
          EXPECT_NEAR(testing::Num(rows[i], names[k]), ParseDouble(csv[i][k].c_str()), 1e-9)
              << "point " << i << " " << names[k];
        }
      }
    }
    GetProjectMgr()->project = fx_.project();
  }
}

TEST_F(ImportTest, ASkippedRecordInMidTrackDoesNotShiftTheLaterPoints) {
  fakes::MtkDumpBuilder b;
  b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 10; ++i) {
    fakes::MtkPoint p = fakes::SamplePoint(i, 4);
    p.valid = 0x0002;
    p.rcr = 0x01;
    p.hdop = static_cast<uint16_t>(100 + i);
    if (i == 4) {
      p.valid = 0x0100;  // simulator: the import takes no point of it
    }
    ASSERT_TRUE(b.AddPoint(p));
  }
  const std::u16string path = WriteFile("dump.bin", std::string(b.Bytes().begin(), b.Bytes().end()));
  AnswerSelection({true});
  CWpGridListWnd grid;
  bool isDump = false;
  ASSERT_TRUE(grid.ImportSerialDumpFile(path, &isDump));
  std::vector<krnLine_C*> lines = ProjectLines(fx_.project());
  ASSERT_EQ(1u, lines.size());
  const std::vector<krnWayPoint_C*> points = Points(lines[0]);
  ASSERT_EQ(9u, points.size());
  const int records[] = {0, 1, 2, 3, 5, 6, 7, 8, 9};
  for (size_t k = 0; k < points.size(); ++k) {
    const CMTKLog* raw = grid.PointLogMap.Find(points[k]);
    ASSERT_NE(nullptr, raw) << k;
    EXPECT_DOUBLE_EQ((100 + records[k]) / 100.0, raw->GetHdop()) << k;
  }
  grid.ShowTrack(lines[0]);
  grid.ShowTrack(lines[0]);
  EXPECT_EQ("1.1", N(grid.Model()->CellText(5, kPtHdop)));  // record 6: 1.06
  EXPECT_EQ(N(FormatWide(u"%.1f", 1.05)), N(grid.Model()->CellText(4, kPtHdop)));
}

// Every cell of the grid, row by row, in the shown columns.
std::vector<std::string> Cells(CWpGridListWnd& grid) {
  std::vector<std::string> cells;
  for (int r = 0; r < grid.Model()->rowCount(); ++r) {
    for (int column : grid.Model()->Columns()) {
      cells.push_back(N(grid.Model()->CellText(r, column)));
    }
  }
  return cells;
}

fakes::MtkDumpBuilder TwelvePoints(int hdopBase, double latShift) {
  fakes::MtkDumpBuilder b;
  b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 12; ++i) {
    fakes::MtkPoint p = fakes::SamplePoint(i, 5);
    p.valid = 0x0002;
    p.hdop = static_cast<uint16_t>(hdopBase + i);
    p.lat += latShift;
    EXPECT_TRUE(b.AddPoint(p));
  }
  return b;
}

// The records are read back from the program's own copy of the dump in the working folder: the
// user's file removed, cut short, rewritten in place with the same size and time, or replaced by a
// FIFO or a link to /dev/zero changes nothing the grid or the CSV shows, and nothing waits on it.
TEST_F(ImportTest, TheUsersDumpChangedAfterTheImportChangesNothingShown) {
  fakes::MtkDumpBuilder b = TwelvePoints(120, 0.0);
  const std::string original(b.Bytes().begin(), b.Bytes().end());
  fakes::MtkDumpBuilder other = TwelvePoints(300, 0.6);  // 67 km further north
  const std::string rewrite(other.Bytes().begin(), other.Bytes().end());
  ASSERT_EQ(original.size(), rewrite.size());
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
  } cases[] = {
      {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
      {"cut short", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 1000); }},
      {"rewritten in place with the same size and time",
       [&rewrite](const std::filesystem::path& p) {
         struct stat st {};
         ASSERT_EQ(0, ::stat(p.c_str(), &st));
         std::FILE* f = std::fopen(p.c_str(), "wb");
         ASSERT_NE(nullptr, f);
         ASSERT_EQ(rewrite.size(), std::fwrite(rewrite.data(), 1, rewrite.size(), f));
         std::fclose(f);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(0, ::utimensat(AT_FDCWD, p.c_str(), times, 0));
       }},
      {"replaced by a FIFO",
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600));
       }},
      {"replaced by a link to /dev/zero",
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         std::filesystem::create_symlink("/dev/zero", p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(files_ / "user.bin");
    const std::u16string path = WriteFile("user.bin", original);
    AnswerSelection({true});
    CWpGridListWnd grid;
    bool isDump = false;
    ASSERT_TRUE(grid.ImportSerialDumpFile(path, &isDump));
    krnLine_C* line = ProjectLines(fx_.project()).back();  // the newest
    PtrList tracks;
    tracks.AddTail(line);
    grid.ShowTrack(line);
    const auto& shown = grid.Model()->Columns();
    ASSERT_NE(shown.end(), std::find(shown.begin(), shown.end(), static_cast<int>(kPtHdop)));
    EXPECT_EQ(N(FormatWide(u"%.1f", 1.23)), N(grid.Model()->CellText(3, kPtHdop)));
    const std::vector<int> columns = grid.Model()->Columns();
    const std::vector<std::string> before = Cells(grid);
    ASSERT_TRUE(grid.ExportCsv(files_.Wide("before.csv").c_str(), tracks, 0));

    c.change(files_ / "user.bin");
    testing::FifoWatchdog watchdog(files_ / "user.bin");
    grid.ShowTrack(line);
    grid.ExportCsv(files_.Wide("after.csv").c_str(), tracks, 0);
    EXPECT_TRUE(watchdog.Stop());
    EXPECT_EQ(columns, grid.Model()->Columns());
    EXPECT_EQ(before, Cells(grid));
    EXPECT_EQ(files_.ReadFile("before.csv"), files_.ReadFile("after.csv"));
    ASSERT_NE(nullptr, grid.PointLogMap.Find(line->GetFirstWaypoint()));
  }
}

// The copy is the program's: when it is gone (or changed) the grid shows the points as points
// without a raw record, cell for cell as a grid that never had one. It goes with the last point
// that names it.
TEST_F(ImportTest, TheOwnedCopyGoneShowsThePointsWithoutRawFields) {
  fakes::MtkDumpBuilder b = TwelvePoints(120, 0.0);
  const std::u16string path = WriteFile("user.bin", std::string(b.Bytes().begin(), b.Bytes().end()));
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
  } cases[] = {
      {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
      {"cut short", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerSelection({true});
    CWpGridListWnd grid;
    bool isDump = false;
    ASSERT_TRUE(grid.ImportSerialDumpFile(path, &isDump));
    const std::vector<std::string> copies = files_.Listing("working");
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ("ImportedDump1.raw", copies[0]);
    EXPECT_EQ(files_.ReadFile("user.bin"), files_.ReadFile("working/" + copies[0]));
    krnLine_C* line = ProjectLines(fx_.project()).back();
    grid.ShowTrack(line);
    EXPECT_EQ(N(FormatWide(u"%.1f", 1.23)), N(grid.Model()->CellText(3, kPtHdop)));
    PtrList tracks;
    tracks.AddTail(line);
    ASSERT_TRUE(grid.ExportCsv(files_.Wide("before.csv").c_str(), tracks, 0));
    EXPECT_NE(std::string::npos, files_.ReadFile("before.csv").find(",1.2,")) << "the HDOP of the records";

    c.change(files_ / "working" / copies[0]);
    // The file's rows are formatted on other threads, which read the copy themselves: they too find
    // it gone, and write the rows of a grid that never had a record.
    CWpGridListWnd without;  // a grid with no raw record at all
    ASSERT_TRUE(grid.ExportCsv(files_.Wide("gone.csv").c_str(), tracks, 0));
    ASSERT_TRUE(without.ExportCsv(files_.Wide("none.csv").c_str(), tracks, 0));
    EXPECT_EQ(files_.ReadFile("none.csv"), files_.ReadFile("gone.csv"));
    grid.ShowTrack(line);
    without.ShowTrack(line);
    ASSERT_EQ(without.Model()->Columns(), grid.Model()->Columns());
    ASSERT_EQ(12, grid.Model()->rowCount());
    EXPECT_EQ(Cells(without), Cells(grid));
    EXPECT_EQ(nullptr, grid.PointLogMap.Find(line->GetFirstWaypoint()));
    grid.DeleteImportedTrack(line);  // the track deleted from the grid lets its records go
    EXPECT_TRUE(files_.Listing("working").empty());
  }
}

// For its lifetime no file this process writes grows beyond the given size, as on a disk that is
// full: a write past it fails with EFBIG. The soft limit only (also root is held by it), raised back
// at the end; SIGXFSZ is ignored meanwhile so that the write fails instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0 && (saved_.rlim_max == RLIM_INFINITY || bytes <= saved_.rlim_max);
    if (ok_) {
      previous_ = std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lowered = saved_;
      lowered.rlim_cur = bytes;
      ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
  }
  ~FileSizeLimit() {
    if (previous_ != SIG_ERR) {
      ::setrlimit(RLIMIT_FSIZE, &saved_);
      std::signal(SIGXFSZ, previous_);
    }
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  struct rlimit saved_ {};
  void (*previous_)(int) = SIG_ERR;
  bool ok_ = false;
};

// When no copy of a dump read from file can be kept, its tracks come in all the same, without their
// raw fields, and once a track is kept the user is told which file and why, once. A cancelled or
// empty selection, and a file that is no dump, say nothing; neither does an import whose copy is kept.
TEST_F(ImportTest, ADumpWhoseCopyCannotBeKeptComesInWithoutRawFieldsAndSaysWhy) {
  fakes::MtkDumpBuilder b = TwelvePoints(120, 0.0);
  b.EndSector();
  // Four MiB of it (the rest erased flash), far more than the store of a dozen points writes.
  std::string dump(b.Bytes().begin(), b.Bytes().end());
  dump.resize(4u << 20, '\xFF');
  const std::u16string dumpPath = WriteFile("user.bin", dump);
  const std::u16string sessionPath = WriteFile("S.BIN", Bytes({Session(10, 0, 0), Session(10, 0, 1)}));
  files_.WriteFile("plain", "not a folder");
  const WideString working = GetProjectMgr()->workingFolder;

  struct Condition {
    const char* what;
    int error;  // 0: the copy is kept
    std::function<void(const std::function<void()>&)> around;
  } conditions[] = {
      {"the copy is kept", 0, [](const std::function<void()>& run) { run(); }},
      {"the copy outgrows the room left", EFBIG,
       [](const std::function<void()>& run) {
         FileSizeLimit limit(1u << 20);
         ASSERT_TRUE(limit.ok());
         run();
       }},
      {"the working folder is a file", ENOTDIR,
       [this, working](const std::function<void()>& run) {
         GetProjectMgr()->workingFolder = WideString(std::u16string_view(files_.Wide("plain/")));
         run();
         GetProjectMgr()->workingFolder = working;
       }},
      {"no working folder", ENOENT,
       [working](const std::function<void()>& run) {
         GetProjectMgr()->workingFolder.Empty();
         run();
         GetProjectMgr()->workingFolder = working;
       }},
  };
  for (const Condition& c : conditions) {
    SCOPED_TRACE(c.what);
    CWpGridListWnd grid;
    bool isDump = false;
    bool imported = false;
    // One track kept.
    const std::u16string said = u"The points of " + dumpPath +
                                u" come in without their raw fields (DOP, satellites, RCR): no copy of the file "
                                u"could be kept in the working folder (" +
                                Utf8ToUtf16(SystemErrorText(c.error)) + u").";
    if (c.error != 0) {
      prompter_.AnswerMessage(IDOK, said);
    }
    AnswerSelection({true});
    size_t before = prompter_.messages.size();
    c.around([&] {
      const uint32_t baseline = StoreWriteFailures(fx_.project());
      imported = grid.ImportSerialDumpFile(dumpPath, &isDump);
      EXPECT_FALSE(StoreRefusedSince(fx_.project(), baseline, true));  // the store wrote all it had to
    });
    EXPECT_TRUE(imported);
    EXPECT_TRUE(isDump);
    krnLine_C* line = ProjectLines(fx_.project()).back();
    ASSERT_NE(nullptr, FindTrackSourceFile(line));
    EXPECT_EQ(12u, Points(line).size());
    if (c.error == 0) {
      EXPECT_EQ(before, prompter_.messages.size());
      const CMTKLog* raw = grid.PointLogMap.Find(line->GetFirstWaypoint());
      ASSERT_NE(nullptr, raw);
      EXPECT_DOUBLE_EQ(1.2, raw->GetHdop());
    } else {
      ASSERT_EQ(before + 1, prompter_.messages.size());
      const MessageBoxRequest& m = prompter_.messages.back();
      EXPECT_EQ(static_cast<unsigned>(MB_OK | MB_ICONWARNING), m.style);
      EXPECT_EQ(static_cast<void*>(static_cast<QWidget*>(&grid)), m.parent);
      for (krnWayPoint_C* p : Points(line)) {
        EXPECT_EQ(nullptr, grid.PointLogMap.Find(p));
      }
      EXPECT_TRUE(files_.Listing("working").empty());  // nothing of a copy begun is left
    }

    // Cancelled, none kept, and a file that is no dump: not a word.
    before = prompter_.messages.size();
    const size_t lines = ProjectLines(fx_.project()).size();
    AnswerSelection({true}, IDCANCEL);
    c.around([&] { EXPECT_FALSE(grid.ImportSerialDumpFile(dumpPath, &isDump)); });
    AnswerSelection({false});
    c.around([&] { EXPECT_FALSE(grid.ImportSerialDumpFile(dumpPath, &isDump)); });
    EXPECT_TRUE(isDump);
    c.around([&] { EXPECT_FALSE(grid.ImportSerialDumpFile(sessionPath, &isDump)); });
    EXPECT_FALSE(isDump);
    EXPECT_EQ(before, prompter_.messages.size());
    EXPECT_EQ(lines, ProjectLines(fx_.project()).size());
  }
}

TEST_F(ImportTest, CancelledDumpSelectionLeavesNoTrack) {
  fakes::MtkDumpBuilder b;
  b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 5; ++i) {
    fakes::MtkPoint p = fakes::SamplePoint(i, 0);
    p.valid = 0x0002;
    if (i == 3) {
      p.utc -= 100;  // time goes back: a second track
    }
    ASSERT_TRUE(b.AddPoint(p));
  }
  const std::u16string path = WriteFile("dump.bin", std::string(b.Bytes().begin(), b.Bytes().end()));
  AnswerSelection({true, true}, IDCANCEL);
  CWpGridListWnd grid;
  bool isDump = false;
  EXPECT_FALSE(grid.ImportSerialDumpFile(path, &isDump));
  EXPECT_TRUE(isDump);
  EXPECT_TRUE(ProjectLines(fx_.project()).empty());
  EXPECT_EQ(0u, grid.PointLogMap.GetCount());
  EXPECT_TRUE(files_.Listing("working").empty());  // no copy of the dump is kept for nothing

  // One kept of two.
  AnswerSelection({false, true});
  EXPECT_TRUE(grid.ImportSerialDumpFile(path, &isDump));
  std::vector<krnLine_C*> lines = ProjectLines(fx_.project());
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(2u, Points(lines[0]).size());
}

TEST_F(ImportTest, FilesThatAreNoDumpOrCannotBeOpened) {
  CWpGridListWnd grid;
  grid.show();
  bool isDump = true;
  EXPECT_FALSE(grid.ImportSerialDumpFile(files_.Wide("missing.bin"), &isDump));
  EXPECT_FALSE(isDump);
  EXPECT_TRUE(grid.isVisible());  // the grid stays for the rest of the run
  const std::u16string session = WriteFile("S.BIN", Bytes({Session(10, 0, 0)}));
  EXPECT_FALSE(grid.ImportSerialDumpFile(session, &isDump));
  EXPECT_FALSE(isDump);
  EXPECT_EQ(nullptr, grid.ImportMsdBinFile(files_.Wide("missing.bin"), kDriveHW7400KR, u""));
  EXPECT_NE(nullptr, grid.ImportMsdBinFile(session, kDriveHW7400KR, u""));
  EXPECT_TRUE(prompter_.dialogClasses.empty());
}

}  // namespace
}  // namespace btd
