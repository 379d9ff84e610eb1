/*
 * Derives a project's paths from its root by appending to strings, without creating or checking
 * anything on the disk. For root "/p", name "trip" and withDocLevel, dbPath is "/p/doc/trip.db"
 * and picDir is "/p/doc/pic/".
 */
#include "base/ProjectFolders.h"

#include "base/PathParts.h"

namespace btd {

ProjectFolders ProjectFolders::ProjectFoldersAt(const char16_t* root, const char16_t* name, bool withDocLevel) {
  ProjectFolders f;
  f.name = WideString(name ? name : u"");
  WideString base(root ? root : u"");
  // Must come before the copies below, which append straight to it. An empty root stays empty, so
  // its paths are relative.
  PathSetTrailingSlash(base, 0);
  f.docDir = base;
  if (withDocLevel) {
    PathAppendFolder(f.docDir, u"doc");
  }
  f.dbPath = f.docDir;
  PathAppendFile(f.dbPath, f.name.GetBuffer(), u".db", false);
  f.picDir = f.docDir;
  PathAppendFolder(f.picDir, u"pic");
  return f;
}

const char16_t* ProjectFolders::PicturePath(const char16_t* subfolder, const char16_t* file) const {
  thread_local WideString result;
  result = picDir;
  if (subfolder) {
    PathAppendFolder(result, subfolder);
  }
  if (file) {
    result.AppendText(file);
  }
  return result.GetBuffer();
}

}  // namespace btd
