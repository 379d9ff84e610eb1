#pragma once
// Line (layout kind 9): a track whose points are a chain of WPs, or a group line (fIsGroup 1) that
// holds child lines and no points. fStartID / fEndID name the first and last view point,
// f1stWPID / fLstWPID the first and last track point (0 when empty).
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class SegmentBlock;

class krnLine_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjLine; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(uint8_t, IsGroupFlag, fIsGroup)
  KRN_FIELD(int32_t, TypeID, fTypeID)
  KRN_FIELD(int32_t, ParentID, fParentID)
  KRN_FIELD(int32_t, VPID, fVPID)
  KRN_FIELD(int32_t, StartID, fStartID)
  KRN_FIELD(int32_t, EndID, fEndID)
  KRN_FIELD(int32_t, 1stWPID, f1stWPID)
  KRN_FIELD(int32_t, LstWPID, fLstWPID)
  KRN_FIELD(int32_t, MapID, fMapID)

  int32_t GetFirstWPID() const { return f1stWPID; }
  int32_t GetLastWPID() const { return fLstWPID; }
  bool IsGroup() const { return fIsGroup == 1; }

  // In memory: the line's segment-block chain header.
  SegmentBlock* GetBlockChain() const { return chain_; }
  void SetBlockChain(SegmentBlock* chain) { chain_ = chain; }

  // In memory: set by the generalisation when some point has a non-zero value of that kind.
  bool hasMBarAlti;
  bool hasRPM;
  bool hasRPMSpeed;
  bool hasBPM;

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fTypeID", u"INT", fTypeID);
    v(u"fIsGroup", u"INT", fIsGroup);
    v(u"fParentID", u"INT", fParentID);
    v(u"fVPID", u"INT", fVPID);
    v(u"fStartID", u"INT", fStartID);
    v(u"fEndID", u"INT", fEndID);
    v(u"f1stWPID", u"INT", f1stWPID);
    v(u"fLstWPID", u"INT", fLstWPID);
    v(u"fMapID", u"INT", fMapID);
  }

 protected:
  const char16_t* fName;
  SegmentBlock* chain_;
  uint8_t fIsGroup;
  int32_t fTypeID;
  int32_t fParentID;
  int32_t fVPID;
  int32_t fStartID;
  int32_t fEndID;
  int32_t f1stWPID;
  int32_t fLstWPID;
  int32_t fMapID;
};

}  // namespace btd
