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
  // opened or stays locked. The file is opened or made only in a real folder: neither it nor the
  // folder that holds it may be a symbolic link (ELOOP), the path above that folder is taken as it is.
  // A lock taken on a file or folder that was removed or replaced meanwhile (another process deleting
  // what it held) is no lock on the path and is taken again on what the path names.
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
  // is removed itself, never entered. first, when given, goes before the rest: when it is a file that
  // cannot be removed, nothing else is. Nothing is removed unless this lock is held in folder
  // (ENOLCK) and folder still names the folder it was taken in, not a link or another one (ESTALE).
  // True when the folder is gone; else errno says why.
  bool UnlockAndRemoveFolder(const std::string& folder, const char* first = nullptr);
  // Why the last Lock failed: EWOULDBLOCK while another holder has the file, else the system's
  // error of opening it (ENOENT, EACCES, ENOSPC, ...); 0 after a success.
  int LastError() const { return error_; }

  // True when another open file (of this or another process) holds the lock; false when the file is
  // absent or free. Probing takes and drops the lock at once.
  static bool IsHeldElsewhere(const std::string& path);

 private:
  bool LockPath(const std::string& path, int attempts, bool folder);

  int fd_ = -1;
  int folderFd_ = -1;  // of the folder that holds the file locked
  int error_ = 0;
  std::string folder_;  // the path of that folder
  std::string name_;    // the file's name in it
};

}  // namespace btd
