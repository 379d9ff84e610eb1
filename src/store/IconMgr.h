#pragma once
// Icon managers: an icon name ("Place Mark", "DefaultRouteIcon") to an image file, in the system pool
// beside the program or in the open project's icon set, which is filled from the pool on demand.
#include <memory>

#include "base/WideString.h"
#include "store/FileNameList.h"

namespace btd {

class IconMgr {
 public:
  virtual int RemoveIcon(const char16_t* name) = 0;  // 0 done, 5 failed
  virtual int ListIcons(FileNameList& out) = 0;
  // The icon's file path, empty when there is no such icon.
  virtual void GetIconPath(WideString& out, const char16_t* name) = 0;
  WideString GetFolder() const { return folder; }

  WideString folder;   // with a trailing '/'
  int sourceKind = 0;  // 0 system pool, 1 project

 protected:
  IconMgr() = default;
  ~IconMgr() = default;  // each singleton is destroyed as its own class
};

// {program folder}/icon/, set when the workspace opens.
class SystemPoolIconMgr : public IconMgr {
 public:
  int RemoveIcon(const char16_t* name) override;
  int ListIcons(FileNameList& out) override;
  void GetIconPath(WideString& out, const char16_t* name) override;
};

enum IconState { kIconStored = 0, kIconNew = 1, kIconRemoved = 2 };

class ProjectIconMgr : public IconMgr {
 public:
  ProjectIconMgr();
  ~ProjectIconMgr();

  // New icons go to {working}icon/; the stored ones are in {stored}/icon/.
  void SetFolders(const char16_t* workingFolder, const char16_t* storedFolder);
  bool HasIcon(const char16_t* name) const;
  // Copies the pool's icon of that name under a name unique in the project ("Pin", "Pin1", ...);
  // out is that name, empty when the pool has no such icon.
  void ImportIcon(WideString& out, const char16_t* iconName);

  // Removing only marks the entry; no file is deleted.
  int RemoveIcon(const char16_t* name) override;
  int ListIcons(FileNameList& out) override;
  void GetIconPath(WideString& out, const char16_t* name) override;

  WideString projectFolder;
  WideString projectIconFolder;
  int dirty = 0;
  std::unique_ptr<FileNameList> icons;
};

SystemPoolIconMgr* GetSystemPoolIconMgr();
ProjectIconMgr* GetProjectIconMgr();

}  // namespace btd
