#pragma once
// Relation records (layout kind 4: NTag, FTag, VSTag; and the values, layout kind 5, which extend
// it): a link from a start object to an end object, each named by type and id.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class FileD;
class TagD;
class krnPOI_C;

class krnRelation_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjNTag || t == kObjFTag || t == kObjVSTag || t == kObjVal; }

  // The library finds relations by their start: a change of it is told to the library.
  uint8_t GetStartType() const { return fStartType; }
  bool SetStartType(uint8_t value, bool write) { return SetStartField(fStartType, value, write); }
  KRN_FIELD(uint8_t, EndType, fEndType)
  int32_t GetStartID() const { return fStartID; }
  bool SetStartID(int32_t value, bool write) { return SetStartField(fStartID, value, write); }
  KRN_FIELD(int32_t, EndID, fEndID)

  // The start or end object, looked up in the relation's library; NULL for id 0 or none.
  krnObj_C* GetStartObject() const;
  krnObj_C* GetEndObject() const;

  // ---- Relation operations
  bool Delete();
  // Type and id of the object, written; NULL deletes the relation.
  bool SetStart(const krnObj_C* obj);
  bool SetEnd(const krnObj_C* obj);
  // The start as a POI / the end as a tag; NULL when it is another kind or missing.
  krnPOI_C* GetStartPOI() const;
  TagD* GetEndTag() const;

  template <class V>
  void VisitColumns(V& v) {
    v(u"fStartType", u"INT", fStartType);
    v(u"fStartID", u"INT", fStartID);
    v(u"fEndType", u"INT", fEndType);
    v(u"fEndID", u"INT", fEndID);
  }

 protected:
  template <class T>
  bool SetStartField(T& field, T value, bool write) {
    if (field == value) {
      return true;
    }
    NoteChange();
    field = value;
    TellStart();
    return write ? Save() : true;
  }
  void TellStart() const;

  uint8_t fStartType;
  uint8_t fEndType;
  int32_t fStartID;
  int32_t fEndID;
};

// Tag link: object -> TagD.
class NTag : public krnRelation_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjNTag; }
};

// File link: POI -> FileD.
class FTag : public krnRelation_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjFTag; }
  // The link's POI (type 9 by start id) and its file (type 3 by end id).
  krnPOI_C* GetPOI() const;
  FileD* GetFile() const;
};

// Style link: object -> its own VStyle.
class VSTag : public krnRelation_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjVSTag; }
};

}  // namespace btd
