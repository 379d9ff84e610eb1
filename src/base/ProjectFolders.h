#pragma once
// The layout root/doc/, root/doc/<name>.db and root/doc/pic/ of a project folder.
#include "base/WideString.h"

namespace btd {

class ProjectFolders {
 public:
  ProjectFolders() = default;
  // Without withDocLevel the document folder is the root itself.
  static ProjectFolders ProjectFoldersAt(const char16_t* root, const char16_t* name, bool withDocLevel);
  ~ProjectFolders() = default;

  const char16_t* GetDbPath() const { return dbPath.GetBuffer(); }
  // picDir, then subfolder + '/' and file when given. The result is a per-thread string valid until
  // the next call.
  const char16_t* PicturePath(const char16_t* subfolder, const char16_t* file) const;

  WideString name;
  WideString docDir;
  WideString dbPath;
  WideString picDir;
};

}  // namespace btd
