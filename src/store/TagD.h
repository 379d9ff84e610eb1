#pragma once
// A tag (TagD, type 2); tag links are NTag relations from the tagged object to the tag.
#include "store/krnTagFile_C.h"

namespace btd {

class NTag;
class PtrList;
class krnProject_C;

class TagD : public krnTagFile_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjTagD; }

  // ---- Tag operations
  // The "_CAShowName" text property: the text shown for the tag. Set writes an existing property or
  // creates it; a NULL text does nothing.
  bool HasShowName() const;
  const char16_t* GetShowName() const;
  bool SetShowName(const char16_t* text);
  // The "_CAAppStr" text property (an application string), kept the same way.
  const char16_t* GetAppString() const;
  bool SetAppString(const char16_t* text);
  // The live NTag relations whose end is this tag, whatever their start / their starts as POIs.
  int ListTagLinks(PtrList& list) const;
  int ListTaggedPOIs(PtrList& list) const;
  // Deletes the tag's links, then the tag.
  bool Delete();
};

// A new tag (kind 0, no description) with the given text properties; NULL without a library or name.
TagD* CreateTag(krnProject_C* project, const char16_t* name, const char16_t* showName, const char16_t* appString);
// A new tag link object -> tag; NULL when either is missing.
NTag* CreateTagLink(krnProject_C* project, const krnObj_C* obj, TagD* tag);

}  // namespace btd
