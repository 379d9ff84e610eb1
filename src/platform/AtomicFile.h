#pragma once
// Replacing a file so that a reader, or a drive pulled out right afterwards, sees either the old file
// or the whole new one: the bytes go to a temporary sibling, are flushed with fsync, and the sibling is
// renamed over the target; the folder is flushed too so that the rename itself is on the medium.
//
// The sibling is named ".<name>.tmp-<pid>" (a "-<n>" added when that is taken) so that one left by a
// killed process can be told from the user's files: each writer first removes the siblings of its
// own target that the user's processes no longer alive left, on a file system of this machine.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/OrderedPipeline.h"

namespace btd {

// Streams a replacement. A writer that is not committed removes its temporary file and leaves the
// target as it was.
class AtomicFileWriter {
 public:
  // The mode that keeps a replaced file's own permission and gives a new file 0666 less the umask.
  static constexpr unsigned kTargetMode = ~0u;

  // mode: the permissions the finished file gets (0600 keeps it private), or kTargetMode.
  explicit AtomicFileWriter(std::string target, unsigned mode = kTargetMode);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file; false (errno set) when the folder does not take it, or when the target
  // is a folder (EISDIR) or another thing that is no regular file (EINVAL). A symbolic link to a file
  // is followed: the file it names is replaced, the link stays.
  bool Open();
  // Buffered; false (errno set) when the file refuses the bytes. Once a file has grown large its
  // buffers are written by a thread of the writer while the caller goes on, and a refusal of those
  // bytes is told by the next call.
  bool Write(const char* data, size_t size);
  bool Write(std::string_view data) { return Write(data.data(), data.size()); }
  // Sends what is buffered to the temporary file, so that another descriptor may edit it before the
  // commit; false (errno set) when the file refuses the bytes.
  bool Flush();
  // Flushes, closes and renames over the target, then flushes the folder; false (errno set) when any
  // step fails, in which case the temporary file is gone and the target untouched.
  bool Commit();
  // Drops what was written.
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }
  // The temporary sibling while open.
  const std::string& TempPath() const { return temp_; }

 private:
  // A buffer handed to the thread, and what writing it met.
  struct Chunk {
    std::string bytes;
    int error = 0;
  };

  bool FlushBuffer();
  // Writes the bytes to the temporary file and hands large runs of them to the disk; on the writer's
  // thread once it has one. False with the errno in *error.
  bool WriteOut(const char* data, size_t size, int* error);
  // Waits until the thread has written what it was handed, and takes over its failure.
  void WaitBehind();
  // The same, and the thread ends.
  void StopBehind();

  std::string target_;
  std::string temp_;
  std::string buffer_;
  unsigned mode_;
  int fd_ = -1;
  int error_ = 0;                                   // the first failed write's errno, kept until the commit reports it
  uint64_t written_ = 0;                            // bytes sent to the temporary file
  uint64_t handedOver_ = 0;                         // of them, those whose writeback has been started
  std::unique_ptr<OrderedPipeline<Chunk>> behind_;  // the thread that writes, once the file has grown large
  std::unique_ptr<Chunk> spare_;                    // the last chunk written, for the next buffer
};

// Writes data to path (native bytes) in one go. mode is the permission of a new file, reduced by the
// umask; a file that is replaced keeps its own permission. False on failure, with the errno in *error
// when given; the old file is then untouched and no temporary file is left behind.
bool ReplaceFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0666, int* error = nullptr);

// Whether a name in a folder is a writer's temporary sibling; *pid receives its process id.
bool IsTemporarySiblingName(std::string_view name, pid_t* pid);
// Removes the temporary siblings of the file name in the folder that are the user's, of a process of
// this machine no longer alive. On a shared file system nothing is removed.
void RemoveStaleTemporarySiblings(const std::string& folder, const std::string& name);
// Whether a file system of this statfs type lies on this machine: false for those shared over a
// network (NFS, SMB, ...) and for FUSE mounts, which may be such (sshfs).
bool IsLocalFileSystemType(unsigned long type);

// Called each time a run of bytes has reached a temporary file, with the file's size so far; tests stop
// a writing process there. Returns the hook installed before.
using AtomicWriteHook = std::function<void(const std::string& tempPath, uint64_t bytes)>;
AtomicWriteHook SetAtomicWriteHook(AtomicWriteHook hook);

}  // namespace btd
