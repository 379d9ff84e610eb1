#pragma once
// Process-wide tables of the project: the zoom scales of the line generalisation, the ten-colour
// palette that importers give new tracks, and the type-flag arrays of the list queries.
#include <cstdint>

namespace btd {

constexpr int kZoomLevels = 18;

// The 18 scales (degrees), filled on first use: scale[i] = k * 4e-5 * 2^(17 - i) with k = 2 for map
// type 1, 3 for map type 2, 1 otherwise. A filled table is kept for the run whatever later callers
// ask for.
const double* GetZoomScales(int mapType);
void FillZoomScales(int mapType);

// The palette entry n modulo 10; always true.
bool GetDefaultLineColour(int n, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
int GetLineColourCount();

// flags[typeId - 1]; a non-zero element asks for objects of that type.
inline uint8_t HasTypeFlag(const uint8_t* flags, uint8_t typeId) {
  return (flags && typeId >= 1) ? flags[typeId - 1] : 0;
}

}  // namespace btd
