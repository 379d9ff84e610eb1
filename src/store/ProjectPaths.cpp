#include "store/ProjectPaths.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/NativePath.h"
#include "base/PathParts.h"
#include "base/ShellFileOps.h"
#include "platform/TempFolder.h"
#include "store/FileNameList.h"

namespace btd {

void JoinPath(WideString& out, const char16_t* folder, const char16_t* name, bool trailingSlash) {
  out = WideString(folder ? folder : u"");
  PathSetTrailingSlash(out, 0);
  PathAppendFolder(out, name);
  PathSetTrailingSlash(out, trailingSlash ? 0 : 1);
}

WideString JoinPath(const WideString& folder, const char16_t* name, bool trailingSlash) {
  WideString out;
  JoinPath(out, folder.GetBuffer(), name, trailingSlash);
  return out;
}

void SetTrailingBackslash(WideString& out, const char16_t* path, bool flag) {
  out = WideString(path ? path : u"");
  PathSetTrailingSlash(out, flag ? 0 : 1);
}

void EnsureDirectory(const char16_t* path) {
  WideString bare;
  SetTrailingBackslash(bare, path, false);
  if (bare.IsEmpty() || PathIsDirectory(bare.GetBuffer())) {
    return;
  }
  CreateFolder(path);
  CreateFolder(bare.GetBuffer());
}

void WStringAssign(WideString& out, const char16_t* text) { out.AssignText(text); }

WideString MakeTempFolder() {
  const std::string made = btd::MakeTempFolder("HTM", TempFolderBase::kTemp);
  return made.empty() ? WideString() : WideString(WidePath(made));
}

bool CreateProjectFolder(const char16_t* root, const char16_t* name) {
  WideString path;
  JoinPath(path, root, name, false);
  if (path.IsEmpty()) {
    return false;
  }
  return CreateProjectFolderTree(path.GetBuffer());
}

bool CreateProjectFolderTree(const char16_t* path) {
  if (!path || !*path || !CreateFolder(path)) {
    return false;
  }
  for (const char16_t* sub : {u"imagegrid", u"icon", u"attachfile"}) {
    WideString p;
    JoinPath(p, path, sub, false);
    if (!CreateFolder(p.GetBuffer())) {
      return false;
    }
  }
  return true;
}

void CopyProjectFiles(const char16_t* storedFolder, const char16_t* workingFolder) {
  std::vector<WideString> names = {WideString(u"hvuser.zmv"), WideString(u"hvuser.poi")};
  ListBinFiles(storedFolder, &names);
  for (const WideString& name : names) {
    WideString from, to;
    JoinPath(from, storedFolder, name.GetBuffer(), false);
    JoinPath(to, workingFolder, name.GetBuffer(), false);
    CopyFiles(from.GetBuffer(), to.GetBuffer(), true);
  }
}

}  // namespace btd
