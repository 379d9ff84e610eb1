#pragma once
// What the web-map page takes besides its data: the map's string-table script for the UI language,
// the program's web resources copied beside the page, and hidden image tags that make the browser
// load the map pictures and the photo files before the map needs them.
#include <cstdint>
#include <vector>

#include "base/WideString.h"

namespace btd {

class FileD;

// The system's UI language (a LANGID) for the map language when no display language is set. The
// application installs its locale reader; without one the system counts as English (United States).
using SystemUiLanguageFn = uint16_t (*)();
void SetSystemUiLanguageSource(SystemUiLanguageFn source);

// The map language index 0-11 of a display language (0: none set) and the system's UI language.
int MapLanguageIndexFor(uint16_t displayLanguage, uint16_t systemUiLanguage);
// The same for the stored display language and the installed system language.
int GetMapLanguageIndex();
// "/web/js/gmap/stbl/" and the script of GetMapLanguageIndex, in one process-wide string that each
// call rewrites (user-interface thread only).
const WideString& GetMapLanguageScriptPath();

// Copies "web", "web/js/imgctrl/images" (as "images") and "brenko_logo.png" of the program folder into
// the page folder, each only when present; failures are not reported.
void CopyWebMapResources(const WideString& pageFolder);

// Hidden preload tags of the map pictures below the web application's base address, then the
// "blocked" picture and the hidden logo.
void AppendPreloadImageTags(WideString& out, const WideString& baseUrl);
// A thumbnail tag and a hidden picture tag per photo file (empty entries passed over).
void AppendPhotoImageTags(const std::vector<FileD*>& photos, WideString& out, const WideString& folder);

}  // namespace btd
