// The point grid's CSV, KML and NMEA files compared whole with reference files (tests/ui/golden/),
// so that an element written twice, left out or out of order fails. BTD_UPDATE_GOLDEN=1 rewrites
// the references (see tests/fakes/GoldenFile.h).
#include <gtest/gtest.h>

#include <QColor>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "fakes/GoldenFile.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "log/CMTKLog.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnPOI_C.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {
namespace {

using testing::PointSpec;
using testing::UtcTime;

std::string Golden(const char* name) { return testing::TestSourcePath("ui/golden/") + name; }

// Holds one data set that every test here exports or shows, with the tracks, raw records, styles
// and POI built in SetUp. The raw records are attached to grid_ itself, so a test has to export
// through that grid for their values to reach the file.
class WpGridGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
    ASSERT_TRUE(out_.ok());
    // A bias of -120 puts local time two hours ahead of UTC, so the ride's first point, at
    // 23:59:57 UTC on 6 May, has the local time 1:59:57 on 7 May. The local date columns therefore
    // differ from the UTC ones.
    SetTimeZoneBias(-120);
    // The column choice is read from the settings, so all columns have to be switched on before a
    // test exports or shows the grid.
    std::vector<bool> all(kWpGridListTermCount, true);
    ASSERT_TRUE(SaveWpGridListTerms(all));

    // A ride with every kind of record reason, a point without a log and one without a position.
    std::vector<PointSpec> specs;
    // The seconds run from 57 to 62 and so cross the end of the minute and the day. Point 3 has a
    // speed of -1 and point 2 a different fix mode from the rest.
    for (int i = 0; i < 6; ++i) {
      PointSpec p{11.0 + 0.01 * i, 48.0 + 0.003 * i * i, 500.0 + 3 * i};
      p.time = UtcTime(2023, 5, 6, 23, 59, 57 + i, 125 * i);
      p.speed = i == 3 ? -1 : 12.5 * i;
      p.fixMode = i == 2 ? 2 : 6;
      p.temperature = (1 << i) & 0x0F;  // the RCR letters T, S, D and B
      specs.push_back(p);
    }
    // Point 4 is the one without a log, and point 5 has the altitude -5000, which stands for no
    // height.
    specs[4].withLog = false;
    specs[5].alt = -5000;
    ride_ = testing::MakeTrack(fx_, u"Ride & <back>", specs);
    std::vector<krnWayPoint_C*> points;
    // The chain is walked in the order of specs, so points[i] belongs to specs[i] when the records
    // are attached below.
    for (krnWayPoint_C* p = ride_->GetFirstWaypoint(); p; p = p->GetNext()) {
      points.push_back(p);
    }
    // The first entry sets two reason bits at once and the last lies outside the four letter bits.
    // Five records for six points leave point 5 without any raw record.
    const uint16_t reasons[] = {8 | 2, 4, 8, 1, 16};
    for (int i = 0; i < 5; ++i) {
      CMTKLog raw;
      raw.SetRcr(reasons[i]);
      // DOPs are stored in hundredths: 100 + 10 * i gives 1.00 for the first record and 1.40 for
      // the last.
      raw.SetPdop(100 + 10 * i);
      raw.SetHdop(80 + 7 * i);
      raw.SetVdop(60 + 5 * i);
      // The high byte is the count that the NSAT column shows. For i = 1 the value is 0x0507,
      // which reads as 5.
      raw.SetNsat(static_cast<uint16_t>(((4 + i) << 8) | (6 + i)));
      raw.SetDsta(static_cast<uint16_t>(i));
      raw.SetDage(0.5f * static_cast<float>(i));
      // A G-sensor value of 256 reads as 1.0, so X climbs from 0 to 4, Y falls to -1 and Z stays
      // at 0.125.
      raw.SetGSensorX(static_cast<int16_t>(256 * i));
      raw.SetGSensorY(static_cast<int16_t>(-64 * i));
      raw.SetGSensorZ(32);
      // Satellite 0 carries the used-in-fix flag and satellite 1 does not, so both forms occur in
      // the satellite columns.
      raw.SetSatId(0, (5 + i) | CMTKLog::kSatUsedInFix);
      raw.SetSatElevation(0, 45);
      raw.SetSatAzimuth(0, 120 + i);
      raw.SetSatSnr(0, 38);
      raw.SetSatId(1, 17);
      raw.SetSatElevation(1, 10);
      raw.SetSatAzimuth(1, 300);
      raw.SetSatSnr(1, 20 + i);
      ASSERT_TRUE(grid_.PointLogMap.Attach(points[i], raw));
    }
    VStyle* style = CreateOwnStyle(fx_.project(), ride_);
    ASSERT_TRUE(style);
    style->SetFillColour(255, 0, 0, 255);
    style->StoreWidth(3);
    krnType_C* poiType = CreateTypeDefinition(fx_.project(), u"Button", u"button.png", nullptr, nullptr, 9, true);
    krnPOI_C* poi =
        CreatePOI(fx_.project(), u"Stop & go", poiType, GridPoint(), points[1]->GetPosition(), nullptr, true);
    ASSERT_TRUE(poi);
    ASSERT_TRUE(CreateOwnStyle(fx_.project(), poi));
    ASSERT_TRUE(CreateViewPoint(fx_.project(), u"Stop & go", poiType, ride_, poi, points[1], nullptr));

    // South-western coordinates bring the S and W letters into the files.
    PointSpec a{-8.25, -25.5, 20}, b{-8.24, -25.49, 21};
    a.time = UtcTime(2023, 5, 1, 6, 0, 0);
    b.time = UtcTime(2023, 5, 1, 6, 0, 10);
    early_ = testing::MakeTrack(fx_, u"early", {a, b});

    // The ride goes in first although it starts later, so the CSV has to sort by start time to put
    // the early track ahead.
    tracks_.AddTail(ride_);
    tracks_.AddTail(early_);
  }
  // The resource manager is shared by the whole process, so its strings are dropped before the
  // next test loads its own.
  void TearDown() override { UiResourceManager::Get().Clear(); }

  // Members are destroyed in reverse order, so the temporary settings outlive the project and the
  // grid declared after them.
  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
  testing::ScratchFolder out_;
  CWpGridListWnd grid_;
  krnLine_C* ride_ = nullptr;
  krnLine_C* early_ = nullptr;
  PtrList tracks_;
};

TEST_F(WpGridGoldenTest, CsvOfEveryColumn) {
  ASSERT_TRUE(grid_.ExportCsv(out_.Wide("t.csv").c_str(), tracks_, 0));
  EXPECT_TRUE(testing::MatchesGoldenFile(out_.ReadFile("t.csv"), Golden("grid-all-columns.csv")));
}

TEST_F(WpGridGoldenTest, CsvInImperialUnits) {
  SetDistanceUnit(1);
  ASSERT_TRUE(grid_.ExportCsv(out_.Wide("t.csv").c_str(), tracks_, 0));
  EXPECT_TRUE(testing::MatchesGoldenFile(out_.ReadFile("t.csv"), Golden("grid-imperial.csv")));
}

TEST_F(WpGridGoldenTest, KmlWithRecordReasonIcons) {
  ASSERT_TRUE(grid_.ExportKml(out_.Wide("t.kml").c_str(), tracks_, 0, false, 0, true));
  EXPECT_TRUE(testing::MatchesGoldenFile(out_.ReadFile("t.kml"), Golden("grid-icons.kml")));
}

TEST_F(WpGridGoldenTest, SimplifiedKmlWithoutIcons) {
  ASSERT_TRUE(grid_.ExportKml(out_.Wide("t.kml").c_str(), tracks_, 0, true, 0, false));
  EXPECT_TRUE(testing::MatchesGoldenFile(out_.ReadFile("t.kml"), Golden("grid-simplified.kml")));
}

TEST_F(WpGridGoldenTest, NmeaOfTheShownTrack) {
  grid_.ShowTrack(ride_);
  ASSERT_TRUE(grid_.ExportNmea(out_.Wide("t.nmea").c_str(), tracks_));
  EXPECT_TRUE(testing::MatchesGoldenFile(out_.ReadFile("t.nmea"), Golden("grid.nmea")));
}

// What the grid shows: the titles and every cell, tab-separated, with the row backgrounds.
TEST_F(WpGridGoldenTest, GridTitlesCellsAndBackgrounds) {
  std::string text;
  // Both passes append to the same text, so one reference covers metric units without POI
  // highlighting, then imperial units with it.
  for (int unit : {0, 1}) {
    SetDistanceUnit(unit);
    SetLatLongUnit(unit);
    grid_.ShowTrack(ride_);
    grid_.SetHighlightPoi(unit == 1);
    PointGridModel* model = grid_.Model();
    for (int c = 0; c < model->columnCount(); ++c) {
      text += model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString() + "\t";
    }
    text += "\n";
    for (int r = 0; r < model->rowCount(); ++r) {
      for (int c = 0; c < model->columnCount(); ++c) {
        text += model->data(model->index(r, c), Qt::DisplayRole).toString().toStdString() + "\t";
      }
      // The colour belongs to the row, not to a cell. A row without one gives an invalid QVariant
      // and is written as a dash.
      const QVariant back = grid_.GetCellBackColor(r);
      text += back.isValid() ? back.value<QColor>().name().toStdString() : std::string("-");
      text += "\n";
    }
  }
  EXPECT_TRUE(testing::MatchesGoldenFile(text, Golden("grid-cells.txt")));
}

}  // namespace
}  // namespace btd
