/*
 * Checks the Exif reader and writer from both sides. A hand-built TIFF block and damaged copies of
 * it go through ParseTiff, while items set in memory go through BuildApp1 and ReplaceJpegApp1 into
 * a JPEG. That JPEG is judged by exiftool as an outside reader and then by ParseJpeg. Tests that
 * depend on exiftool or a sample photo state that need in their first lines, and new files are
 * written only into a scratch folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"
#include "web/ExifProperties.h"
#include "web/PhotoTestUtil.h"

namespace btd {
namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A big-endian TIFF block: IFD0 with Make and an Exif pointer, the Exif IFD with DateTimeOriginal and
// a rational exposure time.
std::vector<uint8_t> BigEndianTiff() {
  // The header takes eight bytes and its last four hold the offset of IFD0, 8, so the directory
  // starts right behind it. The offsets further down are counted by hand: adding or removing an
  // entry shifts 38, 68 and 76.
  std::vector<uint8_t> t = {'M', 'M', 0, 42, 0, 0, 0, 8};
  auto p16 = [&](uint16_t v) {
    t.push_back(static_cast<uint8_t>(v >> 8));
    t.push_back(static_cast<uint8_t>(v));
  };
  // The high half goes out first, so 38 is stored as 0, 0, 0, 38.
  auto p32 = [&](uint32_t v) {
    p16(static_cast<uint16_t>(v >> 16));
    p16(static_cast<uint16_t>(v));
  };
  // IFD0 at 8: 2 entries, ends at 8 + 2 + 24 + 4 = 38.
  p16(2);
  // Four bytes including the NUL fit into the entry's value field, so the text itself stands there
  // instead of an offset.
  p16(271), p16(2), p32(4), t.insert(t.end(), {'A', 'B', 'C', 0});
  p16(0x8769), p16(4), p32(1), p32(38);
  p32(0);
  // Exif IFD at 38: 2 entries, data from 38 + 2 + 24 + 4 = 68.
  p16(2);
  // A rational takes eight bytes, too many for the value field, so the entry holds offset 68. The
  // date follows at 68 + 8 = 76.
  p16(33434), p16(5), p32(1), p32(68);
  p16(36867), p16(2), p32(20), p32(76);
  p32(0);
  p32(1), p32(250);
  const char* date = "2010:11:12 13:14:15";
  // The date has 19 characters; copying 20 takes the terminating NUL along, which the count in its
  // entry includes.
  t.insert(t.end(), date, date + 20);
  return t;
}

TEST(ExifPropertiesTest, ReadsBigEndianBlocksIntoLittleEndianItems) {
  const std::vector<uint8_t> t = BigEndianTiff();
  ExifProperties p;
  ASSERT_TRUE(p.ParseTiff(t.data(), t.size()));
  std::string s;
  ASSERT_TRUE(p.GetAscii(kIfd0, kTagMake, &s));
  EXPECT_EQ(s, "ABC");
  ASSERT_TRUE(p.GetAscii(kIfdExif, kTagDateTimeOriginal, &s));
  EXPECT_EQ(s, "2010:11:12 13:14:15");
  double r = 0;
  ASSERT_TRUE(p.GetRational(kIfdExif, kTagExposureTime, 0, &r));
  EXPECT_DOUBLE_EQ(r, 0.004);
  EXPECT_EQ(p.Find(kIfd0, 0x8769), nullptr);  // pointers are structure, not items
}

TEST(ExifPropertiesTest, DamagedBlocksNeverReadOutside) {
  const std::vector<uint8_t> good = BigEndianTiff();
  // Every cut and every single-byte change: no crash, and whatever is read lies inside the block.
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    ExifProperties p;
    // The result is not checked, since a cut block may be refused or read in part. What matters is
    // that the items left behind are consistent.
    p.ParseTiff(good.data(), cut);
    for (const ExifProperty& item : p.Items()) {
      EXPECT_EQ(item.value.size(), item.count * ExifTypeSize(item.type));
      EXPECT_LE(item.value.size(), cut);
    }
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // With 0x08 at byte 33 the Exif pointer changes from 38 to 8 and leads back to IFD0, so these
    // changes include a directory cycle.
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x08}}) {
      std::vector<uint8_t> bad = good;
      bad[at] = v;
      ExifProperties p;
      p.ParseTiff(bad.data(), bad.size());
      for (const ExifProperty& item : p.Items()) {
        EXPECT_LE(item.value.size(), bad.size());
      }
    }
  }
  // A directory pointing at itself is read once.
  std::vector<uint8_t> loop = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  ExifProperties p;
  // The single entry is an Exif pointer to offset 8, its own directory. Parsing still succeeds,
  // and no item remains because the pointer is not kept as one.
  EXPECT_TRUE(p.ParseTiff(loop.data(), loop.size()));
  EXPECT_TRUE(p.Empty());
}

TEST(ExifPropertiesTest, WrittenBlockReadsBackInExiftool) {
  BTD_REQUIRE_EXIFTOOL();
  testing::ScratchFolder dir;
  ASSERT_TRUE(testing::MakeJpeg((dir / "plain.jpg").string(), 64, 48));
  ExifProperties p;
  p.SetAscii(kIfd0, kTagMake, "Maker");
  p.SetAscii(kIfd0, kTagModel, "Model Z");
  p.SetShort(kIfd0, kTagOrientation, 6);
  p.SetAscii(kIfdExif, kTagDateTimeOriginal, "2019:02:03 04:05:06");
  p.SetRationals(kIfdExif, kTagExposureTime, {{1, 125}});
  p.SetBytes(kIfdGps, kTagGpsVersion, {2, 2, 0, 0});
  p.SetAscii(kIfdGps, kTagGpsLatitudeRef, "S");
  // 33 degrees, 30 minutes and 0 seconds make 33 + 30/60 = 33.5; the sign is held only by the S
  // reference set above.
  p.SetRationals(kIfdGps, kTagGpsLatitude, {{33, 1}, {30, 1}, {0, 1}});
  const std::vector<uint8_t> app1 = p.BuildApp1();
  ASSERT_FALSE(app1.empty());
  std::vector<uint8_t> out;
  ASSERT_TRUE(ReplaceJpegApp1(ReadBytes(dir / "plain.jpg"), app1, &out));
  WriteBytes(dir / "tagged.jpg", out);
  testing::ExifJson j((dir / "tagged.jpg").string());
  EXPECT_EQ(j.Text("Make"), "Maker");
  EXPECT_EQ(j.Text("Model"), "Model Z");
  EXPECT_EQ(j.Number("Orientation"), 6);
  EXPECT_EQ(j.Text("DateTimeOriginal"), "2019:02:03 04:05:06");
  EXPECT_DOUBLE_EQ(j.Number("ExposureTime"), 0.008);
  EXPECT_EQ(j.Text("GPSVersionID"), "2 2 0 0");
  EXPECT_DOUBLE_EQ(j.Number("GPSLatitude"), -33.5);  // exiftool's composite value takes the reference
  EXPECT_EQ(j.Text("GPSLatitudeRef"), "S");
  EXPECT_EQ(j.Number("ImageWidth"), 64);  // the picture itself was copied unchanged
  // And our own reader agrees with what it wrote.
  ExifProperties back;
  ASSERT_TRUE(back.ParseJpeg(out.data(), out.size()));
  uint32_t o = 0;
  ASSERT_TRUE(back.GetUnsigned(kIfd0, kTagOrientation, 0, &o));
  EXPECT_EQ(o, 6u);
  int w = 0, h = 0;
  ASSERT_TRUE(ReadJpegSize(out.data(), out.size(), &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
}

TEST(ExifPropertiesTest, RealPhotoSurvivesARewrite) {
  BTD_REQUIRE_EXIFTOOL();
  BTD_TEST_DATA(photo, "photo/IMG_2065.JPG");
  const std::vector<uint8_t> bytes = ReadBytes(photo);
  ExifProperties p;
  ASSERT_TRUE(p.ParseJpeg(bytes.data(), bytes.size()));
  std::string s;
  ASSERT_TRUE(p.GetAscii(kIfdExif, kTagDateTimeOriginal, &s));
  EXPECT_EQ(s, "2006:05:21 12:46:57");
  testing::ScratchFolder dir;
  std::vector<uint8_t> out;
  // The segment is rebuilt from the parsed items, not copied, so a compared tag that ParseJpeg
  // drops or BuildApp1 writes wrongly shows up below.
  ASSERT_TRUE(ReplaceJpegApp1(bytes, p.BuildApp1(), &out));
  WriteBytes(dir / "re.jpg", out);
  testing::ExifJson before(photo), after((dir / "re.jpg").string());
  for (const char* tag : {"Make", "Model", "DateTimeOriginal", "ModifyDate", "ExifVersion"}) {
    EXPECT_EQ(after.Text(tag), before.Text(tag)) << tag;
  }
  for (const char* tag : {"FNumber", "ExposureTime", "FocalLength", "Flash", "ISO", "ImageWidth", "ImageHeight"}) {
    EXPECT_DOUBLE_EQ(after.Number(tag), before.Number(tag)) << tag;
  }
}

TEST(ExifPropertiesTest, NonJpegAndDamagedSegmentsAreRefused) {
  std::vector<uint8_t> out;
  EXPECT_FALSE(ReplaceJpegApp1({0x89, 'P', 'N', 'G'}, {}, &out));
  EXPECT_FALSE(ReplaceJpegApp1({0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 1, 2}, {}, &out));  // length past the end
  ExifProperties p;
  // The APP1 length 0x0030 claims 48 bytes, its own two included, but only 10 follow the marker.
  // Both readers have to stop there instead of trusting the length.
  const uint8_t cut[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x30, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
  EXPECT_FALSE(p.ParseJpeg(cut, sizeof cut));
  int w = 0, h = 0;
  EXPECT_FALSE(ReadJpegSize(cut, sizeof cut, &w, &h));
}

}  // namespace
}  // namespace btd
