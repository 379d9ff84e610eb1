#pragma once
// In-memory index over a line's track points (never stored). The project's root block (a container)
// holds one chain header per line (a container); a chain header holds the line's point blocks in
// chain order, each a run of at most 512 consecutive points. Consecutive point blocks share exactly
// one point (the last of one is the first of the next), and a shared point's block pointer names the
// later block. Blocks cache their length and their extent (geographic and grid) and are invalidated
// only when a point on an edge or in their run changes.
#include <cstdint>

#include "base/GeoBox.h"
#include "base/GeoPoint.h"
#include "base/GridRect.h"

namespace btd {

class PtrList;
class krnWayPoint_C;

// A display-level filter: 0..17 filters, any other value means none.
inline bool IsLevelFilter(int level) { return level >= 0 && level <= 17; }
// A point qualifies for a filter when its level is not -1 and at most the filter level.
bool QualifiesForLevel(const krnWayPoint_C* p, int level);

class SegmentBlock {
 public:
  static constexpr int kMaxPoints = 512;

  SegmentBlock* parent;
  SegmentBlock* prev;
  SegmentBlock* next;
  SegmentBlock* firstChild;
  SegmentBlock* lastChild;
  uint8_t extentValid;
  uint8_t lengthValid;
  uint8_t container;
  uint8_t pointHolder;
  int32_t minX, minY, maxX, maxY;         // grid rectangle, -1 unset
  double minLon, minLat, maxLon, maxLat;  // extent, -5000.0 unset
  double length;                          // km
  int32_t pointCount;                     // counting a boundary point shared with a neighbour
  int32_t childCount;
  krnWayPoint_C* firstPoint;
  krnWayPoint_C* lastPoint;
  // The trigonometry of the point last added at the end: an appended point's distance from its
  // predecessor then costs one point's sine and cosine, not two.
  GeoTrig lastTrig;

  // Links, counts and points zero; both valid flags set; bounds unset.
  void Init(bool isContainer, bool isPointHolder);
  void ResetBounds();
  bool ExtentIsSet() const { return IsValidLonLat(maxLon, maxLat); }
  // Marks this block's extent and that of every ancestor stale.
  void InvalidateExtentUp();

  // Containers: insert as the only child, at the head (after = NULL), or after `after`.
  void InsertChild(SegmentBlock* child, SegmentBlock* after);
  // Containers: unlinks a child of this block and marks the extents it may have bounded stale.
  void RemoveChild(SegmentBlock* child);

  // Adds point P after point A of this block (A NULL: P becomes the first point). P must already be
  // linked into the line's chain.
  void AddPoint(krnWayPoint_C* p, krnWayPoint_C* after);
  // Takes P out of the run before the chain is relinked.
  void RemovePoint(krnWayPoint_C* p);
  // On the block before a removed shared point: the last point becomes n, or (n NULL) the point
  // before the old last.
  void TrimEnd(krnWayPoint_C* n);
  // Moves the second half of this block's points into the empty block b; the split point is shared.
  // `pending` is a point already linked into the chain but not yet added to any block: it is passed
  // over.
  void SplitInto(SegmentBlock* b, const krnWayPoint_C* pending = nullptr);

  // Appends the run's points that qualify for the level filter; returns the count.
  int ListPoints(PtrList& list, int level) const;
  // The point before p within the run; NULL for the first point or a point not in the run.
  krnWayPoint_C* GetPreviousPoint(const krnWayPoint_C* p) const;
  // The point after p in the line's chain (NULL at the end).
  static krnWayPoint_C* NextPoint(const krnWayPoint_C* p);
  double GetLength();
  bool IsFull() const { return pointCount > kMaxPoints - 1; }
  // The stored extent / rectangle; true when it has area.
  bool GetGeoBox(GeoBox* box) const;
  bool GetGridRect(GridRect* rect) const;
  // True when the point lies on an edge of the extent or rectangle (or the extent is unset).
  bool IsOnEdge(const krnWayPoint_C* p) const;
  // Grows the bounds by the point; true when a bound grew.
  bool ExtendBy(const krnWayPoint_C* p);

 private:
  // GeoPointDistanceKm(from, to), taking from's trigonometry from lastTrig when it is that position's
  // and leaving to's there.
  double AppendDistanceKm(const GeoPoint& from, const GeoPoint& to);
};

}  // namespace btd
