#pragma once
// The position rule of the map page's records: shifted onto the China map first when asked, then left
// out when the map cannot place it.
#include "base/GeoPoint.h"

namespace btd {

// Shifts the point when chinaMap is set. False (the point is not written) for exactly (0, 0), a
// latitude of 89 or more or of -90 or less, and a longitude outside -180 .. 180.
bool PreparePagePosition(GeoPoint* point, bool chinaMap);

}  // namespace btd
