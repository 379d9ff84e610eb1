#pragma once
// Whole-file and folder-tree operations. Sources may end in a mask ("/dir/*.bin", case-insensitive).
// There is no shell to ask the user here: the silent flag is kept for the callers and every operation
// runs without questions, replacing existing files; a file is copied whole to a temporary sibling
// that is renamed over the one it replaces, so a copy cut short leaves that file as it was.
#include <cstdint>

#include "base/FileFind.h"
#include "base/WideString.h"

namespace btd {

// Last error of the file operations on this thread: 0 after success, kFileOpOnlyFolders when a
// files-only operation met nothing but folders, else the errno of the failure.
constexpr uint32_t kFileOpOnlyFolders = 0x10000000;
uint32_t GetFileOpLastError();

// Files only: a source that names only folders fails with kFileOpOnlyFolders.
bool CopyFiles(const char16_t* source, const char16_t* destination, bool silent);
bool DeleteFiles(const char16_t* path, bool silent);
bool RenameFiles(const char16_t* source, const char16_t* destination, bool silent);
// Files and folders with everything below them. The tree operations refuse an empty path, "/", the
// home folder and any folder above it. They never change the current folder.
bool CopyTree(const char16_t* source, const char16_t* destination, bool silent);
bool DeleteTree(const char16_t* path, bool silent);
bool MoveTree(const char16_t* source, const char16_t* destination, bool silent);

// True for the folders a recursive delete must never take: "", "/", the home folder and its ancestors
// (also when reached through "..", "." or a symbolic link).
bool IsProtectedFolder(const char16_t* path);

// 0 nothing matches, 1 only folders match, 2 at least one file matches.
int MatchKind(const char16_t* pattern);
// Moves the current folder one level up; 0 at "/" or when the parent would be "/".
int ChangeToParentDirectory(WideString* outPath);
// 'c' for "c:" or "c:/" (or "c:\"), else 0.
char16_t DriveRootLetter(const char16_t* path);
// folder is a proper ancestor of path: path starts with folder followed by '/'. Case matters here.
bool IsAncestorPath(const char16_t* folder, const char16_t* path);
// path is folder or lies below it once both are made absolute, their symbolic links followed and "."
// and ".." taken (a part that does not exist yet is taken as written). False for an empty folder.
bool IsSameOrBelowFolder(const char16_t* path, const char16_t* folder);
// Only the read-only bit (0x01) maps to the file mode: it clears or sets the owner's write permission.
bool SetAttributes(const char16_t* path, uint32_t attributes);
uint32_t GetAttributes(const char16_t* path);

}  // namespace btd
