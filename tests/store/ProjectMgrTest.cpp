/*
 * Runs ProjectMgr through whole project lives on real folders: a stored project under "Documents"
 * and a locked working copy of it under "Documents/ActiveProject". Most tests start a manager,
 * make or open a project, then compare paths, result codes and folder contents before and after
 * closing. Other instances are played by a lock holder, by several managers in one process or by
 * forked children. The file also replaces the C calls that remove files, so that one test can act
 * as a volume that keeps open files; outside that test they pass straight through.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "fakes/LockHolder.h"
#include "fakes/ScopedHook.h"
#include "fakes/ScratchFolder.h"
#include "fakes/SqliteCli.h"
#include "platform/Prompter.h"
#include "platform/RasterImage.h"
#include "platform/UiText.h"
#include "store/IconMgr.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectDescriptor.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "store/ValD.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"
#include "store/krnType_C.h"

namespace {

// While set, a file this process holds open is not removed but renamed to ".fuse_hidden...", as a
// FUSE volume (exFAT or NTFS through FUSE) does; the folder that holds it is then not empty.
std::atomic<bool> g_keepOpenRemovedFiles{false};
// Counts the renamed files and so gives each its own name. The probe in the FUSE test reads it to
// prove that a removal was really diverted.
std::atomic<unsigned> g_hiddenFiles{0};

// Tells whether a regular file is open here by comparing its device and inode with those of each
// descriptor under /proc/self/fd. Identity is used rather than the path, so the file is found
// whatever path it was opened by. A symbolic link is not followed and counts as not open, as does
// a path that cannot be examined.
bool OpenInThisProcess(int folder, const char* path) {
  struct stat target {};
  if (fstatat(folder, path, &target, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(target.st_mode)) {
    return false;
  }
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) {
    return false;
  }
  bool open = false;
  for (dirent* e = readdir(fds); e != nullptr && !open; e = readdir(fds)) {
    const int fd = std::atoi(e->d_name);
    struct stat st {};
    // The entries "." and ".." must be passed over, since atoi turns them into 0, which is
    // standard input. The descriptor of the listing itself is passed over too.
    open = e->d_name[0] != '.' && fd != ::dirfd(fds) && fstat(fd, &st) == 0 && st.st_dev == target.st_dev &&
           st.st_ino == target.st_ino;
  }
  closedir(fds);
  return open;
}

// Renames within the same folder, so that folder stays non-empty: "a/x" becomes
// "a/.fuse_hidden0000002a00000001" for the first file. The result is that of renameat, so a caller
// sees 0 as it would from a real removal.
int HideInstead(int folder, const char* path) {
  const std::string p(path);
  const size_t slash = p.rfind('/');
  char name[48];
  std::snprintf(name, sizeof name, ".fuse_hidden%08x%08x", 0x2au, g_hiddenFiles.fetch_add(1) + 1);
  const std::string hidden = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + name;
  return renameat(folder, path, folder, hidden.c_str());
}

}  // namespace

// A definition in the program comes before the C library's in symbol lookup, so calls from the
// code under test arrive here. RTLD_NEXT then finds the real function, once, at the first call.
// Folder removal is never diverted: the real call has to fail by itself on a folder that still
// holds a hidden file.
extern "C" int unlinkat(int dirfd, const char* path, int flags) noexcept {
  using Real = int (*)(int, const char*, int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "unlinkat"));
  if (g_keepOpenRemovedFiles.load() && (flags & AT_REMOVEDIR) == 0 && OpenInThisProcess(dirfd, path)) {
    return HideInstead(dirfd, path);
  }
  return real(dirfd, path, flags);
}

namespace {

using RemoveByPath = int (*)(const char*);

// Shared by the two calls that take a bare path; AT_FDCWD makes a relative path count from the
// current folder, as the real calls do.
int RemoveOrHide(RemoveByPath real, const char* path) {
  if (g_keepOpenRemovedFiles.load() && OpenInThisProcess(AT_FDCWD, path)) {
    return HideInstead(AT_FDCWD, path);
  }
  return real(path);
}

}  // namespace

extern "C" int unlink(const char* path) noexcept {
  static const RemoveByPath real = reinterpret_cast<RemoveByPath>(dlsym(RTLD_NEXT, "unlink"));
  return RemoveOrHide(real, path);
}

// Wrapped separately because the C library's own remove need not go through the unlink defined
// above.
extern "C" int remove(const char* path) noexcept {
  static const RemoveByPath real = reinterpret_cast<RemoveByPath>(dlsym(RTLD_NEXT, "remove"));
  return RemoveOrHide(real, path);
}

namespace btd {
namespace {

namespace fs = std::filesystem;
using btd::testing::LockHolder;
using btd::testing::ScratchFolder;
using btd::testing::SqliteCli;

// The trace hook and the listener are plain functions, so what they record goes into globals.
// SetUp empties both lists, since they would otherwise carry over from the test before.
std::vector<std::u16string> g_trace;
void RecordTrace(const char16_t* text) { g_trace.emplace_back(text); }

struct Event {
  int sender;
  int code;
  void* payload;
};
std::vector<Event> g_events;
void RecordEvent(int sender, int code, void* payload, void*) { g_events.push_back({sender, code, payload}); }

// Answers every message box and remembers its text.
class RecordingPrompter : public Prompter {
 public:
  // Returning at once keeps a test from waiting for a user. A test that expects no message checks
  // that texts is still empty.
  int MessageBox(const MessageBoxRequest& request) override {
    texts.push_back(request.text);
    return IDOK;
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult*) override { return false; }
  std::vector<std::u16string> texts;
};

// Lists one level, sorted by name, with "/" after folders, so that a whole folder can be compared
// with a literal list. A folder that does not exist gives an empty list as well, because the error
// code is taken and not looked at.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().filename().string().find("-journal") != std::string::npos) {
      continue;  // the store's own while it is open
    }
    names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ProjectMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    root_.MakeDir("Documents");
    root_.MakeDir("program/icon");
    ResetProjectListenersForTesting();
    g_events.clear();
    g_trace.clear();
    oldPrompter_ = SetPrompter(&prompter_);
  }
  void TearDown() override {
    // The prompter is a member of the fixture and ends with it, so the old one has to be back
    // before that. The trace hook is cleared here because the tests that set it leave it set.
    SetPrompter(oldPrompter_);
    ProjectTraceHook = nullptr;
    ResetProjectListenersForTesting();
  }
  std::u16string DataRoot() const { return root_.Wide("Documents/"); }
  std::u16string ProgramFolder() const { return root_.Wide("program"); }
  fs::path Docs() const { return root_ / "Documents"; }
  fs::path Active() const { return Docs() / "ActiveProject"; }
  // The data root has to be set before the workspace is opened; without it there is no folder for
  // working copies. Calling this again on the same or another manager stands for the next program
  // start, with its sweep of the working area.
  void Start(ProjectMgr& mgr) {
    mgr.dataRoot = WideString(std::u16string_view(DataRoot()));
    mgr.OpenWorkspace(ProgramFolder().c_str());
  }
  // The manager may change the name it is given, and here that change stays in the local copy.
  // Tests that care about the final name call the manager directly. The code starts at -1, so a
  // success that leaves it unset would not pass for 0.
  ProjectDescriptor* New(ProjectMgr& mgr, const char16_t* name, int* code = nullptr) {
    WideString n(name);
    int c = -1;
    ProjectDescriptor* d = mgr.NewProject(n, c);
    if (code) {
      *code = c;
    }
    return d;
  }

  ScratchFolder root_;
  RecordingPrompter prompter_;
  Prompter* oldPrompter_ = nullptr;
};

TEST_F(ProjectMgrTest, StartUpMakesNewPrjAndClosingRemovesItsWorkingCopy) {
  ProjectMgr mgr;
  Start(mgr);
  EXPECT_EQ(Utf16ToUtf8(mgr.activeProjectFolder.str()), Active().string());
  EXPECT_EQ(Utf16ToUtf8(mgr.templateFolder.str()), (root_ / "program/Template").string());
  EXPECT_EQ(Utf16ToUtf8(GetSystemPoolIconMgr()->folder.str()), (root_ / "program/icon/").string());
  EXPECT_TRUE(fs::is_directory(Active()));

  ProjectTraceHook = RecordTrace;
  int code = -1;
  ProjectDescriptor* d = New(mgr, u"NewPrj", &code);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(mgr.descriptor.get(), d);
  ASSERT_NE(mgr.project, nullptr);
  EXPECT_EQ(mgr.project, d->GetProject());
  EXPECT_EQ(mgr.projectName, WideString(u"NewPrj"));
  // The order shows the two stages: the project is first made, saved and closed in its stored
  // place, and then opened, which gives the working copy. The two default types are added after
  // that opening.
  EXPECT_EQ(g_trace, (std::vector<std::u16string>{
                         u"IsProjectExist\n", u"CloseActiveProject\n", u"NewProj\n", u"SaveProj\n", u"CloseProj\n",
                         u"OpenProject\n", u"krnType_C::Create POI Type\n", u"krnType_C::Create Line Type\n",
                         u"return\n", u"iCreateNewProject projectname = NewPrj,result code:0\n"}));

  const fs::path working = Active() / "NewPrj";
  EXPECT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), working.string() + "/");
  // The open store keeps room beside it for a rollback ("hvuser.poi-reserve") only where a rollback
  // needs room: on a volume that copies a rewritten block (btrfs), not on one that writes in place.
  struct statfs volume {};
  // The cast makes the comparison independent of the field's signedness: the number has bit 31 set
  // and would be negative in a signed 32-bit field.
  ASSERT_EQ(statfs(working.c_str(), &volume), 0);
  const bool copiesOnWrite = static_cast<unsigned long>(volume.f_type) == 0x9123683EUL;
  std::vector<std::string> entries{"attachfile/", "hvuser.lock", "hvuser.poi", "hvuser.zmv", "icon/", "imagegrid/"};
  if (copiesOnWrite) {
    // Entries() sorts, so the extra name must go in its sorted place, after "hvuser.poi" at index
    // 2 and before "hvuser.zmv".
    entries.insert(entries.begin() + 3, "hvuser.poi-reserve");
  }
  EXPECT_EQ(Entries(working), entries);
  // The stored project has no lock file: the lock belongs to the working copy.
  EXPECT_EQ(Entries(Docs() / "NewPrj"),
            (std::vector<std::string>{"attachfile/", "hvuser.poi", "hvuser.zmv", "icon/", "imagegrid/"}));
  EXPECT_EQ(Utf16ToUtf8(mgr.storedFolder.str()), (Docs() / "NewPrj").string());
  EXPECT_EQ(Utf16ToUtf8(mgr.storedAttachFolder.str()), (Docs() / "NewPrj/attachfile/").string());
  EXPECT_EQ(Utf16ToUtf8(mgr.workingAttachFolder.str()), (working / "attachfile/").string());
  EXPECT_EQ(Utf16ToUtf8(mgr.imageGrid.storedFolder.str()), (Docs() / "NewPrj/imagegrid/").string());
  EXPECT_EQ(Utf16ToUtf8(mgr.imageGrid.workingFolder.str()), (working / "imagegrid").string());
  EXPECT_EQ(Utf16ToUtf8(GetProjectIconMgr()->folder.str()), (working / "icon/").string());
  EXPECT_TRUE(IsWorkingCopyLocked((working.u16string()).c_str()));

  SqliteCli cli;
  if (cli.Available()) {
    // The query runs in another process, so the new rows must be committed before it can see them.
    // fUserFlag holds the kind in its low seven bits and a flag in bit 7: 137 is 128 + 9 and comes
    // out as 9|1.
    ASSERT_TRUE(d->Commit());
    bool ok = false;
    EXPECT_EQ(cli.Query((working / "hvuser.poi").string(),
                        "SELECT fName, fIcon, fUserFlag & 127, fUserFlag >> 7, fParentID, fOrder FROM TypeD "
                        "WHERE fZero=0 ORDER BY fID;",
                        &ok),
              "Place Mark|Place Mark|9|1|0|1\nRoute|DefaultRouteIcon|11|1|0|2\n");
    EXPECT_TRUE(ok);
  }

  // Registered after the project was made, so the list holds just what closing sends. Sender 0 is
  // no listener's id, so nobody is skipped.
  RegisterProjectListener(RecordEvent, nullptr);
  EXPECT_EQ(mgr.CloseProject(true), 0);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].sender, 0);
  EXPECT_EQ(g_events[0].code, PEV_PROJECT_CLOSED);
  EXPECT_EQ(g_events[0].payload, nullptr);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj/hvuser.poi"));  // the stored project stays
  EXPECT_EQ(mgr.project, nullptr);
  EXPECT_EQ(mgr.descriptor, nullptr);
  EXPECT_TRUE(mgr.workingFolder.IsEmpty());
  EXPECT_TRUE(mgr.projectName.IsEmpty());
  // Nothing open: nothing to do and no event.
  EXPECT_EQ(mgr.CloseProject(true), 0);
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(ProjectMgrTest, TheWorkspaceKeepsCopiesAnotherProcessHolds) {
  // Left by a crashed run: deleted. Held by a running instance: kept. A loose file: kept.
  root_.WriteFile("Documents/ActiveProject/Old/hvuser.poi", "x");
  root_.WriteFile("Documents/ActiveProject/Old/imagegrid/a.jpg", "x");
  root_.WriteFile("Documents/ActiveProject/Stale/hvuser.lock", "");
  root_.WriteFile("Documents/ActiveProject/NewPrj/hvuser.poi", "held");
  root_.WriteFile("Documents/ActiveProject/notes.txt", "x");
  // What counts is that the lock is held, not that the file exists: "Stale" has a lock file too,
  // but nobody holds it, and it goes.
  LockHolder other(Active() / "NewPrj" / "hvuser.lock");
  ASSERT_TRUE(other.held());

  ProjectMgr mgr;
  Start(mgr);
  EXPECT_EQ(Entries(Active()), (std::vector<std::string>{"NewPrj/", "notes.txt"}));
  EXPECT_EQ(root_.ReadFile("Documents/ActiveProject/NewPrj/hvuser.poi"), "held");

  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  // The held name is passed over and the copy gets a number from 2 upwards, with no underscore.
  // The form "_1" belongs to stored projects whose name was taken.
  EXPECT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), (Active() / "NewPrj2/").string());
  EXPECT_EQ(mgr.CloseProject(false), 0);
  EXPECT_EQ(Entries(Active()), (std::vector<std::string>{"NewPrj/", "notes.txt"}));
}

TEST_F(ProjectMgrTest, SecondAndThirdInstancesTakeTheNextNumbers) {
  // Three managers in one process are enough for this, because the lock also keeps managers of the
  // same process apart.
  ProjectMgr first, second, third;
  Start(first);
  ASSERT_NE(New(first, u"NewPrj"), nullptr);
  Start(second);  // the first instance's copy is held and stays
  ASSERT_TRUE(fs::exists(Active() / "NewPrj/hvuser.poi"));
  ASSERT_NE(New(second, u"NewPrj"), nullptr);
  Start(third);
  ASSERT_NE(New(third, u"NewPrj"), nullptr);
  EXPECT_EQ(Utf16ToUtf8(first.workingFolder.str()), (Active() / "NewPrj/").string());
  EXPECT_EQ(Utf16ToUtf8(second.workingFolder.str()), (Active() / "NewPrj2/").string());
  EXPECT_EQ(Utf16ToUtf8(third.workingFolder.str()), (Active() / "NewPrj3/").string());
  // Each works on its own copy.
  EXPECT_NE(third.project->GetLibrary()->GetPath(), first.project->GetLibrary()->GetPath());
  EXPECT_EQ(second.CloseProject(true), 0);
  // Closing the second removes its own copy and leaves the numbers of the others as they are;
  // nothing is renamed to close the gap.
  EXPECT_EQ(Entries(Active()), (std::vector<std::string>{"NewPrj/", "NewPrj3/"}));
  EXPECT_EQ(first.CloseProject(true), 0);
  EXPECT_EQ(third.CloseProject(true), 0);
  EXPECT_TRUE(Entries(Active()).empty());
}

TEST_F(ProjectMgrTest, AStoredProjectThatCannotBeDeletedGivesTheNameASuffix) {
  ProjectMgr mgr;
  Start(mgr);
  // A folder above the home folder is never deleted.
  root_.WriteFile("Documents/NewPrj/home/.profile", "x");
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  // With the home folder inside the stored project, deleting "NewPrj" would take the home folder
  // with it, so the manager has to turn to another name.
  setenv("HOME", (Docs() / "NewPrj/home").c_str(), 1);
  WideString name(u"NewPrj");
  int code = -1;
  ProjectDescriptor* d = mgr.CreateProject(name, code);
  // HOME is put back before the first assertion that could leave the test early. A variable that
  // was not set is unset again, which is not the same as setting it to an empty text.
  if (oldHome) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  ASSERT_NE(d, nullptr);
  // CreateProject writes the name it settled on back into the argument, and the working copy
  // follows that name, not the one asked for.
  EXPECT_EQ(name, WideString(u"NewPrj_1"));
  EXPECT_EQ(mgr.projectName, WideString(u"NewPrj_1"));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj/home/.profile"));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj_1/hvuser.zmv"));
  EXPECT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), (Active() / "NewPrj_1/").string());
  EXPECT_EQ(mgr.CloseProject(false), 0);
}

// A file where the working copy would go is no folder another instance holds: the next name is taken.
TEST_F(ProjectMgrTest, AFileWhereTheWorkingCopyWouldGoGivesTheNextName) {
  ProjectMgr mgr;
  Start(mgr);
  root_.WriteFile("Documents/ActiveProject/NewPrj", "x");
  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  EXPECT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), (Active() / "NewPrj2/").string());
  // The file in the way is neither removed nor overwritten, and the user is not asked about it.
  EXPECT_EQ(root_.ReadFile("Documents/ActiveProject/NewPrj"), "x");
  EXPECT_TRUE(prompter_.texts.empty());
  EXPECT_EQ(mgr.CloseProject(false), 0);
}

// The working area cannot take a copy: one attempt, the system's reason in words, and no copy left.
TEST_F(ProjectMgrTest, AWorkingCopyThatCannotBeMadeIsToldWithItsReasonOnce) {
  // A fixed template for this one id makes the message predictable: %1 is the project, %2 the
  // folder and %3 the system's reason.
  const UiTextLoader oldLoader = SetUiTextLoader([](unsigned id) {
    return id == 4550 ? std::u16string(u"Cannot create the project %1 in %2: %3") : std::u16string();
  });
  ProjectMgr mgr;
  Start(mgr);
  // Done after the workspace was opened, which makes this folder. With a file in its place, a path
  // below it fails with ENOTDIR, and that error supplies the words "Not a directory".
  fs::remove_all(Active());
  root_.WriteFile("Documents/ActiveProject", "not a folder");
  ProjectTraceHook = RecordTrace;
  int code = -1;
  EXPECT_EQ(New(mgr, u"NewPrj", &code), nullptr);
  SetUiTextLoader(oldLoader);
  EXPECT_EQ(code, kProjectOpenFailed);
  EXPECT_EQ(mgr.project, nullptr);
  EXPECT_EQ(mgr.GetFailureError(), ENOTDIR);
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj/hvuser.zmv"));  // the stored project stays
  // A count of one shows that the manager did not go on to try "NewPrj2" and further names, which
  // could not have helped here.
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), u"OpenProject\n"), 1);
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), u"iCreateNewProject projectname = NewPrj,result code:15\n"), 1);
  EXPECT_EQ(prompter_.texts, (std::vector<std::u16string>{u"Cannot create the project NewPrj in " +
                                                          Active().u16string() + u": Not a directory"}));
  EXPECT_EQ(mgr.CloseProject(true), 0);
}

// A volume that takes no more bytes (a file size limit in a child of its own): the start makes one
// attempt, says why, and leaves no working copy; the next start on a volume with room succeeds.
TEST_F(ProjectMgrTest, AFullVolumeAtStartIsToldWithItsReasonAndLeavesNoCopies) {
  const std::u16string root = DataRoot();
  const std::u16string program = ProgramFolder();
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  // The limit and the ignored signal hold for a whole process, so they are set in a child. The
  // child reports through the pipe, since a failed expectation there would not reach the parent's
  // test result.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(result[0]);
    // By default a write past the limit ends the process with SIGXFSZ. With the signal ignored the
    // write fails with EFBIG instead, whose text is "File too large".
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit alone is lowered, to 16384 bytes for any one file.
    limit.rlim_cur = 16 * 1024;  // a descriptor fits, a store does not
    setrlimit(RLIMIT_FSIZE, &limit);
    SetUiTextLoader([](unsigned id) {
      return id == 4550 ? std::u16string(u"Cannot create the project %1 in %2: %3") : std::u16string();
    });
    ProjectTraceHook = RecordTrace;
    ProjectMgr mgr;
    mgr.dataRoot = WideString(std::u16string_view(root));
    mgr.OpenWorkspace(program.c_str());
    WideString name(u"NewPrj");
    int code = -1;
    const bool made = mgr.NewProject(name, code) != nullptr;
    // The report is the outcome, the number of times a project was begun, and then each message on
    // a line of its own; "failed 1" is one attempt that did not succeed.
    std::string report = made ? "made" : "failed";
    report += " " + std::to_string(std::count(g_trace.begin(), g_trace.end(), u"NewProj\n"));
    for (const std::u16string& text : prompter_.texts) {
      report += "\n" + Utf16ToUtf8(text);
    }
    (void)!write(result[1], report.data(), report.size());
    // Leaves without running destructors. A normal exit from the test body would let the child's
    // copy of the fixture go on to its own clean-up of the scratch folder that the parent still
    // uses.
    _exit(0);
  }
  // The read below ends when no write end is open any more, so the parent must close its own
  // first.
  close(result[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<size_t>(n));
  }
  close(result[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(report,
            "failed 1\nCannot create the project NewPrj in " + (Docs() / "NewPrj").string() + ": File too large");
  EXPECT_TRUE(Entries(Active()).empty());

  // The limit ended with the child, so the parent can play the start on a volume with room, in the
  // same folders.
  ProjectMgr mgr;
  Start(mgr);
  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  EXPECT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), (Active() / "NewPrj/").string());
  EXPECT_EQ(mgr.CloseProject(false), 0);
}

// A stored project "NewPrj_1" made when NewPrj could not be deleted goes at the next start, like NewPrj.
TEST_F(ProjectMgrTest, SuffixedStoredProjectsOfEarlierRunsAreCleaned) {
  root_.WriteFile("Documents/NewPrj/hvuser.zmv", "old");
  root_.WriteFile("Documents/NewPrj_1/hvuser.zmv", "left by a run that could not delete NewPrj");
  // One of the two project files is enough to be recognised: this folder has a store but no
  // descriptor.
  root_.WriteFile("Documents/NewPrj_12/hvuser.poi", "x");
  root_.WriteFile("Documents/NewPrj_1a/keep.txt", "not a name the manager gives");
  // The number alone would fit the pattern, but without a descriptor or a store the folder is not
  // taken for a project.
  root_.WriteFile("Documents/NewPrj_2023/photo.jpg", "a folder of the user's, no stored project");
  root_.WriteFile("Documents/NewPrj2/keep.txt", "not a name the manager gives");
  root_.WriteFile("Documents/Other_1/keep.txt", "another project");
  ProjectMgr mgr;
  Start(mgr);
  WideString name(u"NewPrj");
  int code = -1;
  ASSERT_NE(mgr.NewProject(name, code), nullptr);
  // The old "NewPrj" could be deleted this time, so the name stays as asked, with no suffix.
  EXPECT_EQ(name, WideString(u"NewPrj"));
  EXPECT_FALSE(fs::exists(Docs() / "NewPrj_1"));
  EXPECT_FALSE(fs::exists(Docs() / "NewPrj_12"));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj_1a/keep.txt"));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj_2023/photo.jpg"));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj2/keep.txt"));
  EXPECT_TRUE(fs::exists(Docs() / "Other_1/keep.txt"));
  EXPECT_EQ(mgr.CloseProject(false), 0);
}

// Two processes of the real manager started together with the same home, many times over: each gets
// a working copy of its own, holds its lock, and neither opens the other's.
TEST_F(ProjectMgrTest, InstancesStartedTogetherNeverShareAWorkingCopy) {
  const std::u16string root = DataRoot();
  const std::u16string program = ProgramFolder();
  // The order in which two processes reach the same step differs from run to run, so the start is
  // repeated to give a clash many chances to show.
  constexpr int kRounds = 25;
  constexpr int kInstances = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Two gates shared by the children of a round: "go" holds them until they can start together,
    // and "end" keeps their projects open until the parent has looked. Nothing is written to
    // either; closing the write end is the signal.
    int go[2], end[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(end), 0);
    std::vector<pid_t> pids;
    std::vector<int> results;
    for (int i = 0; i < kInstances; ++i) {
      int result[2];
      ASSERT_EQ(pipe(result), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // A read gives end of file once no write end is left open anywhere, so a child that kept
        // its own would wait at the gate for ever.
        close(go[1]);
        close(end[1]);
        close(result[0]);
        char c;
        (void)!read(go[0], &c, 1);  // all start at once, when the parent closes the pipe
        // Made after the fork, so that no lock or open store is inherited and each child has to
        // win its working copy by itself.
        ProjectMgr mgr;
        mgr.dataRoot = WideString(std::u16string_view(root));
        mgr.OpenWorkspace(program.c_str());
        WideString name(u"NewPrj");
        int code = -1;
        // Stands unless the project is open with a library. It has no '|', and that is how the
        // parent tells it from a good report.
        std::string report = "failed";
        if (mgr.NewProject(name, code) && mgr.project && mgr.project->GetLibrary()) {
          report = Utf16ToUtf8(mgr.workingFolder.str()) + "|" + Utf16ToUtf8(mgr.project->GetLibrary()->GetPath());
        }
        report += "\n";
        (void)!write(result[1], report.data(), report.size());
        // Closed before the wait below: the parent reads this pipe to its end before it opens the
        // "end" gate, so keeping it open would leave both waiting for each other.
        close(result[1]);
        (void)!read(end[0], &c, 1);  // keep the project open until every instance has reported
        mgr.CloseProject(false);
        _exit(0);
      }
      // Closed before the next fork. Otherwise the next child would inherit this write end and
      // keep the parent's read from ending.
      close(result[1]);
      pids.push_back(pid);
      results.push_back(result[0]);
    }
    close(go[0]);
    close(end[0]);
    // This starts the children. It comes after the last fork, so that the first one gets no lead.
    close(go[1]);
    std::vector<std::string> copies;
    for (int fd : results) {
      std::string report;
      char buffer[1024];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
      }
      close(fd);
      copies.push_back(report);
    }
    // While both run: each copy is held, and the copies differ in folder and store file.
    for (const std::string& copy : copies) {
      ASSERT_NE(copy.rfind('|'), std::string::npos) << copy;
      const std::string folder = copy.substr(0, copy.find('|'));
      EXPECT_TRUE(IsWorkingCopyLocked(Utf8ToUtf16(folder).c_str())) << folder;
      // The reported folder ends in a separator, so the store's path must be that folder with the
      // file name added. This shows that the open library works on the copy and not on the stored
      // file.
      EXPECT_EQ(copy.substr(copy.find('|') + 1), folder + "hvuser.poi\n");
    }
    EXPECT_NE(copies[0], copies[1]);
    // Lets the children close their projects, which must come after the lock checks above: a
    // closed project no longer holds its lock.
    close(end[1]);
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One bad round is enough; going on would only pile up more failures from whatever it left
    // behind.
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
  // Reached after the children were waited for, so their copies must be gone by now.
  EXPECT_TRUE(Entries(Active()).empty());
}

TEST_F(ProjectMgrTest, OpenDeleteAndExists) {
  ProjectMgr mgr;
  Start(mgr);
  int code = -1;
  EXPECT_EQ(mgr.OpenProject(WideString(u"Missing"), code), nullptr);
  EXPECT_EQ(code, kProjectOpenFailed);
  EXPECT_EQ(mgr.DeleteProject(WideString(u"Missing")), kProjectNotFound);
  EXPECT_FALSE(mgr.ProjectExists(WideString(u"newprj")));

  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  EXPECT_TRUE(mgr.ProjectExists(WideString(u"NewPrj")));
  EXPECT_FALSE(mgr.ProjectExists(WideString(u"newprj")));  // names are compared exactly
  // The open project is closed first, even when it has no stored folder any more.
  fs::remove_all(Docs() / "NewPrj");
  EXPECT_EQ(mgr.DeleteProject(WideString(u"NewPrj")), kProjectNotFound);
  EXPECT_EQ(mgr.project, nullptr);
  EXPECT_FALSE(fs::exists(Active() / "NewPrj"));

  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  EXPECT_EQ(mgr.DeleteProject(WideString(u"NewPrj")), 0);
  EXPECT_FALSE(fs::exists(Docs() / "NewPrj"));
  EXPECT_EQ(mgr.project, nullptr);
}

TEST_F(ProjectMgrTest, ReopeningAStoredProjectGivesItsAttachFilesAndImageGrid) {
  ProjectMgr mgr;
  Start(mgr);
  ASSERT_NE(New(mgr, u"Trip"), nullptr);
  EXPECT_EQ(mgr.CloseProject(false), 0);
  // An older project: pictures in "image", no image grid yet.
  fs::remove_all(Docs() / "Trip/imagegrid");
  RasterImage picture;
  ASSERT_TRUE(picture.Create(1000, 600, 10, 20, 30));
  fs::create_directories(Docs() / "Trip/image");
  ASSERT_TRUE(picture.Save(Docs() / "Trip/image/view.jpg", kImageTypeJpeg));
  root_.WriteFile("Documents/Trip/attachfile/b.txt", "b");
  root_.WriteFile("Documents/Trip/attachfile/a.pdf", "a");
  root_.WriteFile("Documents/Trip/track.bin", "log");

  int code = -1;
  ASSERT_NE(mgr.OpenProject(WideString(u"Trip"), code), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(Docs() / "Trip/image"));
  // The picture becomes a folder of its own in the grid, and the old "image" folder is gone. The
  // last two numbers of the index are the picture's size, 1000 by 600.
  EXPECT_EQ(root_.ReadFile("Documents/Trip/imagegrid/view.jpg/index"), "1\n16 1 240 1000 600");
  ASSERT_EQ(mgr.imageGrid.GetCount(), 1);
  EXPECT_EQ(mgr.imageGrid.GetHead()->name, WideString(u"view.jpg"));
  ASSERT_EQ(mgr.attachFiles.GetCount(), 2);
  // "b.txt" was written first but "a.pdf" comes first: the list goes by name, not by the order in
  // which the files were made.
  EXPECT_EQ(mgr.attachFiles.Entry(0).name, WideString(u"a.pdf"));
  EXPECT_EQ(mgr.attachFiles.Entry(0).extension, WideString(u".pdf"));
  EXPECT_EQ(mgr.attachFiles.Entry(1).name, WideString(u"b.txt"));
  EXPECT_EQ(mgr.attachFiles.Entry(1).state, 0);
  // The raw log was copied into the working copy.
  EXPECT_EQ(Utf16ToUtf8(mgr.FindBinLog().str()), (Active() / "Trip/track.bin").string());
  EXPECT_EQ(mgr.CloseProject(false), 0);
}

TEST_F(ProjectMgrTest, FindBinLogTakesTheLastFileInPathOrder) {
  ProjectMgr mgr;
  EXPECT_TRUE(mgr.FindBinLog().IsEmpty());  // no working folder
  Start(mgr);
  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  EXPECT_TRUE(mgr.FindBinLog().IsEmpty());
  root_.WriteFile("Documents/ActiveProject/NewPrj/a.bin", "a");
  root_.WriteFile("Documents/ActiveProject/NewPrj/b.bin", "b");
  // As a path this sorts after "b.bin", but it is a folder, so it must not win over the last real
  // file.
  root_.MakeDir("Documents/ActiveProject/NewPrj/c.bin");
  EXPECT_EQ(Utf16ToUtf8(mgr.FindBinLog().str()), (Active() / "NewPrj/b.bin").string());
  EXPECT_EQ(mgr.CloseProject(false), 0);
}

TEST_F(ProjectMgrTest, AWorkingFolderOutsideTheWorkingAreaIsNeverDeleted) {
  ProjectMgr mgr;
  Start(mgr);
  ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
  root_.WriteFile("elsewhere/keep.txt", "x");
  // Points the open project at a folder that is not below the working area. Closing must refuse to
  // delete it and report that, but still forget the folder and let go of the lock it holds.
  mgr.workingFolder = WideString(std::u16string_view(root_.Wide("elsewhere/")));
  EXPECT_EQ(mgr.CloseProject(false), kProjectCloseFailed);
  EXPECT_TRUE(fs::exists(root_ / "elsewhere/keep.txt"));
  EXPECT_TRUE(mgr.workingFolder.IsEmpty());
  // The real copy is no longer held: the next start takes it.
  EXPECT_FALSE(IsWorkingCopyLocked((Active() / "NewPrj").u16string().c_str()));
  // The copy that closing left behind is now unlocked, so the sweep treats it like one from a
  // crashed run.
  Start(mgr);
  EXPECT_FALSE(fs::exists(Active() / "NewPrj"));
}

TEST_F(ProjectMgrTest, NoDataRootMeansNoProject) {
  ProjectMgr mgr;
  mgr.OpenWorkspace(ProgramFolder().c_str());
  EXPECT_TRUE(mgr.activeProjectFolder.IsEmpty());
  WideString name(u"NewPrj");
  int code = -1;
  // Without a data root there is no place for either folder, so the call fails with the folder
  // code and makes nothing.
  EXPECT_EQ(mgr.CreateProject(name, code), nullptr);
  EXPECT_EQ(code, kProjectFolderFailed);
}

// The process-wide manager closes the project when the program ends: only the stored project stays.
TEST_F(ProjectMgrTest, TheProgramsEndRemovesItsWorkingCopy) {
  const std::u16string root = DataRoot();
  const std::u16string program = ProgramFolder();
  // The block runs in a child process, so the parent's process-wide manager stays unused.
  // std::exit runs the destructors of static objects, where the manager closes its project, but
  // not those of the fixture, so the scratch folder is still there for the checks below.
  EXPECT_EXIT(
      {
        ProjectMgr* mgr = GetProjectMgr();
        mgr->dataRoot = WideString(std::u16string_view(root));
        mgr->OpenWorkspace(program.c_str());
        WideString name(u"NewPrj");
        int code = -1;
        const bool made = mgr->NewProject(name, code) != nullptr && fs::exists(Active() / "NewPrj/hvuser.poi");
        std::exit(made ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_directory(Active()));
  EXPECT_FALSE(fs::exists(Active() / "NewPrj"));
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj/hvuser.zmv"));
}

// A home on a FUSE volume keeps a removed file while it is open: the working copy's lock goes last,
// closed, so that neither the end of a run nor the next start's sweep leaves a folder behind, and the
// sweep takes what an ended run left there.
TEST_F(ProjectMgrTest, AVolumeThatKeepsOpenRemovedFilesKeepsNoWorkingCopy) {
  // A copy as an ended run leaves it on such a volume: a hidden file, a lock that nobody holds,
  // and a picture in a subfolder.
  root_.WriteFile("Documents/ActiveProject/NewPrj2/.fuse_hidden0000002a00000001", "left by an ended run");
  root_.WriteFile("Documents/ActiveProject/NewPrj2/hvuser.lock", "");
  root_.WriteFile("Documents/ActiveProject/NewPrj2/imagegrid/a.jpg", "x");
  // The destructor switches the behaviour off even when an ASSERT leaves the test early. Left on,
  // it would change how later tests remove files.
  struct KeepOpenRemovedFiles {
    KeepOpenRemovedFiles() { g_keepOpenRemovedFiles = true; }
    ~KeepOpenRemovedFiles() { g_keepOpenRemovedFiles = false; }
  } fuse;
  {
    const fs::path probe = root_ / "probe";
    root_.WriteFile("probe", "x");
    // Before the real checks, a probe proves that the replaced calls take effect: a file removed
    // while open must report success and yet turn up under a hidden name. If they did not, the
    // rest would pass without testing anything.
    const int fd = open(probe.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(std::remove(probe.c_str()), 0);
    EXPECT_EQ(g_hiddenFiles.load(), 1u) << "the volume keeps what is open";
    close(fd);
    fs::remove_all(root_ / "probe");
    for (const auto& e : fs::directory_iterator(root_.path())) {
      if (e.path().filename().string().rfind(".fuse_hidden", 0) == 0) {
        fs::remove(e.path());  // closed now: removed for real
      }
    }
  }
  // Each run closes one project itself and leaves a second to the manager's destructor at the end
  // of the block. Both ways must leave the working area empty, and repeating them shows that
  // nothing builds up from run to run.
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    {
      ProjectMgr mgr;
      Start(mgr);
      EXPECT_EQ(Entries(Active()), std::vector<std::string>{}) << "the start-up sweep takes every ended run's copy";
      ASSERT_NE(New(mgr, u"NewPrj"), nullptr);
      EXPECT_EQ(Utf16ToUtf8(mgr.workingFolder.str()), (Active() / "NewPrj/").string());
      EXPECT_EQ(mgr.CloseProject(false), 0);
      EXPECT_EQ(Entries(Active()), std::vector<std::string>{});
      ASSERT_NE(New(mgr, u"NewPrj"), nullptr);  // the program's end closes it
    }
    EXPECT_EQ(Entries(Active()), std::vector<std::string>{});
  }
  EXPECT_TRUE(fs::exists(Docs() / "NewPrj/hvuser.poi"));
}

// The default types and value definitions through the process-wide manager.
class DefaultTypesTest : public ProjectMgrTest {
 protected:
  // The process-wide manager outlives the test, so its project is closed here, before the
  // fixture's scratch folder goes away and before the next test starts.
  void TearDown() override {
    GetProjectMgr()->CloseProject(false);
    ProjectMgrTest::TearDown();
  }
  // Needs an open project: the project pointer is null before the first one and after closing.
  krnLib_C* Lib() { return GetProjectMgr()->project->GetLibrary(); }
  // Walks the stored types and compares the kind, 9 for a place and 11 for a line, so a test can
  // tell a type that was found from one that was added.
  int CountTypes(uint8_t typedType) {
    int n = 0;
    for (krnObj_C* o = Lib()->FirstObject(kObjTypeD); o; o = Lib()->NextObject(o)) {
      n += static_cast<krnType_C*>(o)->GetTypedObjectType() == typedType ? 1 : 0;
    }
    return n;
  }
};

TEST_F(DefaultTypesTest, PlaceMarkIsFoundByNameRouteByKind) {
  // Both lookups take no manager and work on the process-wide one, so with nothing open they give
  // null instead of making a type.
  EXPECT_EQ(GetPlaceMarkType(), nullptr);  // no project
  EXPECT_EQ(GetRouteType(), nullptr);
  ProjectMgr* mgr = GetProjectMgr();
  Start(*mgr);
  ASSERT_NE(New(*mgr, u"NewPrj"), nullptr);
  krnType_C* placeMark = GetPlaceMarkType();
  ASSERT_NE(placeMark, nullptr);
  EXPECT_EQ(std::u16string(placeMark->GetName()), u"Place Mark");
  // Asking again gives the same object, and the counts below confirm that neither lookup added a
  // type beside those of the new project.
  EXPECT_EQ(GetPlaceMarkType(), placeMark);
  krnType_C* route = GetRouteType();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(std::u16string(route->GetName()), u"Route");
  EXPECT_EQ(CountTypes(9), 1);
  EXPECT_EQ(CountTypes(11), 1);

  // A POI type of another name gets a "Place Mark" of its own; any line type is the route type.
  placeMark->SetName(u"Pins");
  route->SetName(u"Tracks");
  krnType_C* second = GetPlaceMarkType();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, placeMark);
  EXPECT_EQ(std::u16string(second->GetName()), u"Place Mark");
  EXPECT_EQ(std::u16string(second->GetIcon()), u"Place Mark");
  EXPECT_TRUE(second->IsSystem());
  EXPECT_EQ(CountTypes(9), 2);
  EXPECT_EQ(GetRouteType(), route);
  EXPECT_EQ(CountTypes(11), 1);
}

TEST_F(DefaultTypesTest, ValueDefinitionsAreFoundOrAppended) {
  ProjectMgr* mgr = GetProjectMgr();
  krnType_C* none = nullptr;
  // A null type gives null, here even before a project is open.
  EXPECT_EQ(mgr->GetValueDef(none, u"autobind", 3, true), nullptr);
  Start(*mgr);
  ASSERT_NE(New(*mgr, u"NewPrj"), nullptr);
  krnType_C* placeMark = GetPlaceMarkType();
  ValD* autobind = mgr->GetValueDef(placeMark, u"autobind", 3, true);
  ASSERT_NE(autobind, nullptr);
  // The type holds the id of the first definition, and each definition holds the id of the next,
  // so the first one made becomes the head of the chain.
  EXPECT_EQ(placeMark->GetValID(), autobind->GetId());
  // The last argument decides the flag: true gives 0x80, while "Description", made with false,
  // gets 0.
  EXPECT_EQ(autobind->GetUserFlag(), 0x80);
  ValD* manual = mgr->GetValueDef(placeMark, u"manualbind", 3, true);
  ValD* description = mgr->GetValueDef(placeMark, u"Description", 12, false);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->GetUserFlag(), 0);
  // In chain order: autobind, manualbind, Description.
  EXPECT_EQ(autobind->GetNextID(), manual->GetId());
  EXPECT_EQ(manual->GetNextID(), description->GetId());
  // 0 ends the chain, so it serves as "no next" and not as the id of a definition.
  EXPECT_EQ(description->GetNextID(), 0);
  // The same name and kind give back the existing object, so repeated calls do not lengthen the
  // chain.
  EXPECT_EQ(mgr->GetValueDef(placeMark, u"manualbind", 3, true), manual);
  // Another kind is another definition.
  ValD* other = mgr->GetValueDef(placeMark, u"manualbind", 12, false);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, manual);
  // The same name with kind 12 instead of 3 makes a new definition, linked behind the last one:
  // "Description" had 0 as its next id and now leads to it.
  EXPECT_EQ(description->GetNextID(), other->GetId());
}

}  // namespace
}  // namespace btd
