#include "web/PagePosition.h"

#include "base/ChinaOffset.h"

namespace btd {

bool PreparePagePosition(GeoPoint* point, bool chinaMap) {
  if (!point) {
    return false;
  }
  if (chinaMap) {
    *point = ToChinaMapPoint(*point);
  }
  const double lat = point->lat;
  const double lon = point->lon;
  if (lat == 0.0 && lon == 0.0) {
    return false;
  }
  // The north limit is 89, not 90. Written as ranges so that a NaN falls out too.
  return lat < 89.0 && lat > -90.0 && lon <= 180.0 && lon >= -180.0;
}

}  // namespace btd
