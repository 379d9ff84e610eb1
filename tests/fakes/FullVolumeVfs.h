#pragma once
// A small volume under SQLite, as SQLite's own tests make one: a wrapper of the default VFS,
// registered as the default while it lives, that counts the bytes of the files it opened (a store and
// its journal) as the space they take on one volume. Once room is set, a write that would make those
// files take more than the room left refuses as a full disk does (SQLITE_FULL with errno ENOSPC);
// a deleted journal gives its bytes back. Only connections opened while it is registered are seen.
//
// Two modes play a copy-on-write file system (btrfs) on a full volume: there a journal may not be
// created at all (the system refuses the new file with ENOSPC, and SQLite's retry read-only leaves
// ENOENT, as its own VFS does), and rewriting a page in place takes room as a new page does, so that
// a rollback writing the journal's pages back can fail too.
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace btd::testing {

class FullVolumeVfs {
 public:
  FullVolumeVfs() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "btd-full-volume";
    vfs_.pAppData = this;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.xOpen = &Open;
    vfs_.xDelete = &Delete;
    registered_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
  }
  ~FullVolumeVfs() {
    if (registered_) {
      sqlite3_vfs_unregister(&vfs_);
      sqlite3_vfs_register(base_, 1);
    }
  }
  FullVolumeVfs(const FullVolumeVfs&) = delete;
  FullVolumeVfs& operator=(const FullVolumeVfs&) = delete;

  bool ok() const { return registered_; }
  // From now on the files may take this many bytes more than they take now; negative: no limit.
  void SetRoom(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes < 0 ? -1 : Used() + bytes;
  }
  // From now on no file may grow at all, whatever is given back.
  void Fill() {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = 0;
  }
  // While on, a journal is not created while the room left is below bytes: its open fails as SQLite's
  // own VFS fails it then (SQLITE_CANTOPEN, errno ENOENT from the read-only retry).
  void RefuseJournalUnder(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    journalNeeds_ = bytes;
  }
  // While on, a write over bytes the store file holds needs room as new bytes do.
  void SetCopyOnWrite(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    copyOnWrite_ = on;
  }
  // From now on the most the files take at once (a copy-on-write rewrite counted as new bytes) is
  // watched, whatever the room.
  void WatchPeak() {
    std::lock_guard<std::mutex> lock(mutex_);
    peakBase_ = Used();
    peak_ = peakBase_;
  }
  // The most the files took at once beyond what they took at WatchPeak: the room a command needs.
  int64_t Peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_ - peakBase_;
  }
  // While on, cutting the store file short fails while the room left is below bytes: btrfs needs
  // room for the new extent of the file's last page, so a rollback's truncation can fail too.
  void RefuseTruncateUnder(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    truncateNeeds_ = bytes;
  }
  // Journals refused since the volume was made.
  int JournalRefusals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return journalRefusals_;
  }
  // Writes refused since the volume was made.
  int Refusals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusals_;
  }
  // Cuts of a store file that failed since the volume was made, here or on the system's volume
  // beneath (ENOSPC on a full btrfs): each is a rollback that could not finish.
  int TruncateFailures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return truncateFailures_;
  }

 private:
  struct File {
    sqlite3_file base;  // first: SQLite sees this as the file
    FullVolumeVfs* owner;
    std::string path;
    sqlite3_io_methods methods;
    sqlite3_file* real;  // the default VFS's file, right behind this struct
    bool mainDb;
  };

  // Room left under the limit; a large number for none.
  int64_t RoomLeft() const { return limit_ < 0 ? INT64_MAX : limit_ - Used(); }

  int64_t Used() const {
    int64_t sum = 0;
    for (const auto& [path, size] : sizes_) {
      sum += size;
    }
    return sum;
  }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<FullVolumeVfs*>(vfs->pAppData);
    auto* f = reinterpret_cast<File*>(file);
    std::memset(static_cast<void*>(f), 0, sizeof(File));
    new (&f->path) std::string();
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
    if ((flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (self->journalNeeds_ > 0 && self->RoomLeft() < self->journalNeeds_) {
        ++self->journalRefusals_;
        f->path.~basic_string();
        f->base.pMethods = nullptr;
        errno = ENOENT;
        return SQLITE_CANTOPEN;
      }
    }
    const int rc = self->base_->xOpen(self->base_, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
      f->path.~basic_string();
      f->base.pMethods = nullptr;
      return rc;
    }
    f->owner = self;
    f->path = name ? name : "";
    f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->methods = *f->real->pMethods;
    f->methods.xClose = &Close;
    f->methods.xWrite = &Write;
    f->methods.xTruncate = &Truncate;
    f->methods.xRead = [](sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xRead(real, out, amount, offset);
    };
    f->methods.xSync = [](sqlite3_file* file, int flags) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xSync(real, flags);
    };
    f->methods.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xFileSize(real, size);
    };
    f->methods.xLock = [](sqlite3_file* file, int level) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xLock(real, level);
    };
    f->methods.xUnlock = [](sqlite3_file* file, int level) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xUnlock(real, level);
    };
    f->methods.xCheckReservedLock = [](sqlite3_file* file, int* out) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xCheckReservedLock(real, out);
    };
    f->methods.xFileControl = [](sqlite3_file* file, int op, void* arg) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xFileControl(real, op, arg);
    };
    f->methods.xSectorSize = [](sqlite3_file* file) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xSectorSize(real);
    };
    f->methods.xDeviceCharacteristics = [](sqlite3_file* file) {
      sqlite3_file* real = reinterpret_cast<File*>(file)->real;
      return real->pMethods->xDeviceCharacteristics(real);
    };
    // No shared memory or memory mapping: the store runs with a rollback journal, every byte written.
    f->methods.iVersion = 1;
    f->base.pMethods = &f->methods;
    sqlite3_int64 size = 0;
    f->real->pMethods->xFileSize(f->real, &size);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->sizes_[f->path] = size;
    return SQLITE_OK;
  }

  static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    auto* self = static_cast<FullVolumeVfs*>(vfs->pAppData);
    const int rc = self->base_->xDelete(self->base_, name, syncDir);
    if (rc == SQLITE_OK && name) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->sizes_.erase(name);
    }
    return rc;
  }

  static int Close(sqlite3_file* file) {
    auto* f = reinterpret_cast<File*>(file);
    const int rc = f->real->pMethods->xClose(f->real);
    f->path.~basic_string();
    return rc;
  }

  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    auto* f = reinterpret_cast<File*>(file);
    FullVolumeVfs* self = f->owner;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      int64_t& size = self->sizes_[f->path];
      const int64_t end = offset + amount;
      const int64_t rewritten = self->copyOnWrite_ && f->mainDb ? std::min(end, size) - offset : 0;
      self->peak_ =
          std::max(self->peak_, self->Used() + std::max<int64_t>(rewritten, 0) + std::max<int64_t>(end - size, 0));
      if (rewritten > 0 && self->limit_ >= 0 &&
          self->Used() + rewritten + std::max<int64_t>(end - size, 0) > self->limit_) {
        ++self->refusals_;
        errno = ENOSPC;
        return SQLITE_FULL;
      }
      if (end > size) {
        if (self->limit_ >= 0 && self->Used() + (end - size) > self->limit_) {
          ++self->refusals_;
          errno = ENOSPC;
          return SQLITE_FULL;
        }
        size = end;
      }
    }
    return f->real->pMethods->xWrite(f->real, data, amount, offset);
  }

  static int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    auto* f = reinterpret_cast<File*>(file);
    if (f->mainDb) {
      std::lock_guard<std::mutex> lock(f->owner->mutex_);
      FullVolumeVfs* self = f->owner;
      if (self->truncateNeeds_ > 0 && size < self->sizes_[f->path] && self->RoomLeft() < self->truncateNeeds_) {
        ++self->refusals_;
        ++self->truncateFailures_;
        errno = ENOSPC;
        return SQLITE_IOERR_TRUNCATE;
      }
    }
    const int rc = f->real->pMethods->xTruncate(f->real, size);
    std::lock_guard<std::mutex> lock(f->owner->mutex_);
    if (rc == SQLITE_OK) {
      f->owner->sizes_[f->path] = size;
    } else if (f->mainDb) {
      ++f->owner->truncateFailures_;
    }
    return rc;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  bool registered_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, int64_t> sizes_;  // by path, the files opened through the volume
  int64_t limit_ = -1;
  int refusals_ = 0;
  int64_t journalNeeds_ = 0;
  bool copyOnWrite_ = false;
  int journalRefusals_ = 0;
  int64_t truncateNeeds_ = 0;
  int truncateFailures_ = 0;
  int64_t peakBase_ = 0;
  int64_t peak_ = 0;
};

}  // namespace btd::testing
