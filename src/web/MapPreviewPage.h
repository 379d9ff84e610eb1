#pragma once
// The web-map page of the "Show on Map" command: the data lists, the page options, the map-server
// script, the style sheets, scripts and script variables the page loads, and its body.
#include "base/WideString.h"
#include "web/CPhotoManager.h"

namespace btd {

class JsonValue;
class PtrList;
class krnProject_C;

inline constexpr char16_t kMapPageFileName[] = u"preview.htm";
inline constexpr char16_t kWebAppPath[] = u"/KRN/webApp/V1/WQO_prj";
// The folder beside the page that takes the program's web resources and the page's photo files.
inline constexpr char16_t kMapPageResourceFolder[] = u"webapp";

// "https://<web-app host>/KRN/webApp/V1/WQO_prj"; empty while the web-app host is not configured.
WideString GetWebAppBaseAddress();

// The map-server script of the page: "GMapV3InitFile<n>.js" in the folder (n runs 0 to 4 in turn over
// the process), written as UTF-16LE text with a byte-order mark. Its full path; a file that could not
// be written is reported to the user and its path given all the same.
WideString WriteMapServerScript(const WideString& dataFolder);

// gvoInitOption: the map's start view and the page's tool switches. Without data the world view,
// else the shared map view and the project's extent.
JsonValue BuildMapInitOption(krnProject_C* project, bool withData);

// Writes the page file pagePath with its resources in pageFolder. tracks NULL: every line of the
// current project. progress goes to the photo export (false from it ends only that export). True
// when the page was written.
bool AssembleMapPreviewPage(const WideString& pageFolder, const WideString& pagePath, PtrList* tracks,
                            PhotoProgressFn progress, void* data);

}  // namespace btd
