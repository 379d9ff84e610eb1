#include "base/CRegistry.h"

#include <algorithm>
#include <cstring>

#include "base/Format.h"

namespace btd {

namespace {

constexpr uint32_t kLoadDataBytes = 2048;
constexpr uint32_t kLoadNameChars = 260;
constexpr uint32_t kDeleteNameChars = 260;

std::u16string CutText(const char16_t* text, size_t limit) {
  if (!text) {
    return {};
  }
  size_t n = std::char_traits<char16_t>::length(text);
  return std::u16string(text, std::min(n, limit));
}

std::vector<uint8_t> Utf16Bytes(const char16_t* chars, size_t count) {
  std::vector<uint8_t> out(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = static_cast<uint8_t>(chars[i]);
    out[2 * i + 1] = static_cast<uint8_t>(chars[i] >> 8);
  }
  return out;
}

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'z') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'Z') {
    return c - u'A' + 10;
  }
  return 99;
}

// An unsigned 32-bit number whose base follows its prefix: "0x" hexadecimal, a leading 0 octal, else
// decimal; a minus sign negates, an overflow gives the largest value.
uint32_t ParseUnsignedAuto(const char16_t* p) {
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) {
    ++p;
  }
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    ++p;
  }
  int base = 10;
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == u'0') {
    base = 8;
  }
  uint64_t v = 0;
  bool overflow = false;
  for (; DigitValue(*p) < base; ++p) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
    if (v > 0xFFFFFFFFull) {
      overflow = true;
      v = 0xFFFFFFFFull;
    }
  }
  if (overflow) {
    return 0xFFFFFFFFu;
  }
  uint32_t u = static_cast<uint32_t>(v);
  return negative ? static_cast<uint32_t>(0u - u) : u;
}

std::u16string BinaryAsText(const std::vector<uint8_t>& bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size() && out.size() < kRegEntryTextChars - 1; i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) {
      break;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

// ---- CRegEntry ----

CRegEntry::CRegEntry(CRegistry* entryOwner) { Init(entryOwner); }

void CRegEntry::Init(CRegistry* entryOwner) {
  owner = entryOwner;
  type = 0;
  exists = false;
  number = 0;
  name.clear();
  text.clear();
  textAllocated = false;
  binary.clear();
  multi.clear();
}

void CRegEntry::EnsureTextBuffer() {
  if (!textAllocated) {
    text.clear();
    text.reserve(kRegEntryTextChars);
    textAllocated = true;
  }
}

void CRegEntry::ReloadForRead() {
  if (owner && (owner->flags & RegNoCache) && !(owner->flags & RegLoading) && !name.empty() &&
      owner->AutoOpen(KEY_QUERY_VALUE)) {
    owner->Refresh();
  }
}

bool CRegEntry::Write(uint32_t valueType, const uint8_t* data, uint32_t size) {
  if (!owner || (owner->flags & RegLoading)) {
    return true;
  }
  if (name.empty() || !owner->AutoOpen(KEY_SET_VALUE)) {
    return false;
  }
  LSTATUS status = RegSetValueEx(owner->key, name.c_str(), valueType, data, size);
  owner->AutoClose();
  return status == ERROR_SUCCESS;
}

bool CRegEntry::SetString(const char16_t* value) {
  if (!value) {
    value = u"";
  }
  EnsureTextBuffer();
  type = REG_SZ;
  exists = true;
  text = CutText(value, kRegEntryTextChars - 1);
  size_t length = std::char_traits<char16_t>::length(value);
  std::vector<uint8_t> data = Utf16Bytes(value, length + 1);
  return Write(REG_SZ, data.data(), static_cast<uint32_t>(data.size()));
}

bool CRegEntry::SetNumber(uint32_t value) {
  type = REG_DWORD;
  exists = true;
  number = value;
  uint8_t data[4];
  for (int i = 0; i < 4; ++i) {
    data[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return Write(REG_DWORD, data, 4);
}

bool CRegEntry::SetBinary(const uint8_t* bytes, uint32_t count) {
  if (count == 0 || !bytes) {
    return true;
  }
  type = REG_BINARY;
  exists = true;
  binary.assign(bytes, bytes + count);
  return Write(REG_BINARY, bytes, count);
}

bool CRegEntry::SetMultiString(const char16_t* chars, uint32_t count, bool keepItems) {
  if (!chars) {
    count = 0;
  }
  if (!keepItems) {
    type = REG_MULTI_SZ;
    multi.clear();
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (chars[i] == 0) {
        if (i == start) {
          break;  // an empty item ends the list
        }
        multi.emplace_back(chars + start, i - start);
        start = i + 1;
      }
    }
  }
  exists = true;
  std::vector<uint8_t> data = Utf16Bytes(chars, count);
  return Write(REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size()));
}

const char16_t* CRegEntry::GetString() {
  ReloadForRead();
  EnsureTextBuffer();
  switch (type) {
    case REG_SZ:
      break;
    case REG_DWORD:
      text = FormatWide(u"%lu", static_cast<unsigned long>(number));
      break;
    case REG_BINARY:
      text = BinaryAsText(binary);
      break;
    case REG_MULTI_SZ:
      text.clear();
      for (const std::u16string& item : multi) {
        if (text.size() + item.size() + 1 > kRegEntryTextChars - 1) {
          break;
        }
        text += item;
        text.push_back(0);
      }
      break;
    default:
      text.clear();
      break;
  }
  return text.c_str();
}

uint32_t CRegEntry::GetNumber() {
  ReloadForRead();
  if (type == REG_SZ || type == REG_BINARY) {
    return ParseUnsignedAuto(GetString());
  }
  return number;
}

uint32_t CRegEntry::GetBinary(uint8_t* buffer, uint32_t n) {
  ReloadForRead();
  uint32_t count = std::min(n, static_cast<uint32_t>(binary.size()));
  if (buffer && count > 0) {
    std::memcpy(buffer, binary.data(), count);
  }
  return count;
}

uint32_t CRegEntry::GetBinaryLength() {
  ReloadForRead();
  return static_cast<uint32_t>(binary.size());
}

const char16_t* CRegEntry::GetMultiString(char16_t* buffer, uint32_t maxChars) {
  ReloadForRead();
  if (!buffer || maxChars == 0) {
    return buffer;
  }
  buffer[0] = 0;
  if (type != REG_MULTI_SZ) {
    return buffer;
  }
  uint32_t pos = 0;
  for (const std::u16string& item : multi) {
    if (pos + item.size() + 1 >= maxChars) {
      break;  // keep room for the final NUL
    }
    std::memcpy(buffer + pos, item.data(), item.size() * sizeof(char16_t));
    pos += static_cast<uint32_t>(item.size());
    buffer[pos++] = 0;
  }
  buffer[pos] = 0;
  return buffer;
}

int CRegEntry::MultiCount() {
  ReloadForRead();
  return static_cast<int>(multi.size());
}

const char16_t* CRegEntry::MultiGetAt(int index) {
  ReloadForRead();
  if (index < 0 || index >= static_cast<int>(multi.size())) {
    return u"";
  }
  return multi[index].c_str();
}

uint32_t CRegEntry::MultiLength(bool noReload) {
  if (!noReload) {
    ReloadForRead();
  }
  if (multi.empty()) {
    return 0;
  }
  uint32_t n = 1;
  for (const std::u16string& item : multi) {
    n += static_cast<uint32_t>(item.size()) + 1;
  }
  return n;
}

bool CRegEntry::WriteMulti() {
  std::u16string all;
  for (const std::u16string& item : multi) {
    all += item;
    all.push_back(0);
  }
  all.push_back(0);
  return SetMultiString(all.data(), static_cast<uint32_t>(all.size()), true);
}

bool CRegEntry::MultiSetAt(int index, const char16_t* value) {
  if (index < 0 || index > static_cast<int>(multi.size())) {
    return false;
  }
  std::u16string item = value ? std::u16string(value) : std::u16string();
  if (index == static_cast<int>(multi.size())) {
    multi.push_back(std::move(item));
  } else {
    multi[index] = std::move(item);
  }
  type = REG_MULTI_SZ;
  return WriteMulti();
}

bool CRegEntry::MultiRemoveAt(int index) {
  if (index < 0 || index >= static_cast<int>(multi.size())) {
    return false;
  }
  multi.erase(multi.begin() + index);
  return WriteMulti();
}

CRegEntry& CRegEntry::operator=(CRegEntry& other) {
  if (&other == this) {
    return *this;
  }
  if (name.empty()) {
    name = other.name;
  }
  switch (other.type) {
    case REG_SZ:
      SetString(other.text.c_str());
      break;
    case REG_BINARY:
      SetBinary(other.binary.data(), static_cast<uint32_t>(other.binary.size()));
      break;
    case REG_MULTI_SZ: {
      std::u16string all;
      for (const std::u16string& item : other.multi) {
        all += item;
        all.push_back(0);
      }
      all.push_back(0);
      SetMultiString(all.data(), static_cast<uint32_t>(all.size()), false);
      break;
    }
    case REG_DWORD:
      SetNumber(other.number);
      break;
    default:
      break;
  }
  return *this;
}

bool CRegEntry::Delete() {
  exists = false;
  if (!owner || name.empty()) {
    return false;
  }
  if (owner->flags & RegLoading) {
    return true;
  }
  if (!owner->AutoOpen(KEY_SET_VALUE)) {
    return false;
  }
  LSTATUS status = RegDeleteValue(owner->key, name.c_str());
  owner->AutoClose();
  return status == ERROR_SUCCESS;
}

// ---- CRegistry ----

CRegistry::CRegistry(uint32_t registryFlags) : flags(registryFlags) {}

CRegistry::~CRegistry() { Close(); }

bool CRegistry::Open(const char16_t* subKeyPath, HKEY rootKey, REGSAM access, bool reopen) {
  std::u16string path = subKeyPath ? std::u16string(subKeyPath) : std::u16string();
  if (!reopen) {
    if (hasPath && !RegNameEqual(keyPath, path)) {
      entries.clear();
      keyPath = path;
    } else if (!hasPath) {
      keyPath = path;
      hasPath = true;
    }
  }
  root = rootKey;
  Close();
  if ((flags & RegAutoOpen) && !reopen) {
    access = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY;
  } else if (flags & RegCreate) {
    access |= KEY_CREATE_SUB_KEY;
  }
  HKEY opened = nullptr;
  LSTATUS status = (flags & RegCreate)
                       ? RegCreateKeyEx(rootKey, keyPath.c_str(), REG_OPTION_NON_VOLATILE, access, &opened, nullptr)
                       : RegOpenKeyEx(rootKey, keyPath.c_str(), 0, access, &opened);
  if (status != ERROR_SUCCESS) {
    return false;
  }
  key = opened;
  return reopen ? true : Refresh();
}

void CRegistry::Close() {
  if (key) {
    RegCloseKey(key);
    key = nullptr;
  }
}

bool CRegistry::AutoOpen(REGSAM access) {
  if (!key && (flags & RegAutoOpen) && hasPath) {
    Open(keyPath.c_str(), root, access, true);
  }
  return key != nullptr;
}

void CRegistry::AutoClose() {
  if (flags & RegAutoOpen) {
    Close();
  }
}

bool CRegistry::Refresh() {
  if ((flags & RegAutoOpen) && !AutoOpen(KEY_QUERY_VALUE)) {
    return false;
  }
  if (!key) {
    return false;
  }
  uint32_t count = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, &count, nullptr, nullptr) != ERROR_SUCCESS) {
    AutoClose();
    return false;
  }
  uint32_t saved = flags;
  flags = (flags | RegLoading) & ~RegAutoOpen;
  std::vector<uint8_t> data(kLoadDataBytes);
  char16_t valueName[kLoadNameChars];
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameChars = kLoadNameChars;
    uint32_t size = kLoadDataBytes;
    uint32_t valueType = 0;
    if (RegEnumValue(key, i, valueName, &nameChars, &valueType, data.data(), &size) != ERROR_SUCCESS) {
      continue;
    }
    switch (valueType) {
      case REG_SZ: {
        std::u16string value;
        for (uint32_t k = 0; k + 1 < size; k += 2) {
          char16_t c = static_cast<char16_t>(data[k] | (data[k + 1] << 8));
          if (c == 0) {
            break;
          }
          value.push_back(c);
        }
        (*this)[valueName]->SetString(value.c_str());
        break;
      }
      case REG_BINARY:
        (*this)[valueName]->SetBinary(data.data(), size);
        break;
      case REG_DWORD: {
        uint32_t n = 0;
        for (uint32_t k = 0; k < std::min<uint32_t>(size, 4); ++k) {
          n |= static_cast<uint32_t>(data[k]) << (8 * k);
        }
        (*this)[valueName]->SetNumber(n);
        break;
      }
      case REG_MULTI_SZ: {
        std::vector<char16_t> chars(size / 2);
        for (uint32_t k = 0; k < size / 2; ++k) {
          chars[k] = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
        }
        (*this)[valueName]->SetMultiString(chars.data(), size / 2, false);
        break;
      }
      default:
        break;  // REG_EXPAND_SZ and the rest are not kept
    }
  }
  flags = saved;
  AutoClose();
  return true;
}

CRegEntry* CRegistry::operator[](const char16_t* valueName) {
  std::u16string_view wanted = valueName ? std::u16string_view(valueName) : std::u16string_view();
  if (wanted.size() > kRegEntryNameChars) {
    wanted = wanted.substr(0, kRegEntryNameChars);
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (RegNameEqual((*it)->name, wanted)) {
      return it->get();
    }
  }
  entries.push_back(std::make_unique<CRegEntry>(this));
  entries.back()->name = std::u16string(wanted);
  return entries.back().get();
}

bool CRegistry::KeyExists(const char16_t* subKeyPath, HKEY rootKey) {
  HKEY probe = nullptr;
  if (RegOpenKeyEx(rootKey, subKeyPath, 0, KEY_QUERY_VALUE, &probe) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(probe);
  return true;
}

bool CRegistry::SubKeyExists(const char16_t* subKeyName) {
  if (!AutoOpen(KEY_QUERY_VALUE)) {
    return false;
  }
  HKEY probe = nullptr;
  bool found = RegOpenKeyEx(key, subKeyName, 0, KEY_QUERY_VALUE, &probe) == ERROR_SUCCESS;
  if (found) {
    RegCloseKey(probe);
  }
  AutoClose();
  return found;
}

bool CRegistry::DeleteKey() {
  bool ok = hasPath && DeleteKeyRecursive(root, keyPath.c_str());
  Close();
  return ok;
}

bool CRegistry::DeleteKeyRecursive(HKEY rootKey, const char16_t* subKeyPath) {
  if (!rootKey || !subKeyPath || !*subKeyPath) {
    return false;
  }
  HKEY opened = nullptr;
  if (RegOpenKeyEx(rootKey, subKeyPath, 0, KEY_WRITE | KEY_ENUMERATE_SUB_KEYS, &opened) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = false;
  while (true) {
    char16_t child[kDeleteNameChars];
    uint32_t n = kDeleteNameChars;
    LSTATUS status = RegEnumKeyEx(opened, 0, child, &n);
    if (status == ERROR_NO_MORE_ITEMS) {
      ok = RegDeleteKey(rootKey, subKeyPath) == ERROR_SUCCESS;
      break;
    }
    if (status != ERROR_SUCCESS) {
      break;
    }
    std::u16string childPath = std::u16string(subKeyPath) + u"\\" + std::u16string(child, n);
    if (!DeleteKeyRecursive(rootKey, childPath.c_str())) {
      break;
    }
  }
  RegCloseKey(opened);
  return ok;
}

void CRegistry::Reset() {
  keyPath.clear();
  hasPath = false;
  key = nullptr;
  root = nullptr;
}

}  // namespace btd
