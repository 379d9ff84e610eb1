/*
 * Orders, tests and grows rectangles on the integer grid. The extend methods rely on Set for the
 * corner order, and on -1 to tell a corner that is not known yet.
 */
#include "base/GridRect.h"

namespace btd {

void GridRect::Set(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  min.x = x1 < x2 ? x1 : x2;
  max.x = x1 < x2 ? x2 : x1;
  min.y = y1 < y2 ? y1 : y2;
  max.y = y1 < y2 ? y2 : y1;
}

bool GridRect::Intersects(const GridRect& other) const {
  if (!HasArea() || !other.HasArea()) {
    return false;
  }
  return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y && other.min.y <= max.y;
}

bool GridRect::ExtendToPoint(int32_t x, int32_t y) {
  // With no maximum, the point becomes both corners.
  if (!max.IsSet()) {
    Set(x, y, x, y);
    return true;
  }
  if (min.IsSet()) {
    bool changed = false;
    if (x < min.x) {
      min.x = x;
      changed = true;
    } else if (x > max.x) {
      max.x = x;
      changed = true;
    }
    if (y < min.y) {
      min.y = y;
      changed = true;
    } else if (y > max.y) {
      max.y = y;
      changed = true;
    }
    return changed;
  }
  // Only the maximum is known: the point and the maximum span the rectangle.
  Set(x, y, max.x, max.y);
  return true;
}

bool GridRect::ExtendToRect(const GridRect& other) {
  if (!other.HasArea()) {
    return false;
  }
  // Both corners are applied before the OR, because a direct || would skip the second one once the
  // first had changed something.
  const bool a = ExtendToPoint(other.min.x, other.min.y);
  const bool b = ExtendToPoint(other.max.x, other.max.y);
  return a || b;
}

}  // namespace btd
