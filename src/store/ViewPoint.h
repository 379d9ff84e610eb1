#pragma once
// View point (VP, layout kind 20): an ordered marker of a line that sits at one of its track points
// (fWPID) and may show a POI (fPOIID). A line's view points form a list from the line's fStartID
// through fVPID to its fEndID.
#include "base/GeoPoint.h"
#include "base/GridRect.h"
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class Map;
class PtrList;
class krnLine_C;
class krnPOI_C;
class krnProject_C;
class krnType_C;
class krnWayPoint_C;

class ViewPoint : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjVP; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(int32_t, TypeID, fTypeID)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, VPID, fVPID)
  KRN_FIELD(int32_t, Order, fOrder)
  int32_t GetPOIID() const { return fPOIID; }
  int32_t GetWPID() const { return fWPID; }
  // With clearOther the WP id (or POI id) is cleared as well; the row is written once when either
  // field changed.
  bool SetPOIID(int32_t id, bool write, bool clearOther = false);
  bool SetWPID(int32_t id, bool write, bool clearOther = false);

  // The referenced objects; NULL for id 0.
  krnLine_C* GetLine() const;
  krnPOI_C* GetPOI() const;
  krnWayPoint_C* GetWaypoint() const;
  ViewPoint* GetNext() const;
  // Deletes the view point's values and the lines that belong to it, takes it out of its line's
  // list (the predecessor and the line are written) and deletes it.
  bool Delete();

  // ---- Type, position, values and place in the line's list
  // The type definition (not the object type id, which krnObj_C::GetType gives).
  krnType_C* GetType() const;
  // Keeps the values whose attribute the new type still offers, then writes the type.
  bool SetType(krnType_C* type);
  // Write the id (0 for NULL).
  bool SetPOI(const krnPOI_C* poi);
  bool SetWaypoint(const krnWayPoint_C* wp);
  // The map of its POI, else of its track point.
  Map* GetMap() const;
  // Of its track point; false without one.
  bool GetGridPoint(GridPoint* grid) const;
  bool GetPosition(GeoPoint* position) const;
  int ListValues(PtrList& list, const krnType_C* type) const;
  bool DeleteValuesOfType(const krnType_C* type);
  // Lines whose fVPID is this view point.
  int ListLinkedLines(PtrList& list) const;
  // Writes start + 1 as its order and goes on along the list while the next order is not above the
  // one just written.
  bool Renumber(int32_t start);
  // Moves it after another view point of the same line (NULL: to the front).
  bool MoveAfter(ViewPoint* after);

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(128)", fName);
    v(u"fTypeID", u"INT", fTypeID);
    v(u"fParentID", u"INT", fParentID);
    v(u"fPOIID", u"INT", fPOIID);
    v(u"fWPID", u"INT", fWPID);
    v(u"fVPID", u"INT", fVPID);
    v(u"fOrder", u"INT", fOrder);
  }

 protected:
  const char16_t* fName;
  int32_t fTypeID;
  int32_t fParentID;
  int32_t fPOIID;
  int32_t fWPID;
  int32_t fVPID;
  int32_t fOrder;
};

// A new view point (order 0) at point wp of the line, appended to the line's list or inserted after
// `after`; NULL without a library, line or point.
ViewPoint* CreateViewPoint(krnProject_C* project, const char16_t* name, krnType_C* type, krnLine_C* line, krnPOI_C* poi,
                           krnWayPoint_C* wp, ViewPoint* after);
// A new view point at the head of the line's list (appended to an empty list).
ViewPoint* CreateViewPointAtFront(krnProject_C* project, const char16_t* name, krnType_C* type, krnLine_C* line,
                                  krnPOI_C* poi, krnWayPoint_C* wp);
// A new view point after the line's view point before wp; at the front for the line's first point or
// when there is none before it.
ViewPoint* CreateViewPointAtWaypoint(krnProject_C* project, const char16_t* name, krnType_C* type, krnLine_C* line,
                                     krnPOI_C* poi, krnWayPoint_C* wp);

}  // namespace btd
