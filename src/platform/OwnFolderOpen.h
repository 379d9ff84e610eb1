#pragma once
// Opening a folder that the program made, from the root of the area it made it in: the one way in for
// the lock, the sweep of the working area and every removal. The root is taken as it stands (a user
// may reach a working area through a link); below it no part of the path may be a symbolic link, "."
// or "..", nor a step onto another mount. A mount point is told by its mount id as well as its device,
// since a bind mount of a folder of the same volume keeps the device.
#include <string>
#include <vector>

namespace btd {

// The parts of a path between its '/'s, empty ones left out ("a//b/" gives a and b); "." and ".." stay.
std::vector<std::string> SlashParts(const std::string& path);
// Whether any of them is "." or "..".
bool HasDotPart(const std::vector<std::string>& parts);

// Opens the folder that below names in the open folder rootFd (O_RDONLY, O_DIRECTORY, close-on-exec).
// below is relative, its parts parted by '/'; "" names rootFd's folder itself. -1 when refused, with
// errno: EINVAL for an absolute path or a "." or ".." part, ELOOP for a link, EXDEV for a step onto
// another mount, else the system's error of the step (ENOENT, ENOTDIR, EACCES, ...). The kernel
// resolves the whole path at once where it can (openat2 with RESOLVE_NO_SYMLINKS and
// RESOLVE_NO_XDEV); elsewhere it is walked part by part through OpenOwnSubFolder.
int OpenOwnFolder(int rootFd, const std::string& below);

// One step of that walk: the entry name of the open folder dirFd, opened without following a link
// (ELOOP, or ENOTDIR for a file), and only when it lies on dirFd's mount (EXDEV).
int OpenOwnSubFolder(int dirFd, const char* name);

// Whether the two open files lie on one mount: the same device and the same mount id. False also when
// a mount id cannot be read (neither statx nor /proc tells it): a step that cannot be checked is not
// taken.
bool OnOneMount(int fdA, int fdB);

// Forces the part-by-part walk of OpenOwnFolder, as on a kernel without openat2; for tests.
void SetOwnFolderWalkOnlyForTesting(bool walkOnly);

}  // namespace btd
