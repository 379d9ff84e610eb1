/*
 * Checks how CPhoto opens, turns, resizes, stamps and rewrites photo files, using real pictures
 * made in a scratch folder. A typical test writes a JPEG or TIFF fixture, opens it as a CPhoto,
 * runs an operation, then reads the result back through testing::ExifJson or compares whole files
 * with Slurp. The exiftool path set by SetExiftoolProgram is shared by the whole process: tests
 * point it at a missing file or at a small shell script to reach the other code paths, and the
 * fixture resets it afterwards. For a turned photo two files matter: the path it was opened from,
 * which keeps its bytes, and GetWorkingFile, which holds the upright picture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/NativePath.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "store/FileD.h"
#include "web/CPhoto.h"
#include "web/ExifTextRecord.h"
#include "web/MediaItem.h"
#include "web/PhotoFiles.h"
#include "web/PhotoProject.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

std::string Slurp(const std::filesystem::path& p) { return testing::ReadFileBytes(p); }

std::u16string Wide(const std::filesystem::path& p) { return WidePath(p); }

// Gives each test a project with a scratch folder, and keeps the process-wide exiftool setting
// from leaking out of a test.
class CPhotoTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use ap_ without checking
  // it again.
  void SetUp() override {
    BTD_REQUIRE_EXIFTOOL();
    ASSERT_TRUE(ap_.ok());
  }
  // Runs even when an ASSERT leaves the test body early, so a fake or missing exiftool set by one
  // test can't reach the next one in the same process.
  void TearDown() override { SetExiftoolProgram(""); }
  // Only joins the name to the scratch folder; nothing is created, which is why it also serves for
  // paths that must not exist.
  std::filesystem::path At(const std::string& name) { return ap_.p().dir() / name; }
  // A fake exiftool: a shell script with this body.
  std::string FakeExiftool(const std::string& body) {
    // The name is fixed, so a second call in the same test replaces the earlier script.
    const std::filesystem::path p = At("fake-exiftool");
    // The stream is a temporary that is closed at the end of this statement. The script is
    // therefore complete, and no longer open for writing, before it is made executable and run.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
    return p.string();
  }

  // Built with the fixture object, before SetUp runs, and gtest makes a new fixture object for
  // each test.
  testing::ActivePhotoProject ap_;
};

TEST_F(CPhotoTest, ResizedCopyKeepsTheCameraTime) {
  const std::string big = At("big.jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(big, 4000, 3000, "2015:06:07 08:09:10"));
  CPhoto photo(Wide(big), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  // The size limits the longer side: 4000x3000 at 480 gives a height of 3000 * 480 / 4000 = 360.
  ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At("p480.jpg")), 480));
  testing::ExifJson j(At("p480.jpg").string());
  EXPECT_EQ(j.Number("ImageWidth"), 480);
  EXPECT_EQ(j.Number("ImageHeight"), 360);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2015:06:07 08:09:10");
  EXPECT_EQ(j.Text("Make"), "TestCam");
  // This is the width recorded in the EXIF data, separate from the JPEG's own ImageWidth, so it
  // has to be updated when the tags are carried over to the smaller picture.
  EXPECT_EQ(j.Number("ExifImageWidth"), 480);
  // Size 0 copies the file unchanged.
  ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At("same.jpg")), 0));
  EXPECT_EQ(Slurp(At("same.jpg")), Slurp(big));
}

TEST_F(CPhotoTest, FittingNeverEnlargesAndOnlyJpegIsWritten) {
  struct Case {
    // Source width and height, the requested size, then the expected width and height. The shorter
    // side is cut down, not rounded: 200x300 at 160 gives 200 * 160 / 300 = 106.67, so 106, and
    // 161x20 gives 19.88, so 19. 300x200 at 480 stays as it is because it already fits.
    int w, h, size, ew, eh;
  } cases[] = {
      {300, 200, 480, 300, 200}, {200, 300, 160, 106, 160}, {640, 640, 160, 160, 160}, {161, 20, 160, 160, 19}};
  for (const Case& c : cases) {
    const std::string src = At("fit.jpg").string();
    ASSERT_TRUE(testing::MakeCameraJpeg(src, c.w, c.h, "2015:06:07 08:09:10"));
    CPhoto photo(Wide(src), 0, 0, nullptr);
    ASSERT_TRUE(photo.IsValid());
    ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At("fit-out.jpg")), c.size));
    testing::ExifJson j(At("fit-out.jpg").string());
    EXPECT_EQ(j.Number("ImageWidth"), c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(j.Number("ImageHeight"), c.eh) << c.w << "x" << c.h;
  }
  // A PNG picture with a time (through exiftool's reading) is a photo, but no resized copy is made.
  RasterImage png;
  ASSERT_TRUE(png.Create(40, 30, 1, 2, 3));
  ASSERT_TRUE(png.Save(At("pic.png"), kImageTypePng));
  CPhoto photo(Wide(At("pic.png")), 0, 0, nullptr);
  EXPECT_TRUE(photo.IsValid());
  // Time 0 stands for no camera time, and the photo is valid all the same.
  EXPECT_EQ(photo.GetTime(), 0u);
  EXPECT_FALSE(SavePhotoImageFile(&photo, Wide(At("png-out.jpg")), 480));
}

TEST_F(CPhotoTest, ReadsTheRealPhoto) {
  BTD_TEST_DATA(real, "photo/IMG_2065.JPG");
  // Work on a copy, so that nothing done to the photo can touch the reference data.
  std::filesystem::copy_file(real, At("IMG_2065.JPG"));
  CPhoto photo(Wide(At("IMG_2065.JPG")), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  EXPECT_EQ(photo.GetTime(), ParseExifDateTime("2006:05:21 12:46:57"));
  EXPECT_EQ(photo.GetMake(), u"Canon");
  EXPECT_EQ(photo.GetModel(), u"Canon DIGITAL IXUS 400");
  EXPECT_EQ(photo.GetExposure(), 320);
  EXPECT_EQ(photo.GetFNumber(), 7);
  EXPECT_FALSE(photo.GetFlash());
  // This camera keeps its ISO in the maker notes only, which are not read.
  testing::ExifJson iso(At("IMG_2065.JPG").string(), {"-EXIF:ISO"});
  // The -EXIF:ISO argument limits the lookup to the EXIF group, so an ISO found only in maker
  // notes does not count. With no such tag, GetIso has to give 0.
  EXPECT_EQ(photo.GetIso(), iso.Has("ISO") ? static_cast<int>(iso.Number("ISO")) : 0);
  testing::ExifJson orig(At("IMG_2065.JPG").string());
  double lat = 0, lon = 0, alt = 0;
  // What exiftool says about the file decides the expectation, so the check holds whether or not
  // the reference picture carries a position.
  ASSERT_EQ(photo.HasGps(), orig.Has("GPSLatitude"));
  if (photo.HasGps()) {
    ASSERT_TRUE(photo.GetPosition(&lat, &lon, &alt));
    EXPECT_NEAR(lat, orig.Number("GPSLatitude"), 1e-6);
    EXPECT_NEAR(lon, orig.Number("GPSLongitude"), 1e-6);
  }
  ASSERT_NE(photo.GetFile(), nullptr);
  EXPECT_EQ(photo.GetFile()->GetKind(), 5);
  EXPECT_EQ(std::u16string(photo.GetFile()->GetDescription()), Wide(At("IMG_2065.JPG")));
  // The file record points back to the very CPhoto object that owns the test's view of it, so the
  // address itself is compared, not the contents.
  EXPECT_EQ(photo.GetFile()->GetRuntimeData(), &photo);
  std::u16string name;
  MakePhotoFileName(&photo, &name, u"p");
  // The generated name is the given prefix, the file record's id in decimal and the .jpg
  // extension.
  EXPECT_EQ(name, u"p" + Wide(std::to_string(photo.GetFile()->GetId())) + u".jpg");
  ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At("small.jpg")), 160));
  testing::ExifJson j(At("small.jpg").string());
  EXPECT_EQ(j.Number("ImageWidth"), 160);
  EXPECT_EQ(j.Number("ImageHeight"), 120);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2006:05:21 12:46:57");
  ASSERT_TRUE(photo.MakeThumbnail(Wide(At("thumb.jpg"))));
  testing::ExifJson t(At("thumb.jpg").string());
  // A thumbnail is fixed at 120 pixels high, so this 4:3 picture comes out 160 wide, the same as
  // the copy fitted to 160 above.
  EXPECT_EQ(t.Number("ImageWidth"), 160);
  EXPECT_EQ(t.Number("ImageHeight"), 120);
}

// Through exiftool and, with exiftool gone, through our own EXIF writer.
TEST_F(CPhotoTest, GpsWrittenBelowSeaLevelInTheSouthWest) {
  // Each round has its own file, so the second starts from a picture without a position and can't
  // pass on what the first one wrote.
  for (bool withExiftool : {true, false}) {
    const std::string path = At(withExiftool ? "gps-tool.jpg" : "gps-own.jpg").string();
    ASSERT_TRUE(testing::MakeCameraJpeg(path, 320, 240, "2015:06:07 08:09:10"));
    CPhoto photo(Wide(path), 0, 0, nullptr);
    ASSERT_TRUE(photo.IsValid());
    EXPECT_FALSE(photo.HasGps());
    // With no position set, WriteGps counts as done and returns true; callers can't take true to
    // mean that the file now has a position.
    EXPECT_TRUE(photo.WriteGps());  // nothing to write yet
    photo.SetPosition(-33.5, -70.25, -3);
    // The program is switched only after the photo is opened, so both rounds open it alike and
    // differ only in how the position is written.
    SetExiftoolProgram(withExiftool ? "" : At("no-such-exiftool").string());
    ASSERT_TRUE(photo.WriteGps()) << withExiftool;
    SetExiftoolProgram("");
    EXPECT_TRUE(photo.HasGps());
    EXPECT_FALSE(photo.IsGpsDirty());
    testing::ExifJson j(path);
    // EXIF keeps coordinates as unsigned numbers with the sign in the reference tags: -33.5
    // becomes 33.5 with S, -70.25 becomes 70.25 with W, and an altitude of -3 becomes 3 with
    // reference 1. The signed numbers checked below come from joining the two again.
    EXPECT_EQ(j.Text("GPSLatitudeRef"), "S") << withExiftool;
    EXPECT_EQ(j.Text("GPSLongitudeRef"), "W");
    EXPECT_EQ(j.Number("GPSAltitudeRef"), 1);
    EXPECT_EQ(j.Text("GPSVersionID"), "2 2 0 0");
    EXPECT_NEAR(j.Number("GPSLatitude"), -33.5, 1e-6);
    EXPECT_NEAR(j.Number("GPSLongitude"), -70.25, 1e-6);
    EXPECT_NEAR(j.Number("GPSAltitude"), -3, 1e-6);
    EXPECT_EQ(j.Text("DateTimeOriginal"), "2015:06:07 08:09:10");
    // A second object reads the position from the file, which proves that it was stored there and
    // not merely remembered by the first one.
    CPhoto again(Wide(path), 0, 0, nullptr);
    double lat = 0, lon = 0, alt = 0;
    ASSERT_TRUE(again.GetPosition(&lat, &lon, &alt));
    EXPECT_NEAR(lat, -33.5, 1e-6);
    EXPECT_NEAR(lon, -70.25, 1e-6);
  }
}

TEST_F(CPhotoTest, LatitudeZeroAndSeaLevelReferences) {
  const std::string path = At("zero.jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 64, 48, "2015:06:07 08:09:10"));
  CPhoto photo(Wide(path), 0, 0, nullptr);
  photo.SetPosition(0, 12.5, 0);
  ASSERT_TRUE(photo.WriteGps());
  testing::ExifJson j(path);
  // Zero counts as south, since N needs a latitude above zero, while altitude zero counts as sea
  // level or above and gets reference 0. The two boundaries fall on different sides.
  EXPECT_EQ(j.Text("GPSLatitudeRef"), "S");
  EXPECT_EQ(j.Text("GPSLongitudeRef"), "E");
  EXPECT_EQ(j.Number("GPSAltitudeRef"), 0);
}

TEST_F(CPhotoTest, OddFileNamesReachExiftoolAsTheyAre) {
  // The name holds a percent code, a space, both kinds of quote and a command substitution. A path
  // passed through a format string or a shell would be changed by one of them, and the file would
  // then not be found.
  const std::string path = At("a%d '$(x)\".jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 64, 48, "2015:06:07 08:09:10"));
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  photo.SetPosition(10.25, 20.5, 100);
  ASSERT_TRUE(photo.WriteGps());
  // One hour in ticks, multiplied as a 64-bit number. The camera time moves from 08:09:10 to
  // 09:09:10.
  ASSERT_TRUE(photo.ShiftTime(3600 * int64_t{kTicksPerSecond}));
  // Makes Rotate take its exiftool form, so the odd name passes through that path too.
  photo.SetExiftoolOnly(true);
  ASSERT_TRUE(photo.Rotate(kRotateClockwise));
  testing::ExifJson j(path);
  EXPECT_NEAR(j.Number("GPSLatitude"), 10.25, 1e-6);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2015:06:07 09:09:10");
  // Rotation shows in the working file: 64x48 becomes 48 wide. It must also carry the time shifted
  // just before, so the turn has to start from the updated photo.
  testing::ExifJson turned(NativePath(photo.GetWorkingFile()));
  EXPECT_EQ(turned.Number("ImageWidth"), 48);
  EXPECT_EQ(turned.Text("DateTimeOriginal"), "2015:06:07 09:09:10");
  EXPECT_FALSE(std::filesystem::exists(At("x")));  // nothing ran "$(x)"
  int beside = 0;                                  // no backups or temp files left beside the photo
  for (const auto& e : std::filesystem::directory_iterator(ap_.p().dir().path())) {
    // rfind with position 0 is a starts-with test. It counts the photo itself, so a total of 1
    // means no other name beginning with a%d remains in the folder.
    beside += e.path().filename().string().rfind("a%d", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(beside, 1);
}

TEST_F(CPhotoTest, TruncatedJpegFailsCleanly) {
  const std::string path = At("whole.jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 640, 480, "2015:06:07 08:09:10"));
  const std::string bytes = Slurp(path);
  // Two thirds of the file keeps the leading headers and loses the end of the picture data, so
  // opening succeeds and every step that has to decode the pixels fails.
  std::ofstream(At("cut.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  CPhoto photo(Wide(At("cut.jpg")), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());  // the header and EXIF are whole
  EXPECT_FALSE(SavePhotoImageFile(&photo, Wide(At("cut-out.jpg")), 160));
  EXPECT_FALSE(photo.MakeThumbnail(Wide(At("cut-thumb.jpg"))));
  EXPECT_EQ(photo.GetThumbnail(120), nullptr);
  EXPECT_FALSE(photo.Rotate(kRotateClockwise));
  // Forty bytes are too few to hold the camera data, so this file is refused when opened and gets
  // no file record.
  std::ofstream(At("stub.jpg"), std::ios::binary) << bytes.substr(0, 40);
  CPhoto stub(Wide(At("stub.jpg")), 0, 0, nullptr);
  EXPECT_FALSE(stub.IsValid());
  EXPECT_EQ(stub.GetFile(), nullptr);
}

TEST_F(CPhotoTest, TimeShiftThroughExiftoolAndOwnWriter) {
  for (bool withExiftool : {true, false}) {
    // Both rounds use the same name; the fixture is written anew each time, so the second round
    // starts from the unshifted time.
    const std::string path = At("shift.jpg").string();
    ASSERT_TRUE(testing::MakeCameraJpeg(path, 64, 48, "2015:12:31 23:30:00"));
    CPhoto photo(Wide(path), 0, 0, nullptr);
    const uint64_t before = photo.GetTime();
    SetExiftoolProgram(withExiftool ? "" : At("no-such-exiftool").string());
    // 23:30 plus 45 minutes passes midnight at the end of December, so the day, the month and the
    // year all have to carry over: 2016:01:01 00:15:00.
    ASSERT_TRUE(photo.ShiftTime(45 * kTicksPerMinute));
    SetExiftoolProgram("");
    EXPECT_EQ(photo.GetTime(), before + 45 * kTicksPerMinute);
    testing::ExifJson j(path);
    EXPECT_EQ(j.Text("DateTimeOriginal"), "2016:01:01 00:15:00") << withExiftool;
    EXPECT_EQ(j.Text("Model"), "TC 100");
  }
}

TEST_F(CPhotoTest, FailedExiftoolRunsLeaveThePhotoUntouched) {
  const std::string path = At("keep.jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 64, 48, "2015:06:07 08:09:10"));
  const std::string original = Slurp(path);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  // Without this, a failed exiftool run could be made good by the built-in writer, as the time
  // shift test shows, and the calls below would succeed.
  photo.SetExiftoolOnly(true);
  // Ends well but leaves no backup: not done.
  SetExiftoolProgram(FakeExiftool("exit 0"));
  EXPECT_FALSE(photo.ShiftTime(kTicksPerMinute));
  photo.SetPosition(1, 2, 3);
  EXPECT_FALSE(photo.WriteGps());
  // The position stays marked as unsaved after a failed write, so a later WriteGps still has
  // something to write.
  EXPECT_TRUE(photo.IsGpsDirty());
  // Missing.
  SetExiftoolProgram(At("no-such-exiftool").string());
  EXPECT_FALSE(photo.ShiftTime(kTicksPerMinute));
  // Neither the file nor the time held in memory may move when a shift fails; otherwise the two
  // would disagree.
  EXPECT_EQ(Slurp(path), original);
  EXPECT_EQ(photo.GetTime(), ParseExifDateTime("2015:06:07 08:09:10"));
}

TEST_F(CPhotoTest, UprightCopyOfATurnedPhoto) {
  const std::string path = At("turned.jpg").string();
  // The # suffix makes exiftool take 6 as the raw tag value. In EXIF, 6 means the picture must be
  // turned 90 degrees clockwise to be upright, so 80x60 is shown as 60x80.
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 80, 60, "2015:06:07 08:09:10", {"-Orientation#=6"}));
  const std::string original = Slurp(path);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  // Opening the photo already made the upright copy, without a call to Rotate. The orientation is
  // 1 from here on because it describes that copy, while the opened file keeps its tag and its
  // bytes.
  ASSERT_NE(photo.GetWorkingFile(), photo.GetPath());
  EXPECT_EQ(photo.GetOrientation(), 1);
  testing::ExifJson j(NativePath(photo.GetWorkingFile()));
  EXPECT_EQ(j.Number("ImageWidth"), 60);
  EXPECT_EQ(j.Number("ImageHeight"), 80);
  EXPECT_EQ(j.Number("Orientation"), 1);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2015:06:07 08:09:10");
  EXPECT_EQ(Slurp(path), original);
  // The page picture is made from the upright copy: 60x80 fitted to 40 gives 30x40. Starting from
  // the stored picture would give 40x30.
  ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At("turned-page.jpg")), 40));
  testing::ExifJson page(At("turned-page.jpg").string());
  EXPECT_EQ(page.Number("ImageWidth"), 30);
  EXPECT_EQ(page.Number("ImageHeight"), 40);
  // The same through the exiftool form, counter-clockwise back to landscape.
  photo.SetExiftoolOnly(true);
  // Keep the old name, because Rotate replaces the working file and must delete the one before it.
  const std::u16string first = photo.GetWorkingFile();
  ASSERT_TRUE(photo.Rotate(kRotateCounterClockwise));
  EXPECT_FALSE(std::filesystem::exists(FsPath(first)));
  testing::ExifJson back(NativePath(photo.GetWorkingFile()));
  EXPECT_EQ(back.Number("ImageWidth"), 80);
  EXPECT_EQ(back.Number("Orientation"), 1);
  EXPECT_EQ(back.Text("Make"), "TestCam");
  EXPECT_FALSE(photo.Rotate(7));
}

TEST_F(CPhotoTest, PhotoWithoutCameraTimeIsReadThroughExiftool) {
  const std::string path = At("notime.jpg").string();
  ASSERT_TRUE(testing::MakeJpeg(path, 64, 48));
  int status = -1;
  // The longitude is given as 3.25 with reference W, so it has to be read back as -3.25. No time
  // tag is written, and that is what sends the reading through exiftool.
  testing::RunExiftoolCapture({"-q", "-overwrite_original", "-Make=Solo", "-GPSLatitude=12.5", "-GPSLatitudeRef=N",
                               "-GPSLongitude=3.25", "-GPSLongitudeRef=W", path},
                              &status);
  ASSERT_EQ(status, 0);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  EXPECT_EQ(photo.GetTime(), 0u);
  EXPECT_EQ(photo.GetMake(), u"Solo");
  double lat = 0, lon = 0, alt = 0;
  ASSERT_TRUE(photo.GetPosition(&lat, &lon, &alt));
  EXPECT_NEAR(lat, 12.5, 1e-9);
  EXPECT_NEAR(lon, -3.25, 1e-9);
  // No exiftool: not a photo.
  SetExiftoolProgram(At("no-such-exiftool").string());
  // The same file is opened again without exiftool. Having no camera time, it can't be read the
  // other way and is refused.
  CPhoto without(Wide(path), 0, 0, nullptr);
  EXPECT_FALSE(without.IsValid());
}

// EXIF numbers that do not fit an int (4294967295 / 1) or are not finite are no value; a fitting one
// beside them is still read. The camera's photo (the real one where the reference data has it, else
// one made with a camera time) keeps its camera time (our own reading) or has it removed (exiftool's
// reading); a stand-in exiftool writes numbers no real tag holds.
TEST_F(CPhotoTest, NumbersThatDoNotFitAreNoValue) {
  std::filesystem::path real = testing::TestDataIfPresent("photo/IMG_2065.JPG");
  if (real.empty()) {
    real = At("camera.jpg");
    ASSERT_TRUE(testing::MakeCameraJpeg(real.string(), 64, 48, "2006:05:21 12:46:57"));
  }
  struct Case {
    const char* name;
    std::vector<std::string> exiftoolArgs;  // applied with the real exiftool to a copy of the photo
    const char* exifText;                   // else: what the stand-in exiftool writes
    uint64_t time;
    int focalLength, fNumber, exposureBias;
  } cases[] = {
      {"own.jpg",
       {"-FocalLength=4294967295", "-FNumber=4294967295", "-ExposureCompensation=-2"},
       nullptr,
       ParseExifDateTime("2006:05:21 12:46:57"),
       0,
       0,
       -2},
      {"tool.jpg",
       {"-DateTimeOriginal=", "-FocalLength=4294967295", "-FNumber=4294967295", "-ExposureCompensation=-2"},
       nullptr,
       0,
       0,
       0,
       -2},
      {"nan.jpg", {}, "Focal Length : 1e999\nF Number : -1e999\nExposure Compensation : 5\n", 0, 0, 0, 5},
      {"big.jpg", {}, "Focal Length : 35.9\nF Number : 2.8\nExposure Compensation : -3e9\n", 0, 35, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = At(c.name);
    if (c.exifText == nullptr) {
      std::filesystem::copy_file(real, path);
      // copy_file copies the permissions as well, so a read-only reference photo would give a copy
      // that can't be edited.
      std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
      std::vector<std::string> args = {"-q", "-overwrite_original"};
      args.insert(args.end(), c.exiftoolArgs.begin(), c.exiftoolArgs.end());
      args.push_back(path.string());
      int status = -1;
      testing::RunExiftoolCapture(args, &status);
      ASSERT_EQ(status, 0);
      // Open the photo with the normal exiftool, whatever an earlier round had set.
      SetExiftoolProgram("");
    } else {
      // MakeJpeg writes no camera time, so the photo is read through the script. The script drops
      // the extension of its second argument and adds .exif, so a.jpg leads to a.exif. The text
      // serves as printf's format inside single quotes, so a new case must not contain a percent
      // sign or a single quote.
      ASSERT_TRUE(testing::MakeJpeg(path.string(), 64, 48));
      // Called as: -n <temp copy> -w exif; the text goes beside the copy.
      SetExiftoolProgram(FakeExiftool(std::string("printf '") + c.exifText + "' > \"${2%.*}.exif\""));
    }
    CPhoto photo(Wide(path), 0, 0, nullptr);
    ASSERT_TRUE(photo.IsValid());
    EXPECT_EQ(photo.GetTime(), c.time);
    EXPECT_EQ(photo.GetFocalLength(), c.focalLength);
    EXPECT_EQ(photo.GetFNumber(), c.fNumber);
    EXPECT_EQ(photo.GetExposureBias(), c.exposureBias);
  }
}

TEST_F(CPhotoTest, CaptionTextsAndOffsets) {
  const std::string path = At("texts.jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 64, 48, "2015:06:07 23:59:10"));
  // 30 is a clock correction in minutes and -60 a zone offset that is subtracted for local time.
  // 23:59:10 plus 30 minutes is 00:29:10 on the next day, and taking away -60 makes it 01:29:10 on
  // 2015/06/08.
  CPhoto photo(Wide(path), 30, -60, nullptr);
  // The corrected time includes the clock correction only; the zone offset enters just the local
  // texts below.
  EXPECT_EQ(photo.GetCorrectedTime(), photo.GetTime() + 30 * kTicksPerMinute);
  EXPECT_EQ(photo.GetLocalDateText(), u"2015/06/08");
  EXPECT_EQ(photo.GetLocalTimeText(), u"01:29:10");
  photo.SetCaption(u"Summit");
  EXPECT_EQ(std::u16string(photo.GetFile()->GetUserText()), u"Summit");
  EXPECT_TRUE(photo.SetSocialIds(u"1", u"src", u"th"));
  const char16_t *id = nullptr, *src = nullptr, *th = nullptr;
  ASSERT_TRUE(photo.GetSocialIds(&id, &src, &th));
  EXPECT_EQ(std::u16string(src), u"src");
}

TEST_F(CPhotoTest, StampingTwiceKeepsTheOriginal) {
  const std::string path = At("stamp.jpg").string();
  ASSERT_TRUE(testing::MakeCameraJpeg(path, 480, 360, "2015:06:07 08:09:10"));
  const std::string original = Slurp(path);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  photo.SetPosition(47.5, 8.25, 400);
  ASSERT_TRUE(photo.Stamp(true, true));
  const std::string once = Slurp(path);
  EXPECT_NE(once, original);
  EXPECT_EQ(Slurp(path + "_original"), original);
  // The second stamp starts with an _original file already there. Saving the current photo over it
  // would replace the untouched picture with a stamped one.
  ASSERT_TRUE(photo.Stamp(true, false));
  EXPECT_EQ(Slurp(path + "_original"), original);  // the keeper is still the untouched photo
  EXPECT_NE(Slurp(path), once);
  testing::ExifJson j(path);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2015:06:07 08:09:10");
  EXPECT_EQ(j.Number("ImageWidth"), 480);
  EXPECT_EQ(j.Text("Make"), "TestCam");
  // The text is there: the bottom-left corner is no longer the plain picture.
  RasterImage before, after;
  ASSERT_TRUE(before.LoadJpegStrict(path + "_original"));
  ASSERT_TRUE(after.LoadJpegStrict(path));
  int changed = 0;
  // Looks at a 200 by 28 pixel strip near the bottom left. A pixel counts as changed when its red
  // and green differences add up to more than 100, which leaves out the small shifts of encoding
  // the JPEG again.
  for (int y = 330; y < 358; ++y) {
    for (int x = 0; x < 200; ++x) {
      uint8_t r0, g0, b0, r1, g1, b1;
      before.GetPixel(x, y, &r0, &g0, &b0);
      after.GetPixel(x, y, &r1, &g1, &b1);
      changed += std::abs(r0 - r1) + std::abs(g0 - g1) > 100 ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 100);
}

// The four quadrant colours of an upright picture, read at the middle of each quadrant: the
// quadrants of the fixture in the order they must appear.
void ExpectQuadrants(const RasterImage& img, std::array<int, 4> fixtureQuadrant, const std::string& what) {
  // Quadrants are numbered row by row: 0 top left, 1 top right, 2 bottom left, 3 bottom right, so
  // q % 2 gives the column and q / 2 the row. A 200x300 picture is sampled at x 50 and 150 and y
  // 75 and 225, well away from the edges where colours can mix.
  const int w = img.GetWidth(), h = img.GetHeight();
  const int xs[2] = {w / 4, w * 3 / 4};
  const int ys[2] = {h / 4, h * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    EXPECT_TRUE(testing::Near(img, xs[q % 2], ys[q / 2], testing::kQuadrant[fixtureQuadrant[q]]))
        << what << ": quadrant " << q;
  }
}

// Clockwise from the fixture's layout: bottom-left comes to the top-left, and so on.
constexpr std::array<int, 4> kTurnedClockwise = {2, 0, 3, 1};
// The fixture's own layout, for pictures that were not turned or were turned and then turned back.
constexpr std::array<int, 4> kAsWritten = {0, 1, 2, 3};

TEST_F(CPhotoTest, TiffPhotoIsTurnedResizedAndThumbnailed) {
  const std::filesystem::path path = At("turned.tif");
  ASSERT_TRUE(testing::WriteTiffPhoto(path, 300, 200, 6, "2016:07:08 09:10:11"));
  const std::string original = Slurp(path);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  EXPECT_EQ(photo.GetTime(), ParseExifDateTime("2016:07:08 09:10:11"));
  EXPECT_EQ(photo.GetMake(), u"TiffCam");
  // Orientation 6 was read and the picture turned upright into a TIFF working copy.
  EXPECT_EQ(photo.GetOrientation(), 1);
  ASSERT_NE(photo.GetWorkingFile(), photo.GetPath());
  EXPECT_EQ(Slurp(path), original);
  {
    testing::ExifJson j(NativePath(photo.GetWorkingFile()));
    EXPECT_EQ(j.Text("FileType"), "TIFF");
    EXPECT_EQ(j.Number("ImageWidth"), 200);
    EXPECT_EQ(j.Number("ImageHeight"), 300);
    RasterImage upright;
    ASSERT_TRUE(upright.Load(FsPath(photo.GetWorkingFile()), kImageTypeTiff));
    // Sizes alone can't tell a clockwise turn from a counter-clockwise one, as both give 200x300.
    // The colours can: the top row must show fixture quadrants 2 and 0, the bottom row 3 and 1.
    ExpectQuadrants(upright, kTurnedClockwise, "working copy");
  }

  // Page pictures: the kind the name says, fitted, upright, the camera tags kept.
  struct Case {
    // The upright picture is 200x300. Fitted to 150 it becomes 100x150, and at 480 it keeps its
    // size, as it is never enlarged. The type follows from the extension of the target name, not
    // from the TIFF source.
    const char* name;
    const char* type;
    int size, w, h;
  } cases[] = {
      {"page.jpg", "JPEG", 150, 100, 150}, {"page.tif", "TIFF", 150, 100, 150}, {"big.jpg", "JPEG", 480, 200, 300}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At(c.name)), c.size)) << c.name;
    testing::ExifJson j(At(c.name).string());
    EXPECT_EQ(j.Text("FileType"), c.type) << c.name;
    EXPECT_EQ(j.Number("ImageWidth"), c.w) << c.name;
    EXPECT_EQ(j.Number("ImageHeight"), c.h) << c.name;
    EXPECT_EQ(j.Text("DateTimeOriginal"), "2016:07:08 09:10:11") << c.name;
    EXPECT_EQ(j.Text("Make"), "TiffCam") << c.name;
    EXPECT_EQ(j.Number("Orientation"), 1) << c.name;
    RasterImage picture;
    ASSERT_TRUE(picture.Load(At(c.name), std::string(c.type) == "TIFF" ? kImageTypeTiff : kImageTypeJpeg)) << c.name;
    ExpectQuadrants(picture, kTurnedClockwise, c.name);
  }

  // Thumbnails 120 pixels high: JPEG or TIFF by the name.
  for (const char* name : {"thumb.jpg", "thumb.tif"}) {
    ASSERT_TRUE(photo.MakeThumbnail(Wide(At(name)))) << name;
    testing::ExifJson j(At(name).string());
    EXPECT_EQ(j.Text("FileType"), std::string(name).find(".tif") != std::string::npos ? "TIFF" : "JPEG") << name;
    // The height is fixed at 120, so the width is 200 * 120 / 300 = 80.
    EXPECT_EQ(j.Number("ImageWidth"), 80) << name;
    EXPECT_EQ(j.Number("ImageHeight"), 120) << name;
  }

  // Back to landscape, then clockwise again through exiftool, which copies the tags.
  ASSERT_TRUE(photo.Rotate(kRotateCounterClockwise));
  RasterImage landscape;
  ASSERT_TRUE(landscape.Load(FsPath(photo.GetWorkingFile()), kImageTypeTiff));
  EXPECT_EQ(landscape.GetWidth(), 300);
  EXPECT_EQ(landscape.GetHeight(), 200);
  ExpectQuadrants(landscape, kAsWritten, "turned back");
  photo.SetExiftoolOnly(true);
  ASSERT_TRUE(photo.Rotate(kRotateClockwise));
  testing::ExifJson turned(NativePath(photo.GetWorkingFile()));
  EXPECT_EQ(turned.Text("FileType"), "TIFF");
  EXPECT_EQ(turned.Number("ImageWidth"), 200);
  EXPECT_EQ(turned.Number("Orientation"), 1);
  EXPECT_EQ(turned.Text("Make"), "TiffCam");
  EXPECT_EQ(turned.Text("DateTimeOriginal"), "2016:07:08 09:10:11");
}

TEST_F(CPhotoTest, TiffStampStaysATiffWithItsTags) {
  const std::filesystem::path path = At("stamp.tif");
  ASSERT_TRUE(testing::WriteTiffPhoto(path, 300, 200, 6, "2016:07:08 09:10:11"));
  const std::string original = Slurp(path);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  photo.SetPosition(47.5, 8.25, 400);
  ASSERT_TRUE(photo.Stamp(true, true));
  EXPECT_EQ(Slurp(path.string() + "_original"), original);
  // The stamped picture is written upright into the photo's own file, so no separate working copy
  // is needed any more, and the file itself now measures 200x300 with orientation 1.
  EXPECT_EQ(photo.GetWorkingFile(), photo.GetPath());
  testing::ExifJson j(path.string());
  EXPECT_EQ(j.Text("FileType"), "TIFF");
  EXPECT_EQ(j.Number("ImageWidth"), 200);
  EXPECT_EQ(j.Number("ImageHeight"), 300);
  EXPECT_EQ(j.Number("Orientation"), 1);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2016:07:08 09:10:11");
  EXPECT_EQ(j.Text("Make"), "TiffCam");
  RasterImage stamped;
  ASSERT_TRUE(stamped.Load(path, kImageTypeTiff));
  // The stamp's yellow lies along the bottom edge and nowhere else; the rest is the upright picture.
  const uint8_t yellow[3] = {255, 230, 0};
  int bottom = 0, elsewhere = 0;
  for (int y = 0; y < stamped.GetHeight(); ++y) {
    for (int x = 0; x < stamped.GetWidth(); ++x) {
      // Near allows a difference of 40 from pure yellow. The conditional picks which counter to
      // raise: the last 14 rows, y 286 to 299, go to bottom and all others to elsewhere.
      if (testing::Near(stamped, x, y, yellow, 40)) {
        (y >= stamped.GetHeight() - 14 ? bottom : elsewhere) += 1;
      }
    }
  }
  EXPECT_GT(bottom, 100);
  EXPECT_EQ(elsewhere, 0);
  ExpectQuadrants(stamped, kTurnedClockwise, "stamped");
  // A photo reopened from the stamped file is read with its time and needs no turn.
  CPhoto again(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(again.IsValid());
  EXPECT_EQ(again.GetTime(), photo.GetTime());
  EXPECT_EQ(again.GetWorkingFile(), again.GetPath());
}

TEST_F(CPhotoTest, TiffStampWithoutExiftoolLeavesThePhoto) {
  const std::filesystem::path path = At("keep.tif");
  ASSERT_TRUE(testing::WriteTiffPhoto(path, 120, 80, 1, "2016:07:08 09:10:11"));
  const std::string original = Slurp(path);
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  SetExiftoolProgram(At("no-such-exiftool").string());
  // Stamping a TIFF needs exiftool and has no built-in substitute. The failure must leave the
  // photo's bytes as they were and no _original file behind.
  EXPECT_FALSE(photo.Stamp(true, false));
  EXPECT_EQ(Slurp(path), original);
  EXPECT_FALSE(std::filesystem::exists(path.string() + "_original"));
}

// A TIFF photo's time and position are written with exiftool and, without it, by our own writer;
// exiftool reads them back, the picture bytes stay, and nothing is left beside the photo.
TEST_F(CPhotoTest, TiffTimeAndPositionInBothForms) {
  for (bool withExiftool : {true, false}) {
    const std::string name = withExiftool ? "tool.tif" : "own.tif";
    const std::filesystem::path path = At(name);
    ASSERT_TRUE(testing::WriteTiffPhoto(path, 120, 80, 1, "2015:12:31 23:30:00"));
    // The fixture's pixels are the last 120 * 80 * 3 = 28800 bytes of the file. After the edits
    // they are searched for anywhere in it, since writing tags may move them but must not change
    // them.
    const std::string pixels = Slurp(path).substr(Slurp(path).size() - 120 * 80 * 3);
    CPhoto photo(Wide(path), 0, 0, nullptr);
    ASSERT_TRUE(photo.IsValid()) << name;
    SetExiftoolProgram(withExiftool ? "" : At("no-such-exiftool").string());
    ASSERT_TRUE(photo.ShiftTime(45 * kTicksPerMinute)) << name;
    photo.SetPosition(-33.5, -70.25, -3);
    ASSERT_TRUE(photo.WriteGps()) << name;
    SetExiftoolProgram("");
    EXPECT_FALSE(photo.IsGpsDirty());

    testing::ExifJson j(path.string());
    EXPECT_EQ(j.Text("FileType"), "TIFF") << name;
    EXPECT_EQ(j.Text("DateTimeOriginal"), "2016:01:01 00:15:00") << name;
    EXPECT_EQ(j.Text("Make"), "TiffCam") << name;
    EXPECT_EQ(j.Text("GPSLatitudeRef"), "S") << name;
    EXPECT_EQ(j.Text("GPSLongitudeRef"), "W") << name;
    EXPECT_EQ(j.Number("GPSAltitudeRef"), 1) << name;
    EXPECT_EQ(j.Text("GPSVersionID"), "2 2 0 0") << name;
    EXPECT_NEAR(j.Number("GPSLatitude"), -33.5, 1e-5) << name;
    EXPECT_NEAR(j.Number("GPSLongitude"), -70.25, 1e-5) << name;
    EXPECT_NEAR(j.Number("GPSAltitude"), -3, 1e-6) << name;
    // exiftool finds the structure sound (the fixture lacks some tags a camera writes: not our part).
    const std::string validate = testing::RunExiftoolCapture({"-validate", "-error", "-warning", "-a", path.string()});
    // Only messages with these words fail the test, so a warning about a tag the fixture lacks
    // does not.
    EXPECT_EQ(validate.find("Error"), std::string::npos) << validate;
    EXPECT_EQ(validate.find("Bad "), std::string::npos) << validate;
    RasterImage picture;
    ASSERT_TRUE(picture.Load(path, kImageTypeTiff)) << name;
    ExpectQuadrants(picture, kAsWritten, name);
    EXPECT_NE(Slurp(path).find(pixels), std::string::npos) << name;

    CPhoto again(Wide(path), 0, 0, nullptr);
    ASSERT_TRUE(again.IsValid()) << name;
    EXPECT_EQ(again.GetTime(), ParseExifDateTime("2016:01:01 00:15:00"));
    double lat = 0, lon = 0;
    ASSERT_TRUE(again.GetGpsPosition(&lat, &lon)) << name;
    EXPECT_NEAR(lat, -33.5, 1e-5);
    EXPECT_NEAR(lon, -70.25, 1e-5);
    int beside = 0;
    for (const auto& e : std::filesystem::directory_iterator(ap_.p().dir().path())) {
      // Matches the name anywhere, so a backup or temporary file with something added before or
      // after it is counted too. The photo itself accounts for the 1.
      beside += e.path().filename().string().find(name) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(beside, 1) << name;
  }
}

// A TIFF-named page picture keeps the photo's tags without exiftool; one that cannot be written is a
// failure that leaves no file.
TEST_F(CPhotoTest, TiffPagePictureKeepsItsTagsWithoutExiftool) {
  const std::filesystem::path path = At("tagged.tif");
  ASSERT_TRUE(testing::WriteTiffPhoto(path, 300, 200, 6, "2016:07:08 09:10:11"));
  CPhoto photo(Wide(path), 0, 0, nullptr);
  ASSERT_TRUE(photo.IsValid());
  photo.SetPosition(47.5, 8.25, 400);
  SetExiftoolProgram(At("no-such-exiftool").string());
  // With exiftool missing, the position goes into the photo through the built-in writer, and the
  // page pictures below must then carry it along.
  ASSERT_TRUE(photo.WriteGps());
  for (const char* name : {"own-page.tif", "own-page.jpg"}) {
    ASSERT_TRUE(SavePhotoImageFile(&photo, Wide(At(name)), 150)) << name;
    // The exiftool path still names a missing file here, so this helper's reading does not depend
    // on that setting.
    testing::ExifJson j(At(name).string());
    EXPECT_EQ(j.Number("ImageWidth"), 100) << name;
    EXPECT_EQ(j.Number("ImageHeight"), 150) << name;
    EXPECT_EQ(j.Text("DateTimeOriginal"), "2016:07:08 09:10:11") << name;
    EXPECT_EQ(j.Text("Make"), "TiffCam") << name;
    EXPECT_EQ(j.Number("Orientation"), 1) << name;
    EXPECT_NEAR(j.Number("GPSLatitude"), 47.5, 1e-5) << name;
    EXPECT_NEAR(j.Number("GPSLongitude"), 8.25, 1e-5) << name;
    // The recorded width must be that of the page picture, 100, not the 200 of the upright photo.
    EXPECT_EQ(j.Number("ExifImageWidth"), 100) << name;
  }
  EXPECT_FALSE(SavePhotoImageFile(&photo, Wide(At("no-such-folder/page.tif")), 150));
  // A failed save must not create the missing folder either.
  EXPECT_FALSE(std::filesystem::exists(At("no-such-folder")));
  SetExiftoolProgram("");
}

}  // namespace
}  // namespace btd
