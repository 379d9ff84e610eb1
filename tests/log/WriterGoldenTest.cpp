// The track writers' files compared whole with reference files (tests/log/golden/), so that an
// element written twice, left out or out of order fails: GPX, KML of the project and of tracks with
// their points, NMEA and CSV. BTD_UPDATE_GOLDEN=1 rewrites the references (tests/fakes/GoldenFile.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "fakes/GoldenFile.h"
#include "fakes/OpenProject.h"
#include "fakes/TestPaths.h"
#include "log/ExportGpx.h"
#include "log/GpxWriter.h"
#include "log/KmlProjectExport.h"
#include "log/NmeaExport.h"
#include "log/TrackFileExports.h"
#include "store/VStyle.h"
#include "store/krnLine_C.h"

namespace btd {
namespace {

using testing::TrackPointSpec;

std::string Golden(const char* name) { return testing::TestSourcePath("log/golden/") + name; }

// Builds the same small project for each format: two tracks, one style and one button. The
// reference files depend on these values, so a change here means renewing them and checking each
// difference.
class WriterGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the tracks
    // without checking them again.
    ASSERT_TRUE(project.dir().ok());
    ASSERT_TRUE(project.Open());
    // Fixed, because the times end up in the compared files.
    const int64_t t0 = MakeTime64Utc(2021, 7, 8, 9, 10, 11);
    std::vector<TrackPointSpec> ride, walk;
    for (int i = 0; i < 5; ++i) {
      ride.push_back(
          {11.5 + i * 0.000123457, 48.1173 + i * 0.000987653, 500.25 + i, t0 + i, 125 * i, 70.0 + i, 12.5 + i});
      // Differs from the ride on purpose-relevant points: western longitude, negative altitude,
      // two-second steps. It starts an hour before the ride although it is added after it, so list
      // order and time order disagree.
      walk.push_back({-0.1234567 - i * 0.0001, 51.5 - i * 0.0002, -12.5, t0 - 3600 + 2 * i, 0, 0, 4});
    }
    ride[3].utcSeconds = 0;  // a point without a GPS log
    ride_ = project.AddTrack(u"Stra\u00dfe & <Fluss>", ride);
    walk_ = project.AddTrack(u"walk", walk);
    ASSERT_NE(ride_, nullptr);
    ASSERT_NE(walk_, nullptr);
    // Only the ride gets a style of its own, so the KML references cover a track with one and a
    // track without.
    VStyle* style = CreateOwnStyle(project.project(), ride_);
    ASSERT_NE(style, nullptr);
    style->SetFillColour(0, 128, 255, 255);
    style->StoreWidth(4);
    ASSERT_NE(project.AddButton(ride_, testing::OpenProject::PointAt(ride_, 2), u"Caf\u00e9 <\u00fcber>"), nullptr);
    // The list's order matters to the comparison: the ride goes in first.
    lines.AddTail(ride_);
    lines.AddTail(walk_);
  }

  std::u16string Out(const char* name) const { return project.dir().Wide(name); }
  std::string Read(const char* name) const { return project.dir().ReadFile(name); }

  testing::OpenProject project;
  krnLine_C* ride_ = nullptr;
  krnLine_C* walk_ = nullptr;
  PtrList lines;
};

TEST_F(WriterGoldenTest, Gpx) {
  GpxWriterOptions options;
  // Without a fixed clock the file's creation time would break the comparison on each run.
  options.clock = [] { return MakeTime64Utc(2024, 6, 1, 12, 0, 0); };
  ASSERT_TRUE(ExportGpx(Out("t.gpx").c_str(), lines, PtrList(), nullptr, nullptr, 0, 0, false, 0, options));
  EXPECT_TRUE(testing::MatchesGoldenFile(Read("t.gpx"), Golden("tracks.gpx")));
}

TEST_F(WriterGoldenTest, GpxInLocalTimeWithRoutes) {
  GpxWriterOptions options;
  options.clock = [] { return MakeTime64Utc(2024, 6, 1, 12, 0, 0); };
  // Clock and tracks are those of the Gpx test, so the two references differ only through the
  // arguments 1, true and 90.
  ASSERT_TRUE(ExportGpx(Out("t.gpx").c_str(), lines, PtrList(), nullptr, nullptr, 0, 1, true, 90, options));
  EXPECT_TRUE(testing::MatchesGoldenFile(Read("t.gpx"), Golden("routes-local.gpx")));
}

TEST_F(WriterGoldenTest, KmlOfTheProject) {
  // Writes the folder it was handed into the description, or "-" for null, so the reference also
  // records which folder the export passes for each point.
  const PointDescriptionFn describe = [](const krnPOI_C*, const char16_t* folder, WideString* out, const PtrList*) {
    *out = WideString(std::u16string(u"in ") + (folder ? folder : u"-"));
  };
  ASSERT_TRUE(ExportProjectKml(project.project(), Out("p.kml").c_str(), u"photo", u"icon", describe));
  EXPECT_TRUE(testing::MatchesGoldenFile(Read("p.kml"), Golden("project.kml")));
}

TEST_F(WriterGoldenTest, KmlOfTracksWithTheirPoints) {
  ASSERT_TRUE(ExportKmlWithPoints(project.project(), Out("w.kml").c_str(), lines, true, false, true));
  EXPECT_TRUE(testing::MatchesGoldenFile(Read("w.kml"), Golden("with-points.kml")));
}

TEST_F(WriterGoldenTest, Nmea) {
  ASSERT_TRUE(ExportNmea(Out("t.nmea").c_str(), lines));
  EXPECT_TRUE(testing::MatchesGoldenFile(Read("t.nmea"), Golden("tracks.nmea")));
}

TEST_F(WriterGoldenTest, Csv) {
  // The tracks go in unchanged, including the ride's point without a time, so its row is part of
  // the reference too.
  ASSERT_TRUE(ExportCsvTracks(Out("t.csv").c_str(), lines, 60));
  EXPECT_TRUE(testing::MatchesGoldenFile(Read("t.csv"), Golden("tracks.csv")));
}

}  // namespace
}  // namespace btd
