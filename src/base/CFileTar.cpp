#include "base/CFileTar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/NativePath.h"
#include "platform/NamedFile.h"

namespace btd {

namespace {

void PutU32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) {
    ++n;
  }
  return n;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The name as a relative path of this system.
std::u16string LocalName(const char16_t* name) {
  std::u16string local(name);
  for (char16_t& c : local) {
    if (c == u'\\') {
      c = u'/';
    }
  }
  return local;
}

std::string Native(const std::u16string& path) { return NativePath(path); }

FILE* OpenFile(const std::u16string& path, const char* mode) {
  if (std::string_view(mode) == "rb") {
    return OpenNamedFile(Native(path));
  }
  return std::fopen(Native(path).c_str(), mode);
}

bool ReadExactly(FILE* f, unsigned char* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }

}  // namespace

void TarHeader::Init() {
  std::memset(text, 0, sizeof text);
  count = 0;
  magic = kTarMagic;
}

int TarHeader::ReserveEntry() {
  if (count >= static_cast<uint32_t>(kTarMaxEntries)) {
    return 0;
  }
  return static_cast<int>(++count);
}

bool TarHeader::SetText(const char* newText) {
  if (newText == nullptr) {
    return false;
  }
  size_t n = std::strlen(newText);
  if (n >= sizeof text) {
    return false;
  }
  std::memset(text, 0, sizeof text);
  std::memcpy(text, newText, n);
  return true;
}

void TarHeader::Encode(unsigned char* out) const {
  std::memset(out, 0, kTarHeaderSize);
  std::memcpy(out, text, sizeof text);
  out[511] = 0;
  PutU32(out + 512, count);
  PutU32(out + 516, magic);
}

void TarHeader::Decode(const unsigned char* in) {
  std::memcpy(text, in, sizeof text);
  text[sizeof text - 1] = 0;
  count = GetU32(in + 512);
  magic = GetU32(in + 516);
}

void TarEntry::Encode(unsigned char* out) const {
  std::memset(out, 0, kTarEntrySize);
  PutU32(out, offset);
  PutU32(out + 4, size);
  for (int i = 0; i < kTarNameChars - 1 && name[i] != 0; ++i) {
    out[8 + 2 * i] = static_cast<unsigned char>(name[i] & 0xFF);
    out[9 + 2 * i] = static_cast<unsigned char>(name[i] >> 8);
  }
  for (int i = 0; i < kTarTextBytes - 1 && text[i] != 0; ++i) {
    out[520 + i] = static_cast<unsigned char>(text[i]);
  }
  PutU32(out + 776, isFolder);
}

bool TarEntry::Decode(const unsigned char* in) {
  offset = GetU32(in);
  size = GetU32(in + 4);
  bool nameEnds = false;
  for (int i = 0; i < kTarNameChars; ++i) {
    name[i] = static_cast<char16_t>(in[8 + 2 * i] | (in[9 + 2 * i] << 8));
    nameEnds = nameEnds || name[i] == 0;
  }
  std::memcpy(text, in + 520, sizeof text);
  bool textEnds = std::memchr(text, 0, sizeof text) != nullptr;
  isFolder = GetU32(in + 776);
  name[kTarNameChars - 1] = 0;
  text[kTarTextBytes - 1] = 0;
  return nameEnds && textEnds;
}

CFileTar::CFileTar() { header_.Init(); }

CFileTar::~CFileTar() = default;

void CFileTar::SetBaseFolder(const char16_t* path) {
  baseFolder_ = path != nullptr ? path : u"";
  if (baseFolder_.empty() || baseFolder_.back() != u'/') {
    baseFolder_.push_back(u'/');
  }
}

const TarEntry* CFileTar::GetEntry(int number) const {
  if (number < 1 || number > GetCount()) {
    return nullptr;
  }
  return entries_[static_cast<size_t>(number)].get();
}

int CFileTar::AddEntry(const char16_t* name, const char* text, uint32_t size, bool folder) {
  auto entry = std::make_unique<TarEntry>();
  std::memset(entry.get(), 0, sizeof(TarEntry));
  // Stored with "\" between folders: the archive format's separator, whatever the system's is.
  size_t n = WideLength(name);
  for (size_t i = 0; i < n; ++i) {
    entry->name[i] = name[i] == u'/' ? u'\\' : name[i];
  }
  if (text != nullptr) {
    std::memcpy(entry->text, text, std::strlen(text));
  }
  entry->size = size;
  entry->isFolder = folder ? 1 : 0;
  int number = header_.ReserveEntry();
  if (number == 0) {
    return 1;
  }
  entries_[static_cast<size_t>(number)] = std::move(entry);
  return 0;
}

int CFileTar::AddFile(const char16_t* name, const char* text) {
  if (name == nullptr || WideLength(name) >= kTarNameChars || (text != nullptr && std::strlen(text) >= kTarTextBytes) ||
      GetCount() >= kTarMaxEntries) {
    return 1;
  }
  FILE* f = OpenFile(baseFolder_ + LocalName(name), "rb");
  if (f == nullptr) {
    return 1;
  }
  struct stat st;
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0xFFFFFFFFLL;
  std::fclose(f);
  if (!ok) {
    return 1;
  }
  return AddEntry(name, text, static_cast<uint32_t>(st.st_size), false);
}

int CFileTar::AddFolder(const char16_t* name, const char* text) {
  if (name == nullptr || WideLength(name) >= kTarNameChars || (text != nullptr && std::strlen(text) >= kTarTextBytes)) {
    return 1;
  }
  return AddEntry(name, text, 0, true);
}

int CFileTar::AppendFileData(FILE* archive, const char16_t* path, uint32_t size) {
  if (archive == nullptr || path == nullptr) {
    return 1;
  }
  FILE* f = OpenFile(path, "rb");
  if (f == nullptr) {
    return 1;
  }
  std::vector<unsigned char> block(kTarCopyBlock);
  uint32_t left = size;
  int result = 0;
  while (left > 0) {
    size_t want = left < kTarCopyBlock ? left : kTarCopyBlock;
    size_t got = std::fread(block.data(), 1, want, f);
    if (got == 0 || std::fwrite(block.data(), 1, got, archive) != got) {
      result = 1;  // the file shrank since it was added, or the archive is full
      break;
    }
    left -= static_cast<uint32_t>(got);
  }
  std::fclose(f);
  return result;
}

int CFileTar::Write(const char16_t* archivePath) {
  if (archivePath == nullptr) {
    return 1;
  }
  std::u16string path(archivePath);
  FILE* out = OpenFile(path, "wb");
  if (out == nullptr) {
    return 1;
  }
  bool ok = true;
  unsigned char header[kTarHeaderSize];
  header_.Encode(header);
  ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;

  uint64_t running = kTarHeaderSize + static_cast<uint64_t>(GetCount()) * kTarEntrySize;
  unsigned char record[kTarEntrySize];
  for (int i = 1; ok && i <= GetCount(); ++i) {
    TarEntry& entry = *entries_[static_cast<size_t>(i)];
    if (running > 0xFFFFFFFFULL) {
      ok = false;  // offsets are 32-bit
      break;
    }
    entry.offset = static_cast<uint32_t>(running);
    entry.Encode(record);
    ok = std::fwrite(record, 1, sizeof record, out) == sizeof record;
    running += entry.size;
  }
  for (int i = 1; ok && i <= GetCount(); ++i) {
    const TarEntry& entry = *entries_[static_cast<size_t>(i)];
    if (entry.isFolder == 0) {
      ok = AppendFileData(out, (baseFolder_ + LocalName(entry.name)).c_str(), entry.size) == 0;
    }
  }
  if (std::fclose(out) != 0) {
    ok = false;
  }
  if (!ok) {
    std::remove(Native(path).c_str());
    return 1;
  }
  return 0;
}

int ReadTarHeader(const char16_t* archivePath, TarHeader* header) {
  if (archivePath == nullptr || header == nullptr) {
    return 1;
  }
  std::memset(header, 0, sizeof(TarHeader));
  FILE* f = OpenFile(archivePath, "rb");
  if (f == nullptr) {
    return 1;
  }
  unsigned char bytes[kTarHeaderSize];
  bool ok = ReadExactly(f, bytes, sizeof bytes);
  std::fclose(f);
  if (!ok) {
    return 1;
  }
  header->Decode(bytes);
  return header->count <= static_cast<uint32_t>(kTarMaxEntries) ? 0 : 1;
}

int ReadTarEntry(const char16_t* archivePath, TarEntry* entry, int number) {
  if (entry == nullptr) {
    return 1;
  }
  TarHeader header;
  if (ReadTarHeader(archivePath, &header) != 0 || number < 1 || header.GetCount() < 1) {
    return 1;
  }
  // Reading walks the records from the first and stops at the last one, so a number past the count
  // gives the last entry.
  number = std::min(number, header.GetCount());
  FILE* f = OpenFile(archivePath, "rb");
  if (f == nullptr) {
    return 1;
  }
  unsigned char record[kTarEntrySize];
  long position = static_cast<long>(kTarHeaderSize + static_cast<size_t>(number - 1) * kTarEntrySize);
  bool ok = std::fseek(f, position, SEEK_SET) == 0 && ReadExactly(f, record, sizeof record);
  std::fclose(f);
  if (!ok || !entry->Decode(record)) {
    return 1;
  }
  return 0;
}

int ExtractTarEntry(const char16_t* archivePath, int number, const char16_t* destinationPath) {
  if (destinationPath == nullptr) {
    return 1;
  }
  TarEntry entry;
  if (ReadTarEntry(archivePath, &entry, number) != 0) {
    return 1;
  }
  std::string destination = NativePath(destinationPath);
  if (entry.isFolder != 0) {
    return ::mkdir(destination.c_str(), 0777) == 0 ? 0 : 1;
  }
  FILE* in = OpenFile(archivePath, "rb");
  if (in == nullptr) {
    return 1;
  }
  FILE* out = std::fopen(destination.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return 1;
  }
  bool ok = std::fseek(in, static_cast<long>(entry.offset), SEEK_SET) == 0;
  std::vector<unsigned char> block(kTarCopyBlock);
  uint32_t left = entry.size;
  while (ok && left > 0) {
    size_t want = left > kTarCopyBlock ? kTarCopyBlock : left;
    ok = ReadExactly(in, block.data(), want) && std::fwrite(block.data(), 1, want, out) == want;
    left -= static_cast<uint32_t>(want);
  }
  std::fclose(in);
  if (std::fclose(out) != 0) {
    ok = false;
  }
  if (!ok) {
    std::remove(destination.c_str());
    return 1;
  }
  return 0;
}

bool IsSafeTarName(const char16_t* name) {
  if (name == nullptr || name[0] == 0 || IsSeparator(name[0])) {
    return false;
  }
  if (name[1] == u':') {
    return false;  // a drive prefix such as C:
  }
  std::u16string_view rest(name);
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) {
      ++end;
    }
    if (rest.substr(0, end) == u"..") {
      return false;
    }
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return true;
}

int ExtractTar(const char16_t* archivePath, const char16_t* destinationFolder) {
  if (destinationFolder == nullptr) {
    return 1;
  }
  TarHeader header;
  if (ReadTarHeader(archivePath, &header) != 0) {
    return 1;
  }
  std::u16string folder(destinationFolder);
  if (folder.empty() || folder.back() != u'/') {
    folder.push_back(u'/');
  }
  int result = 0;
  for (int i = 1; i <= header.GetCount(); ++i) {
    TarEntry entry;
    if (ReadTarEntry(archivePath, &entry, i) != 0 || !IsSafeTarName(entry.name)) {
      result = 1;
      continue;
    }
    std::u16string destination = folder + LocalName(entry.name);
    if (entry.isFolder != 0) {
      std::error_code ec;
      if (std::filesystem::is_directory(FsPath(destination), ec)) {
        continue;
      }
    }
    if (ExtractTarEntry(archivePath, i, destination.c_str()) != 0) {
      result = 1;
    }
  }
  return result;
}

}  // namespace btd
