// Lines and their track points: creation, appending and inserting points, walks, times, length and
// distance, view points, sorting, merging, splitting and deleting.
#include "store/krnLine_C.h"

#include <algorithm>
#include <vector>

#include "base/Format.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"
#include "store/GPSLog.h"
#include "store/Map.h"
#include "store/SegmentBlock.h"
#include "store/VStyle.h"
#include "store/Val.h"
#include "store/ValD.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnProp_C.h"
#include "store/krnType_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

// ---- References

krnType_C* krnLine_C::GetLineType() const {
  // The line stores ids, not pointers, and these getters look the object up at each call. A line
  // without a library yields null from all of them.
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnType_C>(kObjTypeD, fTypeID) : nullptr;
}

Map* krnLine_C::GetMap() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<Map>(kObjMap, fMapID) : nullptr;
}

krnLine_C* krnLine_C::GetParentLine() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnLine_C>(kObjLine, fParentID) : nullptr;
}

ViewPoint* krnLine_C::GetOwnerViewPoint() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<ViewPoint>(kObjVP, fVPID) : nullptr;
}

krnWayPoint_C* krnLine_C::GetFirstWaypoint() const {
  krnLib_C* lib = GetLibrary();
  // The two end ids delimit the line. Walks over its points stop at the one named by fLstWPID
  // instead of relying on a null next link.
  return lib ? lib->Get<krnWayPoint_C>(kObjWP, f1stWPID) : nullptr;
}

krnWayPoint_C* krnLine_C::GetLastWaypoint() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<krnWayPoint_C>(kObjWP, fLstWPID) : nullptr;
}

ViewPoint* krnLine_C::GetFirstViewPoint() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<ViewPoint>(kObjVP, fStartID) : nullptr;
}

ViewPoint* krnLine_C::GetLastViewPoint() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->Get<ViewPoint>(kObjVP, fEndID) : nullptr;
}

krnProject_C* krnLine_C::GetProject() const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->GetOwner() : nullptr;
}

// ---- Creation

namespace {

// A type is required, while a missing map is replaced by the project's current one. The block
// header is made at once for a line that takes points. If that fails the line is still returned,
// as adding a point tries again.
krnLine_C* NewLine(krnProject_C* project, const char16_t* name, krnType_C* type, Map* map, krnLine_C* parent,
                   ViewPoint* vp, bool group) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !type) {
    return nullptr;
  }
  if (!map) {
    map = project->GetCurrentMap();
  }
  krnLine_C* line = lib->CreateLineObject(kObjLine, name, type, parent, vp, map, group);
  if (line && !group) {
    line->EnsureBlockChain();
  }
  return line;
}

}  // namespace

krnLine_C* CreateLine(krnProject_C* project, const char16_t* name, krnType_C* type, Map* map, krnLine_C* parent) {
  return NewLine(project, name, type, map, parent, nullptr, false);
}

krnLine_C* CreateLineWithViewPoint(krnProject_C* project, const char16_t* name, krnType_C* type, ViewPoint* vp,
                                   Map* map) {
  return NewLine(project, name, type, map, nullptr, vp, false);
}

krnLine_C* CreateGroupLine(krnProject_C* project, const char16_t* name, krnType_C* type, Map* map) {
  return NewLine(project, name, type, map, nullptr, nullptr, true);
}

// Inserts a point behind `after`, or appends it when `after` is null. A given `after` must be a
// point of this line, because its next link is followed without a check. Without a map the
// position has to be valid; otherwise nothing is created and the result is null.
krnWayPoint_C* krnLine_C::AddWaypoint(krnProject_C* project, krnLine_C* line, const GridPoint& grid,
                                      const GeoPoint& position, Map* map, krnWayPoint_C* after, double temperature,
                                      double pressure, double heartRate, double rpm, int32_t fixValue, int flag,
                                      double pressureAltitude, double rpmSpeed, const GPSLog* log) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !line || (!map && !position.IsValid())) {
    return nullptr;
  }
  if (!map) {
    map = project->GetCurrentMap();
  }
  krnWayPoint_C* next = nullptr;
  // A given predecessor hands its successor to the new point. For an append the successor stays
  // null, which is what later makes the new point the last one.
  if (after) {
    next = after->GetNext();
  } else {
    after = line->GetLastWaypoint();
  }
  // The flag is folded into the stored number: a fix value of 3 with flag 1 becomes 3 - 65536 =
  // -65533, and without the flag it stays 3.
  const int32_t stored = fixValue - (flag == 1 ? 0x10000 : 0);
  krnWayPoint_C* wp = lib->CreateWaypointObject(kObjWP, line, grid, position, map, next, log, stored, temperature,
                                                pressure, heartRate, rpm, pressureAltitude, rpmSpeed);
  if (!wp) {
    return nullptr;
  }
  // A new point is visible at once; Generalize gives it its real level later.
  wp->SetLevel(0);
  bool endsChanged = false;
  line->NoteChange();
  if (after) {
    after->SetNextID(wp->GetId(), true);
  } else {
    line->f1stWPID = wp->GetId();
    endsChanged = true;
  }
  if (!next) {
    line->fLstWPID = wp->GetId();
    endsChanged = true;
  }
  // The index is updated after the links and end ids, since AddPointToBlocks may rebuild the
  // blocks from them.
  line->AddPointToBlocks(wp, after);
  // The line's own record names just its two ends, so an insertion in the middle needs no save of
  // the line.
  if (endsChanged) {
    line->Save();
  }
  return wp;
}

// Puts a point in front of the present first one. The new point carries the link to the old first
// point, so no other point has to change and only the line's first id moves.
krnWayPoint_C* krnLine_C::InsertWaypointFirst(krnProject_C* project, krnLine_C* line, const GridPoint& grid,
                                              const GeoPoint& position, Map* map, double temperature, double pressure,
                                              double heartRate, double rpm, int32_t fixMode, int flag,
                                              double pressureAltitude, double rpmSpeed, const GPSLog* log) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !line || (!map && !position.IsValid())) {
    return nullptr;
  }
  // Here the stored number is the negated sum: fix mode 3 gives -3, and with flag 1 it gives -(3 +
  // 65536) = -65539.
  const int32_t stored = -(fixMode + (flag == 1 ? 0x10000 : 0));
  krnWayPoint_C* oldFirst = line->GetFirstWaypoint();
  if (!oldFirst) {
    // An empty line has no front, so the point is appended. The flag is passed as 0 because
    // `stored` already contains it and would otherwise be changed twice.
    return AddWaypoint(project, line, grid, position, map, nullptr, temperature, pressure, heartRate, rpm, stored, 0,
                       pressureAltitude, rpmSpeed, log);
  }
  if (!map) {
    map = project->GetCurrentMap();
  }
  krnWayPoint_C* wp = lib->CreateWaypointObject(kObjWP, line, grid, position, map, oldFirst, log, stored, temperature,
                                                pressure, heartRate, rpm, pressureAltitude, rpmSpeed);
  if (!wp) {
    return nullptr;
  }
  wp->SetLevel(0);
  line->f1stWPID = wp->GetId();
  // A null predecessor tells the index that this is the new first point.
  line->AddPointToBlocks(wp, nullptr);
  line->Save();
  return wp;
}

namespace {

// The point's log row is made first, so that the point's row is inserted with its link. When the
// point cannot be made no log is made; a point the store refuses takes its log row with it.
template <class MakePoint>
krnWayPoint_C* WithLog(krnProject_C* project, krnLine_C* line, bool placeable, uint32_t timeHigh, uint32_t timeLow,
                       double speed, double gx, double gy, double gz, const MakePoint& makePoint) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  // These are the conditions under which the point could not be made anyway. The maker is still
  // called, so that it returns its own null, but no log row is written.
  if (!lib || !line || !placeable) {
    return makePoint(nullptr);
  }
  // If the log cannot be made, the point is created without one.
  GPSLog* log = lib->CreateGpsLog(kObjGPSLog, timeHigh, timeLow, speed, gx, gy, gz);
  krnWayPoint_C* wp = makePoint(log);
  if (!wp && log) {
    lib->DeleteObject(log);
  }
  return wp;
}

}  // namespace

krnWayPoint_C* CreateWaypointWithLog(krnProject_C* project, krnLine_C* line, const GridPoint& grid,
                                     const GeoPoint& position, Map* map, uint32_t timeHigh, uint32_t timeLow,
                                     double speed, krnWayPoint_C* after, double temperature, double pressure,
                                     double heartRate, double rpm, int32_t fixValue, int flag, double gx, double gy,
                                     double gz, double pressureAltitude, double rpmSpeed) {
  // The placeable argument repeats AddWaypoint's own test of map and position. The two must stay
  // in step, or a log row would be made and deleted again for a point that can never exist.
  return WithLog(project, line, map || position.IsValid(), timeHigh, timeLow, speed, gx, gy, gz,
                 [&](const GPSLog* log) {
                   return krnLine_C::AddWaypoint(project, line, grid, position, map, after, temperature, pressure,
                                                 heartRate, rpm, fixValue, flag, pressureAltitude, rpmSpeed, log);
                 });
}

krnWayPoint_C* InsertWaypointFirstWithLog(krnProject_C* project, krnLine_C* line, const GridPoint& grid,
                                          const GeoPoint& position, Map* map, uint32_t timeHigh, uint32_t timeLow,
                                          double speed, double temperature, double pressure, double heartRate,
                                          double rpm, int32_t fixMode, int flag, double gx, double gy, double gz,
                                          double pressureAltitude, double rpmSpeed) {
  return WithLog(
      project, line, map || position.IsValid(), timeHigh, timeLow, speed, gx, gy, gz, [&](const GPSLog* log) {
        return krnLine_C::InsertWaypointFirst(project, line, grid, position, map, temperature, pressure, heartRate, rpm,
                                              fixMode, flag, pressureAltitude, rpmSpeed, log);
      });
}

// ---- Lists

int krnLine_C::ListWaypoints(PtrList& list, bool sameMap, int level) const {
  krnWayPoint_C* first = GetFirstWaypoint();
  if (!first) {
    return 0;
  }
  auto onMap = [&](const krnWayPoint_C* p) { return !sameMap || p->GetMapID() == fMapID; };
  int count = 0;
  if (onMap(first)) {
    list.AddTail(first);
    ++count;
  }
  // A line of one point ends here; walking on would run past its last point.
  if (first->GetId() == fLstWPID) {
    return count;
  }
  for (krnWayPoint_C* p = first->GetNext(); p; p = p->GetNext()) {
    if (p->GetId() == fLstWPID) {
      if (onMap(p)) {
        list.AddTail(p);
        ++count;
      }
      break;
    }
    if (QualifiesForLevel(p, level) && onMap(p)) {
      list.AddTail(p);
      ++count;
    }
  }
  return count;
}

int krnLine_C::CountPoints() const {
  if (!chain_) {
    return 0;
  }
  int count = 0;
  int blocks = 0;
  for (SegmentBlock* b = chain_->firstChild; b; b = b->next) {
    count += b->pointCount;
    ++blocks;
  }
  // Neighbouring blocks share a point, which is counted twice. Blocks of 5, 5 and 3 points add up
  // to 13, less 2 shared points makes 11. A line that is not indexed gives 0, even if it has
  // points.
  return blocks ? count - (blocks - 1) : 0;
}

int krnLine_C::ListChildLines(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  if (!lib || !IsGroup()) {
    return 0;
  }
  return lib->QueryLines(list, kObjLine, GetId(), 0, false, 0, nullptr);
}

int krnLine_C::ListViewPoints(PtrList& list) const {
  krnLib_C* lib = GetLibrary();
  return lib ? lib->QueryViewPoints(list, kObjVP, GetId(), 0, 0, nullptr) : 0;
}

// Looks for the last view point sitting at a point strictly before p. With view points at the
// third and seventh points, p as the ninth finds the one at the seventh, and p as the seventh
// finds the one at the third.
ViewPoint* krnLine_C::FindViewPointBefore(const krnWayPoint_C* p) const {
  if (fStartID == 0 || !p) {
    return nullptr;
  }
  // For each point with view points, the last of its run in the line's list.
  std::vector<std::pair<int32_t, ViewPoint*>> lastOfPoint;
  int guard = 0;
  // The guard ends the walk should the list loop back on itself.
  for (ViewPoint* v = GetFirstViewPoint(); v && guard < 10000000; v = v->GetNext(), ++guard) {
    ViewPoint* next = v->GetNext();
    // View points of the same point follow each other in the list, so a change of point id marks
    // the end of a run.
    if (!next || next->GetWPID() != v->GetWPID()) {
      lastOfPoint.emplace_back(v->GetWPID(), v);
    }
  }
  auto viewPointOf = [&](const krnWayPoint_C* q) -> ViewPoint* {
    for (const auto& e : lastOfPoint) {
      if (e.first == q->GetId()) {
        return e.second;
      }
    }
    return nullptr;
  };
  // Backwards through the blocks: the nearest earlier point that has view points.
  const SegmentBlock* block = p->GetBlock();
  const krnWayPoint_C* stop = p;
  // A point without a block has no way back, so the line is walked from its start and the latest
  // hit is kept.
  if (!block) {
    ViewPoint* found = nullptr;
    for (krnWayPoint_C* q = GetFirstWaypoint(); q && q != p; q = q->GetNext()) {
      if (ViewPoint* v = viewPointOf(q)) {
        found = v;
      }
    }
    return found;
  }
  // Points are linked forwards, so each block is read from its first point and the last hit wins.
  // Going through the blocks backwards lets the search end at the nearest block with a hit.
  for (; block; block = block->prev) {
    ViewPoint* found = nullptr;
    for (krnWayPoint_C* q = block->firstPoint; q && q != stop; q = q->GetNext()) {
      if (ViewPoint* v = viewPointOf(q)) {
        found = v;
      }
      if (q == block->lastPoint) {
        break;
      }
    }
    if (found) {
      return found;
    }
    // The first point of this block also closes the preceding block and has been looked at, so the
    // next round stops short of it.
    stop = block->firstPoint;
  }
  return nullptr;
}

// ---- Times, length, distance

bool krnLine_C::GetStartTime(uint32_t* high, uint32_t* low) {
  // A getter that may write: the time is kept in two properties, and when the first point has a
  // log that differs, the log wins and the properties are brought into line. If either property is
  // missing the result is false, even when the first point has a time.
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  PropInt* t1 = lib->FindPropInt(kObjPropInt, this, u"t1");
  PropInt* t2 = lib->FindPropInt(kObjPropInt, this, u"t2");
  if (!t1 || !t2) {
    return false;
  }
  // The properties hold signed integers; the casts carry the 32 bits of each half through
  // unchanged.
  uint32_t h = static_cast<uint32_t>(t1->GetValue());
  uint32_t l = static_cast<uint32_t>(t2->GetValue());
  uint32_t ph = 0, pl = 0;
  krnWayPoint_C* first = GetFirstWaypoint();
  if (first && first->GetGpsLog(&ph, &pl, nullptr)) {
    if (ph != h) {
      t1->SetValue(static_cast<int32_t>(ph), true);
      h = ph;
    }
    if (pl != l) {
      t2->SetValue(static_cast<int32_t>(pl), true);
      l = pl;
    }
  }
  if (high) {
    *high = h;
  }
  if (low) {
    *low = l;
  }
  return true;
}

bool krnLine_C::SetStartTime(uint32_t high, uint32_t low) {
  krnLib_C* lib = GetLibrary();
  if (!lib) {
    return false;
  }
  bool ok = true;
  const std::pair<const char16_t*, uint32_t> halves[2] = {{u"t1", high}, {u"t2", low}};
  for (const auto& h : halves) {
    if (PropInt* p = lib->FindPropInt(kObjPropInt, this, h.first)) {
      // The call stands before `ok`, so a failure with the first half does not keep the second
      // from being stored.
      ok = p->SetValue(static_cast<int32_t>(h.second), true) && ok;
    } else {
      ok = lib->CreatePropInt(kObjPropInt, this, h.first, static_cast<int32_t>(h.second), 0) != nullptr && ok;
    }
  }
  return ok;
}

bool krnLine_C::GetEndTime(uint32_t* high, uint32_t* low) const {
  // Unlike the start time, the end time has no stored copy; it comes straight from the last
  // point's log.
  krnWayPoint_C* last = GetLastWaypoint();
  return last && last->GetGpsLog(high, low, nullptr);
}

double krnLine_C::GetLength() const {
  double sum = 0.0;
  if (chain_) {
    // Adding up blocks misses no segment, because neighbours share their border point: A B C and C
    // D cover A-B, B-C and C-D. The sum is 0 while the line has no blocks.
    for (SegmentBlock* b = chain_->firstChild; b; b = b->next) {
      sum += b->GetLength();
    }
  }
  return sum;
}

// Kilometres along the line from its first point to p. Null, a point of another line, the first
// point and a point that is not indexed all give 0, so 0 alone does not prove that p is the start.
double krnLine_C::GetDistanceTo(const krnWayPoint_C* p) const {
  if (!p || p->GetParentID() != GetId() || p->GetId() == f1stWPID) {
    return 0.0;
  }
  if (p->GetId() == fLstWPID) {
    return GetLength();
  }
  SegmentBlock* block = p->GetBlock();
  if (!block || !chain_) {
    return 0.0;
  }
  double sum = 0.0;
  // Whole blocks before p's block are added by their lengths, and just the block holding p is
  // measured segment by segment.
  for (SegmentBlock* b = chain_->firstChild; b && b != block; b = b->next) {
    sum += b->GetLength();
  }
  krnWayPoint_C* before = nullptr;
  for (krnWayPoint_C* q = block->firstPoint; q; q = q->GetNext()) {
    if (before) {
      sum += GeoPointDistanceKm(before->GetPosition(), q->GetPosition());
    }
    // A shared point belongs to the later block, where it comes first; the loop then ends at once
    // and the earlier blocks already make up the whole distance.
    if (q == p || q == block->lastPoint) {
      break;
    }
    before = q;
  }
  return sum;
}

// ---- Sorting, merging, splitting

void SortByStartTime(PtrList& lines) {
  if (lines.GetCount() < 2) {
    return;
  }
  struct Entry {
    krnLine_C* line;
    bool hasTime;
    uint32_t high, low;
  };
  std::vector<Entry> entries;
  for (auto* line : lines.As<krnLine_C>()) {
    Entry e{line, false, 0, 0};
    // The time is fetched once per line and not inside the comparison, since GetStartTime looks up
    // properties and may write to them. A null entry in the list counts as a line without a time.
    e.hasTime = line && line->GetStartTime(&e.high, &e.low);
    entries.push_back(e);
  }
  // Strict ordering: by time, earliest first; lines without a time after all others, in their order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (!a.hasTime || !b.hasTime) {
      return a.hasTime && !b.hasTime;
    }
    return CompareGpsTimes(a.high, a.low, b.high, b.low) < 0;
  });
  // The list is emptied and refilled with the same pointers, which the entries have kept in the
  // meantime.
  lines.FreeAll();
  for (const Entry& e : entries) {
    lines.AddTail(e.line);
  }
}

namespace {

// Deletes a line that no longer holds points: its style link, remaining view points, child lines,
// segment blocks, then the line itself.
void DeleteEmptiedLine(krnLine_C* line) {
  // The caller must have moved the points away and zeroed the line's ids first, as points are not
  // deleted here. View points that were given another parent are no longer found by the query, so
  // just the leftovers go.
  krnLib_C* lib = line->GetLibrary();
  if (VStyle* style = GetOwnStyle(line)) {
    style->Unlink(line);
  }
  PtrList vps;
  line->ListViewPoints(vps);
  for (auto* vp : vps.As<ViewPoint>()) {
    vp->Delete();
  }
  PtrList children;
  lib->QueryLines(children, kObjLine, line->GetId(), 0, false, 0, nullptr);
  for (auto* child : children.As<krnLine_C>()) {
    child->Delete(false);
  }
  // The block chain needs the line's project to free its blocks, so it goes before the line
  // itself.
  line->DropBlockChain();
  lib->DeleteObject(line);
}

}  // namespace

// Joins all lines into the one that starts earliest and returns it. The others are deleted, so
// pointers to them held by the caller become invalid, and the list ends up with the target alone.
// A single line is returned unchanged.
krnLine_C* MergeLines(PtrList& lines) {
  if (lines.IsEmpty()) {
    return nullptr;
  }
  if (lines.GetCount() == 1) {
    return static_cast<krnLine_C*>(lines.GetHead());
  }
  SortByStartTime(lines);
  auto* target = static_cast<krnLine_C*>(lines.GetHead());
  krnLib_C* lib = target ? target->GetLibrary() : nullptr;
  if (!lib) {
    return nullptr;
  }
  // These two are the running tails of the joined point and view-point lists, moved along as each
  // line is added.
  krnWayPoint_C* last = target->GetLastWaypoint();
  ViewPoint* lastVp = target->GetLastViewPoint();
  // The target's blocks go before its last point gets a new successor. They are rebuilt once at
  // the end, not after each line.
  target->ClearBlocks();
  std::vector<krnLine_C*> others;
  for (PtrListNode* n = lines.GetHeadPosition()->next; n; n = n->next) {
    others.push_back(static_cast<krnLine_C*>(n->value));
  }
  for (krnLine_C* line : others) {
    if (!line || line == target) {
      continue;
    }
    // This has to happen while the line's end ids still name its points; afterwards the points
    // carry no pointers to freed blocks.
    line->ClearBlocks();
    bool firstOfLine = true;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      if (firstOfLine) {
        if (last) {
          // Joining A B with C D sets B's next link to C, and D becomes the new tail. If the
          // target had no points, C becomes its first point instead.
          last->SetNextID(p->GetId(), true);
        } else {
          target->Set1stWPID(p->GetId(), false);
        }
        firstOfLine = false;
      }
      p->SetParentID(target->GetId(), true);
      last = p;
      if (p->GetId() == line->GetLastWPID()) {
        break;
      }
    }
    // The line's view points follow the target's, in their order.
    std::vector<ViewPoint*> moved;
    int guard = 0;
    for (ViewPoint* vp = line->GetFirstViewPoint(); vp && guard < 10000000; vp = vp->GetNext(), ++guard) {
      // The list is collected before anything changes, so altering parents and links cannot
      // disturb the walk.
      moved.push_back(vp);
    }
    for (ViewPoint* vp : moved) {
      vp->SetParentID(target->GetId(), true);
    }
    if (!moved.empty()) {
      if (lastVp) {
        // The id set by SetVPID is the link to the next view point: the old tail now leads to the
        // first moved one, and the last moved one ends the list with 0.
        lastVp->SetVPID(moved.front()->GetId(), true);
      } else {
        target->SetStartID(moved.front()->GetId(), false);
      }
      moved.back()->SetVPID(0, true);
      lastVp = moved.back();
    }
    // With its four ids at 0 the line lays no claim to what has moved, and it can be deleted
    // without reaching the points.
    line->SetStartID(0, false);
    line->SetEndID(0, false);
    line->Set1stWPID(0, false);
    line->SetLstWPID(0, false);
    DeleteEmptiedLine(line);
  }
  if (lastVp) {
    target->SetEndID(lastVp->GetId(), false);
  }
  if (last) {
    target->SetLstWPID(last->GetId(), false);
  }
  target->Save();
  // The blocks are built from the final links and end ids. Generalize follows because it walks
  // block by block and shows the first point of each one.
  target->BuildBlocks();
  target->Generalize(0);
  lines.FreeAll();
  lines.AddTail(target);
  return target;
}

// Cuts a line behind `point`, which stays as its last point; the rest moves to a new line. With
// five points cut at the third, the old line keeps 1 to 3 and the new one gets 4 and 5. Nothing
// can be split off behind the last point, so that returns false.
bool SplitLine(krnWayPoint_C* point, krnLine_C** newLine) {
  if (newLine) {
    *newLine = nullptr;
  }
  krnLine_C* line = point ? point->GetLine() : nullptr;
  krnLib_C* lib = line ? line->GetLibrary() : nullptr;
  krnProject_C* project = line ? line->GetProject() : nullptr;
  krnWayPoint_C* first = point ? point->GetNext() : nullptr;
  if (!lib || !project || point->GetId() == line->GetLastWPID() || !first) {
    return false;
  }
  // Searching before the first moved point includes view points at `point` itself. It is done
  // before the blocks are cleared, since the search goes backwards through them.
  ViewPoint* endOfFirst = line->FindViewPointBefore(first);
  line->ClearBlocks();
  const std::u16string name = FormatWide(u"%s-2", line->GetName() ? line->GetName() : u"");
  krnLine_C* created = CreateLine(project, name.c_str(), line->GetLineType(), line->GetMap(), nullptr);
  if (!created) {
    // Nothing has been moved yet, so rebuilding the blocks and levels is enough to restore the old
    // line.
    line->BuildBlocks();
    line->Generalize(0);
    return false;
  }
  // The new line gets a style of its own, copied field by field, so that later changes to one line
  // do not show on the other. The alpha values read are not carried over; both colours are set
  // with 255.
  if (VStyle* style = GetOwnStyle(line)) {
    if (VStyle* copy = CreateOwnStyle(project, created)) {
      if (style->GetIconName()) {
        copy->SetIconName(style->GetIconName());
      }
      if (style->GetPatternName()) {
        copy->SetPatternName(style->GetPatternName());
      }
      uint8_t r, g, b, a;
      style->GetFillColour(&r, &g, &b, &a);
      copy->SetFillColour(r, g, b, 255);
      style->GetBackColour(&r, &g, &b, &a);
      copy->SetBackColour(r, g, b, 255);
      copy->StoreWidth(style->GetWidth());
      copy->SetHeight(style->GetHeight());
      copy->StorePattern(style->GetPattern());
      copy->SetFontSize(style->GetFontSize());
      if (style->GetFontName()) {
        copy->SetFontName(style->GetFontName());
      }
    }
  }
  krnWayPoint_C* lastMoved = nullptr;
  for (krnWayPoint_C* p = first; p; p = p->GetNext()) {
    p->SetParentID(created->GetId(), true);
    lastMoved = p;
    // The walk stops at the old line's last id, so that id may be changed only after the points
    // have moved.
    if (p->GetId() == line->GetLastWPID()) {
      break;
    }
  }
  // The view-point list is cut after the last view point before the split; the rest sits at moved
  // points and moves with them.
  ViewPoint* firstVp = endOfFirst ? endOfFirst->GetNext() : line->GetFirstViewPoint();
  // Both ends of the moved part are read before the old line's end id is overwritten. With view
  // points at points 2 and 5 and a cut behind 3, the old line keeps the first and the new one
  // starts and ends with the second.
  ViewPoint* lastVp = firstVp ? line->GetLastViewPoint() : nullptr;
  int guard = 0;
  for (ViewPoint* vp = firstVp; vp && guard < 10000000; vp = vp->GetNext(), ++guard) {
    vp->SetParentID(created->GetId(), true);
  }
  created->Set1stWPID(first->GetId(), false);
  created->SetStartID(firstVp ? firstVp->GetId() : 0, false);
  created->SetEndID(lastVp ? lastVp->GetId() : 0, false);
  created->SetLstWPID(lastMoved ? lastMoved->GetId() : 0, false);
  created->Save();
  uint32_t high = 0, low = 0;
  // The new line's start time comes from its first point. Without a log there it gets none, and
  // SortByStartTime will put it after the lines that have one.
  if (first->GetGpsLog(&high, &low, nullptr)) {
    created->SetStartTime(high, low);
  }
  if (endOfFirst) {
    endOfFirst->SetVPID(0, true);
  }
  line->SetEndID(endOfFirst ? endOfFirst->GetId() : 0, false);
  // No view point lies before the cut, so the old line's list becomes empty at both ends.
  if (!endOfFirst) {
    line->SetStartID(0, false);
  }
  // The link is cut once the successor and the moved points have been dealt with, and before the
  // blocks are rebuilt from the links.
  point->SetNextID(0, true);
  line->SetLstWPID(point->GetId(), false);
  line->Save();
  line->BuildBlocks();
  line->Generalize(0);
  created->BuildBlocks();
  created->Generalize(0);
  if (newLine) {
    *newLine = created;
  }
  return true;
}

// ---- Deleting and retyping

bool krnLine_C::Delete(bool deletePOIs) {
  krnLib_C* lib = GetLibrary();
  if (!lib || IsDeleted()) {
    return false;
  }
  if (VStyle* style = GetOwnStyle(this)) {
    style->Unlink(this);
  }
  PtrList vps;
  ListViewPoints(vps);
  // The places of interest are noted first, because they can no longer be reached through the view
  // points once those are deleted.
  std::vector<krnPOI_C*> pois;
  for (auto* vp : vps.As<ViewPoint>()) {
    if (krnPOI_C* poi = vp->GetPOI()) {
      pois.push_back(poi);
    }
    vp->Delete();
  }
  if (deletePOIs) {
    for (krnPOI_C* poi : pois) {
      // Several view points can lead to the same place; the check stops it from being deleted a
      // second time.
      if (!poi->IsDeleted()) {
        poi->Delete();
      }
    }
  }
  // The points are gathered before any is deleted, since the walk needs the next links of living
  // points.
  std::vector<krnWayPoint_C*> points;
  for (krnWayPoint_C* p = GetFirstWaypoint(); p; p = p->GetNext()) {
    points.push_back(p);
    if (p->GetId() == fLstWPID) {
      break;
    }
  }
  for (krnWayPoint_C* p : points) {
    p->DeleteWithLog();
  }
  PtrList children;
  lib->QueryLines(children, kObjLine, GetId(), 0, false, 0, nullptr);
  for (auto* child : children.As<krnLine_C>()) {
    if (child != this) {
      // Child lines are deleted with their own points and view points, but their places of
      // interest stay even if deletePOIs is set.
      child->Delete(false);
    }
  }
  // The blocks are released through the library's project, so they go before the line object is
  // deleted.
  DropBlockChain();
  return lib->DeleteObject(this);
}

namespace {

// True when `ancestor` is a proper ancestor of `type` (bounded against a looping tree).
bool IsProperAncestor(krnLib_C* lib, const krnType_C* ancestor, const krnType_C* type) {
  if (!ancestor || !type) {
    return false;
  }
  int guard = 0;
  // The walk starts at the parent, so a type is not its own ancestor. Types are compared by
  // pointer, which relies on the library returning the same object for an id.
  for (krnType_C* t = lib->Get<krnType_C>(kObjTypeD, type->GetParentID()); t && guard < 1000;
       t = lib->Get<krnType_C>(kObjTypeD, t->GetParentID()), ++guard) {
    if (t == ancestor) {
      return true;
    }
  }
  return false;
}

// The types from `from` up to `stop` (not included; all the way up when stop is NULL).
std::vector<krnType_C*> Branch(krnLib_C* lib, krnType_C* from, const krnType_C* stop) {
  std::vector<krnType_C*> out;
  int guard = 0;
  // The result runs from the lowest type upwards. If `stop` is not met on the way, it reaches up
  // to the root, and equal arguments give an empty branch.
  for (krnType_C* t = from; t && t != stop && guard < 1000; t = lib->Get<krnType_C>(kObjTypeD, t->GetParentID())) {
    out.push_back(t);
    ++guard;
  }
  return out;
}

}  // namespace

bool krnLine_C::SetLineType(krnType_C* type) {
  // Changes the type and adapts the stored values, which belong to definitions on the old type or
  // its ancestors. Values of types that both branches share stay, and the rest are moved to a
  // matching definition or deleted. Without an old type, or with the same one, just the id is set.
  krnLib_C* lib = GetLibrary();
  if (!lib || !type) {
    return false;
  }
  krnType_C* old = GetLineType();
  if (old && old != type) {
    PtrList values;
    lib->ListRelations(values, kObjVal, kObjLine, GetId(), 0, 0);
    // A value points to its definition by its end id, and the definition's parent is the type that
    // declares it.
    auto ownerOf = [&](Val* v) -> krnType_C* {
      ValD* def = lib->Get<ValD>(kObjValD, v->GetEndID());
      return def ? lib->Get<krnType_C>(kObjTypeD, def->GetParentID()) : nullptr;
    };
    auto inBranch = [](const std::vector<krnType_C*>& branch, krnType_C* t) {
      return t && std::find(branch.begin(), branch.end(), t) != branch.end();
    };
    // Moving up to an ancestor drops only the values declared below it. From Bike to its parent
    // Land, the values of Bike go and those of Land stay.
    if (IsProperAncestor(lib, type, old)) {
      const std::vector<krnType_C*> dropped = Branch(lib, old, type);
      for (auto* v : values.As<Val>()) {
        if (inBranch(dropped, ownerOf(v))) {
          lib->DeleteObject(v);
        }
      }
    } else {
      // The nearest type above (or at) the new type that is the old type or one of its ancestors.
      krnType_C* common = nullptr;
      // The branch is listed from the new type upwards, so the first hit is the nearest common
      // type. Moving down from Land to Bike finds Land itself; the old branch is then empty and no
      // value changes.
      for (krnType_C* t : Branch(lib, type, nullptr)) {
        if (t == old || IsProperAncestor(lib, t, old)) {
          common = t;
          break;
        }
      }
      // Without a common type no value has a definition in the new branch's ancestry, so they all
      // go.
      if (!common) {
        for (auto* v : values.As<krnObj_C>()) {
          lib->DeleteObject(v);
        }
      } else {
        const std::vector<krnType_C*> oldBranch = Branch(lib, old, common);
        std::vector<ValD*> offered;
        // Collects the definitions that the new type adds below the common one. From Bike to Foot,
        // both under Land, these are Foot's own.
        for (krnType_C* t : Branch(lib, type, common)) {
          int guard = 0;
          for (ValD* d = lib->Get<ValD>(kObjValD, t->GetValID()); d && guard < 100000;
               d = lib->Get<ValD>(kObjValD, d->GetNextID()), ++guard) {
            offered.push_back(d);
          }
        }
        for (auto* v : values.As<Val>()) {
          if (!inBranch(oldBranch, ownerOf(v))) {
            continue;
          }
          ValD* def = lib->Get<ValD>(kObjValD, v->GetEndID());
          // A value moves when object type and name of the two definitions compare equal. Entries
          // already used are null and are passed over, so two values cannot end at the same
          // definition.
          auto match = std::find_if(offered.begin(), offered.end(), [&](ValD* d) {
            return d && def && d->GetObjType() == def->GetObjType() && d->GetName() == def->GetName();
          });
          if (match != offered.end()) {
            v->SetEndID((*match)->GetId(), true);
            *match = nullptr;  // each definition takes one value
          } else {
            lib->DeleteObject(v);
          }
        }
      }
    }
  }
  // The type id is changed last, because the steps above still work from the old type.
  return SetTypeID(type->GetId(), true);
}

}  // namespace btd
