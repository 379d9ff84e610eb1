#pragma once
// The small pictures of tests/platform/fixtures/pictures/ (made by make_pictures.sh there): one of
// every picture type the image code reads, each of its own size, red on the left half and blue on the
// right, or black and white for the one-bit and grey types.
#include <filesystem>
#include <string>

#include "fakes/TestPaths.h"
#include "platform/RasterImage.h"

namespace btd::testing {

struct PictureFixture {
  const char* file;
  int type;
  int width;
  int height;
  bool colour;  // red | blue, else black | white
};

inline constexpr PictureFixture kPictureFixtures[] = {
    {"picture.bmp", kImageTypeBmp, 33, 21, true},       {"picture.gif", kImageTypeGif, 34, 22, true},
    {"picture.ico", kImageTypeIco, 35, 23, true},       {"picture.tif", kImageTypeTiff, 36, 24, true},
    {"picture.tga", kImageTypeTga, 37, 25, true},       {"picture.pcx", kImageTypePcx, 38, 26, true},
    {"picture.wbmp", kImageTypeWbmp, 39, 27, false},    {"picture.wmf", kImageTypeWmf, 40, 28, true},
    {"picture.jp2", kImageTypeJp2, 41, 29, true},       {"picture.j2k", kImageTypeJp2, 42, 30, true},
    {"picture.jpc", kImageTypeJpc, 43, 31, true},       {"picture.pgx", kImageTypePgx, 44, 32, false},
    {"picture.ppm", kImageTypePnm, 45, 33, true},       {"picture.pgm", kImageTypePnm, 46, 34, false},
    {"picture.ras", kImageTypeSunRaster, 47, 35, true},
};

inline std::filesystem::path PictureFixtureFolder() {
  return std::filesystem::path(testing::TestSourcePath("platform")) / "fixtures" / "pictures";
}

}  // namespace btd::testing
