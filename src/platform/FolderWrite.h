#pragma once
// Whether a file can be made in a folder, found by making (and removing) one: what the permission bits
// say, a read-only mount, a full disk, a path that is no folder.
#include <string>

namespace btd {

// 0, or the system's error number (EACCES, EROFS, ENOTDIR, ENOENT, ENOSPC, ...).
int FolderWriteError(const std::string& folder);
// The system's text for an error number ("Permission denied").
std::string SystemErrorText(int error);

}  // namespace btd
