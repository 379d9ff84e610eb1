#pragma once
// "Show on Map...": the ticked tracks as a web-map page, uploaded to the page service and opened in
// the desktop's web browser at the address the service gives back.
#include <QUrl>

#include "base/WideString.h"

namespace btd {

class PtrList;
class ProgressWindow;

inline constexpr char16_t kMapProjectType[] = u"trailDesk";

// Writes the page under the progress window "Preparing photo list ..."; true when it was written.
bool WriteMapPreviewPage(const WideString& pageFolder, const WideString& pagePath, PtrList* tracks);
// The photo export's progress: line 2 and the bar, unless the window was cancelled (then false).
bool PageProgressCallback(int position, const char16_t* text, void* progressWindow);

// The id under which a new page is uploaded: 1 to 1000000 in decimal, drawn from a generator seeded
// once per process from the system's random source, so that two runs do not send the same ids.
WideString NextMapPageId();
// The address of an uploaded page, or an empty address when the user-page host is not configured or
// the project id is anything but letters, digits, '_' and '-'.
QUrl UserPageAddress(const WideString& projectType, const WideString& projectId);

// The whole command for a list of tracks (may be empty). Failures end it without a message. True
// when the page's address was handed to the desktop.
bool ShowOnMapCommand(PtrList& tracks);

}  // namespace btd
