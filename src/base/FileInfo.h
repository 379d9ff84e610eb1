#pragma once
// One file or folder found on disk, and the array a folder scan fills.
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/FileFind.h"
#include "base/GpsTime.h"
#include "base/WideString.h"

namespace btd {

class CFileInfo {
 public:
  CFileInfo() = default;
  CFileInfo(const CFileInfo&) = default;
  CFileInfo& operator=(const CFileInfo&) = default;
  ~CFileInfo() = default;

  // path := folder + name; the sums start again.
  void CreateFromFindData(const FileFindData& found, const WideString& folder, uintptr_t userValue);
  // Looks the path up; leaves the entry as it is when nothing is there.
  void Create(const WideString& path, uintptr_t userValue);

  WideString GetDrive() const;      // always empty: there are no drive letters here
  WideString GetDir() const;        // the folder with its final '/'
  WideString GetFileTitle() const;  // the name without its extension
  WideString GetFileExt() const;    // the extension with its dot
  uint64_t GetSize() const { return size; }
  const WideString& GetFullPath() const { return path; }
  WideString GetFilePath() const;  // name with extension, without the folder
  bool IsDirectory() const { return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory); }

  // Sum of the little-endian 32-bit words of the first count bytes (0: the whole file); resumes where
  // the last call stopped unless restart.
  uint32_t ComputeChecksum(uint64_t count, bool restart, const std::atomic<bool>* abort,
                           std::atomic<uint64_t>* progress);
  // CRC-32 of the same bytes; the finished value once the whole file was read.
  uint32_t ComputeCrc(uint64_t count, bool restart, const std::atomic<bool>* abort, std::atomic<uint64_t>* progress);

  uintptr_t userParam = 0;
  WideString path;
  uint32_t attributes = kInvalidFileAttributes;
  uint64_t size = 0;
  GpsTime created, accessed, written;  // not filled by the scans
  uint32_t checksum = 0;
  uint32_t crc = 0xFFFFFFFF;  // running register; complemented only in the result
  uint64_t crcBytes = 0;
  uint64_t checksumBytes = 0;

 private:
  template <class Fold>
  bool ReadFrom(uint64_t& done, uint64_t target, const std::atomic<bool>* abort, Fold fold);
  uint64_t Target(uint64_t count) const;
};

// Sort modes of CFileInfoArray::AddFileInfo.
enum FileInfoSort {
  kSortNone = 0,
  kSortSizeAscending = 2,
  kSortSizeDescending = 3,
  kSortPathAscending = 4,
  kSortPathDescending = 5
};

class CFileInfoArray {
 public:
  CFileInfoArray() = default;
  virtual ~CFileInfoArray() = default;

  // Scans folder (ending with '/'): first the sub-folders through "*" (added when addFolders, entered
  // when recurse), then the files matching mask. Returns the number added.
  int AddDir(const WideString& folder, const WideString& mask, bool recurse, int sortMode, bool addFolders,
             const std::atomic<bool>* abort = nullptr, std::atomic<int>* counter = nullptr);
  int AddFile(const WideString& path, int sortMode);
  virtual int AddFileInfo(const CFileInfo& info, int sortMode);

  int GetSize() const { return static_cast<int>(items_.size()); }
  const CFileInfo& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  CFileInfo& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const CFileInfo& GetAt(int i) const { return items_[static_cast<size_t>(i)]; }
  void RemoveAll() { items_.clear(); }
  std::vector<CFileInfo>::const_iterator begin() const { return items_.begin(); }
  std::vector<CFileInfo>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<CFileInfo> items_;
};

}  // namespace btd
