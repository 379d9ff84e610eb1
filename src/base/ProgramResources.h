#pragma once
// Where the program's own resource files are (the web map's pictures and scripts, the icon pool):
// beside the program, in a res/ folder beside it, in the installed share/brenko-trail-desk/ folder
// above it, or, run from the build tree, in the fallback folder the application names.
#include <string>
#include <string_view>

namespace btd {

// The folder searched after those of the program folder; empty searches none.
void SetResourceFallbackFolder(std::u16string folder);
std::u16string GetResourceFallbackFolder();

enum class ResourceKind { kFile, kFolder };

// The path of the first candidate that exists as that kind, without a trailing slash; empty when none.
std::u16string FindProgramResource(std::u16string_view programFolder, std::u16string_view relative, ResourceKind kind);

}  // namespace btd
