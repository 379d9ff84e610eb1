#pragma once
// Whether a file can be made in a folder, found by making (and removing) one: what the permission bits
// say, a read-only mount, a full disk, a path that is no folder.
#include <string>

namespace btd {

// 0, or the system's error number (EACCES, EROFS, ENOTDIR, ENOENT, ENOSPC, ...).
int FolderWriteError(const std::string& folder);
// Has the file system holding the folder commit what it holds (syncfs): a copy-on-write one (btrfs)
// gives the blocks of removed or cut files back for new writes only then. False when it cannot.
bool SettleFileSystem(const std::string& folder);
// A file of bytes blocks at path, kept so that giving it up makes room on a full volume; false (and
// nothing left behind) when the volume does not have them.
bool MakeSpaceReserve(const std::string& path, long long bytes);
// The system's text for an error number ("Permission denied"), in the UI's language: the system's
// own translation where its C library has the locale, else the program's text of a common error
// (a full disk, a file too large, no permission, ...), else the system's English one. UTF-8.
std::string SystemErrorText(int error);
// The locale whose language the texts above are in ("de_DE.UTF-8"); empty for English.
void SetSystemErrorLocale(const std::string& name);

}  // namespace btd
