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
  // opened or stays locked.
  bool Lock(const std::string& path, int attempts = 1);
  void Unlock();
  bool IsLocked() const { return fd_ >= 0; }

  // True when another open file (of this or another process) holds the lock; false when the file is
  // absent or free. Probing takes and drops the lock at once.
  static bool IsHeldElsewhere(const std::string& path);

 private:
  int fd_ = -1;
};

}  // namespace btd
