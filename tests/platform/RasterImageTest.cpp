#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "fakes/PictureFixtures.h"
#include "fakes/ScratchFolder.h"
#include "platform/RasterImage.h"

namespace btd {
namespace {

using testing::kPictureFixtures;
using testing::PictureFixtureFolder;
using testing::ScratchFolder;

RasterImage Gradient(int w, int h) {
  RasterImage img;
  img.Create(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      img.SetPixel(x, y, static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>(y * 255 / (h - 1)), 90);
    }
  }
  return img;
}

TEST(RasterImage, JpegAndPngRoundTrips) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  RasterImage img = Gradient(100, 60);
  ASSERT_TRUE(img.Save(tmp / "g.jpg", kImageTypeJpeg, 95));
  ASSERT_TRUE(img.Save(tmp / "g.png", kImageTypePng));
  EXPECT_EQ(tmp.ReadFile("g.jpg").substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(tmp.ReadFile("g.png").substr(1, 3), "PNG");

  RasterImage png;
  ASSERT_TRUE(png.Load(tmp / "g.png", kImageTypePng));
  EXPECT_EQ(png.Pixels(), img.Pixels());

  RasterImage jpg;
  ASSERT_TRUE(jpg.Load(tmp / "g.jpg", kImageTypeJpeg));
  ASSERT_EQ(jpg.GetWidth(), 100);
  ASSERT_EQ(jpg.GetHeight(), 60);
  int worst = 0;
  for (size_t i = 0; i < img.Pixels().size(); ++i) {
    worst = std::max(worst, std::abs(int(img.Pixels()[i]) - int(jpg.Pixels()[i])));
  }
  EXPECT_LT(worst, 16);
  // The type decides the decoder.
  RasterImage wrong;
  EXPECT_FALSE(wrong.Load(tmp / "g.png", kImageTypeJpeg));
  EXPECT_FALSE(wrong.IsValid());
}

// A saved picture replaces the file whole: a second link to the old file keeps the old bytes, a
// folder in the file's place is refused and stays as it was, and no temporary file is left.
TEST(RasterImage, SavesReplaceTheFileWhole) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const RasterImage img = Gradient(40, 30);
  for (const auto& [name, type] :
       {std::pair{"p.jpg", kImageTypeJpeg}, std::pair{"p.png", kImageTypePng}, std::pair{"p.tif", kImageTypeTiff}}) {
    SCOPED_TRACE(name);
    tmp.WriteFile(name, "older picture");
    std::filesystem::create_hard_link(tmp / name, tmp / (std::string("link-") + name));
    ASSERT_TRUE(img.Save(tmp / name, type, 90));
    EXPECT_NE(tmp.ReadFile(name), "older picture");
    EXPECT_EQ(tmp.ReadFile(std::string("link-") + name), "older picture");
    tmp.MakeDir(std::string("dir-") + name);
    EXPECT_FALSE(img.Save(tmp / (std::string("dir-") + name), type, 90));
    EXPECT_TRUE(tmp.Listing(std::string("dir-") + name).empty());
  }
  EXPECT_EQ(tmp.Listing().size(), 9u);
}

TEST(RasterImage, TransparencyLiesOverWhite) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 0};  // opaque red, fully transparent blue
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&image, (tmp / "a.png").c_str(), 0, rgba, 0, nullptr));
  RasterImage img;
  ASSERT_TRUE(img.Load(tmp / "a.png", kImageTypePng));
  EXPECT_EQ(img.Pixels(), (std::vector<uint8_t>{255, 0, 0, 255, 255, 255}));
}

TEST(RasterImage, DamagedMissingAndUnsupportedFilesDoNotLoad) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("junk.jpg", "\xFF\xD8\xFF\xE0 this is not a picture");
  tmp.WriteFile("junk.png", "\x89PNG\r\n\x1a\n broken");
  RasterImage img = Gradient(40, 30);
  ASSERT_TRUE(img.Save(tmp / "whole.jpg", kImageTypeJpeg));
  std::string whole = tmp.ReadFile("whole.jpg");
  tmp.WriteFile("cut.jpg", whole.substr(0, 20));
  for (const char* name : {"junk.jpg", "cut.jpg", "missing.jpg"}) {
    RasterImage r;
    EXPECT_FALSE(r.Load(tmp / name, kImageTypeJpeg)) << name;
    EXPECT_FALSE(r.IsValid());
  }
  RasterImage r;
  EXPECT_FALSE(r.Load(tmp / "junk.png", kImageTypePng));
  for (int type : {0, 16, -1}) {
    EXPECT_FALSE(RasterImage::CanLoad(type)) << type;
    EXPECT_FALSE(r.Load(tmp / "whole.jpg", type)) << type;
  }
  // A JPEG named as another type is not read: the type picks the decoder, the bytes do not.
  for (int type : {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    EXPECT_TRUE(RasterImage::CanLoad(type)) << type;
    EXPECT_FALSE(r.Load(tmp / "whole.jpg", type)) << type;
  }
  EXPECT_TRUE(RasterImage::CanLoad(kImageTypeJpeg));
  EXPECT_FALSE(img.Save(tmp / "x.bmp", 1));
  EXPECT_FALSE(RasterImage().Save(tmp / "empty.jpg", kImageTypeJpeg));
  EXPECT_FALSE(r.Create(0, 5));
  EXPECT_FALSE(r.Create(1 << 20, 1 << 20));
}

TEST(RasterImage, CropClipsToThePicture) {
  RasterImage img = Gradient(500, 300);
  RasterImage tile = img.Crop(480, 240, 720, 480);
  ASSERT_EQ(tile.GetWidth(), 20);
  ASSERT_EQ(tile.GetHeight(), 60);
  uint8_t r, g, b, r2, g2, b2;
  tile.GetPixel(0, 0, &r, &g, &b);
  img.GetPixel(480, 240, &r2, &g2, &b2);
  EXPECT_EQ(std::tie(r, g, b), std::tie(r2, g2, b2));
  EXPECT_FALSE(img.Crop(600, 0, 700, 10).IsValid());
}

TEST(RasterImage, ResampleAveragesWhenShrinkingAndInterpolatesWhenGrowing) {
  RasterImage checker;
  checker.Create(4, 2);
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 2; ++y) {
      uint8_t v = ((x + y) % 2) ? 200 : 0;
      checker.SetPixel(x, y, v, v, v);
    }
  }
  ASSERT_TRUE(checker.Resample(2, 1));
  EXPECT_EQ(checker.Pixels(), (std::vector<uint8_t>{100, 100, 100, 100, 100, 100}));

  RasterImage solid;
  solid.Create(1000, 600, 10, 120, 230);
  ASSERT_TRUE(solid.Resample(240, 144));
  EXPECT_EQ(solid.GetWidth(), 240);
  EXPECT_EQ(solid.GetHeight(), 144);
  for (size_t i = 0; i < solid.Pixels().size(); i += 3) {
    ASSERT_EQ(solid.Pixels()[i], 10);
    ASSERT_EQ(solid.Pixels()[i + 1], 120);
    ASSERT_EQ(solid.Pixels()[i + 2], 230);
  }

  RasterImage two;
  two.Create(2, 1);
  two.SetPixel(1, 0, 200, 200, 200);
  ASSERT_TRUE(two.Resample(4, 1));
  std::vector<uint8_t> red;
  for (size_t i = 0; i < two.Pixels().size(); i += 3) {
    red.push_back(two.Pixels()[i]);
  }
  EXPECT_EQ(red, (std::vector<uint8_t>{0, 50, 150, 200}));
  EXPECT_FALSE(two.Resample(0, 3));
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

std::string ReadBytes(const std::filesystem::path& p) { return testing::ReadFileBytes(p); }

void ExpectHalves(const RasterImage& img, bool colour) {
  uint8_t r, g, b;
  const int y = img.GetHeight() / 2;
  img.GetPixel(img.GetWidth() / 4, y, &r, &g, &b);
  if (colour) {
    EXPECT_GT(r, 200);
    EXPECT_LT(g, 60);
    EXPECT_LT(b, 60);
  } else {
    EXPECT_LT(r, 60);
    EXPECT_LT(g, 60);
    EXPECT_LT(b, 60);
  }
  img.GetPixel(img.GetWidth() * 3 / 4, y, &r, &g, &b);
  if (colour) {
    EXPECT_LT(r, 60);
    EXPECT_LT(g, 60);
    EXPECT_GT(b, 200);
  } else {
    EXPECT_GT(r, 200);
    EXPECT_GT(g, 200);
    EXPECT_GT(b, 200);
  }
}

TEST(RasterImage, EveryPictureTypeLoadsWithItsSizeAndColours) {
  for (const auto& f : kPictureFixtures) {
    SCOPED_TRACE(f.file);
    RasterImage img;
    ASSERT_TRUE(img.Load(PictureFixtureFolder() / f.file, f.type));
    EXPECT_EQ(img.GetWidth(), f.width);
    EXPECT_EQ(img.GetHeight(), f.height);
    EXPECT_EQ(img.Pixels().size(), static_cast<size_t>(f.width) * f.height * 3);
    ExpectHalves(img, f.colour);
    // The same bytes decode the same from memory.
    const std::string bytes = ReadBytes(PictureFixtureFolder() / f.file);
    RasterImage again;
    ASSERT_TRUE(again.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), f.type));
    EXPECT_EQ(again.Pixels(), img.Pixels());
  }
}

TEST(RasterImage, BrokenPicturesOfEveryTypeAreRefusedWithoutACrash) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  for (const auto& f : kPictureFixtures) {
    SCOPED_TRACE(f.file);
    const std::string whole = ReadBytes(PictureFixtureFolder() / f.file);
    ASSERT_GT(whole.size(), 40u);
    std::string noise(300, '\0');
    for (size_t i = 0; i < noise.size(); ++i) {
      noise[i] = static_cast<char>((i * 151 + 7) % 251);
    }
    const std::string damaged[] = {
        whole.substr(0, whole.size() / 2),  // cut short
        whole.substr(0, 24) + noise,        // a header, then noise
        noise,                              // no header at all
        std::string(whole.size(), '\xFF'),  // all ones
        whole.substr(0, 8),                 // the signature alone
    };
    for (size_t k = 0; k < std::size(damaged); ++k) {
      SCOPED_TRACE(k);
      tmp.WriteFile("broken", damaged[k]);
      RasterImage img;
      const bool ok = img.Load(tmp / "broken", f.type);
      EXPECT_EQ(ok, img.IsValid());
      if (ok) {
        // What a lenient decoder salvages is still a whole picture of sane size.
        EXPECT_EQ(img.Pixels().size(), static_cast<size_t>(img.GetWidth()) * img.GetHeight() * 3);
        EXPECT_LE(static_cast<uint64_t>(img.GetWidth()) * img.GetHeight(), RasterImage::kMaxPixels);
      }
    }
    tmp.WriteFile("empty", "");
    RasterImage img;
    EXPECT_FALSE(img.Load(tmp / "empty", f.type));
  }
}

TEST(RasterImage, ScriptAndVectorTextNamedAsAPictureIsNotRun) {
  ScratchFolder tmp;
  ASSERT_TRUE(tmp.ok());
  // Were the decoder guessed from the bytes, these would be drawn (and the first would read a file).
  tmp.WriteFile("a", "push graphic-context\nviewbox 0 0 40 40\nimage over 0,0 0,0 'text:/etc/passwd'\n");
  tmp.WriteFile("b",
                "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='40' "
                "height='40'/></svg>");
  tmp.WriteFile("c", "%!PS\nnewpath 0 0 moveto 40 40 lineto stroke showpage\n");
  for (const char* name : {"a", "b", "c"}) {
    for (const auto& f : kPictureFixtures) {
      RasterImage img;
      EXPECT_FALSE(img.Load(tmp / name, f.type)) << name << " as " << f.file;
    }
  }
}

}  // namespace
}  // namespace btd
