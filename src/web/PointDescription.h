#pragma once
// The HTML description of a POI that the map page's markers and the KML placemarks show.
#include "base/WideString.h"

namespace btd {

class PtrList;
class krnPOI_C;

// Appends one HTML line per shown attribute value of the POI: a rating picture, a tag's display name
// in bold, or the value text.
void FormatPointAttributesHtml(const krnPOI_C* poi, WideString* out);

// Appends the POI's local time (display time-zone bias of the settings), its attribute lines and, when
// a photo folder is given, a picture line for each of its photos (only those in photoSet when one is
// given) with the photo's text.
void FormatPointDescriptionHtml(const krnPOI_C* poi, const char16_t* photoFolder, WideString* out,
                                const PtrList* photoSet);

}  // namespace btd
