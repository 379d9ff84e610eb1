/*
 * Moves along a line's chain of way points, edits that chain, and reads the grid position, GPS log
 * and view points that belong to a point. The chain is held by next ids, while segment blocks over
 * it speed up steps and cache lengths and extents, so an edit has to keep both in agreement.
 * Delete and MoveAfter share TakeOutOfChain, which repairs the neighbour's link, the blocks and
 * the line's end ids but leaves saving the line to them. Changes of position or order also
 * invalidate the project's extent where it may no longer hold.
 */
#include "store/krnWayPoint_C.h"

#include "base/PtrList.h"
#include "store/GPSLog.h"
#include "store/Map.h"
#include "store/SegmentBlock.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"

namespace btd {

krnLine_C* krnWayPoint_C::GetLine() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnLine_C>(kObjLine, fParentID) : nullptr;
}

Map* krnWayPoint_C::GetMap() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<Map>(kObjMap, fMapID) : nullptr;
}

// With a level filter, points that do not qualify are skipped; nullptr means that none follows.
krnWayPoint_C* krnWayPoint_C::GetNext(int level) const {
  krnWayPoint_C* next = SegmentBlock::NextPoint(this);
  if (!IsLevelFilter(level)) {
    return next;
  }
  while (next && !QualifiesForLevel(next, level)) {
    next = SegmentBlock::NextPoint(next);
  }
  return next;
}

// The links only lead forward, so the predecessor comes from the block, or else from a walk from
// the line's first point.
krnWayPoint_C* krnWayPoint_C::GetPrevious(int level) const {
  krnLine_C* line = GetLine();
  if (!IsLevelFilter(level)) {
    if (SegmentBlock* block = block_) {
      // Neighbouring blocks share a point: the first point of this block also belongs to the block
      // before, and its predecessor is found there.
      if (this == block->firstPoint && block->prev) {
        return block->prev->GetPreviousPoint(this);
      }
      return block->GetPreviousPoint(this);
    }
    if (!line) {
      return nullptr;
    }
    krnWayPoint_C* before = nullptr;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      if (p == this) {
        return before;
      }
      before = p;
    }
    return nullptr;
  }
  if (!line) {
    return nullptr;
  }
  krnWayPoint_C* first = line->GetFirstWaypoint();
  if (!first || first == this) {
    return nullptr;
  }
  // The first point counts at every level. Asked from the fifth point when only the third
  // qualifies, the answer is the third; when none does, it is the first.
  krnWayPoint_C* best = first;
  for (krnWayPoint_C* p = first->GetNext(); p && p != this; p = p->GetNext()) {
    if (QualifiesForLevel(p, level)) {
      best = p;
    }
  }
  return best;
}

// The two common values (0, 0) and (-1, -1) are told by ownBits_ alone; any other grid is looked
// up in the library and reads as (0, 0) if not found there.
GridPoint krnWayPoint_C::GetGridPosition() const {
  switch (ownBits_) {
    case kGridZero:
      return GridPoint(0, 0);
    case kGridUnset:
      return GridPoint(-1, -1);
    default: {
      krnLib_C* lib = GetLibrary();
      const GridPoint* held = lib ? lib->FindGridBeside(this) : nullptr;
      return held ? *held : GridPoint(0, 0);
    }
  }
}

bool krnWayPoint_C::HoldGrid(const GridPoint& grid) {
  // Both coordinates must match for a short form: (0, -1) is kept beside the point.
  const uint8_t form = grid.x == 0 && grid.y == 0 ? kGridZero : grid.x == -1 && grid.y == -1 ? kGridUnset : kGridBeside;
  // The library is needed only if the new or the old grid is kept beside the point, so a point
  // without one can still switch between the short forms.
  krnLib_C* lib = form == kGridBeside || ownBits_ == kGridBeside ? GetLibrary() : nullptr;
  if (form == kGridBeside) {
    if (!lib || !lib->StoreGridBeside(this, &grid)) {
      return false;
    }
  } else if (lib) {
    lib->StoreGridBeside(this, nullptr);
  }
  // Set last, so that a failed store above leaves the old form in force.
  ownBits_ = form;
  return true;
}

// An unchanged grid succeeds without a save. With write false the change stays in memory and
// saving is left to the caller.
bool krnWayPoint_C::SetGrid(const GridPoint& grid, bool write) {
  const GridPoint now = GetGridPosition();
  if (now.x == grid.x && now.y == grid.y) {
    return true;
  }
  NoteChange();
  if (!HoldGrid(grid)) {
    return false;
  }
  return write ? Save() : true;
}

bool krnWayPoint_C::SetGridPosition(const GridPoint& grid) {
  const GridPoint now = GetGridPosition();
  if (now.x == grid.x && now.y == grid.y) {
    return true;
  }
  NoteChange();
  if (!HoldGrid(grid)) {
    return false;
  }
  // Unlike SetGrid, this also makes the extents of the block and those above it invalid, and it
  // always saves.
  if (block_) {
    block_->InvalidateExtentUp();
  }
  return Save();
}

// Each output pointer may be null. On false, for a point without a live log, the outputs are left
// untouched.
bool krnWayPoint_C::GetGpsLog(uint32_t* timeHigh, uint32_t* timeLow, double* speed) const {
  krnLib_C* lib = GetLibrary();
  GPSLog* log = lib && fGPSLogID ? lib->Get<GPSLog>(kObjGPSLog, fGPSLogID) : nullptr;
  if (!log || log->IsDeleted()) {
    return false;
  }
  if (timeHigh) {
    *timeHigh = log->GetGPSTime1();
  }
  if (timeLow) {
    *timeLow = log->GetGPSTime2();
  }
  if (speed) {
    *speed = log->GetGPSSpeed();
  }
  return true;
}

bool krnWayPoint_C::GetGSensor(double* x, double* y, double* z) const {
  krnLib_C* lib = GetLibrary();
  GPSLog* log = lib && fGPSLogID ? lib->Get<GPSLog>(kObjGPSLog, fGPSLogID) : nullptr;
  if (!log || log->IsDeleted()) {
    return false;
  }
  if (x) {
    *x = log->GetGSensorX();
  }
  if (y) {
    *y = log->GetGSensorY();
  }
  if (z) {
    *z = log->GetGSensorZ();
  }
  // Three zeros count as no reading: the outputs are filled, yet the answer is false.
  return log->GetGSensorX() != 0 || log->GetGSensorY() != 0 || log->GetGSensorZ() != 0;
}

// The mode is stored negated in fOrder, with 0x10000 added for a flagged point: -3 gives mode 3,
// -65539 gives mode 3 and flagged, and zero or a positive order gives 0. Widening to 64 bits first
// keeps the negation of the smallest int32_t from overflowing.
int32_t krnWayPoint_C::GetFixMode() const {
  const int64_t v = -static_cast<int64_t>(fOrder);
  if (v <= 0) {
    return 0;
  }
  if (v >= 0x10000) {
    return static_cast<int32_t>(v - 0x10000);
  }
  return static_cast<int32_t>(v);
}

bool krnWayPoint_C::IsFlagged() const { return -static_cast<int64_t>(fOrder) >= 0x10000; }

ViewPoint* krnWayPoint_C::GetFirstViewPoint() const {
  krnLine_C* line = GetLine();
  if (!line) {
    return nullptr;
  }
  int guard = 0;
  // The guard ends the search if the view point chain loops.
  for (ViewPoint* v = line->GetFirstViewPoint(); v && guard < 10000000; v = v->GetNext(), ++guard) {
    if (v->GetWPID() == GetId()) {
      return v;
    }
  }
  return nullptr;
}

int krnWayPoint_C::ListViewPoints(PtrList& list) const {
  int count = 0;
  // Relies on the view points of one way point standing together in the line's chain: the list
  // ends at the first one with another way point id.
  for (ViewPoint* v = GetFirstViewPoint(); v && v->GetWPID() == GetId(); v = v->GetNext()) {
    list.AddTail(v);
    if (++count > 10000000) {
      break;
    }
  }
  return count;
}

// Leaves the neighbours' links, the line's end ids and the line's blocks as they are; Delete is
// the call that takes a single point out of its line.
bool krnWayPoint_C::DeleteWithLog() {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  if (GPSLog* log = fGPSLogID ? lib->Get<GPSLog>(kObjGPSLog, fGPSLogID) : nullptr) {
    lib->DeleteObject(log);
  }
  block_ = nullptr;
  return lib->DeleteObject(this);
}

// True when the line's first or last id changed; the caller must then save the line.
bool krnWayPoint_C::TakeOutOfChain(krnLine_C* line) {
  // Both neighbours are read before the point leaves its blocks, because finding them goes through
  // those blocks.
  krnWayPoint_C* before = GetPrevious();
  krnWayPoint_C* after = GetNext();
  line->RemovePointFromBlocks(this);
  bool endsChanged = false;
  if (before) {
    before->SetNextID(fNextID, true);
  } else if (line->GetFirstWPID() == GetId()) {
    line->Set1stWPID(fNextID, false);
    endsChanged = true;
    // The line starts when its first point does.
    uint32_t high = 0, low = 0;
    uint32_t nh = 0, nl = 0;
    // The start time moves on only if the next point has a live log and the line has a start time
    // already.
    if (after && after->GetGpsLog(&nh, &nl, nullptr) && line->GetStartTime(&high, &low)) {
      line->SetStartTime(nh, nl);
    }
  }
  // Not an else branch, since a line's only point is both first and last; removing it sets both
  // ids to 0.
  if (line->GetLastWPID() == GetId()) {
    line->SetLstWPID(before ? before->GetId() : 0, false);
    endsChanged = true;
  }
  return endsChanged;
}

bool krnWayPoint_C::Delete() {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  if (GPSLog* log = fGPSLogID ? lib->Get<GPSLog>(kObjGPSLog, fGPSLogID) : nullptr) {
    lib->DeleteObject(log);
  }
  if (krnLine_C* line = GetLine()) {
    if (TakeOutOfChain(line)) {
      line->Save();
    }
    // The extent may shrink with any removed point, so this happens even when the line's ends stay
    // the same.
    if (krnProject_C* project = lib->GetOwner()) {
      project->InvalidateExtent();
    }
  }
  return lib->DeleteObject(this);
}

// The target must be another live point of the same line. As a null target is refused, a point
// cannot be made the first one this way.
bool krnWayPoint_C::MoveAfter(krnWayPoint_C* target) {
  krnLine_C* line = GetLine();
  if (!line || IsDeleted() || !target || target == this || target->IsDeleted() ||
      target->GetLibrary() != GetLibrary() || target->fParentID != fParentID) {
    return false;
  }
  if (target->fNextID == GetId()) {
    return true;  // already there
  }
  // In the chain 1-2-3-4, moving 2 after 3 first links 1 to 3; then 2 takes over 3's link to 4 and
  // 3 links to 2, giving 1-3-2-4.
  TakeOutOfChain(line);
  // Back in after the target.
  const int32_t next = target->fNextID;
  bool ok = SetNextID(next, true);
  ok = target->SetNextID(GetId(), true) && ok;
  // The target was the last point, so the moved one now ends the line.
  if (next == 0) {
    line->SetLstWPID(GetId(), false);
  }
  level_ = 0;
  line->AddPointToBlocks(this, target);
  // Saved whatever TakeOutOfChain returned, and also after a failed link write; ok carries that
  // failure to the caller.
  ok = line->Save() && ok;
  if (krnProject_C* project = GetLibrary()->GetOwner()) {
    project->InvalidateExtent();
  }
  return ok;
}

bool krnWayPoint_C::SetPosition(const GeoPoint& position) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  level_ = 0;
  NoteChange();
  GeoPoint n = position;
  // An altitude of zero or less means none was given: with 120 stored, a position with altitude 0
  // keeps 120.
  if (n.alt <= 0) {
    n.alt = fAltitude;
  }
  bool invalidated = false;
  if (SegmentBlock* block = block_) {
    // The moved point's own block, and the block before it when the point is their shared point.
    SegmentBlock* blocks[2] = {block, (this == block->firstPoint) ? block->prev : nullptr};
    for (SegmentBlock* b : blocks) {
      if (!b) {
        continue;
      }
      b->lengthValid = 0;
      // A point on the edge may be what holds the extent out there, so moving it can shrink the
      // box. Growing cannot express that, and the extents are marked for recomputing instead.
      if (b->IsOnEdge(this)) {
        b->InvalidateExtentUp();
        invalidated = true;
        continue;
      }
      // Grow the cached extents upwards while they are valid and grow.
      krnWayPoint_C moved = *this;
      // The copy carries the new coordinates for ExtendBy while this point still holds the old
      // ones.
      moved.fLongitude = n.lon;
      moved.fLatitude = n.lat;
      SegmentBlock* up = b;
      while (up && up->extentValid && up->ExtendBy(&moved)) {
        if (!up->pointHolder && up->parent) {
          // The line's chain header grew: the project's extent above it needs a recompute.
          up->parent->extentValid = 0;
          invalidated = true;
          break;
        }
        up = up->parent;
      }
    }
  }
  // Assigned only after the loop, because IsOnEdge has to test the old position for both blocks.
  fLongitude = n.lon;
  fLatitude = n.lat;
  fAltitude = n.alt;
  const bool ok = Save();
  // A move inside the cached extents leaves the project's extent valid, so it is not recomputed.
  if (invalidated) {
    if (krnProject_C* project = lib->GetOwner()) {
      project->InvalidateExtent();
    }
  }
  return ok;
}

}  // namespace btd
