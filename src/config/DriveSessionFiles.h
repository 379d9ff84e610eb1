#pragma once
// Erasing a drive logger's session files and resetting its log: the files of a session, the session
// folders of each model kind, and removal that stops at the first file it cannot remove. Removal
// never leaves the drive's SESSION folder (and the device name file).
#include <string>
#include <string_view>
#include <vector>

#include "base/DisplayClock.h"

namespace btd {

// The title of a session file from its base name (the name without its 4-character extension):
// "20yy-mm-dd Runrr" for the racing models, else "20yy-mm-dd hh:mm:ss" (character 6 is not used). The
// logger names a data log by its UTC start: a name of a real time is shown on the clock, like the
// track made of it; any other name gives its parts as they stand (a short one short parts).
std::u16string SessionFileTitle(std::u16string_view baseName, bool racingTitle, const DisplayClock& clock);

// The folders (below the drive root) whose files a reset deletes, by drive model kind.
std::vector<std::u16string> ResetSessionFolders(int kind);

// The files an erase of one chosen session file removes, in order: the file, and when its name holds
// "BIN" after its first character, the ".DAT" companion (every "BIN" of the name made "DAT") and for
// kinds 0 to 2 the ".POI" companion (every "DAT" of that name made "POI"). Only the name is changed,
// never the folders above it.
std::vector<std::u16string> EraseFileSet(std::u16string_view path, int kind);

struct DriveRemoval {
  bool ok = true;
  std::u16string failedPath;  // the file that stopped it
  unsigned messageId = 0;     // 61858 "%1 was not found." or 61861 "Access to %1 was denied."
};

// Removes the files in order and stops at the first that is missing, refused, a folder, outside root's
// SESSION folder or off the drive once links are followed (StaysOnDrive, refused as denied); the ones
// before stay removed.
DriveRemoval RemoveDriveFiles(const std::vector<std::u16string>& paths, std::u16string_view root);

// Every entry of the kind's session folders (subfolders included, which stop it), then
// CONFIG/DeviceName.txt rewritten as an empty UTF-16LE text (the mark FF FE alone). A session folder or
// name file that a link takes off the drive stops it, refused as denied, before anything there is touched.
DriveRemoval ResetDriveLogger(int kind, std::u16string_view root);

}  // namespace btd
