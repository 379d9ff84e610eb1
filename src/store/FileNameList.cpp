#include "store/FileNameList.h"

#include "base/FileInfo.h"
#include "store/ProjectPaths.h"

namespace btd {

namespace {

void Scan(CFileInfoArray& out, const WideString& folder, const char16_t* mask) {
  out.AddDir(folder, WideString(mask), false, kSortPathAscending, true);
}

WideString WithSlash(const char16_t* folder) {
  WideString f;
  SetTrailingBackslash(f, folder, true);
  return f;
}

int FillList(const CFileInfoArray& scan, FileNameList& list, bool folders) {
  int n = 0;
  for (const CFileInfo& info : scan) {
    if (info.IsDirectory() == folders) {
      ++n;
    }
  }
  list.Reset(n);
  for (const CFileInfo& info : scan) {
    if (info.IsDirectory() == folders) {
      list.Add(info.GetFilePath(), info.GetFileExt());
    }
  }
  return n;
}

}  // namespace

void FileNameList::Reset(int n) {
  entries_.clear();
  entries_.shrink_to_fit();
  if (n > 0) {
    entries_.resize(static_cast<size_t>(n));
  }
  capacity_ = n > 0 ? n : 0;
  count_ = 0;
}

void FileNameList::Add(const WideString& name, const WideString& extension) {
  if (count_ >= capacity_) {
    capacity_ = count_ == 0 ? 32 : 2 * count_;
    entries_.resize(static_cast<size_t>(capacity_));
  }
  FileNameEntry& e = entries_[static_cast<size_t>(count_)];
  e.name = name;
  e.extension = extension;
  ++count_;
}

void FileNameList::Set(int index, const WideString& name, const WideString& extension) {
  if (index >= 0 && index < count_) {
    entries_[static_cast<size_t>(index)].name = name;
    entries_[static_cast<size_t>(index)].extension = extension;
  }
}

WideString FileNameList::GetName(int index) const {
  return (index >= 0 && index < count_) ? entries_[static_cast<size_t>(index)].name : WideString();
}

WideString FileNameList::GetExtension(int index) const {
  return (index >= 0 && index < count_) ? entries_[static_cast<size_t>(index)].extension : WideString();
}

int ListSubFolders(const char16_t* folder, FileNameList& list) {
  CFileInfoArray scan;
  Scan(scan, WithSlash(folder), u"*");
  return FillList(scan, list, true);
}

int ListFiles(const char16_t* folder, FileNameList& list) {
  CFileInfoArray scan;
  Scan(scan, WideString(folder ? folder : u""), u"*");
  return FillList(scan, list, false);
}

void FindFileInFolder(WideString& out, const char16_t* folder, const char16_t* name) {
  out.Empty();
  std::u16string_view wanted(name ? name : u"");
  CFileInfoArray scan;
  Scan(scan, WideString(folder ? folder : u""), u"*");
  for (const CFileInfo& info : scan) {
    WideString full = info.GetFilePath();
    if (full.str() == wanted || info.GetFileTitle().str() == wanted) {
      JoinPath(out, folder, full.GetBuffer(), false);
    }
  }
}

void ListBinFiles(const char16_t* folder, std::vector<WideString>* names) {
  if (!names) {
    return;
  }
  CFileInfoArray scan;
  Scan(scan, WithSlash(folder), u"*.bin");
  for (const CFileInfo& info : scan) {
    if (!info.IsDirectory()) {
      names->push_back(info.GetFilePath());
    }
  }
}

}  // namespace btd
