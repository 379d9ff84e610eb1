#pragma once
// Path joining, project folder trees and temporary folders of the project manager and icon managers.
#include "base/WideString.h"

namespace btd {

// folder, one '/', name, then a trailing '/' or none.
void JoinPath(WideString& out, const char16_t* folder, const char16_t* name, bool trailingSlash);
WideString JoinPath(const WideString& folder, const char16_t* name, bool trailingSlash);
// A copy of path with (true) or without (false) a trailing '/'; an empty path stays empty.
void SetTrailingBackslash(WideString& out, const char16_t* path, bool flag);
// Creates the last level when it is missing; a missing parent fails silently.
void EnsureDirectory(const char16_t* path);
void WStringAssign(WideString& out, const char16_t* text);
// A new, empty folder of its own (mkdtemp) in the temp folder; empty when none could be made.
WideString MakeTempFolder();

// {root}/{name} with the sub-folders "imagegrid", "icon" and "attachfile"; the folder must be new.
bool CreateProjectFolder(const char16_t* root, const char16_t* name);
bool CreateProjectFolderTree(const char16_t* path);
// Copies "hvuser.zmv", "hvuser.poi" and the "*.bin" logs; the results are not reported.
void CopyProjectFiles(const char16_t* storedFolder, const char16_t* workingFolder);

}  // namespace btd
