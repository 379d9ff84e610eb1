/*
 * Describes single files, sums their contents and collects them in an optionally sorted array.
 * CFileInfoArray::AddDir takes entries from FindMatching, turns each into a CFileInfo and passes
 * it to AddFileInfo, which picks the position. Both sums run through ReadFrom, which feeds file
 * blocks to a callback and advances a byte count kept in the entry, so a later call can continue
 * where an earlier one stopped. The checksum and the CRC keep separate counts and can progress
 * independently.
 */
#include "base/FileInfo.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "base/NativePath.h"
#include "platform/NamedFile.h"

namespace btd {

namespace {

// A multiple of 4, so a full block splits into whole checksum words.
constexpr size_t kReadBlock = 0x4000;

bool Aborted(const std::atomic<bool>* abort) { return abort && abort->load(); }

size_t NameStart(const std::u16string& p) {
  size_t slash = p.rfind(u'/');
  return slash == std::u16string::npos ? 0 : slash + 1;
}

// Extension: from the last dot of the name part on.
size_t ExtStart(const std::u16string& p) {
  size_t name = NameStart(p);
  size_t dot = p.rfind(u'.');
  // A dot before the name part belongs to a folder: "/a.b/track" has no extension, and the end of
  // the string is returned.
  return (dot == std::u16string::npos || dot < name) ? p.size() : dot;
}

}  // namespace

void CFileInfo::CreateFromFindData(const FileFindData& found, const WideString& folder, uintptr_t userValue) {
  userParam = userValue;
  // The parts are joined as they are, so folder must already end with '/' or be empty.
  path = folder;
  path.str() += found.name;
  attributes = found.attributes;
  size = found.size;
  crcBytes = 0;
  checksumBytes = 0;
}

void CFileInfo::Create(const WideString& p, uintptr_t userValue) {
  std::vector<FileFindData> found = FindMatching(p.str());
  if (found.empty()) {
    return;
  }
  const std::u16string& s = p.str();
  WideString folder(std::u16string_view(s).substr(0, NameStart(s)));
  // If the path holds wildcards, the first match in name order is taken.
  CreateFromFindData(found.front(), folder, userValue);
}

WideString CFileInfo::GetDrive() const { return WideString(); }

WideString CFileInfo::GetDir() const {
  const std::u16string& s = path.str();
  return WideString(std::u16string_view(s).substr(0, NameStart(s)));
}

WideString CFileInfo::GetFileTitle() const {
  const std::u16string& s = path.str();
  // Only the last dot splits: "x.tar.gz" gives the title "x.tar", and ".cfg" gives an empty title.
  size_t a = NameStart(s), b = ExtStart(s);
  return WideString(std::u16string_view(s).substr(a, b - a));
}

WideString CFileInfo::GetFileExt() const {
  const std::u16string& s = path.str();
  return WideString(std::u16string_view(s).substr(ExtStart(s)));
}

WideString CFileInfo::GetFilePath() const {
  const std::u16string& s = path.str();
  return WideString(std::u16string_view(s).substr(NameStart(s)));
}

uint64_t CFileInfo::Target(uint64_t count) const {
  if (count == 0 || count > size) {
    return size;
  }
  // Rounds up to whole 32-bit words, so 9 becomes 12. The result may pass the end of a file whose
  // size is no multiple of 4; ReadFrom then stops at the end of the data.
  return (count + 3) & ~uint64_t{3};
}

template <class Fold>
bool CFileInfo::ReadFrom(uint64_t& done, uint64_t target, const std::atomic<bool>* abort, Fold fold) {
  // Nothing left to read, so the file isn't even opened.
  if (done >= target) {
    return true;
  }
  int fd = OpenNamedFileDescriptor(NativePath(path.str()));
  if (fd < 0) {
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  unsigned char block[kReadBlock];
  // The abort flag is checked before each block, so a stop leaves done at a block already folded
  // in and the sum can be resumed.
  while (done < target && !Aborted(abort)) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBlock, target - done));
    // pread takes its position from done, so resuming with a newly opened descriptor needs no
    // seek.
    ssize_t got = ::pread(fd, block, want, static_cast<off_t>(done));
    if (got <= 0) {
      break;
    }
    fold(block, static_cast<size_t>(got));
    done += static_cast<uint64_t>(got);
  }
  ::close(fd);
  // True means only that the file could be opened; an abort, a read error or an early end shows in
  // done staying below target.
  return true;
}

uint32_t CFileInfo::ComputeChecksum(uint64_t count, bool restart, const std::atomic<bool>* abort,
                                    std::atomic<uint64_t>* progress) {
  if (restart) {
    checksum = 0;
    checksumBytes = 0;
  }
  ReadFrom(checksumBytes, Target(count), abort, [&](const unsigned char* p, size_t n) {
    size_t words = n / 4;
    for (size_t i = 0; i < words; ++i) {
      const unsigned char* w = p + 4 * i;
      // The bytes are assembled by hand, which keeps the sum independent of the machine's byte
      // order; it wraps modulo 2^32.
      checksum += static_cast<uint32_t>(w[0]) | (static_cast<uint32_t>(w[1]) << 8) |
                  (static_cast<uint32_t>(w[2]) << 16) | (static_cast<uint32_t>(w[3]) << 24);
    }
    // Trailing bytes count as a word padded with zeros: 01 02 adds 0x0201.
    size_t rest = n % 4;
    if (rest) {
      uint32_t last = 0;
      for (size_t i = 0; i < rest; ++i) {
        last |= static_cast<uint32_t>(p[4 * words + i]) << (8 * i);
      }
      checksum += last;
    }
    if (progress) {
      progress->fetch_add(n);
    }
  });
  return checksum;
}

uint32_t CFileInfo::ComputeCrc(uint64_t count, bool restart, const std::atomic<bool>* abort,
                               std::atomic<uint64_t>* progress) {
  if (restart) {
    // This is the complement of 0, zlib's start value for a new CRC.
    crc = 0xFFFFFFFF;
    crcBytes = 0;
  }
  ReadFrom(crcBytes, Target(count), abort, [&](const unsigned char* p, size_t n) {
    // zlib's crc32 takes and gives the finished (complemented) value.
    crc = ~static_cast<uint32_t>(::crc32(~crc & 0xFFFFFFFFu, p, static_cast<uInt>(n)));
    if (progress) {
      progress->fetch_add(n);
    }
  });
  // Only the returned value is complemented; crc keeps the running register. Before the end of the
  // file is reached, the caller gets that register, not a finished CRC.
  if (crcBytes >= size && size < (uint64_t{1} << 32)) {
    return ~crc;
  }
  return crc;
}

int CFileInfoArray::AddDir(const WideString& folder, const WideString& mask, bool recurse, int sortMode,
                           bool addFolders, const std::atomic<bool>* abort, std::atomic<int>* counter) {
  int added = 0;
  // Folders are found through "*" because the mask applies to files only; "*.bin" would otherwise
  // hide sub-folders from the recursion.
  for (const FileFindData& fd : FindMatching(folder.str() + u"*")) {
    if (fd.IsDirectory()) {
      if (addFolders) {
        CFileInfo info;
        info.CreateFromFindData(fd, folder, 0);
        AddFileInfo(info, sortMode);
        ++added;
        if (counter) {
          counter->fetch_add(1);
        }
      }
      if (recurse) {
        WideString sub = folder;
        sub.str() += fd.name;
        sub.str() += u'/';
        // The nested call has already raised counter for its own entries, so only the return value
        // is added up here.
        added += AddDir(sub, mask, recurse, sortMode, addFolders, abort, counter);
      }
    }
    // Checked after the recursion too, so an abort deep in the tree unwinds through every level
    // with the entries kept.
    if (Aborted(abort)) {
      return added;
    }
  }
  for (const FileFindData& fd : FindMatching(folder.str() + mask.str())) {
    if (!fd.IsDirectory()) {
      CFileInfo info;
      info.CreateFromFindData(fd, folder, 0);
      AddFileInfo(info, sortMode);
      ++added;
      if (counter) {
        counter->fetch_add(1);
      }
    }
    if (Aborted(abort)) {
      break;
    }
  }
  return added;
}

int CFileInfoArray::AddFile(const WideString& p, int sortMode) {
  CFileInfo info;
  info.Create(p, 0);
  return AddFileInfo(info, sortMode);
}

int CFileInfoArray::AddFileInfo(const CFileInfo& info, int sortMode) {
  size_t pos = items_.size();
  // Any other mode appends.
  if (sortMode >= kSortSizeAscending && sortMode <= kSortPathDescending) {
    for (size_t i = 0; i < items_.size(); ++i) {
      const CFileInfo& e = items_[i];
      bool here = false;
      switch (sortMode) {
        case kSortSizeAscending:
          here = e.size >= info.size;
          break;
        case kSortSizeDescending:
          here = e.size <= info.size;
          break;
        case kSortPathAscending:
          here = !(e.path.str() < info.path.str());  // ordinal: "B.txt" sorts before "a.txt"
          break;
        default:
          here = !(e.path.str() > info.path.str());
          break;
      }
      // Inserts before the first entry that doesn't sort ahead of the new one, so equals go in
      // front: adding size 20 ascending to 10, 20, 30 gives position 1. This keeps the array
      // sorted only if all entries were added with the same mode.
      if (here) {
        pos = i;
        break;
      }
    }
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), info);
  return static_cast<int>(pos);
}

}  // namespace btd
