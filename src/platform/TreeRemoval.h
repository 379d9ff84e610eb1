#pragma once
// Removing a folder tree that the program made: one home for every layer. The tree is walked through
// open folders (openat with O_NOFOLLOW, fstatat and unlinkat), so that no path is looked up again
// through a symbolic link: a link anywhere in the tree is removed itself and never entered, and one
// put in place of a folder while the tree is walked is removed in turn, never followed. A folder on
// another mount than the one it stands in (a mount point, a bind mount too) is never entered: it stays
// as it stands, and the removal says EXDEV.
#include <string>

namespace btd {

// Removes every entry of the open folder dirFd with everything below it, except the entry named keep
// (when given). 0 when all went, else the first error met; the walk goes on past an error.
int RemoveFolderEntries(int dirFd, const char* keep = nullptr);

// Removes what path names: a folder with everything in it, a file, or a symbolic link itself (never
// what it names). The folders above it are taken as they are. An empty path, "/" and a path whose
// last part is "." or ".." are refused (EINVAL). True when nothing stands at path any more, also
// when nothing stood there; else errno says why.
bool RemoveTree(const std::string& path);

// True when path names a folder itself, not a symbolic link to one (a trailing '/' is not followed).
bool IsRealFolder(const std::string& path);

}  // namespace btd
