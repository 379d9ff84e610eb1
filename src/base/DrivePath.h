#pragma once
// Paths on a logger's drive. The loggers' files are named without regard to letter case (a FAT drive
// mounted here may show "Config/System.cfg" for CONFIG\SYSTEM.CFG), so a relative path is matched
// against what is on the drive, one component at a time.
#include <string>
#include <string_view>

namespace btd {

// root: a folder, with or without a trailing '/'. relative: components separated by '\' or '/'.
// Each component takes the spelling of the existing entry: the exact name when present, else the first
// entry, in case-insensitive name order, that equals it without regard to case. From the first
// component that has no entry on, the given spelling is kept, so the result also names a file to create.
std::u16string ResolveDrivePath(std::u16string_view root, std::u16string_view relative);

// Whether a file or folder that the program writes, truncates or deletes on a drive stays on it: true
// when path, with every symbolic link along it followed (its last component too), lies inside root's
// own folder tree (root resolved likewise). A link that leads off the drive, a dangling link (writing
// through it would create its target) and a link loop give false, so does a path that ".." takes above
// root. Components that do not exist yet are judged by their names. Every write and delete on a drive
// asks this first.
bool StaysOnDrive(std::u16string_view root, std::u16string_view path);

}  // namespace btd
