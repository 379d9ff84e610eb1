#pragma once
// Layout kind 2, shared by tags (TagD) and file objects (FileD): name, kind, description, user text.
#include "store/ObjTypeTable.h"
#include "store/krnObj_C.h"

namespace btd {

class krnTagFile_C : public krnObj_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjTagD || t == kObjFileD; }

  KRN_TEXT_FIELD(Name, fName)
  KRN_FIELD(uint8_t, ObjType, fObjType)
  KRN_TEXT_FIELD(Description, fDescription)
  KRN_TEXT_FIELD(UserText, fUserText)

  // In memory only: run-time data the photo code keeps with a file object.
  void* GetRuntimeData() const { return runtimeData_; }
  void SetRuntimeData(void* data) { runtimeData_ = data; }

  template <class V>
  void VisitColumns(V& v) {
    v(u"fName", u"VARCHAR(256)", fName);
    v(u"fObjType", u"INT", fObjType);
    v(u"fDescription", u"VARCHAR(256)", fDescription);
    v(u"fUserText", u"TEXT", fUserText);
  }

 protected:
  const char16_t* fName;
  void* runtimeData_;
  uint8_t fObjType;
  const char16_t* fDescription;
  const char16_t* fUserText;
};

}  // namespace btd
