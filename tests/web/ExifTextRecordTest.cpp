/*
 * Checks how exiftool's text output becomes a photo record: first single values (a shutter time,
 * one line, a date), then the whole record read from a file. Read is given a picture's path and
 * opens the .exif text beside it, so that text has to be in place before the call. The last test
 * lets exiftool write the text for a real photo and compares the record with values asked from
 * exiftool separately.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/GpsTime.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "web/ExifTextRecord.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

TEST(ExposureValueTest, ShutterTimesRoundToTheCameraSteps) {
  // Below one second the result is a rounded denominator: 1/64 gives 60 and 1/68 gives 70. From
  // one second up it is the negated number of seconds, so 30 gives -30; zero and negative times
  // give 0. 1/13 lands on 10 although 15 is nearer, so the rule is not simply the nearest step.
  struct Case {
    double seconds;
    int expected;
  } cases[] = {{0.008, 125}, {1.0 / 60, 60}, {1.0 / 64, 60}, {1.0 / 68, 70}, {1.0 / 250, 250}, {1.0 / 4000, 4000},
               {0.5, 2},     {0.25, 4},      {0.125, 8},     {1.0 / 13, 10}, {1.0 / 15, 15},   {2, -2},
               {1, -1},      {30, -30},      {0, 0},         {-1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ExposureValue(c.seconds), c.expected) << c.seconds;
  }
}

TEST(ExifLineValueTest, KeyPartMustMatchExactly) {
  // The key is compared with the whole text before the first colon, outer spaces removed. So the
  // Ref line does not answer for its shorter neighbour, and the colons inside a date stay in the
  // value. Another key, a missing colon and an empty value all give empty text, so a caller cannot
  // tell them apart.
  struct Case {
    const char16_t* line;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"GPS Latitude                    : 25.0478", u"GPS Latitude", u"25.0478"},
      {u"GPS Latitude Ref                : N", u"GPS Latitude", u""},
      {u"Make : Canon\r", u"Make", u"Canon"},
      {u"Make :", u"Make", u""},
      {u"Make", u"Make", u""},
      {u"Date/Time Original : 2020:01:02 03:04:05", u"Date/Time Original", u"2020:01:02 03:04:05"},
      {u"  ISO  : 200", u"ISO", u"200"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExifLineValue(c.line, c.key), std::u16string(c.expected)) << std::string(c.line, c.line + 10);
  }
}

TEST(ExifDateTimeTest, FieldsBecomeTicksWithoutZoneChange) {
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(2021, 7, 4, 13, 5, 9), 0);
  EXPECT_EQ(ParseExifDateTime("2021:07:04 13:05:09"), t.Ticks());
  // An impossible month, a blank date and an empty text all give 0, so 0 has to be read as "no
  // time".
  EXPECT_EQ(ParseExifDateTime("2021:13:04 13:05:09"), 0u);
  EXPECT_EQ(ParseExifDateTime("    :  :     :  :  "), 0u);
  EXPECT_EQ(ParseExifDateTime(""), 0u);
}

TEST(ExifTextRecordTest, ReadsTheFileBesideTheLastDot) {
  testing::ScratchFolder dir;
  dir.WriteFile("a.b.exif",
                "Make                            : Canon\n"
                "Camera Model Name               : Canon EOS 5D\n"
                "Date/Time Original              : 2012:03:04 05:06:07\n"
                "GPS Latitude Ref                : S\n"
                "GPS Latitude                    : -25.0478\n"
                "GPS Longitude                   : 121.5319\n"
                "Orientation                     : 6\n"
                "Flash                           : 16\n"
                "Focal Length                    : 35.5\n"
                "Exposure Time                   : 0.015625\n"
                "F Number                        : 5.6\n"
                "ISO                             : 400\n"
                "Exposure Compensation           : -0.7\n");
  ExifTextRecord r;
  // Only the part after the last dot is exchanged, so a.b.tmp leads to a.b.exif. No .tmp file has
  // to exist.
  ASSERT_TRUE(r.Read(dir.Wide("a.b.tmp")));
  EXPECT_EQ(r.make, u"Canon");
  EXPECT_EQ(r.model, u"Canon EOS 5D");
  EXPECT_EQ(r.time, ParseExifDateTime("2012:03:04 05:06:07"));
  EXPECT_NE(r.time, 0u);
  EXPECT_TRUE(r.gpsPresent);
  // The text carries the minus sign as well as the S reference; the value must not be negated a
  // second time.
  EXPECT_DOUBLE_EQ(r.latitude, -25.0478);
  EXPECT_DOUBLE_EQ(r.longitude, 121.5319);
  EXPECT_EQ(r.orientation, 6);
  EXPECT_FALSE(r.flash);  // 16: flash did not fire
  EXPECT_DOUBLE_EQ(r.focalLength, 35.5);
  // 0.015625 is 1/64, which rounds to 60 as in the table above.
  EXPECT_EQ(r.exposure, 60);
  EXPECT_DOUBLE_EQ(r.fNumber, 5.6);
  EXPECT_EQ(r.iso, 400);
  EXPECT_DOUBLE_EQ(r.exposureBias, -0.7);
}

TEST(ExifTextRecordTest, PathsWithoutUsableDotOrFileFail) {
  testing::ScratchFolder dir;
  ExifTextRecord r;
  EXPECT_FALSE(r.Read(u".tmp"));
  EXPECT_FALSE(r.Read(u"noext"));
  // The last dot belongs to the folder name, so the file has no extension to exchange.
  EXPECT_FALSE(r.Read(dir.Wide("my.dir/file")));
  EXPECT_FALSE(r.Read(dir.Wide("missing.tmp")));
  dir.WriteFile("empty.exif", "");
  // An empty text is a successful read that leaves time 0, no position, orientation 1 and exposure
  // 1. Success alone does not tell that any metadata was found.
  ASSERT_TRUE(r.Read(dir.Wide("empty.jpg")));
  EXPECT_EQ(r.time, 0u);
  EXPECT_FALSE(r.gpsPresent);
  EXPECT_EQ(r.orientation, 1);
  EXPECT_EQ(r.exposure, 1);
}

// exiftool's own text of the real photo, read by the record.
TEST(ExifTextRecordTest, ReadsExiftoolOutputOfARealPhoto) {
  BTD_REQUIRE_EXIFTOOL();
  BTD_TEST_DATA(photo, "photo/IMG_2065.JPG");
  testing::ScratchFolder dir;
  std::filesystem::copy_file(photo, dir / "copy.jpg");
  int status = -1;
  // With -n exiftool writes plain numbers instead of worded values, and -w exif puts the text into
  // copy.exif beside the picture, where Read looks for it.
  testing::RunExiftoolCapture({"-q", "-n", (dir / "copy.jpg").string(), "-w", "exif"}, &status);
  ASSERT_EQ(status, 0);
  ExifTextRecord r;
  ASSERT_TRUE(r.Read(dir.Wide("copy.jpg")));
  testing::ExifJson j((dir / "copy.jpg").string());
  ASSERT_TRUE(j.Has("DateTimeOriginal"));
  EXPECT_EQ(r.time, ParseExifDateTime(j.Text("DateTimeOriginal")));
  // Two failed parses would both be 0 and pass the comparison above.
  EXPECT_NE(r.time, 0u);
  EXPECT_EQ(std::string(r.make.begin(), r.make.end()), j.Text("Make"));
  EXPECT_EQ(std::string(r.model.begin(), r.model.end()), j.Text("Model"));
  EXPECT_EQ(r.orientation, static_cast<int>(j.Number("Orientation")));
  if (j.Has("ISO")) {
    EXPECT_EQ(r.iso, static_cast<int>(j.Number("ISO")));
  }
}

}  // namespace
}  // namespace btd
