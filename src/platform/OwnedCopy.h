#pragma once
// A file of the program's own holding the bytes of a file it was given, so that what it reads later
// no longer depends on the given file: that one may be moved, deleted, replaced or rewritten in place.
// A hard link would share the given file's inode, and a rewrite in place ("wb" truncates the same
// inode) would reach the copy too; so the copy is a clone sharing the blocks copy-on-write where the
// file system offers one (nothing is copied), else a copy made in the kernel (copy_file_range), else a
// plain read and write.
#include <string>

namespace btd {

enum class OwnedCopyKind { kNone, kClone, kKernelCopy, kReadWrite };

// Copies the open file (from its start to its end) into a new file "{folder}{stem}{n}{extension}", n
// counting from 1 to the first name not taken; folder ends with '/'. The new file's path, or empty
// with errno set (nothing is left behind). *kind, when given, says how the bytes got there.
std::string CopyToOwnedFile(int sourceFd, const std::string& folder, const std::string& stem,
                            const std::string& extension, OwnedCopyKind* kind = nullptr);

// The same under the file's own name when nothing holds it in folder, else "{stem}-{n}{extension}",
// n counting from 2: a file that stands there is never replaced.
std::string CopyToFreeName(int sourceFd, const std::string& folder, const std::string& name,
                           OwnedCopyKind* kind = nullptr);

}  // namespace btd
