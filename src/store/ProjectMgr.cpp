#include "store/ProjectMgr.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/ConvertUtf.h"
#include "base/FileFind.h"
#include "base/FileInfo.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PathParts.h"
#include "base/ProgramResources.h"
#include "base/PtrList.h"
#include "base/ShellFileOps.h"
#include "platform/FileLock.h"
#include "platform/FolderWrite.h"
#include "platform/Prompter.h"
#include "platform/TreeRemoval.h"
#include "platform/UiText.h"
#include "platform/VolumeSpace.h"
#include "store/IconMgr.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectDescriptor.h"
#include "store/ProjectListener.h"
#include "store/ProjectPaths.h"
#include "store/ValD.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnType_C.h"

namespace btd {

ProjectTraceFn ProjectTraceHook = nullptr;

namespace {

constexpr uint8_t kPoiTypedType = 9;
constexpr uint8_t kLineTypedType = 11;
constexpr int kMaxWorkingCopyNumber = 1001;
// How long a start waits for another instance to finish making its project: 10 s, 5 ms apart.
constexpr int kCreateLockTries = 2000;
// "Cannot create the project %1 in %2: %3"
constexpr unsigned kCannotCreateText = 4550;
// Below this much free space a failed creation is put down to a full volume: an empty store alone
// takes more.
constexpr uint64_t kLowSpaceBytes = 256 * 1024;

// The reason a step in folder failed: what the store's file refused, else the error the step left,
// else what the folder says when a file is made in it, else a full volume; 0 when none can be named.
int ReasonOf(int error, const WideString& folder) {
  // What the store was refused is the cause; errno may tell of its clean-up after that.
  if (const int store = krnSQLiteDB_C::LastThreadFailureErrno()) {
    return store;
  }
  if (error != 0 && error != EEXIST) {
    return error;
  }
  const std::string native = NativePath(folder.str());
  if (const int probe = FolderWriteError(native)) {
    return probe;
  }
  VolumeSpace space;
  if (QueryVolumeSpace(native, &space) && space.freeAvailable < kLowSpaceBytes) {
    return ENOSPC;
  }
  return 0;
}

bool SameText(const char16_t* a, const char16_t* b) {
  return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

bool HasSubFolder(const char16_t* folder, const WideString& name) {
  FileNameList list;
  ListSubFolders(folder, list);
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.Entry(i).name == name) {
      return true;
    }
  }
  return false;
}

// One folder tree; a path with wildcards would name several and is refused.
bool DeleteFolderTree(const WideString& path) {
  if (path.IsEmpty() || HasWildcards(path.str())) {
    return false;
  }
  return DeleteTree(path.GetBuffer(), true);
}

// A working copy goes with the lock that keeps other instances off it: the lock file last, closed.
// Only while that lock is held in the folder it names; first, when given, goes before the rest.
bool RemoveWorkingCopy(const WideString& path, FileLock& lock, const char* first = nullptr) {
  if (path.IsEmpty() || HasWildcards(path.str())) {
    lock.Unlock();
    return false;
  }
  return lock.UnlockAndRemoveFolder(NativePath(path.str()), first);
}

// Everything the manager makes lies below the data root, which must be an absolute folder.
bool IsUsableRoot(const WideString& root) { return root.GetLength() > 1 && root.GetAt(0) == u'/'; }

WideString LockPath(const WideString& folder) { return JoinPath(folder, kWorkingCopyLockName, false); }

// The lock file of the copy name of the working area, as a path below the area.
std::string LockBelowArea(const WideString& name) {
  return NativePath(JoinPath(name, kWorkingCopyLockName, false).str());
}

// Every type definition of the open project, in table order.
int ListTypeDefinitions(krnProject_C* project, PtrList& list) {
  krnLib_C* lib = project && project->GetState() == krnProject_C::kOpen ? project->GetLibrary() : nullptr;
  return lib ? lib->ListAll(kObjTypeD, list) : 0;
}

// A root type made by the program (system mark), after the other root types.
krnType_C* NewSystemType(krnProject_C* project, const char16_t* name, const char16_t* icon, uint8_t typedType) {
  if (!project || project->GetState() != krnProject_C::kOpen) {
    return nullptr;
  }
  return CreateTypeDefinition(project, name, icon, nullptr, nullptr, typedType, true);
}

krnType_C* FindOrMakePlaceMarkType(krnProject_C* project) {
  PtrList types;
  ListTypeDefinitions(project, types);
  for (krnType_C* t : types.As<krnType_C>()) {
    if (t->GetTypedObjectType() == kPoiTypedType && SameText(t->GetName(), u"Place Mark")) {
      return t;
    }
  }
  return NewSystemType(project, u"Place Mark", u"Place Mark", kPoiTypedType);
}

krnType_C* FindOrMakeRouteType(krnProject_C* project) {
  PtrList types;
  ListTypeDefinitions(project, types);
  for (krnType_C* t : types.As<krnType_C>()) {
    if (t->GetTypedObjectType() == kLineTypedType) {
      return t;
    }
  }
  return NewSystemType(project, u"Route", u"DefaultRouteIcon", kLineTypedType);
}

}  // namespace

bool IsSuffixedName(const WideString& name, const WideString& base) {
  const std::u16string_view n(name.GetBuffer());
  const std::u16string_view b(base.GetBuffer());
  if (b.empty() || n.size() < b.size() + 2 || n.substr(0, b.size()) != b || n[b.size()] != u'_') {
    return false;
  }
  for (char16_t c : n.substr(b.size() + 1)) {
    if (c < u'0' || c > u'9') {
      return false;
    }
  }
  return true;
}

bool IsWorkingCopyLocked(const char16_t* folder) {
  return FileLock::IsHeldElsewhere(NativePath(LockPath(WideString(folder ? folder : u"")).str()));
}

ProjectMgr::ProjectMgr() { imageGrid.foldersOnly = true; }

ProjectMgr::~ProjectMgr() {
  CloseProject(false);
  descriptor.reset();
  UnlockWorkingCopy();
}

void ProjectMgr::Trace(const char16_t* text) const {
  if (ProjectTraceHook) {
    ProjectTraceHook(text);
  }
}

bool ProjectMgr::LockWorkingCopy(const WideString& name) {
  // Another instance's clean-up may be probing the new copy for a moment: 20 tries, 5 ms apart.
  return lock_.LockBelow(NativePath(activeProjectFolder.str()), LockBelowArea(name), 20);
}

void ProjectMgr::UnlockWorkingCopy() { lock_.Unlock(); }

void ProjectMgr::OpenWorkspace(const char16_t* programFolderPath) {
  programFolder = WideString(programFolderPath ? programFolderPath : u"");
  templateFolder = JoinPath(programFolder, u"Template", false);
  // The pool is where the program keeps its resources; beside the program when it has none.
  const std::u16string pool = FindProgramResource(programFolder.str(), u"icon", ResourceKind::kFolder);
  if (pool.empty()) {
    GetSystemPoolIconMgr()->folder = JoinPath(programFolder, u"icon", true);
  } else {
    SetTrailingBackslash(GetSystemPoolIconMgr()->folder, pool.c_str(), true);
  }
  if (!IsUsableRoot(dataRoot)) {
    activeProjectFolder.Empty();
    return;
  }
  activeProjectFolder = JoinPath(dataRoot, u"ActiveProject", false);
  if (!PathIsDirectory(activeProjectFolder.GetBuffer())) {
    EnsureDirectory(activeProjectFolder.GetBuffer());
  }
  // Working copies left by earlier runs; a copy another instance holds open stays. Only a real folder
  // on the area's own mount is a copy: a link, whatever it names, a file and a mount point stay as
  // they are, and nothing is made in them; so does an area reached through a link, whose folders the
  // program did not make.
  if (!IsRealFolder(NativePath(activeProjectFolder.str()))) {
    return;
  }
  CFileInfoArray scan;
  scan.AddDir(JoinPath(activeProjectFolder, u"", true), WideString(u"*"), false, kSortPathAscending, true);
  for (const CFileInfo& entry : scan) {
    if (!entry.IsDirectory()) {
      continue;
    }
    const WideString& sub = entry.GetFullPath();
    if (!IsAncestorPath(activeProjectFolder.GetBuffer(), sub.GetBuffer()) || !IsRealFolder(NativePath(sub.str()))) {
      continue;
    }
    // The copy's lock is held while it is deleted, so that an instance claiming that folder just now
    // either sees it held and takes another name, or finds it gone. A copy that cannot be locked, for
    // whatever reason (held, removed or replaced meanwhile), stays.
    FileLock claim;
    if (!claim.LockBelow(NativePath(activeProjectFolder.str()), LockBelowArea(entry.GetFilePath()))) {
      continue;
    }
    // The store first: a copy whose store cannot be deleted stays whole.
    RemoveWorkingCopy(sub, claim, "hvuser.poi");
  }
}

ProjectDescriptor* ProjectMgr::NewProject(WideString& name, int& errorCode) {
  // One attempt: a working copy taken by another instance already gives the next name, and what
  // failed otherwise (a full or read-only volume) fails again, leaving one more copy each time.
  ProjectDescriptor* result = CreateProject(name, errorCode);
  Trace(FormatWide(u"iCreateNewProject projectname = %s,result code:%d\n", name.GetBuffer(), errorCode).c_str());
  if (!result) {
    const std::u16string text = LoadUiText(kCannotCreateText);
    if (failure_.error != 0 && !text.empty()) {
      ShowMessageBox(FillArgument(FillArgument(FillArgument(text, name.str()), failure_.folder.str(), u"%2"),
                                  Utf8ToUtf16(SystemErrorText(failure_.error)), u"%3"),
                     MB_OK | MB_ICONERROR);
    } else {
      // "Can not create new project %1 (Error code:%2)"
      ShowMessageBox(
          FillArgument(FillArgument(LoadUiText(4431), name.GetBuffer()), FormatWide(u"%d", errorCode), u"%2"), MB_OK);
    }
  }
  return result;
}

ProjectDescriptor* ProjectMgr::CreateProject(WideString& name, int& errorCode) {
  errorCode = kProjectMgrOk;
  failure_ = Failure();
  krnSQLiteDB_C::ClearThreadFailureErrno();
  Trace(u"IsProjectExist\n");
  // Instances started together replace and make the stored project one after the other: the working
  // area itself is their lock.
  FileLock creating;
  if (!activeProjectFolder.IsEmpty()) {
    creating.LockFolder(NativePath(activeProjectFolder.str()), kCreateLockTries);
  }
  const WideString base = name;
  if (ProjectExists(name)) {
    DeleteProject(name);
    int n = 0;
    while (ProjectExists(name)) {
      DeleteProject(name);
      if (ProjectExists(name)) {
        ++n;
        name = WideString(FormatWide(u"%s_%d", base.GetBuffer(), n));
      }
    }
  }
  DeleteSuffixedProjects(base, name);
  Trace(u"CloseActiveProject\n");
  CloseProject(true);
  if (!IsUsableRoot(dataRoot) || activeProjectFolder.IsEmpty()) {
    errorCode = kProjectFolderFailed;
    return nullptr;
  }
  errno = 0;
  if (!CreateProjectFolder(dataRoot.GetBuffer(), name.GetBuffer())) {
    errorCode = kProjectFolderFailed;
    NoteFailure(errno, dataRoot);
    return nullptr;
  }
  if (!descriptor) {
    descriptor = std::make_unique<ProjectDescriptor>();
  }
  Trace(u"NewProj\n");
  errno = 0;
  const WideString stored = JoinPath(dataRoot, name.GetBuffer(), true);
  project = descriptor->Create(stored.GetBuffer(), 0);
  if (!project) {
    errorCode = kProjectCreateFailed;
    NoteFailure(errno, stored);
    return nullptr;
  }
  Trace(u"SaveProj\n");
  errno = 0;
  const bool saved = descriptor->Commit();
  const int saveError = errno;
  Trace(u"CloseProj\n");
  descriptor->Reset();
  descriptor.reset();
  project = nullptr;
  if (!saved) {
    // A store the volume did not take whole would only fail to open, or open damaged.
    errorCode = kProjectCreateFailed;
    NoteFailure(saveError, stored);
    return nullptr;
  }

  Trace(u"OpenProject\n");
  // Once: a working-copy name another instance holds already gives the next one.
  OpenProject(name, errorCode);
  if (!project) {
    return nullptr;
  }
  // The default types every project needs: one POI type and one line type.
  PtrList types;
  ListTypeDefinitions(project, types);
  bool havePoiType = false;
  bool haveLineType = false;
  for (krnType_C* t : types.As<krnType_C>()) {
    havePoiType = havePoiType || t->GetTypedObjectType() == kPoiTypedType;
    haveLineType = haveLineType || t->GetTypedObjectType() == kLineTypedType;
  }
  Trace(u"krnType_C::Create POI Type\n");
  if (!havePoiType) {
    NewSystemType(project, u"Place Mark", u"Place Mark", kPoiTypedType);
  }
  Trace(u"krnType_C::Create Line Type\n");
  if (!haveLineType) {
    NewSystemType(project, u"Route", u"DefaultRouteIcon", kLineTypedType);
  }
  Trace(u"return\n");
  return descriptor.get();
}

void ProjectMgr::NoteFailure(int error, const WideString& folder) {
  failure_.error = ReasonOf(error, folder);
  failure_.folder = folder;
  PathSetTrailingSlash(failure_.folder, 1);
}

void ProjectMgr::DeleteSuffixedProjects(const WideString& base, const WideString& keep) {
  if (!IsUsableRoot(dataRoot)) {
    return;
  }
  FileNameList list;
  ListSubFolders(dataRoot.GetBuffer(), list);
  for (int i = 0; i < list.GetCount(); ++i) {
    const WideString sub = list.Entry(i).name;
    if (sub == keep || !IsSuffixedName(sub, base)) {
      continue;
    }
    // Only a folder that holds a stored project's files is one the manager made: a user's own
    // "NewPrj_2023" stays.
    const WideString folder = JoinPath(dataRoot, sub.GetBuffer(), false);
    if (PathIsFile(JoinPath(folder, u"hvuser.zmv", false).GetBuffer()) ||
        PathIsFile(JoinPath(folder, u"hvuser.poi", false).GetBuffer())) {
      DeleteProject(sub);  // one that cannot be deleted stays, as the base name's folder does
    }
  }
}

bool ProjectMgr::ClaimWorkingCopy(const WideString& name, WideString* working) {
  for (int i = 1; i <= kMaxWorkingCopyNumber; ++i) {
    const WideString candidate = i == 1 ? name : WideString(FormatWide(u"%s%d", name.GetBuffer(), i));
    if (HasSubFolder(activeProjectFolder.GetBuffer(), candidate)) {
      continue;
    }
    const WideString path = JoinPath(activeProjectFolder, candidate.GetBuffer(), false);
    // Making the folder is the claim: of two instances only one can; the other takes the next name.
    if (!CreateFolder(path.GetBuffer())) {
      const int error = errno;
      if (error == EEXIST) {
        continue;  // made just now by another instance, or a file of that name
      }
      NoteFailure(error, activeProjectFolder);
      return false;
    }
    if (!LockWorkingCopy(candidate)) {
      const int error = lock_.LastError();
      if (error == EWOULDBLOCK || error == ENOENT || error == ELOOP || error == ENOTDIR || error == EXDEV) {
        // Another instance's clean-up took the new folder, or it was replaced (by a link, a mount)
        // before it was locked.
        continue;
      }
      RemoveFolder(path.GetBuffer());
      NoteFailure(error, activeProjectFolder);
      return false;
    }
    *working = path;
    return true;
  }
  return false;  // every name is taken
}

ProjectDescriptor* ProjectMgr::OpenProject(const WideString& name, int& errorCode) {
  errorCode = kProjectMgrOk;
  failure_ = Failure();
  krnSQLiteDB_C::ClearThreadFailureErrno();
  CloseProject(true);
  UpgradeImageFolder(name);
  storedFolder = JoinPath(dataRoot, name.GetBuffer(), false);

  WideString working;
  if (activeProjectFolder.IsEmpty() || !ClaimWorkingCopy(name, &working)) {
    errorCode = kProjectOpenFailed;
    return nullptr;
  }
  int error = 0;
  for (const char16_t* sub : {u"imagegrid", u"icon", u"attachfile"}) {
    if (!CreateFolder(JoinPath(working, sub, false).GetBuffer()) && error == 0) {
      error = errno;
    }
  }
  CopyProjectFiles(storedFolder.GetBuffer(), working.GetBuffer());

  if (!descriptor) {
    descriptor = std::make_unique<ProjectDescriptor>();
  }
  PathSetTrailingSlash(working, 0);
  project = descriptor->Open(working.GetBuffer());
  if (!project) {
    error = error != 0 ? error : errno;
    // The copy is this instance's and of no use: it goes, so that failed starts leave none behind.
    WideString bare = working;
    PathSetTrailingSlash(bare, 1);
    RemoveWorkingCopy(bare, lock_);
    NoteFailure(error, activeProjectFolder);
    errorCode = kProjectOpenFailed;
    return nullptr;
  }
  projectName = name;
  SetupProjectFolders(working);
  ListFiles(storedAttachFolder.GetBuffer(), attachFiles);
  for (int i = 0; i < attachFiles.GetCount(); ++i) {
    attachFiles.Entry(i).state = 0;
  }
  return descriptor.get();
}

void ProjectMgr::SetupProjectFolders(const WideString& working) {
  workingFolder = working;
  imageGrid.storedFolder = JoinPath(storedFolder, u"imagegrid", true);
  EnsureDirectory(imageGrid.storedFolder.GetBuffer());
  imageGrid.workingFolder = JoinPath(working, u"imagegrid", false);
  EnsureDirectory(imageGrid.workingFolder.GetBuffer());
  imageGrid.Refresh();
  storedAttachFolder = JoinPath(storedFolder, u"attachfile", true);
  workingAttachFolder = JoinPath(working, u"attachfile", true);
  GetProjectIconMgr()->SetFolders(working.GetBuffer(), storedFolder.GetBuffer());
  EnsureDirectory(storedAttachFolder.GetBuffer());
  EnsureDirectory(workingAttachFolder.GetBuffer());
}

void ProjectMgr::UpgradeImageFolder(const WideString& name) {
  const WideString folder = JoinPath(dataRoot, name.GetBuffer(), true);
  const WideString grid = JoinPath(folder, u"imagegrid", false);
  if (PathIsDirectory(grid.GetBuffer())) {
    return;
  }
  BuildImageGrid(folder.GetBuffer());
  DeleteFolderTree(JoinPath(folder, u"image", false));
}

int ProjectMgr::CloseProject(bool notify) {
  if (!descriptor) {
    return kProjectMgrOk;
  }
  if (notify) {
    NotifyProjectListeners(0, PEV_PROJECT_CLOSED, nullptr);
  }
  projectName.Empty();
  descriptor->Reset();
  descriptor.reset();
  project = nullptr;

  int result = kProjectMgrOk;
  if (!workingFolder.IsEmpty()) {
    WideString bare = workingFolder;
    PathSetTrailingSlash(bare, 1);
    // Only a copy inside the working area is ever deleted.
    const bool inside = IsAncestorPath(activeProjectFolder.GetBuffer(), bare.GetBuffer());
    if (!inside || !RemoveWorkingCopy(bare, lock_)) {
      result = kProjectCloseFailed;
    }
  }
  UnlockWorkingCopy();
  workingFolder.Empty();
  return result;
}

int ProjectMgr::DeleteProject(const WideString& name) {
  if (descriptor && projectName == name) {
    CloseProject(true);
  }
  if (!ProjectExists(name)) {
    return kProjectNotFound;
  }
  return DeleteFolderTree(JoinPath(dataRoot, name.GetBuffer(), false)) ? kProjectMgrOk : kProjectDeleteFailed;
}

bool ProjectMgr::ProjectExists(const WideString& name) const { return HasSubFolder(dataRoot.GetBuffer(), name); }

WideString ProjectMgr::FindBinLog() const {
  WideString last;
  if (workingFolder.IsEmpty()) {
    return last;
  }
  CFileInfoArray scan;
  scan.AddDir(workingFolder, WideString(u"*.bin"), false, kSortPathAscending, true);
  for (const CFileInfo& entry : scan) {
    if (!entry.IsDirectory()) {
      last = entry.GetFullPath();
    }
  }
  return last;
}

ValD* ProjectMgr::GetValueDef(krnType_C* typeDef, const char16_t* name, uint8_t kind, bool flag) {
  if (!project || project->GetState() != krnProject_C::kOpen || !typeDef) {
    return nullptr;
  }
  PtrList defs;
  typeDef->ListValueDefs(defs, false);
  for (ValD* d : defs.As<ValD>()) {
    if (d->GetObjType() == kind && SameText(d->GetName(), name)) {
      return d;
    }
  }
  return NewValueDefinition(project, name, typeDef, kind, nullptr, flag);
}

ProjectMgr* GetProjectMgr() {
  static ProjectMgr manager;
  return &manager;
}

namespace {

// The imports ask for these types once per point; the answer changes only with the type
// definitions, so it is kept until any of them is written or another store is opened.
struct TypeLookup {
  krnLib_C* lib = nullptr;
  uint64_t openSerial = 0;
  uint32_t typeWrites = 0;
  krnType_C* type = nullptr;
};

krnType_C* CachedTypeLookup(TypeLookup& cache, krnType_C* (*find)(krnProject_C*)) {
  krnProject_C* project = GetProjectMgr()->project;
  krnLib_C* lib = project && project->GetState() == krnProject_C::kOpen ? project->GetLibrary() : nullptr;
  if (!lib) {
    cache = TypeLookup();
    return find(project);
  }
  if (cache.type && cache.lib == lib && cache.openSerial == lib->GetOpenSerial() &&
      cache.typeWrites == lib->GetWriteCount(kObjTypeD) && !cache.type->IsDeleted()) {
    return cache.type;
  }
  krnType_C* type = find(project);
  cache = TypeLookup{lib, lib->GetOpenSerial(), lib->GetWriteCount(kObjTypeD), type};
  return type;
}

}  // namespace

krnType_C* GetPlaceMarkType() {
  static TypeLookup cache;
  return CachedTypeLookup(cache, FindOrMakePlaceMarkType);
}

krnType_C* GetRouteType() {
  static TypeLookup cache;
  return CachedTypeLookup(cache, FindOrMakeRouteType);
}

}  // namespace btd
