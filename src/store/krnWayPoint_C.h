#pragma once
// Track point (WP, layout kind 8). A line's points form a chain from the line's f1stWPID through
// fNextID to its fLstWPID; the previous point is found through the segment blocks. fOrder holds the
// fix mode negated: stored = -(fixMode + (flagged ? 0x10000 : 0)), 0 = none.
#include "base/GeoPoint.h"
#include "base/GridRect.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class PtrList;
class SegmentBlock;
class ViewPoint;
class krnLine_C;
class Map;

class krnWayPoint_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjWP; }

  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, NextID, fNextID)
  KRN_FIELD(int32_t, GPSLogID, fGPSLogID)
  KRN_FIELD(int32_t, MapID, fMapID)
  // The grid point: held in the point as its form while it is (0, 0) or unset (-1, -1), as nearly
  // every track point's is; beside it, in the library, otherwise.
  int32_t GetPosX() const { return GetGridPosition().x; }
  bool SetPosX(int32_t value, bool write) { return SetGrid(GridPoint(value, GetGridPosition().y), write); }
  int32_t GetPosY() const { return GetGridPosition().y; }
  bool SetPosY(int32_t value, bool write) { return SetGrid(GridPoint(GetGridPosition().x, value), write); }
  KRN_FIELD(double, Longitude, fLongitude)
  KRN_FIELD(double, Latitude, fLatitude)
  KRN_FIELD(double, Altitude, fAltitude)
  KRN_FIELD(int32_t, Order, fOrder)
  KRN_FIELD(double, Temperature, fTemperature)
  // The sensor columns, nearly always zero, are held beside the point (krnObj_C::KeepSideValues).
  double GetMBar() const { return SideValue(kMBar); }
  bool SetMBar(double value, bool write) { return SetSideValue(kMBar, value, write); }
  double GetBPM() const { return SideValue(kBPM); }
  bool SetBPM(double value, bool write) { return SetSideValue(kBPM, value, write); }
  double GetRPM() const { return SideValue(kRPM); }
  bool SetRPM(double value, bool write) { return SetSideValue(kRPM, value, write); }
  double GetMBarAlti() const { return SideValue(kMBarAlti); }
  bool SetMBarAlti(double value, bool write) { return SetSideValue(kMBarAlti, value, write); }
  double GetRPMSpeed() const { return SideValue(kRPMSpeed); }
  bool SetRPMSpeed(double value, bool write) { return SetSideValue(kRPMSpeed, value, write); }

  // ---- Track-point operations (the line's chain and its segment blocks are kept up to date).

  krnLine_C* GetLine() const;
  Map* GetMap() const;
  // Without a filter (level outside 0..17) the point named by fNextID; with one, the first
  // following point that qualifies. NULL at the end.
  krnWayPoint_C* GetNext(int level = -1) const;
  // Through the segment blocks (without a filter) or a walk from the line's first point (with one:
  // the last qualifying point before this one, else the line's first point). NULL for the first.
  krnWayPoint_C* GetPrevious(int level = -1) const;
  GeoPoint GetPosition() const { return GeoPoint(fLongitude, fLatitude, fAltitude); }
  double GetHeartRate() const { return GetBPM(); }
  GridPoint GetGridPosition() const;
  bool SetGridPosition(const GridPoint& grid);
  // The GPS log row's time halves and speed; false without one.
  bool GetGpsLog(uint32_t* timeHigh, uint32_t* timeLow, double* speed) const;
  // The g-sensor axes; true when any is non-zero, false without a GPS log row.
  bool GetGSensor(double* x, double* y, double* z) const;
  // Fix mode from the stored form (2 SPS, 4 DGPS, 5 2D, 6 3D, 8 PPS, 16 RTK, 32 FRTK, 64 estimated,
  // 128 manual, 256 simulator); 0 for none.
  int32_t GetFixMode() const;
  bool IsFlagged() const;
  // The first view point of the line's chain that sits at this point; NULL when none.
  ViewPoint* GetFirstViewPoint() const;
  // Appends the run of consecutive view points of the line's chain that sit at this point.
  int ListViewPoints(PtrList& list) const;
  // Deletes the point and its GPS log row, relinking the chain, the line's ends, the segment blocks
  // and the line's start time.
  bool Delete();
  // Takes the point out of its place in the line's chain and puts it right after `target`, another
  // point of the same line; the line's ends, its start time (when the first point moved) and the
  // segment blocks follow. False when the target is missing, deleted, of another line or the point
  // itself.
  bool MoveAfter(krnWayPoint_C* target);
  // Deletes the GPS log row and the point without any chain or block upkeep (the whole line goes).
  bool DeleteWithLog();
  // Moves the point; an altitude <= 0 keeps the old one. The display level becomes 0 and the blocks'
  // lengths and extents follow.
  bool SetPosition(const GeoPoint& position);

  // In memory: display level (-1 shown at no level, 0 always, 1..18 from that level on) and the
  // segment block that holds the point. The significance a generalisation weighs is its own.
  int32_t GetLevel() const { return level_; }
  void SetLevel(int32_t level) { level_ = level; }
  SegmentBlock* GetBlock() const { return block_; }
  void SetBlock(SegmentBlock* block) { block_ = block; }

  template <class V>
  void VisitColumns(V& v) {
    v(u"fParentID", u"INT", fParentID);
    v(u"fNextID", u"INT", fNextID);
    v(u"fGPSLogID", u"INT", fGPSLogID);
    v(u"fMapID", u"INT", fMapID);
    const GridPoint held = GetGridPosition();
    GridPoint grid = held;
    v(u"fPosX", u"INT", grid.x);
    v(u"fPosY", u"INT", grid.y);
    v(u"fLongitude", u"DOUBLE", fLongitude);
    v(u"fLatitude", u"DOUBLE", fLatitude);
    v(u"fAltitude", u"DOUBLE", fAltitude);
    v(u"fOrder", u"INT", fOrder);
    v(u"fTemperature", u"DOUBLE", fTemperature);
    double side[kSideValues];
    LoadSideValues(side);
    v(u"fMBar", u"DOUBLE", side[kMBar]);
    v(u"fBPM", u"DOUBLE", side[kBPM]);
    v(u"fRPM", u"DOUBLE", side[kRPM]);
    v(u"fMBarAlti", u"DOUBLE", side[kMBarAlti]);
    v(u"fRPMSpeed", u"DOUBLE", side[kRPMSpeed]);
    KeepSideValues(side);
    if (grid.x != held.x || grid.y != held.y) {
      HoldGrid(grid);
    }
  }

 protected:
  enum SideIndex { kMBar, kBPM, kRPM, kMBarAlti, kRPMSpeed };
  // The grid point's form (ownBits_): zero-filled records hold (0, 0).
  enum GridForm : uint8_t { kGridZero = 0, kGridUnset = 1, kGridBeside = 2 };
  // Holds the grid point in its form; false when it could not be held (the old one stays).
  bool HoldGrid(const GridPoint& grid);
  // The setter rule for the grid point.
  bool SetGrid(const GridPoint& grid, bool write);
  // Unlinks the point from the line's chain and segment blocks, moving the line's ends and start time
  // past it; true when an end changed (the line's row is left to the caller).
  bool TakeOutOfChain(krnLine_C* line);

  int32_t fParentID;
  int32_t fNextID;
  int32_t fGPSLogID;
  int32_t fMapID;
  double fLongitude;
  double fLatitude;
  double fAltitude;
  double fTemperature;  // a dump's points hold their record reason here: seldom zero
  int32_t fOrder;       // beside level_: two 4-byte fields between doubles would each leave a gap
  int32_t level_;
  SegmentBlock* block_;
};

}  // namespace btd
