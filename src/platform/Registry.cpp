/*
 * Answers the Windows registry calls from one in-memory tree, which is stored as `.reg` text in
 * the user's configuration folder. A call that looks at a key locks the hive's mutex, lets Refresh
 * read the file again if it changed on disk, and then finds the key by walking the path kept in
 * the handle. Calls that may change the tree take the lock file before Refresh, so that reading,
 * changing and saving form one step among the processes that use it. Volatile keys and the
 * time-zone list live in memory and are not written to the file.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/RegTree.h"
#include "platform/TimeZones.h"

namespace btd {

// What an HKEY points to. It keeps a path and not a RegNode pointer, because Refresh can replace
// the whole tree between two calls. A handle therefore survives a reload, and works again if its
// key is deleted and later created anew.
struct RegKeyObject {
  int root = 0;
  std::vector<std::u16string> path;  // the stored names from the root down
  REGSAM access = 0;
};

namespace {

constexpr const char* kHiveFileName = "registry.reg";
// Beside the hive: the file as it was when it had lines that could not be read, kept before it is
// written again.
constexpr const char* kDamagedCopySuffix = ".bad";
// Locked in place of the hive file, so that the lock does not depend on a file that Save writes
// anew.
constexpr const char* kLockFileName = "registry.lock";
// The rights a read-only key refuses: one of these bits in the requested access is enough for
// RegOpenKeyEx and RegCreateKeyEx to deny the handle.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE | 0x00040000 |
                                0x00080000;  // WRITE_DAC, WRITE_OWNER
// In UTF-16 units for one path component, without a terminator. Only components about to be
// created are checked.
constexpr size_t kMaxKeyNameLength = 255;
// Below the local-machine root. The last entry is the list itself, the ones before it are its
// parents; GraftTimeZones treats the two differently.
const std::u16string_view kTimeZonesPath[] = {u"SOFTWARE", u"Microsoft", u"Windows NT", u"CurrentVersion",
                                              u"Time Zones"};

// Tells whether the hive file is still the one that was loaded. Inode, size and nanosecond time
// are compared together, since a rewrite may leave one of them as it was. The error is part of it,
// so a missing file and one that cannot be reached count as different states.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeSec = 0;
  long mtimeNsec = 0;
  int error = 0;  // errno of a failed stat
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec && error == o.error;
  }
};

// Splits at backslashes and drops empty parts: `\A\\B\` gives A and B. A null or empty subKey
// gives no parts, which callers take as the key of the handle itself. The views point into subKey,
// so they are valid only while the caller's string is.
std::vector<std::u16string_view> SplitPath(const char16_t* subKey) {
  std::vector<std::u16string_view> parts;
  if (!subKey) {
    return parts;
  }
  std::u16string_view s(subKey);
  size_t start = 0;
  while (start <= s.size()) {
    size_t sep = s.find(u'\\', start);
    size_t end = sep == s.npos ? s.size() : sep;
    if (end > start) {
      parts.push_back(s.substr(start, end - start));
    }
    if (sep == s.npos) {
      break;
    }
    start = sep + 1;
  }
  return parts;
}

// The hive is stored as lines of text, so a name must not hold a line break; a zero unit would end
// the name early for callers that read it as a C string. An empty name passes, as the unnamed
// value needs it.
bool ValidName(std::u16string_view name) {
  return name.find(u'\n') == name.npos && name.find(u'\r') == name.npos && name.find(u'\0') == name.npos;
}

// XDG_CONFIG_HOME counts only when it is an absolute path: `/x` gives `/x/brenko-trail-desk`,
// while `x` is ignored and HOME is used. Without HOME the home folder comes from the user
// database, and `/tmp` is the last resort.
std::string DefaultRoot() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/brenko-trail-desk";
}

// Creates each missing level from the top down, private to the user: for `/a/b` it tries `/a`,
// then `/a/b`. The scan starts at 1 so that the leading slash does not yield an empty part.
bool MakeFolders(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string part = path.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  // mkdir reports EEXIST for a plain file too, so only this check shows that the path really is a
  // folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves the volatile keys of the old tree into the freshly read one. Depth first with an explicit
// stack: the old tree may be as deep as any hive file made it.
void KeepVolatile(RegNode& fromRoot, RegNode& toRoot) {
  // One level of the walk: from is a key of the old tree, to is where its volatile children go,
  // and next is the child to look at.
  struct Frame {
    Frame(RegNode* f, RegNode* t) : from(f), to(t) {}
    RegNode* from;
    RegNode* to;
    // When the persistent key went away elsewhere, its volatile keys gather in holder and go to
    // holderParent under holderName, unless there are none.
    std::unique_ptr<RegNode> holder;
    RegNode* holderParent = nullptr;
    std::u16string holderName;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.emplace_back(&fromRoot, &toRoot);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.from->children.size()) {
      // The frames of deeper keys were popped before this one, so holder is complete here. If the
      // file lost A and the old tree had a volatile A\B\V, popping B puts a volatile B with V into
      // A's holder, and popping A then adds a volatile A. The keys rebuilt this way get children
      // only, not the values they had.
      if (f.holder && !f.holder->children.empty()) {
        RegNode* made = f.holderParent->AddChild(f.holderName);
        made->isVolatile = true;
        made->children = std::move(f.holder->children);
      }
      stack.pop_back();
      continue;
    }
    RegNode& child = *f.from->children[f.next];
    // Not carried over: GraftTimeZones builds these keys again in the new tree.
    if (child.synthetic) {
      ++f.next;
      continue;
    }
    RegNode* target = f.to->FindChild(child.name);
    if (child.isVolatile) {
      if (!target) {
        // Inserting at the lower bound keeps the children in name order. The node moves whole,
        // with its values and subtree, and the erase brings the next child into the same slot, so
        // next must not advance here.
        auto pos = std::lower_bound(f.to->children.begin(), f.to->children.end(), child.name,
                                    [](const std::unique_ptr<RegNode>& n, const std::u16string& key) {
                                      return RegNameCompare(n->name, key) < 0;
                                    });
        f.to->children.insert(pos, std::move(f.from->children[f.next]));
        f.from->children.erase(f.from->children.begin() + static_cast<std::ptrdiff_t>(f.next));
        continue;
      }
      // The file now has a key of this name. That key wins, and the volatile one goes away with
      // the old tree.
      ++f.next;
      continue;
    }
    // Advanced before the push below, because a push may move the frames and leave f dangling.
    ++f.next;
    if (target) {
      stack.emplace_back(&child, target);
    } else if (!child.children.empty()) {
      // The persistent key is gone from the file, but there may be volatile keys further down, so
      // the walk goes on with a detached node as its target. The node is on the heap, so the
      // pointer in to stays right when the frame is moved.
      Frame held(&child, nullptr);
      held.holder = std::make_unique<RegNode>();
      held.to = held.holder.get();
      held.holderParent = f.to;
      held.holderName = child.name;
      stack.push_back(std::move(held));
    }
  }
}

class Hive {
 public:
  static Hive& Get() {
    static Hive hive;
    return hive;
  }

  // Guards all state of the hive, including handles and the failure hook. Callers lock it before
  // they touch the hive and before they take WriteLock; the methods below do not lock it
  // themselves.
  std::mutex mutex;

  // Starts over with another folder, or the default one for an empty string. Volatile keys are
  // dropped with the old tree and the failure report is armed again. Open handles stay in the set
  // and are looked up by path in the new tree; the failure hook stays too.
  void SetRoot(const std::string& folder) {
    rootFolder_ = folder.empty() ? DefaultRoot() : folder;
    tree_ = RegTree();
    loaded_ = FileIdentity();
    needReload_ = true;
    unreadable_ = false;
    zonesGrafted_ = false;
    damagedBytes_.reset();
    backupNotice_.clear();
    saveFailure_ = SettingsSaveFailure();
    saveFailureTold_ = false;
  }

  // Works out the default on first use, without creating the folder.
  const std::string& Root() {
    if (rootFolder_.empty()) {
      rootFolder_ = DefaultRoot();
    }
    return rootFolder_;
  }

  std::string FilePath() { return Root() + "/" + kHiveFileName; }

  // Picks up what another process (or an editor) wrote since the last look.
  void Refresh() {
    // Taken before the file is read. If another process writes between the two steps, the identity
    // kept in loaded_ is already out of date and the next call reads the file again.
    FileIdentity now = Identify();
    if (!needReload_ && now == loaded_) {
      return;
    }
    RegTree fresh;
    unreadable_ = false;
    damagedBytes_.reset();
    // Only a file that is plainly absent skips the read and leaves an empty tree. After other stat
    // errors the read is still tried, so that its errno decides whether the hive counts as
    // unreadable.
    if (now.exists || now.error != ENOENT) {
      std::string bytes;
      if (!ReadFile(&bytes)) {
        // ENOENT here means that the file vanished after the stat, which is the same as having
        // none. Other errors set unreadable_, which makes callers refuse persistent changes: the
        // tree is then empty and saving it would overwrite settings that were never loaded.
        if (errno != ENOENT) {
          unreadable_ = true;
          std::fprintf(stderr, "brenko-trail-desk: cannot read settings file %s: %s\n", FilePath().c_str(),
                       std::strerror(errno));
        }
      } else {
        int skipped = 0;
        ParseRegText(bytes, fresh, &skipped);
        if (skipped > 0) {
          std::fprintf(stderr, "brenko-trail-desk: settings file %s: %d unreadable line(s) ignored\n",
                       FilePath().c_str(), skipped);
          // Writing the tree back would lose those lines for good: the bytes are kept until then.
          damagedBytes_ = std::make_unique<std::string>(std::move(bytes));
        }
      }
    }
    // Volatile keys exist only in tree_, so they must move across before it is replaced. This
    // happens even when the file is missing or cannot be read.
    for (int r = 0; r < kRegRootCount; ++r) {
      KeepVolatile(tree_.roots[r], fresh.roots[r]);
    }
    tree_ = std::move(fresh);
    loaded_ = now;
    needReload_ = false;
    // The time-zone list went with the old tree, so the next look at the local-machine root builds
    // it again.
    zonesGrafted_ = false;
  }

  // The time-zone list is added on demand, so callers must reach the local-machine root through
  // here to see it.
  RegNode* RootNode(int root) {
    if (root == kRegRootLocalMachine) {
      GraftTimeZones();
    }
    return &tree_.roots[root];
  }

  // An empty path gives the root itself, and a missing component gives null. The pointer is good
  // only until the next Refresh, so it must not be kept after the mutex is released.
  RegNode* Walk(int root, const std::vector<std::u16string>& path) {
    RegNode* node = RootNode(root);
    for (const std::u16string& name : path) {
      node = node->FindChild(name);
      if (!node) {
        return nullptr;
      }
    }
    return node;
  }

  bool Unreadable() const { return unreadable_; }

  // The path of the copy of a damaged file made since the last call, once; empty when none.
  std::string TakeBackupNotice() { return std::exchange(backupNotice_, std::string()); }

  // Keeps the path and reason of the first settings write that failed, until it is told.
  void NoteSaveFailure(const std::string& path, int error) {
    // Only the first failure is kept, and once it has been taken no other is recorded until
    // SetRoot.
    if (saveFailureTold_ || saveFailure_.error != 0) {
      return;
    }
    saveFailure_.path = path;
    // The error must not be 0, because 0 in saveFailure_ means that nothing is recorded.
    saveFailure_.error = error != 0 ? error : EIO;
    if (saveFailureHook_) {
      // Runs with the hive's mutex held. The hook must not call the registry functions itself, as
      // they lock the same non-recursive mutex; it should only signal that TakeSettingsSaveFailure
      // has something to fetch.
      saveFailureHook_();
    }
  }

  // The first failed settings write, once in a run (until the root changes); none otherwise.
  SettingsSaveFailure TakeSaveFailure() {
    if (saveFailure_.error == 0) {
      return SettingsSaveFailure();
    }
    saveFailureTold_ = true;
    return std::exchange(saveFailure_, SettingsSaveFailure());
  }

  std::function<void()> saveFailureHook_;

  // Writes the persistent part of the tree; on failure the next call reads the file again, which drops
  // the change that could not be stored.
  bool Save() {
    if (!MakeFolders(Root())) {
      needReload_ = true;
      return Fail("cannot create the settings folder", Root());
    }
    // Must come before the hive is written, since the new text no longer has the lines that could
    // not be read. If the copy fails, the save is given up and the damaged file stays as it is.
    if (!KeepDamagedCopy()) {
      needReload_ = true;
      return Fail("cannot keep a copy of the damaged file", FilePath() + kDamagedCopySuffix);
    }
    // The settings file stays private to the user.
    AtomicFileWriter file(FilePath(), 0600);
    if (!file.Open()) {
      needReload_ = true;
      return Fail("cannot create a temporary file", FilePath());
    }
    if (!file.Write(WriteRegText(tree_)) || !file.Commit()) {
      needReload_ = true;
      return Fail("cannot write", FilePath());
    }
    // Records the file just written as the loaded one, so that the next Refresh does not take the
    // hive's own write for a change from outside.
    loaded_ = Identify();
    return true;
  }

  // Serialises writers of all processes on one lock file.
  class WriteLock {
   public:
    // Construct it before Refresh and keep it until after Save. A tree read before the lock could
    // be stale, and saving it would undo what another process wrote in between. A folder or lock
    // file that cannot be opened is noted as a save failure and leaves Held false.
    explicit WriteLock(Hive& hive) {
      if (!MakeFolders(hive.Root())) {
        hive.NoteSaveFailure(hive.Root(), errno);
        return;
      }
      std::string path = hive.Root() + "/" + kLockFileName;
      // Close-on-exec matters here: a child process that inherited the descriptor would share the
      // lock and could keep it after this process closes its own.
      fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        // A signal can interrupt the wait, which is then simply started again.
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
      } else {
        hive.NoteSaveFailure(path, errno);
      }
    }
    ~WriteLock() {
      if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
      }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return fd_ >= 0; }

   private:
    int fd_ = -1;
  };

  // The handles given out and not yet closed. Membership is what makes an HKEY valid.
  std::unordered_set<RegKeyObject*> handles;

 private:
  FileIdentity Identify() {
    FileIdentity id;
    struct stat st {};
    if (stat(FilePath().c_str(), &st) == 0) {
      id.exists = true;
      id.dev = st.st_dev;
      id.ino = st.st_ino;
      id.size = st.st_size;
      id.mtimeSec = st.st_mtim.tv_sec;
      id.mtimeNsec = st.st_mtim.tv_nsec;
    } else {
      id.error = errno;
    }
    return id;
  }

  // Appends the whole file to out. On failure errno still holds the cause for Refresh, which is
  // why it is saved around close.
  bool ReadFile(std::string* out) {
    int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    char buf[65536];
    while (true) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
      }
      if (n == 0) {
        break;
      }
      out->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
  }

  // Before a file with unreadable lines is first written again, its bytes go whole to the copy beside
  // it (one copy, the newest damaged file); false when that copy cannot be written.
  bool KeepDamagedCopy() {
    if (!damagedBytes_) {
      return true;
    }
    const std::string path = FilePath() + kDamagedCopySuffix;
    AtomicFileWriter copy(path, 0600);
    if (!copy.Open() || !copy.Write(*damagedBytes_) || !copy.Commit()) {
      return false;
    }
    // Dropped once the copy is written, so later saves of the same loaded file do not make it
    // again. Refresh sets the bytes anew if it meets another damaged file.
    damagedBytes_.reset();
    backupNotice_ = path;
    return true;
  }

  // path: what could not be written (the file, its folder or the copy of a damaged file).
  bool Fail(const char* what, const std::string& path) {
    // Read first, because the output below may change errno.
    const int error = errno;
    std::fprintf(stderr, "brenko-trail-desk: settings file %s: %s: %s\n", FilePath().c_str(), what,
                 std::strerror(error));
    NoteSaveFailure(path, error);
    return false;
  }

  // Puts the machine's time zones into the tree as read-only keys. It does nothing while the list
  // is in place and the current zone is the same; a changed zone or a reloaded tree makes it build
  // the list again.
  void GraftTimeZones() {
    std::string zone = GetCurrentTimeZoneId();
    if (zonesGrafted_ && zone == graftedZone_) {
      return;
    }
    RegNode* node = &tree_.roots[kRegRootLocalMachine];
    for (size_t i = 0; i + 1 < std::size(kTimeZonesPath); ++i) {
      RegNode* child = node->FindChild(kTimeZonesPath[i]);
      if (!child) {
        child = node->AddChild(std::u16string(kTimeZonesPath[i]));
        // Only parents made here are marked. A parent that came from the file stays an ordinary
        // key and is still saved.
        child->synthetic = true;
      }
      node = child;
    }
    if (RegNode* old = node->FindChild(kTimeZonesPath[std::size(kTimeZonesPath) - 1])) {
      // Either the list for the earlier zone or a key of that name from the file. It has to go
      // first, since AddChild expects that the name is free.
      node->RemoveChild(old);
    }
    RegNode* list = node->AddChild(std::u16string(kTimeZonesPath[std::size(kTimeZonesPath) - 1]));
    list->synthetic = true;
    list->readOnly = true;
    for (const MachineTimeZone& zoneRow : GetMachineTimeZones()) {
      // Rows may share a key name; the first one wins.
      if (list->FindChild(zoneRow.keyName)) {
        continue;
      }
      RegNode* row = list->AddChild(zoneRow.keyName);
      row->synthetic = true;
      row->readOnly = true;
      // Registry strings are stored as UTF-16LE with a two-byte terminator: u"A" becomes the bytes
      // 41 00 00 00.
      auto text = [](const std::u16string& s) {
        std::vector<uint8_t> d;
        for (char16_t c : s) {
          d.push_back(static_cast<uint8_t>(c));
          d.push_back(static_cast<uint8_t>(c >> 8));
        }
        d.push_back(0);
        d.push_back(0);
        return d;
      };
      row->values.push_back(RegValue{u"Display", REG_SZ, text(zoneRow.display)});
      row->values.push_back(RegValue{u"Std", REG_SZ, text(zoneRow.standardName)});
      row->values.push_back(RegValue{u"TZI", REG_BINARY, std::vector<uint8_t>(zoneRow.tzi, zoneRow.tzi + kTziSize)});
    }
    zonesGrafted_ = true;
    graftedZone_ = zone;
  }

  std::string rootFolder_;
  RegTree tree_;
  FileIdentity loaded_;
  bool needReload_ = true;
  bool unreadable_ = false;
  bool zonesGrafted_ = false;
  std::string graftedZone_;
  std::unique_ptr<std::string> damagedBytes_;  // the loaded file, while it had unreadable lines
  std::string backupNotice_;
  SettingsSaveFailure saveFailure_;  // the first failed write, until it is taken
  bool saveFailureTold_ = false;     // taken once: later failures of the run are not told again
};

bool IsPredefined(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

// The root, stored path and access of a handle; false for an unknown handle.
bool Describe(Hive& hive, HKEY key, int* root, std::vector<std::u16string>* path, REGSAM* access) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    *root = key == HKEY_CURRENT_USER ? kRegRootCurrentUser : kRegRootLocalMachine;
    path->clear();
    *access = KEY_ALL_ACCESS;
    return true;
  }
  // The set is searched before the pointer is followed, so a null or closed handle is turned down
  // without reading its memory.
  if (!key || hive.handles.count(key) == 0) {
    return false;
  }
  *root = key->root;
  *path = key->path;
  *access = key->access;
  return true;
}

// The outcome of looking up a handle. node is set only when status is ERROR_SUCCESS, and it points
// into the hive's tree, so it is for use under the mutex only.
struct Resolved {
  LSTATUS status = ERROR_SUCCESS;
  int root = 0;
  std::vector<std::u16string> path;
  REGSAM access = 0;
  RegNode* node = nullptr;
};

// Call it after Refresh, with the mutex held. The checks run in order: unknown handle, missing
// right, then a path that no longer exists, which gives ERROR_KEY_DELETED. All bits of needed must
// be granted; with 0 the test passes for each handle, and the caller makes its own checks.
Resolved ResolveHandle(Hive& hive, HKEY key, REGSAM needed) {
  Resolved r;
  if (!Describe(hive, key, &r.root, &r.path, &r.access)) {
    r.status = ERROR_INVALID_HANDLE;
    return r;
  }
  if ((r.access & needed) != needed) {
    r.status = ERROR_ACCESS_DENIED;
    return r;
  }
  r.node = hive.Walk(r.root, r.path);
  if (!r.node) {
    r.status = ERROR_KEY_DELETED;
  }
  return r;
}

HKEY NewHandle(Hive& hive, int root, std::vector<std::u16string> path, REGSAM access) {
  // Owned by the hive's handle set: the registry API hands out opaque HKEY handles that RegCloseKey
  // deletes, so the object must live at a stable address until then.
  auto* obj = new RegKeyObject{root, std::move(path), access};
  hive.handles.insert(obj);
  return obj;
}

// A null name stands for the unnamed value, the same as an empty one.
std::u16string ValueName(const char16_t* name) { return name ? std::u16string(name) : std::u16string(); }

bool IsPersistent(const RegNode* node) { return !node->isVolatile; }

}  // namespace

// Walks from the parent one component at a time. With no subKey it gives a second, separate handle
// to the same key, which has to be closed on its own.
LSTATUS RegOpenKeyEx(HKEY parent, const char16_t* subKey, uint32_t options, REGSAM access, HKEY* result) {
  if (!result) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = nullptr;
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, parent, 0);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  RegNode* node = r.node;
  for (std::u16string_view name : SplitPath(subKey)) {
    node = node->FindChild(name);
    if (!node) {
      return ERROR_FILE_NOT_FOUND;
    }
    // Takes the spelling stored in the tree, not the caller's.
    r.path.push_back(node->name);
  }
  if (node->readOnly && (access & kWriteAccess)) {
    return ERROR_ACCESS_DENIED;
  }
  *result = NewHandle(hive, r.root, std::move(r.path), access);
  return ERROR_SUCCESS;
}

// Opens the key if the whole path exists, otherwise creates what is missing. The checks all come
// before the first AddChild, so a refused call leaves the tree unchanged.
LSTATUS RegCreateKeyEx(HKEY parent, const char16_t* subKey, uint32_t options, REGSAM access, HKEY* result,
                       uint32_t* disposition) {
  if (!result) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = nullptr;
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  Hive::WriteLock fileLock(hive);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, parent, 0);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  bool makeVolatile = (options & REG_OPTION_VOLATILE) != 0;
  std::vector<std::u16string_view> parts = SplitPath(subKey);
  RegNode* node = r.node;
  size_t existing = 0;
  // Counts the leading components that are already there. For A\B\C with only A present, existing
  // ends as 1 and the loops below handle B and C.
  for (; existing < parts.size(); ++existing) {
    RegNode* child = node->FindChild(parts[existing]);
    if (!child) {
      break;
    }
    node = child;
    r.path.push_back(child->name);
  }
  // Nothing to create: options plays no part, so asking for a volatile key can return a persistent
  // one.
  if (existing == parts.size()) {
    if (node->readOnly && (access & kWriteAccess)) {
      return ERROR_ACCESS_DENIED;
    }
    if (disposition) {
      *disposition = REG_OPENED_EXISTING_KEY;
    }
    *result = NewHandle(hive, r.root, std::move(r.path), access);
    return ERROR_SUCCESS;
  }
  if (!IsPredefined(parent) && !(r.access & KEY_CREATE_SUB_KEY)) {
    return ERROR_ACCESS_DENIED;
  }
  if (node->readOnly) {
    return ERROR_ACCESS_DENIED;
  }
  // A persistent key below a volatile one would have no parent in the saved file.
  if (node->isVolatile && !makeVolatile) {
    return ERROR_CHILD_MUST_BE_VOLATILE;
  }
  for (size_t i = existing; i < parts.size(); ++i) {
    if (parts[i].size() > kMaxKeyNameLength || !ValidName(parts[i])) {
      return ERROR_INVALID_PARAMETER;
    }
  }
  // Only persistent keys need the file. Volatile ones can be created even when the hive cannot be
  // read or locked.
  if (!makeVolatile && (hive.Unreadable() || !fileLock.Held())) {
    return ERROR_ACCESS_DENIED;
  }
  for (size_t i = existing; i < parts.size(); ++i) {
    node = node->AddChild(std::u16string(parts[i]));
    node->isVolatile = makeVolatile;
    r.path.push_back(node->name);
  }
  // One save covers all the new levels. When it fails no handle is returned, and the next Refresh
  // reads the file again and so removes the keys just added.
  if (!makeVolatile && !hive.Save()) {
    return ERROR_WRITE_FAULT;
  }
  if (disposition) {
    *disposition = REG_CREATED_NEW_KEY;
  }
  *result = NewHandle(hive, r.root, std::move(r.path), access);
  return ERROR_SUCCESS;
}

// Closing a predefined root does nothing and succeeds. A handle that is closed twice gives
// ERROR_INVALID_HANDLE the second time, as it has left the set.
LSTATUS RegCloseKey(HKEY key) {
  if (IsPredefined(key)) {
    return ERROR_SUCCESS;
  }
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  auto it = hive.handles.find(key);
  if (it == hive.handles.end()) {
    return ERROR_INVALID_HANDLE;
  }
  hive.handles.erase(it);
  delete key;
  return ERROR_SUCCESS;
}

// With data null it only reports type and size, so a caller can ask for the size first. The bytes
// are returned as stored, with no terminator added to strings.
LSTATUS RegQueryValueEx(HKEY key, const char16_t* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, key, KEY_QUERY_VALUE);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  RegValue* v = r.node->FindValue(ValueName(name));
  if (!v) {
    return ERROR_FILE_NOT_FOUND;
  }
  if (type) {
    *type = v->type;
  }
  uint32_t needed = static_cast<uint32_t>(v->data.size());
  if (data) {
    if (!size) {
      return ERROR_INVALID_PARAMETER;
    }
    // Nothing is copied in part: for a value of 10 bytes and a buffer of 4, the size is set to 10
    // and the buffer stays as it was. The type has already been reported by then.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed > 0) {  // an empty value's bytes may be no pointer at all
      std::memcpy(data, v->data.data(), needed);
    }
  }
  if (size) {
    *size = needed;
  }
  return ERROR_SUCCESS;
}

// Creates or replaces one value. Null data is accepted with size 0 and stores an empty value.
LSTATUS RegSetValueEx(HKEY key, const char16_t* name, uint32_t type, const uint8_t* data, uint32_t size) {
  if (size > 0 && !data) {
    return ERROR_INVALID_PARAMETER;
  }
  std::u16string valueName = ValueName(name);
  if (!ValidName(valueName)) {
    return ERROR_INVALID_PARAMETER;
  }
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  Hive::WriteLock fileLock(hive);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, key, KEY_SET_VALUE);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  if (r.node->readOnly) {
    return ERROR_ACCESS_DENIED;
  }
  bool persistent = IsPersistent(r.node);
  // Checked before the tree is touched, because a change that cannot be saved must not show up in
  // memory.
  if (persistent && (hive.Unreadable() || !fileLock.Held())) {
    return ERROR_ACCESS_DENIED;
  }
  r.node->synthetic = false;  // a made-up parent key that gets a value of its own is kept from now on
  std::vector<uint8_t> bytes(data, data + size);
  // Replacing in place keeps the value's index for RegEnumValue; a new value goes to the end.
  if (RegValue* v = r.node->FindValue(valueName)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    r.node->values.push_back(RegValue{std::move(valueName), type, std::move(bytes)});
  }
  if (persistent && !hive.Save()) {
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValue(HKEY key, const char16_t* name) {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  Hive::WriteLock fileLock(hive);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, key, KEY_SET_VALUE);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  if (r.node->readOnly) {
    return ERROR_ACCESS_DENIED;
  }
  std::u16string valueName = ValueName(name);
  // A name that does not exist ends here, without writing the file.
  if (!r.node->FindValue(valueName)) {
    return ERROR_FILE_NOT_FOUND;
  }
  bool persistent = IsPersistent(r.node);
  if (persistent && (hive.Unreadable() || !fileLock.Held())) {
    return ERROR_ACCESS_DENIED;
  }
  r.node->RemoveValue(valueName);
  if (persistent && !hive.Save()) {
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// Deletes one key without children, volatile children included. At least one path component is
// required, so neither a root nor the handle's own key can be deleted this way. Handles still open
// on the deleted key give ERROR_KEY_DELETED from then on.
LSTATUS RegDeleteKey(HKEY parent, const char16_t* subKey) {
  std::vector<std::u16string_view> parts = SplitPath(subKey);
  if (parts.empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  Hive::WriteLock fileLock(hive);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, parent, 0);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  RegNode* owner = nullptr;
  RegNode* node = r.node;
  // owner stays one step behind node, since removal is done from the parent's list of children.
  for (std::u16string_view name : parts) {
    owner = node;
    node = node->FindChild(name);
    if (!node) {
      return ERROR_FILE_NOT_FOUND;
    }
  }
  if (node->readOnly || node->synthetic || !node->children.empty()) {
    return ERROR_ACCESS_DENIED;
  }
  // Must be read before the removal, after which node is no longer part of the tree.
  bool persistent = IsPersistent(node);
  if (persistent && (hive.Unreadable() || !fileLock.Held())) {
    return ERROR_ACCESS_DENIED;
  }
  owner->RemoveChild(node);
  if (persistent && !hive.Save()) {
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// Gives the child at index in name order; callers count up from 0 until ERROR_NO_MORE_ITEMS. The
// index refers to the tree as it is now, so a key removed during the count moves the later ones
// down by one.
LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char16_t* name, uint32_t* nameChars) {
  if (!name || !nameChars) {
    return ERROR_INVALID_PARAMETER;
  }
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, key, KEY_ENUMERATE_SUB_KEYS);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  if (index >= r.node->children.size()) {
    return ERROR_NO_MORE_ITEMS;
  }
  const std::u16string& n = r.node->children[index]->name;
  // nameChars includes the terminator on the way in but not on the way out: a name of 4 units
  // needs 5 and reports 4. When the buffer is too small, nameChars is left unchanged.
  if (*nameChars < n.size() + 1) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, n.data(), n.size() * sizeof(char16_t));
  name[n.size()] = 0;
  *nameChars = static_cast<uint32_t>(n.size());
  return ERROR_SUCCESS;
}

// Gives the value at index in order of creation, with the same count rules for the name as
// RegEnumKeyEx. Type, data and size are optional, but data needs size.
LSTATUS RegEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* nameChars, uint32_t* type, uint8_t* data,
                     uint32_t* size) {
  if (!name || !nameChars || (data && !size)) {
    return ERROR_INVALID_PARAMETER;
  }
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, key, KEY_QUERY_VALUE);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  if (index >= r.node->values.size()) {
    return ERROR_NO_MORE_ITEMS;
  }
  const RegValue& v = r.node->values[index];
  if (*nameChars < v.name.size() + 1) {
    return ERROR_MORE_DATA;
  }
  uint32_t needed = static_cast<uint32_t>(v.data.size());
  // Both buffers are checked before anything is copied, so a short data buffer leaves the name
  // untouched too.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, v.name.data(), v.name.size() * sizeof(char16_t));
  name[v.name.size()] = 0;
  *nameChars = static_cast<uint32_t>(v.name.size());
  if (type) {
    *type = v.type;
  }
  if (data && needed > 0) {  // an empty value's bytes may be no pointer at all
    std::memcpy(data, v.data.data(), needed);
  }
  if (size) {
    *size = needed;
  }
  return ERROR_SUCCESS;
}

// Lets callers size their buffers before enumerating. Name lengths are in UTF-16 units without the
// terminator, so a longest name of 12 needs a buffer of 13; data lengths are in bytes. A key with
// no children or values gives zeros, and each result pointer may be null.
LSTATUS RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLength, uint32_t* values,
                        uint32_t* maxValueNameLength, uint32_t* maxValueLength) {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.Refresh();
  Resolved r = ResolveHandle(hive, key, KEY_QUERY_VALUE);
  if (r.status != ERROR_SUCCESS) {
    return r.status;
  }
  uint32_t maxKey = 0;
  for (const auto& c : r.node->children) {
    maxKey = std::max(maxKey, static_cast<uint32_t>(c->name.size()));
  }
  uint32_t maxName = 0;
  uint32_t maxData = 0;
  for (const RegValue& v : r.node->values) {
    maxName = std::max(maxName, static_cast<uint32_t>(v.name.size()));
    maxData = std::max(maxData, static_cast<uint32_t>(v.data.size()));
  }
  if (subKeys) {
    *subKeys = static_cast<uint32_t>(r.node->children.size());
  }
  if (maxSubKeyLength) {
    *maxSubKeyLength = maxKey;
  }
  if (values) {
    *values = static_cast<uint32_t>(r.node->values.size());
  }
  if (maxValueNameLength) {
    *maxValueNameLength = maxName;
  }
  if (maxValueLength) {
    *maxValueLength = maxData;
  }
  return ERROR_SUCCESS;
}

void SetRegistryRoot(const std::string& folder) {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.SetRoot(folder);
}

std::string GetRegistryRoot() {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  return hive.Root();
}

// Hands the path over once: a second call gives an empty string until another damaged file has
// been copied.
std::string TakeSettingsBackupNotice() {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  return hive.TakeBackupNotice();
}

SettingsSaveFailure TakeSettingsSaveFailure() {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  return hive.TakeSaveFailure();
}

// Replaces the earlier hook; an empty function turns it off. A failure that was recorded before
// this call does not run the new hook, so it has to be fetched with TakeSettingsSaveFailure.
void SetSettingsSaveFailureHook(std::function<void()> hook) {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  hive.saveFailureHook_ = std::move(hook);
}

// Only builds the path; the file need not exist yet.
std::string GetRegistryFilePath() {
  Hive& hive = Hive::Get();
  std::lock_guard<std::mutex> lock(hive.mutex);
  return hive.FilePath();
}

}  // namespace btd
