#pragma once
// View point (VP, layout kind 20): an ordered marker of a line that sits at one of its track points
// (fWPID) and may show a POI (fPOIID). A line's view points form a list from the line's fStartID
// through fVPID to its fEndID.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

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

}  // namespace btd
