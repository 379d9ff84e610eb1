// The segment blocks of a line: building and upkeep, cached extent and length, the generalisation
// that gives every point its display level, and the encoded path.
#include <cmath>
#include <utility>
#include <vector>

#include "base/ChinaOffset.h"
#include "base/PtrList.h"
#include "base/SystemInfo.h"
#include "base/TextBuffer.h"
#include "store/ProjectTables.h"
#include "store/SegmentBlock.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

// The header is made on first need and hung as the last child of the project's block root; later
// calls return the same one. A group line is given no header, and the result is also null when
// there is no project or an allocation fails. The methods that build on it take null to mean that
// the line has no index and leave its points alone.
SegmentBlock* krnLine_C::EnsureBlockChain() {
  if (chain_ || IsGroup()) {
    return chain_;
  }
  krnProject_C* project = GetProject();
  SegmentBlock* root = project ? project->EnsureBlockRoot() : nullptr;
  SegmentBlock* header = root ? project->AllocSegmentBlock() : nullptr;
  if (!header) {
    return nullptr;
  }
  header->Init(true, false);
  root->InsertChild(header, root->lastChild);
  chain_ = header;
  return chain_;
}

// Opens a block that starts at p. When a line continues from a full block, callers pass that
// block's last point as p, so that neighbours share one point and no segment falls between two
// blocks. A block that has to come first is asked for with after set to null.
SegmentBlock* krnLine_C::NewBlock(krnWayPoint_C* p, SegmentBlock* after) {
  krnProject_C* project = GetProject();
  SegmentBlock* chain = EnsureBlockChain();
  SegmentBlock* b = chain ? project->AllocSegmentBlock() : nullptr;
  if (!b) {
    return nullptr;
  }
  b->Init(false, true);
  b->AddPoint(p, nullptr);
  chain->InsertChild(b, after);
  return b;
}

// The new block goes into the chain directly behind the one being split and takes over part of its
// points. Points can change owner here, so a caller must read GetBlock() again afterwards.
SegmentBlock* krnLine_C::SplitBlock(SegmentBlock* block, const krnWayPoint_C* pending) {
  krnProject_C* project = GetProject();
  if (!block || !chain_ || !project) {
    return nullptr;
  }
  SegmentBlock* b = project->AllocSegmentBlock();
  if (!b) {
    return nullptr;
  }
  b->Init(false, true);
  chain_->InsertChild(b, block);
  block->SplitInto(b, pending);
  return b;
}

void krnLine_C::ClearBlocks() {
  if (!chain_) {
    return;
  }
  // Points keep a pointer to their block, so those pointers are cleared before the blocks are
  // freed. The walk relies on the end ids and next links still describing the indexed points;
  // clear the index before points are relinked or handed to another line.
  for (krnWayPoint_C* p = GetFirstWaypoint(); p; p = p->GetNext()) {
    p->SetBlock(nullptr);
    if (p->GetId() == fLstWPID) {
      break;
    }
  }
  krnProject_C* project = GetProject();
  for (SegmentBlock* b = chain_->firstChild; b;) {
    SegmentBlock* next = b->next;
    if (project) {
      project->FreeSegmentBlock(b);
    }
    b = next;
  }
  // The blocks were freed without being unlinked one at a time, so the header's child list is
  // reset here in one go. The extent of an empty chain is known, hence valid, while the parent's
  // extent may still include the old points.
  chain_->firstChild = chain_->lastChild = nullptr;
  chain_->childCount = 0;
  chain_->ResetBounds();
  chain_->extentValid = 1;
  if (chain_->parent) {
    chain_->parent->InvalidateExtentUp();
  }
}

void krnLine_C::DropBlockChain() {
  if (!chain_) {
    return;
  }
  // The order matters: the children go while the header can still be reached through chain_, then
  // the header leaves its parent, and it is freed last.
  ClearBlocks();
  if (chain_->parent) {
    chain_->parent->RemoveChild(chain_);
  }
  if (krnProject_C* project = GetProject()) {
    project->FreeSegmentBlock(chain_);
  }
  chain_ = nullptr;
}

// Rebuilds the index from the next links, from the first point up to the one whose id is fLstWPID.
// Both end ids and the links must be final before the call. An existing index is thrown away
// first, so calling it twice does not double the blocks.
void krnLine_C::BuildBlocks() {
  if (!EnsureBlockChain()) {
    return;
  }
  if (chain_->firstChild) {
    ClearBlocks();
  }
  krnWayPoint_C* first = GetFirstWaypoint();
  if (!first) {
    return;
  }
  SegmentBlock* current = NewBlock(first, nullptr);
  krnWayPoint_C* before = first;
  // A line of one point has the same first and last id; the walk is then skipped and the single
  // block holds just that point.
  for (krnWayPoint_C* p = first->GetId() == fLstWPID ? nullptr : first->GetNext(); p && current; p = p->GetNext()) {
    if (!current->IsFull()) {
      current->AddPoint(p, before);
    } else {
      // The full block's last point also opens the next block. With blocks A B C and C D, the
      // segment C-D is held by the second one.
      SegmentBlock* b = NewBlock(before, current);
      if (!b) {
        break;
      }
      b->AddPoint(p, before);
      current = b;
    }
    before = p;
    if (p->GetId() == fLstWPID) {
      break;
    }
  }
}

// Returns 0 for a point without a block, 1 for a point in one block and 2 for a point shared by
// two. A shared point names the later block as its own, so the other one is found through prev.
// The line's first point has no earlier block and gives 1.
int krnLine_C::FindBlockOf(const krnWayPoint_C* p, SegmentBlock** block, SegmentBlock** previous) const {
  SegmentBlock* b = p ? p->GetBlock() : nullptr;
  if (block) {
    *block = b;
  }
  if (previous) {
    *previous = nullptr;
  }
  if (!b) {
    return 0;
  }
  if (p == b->firstPoint && b->prev) {
    if (previous) {
      *previous = b->prev;
    }
    return 2;
  }
  return 1;
}

// The point must already be linked into the line and the end ids updated, because the fallbacks
// rebuild from the links and pick p up on the way. That is why they return without adding it
// again.
void krnLine_C::AddPointToBlocks(krnWayPoint_C* p, krnWayPoint_C* after) {
  SegmentBlock* chain = EnsureBlockChain();
  if (!chain || !p) {
    return;
  }
  if (!chain->firstChild) {
    if (f1stWPID == p->GetId() && fLstWPID == p->GetId()) {
      NewBlock(p, nullptr);
    } else {
      BuildBlocks();  // the line had points that were never indexed
    }
    return;
  }
  if (!after) {
    // A new first point of the line (its next is the old first point).
    SegmentBlock* first = chain->firstChild;
    if (!first->IsFull()) {
      first->AddPoint(p, nullptr);
    } else {
      // A full first block cannot take p, so a block of two points, p and the old first point,
      // goes in front of it. Adding the old first point makes the new block its owner, which is
      // undone just below.
      krnWayPoint_C* oldFirst = first->firstPoint;
      SegmentBlock* b = NewBlock(p, nullptr);
      if (b) {
        b->AddPoint(oldFirst, p);
        oldFirst->SetBlock(first);  // the shared point belongs to the later block
      }
    }
    return;
  }
  SegmentBlock* b = after->GetBlock();
  if (!b) {
    BuildBlocks();
    return;
  }
  if (b->IsFull()) {
    // Only an append behind the last block can simply open a new block at the shared point. In any
    // other place the full block has to be split to make room.
    if (b->next || after != b->lastPoint) {
      SplitBlock(b, p);
      // The split may have moved the preceding point into the new block, so its owner is looked up
      // again before p is added.
      b = after->GetBlock();
    } else {
      b = NewBlock(after, b);
    }
  }
  if (b) {
    b->AddPoint(p, after);
  }
}

namespace {

// A block left without points goes; one left with a single point goes too when others remain (its
// point is then the shared point of its neighbours).
void DropIfRedundant(krnLine_C* line, SegmentBlock* chain, SegmentBlock* block) {
  if (!block || block->parent != chain) {
    return;
  }
  krnProject_C* project = line->GetProject();
  if (block->pointCount <= 0) {
    chain->RemoveChild(block);
    project->FreeSegmentBlock(block);
    return;
  }
  // A line's only block may hold a single point, so it is kept. Otherwise the point goes to the
  // following block if there is one, as shared points belong to the later block, and else to the
  // preceding one.
  if (block->pointCount == 1 && chain->childCount >= 2) {
    krnWayPoint_C* q = block->firstPoint;
    SegmentBlock* owner = block->next ? block->next : block->prev;
    chain->RemoveChild(block);
    if (q) {
      q->SetBlock(owner);
    }
    project->FreeSegmentBlock(block);
  }
}

}  // namespace

void krnLine_C::RemovePointFromBlocks(krnWayPoint_C* p) {
  SegmentBlock* b = p ? p->GetBlock() : nullptr;
  if (!b || !chain_) {
    return;
  }
  // Call this while p still has its next link and fLstWPID is unchanged, since both are needed to
  // find the successor. If p opens its block it also ends the preceding one, so both blocks are
  // adjusted and either may become redundant. Example: the last block holds x and p; removing p
  // leaves x alone, the block goes, and x returns to the preceding block.
  krnWayPoint_C* successor = p->GetId() == fLstWPID ? nullptr : p->GetNext();
  SegmentBlock* a = (p == b->firstPoint) ? b->prev : nullptr;
  if (a) {
    a->TrimEnd(successor);
  }
  b->RemovePoint(p);
  DropIfRedundant(this, chain_, b);
  DropIfRedundant(this, chain_, a);
}

bool krnLine_C::RecomputeBlockBoxes() {
  if (!chain_) {
    return false;
  }
  GeoBox box;
  GridRect rect;
  for (SegmentBlock* b = chain_->firstChild; b; b = b->next) {
    // Only blocks marked invalid are scanned point by point; the others contribute their stored
    // boxes. After a small edit the cost is therefore that of the changed blocks, not of the whole
    // line.
    if (!b->extentValid) {
      b->ResetBounds();
      for (krnWayPoint_C* q = b->firstPoint; q; q = q->GetNext()) {
        b->ExtendBy(q);
        if (q == b->lastPoint) {
          break;
        }
      }
      b->extentValid = 1;
    }
    GeoBox bb;
    if (b->GetGeoBox(&bb)) {
      box.ExtendToBox(bb);
    }
    GridRect rr;
    if (b->GetGridRect(&rr)) {
      rect.ExtendToRect(rr);
    }
  }
  chain_->minLon = box.min.lon;
  chain_->minLat = box.min.lat;
  chain_->maxLon = box.max.lon;
  chain_->maxLat = box.max.lat;
  chain_->minX = rect.min.x;
  chain_->minY = rect.min.y;
  chain_->maxX = rect.max.x;
  chain_->maxY = rect.max.y;
  chain_->extentValid = 1;
  // False here means that the united box has no area. The header's extent has been stored and
  // marked valid all the same.
  return box.HasArea();
}

bool krnLine_C::GetBox(GeoBox* box) const {
  if (!chain_ || !box) {
    return false;
  }
  if (!chain_->extentValid) {
    // The extent is a cache, refreshed on the first question after a change, which is why a const
    // method casts its constness away.
    const_cast<krnLine_C*>(this)->RecomputeBlockBoxes();
  }
  return chain_->GetGeoBox(box);
}

bool krnLine_C::GetGridRect(GridRect* rect) const {
  if (!chain_ || !rect) {
    return false;
  }
  if (!chain_->extentValid) {
    const_cast<krnLine_C*>(this)->RecomputeBlockBoxes();
  }
  return chain_->GetGridRect(rect);
}

int krnLine_C::ListBlocksInBox(PtrList& list, const GeoBox& box) const {
  if (!chain_) {
    return 0;
  }
  int count = 0;
  for (SegmentBlock* b = chain_->firstChild; b; b = b->next) {
    GeoBox bb;
    // A box without area switches the filter off and lists every block. The list receives pointers
    // to the live blocks, so it must not be used after the index is cleared or rebuilt.
    if (!box.HasArea() || (b->GetGeoBox(&bb) && bb.Intersects(box))) {
      list.AddTail(b);
      ++count;
    }
  }
  return count;
}

int krnLine_C::ListBlocksInRect(PtrList& list, const GridRect& rect) const {
  if (!chain_) {
    return 0;
  }
  int count = 0;
  for (SegmentBlock* b = chain_->firstChild; b; b = b->next) {
    GridRect rr;
    if (!rect.HasArea() || (b->GetGridRect(&rr) && rr.Intersects(rect))) {
      list.AddTail(b);
      ++count;
    }
  }
  return count;
}

namespace {

double PlainDistance(double lon1, double lat1, double lon2, double lat2) {
  const double dLon = lon2 - lon1;
  const double dLat = lat2 - lat1;
  return std::sqrt(dLon * dLon + dLat * dLat);
}

// Distance of p from the segment a-b, latitude and longitude taken as plain coordinates.
double SegmentDistance(const krnWayPoint_C* p, const krnWayPoint_C* a, const krnWayPoint_C* b, double l2) {
  const double lonP = p->GetLongitude(), latP = p->GetLatitude();
  const double lonA = a->GetLongitude(), latA = a->GetLatitude();
  const double lonB = b->GetLongitude(), latB = b->GetLatitude();
  // Coinciding ends give l2 = 0, which would be divided by below.
  if (lonA == lonB && latA == latB) {
    return PlainDistance(lonP, latP, lonA, latA);
  }
  // t is the place of the foot of the perpendicular along a-b, 0 at a and 1 at b. With a at 0,0, b
  // at longitude 4 and p at longitude 1, latitude 3, l2 is 16, t is 4/16 = 0.25 and the distance
  // is 3. Outside 0 to 1 the nearer end counts.
  const double t = ((latP - latA) * (latB - latA) + (lonP - lonA) * (lonB - lonA)) / l2;
  if (t <= 0) {
    return PlainDistance(lonP, latP, lonA, latA);
  }
  if (t >= 1) {
    return PlainDistance(lonP, latP, lonB, latB);
  }
  return PlainDistance(lonP, latP, lonA + t * (lonB - lonA), latA + t * (latB - latA));
}

}  // namespace

// Uses Douglas-Peucker subdivision with an explicit stack, so a long line cannot exhaust the call
// stack. Lines of fewer than three points return 0 with their levels unchanged.
int krnLine_C::Generalize(int mapType) {
  if (!GetLibrary() || !GetProject()) {
    return 0;
  }
  krnWayPoint_C* first = GetFirstWaypoint();
  krnWayPoint_C* last = GetLastWaypoint();
  if (!first || !last || first == last || first->GetNext() == last) {
    return 0;
  }
  // The chain is walked once into an array: the subdivision below visits every point once per
  // level, and following the chain costs a lookup per step. When the chain never reaches the last
  // point, the walks that would run to its end stop at the array's end as well.
  std::vector<krnWayPoint_C*> chain;
  chain.reserve(static_cast<size_t>(CountPoints()) + 1);  // no doubling: this sits on top of the import's peak
  for (krnWayPoint_C* p = first; p; p = p->GetNext()) {
    chain.push_back(p);
    if (p == last) {
      break;
    }
  }
  const size_t lastIndex = chain.back() == last ? chain.size() - 1 : chain.size();
  auto at = [&](size_t i) { return i < chain.size() ? chain[i] : last; };
  // Each point's significance, by its place in the chain: held only while the line is generalised.
  std::vector<double> significance(chain.size(), 0.0);
  std::vector<std::pair<size_t, size_t>> stack;
  stack.emplace_back(0, lastIndex);
  while (!stack.empty()) {
    auto [ia, ib] = stack.back();
    stack.pop_back();
    const krnWayPoint_C* a = at(ia);
    const krnWayPoint_C* b = at(ib);
    const double dLat = b->GetLatitude() - a->GetLatitude();
    const double dLon = b->GetLongitude() - a->GetLongitude();
    const double l2 = dLat * dLat + dLon * dLon;
    double best = 0.0;
    // Index 0 is the line's first point and is never inside a span, so 0 can stand for "none
    // found".
    size_t far = 0;
    for (size_t i = ia + 1; i < ib; ++i) {
      const krnWayPoint_C* p = chain[i];
      significance[i] = 0.0;
      const double d = SegmentDistance(p, a, b, l2);
      if (d > best) {
        best = d;
        far = i;
      }
    }
    if (far != 0 && best > 4e-5) {
      // The farthest point becomes an end of both halves. The scan skips span ends, so this value
      // is not reset again; inner points of a span that is not divided keep 0.
      significance[far] = best;
      stack.emplace_back(ia, far);
      stack.emplace_back(far, ib);
    }
  }
  hasMBarAlti = hasRPM = hasRPMSpeed = hasBPM = false;
  first->SetLevel(0);
  last->SetLevel(0);
  const double* scales = GetZoomScales(mapType);
  int shown = 0;
  // The walk below meets the points in chain order, so the search for a point's place starts where
  // the last one was found; a point the chain does not hold has no significance.
  size_t cursor = 0;
  auto significanceOf = [&](const krnWayPoint_C* p) {
    for (size_t n = 0; n < chain.size(); ++n) {
      const size_t i = (cursor + n) % chain.size();
      if (chain[i] == p) {
        cursor = i;
        return significance[i];
      }
    }
    return 0.0;
  };
  auto levelOf = [&](const krnWayPoint_C* p) {
    const double s = significanceOf(p);
    if (s <= 0) {
      return -1;
    }
    int level = 0;
    // Picks the first level whose scale is not above the significance. If the scales were 0.1,
    // 0.01 and 0.001, a significance of 0.02 would get level 1. Zero significance gives -1, a
    // hidden point.
    while (level < kZoomLevels && scales[level] > s) {
      ++level;
    }
    return level;
  };
  auto note = [&](const krnWayPoint_C* p) {
    hasMBarAlti = hasMBarAlti || p->GetMBarAlti() != 0;
    hasRPM = hasRPM || p->GetRPM() != 0;
    hasRPMSpeed = hasRPMSpeed || p->GetRPMSpeed() != 0;
    hasBPM = hasBPM || p->GetBPM() != 0;
  };
  auto walk = [&](krnWayPoint_C* from, krnWayPoint_C* to) {
    for (krnWayPoint_C* p = from; p; p = p->GetNext()) {
      note(p);
      if (p == first) {
        // keeps its level
      } else if (p == from) {
        // The first point of a block is shown at level 0 whatever its significance, so each block
        // starts with a visible point.
        p->SetLevel(0);
      } else if (p == to || p == last) {
        // Leaves before the count: a block's end point gets its level and is counted as the start
        // of the next block. The line's last point had its level set above and is not part of the
        // returned count.
        break;
      } else {
        p->SetLevel(levelOf(p));
      }
      if (p->GetLevel() >= 0) {
        ++shown;
      }
      if (p == to || p == last) {
        break;
      }
    }
  };
  if (chain_ && chain_->firstChild) {
    for (SegmentBlock* blk = chain_->firstChild; blk; blk = blk->next) {
      walk(blk->firstPoint, blk->lastPoint);
    }
  } else {
    walk(first, last);
  }
  return shown;
}

namespace {

// Degrees in 1e-5 units. Stored positions are range-checked when a project opens, so this only
// guards against what a caller made up: no number is 0, and the value is clamped to what any
// coordinate can be.
int64_t Units5(double degrees) {
  // The test is written as a negated range check because every comparison with NaN is false; NaN
  // thus lands here and does not reach the integer cast.
  if (!(degrees >= -360.0 && degrees <= 360.0)) {
    return degrees > 0 ? 36000000 : (degrees < 0 ? -36000000 : 0);
  }
  return static_cast<int64_t>(std::floor(degrees * 100000.0));
}

}  // namespace

// Writes two parallel strings: a latitude and longitude step for each visible point, and one level
// value for it. Both ends are written even when hidden. New points start at level 0, so until
// Generalize has run they are all included.
bool krnLine_C::EncodePath(TextBuffer* path, TextBuffer* levels, bool chinaMap) const {
  krnWayPoint_C* first = GetFirstWaypoint();
  krnWayPoint_C* last = GetLastWaypoint();
  if (!path || !levels || !first || !last) {
    return false;
  }
  path->Clear();
  levels->Clear();
  int64_t prevLat5 = 0;
  int64_t prevLon5 = 0;
  for (krnWayPoint_C* p = first; p; p = p->GetNext()) {
    if (p->GetLevel() >= 0 || p == first || p == last) {
      GeoPoint pos = p->GetPosition();
      if (chinaMap) {
        pos = ToChinaMapPoint(pos);
      }
      const int64_t lat5 = Units5(pos.lat);
      const int64_t lon5 = Units5(pos.lon);
      // Steps are taken between the rounded values of written points, so rounding errors do not
      // add up and hidden points leave no gap. Latitudes 10.5 and then 10.75 give 1050000 and
      // 25000.
      path->Append(EncodePolylineSigned(lat5 - prevLat5));
      path->Append(EncodePolylineSigned(lon5 - prevLon5));
      // The scale is turned round: level 0 becomes 17 and higher levels give smaller numbers. A
      // negative level can occur here just for the two ends and counts as 0.
      levels->Append(EncodePolylineValue(17 - (p->GetLevel() < 0 ? 0 : p->GetLevel())));
      prevLat5 = lat5;
      prevLon5 = lon5;
    }
    if (p == last) {
      break;
    }
  }
  return true;
}

}  // namespace btd
