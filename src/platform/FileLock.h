#pragma once
// An advisory lock on a file (flock), held while the object lives: one home for every layer that
// keeps another instance of the program off a file or folder.
#include <string>

namespace btd {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating it with mode 0600) and locks the file exclusively; tries attempts times, 5 ms
  // apart, while another holder has it. Drops any lock held before. False when the file cannot be
  // opened or stays locked. below is the file's path from the folder root, which is taken as it
  // stands; every folder on the way below it is opened through OpenOwnFolder: a symbolic link there
  // or as the file (ELOOP), a "." or ".." part (EINVAL) and a step onto another mount, the file's
  // included (EXDEV), are refused, and nothing is made. A lock taken on a file or folder that was
  // removed or replaced meanwhile (another process deleting what it held) is no lock on the path and
  // is taken again on what the path names.
  bool LockBelow(const std::string& root, const std::string& below, int attempts = 1);
  // The same with the folder above the one that holds the file as the root.
  bool Lock(const std::string& path, int attempts = 1);
  // The same on an existing folder itself (no file is made): a lock among processes that work in it.
  bool LockFolder(const std::string& path, int attempts = 1);
  void Unlock();
  bool IsLocked() const { return fd_ >= 0; }
  // Removes folder, which holds the locked file directly, and drops the lock: everything else first,
  // the lock file last and closed. A volume that keeps a removed file while it is open (FUSE renames
  // it to .fuse_hidden...) would otherwise keep the folder. The lock file is set aside while still
  // held, so that another instance locking its path meanwhile makes a fresh one, which keeps the
  // folder for it. The folder is walked through the descriptor the lock was taken in: a link in it
  // is removed itself, never entered, and a mount point in it stays as it stands (the removal then
  // fails with EXDEV). first, when given, goes before the rest: when it is a file that cannot be
  // removed, nothing else is. Nothing is removed unless this lock is held in folder, written as the
  // root and the path below it were (ENOLCK), and that path, opened again from the root as the lock
  // was, still names the folder it was taken in (ESTALE). True when the folder is gone; else errno
  // says why.
  bool UnlockAndRemoveFolder(const std::string& folder, const char* first = nullptr);
  // Why the last Lock failed: EWOULDBLOCK while another holder has the file, else the system's
  // error of opening it (ENOENT, EACCES, ENOSPC, ...); 0 after a success.
  int LastError() const { return error_; }

  // True when another open file (of this or another process) holds the lock; false when the file is
  // absent or free. Probing takes and drops the lock at once.
  static bool IsHeldElsewhere(const std::string& path);

 private:
  bool LockFolderPath(const std::string& path, int attempts);

  int fd_ = -1;
  int folderFd_ = -1;  // of the folder that holds the file locked
  int rootFd_ = -1;    // of the root that folder was opened from
  int error_ = 0;
  std::string root_;   // the root's path as given
  std::string below_;  // the folder's path below it
  std::string name_;   // the file's name in the folder
};

}  // namespace btd
