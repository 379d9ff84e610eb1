#pragma once
// Temporary folders of this user: one home for every layer that needs a scratch folder.
#include <string>

namespace btd {

// Where a temporary folder goes: the user's runtime folder ($XDG_RUNTIME_DIR) first, or straight the
// temp folder ($TMPDIR).
enum class TempFolderBase { kRuntimeOrTemp, kTemp };

// A new folder (mode 0700, from mkdtemp: a name nobody can have taken or planted before) whose name
// is prefix and six random characters. kRuntimeOrTemp: under the first of $XDG_RUNTIME_DIR and $TMPDIR
// that is a folder we may write in, else /tmp. kTemp: under an absolute $TMPDIR, which must then be a
// folder, else /tmp. The native path without a trailing '/'; empty when none could be made (a prefix
// with '/', a base path longer than 4096 bytes, no such folder).
std::string MakeTempFolder(const std::string& prefix, TempFolderBase base);

}  // namespace btd
