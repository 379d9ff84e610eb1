#include "store/IconMgr.h"

#include "base/FileInfo.h"
#include "base/Format.h"
#include "base/ShellFileOps.h"
#include "store/ProjectPaths.h"

namespace btd {

namespace {

bool NameIs(const FileNameEntry& e, const char16_t* name) {
  return e.name.str() == std::u16string_view(name ? name : u"");
}

}  // namespace

int SystemPoolIconMgr::RemoveIcon(const char16_t* name) {
  WideString path;
  FindFileInFolder(path, folder.GetBuffer(), name);
  return (!path.IsEmpty() && DeleteFiles(path.GetBuffer(), true)) ? 0 : 5;
}

int SystemPoolIconMgr::ListIcons(FileNameList& out) { return ListFiles(folder.GetBuffer(), out); }

void SystemPoolIconMgr::GetIconPath(WideString& out, const char16_t* name) {
  FindFileInFolder(out, folder.GetBuffer(), name);
}

ProjectIconMgr::ProjectIconMgr() : icons(std::make_unique<FileNameList>()) { sourceKind = 1; }

ProjectIconMgr::~ProjectIconMgr() { icons.reset(); }

void ProjectIconMgr::SetFolders(const char16_t* workingFolder, const char16_t* storedFolder) {
  JoinPath(folder, workingFolder, u"icon", true);
  projectFolder = WideString(storedFolder ? storedFolder : u"");
  JoinPath(projectIconFolder, storedFolder, u"icon", true);
  int n = ListFiles(projectIconFolder.GetBuffer(), *icons);
  for (int i = 0; i < n; ++i) {
    icons->Entry(i).state = kIconStored;
  }
  dirty = 0;
}

bool ProjectIconMgr::HasIcon(const char16_t* name) const {
  for (int i = 0; i < icons->GetCount(); ++i) {
    const FileNameEntry& e = icons->Entry(i);
    if (e.state != kIconRemoved && NameIs(e, name)) {
      return true;
    }
  }
  return false;
}

void ProjectIconMgr::ImportIcon(WideString& out, const char16_t* iconName) {
  const char16_t* base = iconName ? iconName : u"";
  WideString name(base);
  for (int n = 1; HasIcon(name.GetBuffer()); ++n) {
    name = WideString(FormatWide(u"%s%d", base, n));
  }
  WideString source;
  GetSystemPoolIconMgr()->GetIconPath(source, base);
  if (source.IsEmpty()) {
    out.Empty();
    return;
  }
  CFileInfo info;
  info.Create(source, 0);
  WideString extension = info.GetFileExt();
  WideString target;
  JoinPath(target, folder.GetBuffer(), FormatWide(u"%s%s", name.GetBuffer(), extension.GetBuffer()).c_str(), false);
  CopyFiles(source.GetBuffer(), target.GetBuffer(), true);
  int index = -1;
  for (int i = 0; i < icons->GetCount(); ++i) {
    if (NameIs(icons->Entry(i), name.GetBuffer())) {
      index = i;
      break;
    }
  }
  if (index >= 0) {
    icons->Set(index, name, extension);
  } else {
    icons->Add(name, extension);
    index = icons->GetCount() - 1;
  }
  icons->Entry(index).state = kIconNew;
  dirty = 1;
  out = name;
}

int ProjectIconMgr::RemoveIcon(const char16_t* name) {
  for (int i = 0; i < icons->GetCount(); ++i) {
    if (NameIs(icons->Entry(i), name)) {
      icons->Entry(i).state = kIconRemoved;
    }
  }
  dirty = 1;
  return 0;
}

int ProjectIconMgr::ListIcons(FileNameList& out) {
  int n = 0;
  for (int i = 0; i < icons->GetCount(); ++i) {
    n += icons->Entry(i).state != kIconRemoved ? 1 : 0;
  }
  out.Reset(n);
  for (int i = 0; i < icons->GetCount(); ++i) {
    const FileNameEntry& e = icons->Entry(i);
    if (e.state != kIconRemoved) {
      out.Add(e.name, e.extension);
    }
  }
  return n;
}

void ProjectIconMgr::GetIconPath(WideString& out, const char16_t* name) {
  out.Empty();
  for (int i = 0; i < icons->GetCount(); ++i) {
    const FileNameEntry& e = icons->Entry(i);
    if (e.state == kIconRemoved || !NameIs(e, name)) {
      continue;
    }
    FindFileInFolder(out, e.state == kIconStored ? projectIconFolder.GetBuffer() : folder.GetBuffer(), name);
    return;
  }
}

SystemPoolIconMgr* GetSystemPoolIconMgr() {
  static SystemPoolIconMgr pool;
  pool.sourceKind = 0;
  return &pool;
}

ProjectIconMgr* GetProjectIconMgr() {
  static ProjectIconMgr project;
  project.sourceKind = 1;
  return &project;
}

}  // namespace btd
