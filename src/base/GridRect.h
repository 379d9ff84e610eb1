#pragma once
// Integer grid points and rectangles (pixel or map-grid positions); -1 in a coordinate means unset.
#include <cstdint>

namespace btd {

class GridPoint {
 public:
  int32_t x = -1;
  int32_t y = -1;

  GridPoint() = default;
  GridPoint(int32_t xValue, int32_t yValue) : x(xValue), y(yValue) {}
  static GridPoint GridPointFromXY(int32_t xValue, int32_t yValue) { return GridPoint(xValue, yValue); }

  bool IsSet() const { return x != -1 && y != -1; }
  bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

// Kept normalised: min.x <= max.x and min.y <= max.y after every setter.
class GridRect {
 public:
  GridPoint min;
  GridPoint max;

  GridRect() = default;
  GridRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Set(x1, y1, x2, y2); }
  GridRect(const GridPoint& p1, const GridPoint& p2) { SetFromPoints(p1, p2); }
  static GridRect GridRectFromCoords(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return GridRect(x1, y1, x2, y2);
  }
  static GridRect GridRectFromPoints(const GridPoint& p1, const GridPoint& p2) { return GridRect(p1, p2); }

  void Set(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetFromPoints(const GridPoint& p1, const GridPoint& p2) { Set(p1.x, p1.y, p2.x, p2.y); }

  // Integer division truncating toward zero, so (-3, 0)-(0, 0) gives (-1, 0).
  GridPoint Center() const { return GridPoint((min.x + max.x) / 2, (min.y + max.y) / 2); }
  bool IsPoint() const { return min.IsSet() && max.IsSet() && min == max; }
  bool HasArea() const { return min.x != max.x && min.y != max.y; }
  bool Contains(int32_t x, int32_t y) const { return min.x <= x && x <= max.x && min.y <= y && y <= max.y; }
  bool ContainsPoint(const GridPoint& p) const { return Contains(p.x, p.y); }
  // Both need area; touching edges overlap.
  bool Intersects(const GridRect& other) const;
  // Grows the rectangle to take in the point; true when it changed.
  bool ExtendToPoint(int32_t x, int32_t y);
  // Only a rectangle with area extends this one; true when either corner changed this one.
  bool ExtendToRect(const GridRect& other);

  int32_t GetMinX() const { return min.x; }
  int32_t GetMinY() const { return min.y; }
  int32_t GetMaxX() const { return max.x; }
  int32_t GetMaxY() const { return max.y; }
};

}  // namespace btd
