#include "store/ZipAddFolder.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "base/ConvertUtf.h"
#include "base/FileFind.h"
#include "base/FileInfo.h"
#include "base/NativePath.h"
#include "base/PathParts.h"

namespace btd {

namespace {

constexpr unsigned long kUtf8NamesFlag = 0x800;  // general purpose bit 11: names are UTF-8

zip_fileinfo InfoFor(const std::string& nativePath, bool folder) {
  zip_fileinfo info{};
  struct stat st;
  std::time_t when = ::stat(nativePath.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&when, &tm);
  info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
  info.external_fa = folder ? kFileAttributeDirectory : 0;
  return info;
}

bool OpenEntry(zipFile archive, const std::string& name, const zip_fileinfo& info, bool folder) {
  bool ascii = true;
  for (unsigned char c : name) {
    ascii = ascii && c < 0x80;
  }
  return zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, folder ? 0 : Z_DEFLATED,
                                 folder ? 0 : Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                 nullptr, 0, 0, ascii ? 0 : kUtf8NamesFlag, 1) == ZIP_OK;
}

bool AddFile(zipFile archive, const std::string& entryName, const std::string& nativePath) {
  FILE* in = std::fopen(nativePath.c_str(), "rb");
  if (!in) {
    return false;
  }
  bool ok = OpenEntry(archive, entryName, InfoFor(nativePath, false), false);
  if (ok) {
    char buffer[16384];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      if (zipWriteInFileInZip(archive, buffer, static_cast<unsigned>(got)) != ZIP_OK) {
        ok = false;
        break;
      }
    }
    ok = !std::ferror(in) && ok;
    ok = zipCloseFileInZip(archive) == ZIP_OK && ok;
  }
  std::fclose(in);
  return ok;
}

}  // namespace

void ZipAddFolder(zipFile archive, const char16_t* folder, const char16_t* prefix, int level) {
  if (!archive || !folder) {
    return;
  }
  std::u16string pre(prefix ? prefix : u"");
  CFileInfoArray scan;
  scan.AddDir(WideString(folder), WideString(u"*"), false, kSortPathAscending, true);
  for (const CFileInfo& info : scan) {
    std::u16string name = info.GetFilePath().str();
    std::u16string entryName = pre.empty() ? name : pre + u"/" + name;
    if (info.IsDirectory()) {
      if (level == 1 && EqualNamesNoCase(info.GetFileTitle().str(), u"image")) {
        continue;
      }
      std::string entry = Utf16ToUtf8(entryName) + "/";
      if (OpenEntry(archive, entry, InfoFor(NativePath(info.path.str()), true), true)) {
        zipCloseFileInZip(archive);
      }
      std::u16string sub = info.path.str() + u"/";
      ZipAddFolder(archive, sub.c_str(), entryName.c_str(), level + 1);
    } else {
      AddFile(archive, Utf16ToUtf8(entryName), NativePath(info.path.str()));
    }
  }
}

bool ZipAddFileEntry(zipFile archive, const char16_t* path, const char16_t* entryName) {
  return archive != nullptr && path != nullptr && entryName != nullptr &&
         AddFile(archive, Utf16ToUtf8(entryName), NativePath(path));
}

bool ZipAddFolderEntry(zipFile archive, const char16_t* entryName) {
  if (archive == nullptr || entryName == nullptr) {
    return false;
  }
  const std::string entry = Utf16ToUtf8(entryName) + "/";
  if (!OpenEntry(archive, entry, InfoFor(std::string(), true), true)) {
    return false;
  }
  return zipCloseFileInZip(archive) == ZIP_OK;
}

}  // namespace btd
