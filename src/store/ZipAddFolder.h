#pragma once
// Packs a folder tree into an open ZIP archive (the caller opens and closes it).
#include <minizip/zip.h>

#include "base/WideString.h"

namespace btd {

// Entries are named prefix + '/' + name ('/' between levels, folder entries end in '/'); at level 1 a
// sub-folder named "image" (any case) is left out. Files are read by their full path. Failures are
// not reported.
void ZipAddFolder(zipFile archive, const char16_t* folder, const char16_t* prefix, int level);
// One file read by its full path under an entry name ('/' between levels); false when it could not
// be read or packed.
bool ZipAddFileEntry(zipFile archive, const char16_t* path, const char16_t* entryName);
// A folder entry: the name followed by '/'.
bool ZipAddFolderEntry(zipFile archive, const char16_t* entryName);

}  // namespace btd
