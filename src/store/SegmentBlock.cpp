#include "store/SegmentBlock.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "base/PtrList.h"
#include "store/krnLib_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

bool QualifiesForLevel(const krnWayPoint_C* p, int level) {
  if (!IsLevelFilter(level)) {
    return true;
  }
  return p->GetLevel() != -1 && p->GetLevel() <= level;
}

void SegmentBlock::Init(bool isContainer, bool isPointHolder) {
  parent = prev = next = firstChild = lastChild = nullptr;
  extentValid = 1;
  lengthValid = 1;
  container = isContainer ? 1 : 0;
  pointHolder = isPointHolder ? 1 : 0;
  length = 0.0;
  pointCount = 0;
  childCount = 0;
  firstPoint = lastPoint = nullptr;
  const double none = std::numeric_limits<double>::quiet_NaN();
  lastTrig = GeoTrig{none, none, none, none, none};
  ResetBounds();
}

void SegmentBlock::ResetBounds() {
  minX = minY = maxX = maxY = -1;
  minLon = minLat = maxLon = maxLat = kNoGeoValue;
}

void SegmentBlock::InvalidateExtentUp() {
  for (SegmentBlock* b = this; b; b = b->parent) {
    b->extentValid = 0;
  }
}

void SegmentBlock::InsertChild(SegmentBlock* child, SegmentBlock* after) {
  if (!container || !child) {
    return;
  }
  child->parent = this;
  if (!firstChild) {
    child->prev = child->next = nullptr;
    firstChild = lastChild = child;
  } else if (!after) {
    child->prev = nullptr;
    child->next = firstChild;
    firstChild->prev = child;
    firstChild = child;
  } else {
    child->prev = after;
    child->next = after->next;
    if (after->next) {
      after->next->prev = child;
    } else {
      lastChild = child;
    }
    after->next = child;
  }
  ++childCount;
  // The new child's bounds are not in this block's (nor its ancestors') extent yet.
  InvalidateExtentUp();
}

namespace {

// True when the bounds of `below` touch an edge of `above` (so removing `below` may shrink it).
bool TouchesEdge(const SegmentBlock* below, const SegmentBlock* above) {
  if (!below->ExtentIsSet() || !above->ExtentIsSet()) {
    return true;
  }
  return below->minLon == above->minLon || below->maxLon == above->maxLon || below->minLat == above->minLat ||
         below->maxLat == above->maxLat || below->minX == above->minX || below->maxX == above->maxX ||
         below->minY == above->minY || below->maxY == above->maxY;
}

}  // namespace

void SegmentBlock::RemoveChild(SegmentBlock* child) {
  if (!container || !child || child->parent != this || childCount <= 0) {
    return;
  }
  --childCount;
  if (child->prev) {
    child->prev->next = child->next;
  } else {
    firstChild = child->next;
  }
  if (child->next) {
    child->next->prev = child->prev;
  } else {
    lastChild = child->prev;
  }
  child->parent = child->prev = child->next = nullptr;
  if (childCount == 0) {
    firstChild = lastChild = nullptr;
    ResetBounds();
    extentValid = 1;
    if (parent) {
      parent->InvalidateExtentUp();
    }
    return;
  }
  const SegmentBlock* below = child;
  for (SegmentBlock* b = this; b; b = b->parent) {
    if (!b->extentValid || !TouchesEdge(below, b)) {
      break;
    }
    b->extentValid = 0;
    below = b;
  }
}

bool SegmentBlock::ExtendBy(const krnWayPoint_C* p) {
  bool grew = false;
  const double lon = p->GetLongitude();
  const double lat = p->GetLatitude();
  // A point without a position (kept on a map only) has no place in the extent.
  if (IsValidLonLat(lon, lat)) {
    if (!ExtentIsSet()) {
      minLon = maxLon = lon;
      minLat = maxLat = lat;
      grew = true;
    } else {
      if (lon < minLon) {
        minLon = lon;
        grew = true;
      } else if (lon > maxLon) {
        maxLon = lon;
        grew = true;
      }
      if (lat < minLat) {
        minLat = lat;
        grew = true;
      } else if (lat > maxLat) {
        maxLat = lat;
        grew = true;
      }
    }
  }
  const int32_t x = p->GetPosX();
  const int32_t y = p->GetPosY();
  if (minX == -1 || x < minX) {
    grew = grew || minX != x;
    minX = x;
  }
  if (maxX == -1 || x > maxX) {
    grew = grew || maxX != x;
    maxX = x;
  }
  if (minY == -1 || y < minY) {
    grew = grew || minY != y;
    minY = y;
  }
  if (maxY == -1 || y > maxY) {
    grew = grew || maxY != y;
    maxY = y;
  }
  return grew;
}

bool SegmentBlock::IsOnEdge(const krnWayPoint_C* p) const {
  if (!ExtentIsSet()) {
    return true;
  }
  const double lon = p->GetLongitude();
  const double lat = p->GetLatitude();
  if (lon == minLon || lon == maxLon || lat == minLat || lat == maxLat) {
    return true;
  }
  const int32_t x = p->GetPosX();
  const int32_t y = p->GetPosY();
  return x == minX || x == maxX || y == minY || y == maxY;
}

krnWayPoint_C* SegmentBlock::NextPoint(const krnWayPoint_C* p) {
  if (!p || p->GetNextID() == 0) {
    return nullptr;
  }
  krnLib_C* lib = p->GetLibrary();
  return lib ? lib->Get<krnWayPoint_C>(kObjWP, p->GetNextID()) : nullptr;
}

double SegmentBlock::AppendDistanceKm(const GeoPoint& from, const GeoPoint& to) {
  // Compared bit for bit: the cached values are exactly those the position would give again.
  const bool cached = std::bit_cast<uint64_t>(lastTrig.lon) == std::bit_cast<uint64_t>(from.lon) &&
                      std::bit_cast<uint64_t>(lastTrig.lat) == std::bit_cast<uint64_t>(from.lat);
  const GeoTrig a = cached ? lastTrig : MakeGeoTrig(from.lon, from.lat);
  lastTrig = MakeGeoTrig(to.lon, to.lat);
  return GeoTrigDistanceKm(a, lastTrig);
}

void SegmentBlock::AddPoint(krnWayPoint_C* p, krnWayPoint_C* after) {
  if (!p) {
    return;
  }
  const bool grew = ExtendBy(p);
  p->SetBlock(this);
  if (pointCount == 0) {
    firstPoint = lastPoint = p;
  } else if (after) {
    const GeoPoint pp = p->GetPosition();
    length += AppendDistanceKm(after->GetPosition(), pp);
    if (after == lastPoint) {
      lastPoint = p;
    } else if (krnWayPoint_C* following = NextPoint(p)) {
      length += GeoPointDistanceKm(pp, following->GetPosition()) -
                GeoPointDistanceKm(after->GetPosition(), following->GetPosition());
    }
  } else {
    if (firstPoint) {
      length += GeoPointDistanceKm(p->GetPosition(), firstPoint->GetPosition());
    }
    firstPoint = p;
  }
  ++pointCount;
  if (grew && parent) {
    parent->InvalidateExtentUp();
  }
}

void SegmentBlock::RemovePoint(krnWayPoint_C* p) {
  if (!p || pointCount <= 0) {
    return;
  }
  const bool onEdge = IsOnEdge(p);
  if (pointCount == 1) {
    firstPoint = lastPoint = nullptr;
  } else {
    // Both ends may move: a two-point block loses one of them.
    krnWayPoint_C* before = p == lastPoint ? GetPreviousPoint(p) : nullptr;
    if (p == firstPoint) {
      firstPoint = NextPoint(p);
    }
    if (p == lastPoint) {
      lastPoint = before;
    }
  }
  --pointCount;
  lengthValid = 0;
  if (p->GetBlock() == this) {
    p->SetBlock(nullptr);
  }
  if (onEdge) {
    InvalidateExtentUp();
  }
}

void SegmentBlock::TrimEnd(krnWayPoint_C* n) {
  krnWayPoint_C* oldLast = lastPoint;
  if (n) {
    lastPoint = n;
    // The new last point joins this run: its bounds are not in the extent yet.
    InvalidateExtentUp();
  } else {
    lastPoint = GetPreviousPoint(oldLast);
    --pointCount;
    if (!oldLast || IsOnEdge(oldLast)) {
      InvalidateExtentUp();
    }
  }
  lengthValid = 0;
}

void SegmentBlock::SplitInto(SegmentBlock* b, const krnWayPoint_C* pending) {
  auto next = [pending](const krnWayPoint_C* q) {
    krnWayPoint_C* n = NextPoint(q);
    return (n && n == pending) ? NextPoint(n) : n;
  };
  if (!b || pointCount < 3) {
    return;
  }
  const int splitIndex = pointCount / 2 + 2;
  if (splitIndex >= pointCount) {
    return;
  }
  krnWayPoint_C* s = firstPoint;
  for (int i = 0; i < splitIndex && s; ++i) {
    s = next(s);
  }
  if (!s) {
    return;
  }
  krnWayPoint_C* end = lastPoint;
  pointCount = splitIndex + 1;
  lastPoint = s;
  lengthValid = 0;
  // The moved points still widen this block's bounds.
  InvalidateExtentUp();
  b->AddPoint(s, nullptr);
  krnWayPoint_C* prevPoint = s;
  while (prevPoint != end) {
    krnWayPoint_C* q = next(prevPoint);
    if (!q) {
      break;
    }
    b->AddPoint(q, prevPoint);
    prevPoint = q;
  }
  // A last point shared with the following block stays that block's.
  if (b->next && end == b->next->firstPoint) {
    end->SetBlock(b->next);
  }
}

int SegmentBlock::ListPoints(PtrList& list, int level) const {
  int count = 0;
  for (krnWayPoint_C* p = firstPoint; p; p = NextPoint(p)) {
    if (QualifiesForLevel(p, level)) {
      list.AddTail(p);
      ++count;
    }
    if (p == lastPoint) {
      break;
    }
  }
  return count;
}

krnWayPoint_C* SegmentBlock::GetPreviousPoint(const krnWayPoint_C* p) const {
  if (!p || p == firstPoint) {
    return nullptr;
  }
  krnWayPoint_C* before = nullptr;
  for (krnWayPoint_C* q = firstPoint; q; q = NextPoint(q)) {
    if (q == p) {
      return before;
    }
    if (q == lastPoint) {
      break;
    }
    before = q;
  }
  return nullptr;
}

double SegmentBlock::GetLength() {
  if (!lengthValid) {
    double sum = 0.0;
    krnWayPoint_C* before = nullptr;
    for (krnWayPoint_C* q = firstPoint; q; q = NextPoint(q)) {
      if (before) {
        sum += GeoPointDistanceKm(before->GetPosition(), q->GetPosition());
      }
      if (q == lastPoint) {
        break;
      }
      before = q;
    }
    length = sum;
    lengthValid = 1;
  }
  return length;
}

bool SegmentBlock::GetGeoBox(GeoBox* box) const {
  if (!box) {
    return false;
  }
  box->SetDiagonal(minLon, minLat, maxLon, maxLat);
  return box->HasArea();
}

bool SegmentBlock::GetGridRect(GridRect* rect) const {
  if (!rect) {
    return false;
  }
  rect->Set(minX, minY, maxX, maxY);
  return rect->HasArea();
}

}  // namespace btd
