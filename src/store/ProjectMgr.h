#pragma once
// The process-wide owner of the workspace and of the one active project. A project is stored in
// {data root}{name}/ and opened from a working copy {data root}ActiveProject/{name}{n}/, which is
// deleted again when the project closes: the project data lives for one run of the program.
//
// Each open working copy holds an flock()ed lock file, so that the clean-up of the working area at
// start leaves the copy of a second running instance alone.
#include <cstdint>
#include <memory>

#include "base/WideString.h"
#include "platform/FileLock.h"
#include "store/FileNameList.h"
#include "store/ImageGrid.h"

namespace btd {

class ProjectDescriptor;
class ValD;
class krnProject_C;
class krnType_C;

enum ProjectMgrCode : int {
  kProjectMgrOk = 0,
  kProjectFolderFailed = 2,  // creating the stored folder and its sub-folders
  kProjectCreateFailed = 3,  // creating the descriptor and the store
  kProjectCloseFailed = 5,   // deleting the working folder
  kProjectDeleteFailed = 7,  // deleting the stored folder
  kProjectOpenFailed = 15,   // no free working-copy name, or the descriptor did not open
  kProjectNotFound = 17      // no stored project of that name
};

// The lock file inside every open working copy.
inline constexpr char16_t kWorkingCopyLockName[] = u"hvuser.lock";

// Optional receiver of the trace texts of NewProject and CreateProject; nothing sets it but tests.
using ProjectTraceFn = void (*)(const char16_t* text);
extern ProjectTraceFn ProjectTraceHook;

class ProjectMgr {
 public:
  ProjectMgr();
  // Closes the project without notifying.
  ~ProjectMgr();
  ProjectMgr(const ProjectMgr&) = delete;
  ProjectMgr& operator=(const ProjectMgr&) = delete;

  WideString GetProgramFolder() const { return programFolder; }

  // Sets up the program's folders and empties the working area of copies nobody holds.
  void OpenWorkspace(const char16_t* programFolderPath);
  // CreateProject, once; tells the user when it failed, with the system's reason when one is known.
  ProjectDescriptor* NewProject(WideString& name, int& errorCode);
  // Makes the stored project (replacing an old one of that name; a name that cannot be freed gets
  // a suffix "_1", "_2", ...; such suffixed folders of earlier runs are deleted), opens it and makes
  // sure of the default types.
  ProjectDescriptor* CreateProject(WideString& name, int& errorCode);
  // Opens a working copy of the stored project: the first free name ("{name}", "{name}2", ...) whose
  // folder this instance makes and locks; a copy that does not open is removed again.
  ProjectDescriptor* OpenProject(const WideString& name, int& errorCode);
  // The system's error number of the last failed create or open (0 when none is known) and the
  // folder where it failed.
  int GetFailureError() const { return failure_.error; }
  const WideString& GetFailureFolder() const { return failure_.folder; }
  // 0, or 5 when the working copy could not be deleted.
  int CloseProject(bool notify);
  // 0, 7 or 17.
  int DeleteProject(const WideString& name);
  bool ProjectExists(const WideString& name) const;
  // working ends with '/'.
  void SetupProjectFolders(const WideString& working);
  void UpgradeImageFolder(const WideString& name);
  // The full path of the last "*.bin" file of the working folder; empty when there is none.
  WideString FindBinLog() const;
  // The type's own value definition of that name and kind, made at the end of its chain when
  // missing; NULL when no project is open.
  ValD* GetValueDef(krnType_C* typeDef, const char16_t* name, uint8_t kind, bool flag);

  std::unique_ptr<ProjectDescriptor> descriptor;
  krnProject_C* project = nullptr;
  WideString projectName;
  WideString workingFolder;  // with a trailing '/'
  WideString dataRoot;       // with a trailing '/'; set by the application
  WideString programFolder;
  WideString templateFolder;
  ImageGridList imageGrid;
  WideString workingAttachFolder;
  FileNameList attachFiles;
  WideString activeProjectFolder;  // without a trailing '/'
  WideString storedAttachFolder;
  WideString storedFolder;  // without a trailing '/'

 private:
  void Trace(const char16_t* text) const;
  // Holds the lock file of the working copy name; false when it cannot be made or another holder has it.
  bool LockWorkingCopy(const WideString& name);
  void UnlockWorkingCopy();
  // Makes and locks a working copy folder of its own; false (with the failure noted) when none can be.
  bool ClaimWorkingCopy(const WideString& name, WideString* working);
  void NoteFailure(int error, const WideString& folder);
  // Stored folders "{base}_{n}" but keep.
  void DeleteSuffixedProjects(const WideString& base, const WideString& keep);

  struct Failure {
    int error = 0;
    WideString folder;  // without a trailing '/'
  };
  FileLock lock_;  // on the working copy's lock file
  Failure failure_;
};

ProjectMgr* GetProjectMgr();

// The project's "Place Mark" POI type and its first line type, each made when missing; NULL when
// no project is open.
krnType_C* GetPlaceMarkType();
krnType_C* GetRouteType();

// True when another open file description holds the working copy's lock.
bool IsWorkingCopyLocked(const char16_t* folder);

// The stored project every start makes.
inline constexpr char16_t kStartProjectName[] = u"NewPrj";
// "{base}_{digits}": a name CreateProject gives when the stored folder of base could not be deleted.
bool IsSuffixedName(const WideString& name, const WideString& base);

}  // namespace btd
