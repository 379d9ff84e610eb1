#pragma once
// A small growable list of file names with their extensions, filled from folder scans.
#include <vector>

#include "base/WideString.h"

namespace btd {

struct FileNameEntry {
  WideString name;       // with its extension
  WideString extension;  // with its dot; empty for none
  int state = 0;         // set by the list's owner
};

class FileNameList {
 public:
  FileNameList() = default;
  ~FileNameList() { Reset(0); }
  FileNameList(const FileNameList&) = delete;
  FileNameList& operator=(const FileNameList&) = delete;

  // Frees every entry; room for n empty entries afterwards, none in use.
  void Reset(int n);
  // Grows to 32 entries when empty, else to twice the count.
  void Add(const WideString& name, const WideString& extension);
  void Set(int index, const WideString& name, const WideString& extension);
  WideString GetName(int index) const;
  WideString GetExtension(int index) const;

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  FileNameEntry& Entry(int index) { return entries_[static_cast<size_t>(index)]; }
  const FileNameEntry& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  int count_ = 0;
  std::vector<FileNameEntry> entries_;
  int capacity_ = 0;
};

// Sub-folders of folder (given a trailing '/'), in ascending path order; their number.
int ListSubFolders(const char16_t* folder, FileNameList& list);
// Files of folder, which must end with '/'; their number.
int ListFiles(const char16_t* folder, FileNameList& list);
// The path of the last entry whose name, with or without its extension, equals name exactly; empty
// when none does. folder ends with '/'.
void FindFileInFolder(WideString& out, const char16_t* folder, const char16_t* name);
// Appends the names of the "*.bin" files of folder; nothing when names is NULL.
void ListBinFiles(const char16_t* folder, std::vector<WideString>* names);

}  // namespace btd
