#pragma once
// The marker records of the web-map page: one per POI, with the records of its photos and videos.
#include "base/WideString.h"

namespace btd {

class FileD;
class PtrList;
class krnPOI_C;

// The record "{'id':...,'vedios':[...]}" of a POI; false, with the text emptied, when the POI has no
// position the page can place. Only photos in photoSet appear when one is given.
bool FormatMarkerJson(const krnPOI_C* poi, WideString* out, const char16_t* photoFolder, bool chinaMap, int linkMode,
                      const PtrList* photoSet);

// The record "{'id':...,'title':'...'}" of a photo (kind 5, with a thumbnail) or video file. linkMode
// 2: thumbnail and picture files in the photo folder; 3: the file's social-network addresses; else the
// file's description text.
void FormatPhotoJson(const FileD* file, WideString* out, const char16_t* photoFolder, int linkMode);

}  // namespace btd
