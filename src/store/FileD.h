#pragma once
// A file object (FileD, type 3), linked to POIs by FTag relations; fObjType holds the file's kind
// (5 photo, 7 video). The photo code keeps its loaded photo in the run-time slot, which is not stored.
#include <string>

#include "store/krnTagFile_C.h"

namespace btd {

class FTag;
class PtrList;
class krnPOI_C;
class krnProject_C;

class FileD : public krnTagFile_C {
 public:
  static bool AcceptsType(uint8_t t) { return t == kObjFileD; }

  // ---- File object operations
  uint8_t GetKind() const { return fObjType; }
  bool SetKind(uint8_t kind) { return SetObjType(kind, true); }
  void SetDword16(void* data) { SetRuntimeData(data); }
  // Deletes every link that ends at this file, then the file object.
  bool Delete();
  bool UnlinkAll();
  // Links the file to the POI unless it is linked already; with exclusive every other link of the
  // file goes first, so the file ends up linked to that POI only.
  bool AttachTo(krnPOI_C* poi, bool exclusive);
  // Deletes the links between this file and the POI (NULL: all its links).
  bool DetachFrom(const krnPOI_C* poi);
  int ListLinkedPOIs(PtrList& list) const;
  krnPOI_C* GetFirstLinkedPOI() const;
  int ListFileLinks(PtrList& list) const;
  // The Flickr and Facebook identifiers, kept as text properties; the getters are false when any
  // of their properties is missing.
  bool SetFlickrIds(const char16_t* id, const char16_t* source);
  bool GetFlickrIds(const char16_t** id, const char16_t** source) const;
  bool SetSocialIds(const char16_t* id, const char16_t* source, const char16_t* thumbnail);
  bool GetSocialIds(const char16_t** id, const char16_t** source, const char16_t** thumbnail) const;
};

// A new file object, linked to the POI when one is given; NULL without a library or name.
FileD* CreatePhotoFile(krnProject_C* project, const char16_t* name, const char16_t* description, uint8_t kind,
                       const char16_t* userText, krnPOI_C* poi);
// A new link POI -> file; NULL when any is missing.
FTag* CreateFileLink(krnProject_C* project, krnPOI_C* poi, FileD* file);
// "<folder>/t<id>.jpg" and "<folder>/p<id>.jpg": the thumbnail and picture files of the web-map page.
bool FormatThumbPath(const FileD* file, std::u16string* out, const char16_t* folder);
bool FormatPhotoPath(const FileD* file, std::u16string* out, const char16_t* folder);

}  // namespace btd
