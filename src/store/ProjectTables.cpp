#include "store/ProjectTables.h"

namespace btd {

namespace {

double g_zoomScales[kZoomLevels] = {};

const uint8_t kPalette[10][4] = {
    {0x55, 0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x7F, 0xFF}, {0x55, 0x55, 0x00, 0xFF}, {0xAA, 0x55, 0xFF, 0xFF},
    {0x00, 0xAA, 0x7F, 0xFF}, {0xAA, 0xAA, 0x00, 0xFF}, {0x55, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0x7F, 0xFF},
    {0x55, 0x00, 0x00, 0xFF}, {0x00, 0x55, 0x7F, 0xFF},
};

}  // namespace

void FillZoomScales(int mapType) {
  const double k = mapType == 1 ? 2.0 : (mapType == 2 ? 3.0 : 1.0);
  double scale = k * 4e-5;
  for (int i = kZoomLevels - 1; i >= 0; --i) {
    g_zoomScales[i] = scale;
    scale *= 2.0;
  }
}

const double* GetZoomScales(int mapType) {
  if (g_zoomScales[0] == 0.0) {
    FillZoomScales(mapType);
  }
  return g_zoomScales;
}

bool GetDefaultLineColour(int n, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
  int i = n % 10;
  if (i < 0) {
    i += 10;
  }
  if (r) {
    *r = kPalette[i][0];
  }
  if (g) {
    *g = kPalette[i][1];
  }
  if (b) {
    *b = kPalette[i][2];
  }
  if (a) {
    *a = kPalette[i][3];
  }
  return true;
}

int GetLineColourCount() { return 10; }

}  // namespace btd
